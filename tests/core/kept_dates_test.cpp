// Kept dates over their whole range: a source's time before 1970, at the
// epoch, past 2038 and past 2262 reaches its output as the file system
// keeps it, read back by the engine after the flush; where the file system
// holds another time the job says so, and counts as converted still. The
// sources lie on a memory file system where there is one, which holds
// every time, so that the outputs' file system meets times it cannot hold.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "convert/save_engine.h"
#include "fixtures/capture_builder.h"
#include "sys/file_io.h"
#include "sys/file_times.h"
#include "tests/core/capture_source.h"
#include "tests/core/scratch_folder.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/vfs.h>
#endif

namespace {

using convert::DateNote;
using convert::Status;
using scratch::ScratchFolder;

// Where the sources go: a memory file system where there is one.
std::filesystem::path SourceBase() {
  std::error_code ec;
  if (std::filesystem::is_directory("/dev/shm", ec)) return "/dev/shm";
  return std::filesystem::temp_directory_path();
}

TEST(KeptDates, TheWholeRangeReachesTheOutputOrIsNamed) {
  const struct {
    const char* name;
    std::int64_t seconds;
  } cases[] = {
      {"1900-01-01", -2208988800},
      {"1969-07-20 20:17:40", -14182940},
      {"1970-01-01 00:00:00", 0},
      {"2038-01-19 03:14:08", 2147483648},
      {"2300-01-01", 10413792000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder in(SourceBase()), dir;
    // A BSV capture's date is its file's modification time.
    const std::string source = in / "ZTK0001.BSV", target = dir / "ZTK0001.BMP";
    ASSERT_TRUE(fixtures::WriteBytes(
        source, capsrc::CaptureBytes(source, fixtures::MakeTestCard(2, 2, 16))));
    bool clamped = false;
    sys::SetModifiedTime(source, sys::FileTime{c.seconds, 0}, &clamped);
    const std::optional<sys::FileInfo> held = sys::InfoOf(source);
    ASSERT_TRUE(held);
    const std::int64_t asked = held->modified_time.seconds;
    std::vector<convert::Outcome> settled;
    convert::BatchSettings settings;
    settings.on_settled = [&](const convert::Outcome& o) { settled.push_back(o); };
    convert::JobOptions options;
    options.keep_date = true;
    {
      convert::Batch batch(settings);
      batch.Add(convert::OpenSource(source, capture::Form::Bsv, target), options);
      batch.Finish();
    }
    ASSERT_EQ(settled.size(), 1u);
    const convert::Outcome& o = settled[0];
    EXPECT_EQ(o.status, Status::Saved);
    const std::optional<sys::FileInfo> out = sys::InfoOf(target);
    ASSERT_TRUE(out);
    if (out->modified_time.seconds == asked) {
      EXPECT_EQ(o.date_note, DateNote::None);
      continue;
    }
    // Not kept: the file system's own limit (ext4 keeps nothing before
    // 1901-12-13 20:45:52), or beyond what the system's call can carry (a
    // 32-bit time), named with both times.
    EXPECT_TRUE(o.date_note == DateNote::NotKept || o.date_note == DateNote::Clamped);
    EXPECT_EQ(o.date_asked, asked);
    EXPECT_EQ(o.date_held, out->modified_time.seconds);
    EXPECT_NE(convert::DescribeDate(o).find(o.date_note == DateNote::NotKept
                                                ? "the file system did not keep the BMP's date"
                                                : "is beyond what this system can set"),
              std::string::npos)
        << convert::DescribeDate(o);
#ifndef _WIN32
    struct statfs fs {};
    ASSERT_EQ(::statfs(dir.path().c_str(), &fs), 0);
    // ext4 keeps 1969, the epoch, 2038 and 2300 as they are.
    if (fs.f_type == 0xEF53 && sizeof(time_t) == 8) {
      EXPECT_EQ(asked, -2208988800) << "ext4 keeps this date";
    }
#endif
  }
}

TEST(KeptDates, TheWordsGiveBothTimes) {
  convert::Outcome o;
  o.format = convert::Format::Png;
  o.date_note = DateNote::NotKept;
  o.date_asked = 10413792000;
  o.date_held = -2147483648;
  EXPECT_EQ(convert::DescribeDate(o),
            "the file system did not keep the PNG's date: asked for 2300-01-01 00:00:00 UTC, it "
            "holds 1901-12-13 20:45:52 UTC");
  o.date_note = DateNote::Clamped;
  o.date_asked = -12000000000;
  o.date_held = -11644473600;
  EXPECT_EQ(convert::DescribeDate(o),
            "the capture's date 1589-09-26 02:40:00 UTC is beyond what this system can set: the PNG holds "
            "1601-01-01 00:00:00 UTC");
  o.date_note = DateNote::None;
  EXPECT_EQ(convert::DescribeDate(o), "");
}

}  // namespace
