// The core's one door to the file system: a Win32 implementation and a POSIX
// one (for the native build) behind the same functions. Paths are byte
// strings in the system's ANSI code page (Windows) or the native encoding.
//
// Nothing here knows captures, BMPs or windows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sys {

// A file opened for reading only, as an existing file (never created), with
// no sharing: while it is open no other process may open it, and opening
// fails while another process holds it open. Closed by the destructor.
class InputFile {
 public:
  static std::optional<InputFile> OpenExisting(const std::string& path);

  InputFile(InputFile&& other) noexcept;
  InputFile& operator=(InputFile&& other) noexcept;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  // Size in bytes, or nothing when the system cannot say.
  std::optional<std::uint64_t> Size() const;
  // Reads exactly n bytes at offset into dst with one system read. False
  // when the read fails or delivers fewer bytes (dst may then hold a part).
  bool ReadAt(std::uint64_t offset, void* dst, std::size_t n);

 private:
  explicit InputFile(std::intptr_t handle) : handle_(handle) {}
  void Close() noexcept;
  std::intptr_t handle_;
};

// Identity of an existing file on its volume (volume serial number and file
// index on Windows; device and inode on POSIX). Two paths name the same file
// exactly when their identities are equal, whatever their spelling.
struct FileId {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  friend bool operator==(const FileId&, const FileId&) = default;
};
std::optional<FileId> IdentityOf(const std::string& path);

// Size of an existing file, or nothing.
std::optional<std::uint64_t> SizeOf(const std::string& path);

// Writes data as the whole content of path without ever leaving a partial
// file under that name: the bytes go to a temporary file in the same folder
// (created with no sharing), written with one call, flushed, then moved over
// the target (MoveFileEx with replace-existing and write-through; rename on
// POSIX). On any failure the temporary file is removed and an earlier file
// of that name is left exactly as it was. An empty span gives an empty file.
enum class WriteError { None, CannotCreate, WriteFailed, FlushFailed, MoveFailed };
WriteError WriteFileReplacing(const std::string& path, std::span<const std::uint8_t> data);
const char* WriteErrorText(WriteError e);

// Deletes a file; false when it could not be deleted.
bool DeleteFileAt(const std::string& path);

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
// system reports them. Windows: FindFirstFile/FindNextFile on folder+pattern,
// the handle closed on every path. POSIX: the directory's entries filtered
// with text::MatchesMask; dot-files count as hidden.
std::vector<DirEntry> ListFolder(const std::string& folder, const std::string& pattern);
// The same listing, telling a folder that could not be listed from one that
// holds no match: 0, or the system's error code (errno, or GetLastError() on
// Windows) when the folder could not be opened or read. A search on Windows
// that finds no match is not a failure.
int ListFolderChecked(const std::string& folder, const std::string& pattern,
                      std::vector<DirEntry>& entries);

// The separator the platform puts between a folder and a name.
char PathSeparator();
// Joins a folder and a name, adding the separator unless the folder ends in one.
std::string JoinPath(const std::string& folder, const std::string& name);

// Fault injection for tests: failures that cannot be made for real here
// (everything runs as root, so permissions never refuse a write).
// FailNth(op, n) makes the n-th call (1-based, counted from this call) of
// that operation fail; ClearFaults() turns all injection off.
enum class FaultOp { Create, Write, Flush, Move, Delete };
namespace faults {
void FailNth(FaultOp op, int n);
void ClearFaults();
// Consulted by the implementations: true when this call of op must fail.
bool ShouldFail(FaultOp op);
}  // namespace faults

}  // namespace sys
