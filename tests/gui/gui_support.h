// What the GUI tests share: the one application object of the test program,
// message pumping, real mouse messages, modal loops driven from inside, a
// main window with scripted dialogs, temporary folders and drop handles.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "main_window_access.h"
#include "tests/gui/scripted_dialogs.h"
#include "toolkit/application.h"
#include "ui/main_window.h"

namespace guitest {

// The application object of this test program (made by gui_main.cpp).
toolkit::Application& App();

// Handles every waiting message (paints included).
void Pump();

// Posts a button press and release at a client point of a window (left
// button unless told), then pumps: the same messages a real click brings.
void ClickAt(HWND hwnd, int x, int y, UINT down = WM_LBUTTONDOWN, UINT up = WM_LBUTTONUP);
// Clicks the middle of a control: a window of its own gets the messages
// itself; one drawn on its host gets them through the host.
void ClickControl(const toolkit::Control& control);

// Runs start(), which opens a modal loop (a modal form, a message box), and
// runs each step once from inside that loop, one step per timer tick, in
// order. A step may end the loop; the steps left then run no more.
void WhileModal(const std::function<void()>& start, std::vector<std::function<void()>> steps);

// A control's rectangle in its host's client coordinates, from its window
// when it has one (what the system really shows).
RECT WindowRectInHost(const toolkit::Control& control);

// A fresh folder under the system's temporary folder, removed with
// everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return path_; }
  // The full path of a name inside it.
  std::string File(const std::string& name) const { return path_ + "\\" + name; }

 private:
  std::string path_;
};

// Writes bytes as a file; fails the test when that fails.
void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

// A valid capture of a small test card: PDB (in a database with the given
// creator) or BSV.
std::vector<std::uint8_t> SmallPdb(int width = 16, int height = 8, const std::string& creator = "tqNW",
                                   std::uint8_t rows_below_screen = 0);
std::vector<std::uint8_t> SmallBsv(int width = 16, int height = 8);

// A drop handle as the shell makes one (DROPFILES with ANSI names), owned
// by whoever receives it.
HGLOBAL MakeDropHandle(const std::vector<std::string>& names, POINT point = {40, 40},
                       bool outside_client = false);

// The main window as the program has it, with scripted dialogs, shown and
// pumped; destroyed (its destroy handler run) at the end. Unless the setup
// names one, ProgramDir is a fresh temporary folder (home), so the settings
// file of one test never meets another's.
class TestWindow {
 public:
  explicit TestWindow(MainWindowSetup setup = {});
  ~TestWindow();
  ::MainWindow& operator*() { return *form_; }
  ::MainWindow* operator->() { return form_.get(); }
  ::MainWindow& form() { return *form_; }
  // Runs the destroy handler and destroys the window now (idempotent).
  void Destroy();

  TempDir home;
  toolkit::ScriptedDialogs dialogs;

 private:
  toolkit::FormPtr<::MainWindow> form_;
};

}  // namespace guitest
