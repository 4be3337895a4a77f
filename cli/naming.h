// Output names from a pattern (--name): the capture's name, the date and
// time it was taken and the name of its folder, each where the pattern asks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cli {

struct NamePattern {
  enum class Field { Text, Name, Date, Time, Folder };
  struct Piece {
    Field field = Field::Text;
    std::string text;  // Text: the characters themselves
  };
  std::vector<Piece> pieces;
  bool UsesDate() const;
};

// "{name}", "{date}", "{time}" and "{folder}" among other characters.
// Nothing, and *problem the reason, for a pattern that makes an empty name,
// one that names a folder (a separator in it, or dots alone), and one with
// a brace that opens no field of these four.
std::optional<NamePattern> ParseNamePattern(const std::string& text, std::string* problem);

struct NameFields {
  std::string name;    // the capture's name without its extension
  std::string folder;  // the name of the folder it lies in
  // The capture's own date, nanoseconds since 1970-01-01 UTC (as
  // capture::CaptureDate gives it): {date} and {time} in local time.
  std::optional<std::int64_t> date;
};

// The output's name without its extension, every character that a name
// cannot hold (on a file system of Windows' rules when windows_names, else
// the separator) as '_'. Nothing when the pattern uses the date and fields
// has none that this machine's calendar can place.
std::optional<std::string> ExpandName(const NamePattern& pattern, const NameFields& fields,
                                      bool windows_names);

// The name of the folder path lies in, also when the path says it as "." or
// "..": the last component of the folder it names; empty for a root.
std::string FolderNameOf(const std::string& path);

}  // namespace cli
