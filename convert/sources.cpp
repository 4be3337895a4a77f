// Sources as a front end describes them, their targets' names, and the
// preview's reading of one.
#include <new>
#include <string>
#include <utility>

#include "capture/capture_file.h"
#include "convert/render.h"
#include "convert/save_engine.h"
#include "sys/file_io.h"
#include "text/path_rules.h"

namespace convert {

Source OpenSource(std::string path, capture::Form form, std::string target) {
  Source source;
#ifdef _WIN32
  // Opening a device name would open the device (a console that waits for
  // input, a port): the job refuses it, opened nothing.
  if (!DeviceNameOf(path).empty()) {
    source.path = std::move(path);
    source.target = std::move(target);
    source.form = form;
    return source;
  }
#endif
  source.file = capture::CaptureFile::Open(path, &source.open_error);
  if (source.file) {
    source.open_error = 0;
    source.is_capture = source.file->Is(form);
  }
  source.path = std::move(path);
  source.target = std::move(target);
  source.form = form;
  return source;
}

std::string TargetPath(const std::string& folder, const std::string& source, Format format) {
  const char* extension = format == Format::Png ? ".PNG" : ".BMP";
  // No double-byte character has 0x2F as its second byte, so a search for
  // '/' from the end is safe in every code page.
  std::string bare = source;
  if (const auto slash = bare.rfind('/'); slash != std::string::npos) bare.erase(0, slash + 1);
#ifdef _WIN32
  return sys::JoinPath(folder, text::OutputName(bare, extension, text::SystemLeadByte()));
#else
  if (const auto dot = bare.rfind('.'); dot != std::string::npos) bare.resize(dot);
  return sys::JoinPath(folder, bare + extension);
#endif
}

capture::CaptureError ReadPicture(Source& source, capture::Rgb24Image& picture,
                                  std::int32_t& screen_rows, int* system_error) {
  // The entry was tested when it was listed: what it holds now is read as
  // its form, whatever its content test would say.
  int code = 0;
  bool decoding = false;
  capture::CaptureError e = capture::CaptureError::None;
  try {
    e = ReadOpen(source, picture, screen_rows, code, decoding);
  } catch (const std::bad_alloc&) {
    e = capture::CaptureError::OutOfMemory;
    code = 0;
  }
  if (system_error) *system_error = code;
  return e;
}

}  // namespace convert
