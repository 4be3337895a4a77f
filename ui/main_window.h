// The main window, TForm1. One class whose members are defined across the
// files of ui/, one concern each:
//   main_window.cpp        construction, life cycle, Exit, about box, message dispatch
//   main_window_layout.cpp the layout table
//   file_list.cpp          the file list and the preview
//   drop_intake.cpp        dropped files
//   save_commands.cpp      save one, save all, output folder, framed save, crop, frame colour
//   collection.cpp         the collection folders
//   settings_io.cpp        the settings file
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "capture/rgb24_image.h"
#include "toolkit/controls.h"
#include "toolkit/dialog_components.h"
#include "toolkit/form.h"
#include "toolkit/string_list.h"

namespace convert {
struct JobOptions;
struct Outcome;
}  // namespace convert

// What a test may set before the window's create handler runs; the program
// uses the defaults.
struct TForm1Setup {
  // The folder taken for ProgramDir; empty: the executable's folder.
  std::string program_dir;
  // The dialogs seam; nullptr: the application's.
  toolkit::Dialogs* dialogs = nullptr;
  // The platform family; nothing: as the system reports it.
  std::optional<bool> platform_is_nt;
};

class TForm1 : public toolkit::Form {
 public:
  TForm1();
  explicit TForm1(const TForm1Setup& setup);
  ~TForm1() override;

  // The window and its controls, in creation order.
  static const toolkit::FormSpec& WindowLayout();
  static std::span<const toolkit::ControlSpec> Layout();

  // ---- The components of the layout, in declaration order ----
  toolkit::Image Image1{this, "Image1"};
  toolkit::Shape Shape1{this, "Shape1"};
  toolkit::ListBox ListBox1{this, "ListBox1"};
  toolkit::SpeedButton SaveOneBtn{this, "SaveOneBtn"};
  toolkit::SpeedButton SaveAllBtn{this, "SaveAllBtn"};
  toolkit::Label Label1{this, "Label1"};
  toolkit::Label Label2{this, "Label2"};
  toolkit::Button Button1{this, "Button1"};
  toolkit::SpeedButton ListClearBtn{this, "ListClearBtn"};
  toolkit::SavePictureDialog SavePictureDialog1{this};
  toolkit::Edit Edit1{this, "Edit1"};
  toolkit::Label Label3{this, "Label3"};
  toolkit::SpeedButton SpeedButton4{this, "SpeedButton4"};
  toolkit::Label Label4{this, "Label4"};
  toolkit::Label Label5{this, "Label5"};
  toolkit::CheckBox SaveAfterClearCB{this, "SaveAfterClearCB"};
  toolkit::SpeedButton OneClearBtn{this, "OneClearBtn"};
  toolkit::SpeedButton SpeedButton1{this, "SpeedButton1"};
  toolkit::Label Label6{this, "Label6"};
  toolkit::GroupBox GroupBox1{this, "GroupBox1"};
  toolkit::CheckBox SaveOnFrameCB{this, "SaveOnFrameCB"};
  toolkit::CheckBox FrameWithinCB{this, "FrameWithinCB"};
  toolkit::Shape FrameColorShape{this, "FrameColorShape"};
  toolkit::Bevel Bevel1{this, "Bevel1"};
  toolkit::ColorDialog ColorDialog1{this};
  toolkit::CheckBox SaveOnScrOnlyCB{this, "SaveOnScrOnlyCB"};
  toolkit::Label Label7{this, "Label7"};
  toolkit::ComboBox ComboBox1{this, "ComboBox1"};
  toolkit::SpeedButton AddCollectListBtn{this, "AddCollectListBtn"};
  toolkit::SpeedButton CollectBtn{this, "CollectBtn"};
  toolkit::CheckBox SaveAfterDeleteCB{this, "SaveAfterDeleteCB"};
  toolkit::SpeedButton DeleteCollectListBtn{this, "DeleteCollectListBtn"};
  toolkit::Label Label8{this, "Label8"};
  toolkit::Label Label9{this, "Label9"};

  // ---- The window's state ----
  // Full paths of the listed capture files, index for index with ListBox1.
  std::unique_ptr<toolkit::StringList> FileList;
  // Rows of the preview picture that belong to the device screen.
  std::int32_t ScreenRows = 0;
  // The executable's folder, no trailing backslash except at a drive's root.
  std::string ProgramDir;

  // ---- Life cycle, Exit, about box (main_window.cpp) ----
  void FormCreate(toolkit::Object* Sender);
  void FormDestroy(toolkit::Object* Sender);
  void Button1Click(toolkit::Object* Sender);
  void SpeedButton1Click(toolkit::Object* Sender);

  // ---- File list and preview (file_list.cpp) ----
  void AddFileEntry(const std::string& path);
  void RemoveFileEntry(std::int32_t index);
  void ClearFileList();
  bool LoadPreview(const std::string& path);
  void ListBox1Click(toolkit::Object* Sender);
  void ListClearBtnClick(toolkit::Object* Sender);
  void OneClearBtnClick(toolkit::Object* Sender);
  // The preview picture (what Image1 holds).
  const capture::Rgb24Image& PreviewPicture() const { return Image1.Picture(); }

  // ---- Dropped files (drop_intake.cpp) ----
  void WMDropFiles(toolkit::Message& Msg);
  // NT family or not: read once at start-up, settable by tests.
  bool PlatformIsNT() const { return platform_is_nt_; }
  void SetPlatformIsNT(bool nt) { platform_is_nt_ = nt; }

  // ---- Save commands, framed save, crop, frame colour (save_commands.cpp) ----
  void SaveOneBtnClick(toolkit::Object* Sender);
  void SaveAllBtnClick(toolkit::Object* Sender);
  void SpeedButton4Click(toolkit::Object* Sender);
  void DeleteSourceFile(std::int32_t index);
  bool SaveFramedBitmap(const capture::Rgb24Image& picture, const std::string& path);
  void CropToScreenRows();
  // Writes picture as a BMP file; raises toolkit::Exception when the file
  // cannot be created or written. Inside a save command both saves hand the
  // picture to the command's batch (what fails at once fails here; the rest
  // is settled when the batch finishes); on their own, each is a batch of one.
  void WriteBmpFile(const capture::Rgb24Image& picture, const std::string& path);
  void FrameColorShapeMouseUp(toolkit::Object* Sender, toolkit::MouseButton Button,
                              toolkit::ShiftState Shift, int X, int Y);

  // ---- Collection folders (collection.cpp) ----
  void AddCollectListBtnClick(toolkit::Object* Sender);
  void CollectBtnClick(toolkit::Object* Sender);
  void DeleteCollectListBtnClick(toolkit::Object* Sender);

  // ---- Settings file (settings_io.cpp) ----
  void LoadSettings();
  void SaveSettings();

 protected:
  void DoCreate() override;
  void DoDestroy() override;
  // WM_DROPFILES goes to WMDropFiles, everything else to Form::Dispatch.
  void Dispatch(toolkit::Message& msg) override;

 private:
  void Init(const TForm1Setup& setup);

  bool platform_is_nt_ = true;

  // ---- File list and preview: private state ----
  // The decoder's intermediate raster, kept so that loads reuse its buffer.
  capture::Rgb24Image scratch_;

  // ---- Save commands: private state (filled by the save work) ----
  // The running save command's batch and counts (save_commands.cpp); set
  // only while a command runs, so no batch outlives its command.
  struct SaveRun;
  SaveRun* save_run_ = nullptr;
  // The folder that Edit1 names, as the save commands use it.
  std::string OutputFolder() const;
  // Hands a picture to the running command's batch, or to a batch of one.
  convert::Outcome HandToBatch(const capture::Rgb24Image& picture, const std::string& target,
                               const convert::JobOptions& options);

  // ---- Collection folders: private state (filled by the collection work) ----

  // ---- Settings file: private state (filled by the settings work) ----
  // Set by LoadSettings when the settings file is there but cannot be read;
  // SaveSettings then leaves it alone (see settings_io.cpp).
  bool settings_file_unreadable_ = false;
};
