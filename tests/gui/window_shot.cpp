// The screenshot test: starts Pelltrim.exe (a copy in a temporary folder, so
// its settings file stays there), waits for its main window, captures the
// client area from the screen as the display shows it, writes it as a PNG
// file (the run's artefact), checks a few pixels that a broken paint would
// change, and closes the program.
//
// Usage: window_shot <Pelltrim.exe> <out.png>   (paths may be Unix paths under Wine)
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "screen_shot.h"

namespace {

using guitest::Shot;

// A leading slash marks a Unix path, which Wine reaches through drive Z:, so "/tmp/out.png"
// becomes "Z:\tmp\out.png". A path that already has a drive only gets its slashes turned, and an
// empty one stays empty.
std::string WindowsPath(std::string p) {
  if (!p.empty() && p[0] == '/') p = "Z:" + p;
  for (char& c : p)
    if (c == '/') c = '\\';
  return p;
}

// ---- finding the window ----

struct Search {
  // The caller fills in the process id; `found` stays null until a window matches.
  DWORD pid;
  HWND found;
};

// Called by EnumWindows for each top-level window. FALSE ends the enumeration at the first match
// and also makes EnumWindows itself return FALSE, so main looks at `found` instead of that result.
BOOL CALLBACK FindMain(HWND hwnd, LPARAM lp) {
  auto* s = reinterpret_cast<Search*>(lp);
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  char cls[64] = "", title[64] = "";
  GetClassNameA(hwnd, cls, sizeof cls);
  GetWindowTextA(hwnd, title, sizeof title);
  if (pid == s->pid && IsWindowVisible(hwnd) && std::string(cls) == "PelltrimForm" && std::string(title) == "Pelltrim") {
    s->found = hwnd;
    return FALSE;
  }
  return TRUE;
}

// A failed check is only counted, so the later checks still run; main turns the count into the
// exit code.
int failures = 0;
void Check(bool ok, const std::string& what) {
  std::printf("%s: %s\n", ok ? "ok  " : "FAIL", what.c_str());
  if (!ok) ++failures;
}

// A COLORREF keeps red in its lowest byte, so the parts are taken out one by one: RGB(128, 0, 128)
// gives "#800080".
std::string Hex(COLORREF c) {
  char b[16];
  std::snprintf(b, sizeof b, "#%02X%02X%02X", GetRValue(c), GetGValue(c), GetBValue(c));
  return b;
}

// The executable's resources: the manifest, the icon and the version.
void CheckResources(const std::string& exe) {
  // Mapped as data, the executable's resources can be read without running any of its code.
  HMODULE module = LoadLibraryExA(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  Check(module != nullptr, "opened the executable's resources");
  if (!module) return;
  std::string manifest;
  if (HRSRC r = FindResourceA(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24))) {
    const char* data = static_cast<const char*>(LockResource(LoadResource(module, r)));
    // Resource data has no terminating null, so the length comes from SizeofResource.
    manifest.assign(data, SizeofResource(module, r));
  }
  Check(manifest.find("level=\"asInvoker\"") != std::string::npos &&
            manifest.find("Microsoft.Windows.Common-Controls") != std::string::npos &&
            manifest.find("supportedOS") != std::string::npos,
        "manifest: as invoker, common controls 6, supported systems");
  bool icon_ok = false;
  if (HRSRC group = FindResourceA(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(14))) {
    auto* dir = static_cast<BYTE*>(LockResource(LoadResource(module, group)));
    // The group holds only a directory of images; this picks the id of the entry that suits 32 by
    // 32 best. That can be another size, hence the header check below.
    const int id = LookupIconIdFromDirectoryEx(dir, TRUE, 32, 32, LR_DEFAULTCOLOR);
    if (HRSRC one = FindResourceA(module, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(3))) {
      auto* bits = static_cast<BYTE*>(LockResource(LoadResource(module, one)));
      const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(bits);
      HICON icon = CreateIconFromResourceEx(bits, SizeofResource(module, one), TRUE, 0x00030000, 32, 32, LR_DEFAULTCOLOR);
      // An icon's bitmap header counts the colour image and the mask stacked on it, so 32 rows
      // give a height of 64.
      icon_ok = icon && header->biWidth == 32 && header->biHeight == 64 && header->biBitCount == 8;
      if (icon) DestroyIcon(icon);
    }
  }
  Check(icon_ok, "icon: 32 by 32, 256 colours");
  FreeLibrary(module);

  DWORD ignored = 0;
  // The size is 0 when there is no version resource; the empty buffer then fails the check before
  // anything is queried.
  std::vector<char> info(GetFileVersionInfoSizeA(exe.c_str(), &ignored));
  char* product = nullptr;
  UINT length = 0;
  // The order matters: `product` is set only by a successful query, and it points into `info`.
  const bool version = !info.empty() && GetFileVersionInfoA(exe.c_str(), 0, static_cast<DWORD>(info.size()), info.data()) &&
                       VerQueryValueA(info.data(), "\\StringFileInfo\\040904B0\\ProductName",
                                      reinterpret_cast<void**>(&product), &length) &&
                       std::string(product) == "Pelltrim";
  Check(version, "version resource names the product");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: window_shot <Pelltrim.exe> <out.png>\n");
    return 2;
  }
  const std::string exe = WindowsPath(argv[1]);
  const std::string png = WindowsPath(argv[2]);

  char temp[MAX_PATH] = "";
  GetTempPathA(MAX_PATH, temp);
  // The process id keeps runs at the same time apart. GetTempPathA's result already ends in a
  // backslash.
  const std::string dir = std::string(temp) + "pelltrim_shot_" + std::to_string(GetCurrentProcessId());
  CreateDirectoryA(dir.c_str(), nullptr);
  const std::string copy = dir + "\\Pelltrim.exe";
  if (!CopyFileA(exe.c_str(), copy.c_str(), FALSE)) {
    std::fprintf(stderr, "cannot copy %s\n", exe.c_str());
    return 2;
  }

  CheckResources(copy);

  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // The quotes keep a path with spaces together as one argument.
  std::string command = "\"" + copy + "\"";
  if (!CreateProcessA(copy.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(), &si, &pi)) {
    std::fprintf(stderr, "cannot start %s\n", copy.c_str());
    return 2;
  }
  WaitForInputIdle(pi.hProcess, 20000);
  Search search{pi.dwProcessId, nullptr};
  // An idle process may not show its window yet, so this polls up to 200 times, 100 ms apart:
  // about 20 seconds.
  for (int i = 0; i < 200 && !search.found; ++i) {
    EnumWindows(FindMain, reinterpret_cast<LPARAM>(&search));
    if (!search.found) Sleep(100);
  }
  Shot shot;
  if (search.found) {
    RedrawWindow(search.found, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    Sleep(1000);  // the display catches up with the paint
    Check(guitest::Capture(search.found, shot), "captured the client area");
  } else {
    Check(false, "found the main window");
  }

  // With no window found there is no image, and the pixel checks are skipped; the failure is
  // already counted.
  if (!shot.bgra.empty()) {
    Check(guitest::WritePng(shot, png), "wrote " + png);

    Check(shot.width == 700 && shot.height == 531,
          "client area 700x531 (" + std::to_string(shot.width) + "x" + std::to_string(shot.height) + ")");
    // The preview's frame: black lines at x = 17 and x = 338, inside them the empty preview.
    bool frame = true;
    for (int y : {17, 100, 250, 400, 498}) frame = frame && shot.At(17, y) == RGB(0, 0, 0) && shot.At(338, y) == RGB(0, 0, 0);
    Check(frame, "the preview frame's black lines at x = 17 and x = 338 (" + Hex(shot.At(17, 100)) + ")");
    const COLORREF face = shot.At(100, 100);
    // x = 16 lies just left of the frame line at 17, so a frame drawn too wide or a differently
    // filled preview shows here.
    Check(face != RGB(0, 0, 0) && shot.At(16, 100) == face, "button face inside and outside the frame (" + Hex(face) + ")");
    // The hint: purple letters, each with a white copy one pixel right and down.
    int purple = 0, shadowed = 0;
    // The + 1 bounds keep the shadow pixel, one right and one down, inside the image.
    for (int y = 497; y < 527 && y + 1 < shot.height; ++y)
      for (int x = 18; x < 540 && x + 1 < shot.width; ++x)
        if (shot.At(x, y) == RGB(128, 0, 128)) {
          ++purple;
          if (shot.At(x + 1, y + 1) == RGB(255, 255, 255)) ++shadowed;
        }
    Check(purple > 100, "purple hint text (" + std::to_string(purple) + " pixels)");
    // The threshold is lower than for purple because a letter pixel whose diagonal neighbour is
    // purple too hides its shadow.
    Check(shadowed > 20, "its white shadow one pixel right and down (" + std::to_string(shadowed) + " pixels)");
  }

  // Posted, not sent, so a hung program cannot block the test; the wait below sets the limit.
  if (search.found) PostMessageA(search.found, WM_CLOSE, 0, 0);
  if (WaitForSingleObject(pi.hProcess, 15000) != WAIT_OBJECT_0) {
    Check(false, "Pelltrim ended after WM_CLOSE");
    TerminateProcess(pi.hProcess, 1);
    // TerminateProcess returns before the process is gone, and the running copy could not be
    // deleted.
    WaitForSingleObject(pi.hProcess, 5000);
  }
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  // RemoveDirectoryA takes only an empty folder, so the files go first.
  DeleteFileA((dir + "\\Pelltrim.ini").c_str());
  DeleteFileA(copy.c_str());
  RemoveDirectoryA(dir.c_str());
  // 1 means a check failed; 2, returned earlier, means the test could not be run.
  return failures == 0 ? 0 : 1;
}
