// Windows only: another process of the same Wine prefix holding a file open
// with no sharing (a Linux-side lock would not bind Wine).
#pragma once

#ifdef _WIN32
#include <windows.h>

#include <string>

namespace scratch {

// Owns one handle in these tests.
class Handle {
 public:
  explicit Handle(HANDLE h = nullptr) : h_(h) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { Reset(); }
  HANDLE get() const { return h_; }
  HANDLE* out() { return &h_; }
  void Reset() {
    if (h_ && h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
    h_ = nullptr;
  }

 private:
  HANDLE h_;
};

// hold_file.exe (beside this test program) holds a file open with no
// sharing in another process of the same prefix, says "held", and lets go
// when its standard input closes.
class HeldFile {
 public:
  explicit HeldFile(const std::string& path) {
    char exe[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, exe, MAX_PATH);
    std::string helper(exe, n);
    helper = helper.substr(0, helper.find_last_of('\\') + 1) + "hold_file.exe";
    if (GetFileAttributesA(helper.c_str()) == INVALID_FILE_ATTRIBUTES) {
      missing_ = true;
      return;
    }
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    Handle child_in, child_out;
    if (!CreatePipe(child_in.out(), to_child_.out(), &inherit, 0) ||
        !CreatePipe(from_child_.out(), child_out.out(), &inherit, 0)) {
      error_ = "CreatePipe failed";
      return;
    }
    SetHandleInformation(to_child_.get(), HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(from_child_.get(), HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = child_in.get();
    si.hStdOutput = child_out.get();
    // Not the test's own stderr: a helper outliving a crashed test would keep
    // ctest's pipe open and hang the run.
    si.hStdError = child_out.get();
    std::string cmd = "\"" + helper + "\" \"" + path + "\"";
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(helper.c_str(), cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &si, &pi)) {
      error_ = "CreateProcess failed: error " + std::to_string(GetLastError());
      return;
    }
    *process_.out() = pi.hProcess;
    CloseHandle(pi.hThread);
    child_in.Reset();
    child_out.Reset();
    std::string line;
    char c;
    DWORD got = 0;
    while (ReadFile(from_child_.get(), &c, 1, &got, nullptr) && got == 1 && c != '\n') line += c;
    if (line.rfind("held", 0) != 0) error_ = "helper said: " + line;
  }
  ~HeldFile() {
    to_child_.Reset();
    // A helper that missed the end of its input must not keep the file held.
    if (process_.get() && WaitForSingleObject(process_.get(), 10000) != WAIT_OBJECT_0)
      TerminateProcess(process_.get(), 1);
  }
  bool missing() const { return missing_; }
  const std::string& error() const { return error_; }

 private:
  Handle to_child_, from_child_, process_;
  std::string error_;
  bool missing_ = false;
};

}  // namespace scratch

#endif
