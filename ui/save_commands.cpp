// The main window: save one, the output folder, the options of both saves
// (the file type, the date, the frame) and the frame colour. Save-all is
// save_all.cpp.
//
// Every file goes to disk through the save engine (convert::Batch), as the
// command line's do: the window describes each source once and takes its
// one outcome. Reading, decoding, the crop, the frame, the file type and the
// date are the engine's alone; the preview shows the picture the engine
// decoded. Save-one is a batch of one.
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "capture/capture_file.h"
#include "convert/save_engine.h"
#include "text/path_rules.h"
#include "toolkit/dialogs.h"
#include "ui/main_window.h"

namespace {

// The save dialog's second file type writes PNG. An extension the name
// carries (typed, or put there by the dialog for the chosen type) decides
// between the two; any other name takes the chosen type.
convert::Format SavedFormat(const std::string& path, int filter_index) {
  const std::string ext = text::ExtensionOf(path, text::SystemLeadByte());
  if (text::EqualsFolded(ext, ".png")) return convert::Format::Png;
  if (text::EqualsFolded(ext, ".bmp")) return convert::Format::Bmp;
  return filter_index == 2 ? convert::Format::Png : convert::Format::Bmp;
}

}  // namespace

std::string MainWindow::OutputFolder() const {
  return text::ResolveFolder(OutputFolderEdit.Text(), program_dir_, text::SystemLeadByte());
}

void MainWindow::SaveOneBtnClick(toolkit::Object* /*Sender*/) {
  const std::int32_t selected = FileListBox.ItemIndex();
  if (selected < 0) {
    GetDialogs().Beep(MB_OK);
    return;
  }
  const std::string source = EntryAt(selected);
  const bool png = SavingFormat() == convert::Format::Png;
  SaveBmpDialog.InitialDir = OutputFolder();
  SaveBmpDialog.FileName = text::OutputName(source, png ? ".PNG" : ".BMP", text::SystemLeadByte());
  SaveBmpDialog.DefaultExt = png ? "png" : "bmp";
  SaveBmpDialog.FilterIndex = png ? 2 : 1;
  if (!SaveBmpDialog.Execute()) return;
  const std::string target = SaveBmpDialog.FileName;
  convert::JobOptions options = SaveOptions();
  options.format = SavedFormat(target, SaveBmpDialog.FilterIndex);

  // From here on a failure ends the command silently, leaving things as
  // they are at that moment; only a refusal to replace another picture's
  // file beeps, since nothing else would tell the user that it was not
  // saved.
  std::optional<convert::Outcome> outcome;
  {
    convert::BatchSettings settings;
    settings.on_settled = [&outcome](const convert::Outcome& o) { outcome = o; };
    settings.on_decoded = [this](std::size_t, const capture::Rgb24Image& picture) { ShowDecoded(picture); };
    settings.store = file_store_;
    convert::Batch batch(std::move(settings));
    batch.Add(convert::OpenSource(source, capture::FormOfName(source), target), options);
    batch.Finish();
  }
  if (!outcome) return;
  if (outcome->status != convert::Status::Saved || convert::CountsAsFailed(*outcome)) {
    if (outcome->reason == convert::Reason::TargetDiffers) GetDialogs().Beep(MB_OK);
    return;
  }
  // With the delete option the engine has deleted the capture file, or
  // kept it for a reason of its own; the entry goes either way.
  if (SaveAfterDeleteCB.Checked() || SaveAfterClearCB.Checked()) RemoveFileEntry(FileListBox.ItemIndex());
}

void MainWindow::OutputFolderButtonClick(toolkit::Object* /*Sender*/) {
  // An empty name confirmed raises here and the exception goes on to the
  // standard error box; OutputFolderEdit keeps its text.
  std::optional<std::string> folder = toolkit::SelectDirectory(GetDialogs(), Handle(), OutputFolderEdit.Text());
  if (folder) OutputFolderEdit.SetText(*folder);
}

void MainWindow::SavingFormatClick(toolkit::Object* /*Sender*/) { ShowSavingFormat(); }

convert::Format MainWindow::SavingFormat() const {
  return SavePngRB.Checked() ? convert::Format::Png : convert::Format::Bmp;
}

void MainWindow::ShowSavingFormat() {
  const bool png = SavingFormat() == convert::Format::Png;
  SaveOneBtn.SetCaption(png ? "It saves by PNG..." : "It saves by BMP...");
  SaveAllBtn.SetCaption(png ? "All are saved by PNG" : "All are saved by BMP");
}

convert::JobOptions MainWindow::SaveOptions() const {
  convert::JobOptions options;
  if (SaveOnFrameCB.Checked()) {
    options.frame = FrameWithinCB.Checked() ? convert::Frame::Inside : convert::Frame::Outside;
    // A colour with a non-zero high byte comes only from a hand-edited
    // settings file; the frame takes its low three bytes as blue, green and
    // red, as the swatch paints it. The swatch keeps the value as read, so
    // the settings file gets it back unchanged.
    options.frame_color = FrameColorShape.BrushColor() & 0x00FFFFFFu;
  }
  // A negative or zero screen row count leaves no rows at all: the save
  // goes on and writes an empty file (the engine then keeps its capture).
  options.screen_only = SaveOnScrOnlyCB.Checked();
  options.delete_source = SaveAfterDeleteCB.Checked();
  options.keep_date = KeepDateCB.Checked();
  options.format = SavingFormat();
  return options;
}

void MainWindow::FrameColorShapeMouseUp(toolkit::Object* /*Sender*/, toolkit::MouseButton /*Button*/,
                                        toolkit::ShiftState /*Shift*/, int /*X*/, int /*Y*/) {
  FrameColorDialog.Color = FrameColorShape.BrushColor();
  if (FrameColorDialog.Execute()) FrameColorShape.SetBrushColor(FrameColorDialog.Color);
}
