// The entry point: the start-up steps under one exception guard.
#include <windows.h>

#include <exception>

#include "text/path_rules.h"
#include "toolkit/application.h"
#include "toolkit/platform.h"
#include "ui/main_window.h"

int WINAPI WinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, LPSTR /*command_line*/, int /*show*/) {
  text::SetSystemLeadByte(toolkit::SystemLeadByte);
  try {
    toolkit::Application app;
    try {
      app.Initialize();
      app.SetTitle("Pelltrim");
      app.CreateForm<MainWindow>();
      app.Run();
    } catch (...) {
      app.ShowCurrentException();
    }
  } catch (const std::exception& e) {
    // The application object itself could not be made: no error box of its own to show this in.
    MessageBoxA(nullptr, e.what(), "Pelltrim", MB_OK | MB_ICONERROR);
  }
  return 0;
}
