// pelltrim-cli.exe's UTF-8 lines to a Windows console as wide text.
#pragma once

#include <windows.h>

#include <streambuf>
#include <string>

namespace cli {

// A standard handle as a stream buffer. To a console the text goes as wide
// characters (WriteConsoleW), so that every name shows whatever the
// console's code page; to a file or a pipe as its UTF-8 bytes. A character
// cut by the end of a write waits for its remaining bytes.
class StandardHandleBuf : public std::streambuf {
 public:
  explicit StandardHandleBuf(DWORD which);
  ~StandardHandleBuf() override;
  StandardHandleBuf(const StandardHandleBuf&) = delete;
  StandardHandleBuf& operator=(const StandardHandleBuf&) = delete;

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

 private:
  bool WritePending();
  HANDLE handle_;
  bool console_ = false;
  bool failed_ = false;
  std::string pending_;
};

}  // namespace cli
