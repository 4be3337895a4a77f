// The main window: the settings file. LoadSettings fills the controls from
// it while the window is created; SaveSettings writes them back while the
// window is destroyed. Both walk the key table of settings/settings_keys.h, one
// profile call per row in the table's order; this file adds only which
// control each row fills and is filled from.
#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "settings/settings_keys.h"
#include "sys/ini_file.h"
#include "ui/main_window.h"

// One row's control: get gives the value to save, set applies a value read.
struct MainWindow::SettingBinding {
  settings::KeyRow row;
  settings::Value (*get)(const MainWindow&);
  void (*set)(MainWindow&, const settings::Value&);
};

namespace {

using settings::Value;

Value CheckedOf(const toolkit::CheckBox& box) { return box.Checked(); }
void SetChecked(toolkit::CheckBox& box, const Value& v) { box.SetChecked(std::get<bool>(v)); }

template <class Binding, std::size_t N>
constexpr bool FollowsTheKeyTable(const Binding (&bindings)[N]) {
  if (N != settings::kKeyCount) return false;
  for (int row = 0; row < settings::kKeyCount; ++row)
    if (bindings[row].row != row) return false;
  return true;
}

}  // namespace

std::span<const MainWindow::SettingBinding> MainWindow::SettingBindings() {
  static constexpr SettingBinding kBindings[] = {
      {settings::kOutputFolder, [](const MainWindow& f) -> Value { return f.OutputFolderEdit.Text(); },
       [](MainWindow& f, const Value& v) { f.OutputFolderEdit.SetText(std::get<std::string>(v)); }},
      {settings::kCollectionList, [](const MainWindow& f) -> Value { return f.CollectionCombo.Items(); },
       [](MainWindow& f, const Value& v) {
         f.CollectionCombo.ClearItems();
         for (const std::string& folder : std::get<std::vector<std::string>>(v)) f.CollectionCombo.AddItem(folder);
       }},
      {settings::kNowSelect, [](const MainWindow& f) -> Value { return std::int32_t{f.CollectionCombo.ItemIndex()}; },
       [](MainWindow& f, const Value& v) {
         // An index that names no item leaves no folder selected.
         const std::int32_t index = std::get<std::int32_t>(v);
         f.CollectionCombo.SetItemIndex(index >= 0 && index < f.CollectionCombo.ItemCount() ? index : -1);
       }},
      {settings::kDrawFrame, [](const MainWindow& f) { return CheckedOf(f.SaveOnFrameCB); },
       [](MainWindow& f, const Value& v) { SetChecked(f.SaveOnFrameCB, v); }},
      {settings::kFrameWithin, [](const MainWindow& f) { return CheckedOf(f.FrameWithinCB); },
       [](MainWindow& f, const Value& v) { SetChecked(f.FrameWithinCB, v); }},
      {settings::kScreenOnly, [](const MainWindow& f) { return CheckedOf(f.SaveOnScrOnlyCB); },
       [](MainWindow& f, const Value& v) { SetChecked(f.SaveOnScrOnlyCB, v); }},
      {settings::kFrameColor,
       [](const MainWindow& f) -> Value { return settings::Colour{f.FrameColorShape.BrushColor()}; },
       [](MainWindow& f, const Value& v) { f.FrameColorShape.SetBrushColor(std::get<settings::Colour>(v).bgr); }},
      {settings::kAfterClear, [](const MainWindow& f) { return CheckedOf(f.SaveAfterClearCB); },
       [](MainWindow& f, const Value& v) { SetChecked(f.SaveAfterClearCB, v); }},
      {settings::kAfterDelete, [](const MainWindow& f) { return CheckedOf(f.SaveAfterDeleteCB); },
       [](MainWindow& f, const Value& v) { SetChecked(f.SaveAfterDeleteCB, v); }},
      {settings::kSavePng, [](const MainWindow& f) { return CheckedOf(f.SavePngRB); },
       [](MainWindow& f, const Value& v) {
         // Setting one radio button leaves the other as it was.
         SetChecked(f.SavePngRB, v);
         f.SaveBmpRB.SetChecked(!std::get<bool>(v));
         f.ShowSavingFormat();
       }},
      {settings::kKeepDate, [](const MainWindow& f) { return CheckedOf(f.KeepDateCB); },
       [](MainWindow& f, const Value& v) { SetChecked(f.KeepDateCB, v); }},
  };
  static_assert(FollowsTheKeyTable(kBindings), "one binding per key, in the key table's order");
  return kBindings;
}

void MainWindow::LoadSettings() {
  try {
    const sys::IniFile ini(settings::FilePath(program_dir_));
    // The profile reader answers a file it cannot open (held open by
    // another program, no access) with every default and cannot say so;
    // the save at exit would then overwrite each of the user's settings
    // with those defaults. A file that is there but does not open for
    // reading is therefore left alone by SaveSettings for this run.
    settings_file_unreadable_ = ini.Probe() == sys::IniFile::Presence::Unreadable;

    for (const SettingBinding& binding : SettingBindings()) {
      const settings::KeyDesc& key = settings::kKeys[binding.row];
      // Taken afresh for every row: the selection's default depends on the
      // folders the row before it has put into the list.
      const settings::ReadContext context{program_dir_, CollectionCombo.ItemCount()};
      const std::string text =
          ini.ReadString(key.section, key.key, settings::ReaderDefault(key, context));
      binding.set(*this, settings::ReadValue(key, text, context));
    }
  } catch (const std::bad_alloc&) {
    // The profile functions and the codec answer by value; only the memory
    // for a huge value can fail. That ends the reading silently; what was
    // applied stays.
  }

  if (CollectionCombo.ItemIndex() < 0 && CollectionCombo.ItemCount() > 0) CollectionCombo.SetItemIndex(0);
  CollectionCombo.Repaint();
  const bool selected = CollectionCombo.ItemIndex() >= 0;
  CollectBtn.SetEnabled(selected);
  DeleteCollectListBtn.SetEnabled(selected);
}

void MainWindow::SaveSettings() {
  if (settings_file_unreadable_) return;
  try {
    sys::IniFile ini(settings::FilePath(program_dir_));
    for (const SettingBinding& binding : SettingBindings()) {
      const settings::KeyDesc& key = settings::kKeys[binding.row];
      // A refused write ends the save silently: the keys written so far
      // hold their new values, the later ones what the file held.
      if (!ini.WriteString(key.section, key.key, settings::StoredText(key, binding.get(*this))))
        return;
    }
  } catch (const std::bad_alloc&) {
    // No memory for a value's text: ended like a refused write.
  }
}
