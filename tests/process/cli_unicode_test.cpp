// pelltrim-cli.exe started with a UTF-16 command line (CreateProcessW) that
// names captures and folders outside the ANSI code page: a Cyrillic name
// and an emoji one, read from the command line and from a folder listing,
// written, and printed.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fixtures/capture_builder.h"
#include "tests/core/scratch_folder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The first call, given no buffer, returns the length in UTF-16 units and the second fills a
// string of exactly that size. The source length is passed explicitly, so no terminating NUL is
// counted. Empty text gives an empty string.
std::wstring Wide(const std::string& text, UINT cp = CP_ACP) {
  const int n = ::MultiByteToWideChar(cp, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(cp, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

// The same two-call pattern in the other direction. A surrogate pair becomes one four-byte
// sequence: U+1F600 turns into F0 9F 98 80, which is what the expected log text is built from.
std::string Utf8(const std::wstring& wide) {
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                      nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), n,
                        nullptr, nullptr);
  return text;
}

bool WriteWide(const std::wstring& path, const Bytes& bytes) {
  // CREATE_NEW fails if the name already exists, so two fixtures that collided would show up as a
  // failed write instead of replacing each other.
  const HANDLE h = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD done = 0;
  // A short write counts as failure too. The handle is closed on both outcomes, so the child
  // process can open the file afterwards.
  const bool ok = ::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr) &&
                  done == bytes.size();
  ::CloseHandle(h);
  return ok;
}

// The file's bytes; nothing when it cannot be opened.
Bytes ReadWide(const std::wstring& path) {
  const HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return {};
  // One read of at most 1 MiB. If the read fails, got stays 0 and the result is empty, the same as
  // for a file that cannot be opened.
  Bytes bytes(1 << 20);
  DWORD got = 0;
  ::ReadFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
  ::CloseHandle(h);
  bytes.resize(got);
  return bytes;
}

HANDLE InheritableFile(const std::wstring& path) {
  // The TRUE makes the handle inheritable; without it the child could not write to the handle
  // values placed in its startup information.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  // CREATE_ALWAYS empties an existing log, so the second run in the test does not see the first
  // run's lines.
  return ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Runs pelltrim-cli.exe with these arguments, each quoted; its standard
// output and error land in the given files.
DWORD RunCli(const std::vector<std::wstring>& args, const std::wstring& out,
             const std::wstring& err) {
  std::string exe = "Z:" PELLTRIM_CLI_PATH;
  for (char& c : exe)
    if (c == '/') c = '\\';
  // Each argument is quoted because the names contain spaces. Nothing is escaped, so an argument
  // must not contain a quote or end in a backslash.
  std::wstring command = L"\"" + Wide(exe) + L"\"";
  for (const std::wstring& a : args) command += L" \"" + a + L"\"";
  const HANDLE out_file = InheritableFile(out), err_file = InheritableFile(err);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  // Without this flag the standard handles set below would be ignored.
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = out_file;
  si.hStdError = err_file;
  PROCESS_INFORMATION pi{};
  // CreateProcessW may modify the command line, hence the writable buffer. With no application
  // name given, the program is taken from the first quoted word. TRUE lets the child inherit the
  // two log handles; the parent then closes its own copies whether or not the start succeeded.
  const BOOL started = ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0,
                                        nullptr, nullptr, &si, &pi);
  ::CloseHandle(out_file);
  ::CloseHandle(err_file);
  // 1000 means the program did not start and 1001 that its exit code could not be read. A child
  // still running after the two-minute wait yields STILL_ACTIVE (259). None of these equals the 1
  // or 2 the test expects.
  if (!started) return 1000;
  ::CloseHandle(pi.hThread);
  ::WaitForSingleObject(pi.hProcess, 120000);
  DWORD status = 1001;
  ::GetExitCodeProcess(pi.hProcess, &status);
  ::CloseHandle(pi.hProcess);
  return status;
}

std::string Text(const Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

TEST(CliUnicode, NamesOutsideTheAnsiCodePageGoInAndOut) {
  scratch::ScratchFolder root;
  const std::wstring base = Wide(root.path());
  // Cyrillic (outside code page 1252 and 932 alike) and an emoji (outside
  // every ANSI code page).
  const std::wstring in = base + L"\\\u0432\u0445\u043E\u0434 \U0001F600";
  const std::wstring folder = in + L"\\\u043F\u0430\u043F\u043A\u0430";
  const std::wstring out = base + L"\\\u0432\u044B\u0432\u043E\u0434";
  ASSERT_TRUE(::CreateDirectoryW(in.c_str(), nullptr));
  ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));
  ASSERT_TRUE(::CreateDirectoryW(out.c_str(), nullptr));

  const Bytes payload = fixtures::TestCardPayload(16, 16, 16, 16, 16);
  // Named directly on the command line, so it is converted although it does not begin with ZTK.
  const std::wstring named = in + L"\\\u0421\u043D\u0438\u043C\u043E\u043A.PDB";
  ASSERT_TRUE(WriteWide(named, fixtures::WrapPdb(payload)));
  // The folder holds one file that matches the ZTK pattern and, on the next line, one that does
  // not; the second causes the warning checked below.
  ASSERT_TRUE(WriteWide(folder + L"\\ZTK\u0416\U0001F600.BSV", fixtures::WrapBsv(payload)));
  ASSERT_TRUE(WriteWide(folder + L"\\\u0424\u043E\u0442\u043E.PDB", fixtures::WrapPdb(payload)));
  // This path is never created and supplies the one failure.
  const std::wstring missing = in + L"\\\u043D\u0435\u0442 \U0001F4F7.bsv";

  const std::wstring log_out = base + L"\\out.txt", log_err = base + L"\\err.txt";
  // The named PDB and the folder's BSV convert and the missing file fails: two converted, one
  // failed, exit status 1.
  const DWORD status = RunCli({L"-o", out, named, folder, missing}, log_out, log_err);
  EXPECT_EQ(status, 1u);
  EXPECT_EQ(Text(ReadWide(log_out)), "2 converted, 1 failed\n");
  // Every name printed whole, as UTF-8 into a file.
  EXPECT_EQ(Text(ReadWide(log_err)),
            "pelltrim-cli: " + Utf8(folder) +
                ": warning: 1 capture file passed over (a folder gives only its ZTK*.PDB and "
                "ZTK*.BSV files; name a file to convert it)\n"
                "pelltrim-cli: " + Utf8(missing) + ": No such file or directory\n");

  const Bytes from_pdb = ReadWide(out + L"\\\u0421\u043D\u0438\u043C\u043E\u043A.BMP");
  const Bytes from_bsv = ReadWide(out + L"\\ZTK\u0416\U0001F600.BMP");
  // 54 header bytes and 768 pixel bytes, 822 in all. A row of 16 pixels takes 48 bytes, already a
  // multiple of four, so there is no row padding.
  ASSERT_EQ(from_pdb.size(), 54u + 16 * 16 * 3);
  EXPECT_EQ(from_pdb[0], 'B');
  EXPECT_EQ(from_pdb[1], 'M');
  // Both files wrap the same payload, so the container must make no difference to the picture.
  EXPECT_EQ(from_bsv, from_pdb);

  // An output folder of such a name that is not there is named whole too.
  const std::wstring nowhere = base + L"\\\u043D\u0438\u043A\u0443\u0434\u0430 \U0001F6AB";
  // A missing output folder ends the run with status 2, as opposed to 1 for a failed input.
  EXPECT_EQ(RunCli({L"--output", nowhere, named}, log_out, log_err), 2u);
  EXPECT_EQ(Text(ReadWide(log_err)),
            "pelltrim-cli: output folder " + Utf8(nowhere) + ": No such file or directory\n");
}

}  // namespace
