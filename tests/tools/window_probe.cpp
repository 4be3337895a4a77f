// Reads what another process's windows show, for the end-to-end test: the
// items of a list box, the texts of a window's children (a message box's
// text), or whether a window is there at all. Runs in the same Wine prefix
// as the program it looks at. Texts are asked for wide (an ANSI list-box
// query from another process comes back wide) and printed as UTF-8, one per
// line.
//
//   window_probe wait TITLE SECONDS [CLASS]   exit 0 once a visible top-level
//                                             window with that title exists
//   window_probe gone TITLE SECONDS [CLASS]   exit 0 once none is left
//   window_probe items TITLE SECONDS [CLASS]  the items of its first list box
//   window_probe texts TITLE SECONDS [CLASS]  class, id and text of each child
//   window_probe xid TITLE SECONDS [CLASS]    its X window (Wine's X11 driver)
// With CLASS only windows of that window class count.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

namespace {

std::wstring Widen(const char* s) {
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, s, -1, nullptr, 0);
  std::wstring w(n > 0 ? static_cast<std::size_t>(n) : 1u, L'\0');
  if (n > 0) ::MultiByteToWideChar(CP_UTF8, 0, s, -1, w.data(), n);
  w.resize(w.size() - 1);
  return w;
}

void PrintUtf8(const std::wstring& w) {
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, w.c_str(), static_cast<int>(w.size()), nullptr,
                                      0, nullptr, nullptr);
  std::string s(n > 0 ? static_cast<std::size_t>(n) : 0u, '\0');
  if (n > 0)
    ::WideCharToMultiByte(CP_UTF8, 0, w.c_str(), static_cast<int>(w.size()), s.data(), n, nullptr,
                          nullptr);
  std::fwrite(s.data(), 1, s.size(), stdout);
  std::fputc('\n', stdout);
}

std::wstring ClassOf(HWND hwnd) {
  wchar_t name[256] = {};
  ::GetClassNameW(hwnd, name, 256);
  return name;
}

// WM_GETTEXT crosses processes; a hung target gives up after a few seconds.
std::wstring TextOf(HWND hwnd) {
  DWORD_PTR len = 0;
  if (!::SendMessageTimeoutW(hwnd, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &len))
    return {};
  std::wstring text(len + 1, L'\0');
  DWORD_PTR got = 0;
  ::SendMessageTimeoutW(hwnd, WM_GETTEXT, len + 1, reinterpret_cast<LPARAM>(text.data()),
                        SMTO_ABORTIFHUNG, 5000, &got);
  text.resize(got <= len ? got : len);
  return text;
}

struct TopSearch {
  std::wstring title;
  std::wstring window_class;  // empty: any
  HWND found = nullptr;
};

BOOL CALLBACK MatchTop(HWND hwnd, LPARAM param) {
  auto* search = reinterpret_cast<TopSearch*>(param);
  if (!::IsWindowVisible(hwnd)) return TRUE;
  wchar_t title[512] = {};
  ::GetWindowTextW(hwnd, title, 512);
  if (search->title == title &&
      (search->window_class.empty() ||
       _wcsicmp(ClassOf(hwnd).c_str(), search->window_class.c_str()) == 0)) {
    search->found = hwnd;
    return FALSE;
  }
  return TRUE;
}

HWND FindTop(const std::wstring& title, const std::wstring& window_class) {
  TopSearch search{title, window_class};
  ::EnumWindows(MatchTop, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND WaitTop(const std::wstring& title, const std::wstring& window_class, double seconds) {
  const ULONGLONG until = ::GetTickCount64() + static_cast<ULONGLONG>(seconds * 1000);
  for (;;) {
    if (HWND h = FindTop(title, window_class)) return h;
    if (::GetTickCount64() >= until) return nullptr;
    ::Sleep(100);
  }
}

BOOL CALLBACK CollectChild(HWND hwnd, LPARAM param) {
  reinterpret_cast<std::vector<HWND>*>(param)->push_back(hwnd);
  return TRUE;
}

std::vector<HWND> ChildrenOf(HWND parent) {
  std::vector<HWND> children;
  ::EnumChildWindows(parent, CollectChild, reinterpret_cast<LPARAM>(&children));
  return children;
}

int PrintItems(HWND top) {
  for (HWND child : ChildrenOf(top)) {
    if (_wcsicmp(ClassOf(child).c_str(), L"ListBox") != 0) continue;
    DWORD_PTR count = 0;
    if (!::SendMessageTimeoutW(child, LB_GETCOUNT, 0, 0, SMTO_ABORTIFHUNG, 5000, &count))
      return 3;
    for (DWORD_PTR i = 0; i < count; ++i) {
      DWORD_PTR len = 0;
      ::SendMessageTimeoutW(child, LB_GETTEXTLEN, i, 0, SMTO_ABORTIFHUNG, 5000, &len);
      if (len == static_cast<DWORD_PTR>(LB_ERR)) return 3;
      std::wstring item(len + 1, L'\0');
      DWORD_PTR got = 0;
      ::SendMessageTimeoutW(child, LB_GETTEXT, i, reinterpret_cast<LPARAM>(item.data()),
                            SMTO_ABORTIFHUNG, 5000, &got);
      item.resize(got <= len ? got : len);
      PrintUtf8(item);
    }
    return 0;
  }
  std::fprintf(stderr, "no list box\n");
  return 3;
}

int PrintTexts(HWND top) {
  for (HWND child : ChildrenOf(top)) {
    wchar_t line[64];
    std::swprintf(line, 64, L"%d\t", ::GetDlgCtrlID(child));
    PrintUtf8(ClassOf(child) + L"\t" + line + TextOf(child));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: window_probe wait|gone|items|texts|xid TITLE SECONDS [CLASS]\n");
    return 2;
  }
  const std::string command = argv[1];
  const std::wstring title = Widen(argv[2]);
  const double seconds = std::atof(argv[3]);
  const std::wstring window_class = argc == 5 ? Widen(argv[4]) : std::wstring();
  if (command == "gone") {
    const ULONGLONG until = ::GetTickCount64() + static_cast<ULONGLONG>(seconds * 1000);
    while (FindTop(title, window_class)) {
      if (::GetTickCount64() >= until) return 1;
      ::Sleep(100);
    }
    return 0;
  }
  HWND top = WaitTop(title, window_class, seconds);
  if (!top) {
    std::fprintf(stderr, "no visible window titled %s\n", argv[2]);
    return 1;
  }
  if (command == "wait") return 0;
  if (command == "items") return PrintItems(top);
  if (command == "texts") return PrintTexts(top);
  if (command == "xid") {
    // Wine's X11 driver keeps the X window of a top-level window in this
    // property; properties are the server's, so they read across processes.
    const auto xid = reinterpret_cast<std::uintptr_t>(::GetPropA(top, "__wine_x11_whole_window"));
    if (!xid) return 3;
    std::printf("%llu\n", static_cast<unsigned long long>(xid));
    return 0;
  }
  std::fprintf(stderr, "unknown command %s\n", argv[1]);
  return 2;
}
