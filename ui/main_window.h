// The main window. One class whose members are defined across the files of
// ui/, one concern each:
//   main_window.cpp        construction, life cycle, Exit, about box, message dispatch
//   main_window_layout.cpp the layout table
//   file_list.cpp          the file list and the preview
//   drop_intake.cpp        dropped files
//   save_commands.cpp      save one, output folder, the saves' options, frame colour
//   save_all.cpp           save all
//   collection.cpp         the collection folders
//   settings_io.cpp        the settings file
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "capture/rgb24_image.h"
#include "toolkit/controls.h"
#include "toolkit/dialog_components.h"
#include "toolkit/form.h"

namespace convert {
enum class Format;
class FileStore;
struct JobOptions;
}  // namespace convert

// What a test may set before the window's create handler runs; the program
// uses the defaults.
struct MainWindowSetup {
  // The folder of the settings file and the base of a relative output
  // folder; empty: the executable's folder.
  std::string program_dir;
  // The dialogs seam; nullptr: the application's.
  toolkit::Dialogs* dialogs = nullptr;
  // The platform family; nothing: as the system reports it.
  std::optional<bool> platform_is_nt;
  // The file layer of the saves; nullptr: the real one. Tests put one in
  // that fails a chosen step.
  convert::FileStore* file_store = nullptr;
};

class MainWindow : public toolkit::Form {
 public:
  MainWindow();
  explicit MainWindow(const MainWindowSetup& setup);

  // The window and its controls, in creation order.
  static const toolkit::FormDesc& WindowLayout();
  static std::span<const toolkit::ControlDesc> Layout();

  // ---- File list and preview (file_list.cpp) ----
  void AddFileEntry(const std::string& path);
  void RemoveFileEntry(std::int32_t index);
  void ClearFileList();
  bool LoadPreview(const std::string& path);

  // ---- Dropped files (drop_intake.cpp) ----
  // Adds the dropped capture files to the list.
  void OnDropFiles(const std::vector<std::string>& paths);

  // ---- Settings file (settings_io.cpp) ----
  void LoadSettings();
  void SaveSettings();

 protected:
  // The life cycle (main_window.cpp): the create handler registers the
  // window for dropped files, loads the settings and clears the list; the
  // destroy handler saves the settings.
  void FormCreate() override;
  void FormDestroy() override;
  // WM_DROPFILES goes to OnDropFiles, everything else to Form::WindowMessage.
  LRESULT WindowMessage(UINT msg, WPARAM wp, LPARAM lp) override;

 private:
  // ---- The event handlers, bound by the layout table ----
  // Exit and the about box (main_window.cpp).
  void ExitButtonClick(toolkit::Object* Sender);
  void AboutButtonClick(toolkit::Object* Sender);
  // The file list (file_list.cpp).
  void FileListBoxClick(toolkit::Object* Sender);
  void ListClearBtnClick(toolkit::Object* Sender);
  void OneClearBtnClick(toolkit::Object* Sender);
  // The save commands, the saves' options and the frame colour
  // (save_commands.cpp, save_all.cpp).
  void SaveOneBtnClick(toolkit::Object* Sender);
  void SaveAllBtnClick(toolkit::Object* Sender);
  void OutputFolderButtonClick(toolkit::Object* Sender);
  // A file type chosen: the save buttons' captions name it.
  void SavingFormatClick(toolkit::Object* Sender);
  void FrameColorShapeMouseUp(toolkit::Object* Sender, toolkit::MouseButton Button, toolkit::ShiftState Shift, int X,
                              int Y);
  // The collection folders (collection.cpp).
  void AddCollectListBtnClick(toolkit::Object* Sender);
  void CollectBtnClick(toolkit::Object* Sender);
  void DeleteCollectListBtnClick(toolkit::Object* Sender);

  // The layout table's rows (main_window_layout.cpp).
  static std::vector<toolkit::ControlDesc> MakeLayout();

  // ---- The controls, each bound to its row of the layout table, which
  // gives its ID and its creation and tab order ----
  toolkit::Image Preview{this};
  toolkit::Shape PreviewFrame{this};
  toolkit::ListBox FileListBox{this};
  toolkit::SpeedButton SaveOneBtn{this};
  toolkit::SpeedButton SaveAllBtn{this};
  toolkit::Label PreviewLabel{this};
  toolkit::Label FileListLabel{this};
  toolkit::Button ExitButton{this};
  toolkit::SpeedButton ListClearBtn{this};
  toolkit::SavePictureDialog SaveBmpDialog{this};
  toolkit::Edit OutputFolderEdit{this};
  toolkit::Label OutputFolderLabel{this};
  toolkit::SpeedButton OutputFolderButton{this};
  toolkit::Label DropHintLine1Shadow{this};
  toolkit::Label DropHintLine1{this};
  toolkit::CheckBox SaveAfterClearCB{this};
  toolkit::SpeedButton OneClearBtn{this};
  toolkit::SpeedButton AboutButton{this};
  toolkit::Label OptionLabel{this};
  toolkit::GroupBox OptionGroup{this};
  toolkit::CheckBox SaveOnFrameCB{this};
  toolkit::CheckBox FrameWithinCB{this};
  toolkit::Shape FrameColorShape{this};
  toolkit::Bevel FrameColorBevel{this};
  toolkit::ColorDialog FrameColorDialog{this};
  toolkit::CheckBox SaveOnScrOnlyCB{this};
  toolkit::Label CollectLabel{this};
  toolkit::ComboBox CollectionCombo{this};
  toolkit::SpeedButton AddCollectListBtn{this};
  toolkit::SpeedButton CollectBtn{this};
  toolkit::CheckBox SaveAfterDeleteCB{this};
  toolkit::SpeedButton DeleteCollectListBtn{this};
  toolkit::Label DropHintLine2Shadow{this};
  toolkit::Label DropHintLine2{this};
  toolkit::Label SavingLabel{this};
  toolkit::GroupBox SavingGroup{this};
  toolkit::RadioButton SaveBmpRB{this};
  toolkit::RadioButton SavePngRB{this};
  toolkit::CheckBox KeepDateCB{this};

  // ---- The window's state ----
  // Full paths of the listed capture files, in list order; the list box
  // shows the bare name of each.
  std::vector<std::string> entry_paths_;
  // The executable's folder, no trailing backslash except at a drive's root.
  std::string program_dir_;
  // NT family or not: read once at start-up (MainWindowSetup may say it);
  // off the NT family dropped short paths are kept in their long form.
  bool platform_is_nt_ = true;
  // The file layer the saves go through (never null).
  convert::FileStore* file_store_ = nullptr;

  void Init(const MainWindowSetup& setup);
  // The paths of a drop, in the shell's order; nothing when it landed
  // outside the client area. The drop handle goes back to the shell here.
  static std::optional<std::vector<std::string>> DroppedPaths(HDROP handle);

  // ---- File list and preview ----
  // The full path of entry index; raises for an index that names none.
  const std::string& EntryAt(std::int32_t index) const;
  // The picture the preview shows; the control keeps only a copy of what fits.
  capture::Rgb24Image preview_;
  // The decoder's intermediate raster, kept so that loads reuse its buffer.
  // Shows preview_ as it is now.
  void ShowPreview() noexcept;

  // ---- Save commands ----
  // The folder that OutputFolderEdit names, as the save commands use it.
  std::string OutputFolder() const;
  // A save as the options say at this moment: cut to the screen, framed,
  // in the file type chosen, dated, the capture deleted afterwards.
  convert::JobOptions SaveOptions() const;
  convert::Format SavingFormat() const;
  // The save buttons' captions name the file type chosen.
  void ShowSavingFormat();
  // The engine's picture of a job, shown in the preview as a load would.
  void ShowDecoded(const capture::Rgb24Image& picture) noexcept;
  // Save-all's parts (save_all.cpp).
  struct SaveAllRun;
  bool OutputFolderUsable(const std::string& folder);
  void RunSaveAll(SaveAllRun& run, const std::string& folder);
  void ReportSaveAll(const SaveAllRun& run);

  // ---- Settings file ----
  // One row of the key table with the control it binds (settings_io.cpp).
  struct SettingBinding;
  static std::span<const SettingBinding> SettingBindings();
  // Set by LoadSettings when the settings file is there but cannot be read;
  // SaveSettings then leaves it alone (see settings_io.cpp).
  bool settings_file_unreadable_ = false;
};
