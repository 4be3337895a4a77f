#include "cli/inputs.h"

#include "capture/folder_captures.h"
#include "sys/file_io.h"
#include "text/path_rules.h"

namespace cli {

const char kWrongExtension[] = "not a capture file (expected .PDB or .BSV)";
const char kNoCaptureInFolder[] = "no capture here (a folder gives its ZTK*.PDB and ZTK*.BSV files)";

namespace {

using Kind = WorkItem::Kind;

void CollectFolder(const std::string& folder, std::vector<WorkItem>& items) {
  const capture::FolderCandidates found = capture::ListFolderCandidates(folder);
  if (found.error != 0) {
    // A half-listed folder would be converted in part and reported as
    // failed anyway: it is refused whole.
    items.push_back({folder, Kind::Refused, sys::SystemErrorText(found.error)});
    return;
  }
  if (found.entries.empty()) {
    items.push_back({folder, Kind::Warning, kNoCaptureInFolder});
    return;
  }
  for (const capture::FolderCandidates::Entry& e : found.entries)
    items.push_back({e.path, Kind::Found, {}, e.form});
  items.push_back({folder, Kind::FolderEnd, kNoCaptureInFolder});
}

WorkItem TakeFile(const std::string& path) {
  const bool pdb = text::MatchesMask(path, "*.pdb");
  if (!pdb && !text::MatchesMask(path, "*.bsv")) return {path, Kind::Refused, kWrongExtension};
  return {path, Kind::Convert, {}, pdb ? capture::Form::Pdb : capture::Form::Bsv};
}

}  // namespace

std::vector<WorkItem> CollectInputs(const std::vector<std::string>& inputs) {
  std::vector<WorkItem> items;
  for (const std::string& input : inputs) {
    int error = 0;
    if (!sys::InfoOf(input, &error))
      items.push_back({input, Kind::Refused,
                       error != 0 ? sys::SystemErrorText(error) : "cannot be examined"});
    else if (sys::IsFolder(input))
      CollectFolder(input, items);
    else
      items.push_back(TakeFile(input));
  }
  return items;
}

}  // namespace cli
