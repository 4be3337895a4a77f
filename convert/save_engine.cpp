#include "convert/save_engine.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "capture/capture_date.h"
#include "capture/capture_file.h"
#include "capture/decoder.h"
#include "convert/file_store.h"
#include "output/bmp.h"
#include "sys/file_io.h"

namespace convert {

namespace {

// A group settles once this many jobs or bytes wait for the flush, so that
// a batch of any length keeps its bookkeeping and its unplaced temporaries
// (disk used twice over where a target is replaced) bounded; large enough
// that a common batch takes one flush, since each flush waits for the disk.
constexpr std::size_t kGroupJobs = 1024;
constexpr std::uint64_t kGroupBytes = 256u * 1024 * 1024;

// Whether the saved picture shows at least one of the capture's own pixels:
// an inside frame covers all of a picture two pixels wide or high.
bool HoldsPicturePixels(const capture::Rgb24Image& picture, const JobOptions& options) {
  if (picture.Empty()) return false;
  if (options.frame == Frame::Inside) return picture.width > 2 && picture.height > 2;
  return true;
}

std::string WithCause(const char* what, int system_error) {
  std::string text = what;
  if (system_error != 0) text.append(": ").append(sys::SystemErrorText(system_error));
  return text;
}

}  // namespace

std::string Describe(const Outcome& outcome) {
  switch (outcome.reason) {
    case Reason::None:
      return outcome.status == Status::Failed ? "not saved" : "";
    case Reason::CannotRead:
    case Reason::CannotDecode:
      return WithCause(capture::ErrorText(outcome.capture_error), outcome.system_error);
    case Reason::TargetIsSource: return "target is the source";
    case Reason::TargetDiffers: return "a different BMP of that name exists";
    case Reason::TargetIsFolder: return "a folder of that name exists";
    case Reason::TargetIsSpecial: return "a device, pipe or socket of that name exists";
    case Reason::TargetIsBrokenLink: return "a link of that name exists that leads nowhere";
    case Reason::TargetReadOnly: return "the BMP is read-only";
    case Reason::CannotCreate: return WithCause("cannot create the BMP", outcome.system_error);
    case Reason::WriteFailed: return WithCause("writing the BMP failed", outcome.system_error);
    case Reason::FlushFailed:
      return WithCause(outcome.status == Status::Failed
                           ? "flushing the BMP to disk failed"
                           : "source kept: flushing the folder to disk failed",
                       outcome.system_error);
    case Reason::PlaceFailed:
      return WithCause("cannot move the BMP into place", outcome.system_error);
    case Reason::DateFailed:
      return WithCause("cannot set the BMP's date", outcome.system_error);
    case Reason::Interrupted: return "stopped before the BMP was placed";
    case Reason::NoPicturePixels: return "source kept: the BMP holds none of the picture's pixels";
    case Reason::NoAtomicPlacement:
      return "source kept: the file system cannot refuse to replace a BMP";
    case Reason::TargetChanged: return "source kept: the BMP changed after it was saved";
    case Reason::DeleteFailed:
      return WithCause("source kept: it could not be deleted", outcome.system_error);
    case Reason::LinkedTarget:
      return "source kept: the BMP's name is a link, and the file it leads to is not flushed "
             "by this run";
    case Reason::TargetInMemory:
      return "source kept: the output folder is in memory and does not outlive a restart";
    case Reason::SourceGone: return "source already gone: deleted by another program";
  }
  return "unknown reason";
}

struct Batch::Impl {
  struct Job {
    Outcome outcome;
    sys::TempFile temp;       // the unplaced temporary file, if any
    bool verified = false;    // the target already held exactly these bytes
    bool pixels = false;      // the BMP shows at least one picture pixel
    bool delete_source = false;
    std::uint64_t size = 0;   // the BMP's size in bytes
    sys::FileId target_id;    // the file placed or verified
    std::uint64_t target_time = 0;  // its change time when placed or verified
    bool linked = false;      // the target's name is a link to the file verified
    std::optional<std::int64_t> date;  // keep_date: the source's date
  };

  explicit Impl(BatchSettings s)
      : settings(std::move(s)), store(settings.store ? settings.store : &RealFileStore()) {}

  ~Impl() {
    for (Job& job : jobs) Discard(job);
    for (Job& job : settling) Discard(job);
  }

  bool Stopped() { return settings.should_stop && settings.should_stop(); }

  void Discard(Job& job) {
    if (!job.temp.path.empty()) store->Remove(job.temp.path);
    job.temp.path.clear();
  }

  void Fail(Job& job, Reason reason, int system_error = 0) {
    Discard(job);
    job.outcome.status = Status::Failed;
    job.outcome.reason = reason;
    job.outcome.system_error = system_error;
  }

  Outcome Add(const capture::Rgb24Image* given, capture::CaptureFile* opened,
              const std::string& source, const std::string& target, const JobOptions& options);
  Outcome Queue(Job job);
  void Settle();
  void Place(Job& job, std::vector<std::string>& late_verified);
  sys::Lasting LastingOf(const std::string& path);
  int FlushWhereLasting(const std::vector<std::string>& temps,
                        const std::vector<std::string>& existing);
  void SettleDeletion(Job& job, int durable_error);

  BatchSettings settings;
  FileStore* store;
  std::vector<Job> jobs;      // the group waiting for its flush, in job order
  std::vector<Job> settling;  // the group being settled (a hook may throw)
  std::uint64_t group_bytes = 0;
  std::size_t next_job = 0;
  std::set<std::string> swept_folders;
  std::map<std::string, sys::Lasting> lasting;  // by folder, asked once per batch
  // One picture's buffers, kept from job to job.
  std::vector<std::uint8_t> payload;
  capture::Rgb24Image picture, scratch, framed;
  std::vector<std::uint8_t> bmp;
};

Outcome Batch::Impl::Queue(Job job) {
  const Outcome immediate = job.outcome;
  if (job.outcome.status == Status::Pending) group_bytes += job.size;
  jobs.push_back(std::move(job));
  if (jobs.size() >= kGroupJobs || group_bytes >= kGroupBytes) Settle();
  return immediate;
}

Outcome Batch::Impl::Add(const capture::Rgb24Image* given, capture::CaptureFile* opened,
                         const std::string& source, const std::string& target,
                         const JobOptions& options) {
  Job job;
  job.outcome.job = next_job++;
  job.outcome.source = source;
  job.outcome.target = target;
  job.outcome.status = Status::Pending;
  job.delete_source = options.delete_source;

  if (Stopped()) {
    Fail(job, Reason::Interrupted);
    return Queue(std::move(job));
  }
  // Temporaries left by runs that died are removed once per folder written.
  if (const std::string folder = sys::FolderOf(target); !swept_folders.count(folder)) {
    swept_folders.insert(folder);
    store->RemoveStaleTemps(folder);
  }

  // Sameness is the file system's to decide, never the path texts': case,
  // short names and links all name one file in more than one way.
  int info_error = 0;
  const std::optional<sys::FileInfo> existing = store->Info(target, &info_error);
  if (existing) {
    // An open source tells its identity from its handle.
    const std::optional<sys::FileInfo> src =
        opened && opened->info() ? opened->info() : store->Info(source, nullptr);
    if (src && src->id == existing->id) {
      Fail(job, Reason::TargetIsSource);
      return Queue(std::move(job));
    }
    if (existing->folder) {
      Fail(job, Reason::TargetIsFolder);
      return Queue(std::move(job));
    }
    if (existing->read_only) {
      Fail(job, Reason::TargetReadOnly);
      return Queue(std::move(job));
    }
  }

  const capture::Rgb24Image* image = given;
  if (!given) {
    std::optional<capture::CaptureFile> own;
    if (!opened) {
      int open_error = 0;
      own = capture::CaptureFile::Open(source, &open_error);
      if (!own) {
        job.outcome.capture_error = capture::CaptureError::CannotOpen;
        Fail(job, Reason::CannotRead, open_error);
        return Queue(std::move(job));
      }
      opened = &*own;
    }
    int read_error = 0;
    const capture::CaptureError read =
        opened->ReadPayload(capture::HasBsvExtension(source), payload, &read_error);
    if (read != capture::CaptureError::None) {
      job.outcome.capture_error = read;
      Fail(job, Reason::CannotRead, read_error);
      return Queue(std::move(job));
    }
    std::int32_t screen_rows = 0;
    const capture::CaptureError decoded =
        capture::DecodeCapture(payload, picture, screen_rows, scratch);
    if (decoded != capture::CaptureError::None) {
      job.outcome.capture_error = decoded;
      Fail(job, Reason::CannotDecode);
      return Queue(std::move(job));
    }
    if (options.screen_only) output::CropToRows(picture, screen_rows);
    image = &picture;
    if (options.keep_date) job.date = capture::CaptureDate(*opened, capture::HasBsvExtension(source));
  } else if (options.keep_date) {
    if (const auto src = store->Info(source, nullptr); src && src->modified) job.date = src->modified;
  }
  job.pixels = HoldsPicturePixels(*image, options);
  if (options.frame != Frame::None) {
    if (!output::MakeFramedCopy(*image, options.frame_color, options.frame == Frame::Inside,
                                framed)) {
      // The frame adds two columns and two rows: past the raster limit it
      // is refused as a picture too large, never allocated.
      job.outcome.capture_error = capture::CaptureError::TooLarge;
      Fail(job, Reason::CannotDecode);
      return Queue(std::move(job));
    }
    image = &framed;
  }
  output::EncodeBmp(*image, bmp);
  job.size = bmp.size();

  if (existing && options.delete_source) {
    // Deleting sources: an existing BMP may be the only copy of another
    // picture. The same bytes need no placement; other bytes are kept.
    if (!existing->regular) {
      Fail(job, Reason::TargetIsSpecial);
      return Queue(std::move(job));
    }
    // Its change time is taken before the comparison: a rewrite from then on
    // shows at the deletion.
    if (store->CompareWith(target, bmp) == sys::Comparison::Same) {
      sys::FileInfo verified = *existing;
      if (job.date) {
        if (const int e = store->SetModifiedTime(target, *job.date)) {
          Fail(job, Reason::DateFailed, e);
          return Queue(std::move(job));
        }
        // The date changed the change time: taken again, and the bytes
        // compared again after it, so that a rewrite still shows.
        const std::optional<sys::FileInfo> dated = store->Info(target, nullptr);
        if (!dated || dated->id != existing->id ||
            store->CompareWith(target, bmp) != sys::Comparison::Same) {
          Fail(job, Reason::TargetDiffers);
          return Queue(std::move(job));
        }
        verified = *dated;
      }
      job.verified = true;
      job.target_id = verified.id;
      job.target_time = verified.change_time;
      job.linked = verified.link;
      return Queue(std::move(job));
    }
    Fail(job, Reason::TargetDiffers);
    return Queue(std::move(job));
  }

  if (const int e = store->WriteTemp(target, bmp, job.temp)) {
    Fail(job, job.temp.created ? Reason::WriteFailed : Reason::CannotCreate, e);
    return Queue(std::move(job));
  }
  if (job.date) {
    if (const int e = store->SetModifiedTime(job.temp.path, *job.date)) Fail(job, Reason::DateFailed, e);
  }
  return Queue(std::move(job));
}

void Batch::Impl::Place(Job& job, std::vector<std::string>& late_verified) {
  Outcome& o = job.outcome;
  int e = 0;
  if (!job.delete_source) {
    // A read-only BMP stays, also when it became so after the job was added.
    const std::optional<sys::FileInfo> now = store->Info(o.target, nullptr);
    if (now && now->read_only) return Fail(job, Reason::TargetReadOnly);
    if ((e = store->PlaceReplacing(job.temp.path, o.target)) != 0)
      return Fail(job, Reason::PlaceFailed, e);
    job.temp.path.clear();
    job.target_id = job.temp.id;
    o.replaced = now.has_value();
    o.status = Status::Saved;
    return;
  }
  switch (store->PlaceNoReplace(job.temp.path, o.target, &e)) {
    case sys::Placement::Placed:
      job.temp.path.clear();
      job.target_id = job.temp.id;
      o.status = Status::Saved;
      // What the deletion will compare with: the file as it lies placed.
      if (const std::optional<sys::FileInfo> placed = store->Info(o.target, nullptr);
          placed && placed->id == job.target_id)
        job.target_time = placed->change_time;
      return;
    case sys::Placement::Failed:
      return Fail(job, Reason::PlaceFailed, e);
    case sys::Placement::NotSupported: {
      // No atomic refusal here: place only where nothing is, and keep the
      // source, since another process could have placed in between.
      if (!store->Info(o.target, nullptr)) {
        if ((e = store->PlaceReplacing(job.temp.path, o.target)) != 0)
          return Fail(job, Reason::PlaceFailed, e);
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
  if (!there) return Fail(job, Reason::TargetIsBrokenLink);
  if (there->folder) return Fail(job, Reason::TargetIsFolder);
  if (!there->regular) return Fail(job, Reason::TargetIsSpecial);
  if (store->CompareFiles(job.temp.path, o.target) != sys::Comparison::Same)
    return Fail(job, Reason::TargetDiffers);
  // Before the flush that makes this target durable.
  if (job.date) {
    if (const int e = store->SetModifiedTime(o.target, *job.date)) return Fail(job, Reason::DateFailed, e);
    // As at adding: the change time anew, and the bytes once more after it.
    const sys::FileId id = there->id;
    there = store->Info(o.target, nullptr);
    if (!there || there->id != id ||
        store->CompareFiles(job.temp.path, o.target) != sys::Comparison::Same)
      return Fail(job, Reason::TargetDiffers);
  }
  Discard(job);
  job.verified = true;
  job.target_id = there->id;
  job.target_time = there->change_time;
  job.linked = there->link;
  o.status = Status::Saved;
  late_verified.push_back(o.target);
}

void Batch::Impl::Settle() {
  for (Job& job : settling) Discard(job);  // left by a hook that threw
  settling.clear();
  settling.swap(jobs);
  std::vector<Job>& group = settling;
  group_bytes = 0;
  bool stop = Stopped();

  // 1. One flush makes every temporary's bytes (and every verified
  // target's) durable before any name changes.
  std::vector<std::string> temps, existing;
  for (const Job& job : group) {
    if (job.outcome.status != Status::Pending) continue;
    if (!job.temp.path.empty()) temps.push_back(job.temp.path);
    if (job.verified) existing.push_back(job.outcome.target);
  }
  if (!stop && (!temps.empty() || !existing.empty())) {
    if (const int e = FlushWhereLasting(temps, existing)) {
      for (Job& job : group)
        if (job.outcome.status == Status::Pending) Fail(job, Reason::FlushFailed, e);
    }
  }

  // 2. Placement, job by job, in the order added.
  std::vector<std::string> folders, late_verified;
  for (Job& job : group) {
    if (job.outcome.status != Status::Pending) continue;
    if (stop || (stop = Stopped())) {
      Fail(job, Reason::Interrupted);
      continue;
    }
    if (job.verified) {
      job.outcome.status = Status::Saved;
    } else {
      Place(job, late_verified);
    }
    if (job.outcome.status != Status::Saved) continue;
    const std::string folder = sys::FolderOf(job.outcome.target);
    if (std::find(folders.begin(), folders.end(), folder) == folders.end())
      folders.push_back(folder);
  }

  // 3. The placed names (and targets found in place late) made durable.
  int durable_error = 0;
  if (!late_verified.empty()) durable_error = FlushWhereLasting({}, late_verified);
  if (durable_error == 0 && !folders.empty()) durable_error = store->FlushFolders(folders);

  // 4. Sources go only now, each while its BMP is still the file placed.
  for (Job& job : group) SettleDeletion(job, durable_error);

  std::vector<Job> done;
  done.swap(settling);
  for (const Job& job : done)
    if (settings.on_settled) settings.on_settled(job.outcome);
}

sys::Lasting Batch::Impl::LastingOf(const std::string& path) {
  const std::string folder = sys::FolderOf(path);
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
  if (o.status != Status::Saved || !job.delete_source || o.reason != Reason::None) return;
  if (!job.pixels) {
    o.reason = Reason::NoPicturePixels;
    return;
  }
  if (durable_error != 0) {
    o.reason = Reason::FlushFailed;
    o.system_error = durable_error;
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
  // same size shows in its change time.
  const std::optional<sys::FileInfo> now = store->Info(o.target, nullptr);
  if (!now || now->id != job.target_id || now->size != job.size || now->link ||
      now->change_time != job.target_time) {
    o.reason = Reason::TargetChanged;
    return;
  }
  if (const int e = store->Remove(o.source)) {
    o.reason = sys::IsNoSuchFile(e) ? Reason::SourceGone : Reason::DeleteFailed;
    o.system_error = sys::IsNoSuchFile(e) ? 0 : e;
    return;
  }
  o.source_deleted = true;
}

Batch::Batch(BatchSettings settings) : impl_(std::make_unique<Impl>(std::move(settings))) {}

Batch::~Batch() = default;

Outcome Batch::AddCapture(const std::string& source, const std::string& target,
                          const JobOptions& options) {
  return impl_->Add(nullptr, nullptr, source, target, options);
}

Outcome Batch::AddCapture(capture::CaptureFile& opened, const std::string& source,
                          const std::string& target, const JobOptions& options) {
  return impl_->Add(nullptr, &opened, source, target, options);
}

Outcome Batch::AddPicture(const capture::Rgb24Image& picture, const std::string& source,
                          const std::string& target, const JobOptions& options) {
  return impl_->Add(&picture, nullptr, source, target, options);
}

void Batch::Finish() { impl_->Settle(); }

}  // namespace convert
