/*
 * Drives real windows from inside the test's own thread: input is posted to the queue and then
 * pumped, so handlers have run by the time a helper returns. Modal loops block their caller, so a
 * thread timer feeds them steps through state shared by WhileModal and StepTimer. The rest builds
 * what tests feed the window (folders, captures, drop handles) and ties the main window's life to
 * its scripted dialogs.
 */
#include "gui_support.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <cstring>
#include <filesystem>

#include "fixtures/capture_builder.h"

namespace guitest {

void Pump() { App().ProcessMessages(); }

void ClickAt(HWND hwnd, int x, int y, UINT down, UINT up) {
  const LPARAM at = MAKELPARAM(x, y);
  const WPARAM held = down == WM_RBUTTONDOWN ? MK_RBUTTON : down == WM_MBUTTONDOWN ? MK_MBUTTON : MK_LBUTTON;
  PostMessageA(hwnd, down, held, at);
  // The release carries no button flag, as the button is no longer held by then.
  PostMessageA(hwnd, up, 0, at);
  Pump();
}

void ClickControl(const toolkit::Control& control) {
  if (HWND own = control.Handle()) {
    RECT r;
    GetClientRect(own, &r);
    ClickAt(own, r.right / 2, r.bottom / 2);
  } else {
    RECT r = control.BoundsRect();
    ClickAt(control.Host()->HostWindow(), (r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }
}

namespace {
// Points at WhileModal's own parameter, so it is set only while start() runs.
std::vector<std::function<void()>>* g_steps = nullptr;
std::size_t g_next = 0;
int g_idle_ticks = 0;
// Ticks after the last step before a loop that is still running is ended by force.
constexpr int kGraceTicks = 50;

void CALLBACK StepTimer(HWND, UINT, UINT_PTR id, DWORD) {
  if (!g_steps) {
    KillTimer(nullptr, id);
    return;
  }
  if (g_next < g_steps->size()) {
    // The index moves on before the step runs: a step may open a loop of its own, and a tick
    // arriving there must take the next step, not repeat this one.
    auto step = (*g_steps)[g_next++];
    step();
    return;
  }
  // At 20 ms a tick, 50 ticks give the loop about a second to end by itself.
  if (++g_idle_ticks < kGraceTicks) return;
  KillTimer(nullptr, id);
  if (toolkit::Form* modal = App().ModalForm()) {
    ADD_FAILURE() << "the modal loop did not end after its last step";
    modal->SetModalResult(toolkit::mrCancel);
  }
}
}  // namespace

void WhileModal(const std::function<void()>& start, std::vector<std::function<void()>> steps) {
  g_steps = &steps;
  g_next = 0;
  g_idle_ticks = 0;
  // With no window the system picks the timer's id, so the returned value is the one to kill.
  UINT_PTR timer = SetTimer(nullptr, 0, 20, StepTimer);
  start();
  KillTimer(nullptr, timer);
  g_steps = nullptr;
}

RECT WindowRectInHost(const toolkit::Control& control) {
  HWND own = control.Handle();
  if (!own) return control.BoundsRect();
  RECT r;
  GetWindowRect(own, &r);
  // The rectangle is mapped as two points, from screen to host client coordinates.
  MapWindowPoints(nullptr, control.Host()->HostWindow(), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

TempDir::TempDir() {
  char base[MAX_PATH] = "";
  GetTempPathA(MAX_PATH, base);
  static int counter = 0;
  for (;;) {
    path_ = std::string(base) + "pelltrim_gui_" + std::to_string(GetCurrentProcessId()) + "_" +
            std::to_string(++counter);
    if (CreateDirectoryA(path_.c_str(), nullptr)) break;
    // A taken name moves on to the next counter value; any other error ends the loop, which would
    // otherwise never finish.
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(std::filesystem::path(path_), ec);
}

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  ASSERT_TRUE(fixtures::WriteBytes(path, bytes)) << path;
}

std::vector<std::uint8_t> SmallPdb(int width, int height, const std::string& creator,
                                   std::uint8_t rows_below_screen) {
  std::vector<std::uint8_t> payload = fixtures::TestCardPayload(width, height, 8, width, height, rows_below_screen);
  fixtures::PdbRecord record;
  record.content = payload;
  fixtures::PdbOptions options;
  options.creator = creator;
  return fixtures::BuildPdb({record}, options);
}

std::vector<std::uint8_t> SmallBsv(int width, int height) {
  return fixtures::WrapBsv(fixtures::TestCardPayload(width, height, 8, width, height));
}

HGLOBAL MakeDropHandle(const std::vector<std::string>& names, POINT point, bool outside_client) {
  // The extra byte ends the list: for "a.pdb" alone, the header, 6 bytes with its null, then 1.
  std::size_t size = sizeof(DROPFILES) + 1;
  for (const std::string& n : names) size += n.size() + 1;
  HGLOBAL h = GlobalAlloc(GHND, size);
  auto* drop = static_cast<DROPFILES*>(GlobalLock(h));
  drop->pFiles = sizeof(DROPFILES);
  drop->pt = point;
  drop->fNC = outside_client ? TRUE : FALSE;
  drop->fWide = FALSE;
  char* p = reinterpret_cast<char*>(drop) + sizeof(DROPFILES);
  for (const std::string& n : names) {
    std::memcpy(p, n.c_str(), n.size() + 1);
    p += n.size() + 1;
  }
  *p = '\0';
  GlobalUnlock(h);
  return h;
}

TestWindow::TestWindow(MainWindowSetup setup) {
  if (!setup.dialogs) setup.dialogs = &dialogs;
  if (setup.program_dir.empty()) setup.program_dir = home.Path();
  App().SetDialogs(setup.dialogs);
  form_ = toolkit::CreateForm<::MainWindow>(setup);
  form_->Show();
  Pump();
}

void TestWindow::Destroy() {
  form_.reset();
  Pump();
}

TestWindow::~TestWindow() {
  // The window goes first, so its destroy handler still finds the dialogs set.
  Destroy();
  App().SetDialogs(nullptr);
}

}  // namespace guitest
