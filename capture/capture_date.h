// The moment a capture was taken, as a file time.
#pragma once

#include <cstdint>
#include <optional>

namespace capture {

class CaptureFile;
enum class Form;

// A PDB header's creation date (seconds since 1904-01-01 on the handheld's
// clock) as nanoseconds since 1970-01-01 UTC, or nothing when it cannot be
// a capture's date.
std::optional<std::int64_t> PalmDateToFileTime(std::uint32_t palm_seconds);

// The capture's own date as nanoseconds since 1970-01-01 UTC: a PDB
// capture's header creation date where it is one, else the file's
// modification time; nothing when neither can be read.
std::optional<std::int64_t> CaptureDate(CaptureFile& file, Form form);

}  // namespace capture
