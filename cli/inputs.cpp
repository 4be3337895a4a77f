#include "cli/inputs.h"

#include <algorithm>
#include <set>

#include "capture/folder_captures.h"
#include "convert/save_engine.h"
#include "sys/file_io.h"
#include "text/path_rules.h"

namespace cli {

const char kWrongExtension[] = "not a capture file (expected .PDB or .BSV)";
const char kNoCaptureInFolder[] = "no capture here (a folder gives its ZTK*.PDB and ZTK*.BSV files)";

std::string PassedOverText(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " capture file" : " capture files") +
         " passed over (a folder gives only its ZTK*.PDB and ZTK*.BSV files; "
         "name a file to convert it)";
}

namespace {

using Kind = WorkItem::Kind;

// The folder's .PDB and .BSV files that its listing leaves out for their
// names: a user who copied "Photo.PDB" there should hear why it stays.
std::size_t CountPassedOver(const std::string& folder,
                            const std::vector<capture::FolderCandidates::Entry>& taken) {
  std::vector<sys::DirEntry> all;
  if (sys::ListFolderChecked(folder, "*", all) != 0) return 0;
  std::set<std::string> taken_paths;
  for (const auto& e : taken) taken_paths.insert(e.path);
  std::size_t count = 0;
  for (const sys::DirEntry& e : all) {
    if (e.hidden || e.system || e.volume_label || e.directory) continue;
    if (!text::MatchesMask(e.name, "*.pdb") && !text::MatchesMask(e.name, "*.bsv")) continue;
    count += taken_paths.count(sys::JoinPath(folder, e.name)) == 0;
  }
  return count;
}

void CollectFolder(const std::string& folder, std::vector<WorkItem>& items) {
  const capture::FolderCandidates found = capture::ListFolderCandidates(folder);
  if (found.error != 0) {
    // A half-listed folder would be converted in part and reported as
    // failed anyway: it is refused whole.
    items.push_back({folder, Kind::Refused, sys::SystemErrorText(found.error)});
    return;
  }
  if (const std::size_t passed_over = CountPassedOver(folder, found.entries); passed_over != 0)
    items.push_back({folder, Kind::Warning, PassedOverText(passed_over)});
  if (found.entries.empty()) {
    items.push_back({folder, Kind::Warning, kNoCaptureInFolder});
    return;
  }
  // Name order (of the bytes), PDBs before BSVs: outputs, failures and
  // warnings come out the same on every run, whatever order the directory
  // keeps.
  std::vector<capture::FolderCandidates::Entry> entries = found.entries;
  std::stable_sort(entries.begin(), entries.end(), [](const auto& x, const auto& y) {
    return x.form != y.form ? x.form == capture::Form::Pdb : x.path < y.path;
  });
  for (const capture::FolderCandidates::Entry& e : entries)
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
#ifdef _WIN32
    // A device's name is not examined (that would open the device): the
    // engine refuses it by name.
    if (!convert::DeviceNameOf(input).empty()) {
      items.push_back(TakeFile(input));
      continue;
    }
#endif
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
