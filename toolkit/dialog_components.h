// The two dialog components a form holds: property bags over the dialogs
// seam, shown over their form.
#pragma once

#include <cstdint>
#include <string>

#include "toolkit/dialogs.h"

namespace toolkit {

class Form;

class SavePictureDialog {
 public:
  explicit SavePictureDialog(Form* owner) : owner_(owner) {}
  std::string InitialDir;
  std::string FileName;    // the proposed name before, the chosen full path after a confirmed Execute
  std::string DefaultExt;  // without the dot
  std::string Filter;      // "name|pattern[|name|pattern...]", UTF-8
  int FilterIndex = 1;     // the file type chosen before and after Execute, counted from 1
  // Shows the dialog; true when the user confirmed (FileName then holds the path).
  bool Execute();

 private:
  Form* owner_;
};

class ColorDialog {
 public:
  explicit ColorDialog(Form* owner) : owner_(owner) {}
  std::uint32_t Color = 0;  // 0x00BBGGRR; the initial colour before, the chosen one after
  // Shows the dialog; true when the user confirmed (Color then holds the choice).
  bool Execute();

 private:
  Form* owner_;
};

}  // namespace toolkit
