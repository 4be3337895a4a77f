// The process's time zone for one test: a PDB's date is the handheld's
// local clock, read in this machine's zone.
#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace scratch {

class TimeZone {
 public:
  explicit TimeZone(const char* tz) {
    if (const char* was = std::getenv("TZ")) was_ = was;
    Set(tz);
  }
  ~TimeZone() { Set(was_ ? was_->c_str() : nullptr); }
  TimeZone(const TimeZone&) = delete;
  TimeZone& operator=(const TimeZone&) = delete;

 private:
  static void Set(const char* tz) {
#ifdef _WIN32
    _putenv_s("TZ", tz ? tz : "");
    _tzset();
#else
    if (tz) setenv("TZ", tz, 1);
    else unsetenv("TZ");
    tzset();
#endif
  }
  std::optional<std::string> was_;
};

}  // namespace scratch
