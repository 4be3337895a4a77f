// TForm1: the settings file. LoadSettings fills the controls from it while
// the window is created; SaveSettings writes them back while the window is
// destroyed. Each key is read or written by its own call, in the order of
// the key table.
#include <cstdint>
#include <exception>
#include <string>

#include "settings/comma_text.h"
#include "settings/settings_keys.h"
#include "toolkit/ini_file.h"
#include "ui/main_window.h"

namespace {

using settings::KeyRow;

std::string SettingsPath(const std::string& program_dir) {
  // At a drive's root ProgramDir keeps its backslash, and the path is used
  // with the two backslashes as formed.
  return program_dir + "\\" + settings::kFileName;
}

std::string ReadText(const toolkit::IniFile& ini, KeyRow row, const std::string& fallback) {
  return ini.ReadString(settings::kKeys[row].section, settings::kKeys[row].key, fallback);
}

// The integer rule is applied to the text read; the reader is handed no
// default of its own, so a missing key and an empty value read alike.
std::int32_t ReadInt(const toolkit::IniFile& ini, KeyRow row, std::int32_t fallback) {
  return settings::ReadInteger(ReadText(ini, row, ""), fallback);
}

bool ReadBool(const toolkit::IniFile& ini, KeyRow row) {
  return settings::ReadBoolean(ReadText(ini, row, ""), false);
}

void WriteText(toolkit::IniFile& ini, KeyRow row, const std::string& value) {
  ini.WriteString(settings::kKeys[row].section, settings::kKeys[row].key, value);
}

}  // namespace

void TForm1::LoadSettings() {
  try {
    const toolkit::IniFile ini(SettingsPath(ProgramDir));
    // The profile reader answers a file it cannot open (held open by
    // another program, no access) with every default and cannot say so;
    // the save at exit would then overwrite each of the user's settings
    // with those defaults. A file that is there but does not open for
    // reading is therefore left alone by SaveSettings for this run.
    settings_file_unreadable_ = ini.Probe() == toolkit::IniFile::Presence::Unreadable;

    Edit1.SetText(ReadText(ini, settings::kOutputFolder, ProgramDir));

    ComboBox1.ClearItems();
    for (const std::string& folder :
         settings::ReadCommaText(ReadText(ini, settings::kCollectionList, "")))
      ComboBox1.AddItem(folder);

    const std::int32_t index =
        ReadInt(ini, settings::kNowSelect, ComboBox1.ItemCount() > 0 ? 0 : -1);
    ComboBox1.SetItemIndex(index >= 0 && index < ComboBox1.ItemCount() ? index : -1);

    SaveOnFrameCB.SetChecked(ReadBool(ini, settings::kDrawFrame));
    FrameWithinCB.SetChecked(ReadBool(ini, settings::kFrameWithin));
    SaveOnScrOnlyCB.SetChecked(ReadBool(ini, settings::kScreenOnly));
    FrameColorShape.SetBrushColor(
        static_cast<std::uint32_t>(ReadInt(ini, settings::kFrameColor, 0)));
    SaveAfterClearCB.SetChecked(ReadBool(ini, settings::kAfterClear));
    SaveAfterDeleteCB.SetChecked(ReadBool(ini, settings::kAfterDelete));
  } catch (const std::exception&) {
    // A failed read ends the reading silently; what was applied stays.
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
    toolkit::IniFile ini(SettingsPath(ProgramDir));
    WriteText(ini, settings::kOutputFolder, Edit1.Text());
    WriteText(ini, settings::kCollectionList,
              settings::ProtectQuotes(settings::WriteCommaText(ComboBox1.Items())));
    WriteText(ini, settings::kNowSelect, settings::WriteInteger(ComboBox1.ItemIndex()));
    WriteText(ini, settings::kDrawFrame, settings::WriteBoolean(SaveOnFrameCB.Checked()));
    WriteText(ini, settings::kFrameWithin, settings::WriteBoolean(FrameWithinCB.Checked()));
    WriteText(ini, settings::kScreenOnly, settings::WriteBoolean(SaveOnScrOnlyCB.Checked()));
    WriteText(ini, settings::kFrameColor,
              settings::WriteInteger(static_cast<std::int32_t>(FrameColorShape.BrushColor())));
    WriteText(ini, settings::kAfterClear, settings::WriteBoolean(SaveAfterClearCB.Checked()));
    WriteText(ini, settings::kAfterDelete, settings::WriteBoolean(SaveAfterDeleteCB.Checked()));
  } catch (const std::exception&) {
    // A refused write ends the save silently: the keys written so far hold
    // their new values, the later ones what the file held.
  }
}
