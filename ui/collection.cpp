// TForm1: the collection folders, the remembered folders of ComboBox1 and
// the one-click listing of a folder's capture files.
#include <windows.h>

#include <string>
#include <vector>

#include "capture/folder_captures.h"
#include "settings/comma_text.h"
#include "sys/file_io.h"
#include "sys/ini_file.h"
#include "text/path_rules.h"
#include "toolkit/dialogs.h"
#include "ui/main_window.h"

void TForm1::AddCollectListBtnClick(toolkit::Object* /*Sender*/) {
  const int selected = ComboBox1.ItemIndex();
  std::string start = selected >= 0 ? ComboBox1.Item(selected) : Edit1.Text();
  if (!sys::IsFolder(start)) start = ProgramDir;

  const auto chosen = toolkit::SelectDirectory(GetDialogs(), Handle(), start);
  if (!chosen) return;

  int index = -1;
  const auto folders = ComboBox1.Items();
  for (int i = 0; i < static_cast<int>(folders.size()); ++i) {
    if (text::EqualsFolded(folders[static_cast<std::size_t>(i)], *chosen)) {
      index = i;
      break;
    }
  }
  if (index < 0) {
    // The list is stored as one value, and the profile writer takes no
    // longer one: a folder that would make it too long is refused here,
    // while it can still be seen, rather than lost with every other
    // setting when the save at exit fails.
    std::vector<std::string> longer = folders;
    longer.push_back(*chosen);
    if (settings::ProtectQuotes(settings::WriteCommaText(longer)).size() >
        sys::IniFile::kMaxWriteBytes) {
      GetDialogs().Beep(MB_OK);
      return;
    }
    index = ComboBox1.AddItem(*chosen);
  }
  ComboBox1.SetItemIndex(index);
  CollectBtn.SetEnabled(true);
  DeleteCollectListBtn.SetEnabled(true);
}

void TForm1::CollectBtnClick(toolkit::Object* /*Sender*/) {
  const int selected = ComboBox1.ItemIndex();
  if (selected < 0) return;
  const std::string folder = ComboBox1.Item(selected) + "\\";
  for (const std::string& path : capture::ListFolderCaptures(folder).paths) AddFileEntry(path);
}

void TForm1::DeleteCollectListBtnClick(toolkit::Object* /*Sender*/) {
  const int selected = ComboBox1.ItemIndex();
  if (selected < 0) {
    DeleteCollectListBtn.SetEnabled(false);
    return;
  }
  const std::string question =
      "'" + text::BareName(ComboBox1.Item(selected), text::SystemLeadByte()) +
      "' is deleted from an one-touch collection list. Is it all right?";
  if (GetDialogs().ShowMessageBox(Handle(), question, "Confirmation", MB_OKCANCEL) != IDOK) return;

  ComboBox1.DeleteItem(selected);
  const int next = selected == 0 && ComboBox1.ItemCount() > 0 ? 0 : selected - 1;
  ComboBox1.SetItemIndex(next);
  ComboBox1.Repaint();
  const bool now_selected = ComboBox1.ItemIndex() >= 0;
  CollectBtn.SetEnabled(now_selected);
  DeleteCollectListBtn.SetEnabled(now_selected);
}
