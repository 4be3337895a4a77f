// A FUSE file system that passes every request through to a folder and
// writes one line per request to a log ("fsync /~pt1-2-3.tmp",
// "rename /~pt1-2-3.tmp /A.BMP"), so that a test can read the order in
// which a program's files reached the file system's server.
//
//   recording_fs BACKING_FOLDER LOG_FILE MOUNT_POINT [modes] [fuse options]
//
// Modes, to stand for the file systems users meet:
//   --drop-times        answers a time's setting with success and keeps
//                       nothing (FUSE drivers of FAT and exFAT sticks)
//   --fail-temp-unlink  has no atomic rename that refuses to replace (so a
//                       program places by link), and fails every removal of
//                       a ~pt*.tmp name with EIO
#define FUSE_USE_VERSION 31

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fuse.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::string g_backing;
int g_log = -1;
bool g_drop_times = false, g_fail_temp_unlink = false;

bool IsTemporary(const char* path) {
  const std::string p = path;
  const std::size_t slash = p.rfind('/');
  const std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
  return name.rfind("~pt", 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".tmp";
}

// FUSE paths begin with a slash, so plain joining works: "/tmp/b" and "/A.BMP" give
// "/tmp/b/A.BMP".
std::string Real(const char* path) { return g_backing + path; }

// The handlers call this before they act, so a request that then fails is still in the log. A
// failed log write is ignored and does not change the answer to the request.
void Log(const char* op, const char* a, const char* b = nullptr) {
  std::string line = op;
  line.append(" ").append(a);
  if (b) line.append(" ").append(b);
  line.push_back('\n');
  // One write per line on an O_APPEND descriptor: lines never interleave.
  if (::write(g_log, line.data(), line.size()) < 0) {
  }
}

// FUSE expects a negated errno on failure, for example -2 for ENOENT, and byte counts pass through
// unchanged. Call it right after the system call, before anything else can alter errno.
int Result(int rc) { return rc < 0 ? -errno : rc; }

// lstat describes a symbolic link itself, not its target.
int GetAttr(const char* path, struct stat* st, fuse_file_info*) {
  return Result(::lstat(Real(path).c_str(), st));
}

int ReadDir(const char* path, void* buf, fuse_fill_dir_t fill, off_t, fuse_file_info*,
            fuse_readdir_flags) {
  DIR* dir = ::opendir(Real(path).c_str());
  if (!dir) return -errno;
  while (const dirent* e = ::readdir(dir)) {
    struct stat st {};
    st.st_ino = e->d_ino;
    st.st_mode = static_cast<mode_t>(DTTOIF(e->d_type));
    // Passing offset 0 to the filler selects the mode where the whole listing is delivered in one
    // call, which is why the incoming offset is unused. A nonzero return means the buffer is full.
    if (fill(buf, e->d_name, &st, 0, static_cast<fuse_fill_dir_flags>(0))) break;
  }
  ::closedir(dir);
  return 0;
}

// The real descriptor is stored in fi->fh, where the read, write, sync and release handlers find
// it. Opening an existing file is not logged; creating one is.
int Open(const char* path, fuse_file_info* fi) {
  const int fd = ::open(Real(path).c_str(), fi->flags & ~O_NOFOLLOW);
  if (fd < 0) return -errno;
  fi->fh = static_cast<uint64_t>(fd);
  return 0;
}

int Create(const char* path, mode_t mode, fuse_file_info* fi) {
  Log("create", path);
  const int fd = ::open(Real(path).c_str(), fi->flags, mode);
  if (fd < 0) return -errno;
  fi->fh = static_cast<uint64_t>(fd);
  return 0;
}

int Read(const char*, char* buf, size_t n, off_t off, fuse_file_info* fi) {
  // pread takes the offset from the request, so no file position has to be kept between calls.
  return Result(static_cast<int>(::pread(static_cast<int>(fi->fh), buf, n, off)));
}

int Write(const char*, const char* buf, size_t n, off_t off, fuse_file_info* fi) {
  return Result(static_cast<int>(::pwrite(static_cast<int>(fi->fh), buf, n, off)));
}

// Closes the descriptor that Open or Create stored, and so ends its ownership.
int Release(const char*, fuse_file_info* fi) {
  ::close(static_cast<int>(fi->fh));
  return 0;
}

int Fsync(const char* path, int datasync, fuse_file_info* fi) {
  // The two kinds of sync get different words in the log, so a test can tell which one the program
  // asked for.
  Log(datasync ? "fdatasync" : "fsync", path);
  return Result(datasync ? ::fdatasync(static_cast<int>(fi->fh))
                         : ::fsync(static_cast<int>(fi->fh)));
}

// No handle is kept for folders; ReadDir and FsyncDir each open the folder again by its path.
int OpenDir(const char*, fuse_file_info*) { return 0; }

int FsyncDir(const char* path, int, fuse_file_info*) {
  Log("fsyncdir", path);
  const int fd = ::open(Real(path).c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return -errno;
  const int rc = ::fsync(fd);
  ::close(fd);
  return Result(rc);
}

int Rename(const char* from, const char* to, unsigned int flags) {
  Log(flags ? "rename-noreplace" : "rename", from, to);
  if (flags && g_fail_temp_unlink) return -EINVAL;
  return Result(static_cast<int>(::syscall(SYS_renameat2, AT_FDCWD, Real(from).c_str(),
                                           AT_FDCWD, Real(to).c_str(), flags)));
}

int Link(const char* from, const char* to) {
  Log("link", from, to);
  return Result(::link(Real(from).c_str(), Real(to).c_str()));
}

int Unlink(const char* path) {
  Log("unlink", path);
  if (g_fail_temp_unlink && IsTemporary(path)) return -EIO;
  return Result(::unlink(Real(path).c_str()));
}

int MkDir(const char* path, mode_t mode) { return Result(::mkdir(Real(path).c_str(), mode)); }
int RmDir(const char* path) { return Result(::rmdir(Real(path).c_str())); }

int Truncate(const char* path, off_t size, fuse_file_info* fi) {
  // fi is null when the caller truncates by path and holds no open file.
  return Result(fi ? ::ftruncate(static_cast<int>(fi->fh), size)
                   : ::truncate(Real(path).c_str(), size));
}

int Chmod(const char* path, mode_t mode, fuse_file_info*) {
  return Result(::chmod(Real(path).c_str(), mode));
}

int Utimens(const char* path, const timespec tv[2], fuse_file_info*) {
  if (g_drop_times) {
    Log("utimens-dropped", path);
    return 0;
  }
  return Result(::utimensat(AT_FDCWD, Real(path).c_str(), tv, AT_SYMLINK_NOFOLLOW));
}

int StatFs(const char* path, struct statvfs* st) {
  return Result(::statvfs(Real(path).c_str(), st));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: recording_fs BACKING LOG MOUNT [options]\n");
    return 2;
  }
  g_backing = argv[1];
  g_log = ::open(argv[2], O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (g_log < 0) {
    std::perror(argv[2]);
    return 2;
  }
  fuse_operations ops{};
  ops.getattr = GetAttr;
  ops.readdir = ReadDir;
  ops.open = Open;
  ops.create = Create;
  ops.read = Read;
  ops.write = Write;
  ops.release = Release;
  ops.fsync = Fsync;
  ops.opendir = OpenDir;
  ops.fsyncdir = FsyncDir;
  ops.rename = Rename;
  ops.link = Link;
  ops.unlink = Unlink;
  ops.mkdir = MkDir;
  ops.rmdir = RmDir;
  ops.truncate = Truncate;
  ops.chmod = Chmod;
  ops.utimens = Utimens;
  ops.statfs = StatFs;
  // In the foreground, one thread: the test owns the process and its end.
  std::vector<char*> args = {argv[0], argv[3], const_cast<char*>("-f"),
                             const_cast<char*>("-s")};
  for (int i = 4; i < argc; ++i) {
    if (std::strcmp(argv[i], "--drop-times") == 0) {
      g_drop_times = true;
    } else if (std::strcmp(argv[i], "--fail-temp-unlink") == 0) {
      g_fail_temp_unlink = true;
    } else {
      args.push_back(argv[i]);
    }
  }
  return fuse_main(static_cast<int>(args.size()), args.data(), &ops, nullptr);
}
