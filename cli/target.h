// Where each output of one pelltrim-cli run goes: its folder (mirrored below
// the output folder for a walked tree), its name (the capture's, or the
// --name pattern's), and what a name that an earlier job of the run has
// already taken does (--collision).
#pragma once

#include <map>
#include <optional>
#include <string>

#include "capture/capture_file.h"
#include "cli/inputs.h"
#include "cli/naming.h"
#include "cli/options.h"

namespace cli {

// A text equal for two targets of one run exactly when they name one file by
// their texts: on Windows the file system folds letter case, on POSIX not.
std::string TargetKey(const std::string& target);

class Targets {
 public:
  // options must outlive this.
  explicit Targets(const Options& options);

  // Whether a name needs its capture open: the pattern names its date.
  bool NeedsDate() const { return pattern_ && pattern_->UsesDate(); }

  struct Plan {
    std::string target;   // the output's path; empty when refused
    std::string refusal;  // why the job fails instead
    std::string note;     // a warning the user should have (a suffix chosen)
    std::string folder_key;  // its folder, as a key
    std::string base_key;  // the name before its suffix, as a key
    unsigned suffix = 0;  // 0: none
  };
  // The output of item, with file its capture open where NeedsDate (else
  // unused, and may be null). Nothing is taken until Claim.
  Plan For(const WorkItem& item, capture::CaptureFile* file);
  // plan's name belongs to source for the rest of the run.
  void Claim(const Plan& plan, const std::string& source);
  // The folder end's output folder receives nothing more in this run: its
  // names are let go, so that a tree costs the memory of one folder.
  void FolderDone(const WorkItem& end);

  // Makes the folder of item's output where it is missing, each folder made
  // flushed in its parent, so that a capture is deleted only once the name
  // of its output's folder is durable too. Empty, or why it could not.
  std::string MakeFolderFor(const WorkItem& item);

 private:
  std::string FolderFor(const WorkItem& item) const;
  std::string MakeFolders(const std::string& subfolder);

  const Options& options_;
  std::optional<NamePattern> pattern_;
  bool windows_names_ = false;
  // The names this run has taken, by output folder.
  struct Taken {
    std::map<std::string, std::string> names;  // target key -> the capture it is made from
    std::map<std::string, unsigned> next_suffix;  // name key -> the next suffix to try
  };
  std::map<std::string, Taken> taken_;  // folder key -> its names
  std::string made_, made_problem_;  // the folder made (or found) last, and its outcome
};

}  // namespace cli
