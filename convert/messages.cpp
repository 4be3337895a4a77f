// The engine's outcomes in plain words: one text per reason, the format's
// name taken from the job's format, the dates and the temporaries left.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "capture/capture_error.h"
#include "convert/save_engine.h"
#include "sys/file_io.h"

namespace convert {

namespace {

// Leaves text as it is when system_error is 0, so callers can pass an outcome's code unchecked: 0
// means there is no system cause to name.
std::string WithCause(std::string text, int system_error) {
  if (system_error != 0) text.append(": ").append(sys::SystemErrorText(system_error));
  return text;
}

// The reason's words, with kind the output's format ("BMP", "PNG").
std::string ReasonWords(const Outcome& outcome, const std::string& kind) {
  // There is no default label: a reason without a case of its own leaves the switch and reads
  // "unknown reason", so a new one needs its text here.
  switch (outcome.reason) {
    case Reason::None:
      // Without a reason, only a failed job gets words; for any other status the empty text means
      // there is nothing to report.
      return outcome.status == Status::Failed ? "not saved" : "";
    case Reason::NotACapture:
      return outcome.form == capture::Form::Bsv
                 ? "not a capture file (its content is not that of a .BSV capture)"
                 : "not a capture file (its content is not that of a .PDB capture)";
    // The system's words follow only a failure to read: the rendering step passes 0 as the system
    // error when decoding failed.
    case Reason::CannotRead:
    case Reason::CannotDecode:
      return WithCause(capture::ErrorText(outcome.capture_error), outcome.system_error);
    case Reason::DeviceName: {
      // The source's name is tried first, and the target's only when the source's yields no device
      // name, so the message quotes the one that matched.
      std::string name = DeviceNameOf(outcome.source);
      if (name.empty()) name = DeviceNameOf(outcome.target);
      return "\"" + name + "\" is the name of a device on Windows, not of a file";
    }
    case Reason::TargetIsSource: return "target is the source";
    case Reason::TargetDiffers: return "a different " + kind + " of that name exists";
    case Reason::TargetIsFolder: return "a folder of that name exists";
    case Reason::TargetIsSpecial: return "a device, pipe or socket of that name exists";
    case Reason::TargetIsBrokenLink: return "a link of that name exists that leads nowhere";
    case Reason::TargetReadOnly: return "the " + kind + " is read-only";
    case Reason::CannotEncode: return "cannot encode the picture";
    case Reason::CannotCreate: return WithCause("cannot create the " + kind, outcome.system_error);
    case Reason::WriteFailed: return WithCause("writing the " + kind + " failed", outcome.system_error);
    // One reason serves two stages, told apart by the status. A flush that fails before placement
    // fails the job; one that fails afterwards leaves it Saved, with the file under its final
    // name.
    case Reason::FlushFailed:
      return WithCause(outcome.status == Status::Failed
                           ? "flushing the " + kind + " to disk failed"
                           : "flushing the folder to disk failed",
                       outcome.system_error);
    case Reason::PlaceFailed:
      return WithCause("cannot move the " + kind + " into place", outcome.system_error);
    case Reason::DateFailed:
      return WithCause("cannot set the " + kind + "'s date", outcome.system_error);
    case Reason::Interrupted: return "stopped before the " + kind + " was written";
    case Reason::NoPicturePixels:
      return "source kept: the " + kind + " holds none of the picture's pixels";
    case Reason::NoAtomicPlacement:
      return "source kept: the file system cannot refuse to replace a " + kind;
    case Reason::TargetChanged: return "source kept: the " + kind + " changed after it was saved";
    case Reason::DeleteFailed:
      return WithCause("source kept: it could not be deleted", outcome.system_error);
    case Reason::SourceChanged: return "the capture changed while it was converted";
    case Reason::LinkedTarget:
      return "source kept: the " + kind +
             "'s name is a link, and the file it leads to is not flushed by this run";
    case Reason::TargetInMemory:
      return "source kept: the output folder is in memory and does not outlive a restart";
    case Reason::SourceGone: return "source already gone: deleted by another program";
  }
  return "unknown reason";
}

}  // namespace

std::string FormatName(Format format) { return format == Format::Png ? "PNG" : "BMP"; }

// Covers the reason alone: a date note and a temporary left behind are worded by DescribeDate and
// DescribeLeftBehind, and one outcome can have all three.
std::string Describe(const Outcome& outcome) {
  return ReasonWords(outcome, FormatName(outcome.format));
}

namespace {

// "2300-01-01 00:00:00 UTC"; a time beyond the years 0 to 9999 as its count.
std::string UtcText(std::int64_t seconds) {
  // Both bounds are inclusive. They keep the year within the four digits printed below and the day
  // count well within what the calendar types can represent.
  constexpr std::int64_t kFirst = -62167219200, kLast = 253402300799;  // 0000-01-01, 9999-12-31
  if (seconds < kFirst || seconds > kLast)
    return std::to_string(seconds) + " seconds from 1970-01-01 UTC";
  using namespace std::chrono;
  // Division truncates toward zero, so a time before 1970 can leave a negative remainder; it
  // borrows a day. For -1: days 0 and in_day -1 become -1 and 86399, which prints 1969-12-31
  // 23:59:59.
  std::int64_t days = seconds / 86400, in_day = seconds % 86400;
  if (in_day < 0) {
    in_day += 86400;
    --days;
  }
  // The local days hides the chrono type of that name, hence the full qualification.
  const year_month_day date{sys_days{std::chrono::days{days}}};
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d:%02d UTC", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(in_day / 3600), static_cast<int>(in_day / 60 % 60),
                static_cast<int>(in_day % 60));
  return text;
}

}  // namespace

// The note comes from ReadBackDate, apart from the reason, so a job saved without complaint can
// still have one. Clamped wins over NotKept, which needs a gap above two seconds: 1000 asked and
// 998 held gives no note, 997 does.
std::string DescribeDate(const Outcome& outcome) {
  const std::string kind = FormatName(outcome.format);
  switch (outcome.date_note) {
    case DateNote::None: return {};
    case DateNote::Clamped:
      return "the capture's date " + UtcText(outcome.date_asked) +
             " is beyond what this system can set: the " + kind + " holds " +
             UtcText(outcome.date_held);
    case DateNote::NotKept:
      return "the file system did not keep the " + kind + "'s date: asked for " +
             UtcText(outcome.date_asked) + ", it holds " + UtcText(outcome.date_held);
  }
  return {};
}

std::string DescribeLeftBehind(const Outcome& outcome) {
  if (outcome.left_behind.empty()) return {};
  return WithCause("cannot remove the temporary file " + outcome.left_behind, outcome.left_error);
}

// Decides by status and reason together, since a Saved outcome can still count as failed.
bool CountsAsFailed(const Outcome& outcome) {
  // A job stopped before its file was written has status Failed but is not counted as a failure.
  if (outcome.status == Status::Failed) return outcome.reason != Reason::Interrupted;
  // The file is in place in both cases, yet the capture changed meanwhile or the result may not
  // survive a power cut. Other reasons on a saved job, such as DeleteFailed or TargetInMemory, do
  // not count.
  return outcome.status == Status::Saved &&
         (outcome.reason == Reason::SourceChanged || outcome.reason == Reason::FlushFailed);
}

}  // namespace convert
