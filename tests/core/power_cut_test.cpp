// The save engine against a power cut at every step. A file layer in memory
// records what each step made durable: a file's bytes only after a flush
// that covers them, a name (created, renamed, deleted) only after a flush of
// its folder. Until then the disk may hold any selection of the pending name
// changes, each one whole, with unflushed bytes torn. Three kinds of disk:
// one whose batch flush reaches it (a local journalling file system), one
// where only a flush of each file does (FUSE, network file systems), one
// that keeps nothing (tmpfs). The captures are real files, which the engine
// opens itself; the model holds their names, bytes and identities, so that
// their deletion is one of its steps. At every cut, every such state must keep the
// guarantees:
//  1. an earlier BMP holds its old bytes or complete new ones;
//  2. a source is gone only where its BMP holds exactly its picture;
//  3. with deletion on, an earlier BMP of other bytes is never replaced.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "capture/rgb24_image.h"
#include "convert/file_store.h"
#include "convert/save_engine.h"
#include "fixtures/capture_builder.h"
#include "output/bmp.h"
#include "sys/file_io.h"
#include "sys/file_times.h"
#include "tests/core/capture_source.h"
#include "tests/core/scratch_folder.h"
#include "text/path_rules.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// What a name's content reads as after a cut.
struct Content {
  bool torn = false;
  Bytes bytes;
};
using DiskState = std::map<std::string, Content>;

// What a flush reaches on the modelled disk.
enum class Disk { BatchFlushReaches, EachFileOnly, InMemory };

class RecordingStore : public convert::FileStore {
 public:
  // Off: flushes do nothing (an engine that never flushes).
  bool honour_flushes = true;
  Disk disk = Disk::BatchFlushReaches;
  // What the store tells the engine of its folders; a store that says the
  // batch flush reaches a disk where it does not stands for an engine that
  // relies on it there.
  sys::Lasting says = sys::Lasting::Yes;
  // Called after every step that changes the disk.
  std::function<void(const char* step)> after_step;

  void AddDurableFile(const std::string& path, const Bytes& bytes, std::int64_t time = 0) {
    const int inode = NewInode(bytes, true);
    inodes_[static_cast<std::size_t>(inode)].time = time;
    inodes_[static_cast<std::size_t>(inode)].durable_time = time;
    visible_[path] = inode;
    durable_[path] = inode;
  }

  // A real file the engine opens itself, with its bytes and its identity.
  void AddRealFile(const std::string& path, std::int64_t time) {
    const std::optional<sys::FileInfo> real = sys::InfoOf(path);
    ASSERT_TRUE(real) << path;
    AddDurableFile(path, scratch::ReadAll(path), time);
    inodes_[static_cast<std::size_t>(visible_[path])].id = real->id;
  }

  // Every state the disk may be in after a cut now.
  std::vector<DiskState> PossibleStates() const {
    std::vector<DiskState> states;
    const std::size_t n = pending_.size();
    EXPECT_LE(n, 16u) << "too many pending name changes to try every selection";
    for (std::uint32_t mask = 0; mask < (1u << n); ++mask) {
      std::map<std::string, int> names = durable_;
      for (std::size_t i = 0; i < n; ++i)
        if (mask & (1u << i)) Apply(pending_[i], names);
      DiskState state;
      for (const auto& [path, inode] : names) {
        const Inode& node = inodes_[static_cast<std::size_t>(inode)];
        state[path] = node.durable ? Content{false, node.bytes} : Content{true, {}};
      }
      states.push_back(std::move(state));
    }
    return states;
  }

  std::optional<sys::FileInfo> Info(const std::string& path, int* error) override {
    const auto it = visible_.find(path);
    if (it == visible_.end()) {
      if (error) *error = 2;
      return std::nullopt;
    }
    if (error) *error = 0;
    sys::FileInfo info;
    info.id = inodes_[static_cast<std::size_t>(it->second)].id.value_or(
        sys::FileId{1, static_cast<std::uint64_t>(it->second)});
    info.size = inodes_[static_cast<std::size_t>(it->second)].bytes.size();
    info.modified = inodes_[static_cast<std::size_t>(it->second)].time;
    info.modified_time = sys::FileTimeOfNanos(info.modified);
    info.change_time = static_cast<std::uint64_t>(info.modified);
    return info;
  }
  int WriteTemp(const std::string& target, std::span<const std::uint8_t> data,
                sys::TempFile& out) override {
    out = sys::TempFile{};
    out.path = text::FileFolderOf(target) + "/~pt" +
               std::to_string(next_temp_++) + ".tmp";
    const int inode = NewInode(Bytes(data.begin(), data.end()), false);
    out.id = sys::FileId{1, static_cast<std::uint64_t>(inode)};
    out.created = true;
    Change({{out.path, inode}});
    Step("write temporary");
    return 0;
  }
  int Flush(const std::vector<std::string>& temps,
            const std::vector<std::string>& existing) override {
    if (disk == Disk::BatchFlushReaches) MakeDurable({&temps, &existing});
    Step("flush");
    return 0;
  }
  sys::Lasting LastingOf(const std::string&) override { return says; }
  int FlushEach(const std::vector<std::string>& paths) override {
    if (disk != Disk::InMemory) MakeDurable({&paths});
    Step("flush each file");
    return 0;
  }
  sys::Placement PlaceNoReplace(const std::string& temp, const std::string& target,
                                int* error) override {
    if (visible_.count(target)) {
      *error = 17;
      return sys::Placement::TargetExists;
    }
    *error = 0;
    Change({{temp, std::nullopt}, {target, visible_.at(temp)}});
    Step("place");
    return sys::Placement::Placed;
  }
  int PlaceReplacing(const std::string& temp, const std::string& target) override {
    Change({{temp, std::nullopt}, {target, visible_.at(temp)}});
    Step("place, replacing");
    return 0;
  }
  int FlushFolders(const std::vector<std::string>& folders) override {
    if (honour_flushes && disk != Disk::InMemory) {
      const std::set<std::string> flushed(folders.begin(), folders.end());
      std::vector<NameChange> still;
      for (const NameChange& c : pending_) {
        // A change is one step of one folder (a rename stays in its folder).
        if (flushed.count(
                text::FileFolderOf(c.front().first))) {
          Apply(c, durable_);
        } else {
          still.push_back(c);
        }
      }
      pending_ = std::move(still);
    }
    Step("flush folders");
    return 0;
  }
  int Remove(const std::string& path) override {
    if (!visible_.count(path)) return 2;
    Change({{path, std::nullopt}});
    Step("delete");
    return 0;
  }
  // The engine's deletion of a source: one step that takes only the file read.
  sys::Removal RemoveIfSame(const std::string& path, const sys::FileInfo& read,
                            int* error) override {
    if (error) *error = 0;
    const std::optional<sys::FileInfo> now = Info(path, nullptr);
    if (!now) return sys::Removal::Gone;
    if (now->id != read.id || now->size != read.size) return sys::Removal::Changed;
    Remove(path);
    return sys::Removal::Removed;
  }
  sys::Comparison CompareWith(const std::string& path,
                              std::span<const std::uint8_t> data) override {
    const auto it = visible_.find(path);
    if (it == visible_.end()) return sys::Comparison::Failed;
    return inodes_[static_cast<std::size_t>(it->second)].bytes == Bytes(data.begin(), data.end())
               ? sys::Comparison::Same
               : sys::Comparison::Differs;
  }
  sys::Comparison CompareFiles(const std::string& a, const std::string& b) override {
    if (!visible_.count(a) || !visible_.count(b)) return sys::Comparison::Failed;
    return inodes_[static_cast<std::size_t>(visible_[a])].bytes ==
                   inodes_[static_cast<std::size_t>(visible_[b])].bytes
               ? sys::Comparison::Same
               : sys::Comparison::Differs;
  }
  void RemoveStaleTemps(const std::string&) override {}
  std::shared_ptr<void> ClaimFolder(const std::string&) override { return {}; }
  int RemoveTemp(const std::string& path) override { return Remove(path); }
  int SetModifiedTime(const std::string& path, std::int64_t unix_nanos) override {
    const auto it = visible_.find(path);
    if (it == visible_.end()) return 2;
    inodes_[static_cast<std::size_t>(it->second)].time = unix_nanos;
    Step("set time");
    return 0;
  }
  // The modification time the file a name holds would show after a cut now.
  std::int64_t DurableTimeOf(const std::string& path) const {
    return inodes_[static_cast<std::size_t>(visible_.at(path))].durable_time;
  }

 private:
  struct Inode {
    Bytes bytes;
    bool durable = false;
    std::int64_t time = 0, durable_time = 0;
    std::optional<sys::FileId> id;  // a real file's own
  };
  // One atomic change of names: each name to an inode, or removed.
  using NameChange = std::vector<std::pair<std::string, std::optional<int>>>;

  void MakeDurable(std::initializer_list<const std::vector<std::string>*> lists) {
    if (!honour_flushes) return;
    for (const auto* list : lists)
      for (const std::string& p : *list)
        if (visible_.count(p)) {
          Inode& node = inodes_[static_cast<std::size_t>(visible_[p])];
          node.durable = true;
          node.durable_time = node.time;
        }
  }
  int NewInode(Bytes bytes, bool durable) {
    inodes_.push_back(Inode{std::move(bytes), durable, 0, 0, std::nullopt});
    return static_cast<int>(inodes_.size() - 1);
  }
  static void Apply(const NameChange& change, std::map<std::string, int>& names) {
    for (const auto& [path, inode] : change) {
      if (inode) {
        names[path] = *inode;
      } else {
        names.erase(path);
      }
    }
  }
  void Change(NameChange change) {
    Apply(change, visible_);
    pending_.push_back(std::move(change));
  }
  void Step(const char* what) {
    if (after_step) after_step(what);
  }

  std::vector<Inode> inodes_;
  std::map<std::string, int> visible_, durable_;
  std::vector<NameChange> pending_;
  int next_temp_ = 0;
};

// One colour per seed (1 to 7), as a 16-bit capture holds it.
capture::Rgb24Image Picture(std::uint8_t seed) {
  capture::Rgb24Image p;
  p.width = 3;
  p.height = 2;
  p.pixels.assign(18, static_cast<std::uint8_t>(seed * 32));
  return fixtures::As16Bit(std::move(p));
}

Bytes Encoded(const capture::Rgb24Image& p) {
  Bytes out;
  output::EncodeBmp(p, out);
  return out;
}

struct Job {
  std::string name;
  enum { New, OtherBytes, SameBytes } before;
  bool delete_source;
  std::uint8_t seed;
  std::string source() const { return Sources() / (name + ".PDB"); }
  static const scratch::ScratchFolder& Sources() {
    static const scratch::ScratchFolder in;
    return in;
  }
  std::string target() const { return (name < "C" ? "out1/" : "out2/") + name + ".BMP"; }
};

const Job kJobs[] = {
    {"A", Job::New, true, 1},         {"B", Job::OtherBytes, true, 2},
    {"C", Job::SameBytes, true, 3},   {"D", Job::OtherBytes, false, 4},
    {"E", Job::New, false, 5},        {"F", Job::New, true, 6},
    {"G", Job::SameBytes, false, 7},
};
const Bytes kOld = {'o', 'l', 'd'};

// Every violation of the guarantees in one possible state, in words.
std::vector<std::string> Violations(const DiskState& disk) {
  std::vector<std::string> found;
  for (const Job& job : kJobs) {
    const Bytes mine = Encoded(Picture(job.seed));
    const auto at = disk.find(job.target());
    const bool source_there = disk.count(job.source()) != 0;
    if (at != disk.end() && at->second.torn)
      found.push_back(job.target() + " is torn");
    if (job.before != Job::New) {
      const Bytes old = job.before == Job::SameBytes ? mine : kOld;
      if (at == disk.end()) {
        found.push_back(job.target() + " (there before) is gone");
      } else if (!at->second.torn && at->second.bytes != old && at->second.bytes != mine) {
        found.push_back(job.target() + " holds neither its old nor its new bytes");
      }
      if (job.delete_source && old != mine && at != disk.end() && at->second.bytes != old)
        found.push_back(job.target() + ": an earlier BMP of other bytes was replaced");
    }
    if (!source_there &&
        (at == disk.end() || at->second.torn || at->second.bytes != mine))
      found.push_back(job.source() + " is gone while its BMP does not hold its picture");
  }
  return found;
}

// The jobs as one batch over the store; their outcomes in order.
std::vector<convert::Outcome> RunJobs(RecordingStore& store, bool keep_date) {
  std::vector<convert::Outcome> settled;
  convert::BatchSettings settings;
  settings.store = &store;
  settings.on_settled = [&](const convert::Outcome& o) { settled.push_back(o); };
  convert::Batch batch(settings);
  for (const Job& job : kJobs) {
    convert::JobOptions options;
    options.delete_source = job.delete_source;
    options.keep_date = keep_date;
    batch.Add(convert::OpenSource(job.source(), capture::Form::Pdb, job.target()), options);
  }
  batch.Finish();
  return settled;
}

// Writes each job's capture, dated time(job) (its header holds no date, so
// that its date is its file's), and gives it to the store.
template <typename Time>
void AddSources(RecordingStore& store, Time time) {
  for (const Job& job : kJobs) {
    Bytes capture = capsrc::CaptureBytes(job.source(), Picture(job.seed));
    fixtures::PutU32(capture, 36, 0);  // the creation date
    ASSERT_TRUE(fixtures::WriteBytes(job.source(), capture));
    ASSERT_EQ(sys::SetModifiedTime(job.source(), time(job)), 0);
    store.AddRealFile(job.source(), time(job));
  }
}

// Runs the batch over the recording store, checking every possible state
// after every step; returns the violations found (with their step).
struct Model {
  bool honour_flushes = true;
  Disk disk = Disk::BatchFlushReaches;
  sys::Lasting says = sys::Lasting::Yes;
};

std::vector<std::string> RunWithCuts(const Model& model, int* cuts) {
  RecordingStore store;
  store.honour_flushes = model.honour_flushes;
  store.disk = model.disk;
  store.says = model.says;
  AddSources(store, [](const Job&) { return std::int64_t{1000000000} * 1200000000; });
  for (const Job& job : kJobs) {
    if (job.before == Job::OtherBytes) store.AddDurableFile(job.target(), kOld);
    if (job.before == Job::SameBytes) store.AddDurableFile(job.target(), Encoded(Picture(job.seed)));
  }
  std::vector<std::string> violations;
  *cuts = 0;
  auto check = [&](const char* step) {
    ++*cuts;
    for (const DiskState& state : store.PossibleStates())
      for (const std::string& v : Violations(state))
        violations.push_back(std::string("after ") + step + ": " + v);
  };
  store.after_step = check;
  check("nothing");
  const std::vector<convert::Outcome> settled = RunJobs(store, false);
  // What the engine did, so that the cuts above covered real work.
  EXPECT_EQ(settled.size(), std::size(kJobs));
  for (const convert::Outcome& o : settled) {
    const Job& job = kJobs[o.job];
    const bool refused = job.before == Job::OtherBytes && job.delete_source;
    EXPECT_EQ(o.status, refused ? convert::Status::Failed : convert::Status::Saved) << job.name;
    const bool kept = model.says == sys::Lasting::InMemory;
    EXPECT_EQ(o.source_deleted, job.delete_source && !refused && !kept) << job.name;
    if (kept && job.delete_source && !refused) {
      EXPECT_EQ(o.reason, convert::Reason::TargetInMemory) << job.name;
    }
  }
  return violations;
}

TEST(PowerCut, GuaranteesHoldAfterEveryStepOnEveryKindOfDisk) {
  const struct {
    const char* name;
    Disk disk;
    sys::Lasting says;
    int min_cuts;
  } disks[] = {
      // Writes of 5 temporaries, the flush, 5 placements, the folder flush,
      // 3 deletions; in memory no deletion.
      {"the batch flush reaches the disk", Disk::BatchFlushReaches, sys::Lasting::Yes, 15},
      {"only a flush of each file reaches it", Disk::EachFileOnly, sys::Lasting::EachFile, 15},
      {"the disk is memory", Disk::InMemory, sys::Lasting::InMemory, 12},
  };
  for (const auto& d : disks) {
    SCOPED_TRACE(d.name);
    int cuts = 0;
    std::vector<std::string> violations = RunWithCuts({true, d.disk, d.says}, &cuts);
    // A restart empties memory, earlier BMPs and all: what must hold there
    // is that every source stays.
    if (d.disk == Disk::InMemory)
      std::erase_if(violations,
                    [](const std::string& v) { return v.find(".PDB is gone") == std::string::npos; });
    EXPECT_GE(cuts, d.min_cuts);
    EXPECT_TRUE(violations.empty()) << violations.size() << " violations, first: "
                                    << (violations.empty() ? "" : violations.front());
  }
}

bool AnyContains(const std::vector<std::string>& violations, const std::string& part) {
  for (const std::string& v : violations)
    if (v.find(part) != std::string::npos) return true;
  return false;
}

TEST(PowerCut, AnEngineThatNeverFlushesIsCaught) {
  int cuts = 0;
  const std::vector<std::string> violations = RunWithCuts({false}, &cuts);
  ASSERT_FALSE(violations.empty());
  // Both kinds of loss show: a replaced BMP torn, and a source gone before
  // its BMP's bytes were safe.
  EXPECT_TRUE(AnyContains(violations, "out2/D.BMP is torn"));
  EXPECT_TRUE(AnyContains(violations, "A.PDB is gone"));
}

TEST(PowerCut, AnEngineThatTrustsTheBatchFlushWhereItDoesNotReachIsCaught) {
  int cuts = 0;
  // Told the batch flush reaches these disks, the engine flushes no file on
  // its own: where only a flush of each file reaches the disk, the replaced
  // BMP tears and sources go while their BMPs' bytes are not safe; in
  // memory, sources go at all.
  const std::vector<std::string> each =
      RunWithCuts({true, Disk::EachFileOnly, sys::Lasting::Yes}, &cuts);
  EXPECT_TRUE(AnyContains(each, "out2/D.BMP is torn"));
  EXPECT_TRUE(AnyContains(each, "A.PDB is gone"));
  const std::vector<std::string> memory =
      RunWithCuts({true, Disk::InMemory, sys::Lasting::Yes}, &cuts);
  EXPECT_TRUE(AnyContains(memory, "A.PDB is gone"));
}

// A kept date is set before the flush, so that the flush that makes the
// bytes durable makes the date durable too: the new BMPs, the replaced ones
// and one left in place because it already held the same bytes.
TEST(PowerCut, KeptDatesAreDurableWithTheBytes) {
  RecordingStore store;
  auto date = [](const Job& job) { return std::int64_t{1000000000} * (1200000000 + job.seed); };
  AddSources(store, date);
  for (const Job& job : kJobs) {
    if (job.before == Job::OtherBytes) store.AddDurableFile(job.target(), kOld, 5);
    if (job.before == Job::SameBytes)
      store.AddDurableFile(job.target(), Encoded(Picture(job.seed)), 5);
  }
  const std::vector<convert::Outcome> settled = RunJobs(store, true);
  ASSERT_EQ(settled.size(), std::size(kJobs));
  for (const convert::Outcome& o : settled) {
    const Job& job = kJobs[o.job];
    if (o.status != convert::Status::Saved) {
      EXPECT_EQ(store.DurableTimeOf(job.target()), 5) << job.name << ": a refused BMP keeps its date";
      continue;
    }
    EXPECT_EQ(store.DurableTimeOf(job.target()), date(job)) << job.name;
  }
}

}  // namespace
