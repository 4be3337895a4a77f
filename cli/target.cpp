#include "cli/target.h"

#include "capture/capture_date.h"
#include "cli/shown.h"
#include "convert/save_engine.h"
#include "sys/file_io.h"
#include "sys/output_folders.h"
#include "text/path_rules.h"

namespace cli {

std::string TargetKey(const std::string& target) {
  std::string key = target;
#ifdef _WIN32
  for (char& c : key) c = text::FoldAscii(c);
#endif
  return key;
}

namespace {

constexpr std::size_t kExtension = 4;  // ".BMP", ".PNG": every target ends in one

// NAME.EXT as NAME-n.EXT.
std::string WithSuffix(const std::string& target, unsigned n) {
  const std::size_t cut = target.size() - kExtension;
  return target.substr(0, cut) + "-" + std::to_string(n) + target.substr(cut);
}

}  // namespace

Targets::Targets(const Options& options) : options_(options) {
  if (options.name_pattern.empty()) return;
  std::string problem;
  pattern_ = ParseNamePattern(options.name_pattern, &problem);
  windows_names_ = sys::TakesOnlyWindowsNames(options.output_dir);
}

std::string Targets::FolderFor(const WorkItem& item) const {
  return item.subfolder.empty() ? options_.output_dir
                                : sys::JoinPath(options_.output_dir, item.subfolder);
}

Targets::Plan Targets::For(const WorkItem& item, capture::CaptureFile* file) {
  Plan plan;
  const std::string folder = FolderFor(item);
  std::string base;
  if (!pattern_) {
    base = convert::TargetPath(folder, item.path, options_.format);
  } else {
    // The fields by the engine's own rules: the name as it names an output,
    // the date as --keep-date gives it.
    const std::string bare = convert::TargetPath({}, item.path, options_.format);
    NameFields fields{bare.substr(0, bare.size() - kExtension), FolderNameOf(item.path), {}};
    if (NeedsDate() && file) fields.date = capture::CaptureDate(*file, item.form);
    const std::optional<std::string> name = ExpandName(*pattern_, fields, windows_names_);
    if (!name) {
      plan.refusal = "no date of its own to name its " + convert::FormatName(options_.format) +
                     " by (--name)";
      return plan;
    }
    // A dot for an extension to replace: the engine's rule ends the name.
    base = convert::TargetPath(folder, *name + ".", options_.format);
  }
  plan.target = base;
  if (options_.collision == Collision::Replace) return plan;
  plan.folder_key = TargetKey(folder);
  plan.base_key = TargetKey(base);
  const Taken& in_folder = taken_[plan.folder_key];
  const auto taken = in_folder.names.find(plan.base_key);
  if (taken == in_folder.names.end()) return plan;
  const std::string why = Shown(base) + " is made from " + Shown(taken->second) + " in this run";
  if (options_.collision == Collision::Fail) {
    plan.target.clear();
    plan.refusal = "its " + convert::FormatName(options_.format) + " name is taken: " + why;
    return plan;
  }
  // The first free suffix in the batch's order: the same names on every run.
  const auto next = in_folder.next_suffix.find(plan.base_key);
  plan.suffix = next == in_folder.next_suffix.end() ? 2 : next->second;
  while (in_folder.names.count(TargetKey(WithSuffix(base, plan.suffix)))) ++plan.suffix;
  plan.target = WithSuffix(base, plan.suffix);
  plan.note = "written as " + Shown(plan.target) + ": " + why;
  return plan;
}

void Targets::Claim(const Plan& plan, const std::string& source) {
  if (options_.collision == Collision::Replace) return;
  Taken& in_folder = taken_[plan.folder_key];
  in_folder.names.emplace(TargetKey(plan.target), source);
  if (plan.suffix != 0) in_folder.next_suffix[plan.base_key] = plan.suffix + 1;
}

void Targets::FolderDone(const WorkItem& end) {
  // The output folder itself also takes the named files and every tree's
  // top: only a mirrored folder is done when its input folder is.
  if (!end.subfolder.empty()) taken_.erase(TargetKey(FolderFor(end)));
}

std::string Targets::MakeFolderFor(const WorkItem& item) {
  if (item.subfolder.empty()) return {};
  const std::string folder = FolderFor(item);
  // A folder's captures come one after another: one check serves them all.
  if (folder != made_) {
    made_problem_ = MakeFolders(item.subfolder);
    made_ = folder;
  }
  return made_problem_;
}

std::string Targets::MakeFolders(const std::string& subfolder) {
  const char separator = sys::PathSeparator();
  std::string parent = options_.output_dir;
  for (std::size_t from = 0; from <= subfolder.size();) {
    std::size_t to = subfolder.find(separator, from);
    if (to == std::string::npos) to = subfolder.size();
    const std::string folder = sys::JoinPath(parent, subfolder.substr(from, to - from));
    from = to + 1;
    if (!sys::IsFolder(folder)) {
      const int error = sys::CreateFolder(folder);
      // Made at this moment by another run is as good as made by this one;
      // either way its name is flushed below before a deletion relies on it.
      if (error != 0 && !sys::IsFolder(folder))
        return "cannot create the folder " + Shown(folder) + ": " + sys::SystemErrorText(error);
      if (const int e = sys::FlushFolders({parent.empty() ? std::string(".") : parent}); e != 0)
        return "cannot flush the new folder " + Shown(folder) + " to disk: " +
               sys::SystemErrorText(e);
    }
    parent = folder;
  }
  return {};
}

}  // namespace cli
