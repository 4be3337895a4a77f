#include "cli/inputs.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "capture/folder_captures.h"
#include "convert/save_engine.h"
#include "sys/file_io.h"

namespace cli {

const char kWrongExtension[] = "not a capture file (expected .PDB or .BSV)";
const char kNoCaptureInFolder[] = "no capture here (a folder gives its ZTK*.PDB and ZTK*.BSV files)";

std::string PassedOverText(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " capture file" : " capture files") +
         " passed over (a folder gives only its ZTK*.PDB and ZTK*.BSV files; "
         "name a file to convert it)";
}

std::string FolderWarning(const WorkItem& end, bool yielded_capture) {
  std::string text;
  if (end.passed_over != 0)
    text = (yielded_capture ? "" : "no capture here: ") + PassedOverText(end.passed_over);
  // A folder of sub-folders alone needs no word: they speak for themselves.
  else if (!yielded_capture && !end.has_subfolders)
    text = kNoCaptureInFolder;
  if (end.links != 0) {
    if (!text.empty()) text += "; ";
    text += std::to_string(end.links) +
            (end.links == 1 ? " link to a folder not followed" : " links to folders not followed");
  }
  return text;
}

namespace {

using Kind = WorkItem::Kind;
using Entry = capture::FolderCandidates::Entry;

WorkItem Item(std::string path, Kind kind, std::string text = {},
              capture::Form form = capture::Form::Pdb, std::string subfolder = {}) {
  WorkItem item;
  item.path = std::move(path);
  item.kind = kind;
  item.text = std::move(text);
  item.form = form;
  item.subfolder = std::move(subfolder);
  return item;
}

// Whether path names the file (or folder) of that identity.
bool IsFile(const std::string& path, const sys::FileId& id) {
  const std::optional<sys::FileInfo> info = sys::InfoOf(path);
  return info && info->id == id;
}

WorkItem TakeFile(const std::string& path) {
  const std::optional<capture::Form> form = capture::FormOfName(path);
  if (!form) return Item(path, Kind::Refused, kWrongExtension);
  return Item(path, Kind::Convert, {}, *form);
}

}  // namespace

struct Inputs::Walk {
  // One folder's sub-folders, in name order, still to be walked.
  struct Level {
    std::string folder, subfolder;
    std::vector<std::string> names;
    std::size_t next = 0;
  };

  // Lists folder: its captures to give out, then its end; false with
  // refusal set when it cannot be listed.
  bool List(const std::string& folder, const std::string& subfolder, WorkItem& refusal);

  std::vector<std::string> inputs;
  std::size_t next_input = 0;
  bool recursive = false;
  std::optional<sys::FileId> output;  // the output folder, when a walk may meet it
  // The folder being given out.
  std::vector<Entry> entries;
  std::size_t next_entry = 0;
  std::string subfolder;
  WorkItem end;
  bool end_due = false;
  std::vector<Level> levels;  // from the folder given down to the one being walked
};

bool Inputs::Walk::List(const std::string& folder, const std::string& below, WorkItem& refusal) {
  capture::FolderCandidates found = capture::ListFolderCandidates(folder);
  if (found.error != 0) {
    // A half-listed folder would be converted in part and reported as
    // failed anyway: it is refused whole.
    refusal = Item(folder, Kind::Refused, sys::SystemErrorText(found.error));
    return false;
  }
  // Name order (of the bytes), PDBs before BSVs: outputs, failures and
  // warnings come out the same on every run, whatever order the directory
  // keeps.
  entries = std::move(found.entries);
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& x, const Entry& y) {
    return x.form != y.form ? x.form == capture::Form::Pdb : x.path < y.path;
  });
  next_entry = 0;
  subfolder = below;
  end = Item(folder, Kind::FolderEnd, {}, capture::Form::Pdb, below);
  end_due = true;

  // One more listing tells the .PDB and .BSV files left out for their names
  // (a user who copied "Photo.PDB" there should hear why it stays) and the
  // sub-folders.
  std::vector<sys::DirEntry> all;
  if (sys::ListFolderChecked(folder, "*", all) != 0) return true;
  std::vector<std::string> taken;
  for (const Entry& e : entries) taken.push_back(e.path);
  std::sort(taken.begin(), taken.end());
  Level level{folder, below, {}, 0};
  for (const sys::DirEntry& e : all) {
    if (e.hidden || e.system || e.volume_label) continue;
    if (e.directory) {
      if (!recursive) continue;
      if (e.link) {
        ++end.links;
        continue;
      }
      level.names.push_back(e.name);
    } else if (capture::FormOfName(e.name)) {
      const std::string path = sys::JoinPath(folder, e.name);
      end.passed_over += !std::binary_search(taken.begin(), taken.end(), path);
    }
  }
  if (!level.names.empty()) {
    std::sort(level.names.begin(), level.names.end());
    end.has_subfolders = true;
    levels.push_back(std::move(level));
  }
  return true;
}

Inputs::Inputs(std::vector<std::string> inputs, bool recursive, const std::string& output)
    : walk_(std::make_unique<Walk>()) {
  walk_->inputs = std::move(inputs);
  walk_->recursive = recursive;
  if (recursive) {
    if (const auto info = sys::InfoOf(output.empty() ? std::string(".") : output))
      walk_->output = info->id;
  }
}

Inputs::~Inputs() = default;

bool Inputs::MoreInputs() const { return walk_->next_input < walk_->inputs.size(); }

bool Inputs::Next(WorkItem& item) {
  Walk& w = *walk_;
  for (;;) {
    if (w.next_entry < w.entries.size()) {
      Entry& e = w.entries[w.next_entry++];
      item = Item(std::move(e.path), Kind::Found, {}, e.form, w.subfolder);
      return true;
    }
    if (w.end_due) {
      w.end_due = false;
      w.entries.clear();
      item = std::move(w.end);
      return true;
    }
    if (!w.levels.empty()) {
      Walk::Level& level = w.levels.back();
      if (level.next == level.names.size()) {
        w.levels.pop_back();
        continue;
      }
      // Copies: the listing below may add a level and move this one.
      const std::string name = level.names[level.next++];
      const std::string folder = sys::JoinPath(level.folder, name);
      const std::string below = sys::JoinPath(level.subfolder, name);
      // The output folder is passed over, by its identity: any spelling
      // of it, also through a link above it.
      if (w.output && IsFile(folder, *w.output)) continue;
      if (!w.List(folder, below, item)) return true;
      continue;
    }
    if (w.next_input == w.inputs.size()) return false;
    const std::string& input = w.inputs[w.next_input++];
#ifdef _WIN32
    // A device's name is not examined (that would open the device): the
    // engine refuses it by name.
    if (!convert::DeviceNameOf(input).empty()) {
      item = TakeFile(input);
      return true;
    }
#endif
    int error = 0;
    if (!sys::InfoOf(input, &error)) {
      item = Item(input, Kind::Refused,
                  error != 0 ? sys::SystemErrorText(error) : "cannot be examined");
      return true;
    }
    if (!sys::IsFolder(input)) {
      item = TakeFile(input);
      return true;
    }
    if (!w.List(input, {}, item)) return true;
  }
}

}  // namespace cli
