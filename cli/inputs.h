// Turns the command line's files and folders into the captures to convert,
// the way the window takes dropped files and collects folders, one folder
// at a time: a tree of any size is walked in the memory of its largest
// folder and of the folders above it.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "capture/capture_file.h"

namespace cli {

struct WorkItem {
  enum class Kind {
    // A capture to convert: named on the command line, its content is
    // tested when it is opened for converting; failing that test fails it
    // (convert::Reason::NotACapture).
    Convert,
    // A folder's entry: converted when its content test passes, else passed
    // over without a word (also when it cannot be opened).
    Found,
    // After a folder's Found entries: FolderWarning says what the user
    // should hear of the folder, given whether it yielded a capture.
    FolderEnd,
    Refused,  // a failure at intake: text says why
  };
  std::string path;
  Kind kind = Kind::Convert;
  std::string text;
  // Convert, Found: the form it is taken as, its content test and its
  // reading alike (by its extension, or by the pattern that found it).
  capture::Form form = capture::Form::Pdb;
  // Convert, Found, FolderEnd: where its output goes below the output
  // folder, as its folder lies below the folder given on the command line
  // (empty: the output folder itself).
  std::string subfolder;
  // FolderEnd: the folder's .PDB and .BSV files not named ZTK*, and its
  // links to folders, which a walk does not follow.
  std::size_t passed_over = 0;
  std::size_t links = 0;
  bool has_subfolders = false;  // FolderEnd: its sub-folders are walked next
};

// A folder contributes its "ZTK*.PDB" entries, then its "ZTK*.BSV" entries,
// each group in the byte order of the names; hidden, system, volume-label and
// folder entries are skipped. Each is Found: an entry that fails its content
// test is passed over, as the collect command does, when it is opened for
// converting (one open a capture). A folder that cannot be listed is one
// refusal with the system's cause. Its FolderEnd follows its entries.
//
// Walking (recursive), each folder's sub-folders follow its FolderEnd, in
// the byte order of their names, each with its own sub-folders before the
// next (depth first); hidden and system folders are skipped, and a link to
// a folder is counted, never followed.
//
// A file is taken by its extension (".pdb" or ".bsv", any case); the
// matching content test follows when it is opened for converting, and a file
// of other content then fails as no capture. A path that names nothing is
// refused with the system's cause, a file of another extension with a plain
// reason, each in its place. A capture that exists but cannot be opened is
// handed on: reading it reports the system's cause.
class Inputs {
 public:
  // A walk passes over the output folder (output, "" the current one) where
  // it meets it: a tree that holds its own outputs is not walked into them.
  Inputs(std::vector<std::string> inputs, bool recursive, const std::string& output = {});
  ~Inputs();
  Inputs(const Inputs&) = delete;
  Inputs& operator=(const Inputs&) = delete;

  // The next item in order; false after the last.
  bool Next(WorkItem& item);
  // Whether inputs of the command line remain beyond the one being walked.
  bool MoreInputs() const;

 private:
  struct Walk;
  std::unique_ptr<Walk> walk_;
};

// Reasons given at intake.
extern const char kWrongExtension[];
extern const char kNoCaptureInFolder[];
// The warning for a folder's count of .PDB and .BSV files not named ZTK*.
std::string PassedOverText(std::size_t count);
// The one warning of a folder at its end (empty: none): that it yielded no
// capture, the files it passed over for their names, the links to folders
// it did not follow.
std::string FolderWarning(const WorkItem& end, bool yielded_capture);

}  // namespace cli
