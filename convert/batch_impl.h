// The batch's insides, shared by the two halves of the engine: the adding
// side (batch_add.cpp: the checks, the picture work, the writing of each
// file) and the settling side (save_engine.cpp: the flush, the placement,
// the deletion).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "capture/rgb24_image.h"
#include "convert/file_store.h"
#include "convert/render.h"
#include "convert/save_engine.h"
#include "convert/worker_pool.h"
#include "sys/file_io.h"

namespace convert {

// A group settles once this many jobs or bytes wait for the flush, so that
// a batch of any length keeps its bookkeeping and its unplaced temporaries
// (disk used twice over where a target is replaced) bounded; large enough
// that a common batch takes one flush, since each flush waits for the disk.
inline constexpr std::size_t kGroupJobs = 1024;
inline constexpr std::uint64_t kGroupBytes = 256u * 1024 * 1024;

// Jobs on their way at once: enough to keep every worker busy while the
// front job is written, few enough that few pictures are held; and the
// memory their work may hold together. A job that alone needs more than
// that is done on the adding thread once those before it are written.
inline constexpr std::size_t kFlightsPerWorker = 2;
inline constexpr std::uint64_t kFlightBytes = 256u * 1024 * 1024;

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

  // A job on its way: checked, its picture work running or done, its file
  // not yet written. The work is shared with the worker that does it.
  struct Work {
    Source source;
    JobOptions options;
    std::optional<sys::FileInfo> existing;  // the target as it was checked
    std::uint64_t cost = 0;                 // the memory its work holds
    Rendered rendered;
    // A picture too large to hold its file beside it: the file is encoded
    // as it is written (the picture lies in the adding thread's buffers).
    const capture::Rgb24Image* streamed = nullptr;
    bool done = false;  // rendered is complete (guarded by mutex)
  };
  struct Flight {
    Job job;
    std::unique_ptr<Work> work;  // none: the job failed at its checks
  };

  explicit Impl(BatchSettings s)
      : settings(std::move(s)), store(settings.store ? settings.store : &RealFileStore()) {
    // Queuing a job never allocates: a failure to allocate becomes the
    // job's outcome, and the job must still find its place.
    jobs.reserve(kGroupJobs);
  }
  // Workers still busy hold jobs' sources: they finish before the batch
  // goes, and what they made is dropped with their jobs.
  ~Impl() { pool.reset(); }

  bool Stopped() { return settings.should_stop && settings.should_stop(); }

  Added Add(Source& source, const JobOptions& options);
  bool CheckTarget(Job& job, Source& source, Work& work);
  void Dispatch(Work& work, std::size_t number);
  void LandReady();
  void LandFront();
  void LandAll();
  void Stage(Job& job, Work& work);
  void Verify(Job& job, const sys::FileInfo& existing, const std::vector<std::uint8_t>& bytes);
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
  // The jobs whose files are not written yet, in job order. Each is written
  // when it is the front one and its work is done, so that every file step
  // comes in the order one thread gives it.
  std::deque<Flight> flights;
  std::uint64_t flight_cost = 0;
  std::size_t adding = 0;            // the job Add is adding ...
  Status adding_status = Status::Pending;  // ... and its status once landed
  std::mutex mutex;
  std::condition_variable work_done;
  RenderBuffers own_buffers;  // for the work done on this thread
  std::vector<RenderBuffers> worker_buffers;
  std::unique_ptr<WorkerPool> pool;
};

}  // namespace convert
