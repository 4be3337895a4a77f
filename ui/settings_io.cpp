// TForm1: the settings file. LoadSettings fills the controls from it while
// the window is created; SaveSettings writes them back while the window is
// destroyed. Both walk the key table of settings/settings_keys.h, one
// profile call per row in the table's order; this file adds only which
// control each row fills and is filled from.
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "settings/settings_keys.h"
#include "sys/ini_file.h"
#include "ui/main_window.h"

namespace {

using settings::Value;

// One row's control: get gives the value to save, set applies a value read.
struct Binding {
  settings::KeyRow row;
  Value (*get)(const TForm1&);
  void (*set)(TForm1&, const Value&);
};

Value CheckedOf(const toolkit::CheckBox& box) { return box.Checked(); }
void SetChecked(toolkit::CheckBox& box, const Value& v) { box.SetChecked(std::get<bool>(v)); }

constexpr Binding kBindings[] = {
    {settings::kOutputFolder, [](const TForm1& f) -> Value { return f.Edit1.Text(); },
     [](TForm1& f, const Value& v) { f.Edit1.SetText(std::get<std::string>(v)); }},
    {settings::kCollectionList, [](const TForm1& f) -> Value { return f.ComboBox1.Items(); },
     [](TForm1& f, const Value& v) {
       f.ComboBox1.ClearItems();
       for (const std::string& folder : std::get<std::vector<std::string>>(v))
         f.ComboBox1.AddItem(folder);
     }},
    {settings::kNowSelect, [](const TForm1& f) -> Value { return std::int32_t{f.ComboBox1.ItemIndex()}; },
     [](TForm1& f, const Value& v) {
       // An index that names no item leaves no folder selected.
       const std::int32_t index = std::get<std::int32_t>(v);
       f.ComboBox1.SetItemIndex(index >= 0 && index < f.ComboBox1.ItemCount() ? index : -1);
     }},
    {settings::kDrawFrame, [](const TForm1& f) { return CheckedOf(f.SaveOnFrameCB); },
     [](TForm1& f, const Value& v) { SetChecked(f.SaveOnFrameCB, v); }},
    {settings::kFrameWithin, [](const TForm1& f) { return CheckedOf(f.FrameWithinCB); },
     [](TForm1& f, const Value& v) { SetChecked(f.FrameWithinCB, v); }},
    {settings::kScreenOnly, [](const TForm1& f) { return CheckedOf(f.SaveOnScrOnlyCB); },
     [](TForm1& f, const Value& v) { SetChecked(f.SaveOnScrOnlyCB, v); }},
    {settings::kFrameColor,
     [](const TForm1& f) -> Value { return static_cast<std::int32_t>(f.FrameColorShape.BrushColor()); },
     [](TForm1& f, const Value& v) {
       f.FrameColorShape.SetBrushColor(static_cast<std::uint32_t>(std::get<std::int32_t>(v)));
     }},
    {settings::kAfterClear, [](const TForm1& f) { return CheckedOf(f.SaveAfterClearCB); },
     [](TForm1& f, const Value& v) { SetChecked(f.SaveAfterClearCB, v); }},
    {settings::kAfterDelete, [](const TForm1& f) { return CheckedOf(f.SaveAfterDeleteCB); },
     [](TForm1& f, const Value& v) { SetChecked(f.SaveAfterDeleteCB, v); }},
};

constexpr bool BindingsFollowTheKeyTable() {
  if (std::size(kBindings) != settings::kKeyCount) return false;
  for (int row = 0; row < settings::kKeyCount; ++row)
    if (kBindings[row].row != row) return false;
  return true;
}
static_assert(BindingsFollowTheKeyTable(), "one binding per key, in the key table's order");

}  // namespace

void TForm1::LoadSettings() {
  try {
    const sys::IniFile ini(settings::FilePath(ProgramDir));
    // The profile reader answers a file it cannot open (held open by
    // another program, no access) with every default and cannot say so;
    // the save at exit would then overwrite each of the user's settings
    // with those defaults. A file that is there but does not open for
    // reading is therefore left alone by SaveSettings for this run.
    settings_file_unreadable_ = ini.Probe() == sys::IniFile::Presence::Unreadable;

    for (const Binding& binding : kBindings) {
      const settings::KeyDesc& key = settings::kKeys[binding.row];
      // Taken afresh for every row: the selection's default depends on the
      // folders the row before it has put into the list.
      const settings::ReadContext context{ProgramDir, ComboBox1.ItemCount()};
      const std::string text =
          ini.ReadString(key.section, key.key, settings::ReaderDefault(key, context));
      binding.set(*this, settings::ReadValue(key, text, context));
    }
  } catch (const std::exception&) {
    // A failed read (no memory for a huge value) ends the reading silently;
    // what was applied stays.
  }

  if (ComboBox1.ItemIndex() < 0 && ComboBox1.ItemCount() > 0) ComboBox1.SetItemIndex(0);
  ComboBox1.Repaint();
  const bool selected = ComboBox1.ItemIndex() >= 0;
  CollectBtn.SetEnabled(selected);
  DeleteCollectListBtn.SetEnabled(selected);
}

void TForm1::SaveSettings() {
  if (settings_file_unreadable_) return;
  try {
    sys::IniFile ini(settings::FilePath(ProgramDir));
    for (const Binding& binding : kBindings) {
      const settings::KeyDesc& key = settings::kKeys[binding.row];
      // A refused write ends the save silently: the keys written so far
      // hold their new values, the later ones what the file held.
      if (!ini.WriteString(key.section, key.key, settings::StoredText(key, binding.get(*this))))
        return;
    }
  } catch (const std::exception&) {
    // No memory for a value's text: ended like a refused write.
  }
}
