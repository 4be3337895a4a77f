/*
 * Collects the bytes written to a standard handle in pending_ and passes them on in batches, as
 * UTF-16 to a console and unchanged to a file or pipe. Single characters and strings are appended,
 * and a flush follows once kChunk bytes are waiting; sync and the destructor flush whatever is
 * there. WritePending does the writing for all of them, and after its first failed write every
 * later flush fails too.
 */
#include "cli/console_win32.h"

#include <cstddef>

namespace cli {

namespace {

constexpr std::size_t kChunk = 4096;

// The length of text's prefix that ends on a whole UTF-8 character.
std::size_t WholeCharacters(const std::string& text) {
  std::size_t end = text.size();
  // Step back over at most three continuation bytes to the lead byte.
  std::size_t i = end, back = 0;
  while (i > 0 && back < 4 && (static_cast<unsigned char>(text[i - 1]) & 0xC0) == 0x80) {
    --i;
    ++back;
  }
  if (i == 0) return end;
  const auto lead = static_cast<unsigned char>(text[i - 1]);
  // Text ending in E2 82 gives back = 1 and need = 2, so the cut falls before E2 and both bytes
  // wait for the third.
  const std::size_t need = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
  return need > back ? i - 1 : end;
}

}  // namespace

StandardHandleBuf::StandardHandleBuf(DWORD which) : handle_(::GetStdHandle(which)) {
  DWORD mode = 0;
  // GetConsoleMode succeeds only on a console handle, so redirected output takes the byte path.
  console_ = handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE &&
             ::GetConsoleMode(handle_, &mode) != 0;
}

StandardHandleBuf::~StandardHandleBuf() { WritePending(); }

StandardHandleBuf::int_type StandardHandleBuf::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  pending_.push_back(traits_type::to_char_type(c));
  if (pending_.size() >= kChunk && !WritePending()) return traits_type::eof();
  return c;
}

std::streamsize StandardHandleBuf::xsputn(const char* s, std::streamsize n) {
  pending_.append(s, static_cast<std::size_t>(n));
  if (pending_.size() >= kChunk && !WritePending()) return 0;
  return n;
}

int StandardHandleBuf::sync() { return WritePending() ? 0 : -1; }

bool StandardHandleBuf::WritePending() {
  if (failed_) return false;
  // Without a usable handle the text is dropped and counted as written, so callers see no error.
  if (handle_ == nullptr || handle_ == INVALID_HANDLE_VALUE) {
    pending_.clear();
    return true;
  }
  const std::size_t whole = WholeCharacters(pending_);
  if (whole == 0) return true;
  if (console_) {
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, pending_.data(), static_cast<int>(whole),
                                        nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0)
      ::MultiByteToWideChar(CP_UTF8, 0, pending_.data(), static_cast<int>(whole), wide.data(), n);
    std::size_t at = 0;
    while (at < wide.size()) {
      DWORD done = 0;
      if (!::WriteConsoleW(handle_, wide.data() + at, static_cast<DWORD>(wide.size() - at), &done,
                           nullptr) ||
          done == 0) {
        // Part of the batch may already be out while pending_ still holds all of it; failed_ keeps
        // a later flush from repeating that part.
        failed_ = true;
        return false;
      }
      at += done;
    }
  } else {
    std::size_t at = 0;
    while (at < whole) {
      DWORD done = 0;
      if (!::WriteFile(handle_, pending_.data() + at, static_cast<DWORD>(whole - at), &done,
                       nullptr) ||
          done == 0) {
        failed_ = true;
        return false;
      }
      at += done;
    }
  }
  // Only the written prefix goes; a cut character stays and begins the next batch.
  pending_.erase(0, whole);
  return true;
}

}  // namespace cli
