// Kept dates over their whole range: a source's time before 1970, at the
// epoch, past 2038 and past 2262 reaches its output as the file system
// keeps it, read back by the engine after the flush; where the file system
// holds another time the job says so, and counts as converted still.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "convert/save_engine.h"
#include "fixtures/capture_builder.h"
#include "sys/file_io.h"
#include "tests/core/failing_store.h"
#include "tests/core/scratch_folder.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/vfs.h>
#endif

namespace {

using convert::DateNote;
using convert::Status;
using scratch::ScratchFolder;

// The real file system, with the source's time as the test says.
class DatedSourceStore : public teststore::FailingStore {
 public:
  std::string source;
  sys::FileTime time;
  std::optional<sys::FileInfo> Info(const std::string& path, int* error) override {
    std::optional<sys::FileInfo> info = FailingStore::Info(path, error);
    if (info && path == source) {
      info->modified_time = time;
      info->modified = sys::NanosOfFileTime(time);
    }
    return info;
  }
};

capture::Rgb24Image Picture() {
  capture::Rgb24Image p;
  p.width = 2;
  p.height = 2;
  p.pixels.assign(12, 0x40);
  return p;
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
    ScratchFolder dir;
    const std::string source = dir / "ZTK0001.BSV", target = dir / "ZTK0001.BMP";
    ASSERT_TRUE(fixtures::WriteBytes(source, std::vector<std::uint8_t>{'b'}));
    DatedSourceStore store;
    store.source = source;
    store.time = sys::FileTime{c.seconds, 0};
    std::vector<convert::Outcome> settled;
    convert::BatchSettings settings;
    settings.store = &store;
    settings.on_settled = [&](const convert::Outcome& o) { settled.push_back(o); };
    convert::JobOptions options;
    options.keep_date = true;
    {
      convert::Batch batch(settings);
      batch.Add(convert::NamedSource(source, target), Picture(), options);
      batch.Finish();
    }
    ASSERT_EQ(settled.size(), 1u);
    const convert::Outcome& o = settled[0];
    EXPECT_EQ(o.status, Status::Saved);
    const std::optional<sys::FileInfo> out = sys::InfoOf(target);
    ASSERT_TRUE(out);
    if (out->modified_time.seconds == c.seconds) {
      EXPECT_EQ(o.date_note, DateNote::None);
      continue;
    }
    // Not kept: the file system's own limit (ext4 keeps nothing before
    // 1901-12-13 20:45:52), named with both times.
    EXPECT_EQ(o.date_note, DateNote::NotKept);
    EXPECT_EQ(o.date_asked, c.seconds);
    EXPECT_EQ(o.date_held, out->modified_time.seconds);
    EXPECT_NE(convert::DescribeDate(o).find("the file system did not keep the BMP's date: asked "
                                            "for "),
              std::string::npos)
        << convert::DescribeDate(o);
#ifndef _WIN32
    struct statfs fs {};
    ASSERT_EQ(::statfs(dir.path().c_str(), &fs), 0);
    // ext4 keeps 1969, the epoch, 2038 and 2300 as they are.
    if (fs.f_type == 0xEF53) {
      EXPECT_EQ(c.seconds, -2208988800) << "ext4 keeps this date";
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
