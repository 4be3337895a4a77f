// The save engine: every BMP that pelltrim-cli or the window saves goes
// through one Batch. The rules that keep pictures safe live here once:
//
//  - An existing BMP holds its old bytes or the complete new ones at every
//    moment, also after a crash or a power cut: new bytes go to a temporary
//    file beside the target, the batch's temporaries are made durable with
//    one flush, and only then is each one renamed over its target.
//  - A source is deleted only after its BMP's bytes and name are durable,
//    only when that BMP holds at least one pixel of the picture, and only
//    while the target is still the very file this batch placed or verified.
//  - With source deletion on, an existing BMP whose bytes differ is never
//    replaced (it may be the only copy of an earlier capture): the check and
//    the placement are one atomic rename that refuses to replace.
//
// The door: a front end describes each source once (OpenSource: its path,
// the form its name asks for, tested on the one open of the file, and its
// BMP's path) and adds it; the engine reads, decodes, cuts, frames, encodes
// and writes it then (with workers, the picture work runs beside the adding
// thread, and each file is written on that thread in job order as soon as
// its turn and its work have come), and says at once only whether it
// failed already.
// Placement and deletion wait for the flush; every job's one outcome reaches
// the settle callback, job by job in the order added, when the batch
// flushes (at Finish, or earlier when a group of pending jobs grows large, so
// that memory, handles and disk use stay flat whatever the batch's length).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "capture/capture_error.h"
#include "capture/capture_file.h"
#include "capture/rgb24_image.h"

namespace convert {

class FileStore;  // the file operations the engine uses (convert/file_store.h)

enum class Frame { None, Outside, Inside };

// The file a job writes. Every rule below holds for both.
enum class Format { Bmp, Png };

// How hard a PNG job searches for its smallest coding: the default's quick
// trial, or the slow search of every setting (archives).
enum class PngEffort { Default, Max };

struct JobOptions {
  Frame frame = Frame::None;
  std::uint32_t frame_color = 0;  // 0x00BBGGRR: red in the lowest byte
  // Cut the decoded picture to its screen rows.
  bool screen_only = false;
  bool delete_source = false;
  // The BMP's modification time is the source's own date (a PDB capture's
  // header creation date, else the source file's modification time), set
  // before the flush so that it is durable with the bytes; also on a target
  // that already holds the same bytes.
  // A PNG then also carries that date as its "Creation Time" text.
  bool keep_date = false;
  Format format = Format::Bmp;
  // Each pixel an N by N block (1 to capture::kMaxScale), after the cut and
  // before the frame, which stays one pixel wide. The enlarged picture is
  // held to the raster limit: past it the job fails as a picture too large.
  int scale = 1;
  // How hard the PNG encoder searches for the smallest file.
  PngEffort png_effort = PngEffort::Default;
};

enum class Status {
  Pending,  // Add: written to a temporary file; the settle callback tells the rest
  Saved,    // the BMP is in place and durable
  Failed,   // no BMP was placed by this job; its source stays
};

// Why a job failed, or why a saved job kept its source. One function names
// each in plain words (Describe).
enum class Reason {
  None,
  // Failures.
  NotACapture,       // the file's content is not that of its form (Outcome::form)
  CannotRead,        // the capture could not be read (capture_error says why)
  CannotDecode,      // the picture could not be decoded (capture_error says why)
  DeviceName,        // Windows: the capture's or the BMP's name is a device's (CON, NUL, ...)
  TargetIsSource,    // the BMP path names the capture file itself
  TargetDiffers,     // deleting sources: a different BMP of that name exists
  TargetIsFolder,    // a folder has the BMP's name
  TargetIsSpecial,   // deleting sources: a device, pipe or socket has the BMP's name
  TargetIsBrokenLink,  // deleting sources: a link that leads nowhere has the BMP's name
  TargetReadOnly,    // the existing BMP is read-only
  CannotEncode,      // the picture could not be encoded (out of memory)
  CannotCreate,      // the temporary file could not be created
  WriteFailed,       // writing the BMP's bytes failed
  FlushFailed,       // the bytes could not be made durable
  PlaceFailed,       // the BMP could not be moved into place
  DateFailed,        // the BMP's modification time could not be set
  Interrupted,       // the run was stopped before this job was written
  // Saved, source kept.
  NoPicturePixels,      // the BMP holds none of the picture's pixels
  NoAtomicPlacement,    // the file system cannot place without replacing
  TargetChanged,        // the target is no longer the file this batch placed
  DeleteFailed,         // the source could not be deleted
  // The source is no longer the file that was read (replaced, or written
  // since): it stays, and the job counts as failed, since its BMP holds the
  // picture read, not the one there now.
  SourceChanged,
  LinkedTarget,         // the BMP's name is a link: the file it leads to is not this batch's
  TargetInMemory,       // the output folder does not outlive a restart (tmpfs, RAM disk)
  // Saved; the source was already gone when its deletion came (another run
  // deleted it): nothing was kept, nothing failed.
  SourceGone,
};

// With keep_date: what became of the date, where the file does not hold it
// as asked. The job still counts as it would without.
enum class DateNote {
  None,
  Clamped,  // beyond what the system can set: the nearest it can was set
  NotKept,  // set, yet the file system holds another time (read back after the flush)
};

struct Outcome {
  std::size_t job = 0;  // the job's number in its batch, counted from 0
  Status status = Status::Failed;
  // Failed before its file was written: Add said so then, unless the job's
  // work was still running on a worker when Add returned.
  bool failed_at_add = false;
  capture::Form form = capture::Form::Pdb;  // the form the source was taken as
  Reason reason = Reason::None;
  capture::CaptureError capture_error = capture::CaptureError::None;
  int system_error = 0;  // errno, or GetLastError() on Windows; 0 when none
  bool source_deleted = false;
  bool replaced = false;  // an earlier file of the target's name was replaced
  std::string source;
  std::string target;
  Format format = Format::Bmp;  // what the target is written as
  // A temporary file of this job's that could not be removed (not placed,
  // or the second name a placement by link leaves), and the system's
  // cause: a warning, and the run's status says something failed.
  std::string left_behind;
  int left_error = 0;
  DateNote date_note = DateNote::None;
  // With a date note: the date asked for and the one the file holds, in
  // seconds since 1970-01-01 UTC.
  std::int64_t date_asked = 0, date_held = 0;
};

// "BMP" or "PNG": the format's name in messages.
std::string FormatName(Format format);

// The date note in plain words ("the file system did not keep the BMP's
// date: ..."), or empty when there is none.
std::string DescribeDate(const Outcome& outcome);

// The leftover in plain words ("cannot remove the temporary file PATH:
// ..."), or empty when nothing was left.
std::string DescribeLeftBehind(const Outcome& outcome);

// Whether a job counts as failed in a batch's count and exit status: it
// failed (a stop's Interrupted aside), or it saved yet its source changed
// while it was converted, or the flush of its folder failed (its file is
// there, its name perhaps not durable; its source stays).
bool CountsAsFailed(const Outcome& outcome);

// The reason in plain words, with the system's cause where there is one
// ("cannot create the BMP: Permission denied").
std::string Describe(const Outcome& outcome);

// A source as a front end describes it, once.
struct Source {
  std::string path;    // the capture
  std::string target;  // the BMP's path (TargetPath)
  capture::Form form = capture::Form::Pdb;  // the form its name asks for
  // The file, open, when it could be opened; else open_error says why (the
  // system's code, or 0 when it named none).
  std::optional<capture::CaptureFile> file;
  int open_error = 0;
  // Opened, and its content is that of form.
  bool is_capture = false;
};

// Opens path once and tests its content as a capture of form.
Source OpenSource(std::string path, capture::Form form, std::string target);

// The BMP's path for a capture in folder: its name (the text after the last
// '/', and on Windows after the last backslash or colon too, by the
// system's double-byte rule) with its extension (from its last dot)
// replaced by ".BMP", or ".BMP" appended when it has none; joined to folder
// with one separator, or alone when folder is empty (the current folder).
// A PNG's path ends in ".PNG" the same way.
std::string TargetPath(const std::string& folder, const std::string& source,
                       Format format = Format::Bmp);

// The device name a path's last part is ("CON" for "in\\con.pdb"; COM1 to
// COM9, LPT1 to LPT9, PRN, AUX, NUL, with any extension, in any letter
// case), as its last part spells it; empty when it names no device. On
// Windows such a path opens the device: the engine refuses it, as a source
// and as a target.
std::string DeviceNameOf(const std::string& path);

// Whether the file at path is a complete output of format, checked from its
// size and a few of its bytes (a BMP whose size is the one its header
// gives; a PNG with its signature that ends with its IEND chunk). Empty,
// cut short, another kind of file, or not there: false.
bool IsCompleteOutput(const std::string& path, Format format);

// Reads and decodes source's picture as a job would, into picture and
// screen_rows (picture left as it was on failure): the preview's reading.
// A source that is not open or not a capture fails as a job would
// (CannotOpen with *system_error, NotACapture); a buffer the system cannot
// give is OutOfMemory.
capture::CaptureError ReadPicture(Source& source, capture::Rgb24Image& picture,
                                  std::int32_t& screen_rows, int* system_error = nullptr);

// What Add says at once: Pending, or Failed when the job failed already
// (the failure a front end may want to signal now; with workers, a job
// whose work is still running is Pending). Either way its one outcome
// comes later, through the settle callback.
struct Added {
  std::size_t job = 0;
  Status status = Status::Pending;
};

struct BatchSettings {
  // Receives every job's one outcome after the flush, in the order added,
  // those that failed as they were added included: a front end counts and
  // reports from this callback alone.
  std::function<void(const Outcome&)> on_settled;
  // Polled as each job is added and between placements (where a front end
  // may draw itself); true stops the batch: a job added from then on
  // settles as Interrupted, written nothing. The jobs written
  // before still settle whole at the next flush (Finish): one flush,
  // placement, deletion as asked, each outcome reported.
  std::function<bool()> should_stop;
  // Called for each job that decoded, on the thread that called Add and in
  // job order, with its picture after the crop and before the frame: the
  // window's preview shows what the engine saves, without a second read.
  std::function<void(std::size_t job, const capture::Rgb24Image& picture)> on_decoded;
  // Threads that decode and encode beside the one that adds (0: none, all
  // on that thread). Every file step, every outcome and its order stay as
  // with none, and so do the bytes; a job whose pictures on_decoded watches
  // and one too large to hold beside others are done on the adding thread.
  unsigned workers = 0;
  // The file layer; nullptr: the platform's real one.
  FileStore* store = nullptr;
};

class Batch {
 public:
  explicit Batch(BatchSettings settings = {});
  // Removes every temporary file of this batch that was not placed.
  ~Batch();
  Batch(const Batch&) = delete;
  Batch& operator=(const Batch&) = delete;

  // A job that reads and decodes its source: a source that could not be
  // opened fails with CannotRead and the system's cause, one whose content
  // is not that of its form with NotACapture. An allocation that fails is
  // the job's outcome (CannotRead, OutOfMemory), never an exception.
  Added Add(Source source, const JobOptions& options);

  // Flushes, places, verifies and deletes what is pending; every pending
  // job's outcome reaches on_settled before this returns.
  void Finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace convert
