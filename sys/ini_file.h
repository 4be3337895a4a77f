// A settings file of the profile (INI) form, read and written through the
// system's profile functions with its full path (Windows only). The object
// holds the path alone: every read and every write is one call of the
// system, nothing is cached and the file is never opened by us (the probe
// below excepted).
#pragma once

#include <cstddef>
#include <string>
#include <utility>

namespace sys {

class IniFile {
 public:
  explicit IniFile(std::string path) : path_(std::move(path)) {}

  // The value of key in section; fallback when the file, the section or the
  // key is missing. The system drops an outer pair of matching quotation
  // marks. The whole value comes back however long it is: the buffer grows
  // until the value fits (up to kMaxValueBytes, past which it is cut).
  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& fallback) const;

  // Stores value unchanged, creating the file, the section and the key when
  // they are missing and leaving every other line alone. False when the
  // system refuses the write, and for a value longer than kMaxWriteBytes,
  // which is never handed to the system.
  [[nodiscard]] bool WriteString(const std::string& section, const std::string& key,
                                 const std::string& value);

  // Whether the file is there and can be opened for reading the way the
  // profile functions open it (read and write sharing). The profile reader
  // answers a file it cannot open with the defaults and cannot say so; this
  // tells the two cases apart.
  enum class Presence { Missing, Readable, Unreadable };
  Presence Probe() const;

  // A value read is never longer than this; a longer one is cut. The file
  // already lies whole in the system's memory, so this only bounds our
  // buffer against a hostile file.
  static constexpr std::size_t kMaxValueBytes = std::size_t{16} << 20;

  // The longest value the profile writer takes: it turns the value into a
  // counted wide string of at most 32767 characters with the terminator.
  // Windows refuses a longer one; Wine reads past its buffer and crashes.
  static constexpr std::size_t kMaxWriteBytes = 32766;

 private:
  std::string path_;
};

}  // namespace sys
