// The version users see: the file properties of Pelltrim.exe and
// pelltrim-cli.exe, read by the system's own version functions, and
// pelltrim-cli.exe --version, each against the build's one version
// (CMakeLists.txt's project()).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// A program as Windows names it (the build knows its POSIX path, which
// Wine shows as drive Z:).
std::string WindowsPath(const char* posix) {
  // The result is absolute only if posix starts with a slash: "/b/x.exe" becomes "Z:\b\x.exe".
  std::string path = std::string("Z:") + posix;
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

// Loads a program's version resource once, in the constructor; the lookups then search that one
// block in data_. When loading fails, ok() is false, Fixed() gives null and Text() gives "(none)".
class VersionInfo {
 public:
  explicit VersionInfo(const std::string& exe) {
    DWORD ignored = 0;
    // The size call gives 0 on failure, which leaves data_ empty, and the && below then skips the
    // second call.
    data_.resize(::GetFileVersionInfoSizeA(exe.c_str(), &ignored));
    ok_ = !data_.empty() &&
          ::GetFileVersionInfoA(exe.c_str(), 0, static_cast<DWORD>(data_.size()), data_.data());
  }
  bool ok() const { return ok_; }

  // The pointer leads into data_, so it must not be used after this object is gone.
  const VS_FIXEDFILEINFO* Fixed() {
    void* value = nullptr;
    UINT length = 0;
    if (!ok_ || !::VerQueryValueA(data_.data(), "\\", &value, &length) ||
        length < sizeof(VS_FIXEDFILEINFO))
      return nullptr;
    return static_cast<const VS_FIXEDFILEINFO*>(value);
  }

  // A string of the US English, Unicode table; "(none)" when it has none.
  std::string Text(const std::string& name) {
    void* value = nullptr;
    UINT length = 0;
    // The key's eight hex digits are the language, 0409, then the code page, 04B0, which is 1200
    // in decimal.
    const std::string key = "\\StringFileInfo\\040904B0\\" + name;
    if (!ok_ || !::VerQueryValueA(data_.data(), key.c_str(), &value, &length)) return "(none)";
    return static_cast<const char*>(value);
  }

 private:
  std::vector<char> data_;
  bool ok_ = false;
};

std::string Dotted(DWORD ms, DWORD ls) {
  char text[64];
  std::snprintf(text, sizeof text, "%lu.%lu.%lu.%lu", static_cast<unsigned long>(HIWORD(ms)),
                static_cast<unsigned long>(LOWORD(ms)), static_cast<unsigned long>(HIWORD(ls)),
                static_cast<unsigned long>(LOWORD(ls)));
  return text;
}

// What a program writes to its standard output, run to its end.
std::string OutputOf(const std::string& command_line) {
  // TRUE makes both pipe ends inheritable; the read end is taken back below, so that the child
  // inherits only the write end of this pipe.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read = nullptr, write = nullptr;
  if (!::CreatePipe(&read, &write, &inherit, 0)) return "(no pipe)";
  ::SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = write;
  // Errors share the pipe, so an unexpected message shows up in the returned text and breaks an
  // exact comparison.
  startup.hStdError = write;
  startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION process{};
  // CreateProcessA takes a non-const buffer for the command line, hence the copy.
  std::string line = command_line;
  const bool started = ::CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &startup, &process);
  ::CloseHandle(write);
  std::string out;
  if (started) {
    // Reading comes before waiting, since a child that fills the pipe would otherwise block for
    // good. The loop ends only once no write end is open, which is why this process closes its own
    // first.
    char chunk[256];
    DWORD got = 0;
    while (::ReadFile(read, chunk, sizeof chunk, &got, nullptr) && got > 0) out.append(chunk, got);
    ::WaitForSingleObject(process.hProcess, INFINITE);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
  } else {
    out = "(not started)";
  }
  ::CloseHandle(read);
  return out;
}

// Both programs' file properties: what Explorer shows for each.
TEST(Version, FilePropertiesOfBothProgramsCarryTheBuildsVersion) {
  const struct {
    const char* path;
    const char* file_name;
  } programs[] = {{PELLTRIM_EXE_PATH, "Pelltrim.exe"}, {PELLTRIM_CLI_PATH, "pelltrim-cli.exe"}};
  for (const auto& program : programs) {
    SCOPED_TRACE(program.file_name);
    VersionInfo info(WindowsPath(program.path));
    ASSERT_TRUE(info.ok()) << "no version resource in " << program.path;
    const VS_FIXEDFILEINFO* fixed = info.Fixed();
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(Dotted(fixed->dwFileVersionMS, fixed->dwFileVersionLS), PELLTRIM_VERSION ".0");
    EXPECT_EQ(Dotted(fixed->dwProductVersionMS, fixed->dwProductVersionLS), PELLTRIM_VERSION ".0");
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
    EXPECT_EQ(info.Text("FileVersion"), PELLTRIM_VERSION);
    EXPECT_EQ(info.Text("ProductVersion"), PELLTRIM_VERSION);
    EXPECT_EQ(info.Text("ProductName"), "Pelltrim");
    EXPECT_EQ(info.Text("OriginalFilename"), program.file_name);
    EXPECT_NE(info.Text("FileDescription").find("screen captures"), std::string::npos);
  }
}

TEST(Version, TheCommandLineProgramPrintsTheVersionOfTheFileProperties) {
  VersionInfo window(WindowsPath(PELLTRIM_EXE_PATH));
  VersionInfo cli(WindowsPath(PELLTRIM_CLI_PATH));
  ASSERT_TRUE(window.ok() && cli.ok());
  // The quotes keep a path with spaces together as one program name.
  const std::string printed = OutputOf("\"" + WindowsPath(PELLTRIM_CLI_PATH) + "\" --version");
  // The pipe passes bytes on unchanged, so a carriage return before the newline would fail this.
  EXPECT_EQ(printed, "pelltrim-cli " + window.Text("ProductVersion") + "\n");
  EXPECT_EQ(printed, "pelltrim-cli " + cli.Text("ProductVersion") + "\n");
}

}  // namespace
