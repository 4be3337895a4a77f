/*
 * Both dialogs pass their public fields through the owning form's dialogs seam and write the
 * answer back only when the user confirmed, so a cancelled Execute leaves every field as it was.
 */
#include "toolkit/dialog_components.h"

#include "toolkit/form.h"

namespace toolkit {

bool SavePictureDialog::Execute() {
  SavePictureRequest request{InitialDir, FileName, DefaultExt, Filter, FilterIndex};
  std::optional<SavedPicture> chosen = owner_->GetDialogs().SavePicture(owner_->Handle(), request);
  if (!chosen) return false;
  FileName = chosen->path;
  FilterIndex = chosen->filter_index;
  return true;
}

bool ColorDialog::Execute() {
  std::optional<std::uint32_t> chosen = owner_->GetDialogs().PickColor(owner_->Handle(), Color);
  if (!chosen) return false;
  Color = *chosen;
  return true;
}

}  // namespace toolkit
