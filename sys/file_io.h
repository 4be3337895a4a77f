// The core's one door to the file system: a Win32 implementation and a POSIX
// one (for the native build) behind the same functions. Paths are byte
// strings in the system's ANSI code page (Windows) or the native encoding.
//
// Nothing here knows captures, BMPs or windows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sys {

struct FileInfo;

// A file opened for reading only, as an existing file (never created), with
// no sharing: while it is open no other process may open it, and opening
// fails while another process holds it open. Closed by the destructor.
class InputFile {
 public:
  // When the open fails and error is given, *error receives the system's
  // code for the cause (errno, or GetLastError() on Windows; a folder gives
  // EISDIR on POSIX), or 0 where the system named none.
  static std::optional<InputFile> OpenExisting(const std::string& path, int* error = nullptr);

  InputFile(InputFile&& other) noexcept;
  InputFile& operator=(InputFile&& other) noexcept;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  // Size in bytes, or nothing when the system cannot say.
  std::optional<std::uint64_t> Size() const;
  // Identity, size and kind with one question to the system (as InfoOf
  // gives them for a path), or nothing when the system cannot say.
  std::optional<FileInfo> Info() const;
  // Reads exactly n bytes at offset into dst with one system read. False
  // when the read fails or delivers fewer bytes (dst may then hold a part).
  bool ReadAt(std::uint64_t offset, void* dst, std::size_t n);
  // Pieces of the file that follow one another from offset on, each read
  // into its own place: as ReadAt for their whole length, with as few
  // system reads as the system allows (one for up to 512 pieces on POSIX).
  struct Piece {
    void* dst;
    std::size_t n;
  };
  bool ReadPiecesAt(std::uint64_t offset, std::span<const Piece> pieces);
  // Why the last ReadAt that failed did: the system's code, or 0 when the
  // system reported no error and the read came up short (the file ended).
  int last_read_error() const { return last_read_error_; }

 private:
  explicit InputFile(std::intptr_t handle) : handle_(handle) {}
  void Close() noexcept;
  std::intptr_t handle_;
  int last_read_error_ = 0;
};

// Identity of an existing file on its volume (volume serial number and file
// index on Windows; device and inode on POSIX). Two paths name the same file
// exactly when their identities are equal, whatever their spelling.
struct FileId {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  friend bool operator==(const FileId&, const FileId&) = default;
};

// True when the path's attributes can be read and name a folder.
bool IsFolder(const std::string& path);

// One entry of a folder listing.
struct DirEntry {
  std::string name;  // the long name as the folder stores it
  bool directory = false;
  bool hidden = false;
  bool system = false;
  bool volume_label = false;
};
// Entries of folder (given with or without a trailing separator) whose names
// match the wildcard pattern (letters a to z folded), in the order the
// system reports them, into entries. Windows: FindFirstFile/FindNextFile on
// folder+pattern, the handle closed on every path. POSIX: the directory's
// entries filtered with text::MatchesMask; dot-files count as hidden.
// Returns 0, or the system's error code (errno, or GetLastError() on
// Windows) when the folder could not be opened or read, so that a folder
// that could not be listed is told from one that holds no match. A search
// on Windows that finds no match is not a failure.
int ListFolderChecked(const std::string& folder, const std::string& pattern,
                      std::vector<DirEntry>& entries);

// The separator the platform puts between a folder and a name.
char PathSeparator();
// Joins a folder and a name, adding the separator unless the folder ends in one.
std::string JoinPath(const std::string& folder, const std::string& name);

// ------------------------------------------------ the save engine's steps
// Each step gives back the system's error code (errno, or GetLastError() on
// Windows) so that a caller can name the cause; 0 means it worked.

// A file's time as whole seconds since 1970-01-01 UTC and the nanoseconds
// past them (0 to 999,999,999): wide enough for every time a file system
// stores, where a count of nanoseconds ends in 1677 and 2262.
struct FileTime {
  std::int64_t seconds = 0;
  std::int32_t nanos = 0;
  friend bool operator==(const FileTime&, const FileTime&) = default;
};
// A count of nanoseconds since 1970 as a FileTime, and back (clamped to
// the count's range).
FileTime FileTimeOfNanos(std::int64_t unix_nanos);
std::int64_t NanosOfFileTime(const FileTime& time);

// What a path names: its identity, size and whether it may be replaced.
struct FileInfo {
  FileId id;
  std::uint64_t size = 0;
  bool regular = true;     // a plain file (not a folder or a device)
  bool folder = false;
  bool read_only = false;  // Windows' read-only attribute; on POSIX no write bit at all
  // The name itself is a symbolic link: the rest describes what it leads to
  // (a link that leads nowhere names nothing).
  bool link = false;
  // Changes whenever the file's bytes are rewritten, also in place at the
  // same size: the change time on POSIX (ns), the last-write time on Windows.
  std::uint64_t change_time = 0;
  // Last write, in nanoseconds since 1970-01-01 UTC (clamped to the
  // count's range), and whole.
  std::int64_t modified = 0;
  FileTime modified_time;
};
// Nothing when the path names nothing (or cannot be examined); *error says why.
std::optional<FileInfo> InfoOf(const std::string& path, int* error = nullptr);

// Whether what the platform's batch flush (FlushFiles) does reaches the disk
// for files in a folder, judged by the kind of file system that holds it.
enum class Lasting {
  Yes,        // a local disk: the batch flush reaches it
  InMemory,   // tmpfs, ramfs, a RAM disk: nothing outlives a restart
  EachFile,   // network and user-space file systems, and kinds not known:
              // only a flush of each file (FlushEach) is sure to reach it
};
Lasting LastingOf(const std::string& folder);

// The folder a path lies in ("." for a bare name), for flushing and listing.
std::string FolderOf(const std::string& path);

// Temporary files are named ~pt<pid>-<process start>-<n>.tmp, so that a
// later run can tell whether the process that made one still runs.
std::uint64_t CurrentProcessId();
std::uint64_t CurrentProcessStart();
std::string TempFileName(std::uint64_t pid, std::uint64_t start, std::uint64_t n);
// True when name is exactly of that pattern; pid and start are then set.
bool ParseTempFileName(const std::string& name, std::uint64_t& pid, std::uint64_t& start);
// False only when the process is known not to run (gone, or its id reused
// by a process that started at another time).
bool ProcessRuns(std::uint64_t pid, std::uint64_t start);

// Writes data as a new temporary file beside target (created exclusively)
// and closes it. Its bytes are handed to the disk without waiting (a
// writeout-only flush where the platform has one); FlushFiles makes them
// durable. On failure nothing is left behind.
struct TempFile {
  std::string path;      // empty when there is none (also after a failure)
  FileId id;
  bool created = false;  // false: the failure came before any byte was written
};
int WriteTempBeside(const std::string& target, std::span<const std::uint8_t> data, TempFile& out);

// Makes the content of written temporaries and of existing files durable
// with as little waiting as the platform allows: on Linux an fsync of each
// file, issued together from a few threads so that the file system commits
// them in few journal commits (never a flush of the whole file system, which
// would wait for every other program's unwritten data too); on Windows one
// flush per volume after writeout-only flushes, or a flush per file where
// the system lacks those.
int FlushFiles(const std::vector<std::string>& temps, const std::vector<std::string>& existing);
// The same with a full flush of each file on its own handle, for file
// systems where a flush per volume is not known to reach the disk.
int FlushEach(const std::vector<std::string>& paths);

// Moves temp over target. NoReplace refuses when target exists (one atomic
// step, so two processes cannot both pass); NotSupported: the file system
// offers no atomic placement that refuses to replace.
// Placed with *error set: placed by a link, whose temporary name could not
// be removed after (*error says why; the name is a second one of target).
enum class Placement { Placed, TargetExists, NotSupported, Failed };
Placement PlaceNoReplace(const std::string& temp, const std::string& target, int* error);
int PlaceReplacing(const std::string& temp, const std::string& target);

// Makes the names placed in these folders durable (fsync of each folder on
// POSIX; the placements write through on Windows).
int FlushFolders(const std::vector<std::string>& folders);

// Deletes a file; 0 or the system's error.
int RemoveFile(const std::string& path);

// Deletes path only while it names the file that was read, as the read's
// own handle described it (InputFile::Info: identity, size, change time),
// in a way that a replacement cannot slip under: on POSIX the name is first
// renamed to a private one beside it, the file there is checked and only
// then unlinked (renamed back when it is another); on Windows it is checked
// and deleted through one handle that no one else may open meanwhile.
enum class Removal {
  Removed,
  Changed,  // the name holds another file, or the file was written since: kept
  Gone,     // nothing of that name is there any more
  Failed,   // *error says why; nothing was deleted
};
Removal RemoveIfSame(const std::string& path, const FileInfo& read, int* error);

// Compares a file's bytes with data, or with another file's, in chunks.
enum class Comparison { Same, Differs, Failed };
Comparison CompareFileWith(const std::string& path, std::span<const std::uint8_t> data);
Comparison CompareFiles(const std::string& a, const std::string& b);

// A run's claim on a folder it writes temporaries into, held until the
// last holder lets go (the run's end; also a crash, however it comes). On
// POSIX a lock on a file of the run's own there (~pt<pid>-<mark>.lock, its
// temporaries then named with that mark), which a run in another PID
// namespace or on another machine sharing the folder can test; on Windows
// the process id and start speak for the run. Taken before the run's first
// temporary in that folder.
std::shared_ptr<void> ClaimFolder(const std::string& folder);

// Removes one of this run's temporary files: through its folder's handle
// where the run claims the folder (so also after the folder was moved or
// renamed), else by its path. 0 or the system's error.
int RemoveTemporary(const std::string& path);

// Removes the temporary files of our pattern in folder that are proven to
// be of a run that ended: on POSIX those whose run's lock this process can
// take (and that lock file), and those of no lock file whose process is
// gone; where locks cannot be taken in the folder, none. On Windows those
// whose process no longer runs. Nothing else. Returns how many went.
std::size_t RemoveStaleTemps(const std::string& folder);

// The system's words for an error code ("No such file or directory").
std::string SystemErrorText(int code);
// Whether an error code says that the file (or a folder on its way) is not there.
bool IsNoSuchFile(int code);

}  // namespace sys
