// The main window: the collection folders, the remembered folders of
// CollectionCombo and the one-click listing of a folder's capture files.
#include <windows.h>

#include <string>
#include <vector>

#include "capture/folder_captures.h"
#include "settings/settings_keys.h"
#include "sys/file_io.h"
#include "sys/ini_file.h"
#include "text/path_rules.h"
#include "toolkit/busy_progress.h"
#include "toolkit/dialogs.h"
#include "ui/main_window.h"

void MainWindow::AddCollectListBtnClick(toolkit::Object* /*Sender*/) {
  const int selected = CollectionCombo.ItemIndex();
  std::string start = selected >= 0 ? CollectionCombo.Item(selected) : OutputFolderEdit.Text();
  if (!sys::IsFolder(start)) start = program_dir_;

  const auto chosen = toolkit::SelectDirectory(GetDialogs(), Handle(), start);
  if (!chosen) return;

  int index = -1;
  const auto folders = CollectionCombo.Items();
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
    if (settings::StoredText(settings::kKeys[settings::kCollectionList], longer).size() >
        sys::IniFile::kMaxWriteBytes) {
      GetDialogs().Beep(MB_OK);
      return;
    }
    index = CollectionCombo.AddItem(*chosen);
  }
  CollectionCombo.SetItemIndex(index);
  CollectBtn.SetEnabled(true);
  DeleteCollectListBtn.SetEnabled(true);
}

void MainWindow::CollectBtnClick(toolkit::Object* /*Sender*/) {
  const int selected = CollectionCombo.ItemIndex();
  if (selected < 0) return;
  const std::string folder = CollectionCombo.Item(selected) + "\\";
  // A large folder takes a while: the wait cursor, and the window drawn.
  toolkit::BusyProgress busy(*this, 0);
  const std::vector<std::string> paths = capture::ListFolderCaptures(folder).paths;
  toolkit::ItemList::Filling filling(FileListBox);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    AddFileEntry(paths[i]);
    busy.Step(static_cast<std::int64_t>(i) + 1);
  }
}

void MainWindow::DeleteCollectListBtnClick(toolkit::Object* /*Sender*/) {
  const int selected = CollectionCombo.ItemIndex();
  if (selected < 0) {
    DeleteCollectListBtn.SetEnabled(false);
    return;
  }
  const std::string question =
      "'" + text::BareName(CollectionCombo.Item(selected), text::SystemLeadByte()) +
      "' is deleted from an one-touch collection list. Is it all right?";
  if (GetDialogs().ShowMessageBox(Handle(), question, "Confirmation", MB_OKCANCEL) != IDOK) return;

  CollectionCombo.DeleteItem(selected);
  const int next = selected == 0 && CollectionCombo.ItemCount() > 0 ? 0 : selected - 1;
  CollectionCombo.SetItemIndex(next);
  CollectionCombo.Repaint();
  const bool now_selected = CollectionCombo.ItemIndex() >= 0;
  CollectBtn.SetEnabled(now_selected);
  DeleteCollectListBtn.SetEnabled(now_selected);
}
