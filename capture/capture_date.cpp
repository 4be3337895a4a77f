#include "capture/capture_date.h"

#include <ctime>

#include "capture/capture_file.h"

namespace capture {

namespace {

constexpr std::uint64_t kCreationDateOffset = 36;
// 1996-01-01 00:00 counted from 1904-01-01.
constexpr std::uint32_t kFirstHandheldDate = 2903299200u;
constexpr std::int64_t kNanos = 1000000000;

// Year, month (1-12) and day of a count of days since 1970-01-01 in the
// proleptic Gregorian calendar (days in 400-year eras of 146,097).
void CivilFromDays(std::int64_t days, int& year, int& month, int& day) {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t doe = days - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

}  // namespace

std::optional<std::int64_t> PalmDateToFileTime(std::uint32_t palm_seconds) {
  // No handheld that writes these captures ran before 1996: an earlier date
  // is zero, a clock never set, or a count from 1970 instead of 1904, and
  // not a capture's date. A date the C library cannot place in local time
  // (beyond a 32-bit time_t) is none either. Either way the caller falls
  // back to the capture file's modification time.
  if (palm_seconds < kFirstHandheldDate) return std::nullopt;
  // The handheld's clock shows local time with no zone: the date is read as
  // this machine's local time, so that a file list shows the clock's reading.
  const std::int64_t since_1970 = static_cast<std::int64_t>(palm_seconds) - 2082844800;
  const std::int64_t days = since_1970 / 86400, in_day = since_1970 % 86400;
  std::tm tm{};
  CivilFromDays(days, tm.tm_year, tm.tm_mon, tm.tm_mday);
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  tm.tm_hour = static_cast<int>(in_day / 3600);
  tm.tm_min = static_cast<int>(in_day / 60 % 60);
  tm.tm_sec = static_cast<int>(in_day % 60);
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  if (t == static_cast<std::time_t>(-1)) return std::nullopt;
  return static_cast<std::int64_t>(t) * kNanos;
}

std::optional<std::int64_t> CaptureDate(CaptureFile& file, Form form) {
  if (form == Form::Pdb) {
    std::uint8_t b[4];
    if (file.ReadAt(kCreationDateOffset, b, sizeof b)) {
      const std::uint32_t palm = (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) |
                                 (std::uint32_t{b[2]} << 8) | b[3];
      if (const auto date = PalmDateToFileTime(palm)) return date;
    }
  }
  // A file's time at exactly 1970-01-01 00:00:00 is a time like any other.
  if (file.info()) return file.info()->modified;
  return std::nullopt;
}

}  // namespace capture
