#include "convert/save_engine.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <new>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "capture/capture_date.h"
#include "capture/capture_file.h"
#include "capture/decoder.h"
#include "convert/file_store.h"
#include "output/bmp.h"
#include "output/png.h"
#include "sys/file_io.h"
#include "text/path_rules.h"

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

std::string WithCause(std::string text, int system_error) {
  if (system_error != 0) text.append(": ").append(sys::SystemErrorText(system_error));
  return text;
}

// The reason's words, with kind the output's format ("BMP", "PNG").
std::string ReasonWords(const Outcome& outcome, const std::string& kind) {
  switch (outcome.reason) {
    case Reason::None:
      return outcome.status == Status::Failed ? "not saved" : "";
    case Reason::NotACapture:
      return outcome.form == capture::Form::Bsv
                 ? "not a capture file (its content is not that of a .BSV capture)"
                 : "not a capture file (its content is not that of a .PDB capture)";
    case Reason::CannotRead:
    case Reason::CannotDecode:
      return WithCause(capture::ErrorText(outcome.capture_error), outcome.system_error);
    case Reason::DeviceName: {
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

std::string Describe(const Outcome& outcome) {
  return ReasonWords(outcome, FormatName(outcome.format));
}

namespace {

// "2300-01-01 00:00:00 UTC"; a time beyond the years 0 to 9999 as its count.
std::string UtcText(std::int64_t seconds) {
  constexpr std::int64_t kFirst = -62167219200, kLast = 253402300799;  // 0000-01-01, 9999-12-31
  if (seconds < kFirst || seconds > kLast)
    return std::to_string(seconds) + " seconds from 1970-01-01 UTC";
  using namespace std::chrono;
  std::int64_t days = seconds / 86400, in_day = seconds % 86400;
  if (in_day < 0) {
    in_day += 86400;
    --days;
  }
  const year_month_day date{sys_days{std::chrono::days{days}}};
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d:%02d UTC", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(in_day / 3600), static_cast<int>(in_day / 60 % 60),
                static_cast<int>(in_day % 60));
  return text;
}

}  // namespace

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

bool CountsAsFailed(const Outcome& outcome) {
  if (outcome.status == Status::Failed) return outcome.reason != Reason::Interrupted;
  return outcome.status == Status::Saved &&
         (outcome.reason == Reason::SourceChanged || outcome.reason == Reason::FlushFailed);
}

Source OpenSource(std::string path, capture::Form form, std::string target) {
  Source source;
#ifdef _WIN32
  // Opening a device name would open the device (a console that waits for
  // input, a port): the job refuses it, opened nothing.
  if (!DeviceNameOf(path).empty()) {
    source.path = std::move(path);
    source.target = std::move(target);
    source.form = form;
    return source;
  }
#endif
  source.file = capture::CaptureFile::Open(path, &source.open_error);
  if (source.file) {
    source.open_error = 0;
    source.is_capture = source.file->Is(form);
  }
  source.path = std::move(path);
  source.target = std::move(target);
  source.form = form;
  return source;
}

Source NamedSource(std::string path, std::string target) {
  Source source;
  source.path = std::move(path);
  source.target = std::move(target);
  return source;
}

std::string TargetPath(const std::string& folder, const std::string& source, Format format) {
  const char* extension = format == Format::Png ? ".PNG" : ".BMP";
  // No double-byte character has 0x2F as its second byte, so a search for
  // '/' from the end is safe in every code page.
  std::string bare = source;
  if (const auto slash = bare.rfind('/'); slash != std::string::npos) bare.erase(0, slash + 1);
#ifdef _WIN32
  return sys::JoinPath(folder, text::OutputName(bare, extension, text::SystemLeadByte()));
#else
  if (const auto dot = bare.rfind('.'); dot != std::string::npos) bare.resize(dot);
  return sys::JoinPath(folder, bare + extension);
#endif
}

namespace {

// The capture's date (CaptureDate), whole where it is the file's own time:
// a count of nanoseconds cannot hold a time after 2262 or before 1677.
std::optional<sys::FileTime> SourceDate(capture::CaptureFile& file, capture::Form form) {
  const std::optional<std::int64_t> date = capture::CaptureDate(file, form);
  if (!date) return std::nullopt;
  if (file.info() && *date == file.info()->modified) return file.info()->modified_time;
  return sys::FileTimeOfNanos(*date);
}

// Reads and decodes an open capture: the one reading of the preview and of
// a job. payload's buffer is reused. Raises std::bad_alloc only.
capture::CaptureError ReadOpen(Source& source, std::vector<std::uint8_t>& payload,
                               capture::Rgb24Image& picture, std::int32_t& screen_rows,
                               capture::Rgb24Image& scratch, int& system_error, bool& decoding) {
  decoding = false;
  system_error = 0;
  if (!source.file) {
    system_error = source.open_error;
    return capture::CaptureError::CannotOpen;
  }
  if (const capture::CaptureError read = source.file->ReadPayload(source.form, payload, &system_error);
      read != capture::CaptureError::None)
    return read;
  decoding = true;
  return capture::DecodeCapture(payload, picture, screen_rows, scratch);
}

}  // namespace

capture::CaptureError ReadPicture(Source& source, capture::Rgb24Image& picture,
                                  std::int32_t& screen_rows, capture::Rgb24Image& scratch,
                                  int* system_error) {
  // The entry was tested when it was listed: what it holds now is read as
  // its form, whatever its content test would say.
  int code = 0;
  bool decoding = false;
  capture::CaptureError e = capture::CaptureError::None;
  try {
    std::vector<std::uint8_t> payload;
    e = ReadOpen(source, payload, picture, screen_rows, scratch, code, decoding);
  } catch (const std::bad_alloc&) {
    e = capture::CaptureError::OutOfMemory;
    code = 0;
  }
  if (system_error) *system_error = code;
  return e;
}

struct Batch::Impl {
  // One job until its outcome is out. Its unplaced temporary file goes with
  // it, whichever way it goes (also when a callback raises mid-settle), so
  // the batch keeps no list for that case.
  struct Job {
    explicit Job(FileStore* s) : store(s) {}
    Job(Job&& other) noexcept
        : store(other.store),
          outcome(std::move(other.outcome)),
          temp(std::move(other.temp)),
          verified(other.verified),
          pixels(other.pixels),
          delete_source(other.delete_source),
          size(other.size),
          target_id(other.target_id),
          target_time(other.target_time),
          linked(other.linked),
          date(other.date),
          date_clamped(other.date_clamped),
          source_read(std::move(other.source_read)) {
      other.temp.path.clear();
    }
    Job& operator=(Job&&) = delete;
    ~Job() { Discard(); }

    // A temporary that cannot be removed (a folder made read-only, a file
    // system that refuses) is named in the outcome, once it is known.
    void Discard() {
      if (!temp.path.empty()) Left(temp.path, store->RemoveTemp(temp.path));
      temp.path.clear();
    }
    void Left(const std::string& path, int error) {
      if (error == 0 || sys::IsNoSuchFile(error) || !outcome.left_behind.empty()) return;
      outcome.left_behind = path;
      outcome.left_error = error;
    }
    void Fail(Reason reason, int system_error = 0) {
      Discard();
      outcome.status = Status::Failed;
      outcome.reason = reason;
      outcome.system_error = system_error;
    }

    FileStore* store;
    Outcome outcome;
    sys::TempFile temp;       // the unplaced temporary file, if any
    bool verified = false;    // the target already held exactly these bytes
    bool pixels = false;      // the BMP shows at least one picture pixel
    bool delete_source = false;
    std::uint64_t size = 0;   // the BMP's size in bytes
    sys::FileId target_id;    // the file placed or verified
    std::uint64_t target_time = 0;  // its change time when placed or verified
    bool linked = false;      // the target's name is a link to the file verified
    std::optional<sys::FileTime> date;  // keep_date: the source's date
    bool date_clamped = false;          // beyond what the system sets
    // delete_source: the source as its handle described it when it was
    // opened for the read; only that file is deleted.
    std::optional<sys::FileInfo> source_read;
  };

  explicit Impl(BatchSettings s)
      : settings(std::move(s)), store(settings.store ? settings.store : &RealFileStore()) {
    // Queuing a job never allocates: a failure to allocate becomes the
    // job's outcome, and the job must still find its place.
    jobs.reserve(kGroupJobs);
  }

  bool Stopped() { return settings.should_stop && settings.should_stop(); }

  Added Add(Source& source, const capture::Rgb24Image* given, const JobOptions& options);
  void Prepare(Job& job, Source& source, const capture::Rgb24Image* given,
               const JobOptions& options, bool& written);
  void Settle();
  void SettleGroup(std::vector<Job>& group);
  void Place(Job& job, std::vector<std::string>& late_verified);
  sys::Lasting LastingOf(const std::string& path);
  int FlushWhereLasting(const std::vector<std::string>& temps,
                        const std::vector<std::string>& existing);
  void SettleDeletion(Job& job, int durable_error);
  void ReadBackDate(Job& job);

  BatchSettings settings;
  FileStore* store;
  // Released after the jobs below: a claim outlives its temporaries.
  std::vector<std::shared_ptr<void>> claims;
  std::vector<Job> jobs;  // the group waiting for its flush, in job order
  std::uint64_t group_bytes = 0;
  std::size_t next_job = 0;
  std::set<std::string> swept_folders;
  std::map<std::string, sys::Lasting> lasting;  // by folder, asked once per batch
  // One picture's buffers, kept from job to job.
  std::vector<std::uint8_t> payload;
  capture::Rgb24Image picture, scratch, framed;
  std::vector<std::uint8_t> bmp;
};

Added Batch::Impl::Add(Source& source, const capture::Rgb24Image* given,
                       const JobOptions& options) {
  Job job(store);
  job.outcome.job = next_job++;
  job.outcome.source = std::move(source.path);
  job.outcome.target = std::move(source.target);
  job.outcome.form = source.form;
  job.outcome.format = options.format;
  job.outcome.status = Status::Pending;
  job.delete_source = options.delete_source;
  bool written = false;
  try {
    Prepare(job, source, given, options, written);
  } catch (const std::bad_alloc&) {
    // The one place where a buffer the system cannot give becomes an
    // outcome: the picture's (reading, decoding) or the BMP's.
    job.outcome.capture_error = capture::CaptureError::OutOfMemory;
    job.Fail(written || given ? Reason::WriteFailed : Reason::CannotRead);
  }
  if (job.delete_source && job.outcome.status == Status::Pending)
    job.source_read = source.file && source.file->info() ? source.file->info()
                                                         : store->Info(job.outcome.source, nullptr);
  job.outcome.failed_at_add = job.outcome.status == Status::Failed;
  const Added added{job.outcome.job, job.outcome.status};
  if (job.outcome.status == Status::Pending) group_bytes += job.size;
  jobs.push_back(std::move(job));
  if (jobs.size() >= kGroupJobs || group_bytes >= kGroupBytes) Settle();
  return added;
}

void Batch::Impl::Prepare(Job& job, Source& source, const capture::Rgb24Image* given,
                          const JobOptions& options, bool& written) {
  const std::string& path = job.outcome.source;
  const std::string& target = job.outcome.target;
  if (Stopped()) return job.Fail(Reason::Interrupted);
#ifdef _WIN32
  if (!DeviceNameOf(path).empty() || !DeviceNameOf(target).empty())
    return job.Fail(Reason::DeviceName);
#endif
  // A file that is no capture of its form is refused before anything is
  // looked at or written on its behalf.
  if (!given && source.file && !source.is_capture) return job.Fail(Reason::NotACapture);

  // This run claims each folder it writes before its first temporary
  // there; temporaries left by runs that ended are removed then.
  if (const std::string folder = sys::FolderOf(target); !swept_folders.count(folder)) {
    swept_folders.insert(folder);
    claims.push_back(store->ClaimFolder(folder));
    store->RemoveStaleTemps(folder);
  }

  // Sameness is the file system's to decide, never the path texts': case,
  // short names and links all name one file in more than one way.
  int info_error = 0;
  const std::optional<sys::FileInfo> existing = store->Info(target, &info_error);
  if (existing) {
    // An open source tells its identity from its handle.
    const std::optional<sys::FileInfo> src =
        source.file && source.file->info() ? source.file->info() : store->Info(path, nullptr);
    if (src && src->id == existing->id) return job.Fail(Reason::TargetIsSource);
    if (existing->folder) return job.Fail(Reason::TargetIsFolder);
    if (existing->read_only) return job.Fail(Reason::TargetReadOnly);
  }

  const capture::Rgb24Image* image = given;
  if (!given) {
    std::int32_t screen_rows = 0;
    int read_error = 0;
    bool decoding = false;
    const capture::CaptureError e =
        ReadOpen(source, payload, picture, screen_rows, scratch, read_error, decoding);
    if (e != capture::CaptureError::None) {
      job.outcome.capture_error = e;
      return job.Fail(decoding ? Reason::CannotDecode : Reason::CannotRead,
                      decoding ? 0 : read_error);
    }
    if (options.screen_only) capture::CropToRows(picture, screen_rows);
    image = &picture;
    if (settings.on_decoded) settings.on_decoded(job.outcome.job, picture);
    if (options.keep_date) job.date = SourceDate(*source.file, source.form);
  } else if (options.keep_date) {
    if (const auto src = store->Info(path, nullptr)) job.date = src->modified_time;
  }
  job.pixels = HoldsPicturePixels(*image, options);
  if (options.frame != Frame::None) {
    if (!output::MakeFramedCopy(*image, options.frame_color, options.frame == Frame::Inside,
                                framed)) {
      // The frame adds two columns and two rows: past the raster limit it
      // is refused as a picture too large, never allocated.
      job.outcome.capture_error = capture::CaptureError::TooLarge;
      return job.Fail(Reason::CannotDecode);
    }
    image = &framed;
  }
  written = true;
  if (options.format == Format::Png) {
    // The picture is within the raster limit, so only a failed allocation
    // inside the compressor stops it.
    if (output::EncodePng(*image, bmp) != output::PngError::None)
      return job.Fail(Reason::CannotEncode);
  } else {
    output::EncodeBmp(*image, bmp);
  }
  job.size = bmp.size();

  if (existing && options.delete_source) {
    // Deleting sources: an existing BMP may be the only copy of another
    // picture. The same bytes need no placement; other bytes are kept.
    if (!existing->regular) return job.Fail(Reason::TargetIsSpecial);
    // Its change time is taken before the comparison: a rewrite from then on
    // shows at the deletion.
    if (store->CompareWith(target, bmp) == sys::Comparison::Same) {
      sys::FileInfo verified = *existing;
      if (job.date) {
        if (const int e = store->SetDate(target, *job.date, &job.date_clamped))
          return job.Fail(Reason::DateFailed, e);
        // The date changed the change time: taken again, and the bytes
        // compared again after it, so that a rewrite still shows.
        const std::optional<sys::FileInfo> dated = store->Info(target, nullptr);
        if (!dated || dated->id != existing->id ||
            store->CompareWith(target, bmp) != sys::Comparison::Same)
          return job.Fail(Reason::TargetDiffers);
        verified = *dated;
      }
      job.verified = true;
      job.target_id = verified.id;
      job.target_time = verified.change_time;
      job.linked = verified.link;
      return;
    }
    return job.Fail(Reason::TargetDiffers);
  }

  if (const int e = store->WriteTemp(target, bmp, job.temp))
    return job.Fail(job.temp.created ? Reason::WriteFailed : Reason::CannotCreate, e);
  if (job.date) {
    if (const int e = store->SetDate(job.temp.path, *job.date, &job.date_clamped))
      job.Fail(Reason::DateFailed, e);
  }
}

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
    const std::string folder = sys::FolderOf(job.outcome.target);
    if (std::find(folders.begin(), folders.end(), folder) == folders.end())
      folders.push_back(folder);
  }

  // 3. The placed names (and targets found in place late) made durable,
  // folder by folder: a folder whose flush fails fails only its own jobs.
  std::map<std::string, int> folder_error;
  for (const std::string& target : late_verified)
    if (const int e = FlushWhereLasting({}, {target})) folder_error[sys::FolderOf(target)] = e;
  for (const std::string& folder : folders)
    if (!folder_error.count(folder))
      if (const int e = store->FlushFolders({folder})) folder_error[folder] = e;

  // 4. Sources go only now, each while its BMP is still the file placed.
  for (Job& job : group) {
    const auto failed = job.outcome.status == Status::Saved
                            ? folder_error.find(sys::FolderOf(job.outcome.target))
                            : folder_error.end();
    SettleDeletion(job, failed == folder_error.end() ? 0 : failed->second);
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
  return impl_->Add(source, nullptr, options);
}

Added Batch::Add(Source source, const capture::Rgb24Image& picture, const JobOptions& options) {
  return impl_->Add(source, &picture, options);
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
  impl_->Settle();
}

}  // namespace convert
