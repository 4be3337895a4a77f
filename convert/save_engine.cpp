// The settling side of the engine: the batch's flush, the placements, the
// deletions, and the batch's own operations.
#include "convert/save_engine.h"

#include <algorithm>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "convert/batch_impl.h"
#include "convert/file_store.h"
#include "sys/file_io.h"
#include "text/path_rules.h"

namespace convert {

// Moves a job's temporary over its target: replacing, or refusing to where
// sources go. Longer than most, for a reason: the refusing placement's
// three answers (placed, no atomic refusal here, a target there already)
// end in one check of what lies there, which split apart would be spelled
// out per answer.
void Batch::Impl::Place(Job& job, std::vector<std::string>& late_verified) {
  Outcome& o = job.outcome;
  int e = 0;
  if (!job.delete_source) {
    // A read-only BMP stays, also when it became so after the job was added.
    const std::optional<sys::FileInfo> now = store->Info(o.target, nullptr);
    if (now && now->read_only) return job.Fail(Reason::TargetReadOnly);
    if ((e = store->PlaceReplacing(job.temp.path, o.target)) != 0)
      return job.Fail(Reason::PlaceFailed, e);
    job.temp.path.clear();
    job.target_id = job.temp.id;
    o.replaced = now.has_value();
    o.status = Status::Saved;
    return;
  }
  switch (store->PlaceNoReplace(job.temp.path, o.target, &e)) {
    case sys::Placement::Placed:
      // By a link whose temporary name stayed: once more, then named.
      if (e != 0) job.Left(job.temp.path, store->RemoveTemp(job.temp.path));
      job.temp.path.clear();
      job.target_id = job.temp.id;
      o.status = Status::Saved;
      // What the deletion will compare with: the file as it lies placed.
      if (const std::optional<sys::FileInfo> placed = store->Info(o.target, nullptr);
          placed && placed->id == job.target_id)
        job.target_time = placed->change_time;
      return;
    case sys::Placement::Failed:
      return job.Fail(Reason::PlaceFailed, e);
    case sys::Placement::NotSupported: {
      // No atomic refusal here: place only where nothing is, and keep the
      // source, since another process could have placed in between.
      if (!store->Info(o.target, nullptr)) {
        if ((e = store->PlaceReplacing(job.temp.path, o.target)) != 0)
          return job.Fail(Reason::PlaceFailed, e);
        job.temp.path.clear();
        job.target_id = job.temp.id;
        o.status = Status::Saved;
        o.reason = Reason::NoAtomicPlacement;
        return;
      }
      break;
    }
    case sys::Placement::TargetExists:
      break;
  }
  // The target appeared after the job was added (another job, another
  // process): it counts as placed only when it holds exactly these bytes.
  std::optional<sys::FileInfo> there = store->Info(o.target, nullptr);
  // The name is taken, yet names nothing: a link that leads nowhere.
  if (!there) return job.Fail(Reason::TargetIsBrokenLink);
  if (there->folder) return job.Fail(Reason::TargetIsFolder);
  if (!there->regular) return job.Fail(Reason::TargetIsSpecial);
  if (store->CompareFiles(job.temp.path, o.target) != sys::Comparison::Same)
    return job.Fail(Reason::TargetDiffers);
  // Before the flush that makes this target durable.
  if (job.date) {
    if (const int e = store->SetDate(o.target, *job.date, &job.date_clamped))
      return job.Fail(Reason::DateFailed, e);
    // As at adding: the change time anew, and the bytes once more after it.
    const sys::FileId id = there->id;
    there = store->Info(o.target, nullptr);
    if (!there || there->id != id ||
        store->CompareFiles(job.temp.path, o.target) != sys::Comparison::Same)
      return job.Fail(Reason::TargetDiffers);
  }
  job.Discard();
  job.verified = true;
  job.target_id = there->id;
  job.target_time = there->change_time;
  job.linked = there->link;
  o.status = Status::Saved;
  late_verified.push_back(o.target);
}

void Batch::Impl::Settle() {
  // The group leaves the batch first: what a callback below raises leaves
  // nothing behind (each job removes its own temporary file).
  std::vector<Job> group;
  group.swap(jobs);
  jobs.reserve(kGroupJobs);
  group_bytes = 0;
  try {
    SettleGroup(group);
  } catch (const std::bad_alloc&) {
    // No memory to finish the group: what was not placed is not saved, and
    // a source not yet deleted stays.
    for (Job& job : group) {
      Outcome& o = job.outcome;
      if (o.status == Status::Pending) {
        job.Fail(Reason::FlushFailed);
      } else if (o.status == Status::Saved && job.delete_source && !o.source_deleted &&
                 o.reason == Reason::None) {
        o.reason = Reason::DeleteFailed;
      }
    }
  }
  for (const Job& job : group)
    if (settings.on_settled) settings.on_settled(job.outcome);
}

// A stop does not cut this short: what is written is worth its one flush,
// and each job settles whole (placed, its source deleted as asked) or not
// at all; a process ended meanwhile leaves only what the next run removes.
void Batch::Impl::SettleGroup(std::vector<Job>& group) {
  // 1. One flush makes every temporary's bytes (and every verified
  // target's) durable before any name changes.
  std::vector<std::string> temps, existing;
  for (const Job& job : group) {
    if (job.outcome.status != Status::Pending) continue;
    if (!job.temp.path.empty()) temps.push_back(job.temp.path);
    if (job.verified) existing.push_back(job.outcome.target);
  }
  if ((!temps.empty() || !existing.empty()) && FlushWhereLasting(temps, existing) != 0) {
    // Which files it failed for: each flushed alone, and only those fail
    // (one bad sector, one volume of several).
    for (Job& job : group) {
      if (job.outcome.status != Status::Pending) continue;
      const std::string& path = job.temp.path.empty() ? job.outcome.target : job.temp.path;
      if (const int e = store->FlushEach({path})) job.Fail(Reason::FlushFailed, e);
    }
  }

  for (Job& job : group) ReadBackDate(job);

  // 2. Placement, job by job, in the order added.
  std::vector<std::string> folders, late_verified;
  for (Job& job : group) {
    if (job.outcome.status != Status::Pending) continue;
    // Asked only so that a front end may draw itself between placements.
    Stopped();
    if (job.verified) {
      job.outcome.status = Status::Saved;
    } else {
      Place(job, late_verified);
    }
    if (job.outcome.status != Status::Saved) continue;
    const std::string folder = text::FileFolderOf(job.outcome.target);
    if (std::find(folders.begin(), folders.end(), folder) == folders.end())
      folders.push_back(folder);
  }

  // 3. The placed names (and targets found in place late) made durable,
  // folder by folder: a folder whose flush fails fails only its own jobs.
  std::map<std::string, int> folder_error, late_error;
  if (!late_verified.empty() && FlushWhereLasting({}, late_verified) != 0)
    for (const std::string& target : late_verified)
      if (const int e = FlushWhereLasting({}, {target})) late_error[target] = e;
  for (const std::string& folder : folders)
    if (const int e = store->FlushFolders({folder})) folder_error[folder] = e;

  // 4. Sources go only now, each while its BMP is still the file placed.
  for (Job& job : group) {
    int durable_error = 0;
    if (job.outcome.status == Status::Saved) {
      const auto late = job.verified ? late_error.find(job.outcome.target) : late_error.end();
      const auto folder = folder_error.find(text::FileFolderOf(job.outcome.target));
      durable_error = late != late_error.end()       ? late->second
                      : folder != folder_error.end() ? folder->second
                                                     : 0;
    }
    SettleDeletion(job, durable_error);
  }
}

// After the flush, the time the file holds against the one asked for: a
// file system may store less (ext4 nothing before 1901, FAT nothing before
// 1980) or ignore it (some FUSE drivers). FAT keeps two-second steps.
void Batch::Impl::ReadBackDate(Job& job) {
  Outcome& o = job.outcome;
  if (!job.date || o.status != Status::Pending) return;
  const std::optional<sys::FileInfo> held =
      store->Info(job.temp.path.empty() ? o.target : job.temp.path, nullptr);
  if (!held) return;
  o.date_asked = job.date->seconds;
  o.date_held = held->modified_time.seconds;
  // The distance without overflow, whatever the two times.
  const std::uint64_t a = static_cast<std::uint64_t>(o.date_asked),
                      h = static_cast<std::uint64_t>(o.date_held);
  const std::uint64_t gap = o.date_asked > o.date_held ? a - h : h - a;
  if (job.date_clamped) {
    o.date_note = DateNote::Clamped;
  } else if (gap > 2) {
    o.date_note = DateNote::NotKept;
  }
}

sys::Lasting Batch::Impl::LastingOf(const std::string& path) {
  const std::string folder = text::FileFolderOf(path);
  const auto known = lasting.find(folder);
  if (known != lasting.end()) return known->second;
  return lasting[folder] = store->LastingOf(folder);
}

// The batch flush where it reaches the disk; elsewhere each file flushed on
// its own (a user-space or network file system never sees the batch's).
int Batch::Impl::FlushWhereLasting(const std::vector<std::string>& temps,
                                   const std::vector<std::string>& existing) {
  std::vector<std::string> batch_temps, batch_existing, each;
  for (const std::string& p : temps)
    (LastingOf(p) == sys::Lasting::EachFile ? each : batch_temps).push_back(p);
  for (const std::string& p : existing)
    (LastingOf(p) == sys::Lasting::EachFile ? each : batch_existing).push_back(p);
  if (!batch_temps.empty() || !batch_existing.empty())
    if (const int e = store->Flush(batch_temps, batch_existing)) return e;
  return each.empty() ? 0 : store->FlushEach(each);
}

void Batch::Impl::SettleDeletion(Job& job, int durable_error) {
  Outcome& o = job.outcome;
  // Placed, yet its name may not outlive a power cut: the job fails (its
  // file stays), whether or not its source was to go.
  if (o.status == Status::Saved && durable_error != 0 &&
      (o.reason == Reason::None || o.reason == Reason::NoAtomicPlacement)) {
    o.reason = Reason::FlushFailed;
    o.system_error = durable_error;
    return;
  }
  if (o.status != Status::Saved || !job.delete_source || o.reason != Reason::None) return;
  if (!job.pixels) {
    o.reason = Reason::NoPicturePixels;
    return;
  }
  // Nothing in memory outlives a restart: the capture stays the only copy.
  if (LastingOf(o.target) == sys::Lasting::InMemory) {
    o.reason = Reason::TargetInMemory;
    return;
  }
  // A link's file lies in a folder (maybe on a file system) this batch did
  // not flush, and its name there is not this batch's to vouch for.
  if (job.linked) {
    o.reason = Reason::LinkedTarget;
    return;
  }
  // Still the very file, with the bytes it had: a rewrite in place at the
  // same size shows in its change time, where the file system keeps one
  // that a cache does not stand in for (not under FUSE or a network share,
  // whose attribute caches may hold the time from before the placement).
  const std::optional<sys::FileInfo> now = store->Info(o.target, nullptr);
  const bool times_hold = LastingOf(o.target) != sys::Lasting::EachFile;
  if (!now || now->id != job.target_id || now->size != job.size || now->link ||
      (times_hold && now->change_time != job.target_time)) {
    o.reason = Reason::TargetChanged;
    return;
  }
  if (!job.source_read) {
    o.reason = Reason::SourceChanged;
    return;
  }
  int e = 0;
  switch (store->RemoveIfSame(o.source, *job.source_read, &e)) {
    case sys::Removal::Removed: break;
    case sys::Removal::Changed: o.reason = Reason::SourceChanged; return;
    case sys::Removal::Gone: o.reason = Reason::SourceGone; return;
    case sys::Removal::Failed:
      o.reason = Reason::DeleteFailed;
      o.system_error = e;
      return;
  }
  o.source_deleted = true;
}

Batch::Batch(BatchSettings settings) : impl_(std::make_unique<Impl>(std::move(settings))) {}

Batch::~Batch() = default;

Added Batch::Add(Source source, const JobOptions& options) {
  return impl_->Add(source, options);
}

void Batch::Finish() {
  // Nothing of this batch is left in its folders after the settling (also
  // when a callback raises): its claims go, and a later Add claims anew.
  struct Release {
    Impl& impl;
    ~Release() {
      impl.claims.clear();
      impl.swept_folders.clear();
    }
  } release{*impl_};
  impl_->LandAll();
  impl_->Settle();
}

}  // namespace convert
