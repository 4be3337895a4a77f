// Turns the command line's files and folders into the list of captures to
// convert, the way the window takes dropped files and collects folders.
#pragma once

#include <cstddef>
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
    // After a folder's Found entries: when none of them was a capture, a
    // warning (text) for the folder.
    FolderEnd,
    Refused,  // a failure at intake: text says why
    Warning,  // nothing to convert, and the user should know: text says why
  };
  std::string path;
  Kind kind = Kind::Convert;
  std::string text;
  // Convert, Found: the form it is taken as, its content test and its
  // reading alike (by its extension, or by the pattern that found it).
  capture::Form form = capture::Form::Pdb;
};

// A folder contributes its "ZTK*.PDB" entries, then its "ZTK*.BSV" entries,
// each group in the byte order of the names; hidden, system, volume-label and
// folder entries are skipped. Each is Found: an entry that fails its content
// test is passed over, as the collect command does, when it is opened for
// converting (one open a capture). A folder that cannot be listed is one
// refusal with the system's cause; a folder that yields no capture gives a
// warning (at once when nothing matches, else at its FolderEnd). Its other
// .PDB and .BSV files give one warning first (PassedOverText).
//
// A file is taken by its extension (".pdb" or ".bsv", any case); the
// matching content test follows when it is opened for converting, and a file
// of other content then fails as no capture. A path that names nothing is refused with the system's
// cause, a file of another extension with a plain reason, each in its place.
// A capture that exists but cannot be opened is handed on: reading it
// reports the system's cause.
std::vector<WorkItem> CollectInputs(const std::vector<std::string>& inputs);

// Reasons given at intake.
extern const char kWrongExtension[];
extern const char kNoCaptureInFolder[];
// The warning for a folder's count of .PDB and .BSV files not named ZTK*.
std::string PassedOverText(std::size_t count);

}  // namespace cli
