// The adding side of the engine: each job's target checked, its picture
// work done here or on a worker, and its file written, in job order.
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "convert/batch_impl.h"
#include "output/byte_sink.h"
#include "text/path_rules.h"

namespace convert {

Added Batch::Impl::Add(Source& source, const JobOptions& options) {
  Flight flight{Job(store), nullptr};
  Job& job = flight.job;
  job.outcome.job = next_job++;
  job.outcome.source = std::move(source.path);
  job.outcome.target = std::move(source.target);
  job.outcome.form = source.form;
  job.outcome.format = options.format;
  job.outcome.status = Status::Pending;
  job.delete_source = options.delete_source;
  adding = job.outcome.job;
  adding_status = Status::Pending;
  try {
    auto work = std::make_unique<Work>();
    work->options = options;
    if (CheckTarget(job, source, *work)) {
      work->source = std::move(source);
      flight.work = std::move(work);
    }
  } catch (const std::bad_alloc&) {
    job.outcome.capture_error = capture::CaptureError::OutOfMemory;
    job.Fail(Reason::CannotRead);
    flight.work.reset();
  }
  Work* work = flight.work.get();
  adding_status = work ? Status::Pending : Status::Failed;
  flights.push_back(std::move(flight));
  if (work) Dispatch(*work, adding);
  // Without workers every job is written before Add returns.
  LandReady();
  const std::size_t most = kFlightsPerWorker * (pool ? pool->size() : 0);
  while (!flights.empty() && (flights.size() > most || flight_cost > kFlightBytes)) LandFront();
  return Added{adding, adding_status};
}

// The checks made before anything is read or written on a job's behalf;
// false when the job failed at one of them.
bool Batch::Impl::CheckTarget(Job& job, Source& source, Work& work) {
  const std::string& path = job.outcome.source;
  const std::string& target = job.outcome.target;
  if (Stopped()) return job.Fail(Reason::Interrupted), false;
#ifdef _WIN32
  if (!DeviceNameOf(path).empty() || !DeviceNameOf(target).empty())
    return job.Fail(Reason::DeviceName), false;
#endif
  // A file that is no capture of its form is refused before anything is
  // looked at or written on its behalf.
  if (source.file && !source.is_capture) return job.Fail(Reason::NotACapture), false;

  // This run claims each folder it writes before its first temporary
  // there; temporaries left by runs that ended are removed then.
  if (const std::string folder = text::FileFolderOf(target); !swept_folders.count(folder)) {
    swept_folders.insert(folder);
    claims.push_back(store->ClaimFolder(folder));
    store->RemoveStaleTemps(folder);
  }

  // Sameness is the file system's to decide, never the path texts': case,
  // short names and links all name one file in more than one way.
  int info_error = 0;
  work.existing = store->Info(target, &info_error);
  if (const std::optional<sys::FileInfo>& existing = work.existing) {
    // An open source tells its identity from its handle.
    const std::optional<sys::FileInfo> src =
        source.file && source.file->info() ? source.file->info() : store->Info(path, nullptr);
    if (src && src->id == existing->id) return job.Fail(Reason::TargetIsSource), false;
    if (existing->folder) return job.Fail(Reason::TargetIsFolder), false;
    if (existing->read_only) return job.Fail(Reason::TargetReadOnly), false;
  }
  if (job.delete_source)
    job.source_read = source.file && source.file->info() ? source.file->info()
                                                         : store->Info(path, nullptr);
  return true;
}

// The picture work goes to a worker when there are workers to be had and
// the job is not one that must stay on this thread: one whose pictures the
// front end watches as they decode, one too large to hold beside the others.
void Batch::Impl::Dispatch(Work& work, std::size_t number) {
  // A cost unknown counts as too large.
  std::uint64_t cost = kFlightBytes;
  if (const std::optional<std::uint64_t> known = RenderCost(work.source, work.options))
    cost = *known;
  const bool large = cost > kFlightBytes / 2;
  if (settings.workers == 0 || settings.on_decoded || large) {
    // Those before it are written first, so that its memory is the only
    // picture work held.
    while (flights.size() > 1) LandFront();
    if (large) {
      work.streamed = PreparePicture(work.source, work.options, number, settings.on_decoded,
                                     own_buffers, work.rendered);
    } else {
      work.rendered = Render(work.source, work.options, number, settings.on_decoded, own_buffers);
    }
    work.done = true;
    return;
  }
  if (!pool) {
    pool = std::make_unique<WorkerPool>(settings.workers);
    worker_buffers.resize(pool->size());
  }
  if (pool->size() == 0) {
    work.rendered = Render(work.source, work.options, number, {}, own_buffers);
    work.done = true;
    return;
  }
  work.cost = cost;
  flight_cost += work.cost;
  pool->Run([this, &work, number](unsigned worker) {
    Rendered r = Render(work.source, work.options, number, {}, worker_buffers[worker]);
    std::lock_guard<std::mutex> lock(mutex);
    work.rendered = std::move(r);
    work.done = true;
    work_done.notify_all();
  });
}

// Writes the front jobs whose work is done, in job order.
void Batch::Impl::LandReady() {
  while (!flights.empty()) {
    Flight& front = flights.front();
    if (front.work) {
      std::lock_guard<std::mutex> lock(mutex);
      if (!front.work->done) return;
    }
    LandFront();
  }
}

// Writes the front job, once its work is done.
void Batch::Impl::LandFront() {
  Flight flight = std::move(flights.front());
  flights.pop_front();
  Job& job = flight.job;
  if (Work* work = flight.work.get()) {
    {
      std::unique_lock<std::mutex> lock(mutex);
      work_done.wait(lock, [work] { return work->done; });
    }
    flight_cost -= work->cost;
    try {
      Stage(job, *work);
    } catch (const std::bad_alloc&) {
      job.outcome.capture_error = capture::CaptureError::OutOfMemory;
      job.Fail(Reason::WriteFailed);
    }
  }
  job.outcome.failed_at_add = job.outcome.status == Status::Failed;
  if (job.outcome.job == adding) adding_status = job.outcome.status;  // landed within its Add
  if (job.outcome.status == Status::Pending) group_bytes += job.size;
  jobs.push_back(std::move(job));
  if (jobs.size() >= kGroupJobs || group_bytes >= kGroupBytes) Settle();
}

void Batch::Impl::LandAll() {
  while (!flights.empty()) LandFront();
}

// Writes a job's file beside its target, or finds the target holding it.
void Batch::Impl::Stage(Job& job, Work& work) {
  Rendered& r = work.rendered;
  if (r.reason != Reason::None) {
    job.outcome.capture_error = r.capture_error;
    return job.Fail(r.reason, r.system_error);
  }
  job.pixels = r.pixels;
  job.date = r.date;
  if (work.existing && work.options.delete_source) {
    if (work.streamed) {
      // The comparison reads the bytes twice: they are held after all.
      output::VectorSink sink(r.bytes);
      if (!EncodePicture(*work.streamed, work.options, sink, r))
        return job.Fail(r.reason, r.system_error);
    }
    job.size = r.bytes.size();
    return Verify(job, *work.existing, r.bytes);
  }
  job.size = r.bytes.size();
  if (work.streamed) {
    bool produced = true;
    const int e = store->WriteTempFrom(
        job.outcome.target,
        [&](output::ByteSink& sink) {
          const bool made = EncodePicture(*work.streamed, work.options, sink, r);
          job.size = sink.size();
          return made;
        },
        job.temp, &produced);
    if (e != 0) return job.Fail(job.temp.created ? Reason::WriteFailed : Reason::CannotCreate, e);
    if (!produced)
      return job.Fail(r.reason != Reason::None ? r.reason : Reason::CannotEncode, r.system_error);
  } else if (const int e = store->WriteTemp(job.outcome.target, r.bytes, job.temp)) {
    return job.Fail(job.temp.created ? Reason::WriteFailed : Reason::CannotCreate, e);
  }
  if (job.date) {
    if (const int e = store->SetDate(job.temp.path, *job.date, &job.date_clamped))
      job.Fail(Reason::DateFailed, e);
  }
}

// Deleting sources: an existing file of the target's name may be the only
// copy of another picture. The same bytes need no placement; other bytes
// are kept.
void Batch::Impl::Verify(Job& job, const sys::FileInfo& existing,
                         const std::vector<std::uint8_t>& bytes) {
  const std::string& target = job.outcome.target;
  if (!existing.regular) return job.Fail(Reason::TargetIsSpecial);
  // Its change time is taken before the comparison: a rewrite from then on
  // shows at the deletion.
  if (store->CompareWith(target, bytes) != sys::Comparison::Same)
    return job.Fail(Reason::TargetDiffers);
  sys::FileInfo verified = existing;
  if (job.date) {
    if (const int e = store->SetDate(target, *job.date, &job.date_clamped))
      return job.Fail(Reason::DateFailed, e);
    // The date changed the change time: taken again, and the bytes
    // compared again after it, so that a rewrite still shows.
    const std::optional<sys::FileInfo> dated = store->Info(target, nullptr);
    if (!dated || dated->id != existing.id ||
        store->CompareWith(target, bytes) != sys::Comparison::Same)
      return job.Fail(Reason::TargetDiffers);
    verified = *dated;
  }
  job.verified = true;
  job.target_id = verified.id;
  job.target_time = verified.change_time;
  job.linked = verified.link;
}

}  // namespace convert
