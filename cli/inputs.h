// Turns the command line's files and folders into the list of captures to
// convert, the way the window takes dropped files and collects folders.
#pragma once

#include <string>
#include <vector>

namespace cli {

struct WorkItem {
  std::string path;
  // Why the file was refused at intake; empty when it is to be converted.
  std::string refused;
};

// A folder contributes its "ZTK*.PDB" captures, then its "ZTK*.BSV"
// captures, in the order the system lists them; hidden, system,
// volume-label and folder entries are skipped, and an entry that fails its
// content test is passed over, as the collect command does. A file is taken
// by its extension ("*.pdb" or "*.bsv", any case) and the matching content
// test; a file that fails is kept in the list with its reason, so that it
// is reported and counted in its place.
std::vector<WorkItem> CollectInputs(const std::vector<std::string>& inputs);

}  // namespace cli
