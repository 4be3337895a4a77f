// Turns the command line's files and folders into the list of captures to
// convert, the way the window takes dropped files and collects folders.
#pragma once

#include <string>
#include <vector>

namespace cli {

struct WorkItem {
  enum class Kind {
    Convert,  // a capture to convert
    Refused,  // a failure at intake: text says why
    Warning,  // nothing to convert, and the user should know: text says why
  };
  std::string path;
  Kind kind = Kind::Convert;
  std::string text;
};

// A folder contributes its "ZTK*.PDB" captures, then its "ZTK*.BSV"
// captures, in the order the system lists them; hidden, system,
// volume-label and folder entries are skipped, and an entry that fails its
// content test is passed over, as the collect command does. A folder that
// cannot be listed is one refusal with the system's cause; a folder that
// yields no capture gives a warning.
//
// A file is taken by its extension (".pdb" or ".bsv", any case) and the
// matching content test. A path that names nothing is refused with the
// system's cause, a file of another extension or content with a plain
// reason, each in its place. A capture that exists but cannot be opened is
// handed on: reading it reports the system's cause.
std::vector<WorkItem> CollectInputs(const std::vector<std::string>& inputs);

// Reasons given at intake.
extern const char kWrongExtension[];
extern const char kNotAPdbCapture[];
extern const char kNotABsvCapture[];
extern const char kNoCaptureInFolder[];

}  // namespace cli
