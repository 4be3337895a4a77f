// The GUI test programs' entry: one application object for the whole run,
// as the program has one.
#include <gtest/gtest.h>

#include <string>

#include "gui_support.h"
#include "text/path_rules.h"
#include "toolkit/platform.h"

namespace {

toolkit::Application* g_app = nullptr;

bool UnderWine() {
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// Under Wine with no window manager (Xvfb), hiding or destroying a managed
// top-level window waits about two seconds for a manager that never
// answers. The test programs (and only they: the setting is per executable
// name) ask for unmanaged windows. The driver reads the setting when a
// process starts, so a run that had to set it runs itself again.
bool AskForUnmanagedWindows() {
  char exe[MAX_PATH] = "";
  GetModuleFileNameA(nullptr, exe, MAX_PATH);
  const std::string name = text::BareName(exe, text::SystemLeadByte());
  const std::string key = "Software\\Wine\\AppDefaults\\" + name + "\\X11 Driver";
  HKEY hkey = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &hkey,
                      nullptr) != ERROR_SUCCESS)
    return false;
  char value[8] = "";
  DWORD size = sizeof value;
  DWORD type = 0;
  bool set_before = RegQueryValueExA(hkey, "Managed", nullptr, &type, reinterpret_cast<BYTE*>(value), &size) ==
                        ERROR_SUCCESS &&
                    type == REG_SZ && value[0] == 'N';
  bool changed = false;
  if (!set_before)
    changed = RegSetValueExA(hkey, "Managed", 0, REG_SZ, reinterpret_cast<const BYTE*>("N"), 2) == ERROR_SUCCESS;
  RegCloseKey(hkey);
  return changed;
}

int RunAgain() {
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION pi{};
  std::wstring command = GetCommandLineW();
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) return -1;
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return static_cast<int>(code);
}

}  // namespace

toolkit::Application& guitest::App() { return *g_app; }

int main(int argc, char** argv) {
  text::SetSystemLeadByte(toolkit::SystemLeadByte);
  if (UnderWine() && AskForUnmanagedWindows()) return RunAgain();
  toolkit::Application app;
  app.Initialize();
  app.SetTitle("Pelltrim");
  g_app = &app;
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
