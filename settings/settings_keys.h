// The settings file described once: its name, its keys in the order
// they are read and written, what each reads as when the file gives nothing
// usable, and how each kind of value is stored and read back. The window's
// load and save walk this table row by row; they add only the binding of
// each row to its control.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace settings {

inline constexpr const char* kFileName = "Pelltrim.ini";

// The settings file beside the program. At a drive's root program_dir keeps
// its backslash and the path is used with the two backslashes as formed.
std::string FilePath(std::string_view program_dir);

enum class KeyKind { Text, FolderList, Integer, Boolean, Colour };

// What a key reads as when the file gives it no usable value.
enum class Default {
  ProgramDir,         // the program's folder (a key present with an empty value stays empty)
  NoFolders,          // an empty list
  FirstFolderOrNone,  // 0 when the list read before this key holds a folder, -1 when it is empty
  Zero,               // 0: false for a flag, black for a colour
};

struct KeyDesc {
  const char* section;
  const char* key;
  KeyKind kind;
  Default fallback;
};

enum KeyRow {
  kOutputFolder,
  kCollectionList,
  kNowSelect,
  kDrawFrame,
  kFrameWithin,
  kScreenOnly,
  kFrameColor,
  kAfterClear,
  kAfterDelete,
  // The saves' file type and their date. A file of earlier runs lacks both
  // and reads as BMP and today's date.
  kSavePng,
  kKeepDate,
  kKeyCount
};

inline constexpr KeyDesc kKeys[kKeyCount] = {
    {"Save", "OutputFolder", KeyKind::Text, Default::ProgramDir},
    {"CollFolList", "List", KeyKind::FolderList, Default::NoFolders},
    {"CollFolList", "NowSelect", KeyKind::Integer, Default::FirstFolderOrNone},
    {"Option", "DrawFrame", KeyKind::Boolean, Default::Zero},
    {"Option", "FrameWithin", KeyKind::Boolean, Default::Zero},
    {"Option", "ScreenOnly", KeyKind::Boolean, Default::Zero},
    {"Option", "FrameColor", KeyKind::Colour, Default::Zero},
    {"SaveOption", "AfterClear", KeyKind::Boolean, Default::Zero},
    {"SaveOption", "AfterDelete", KeyKind::Boolean, Default::Zero},
    {"SaveOption", "SavePng", KeyKind::Boolean, Default::Zero},
    {"SaveOption", "KeepDate", KeyKind::Boolean, Default::Zero},
};

// A colour as the swatch holds it, 0x00BBGGRR. A high byte other than 0
// comes only from a hand-edited file; it is kept, so that the file gets the
// value back unchanged.
struct Colour {
  std::uint32_t bgr = 0;
  bool operator==(const Colour&) const = default;
};

// One key's value as its control holds it, by kind: the text (Text), the
// folders (FolderList), the number (Integer), the flag (Boolean) or the
// colour (Colour).
using Value = std::variant<std::string, std::vector<std::string>, std::int32_t, bool, Colour>;

// What a default depends on at the moment its key is read.
struct ReadContext {
  std::string_view program_dir;
  int folder_count = 0;  // folders in the collection list as loaded so far
};

// The text the profile reader is handed as its own default, which it
// returns for a missing file, section or key. Only a text key passes its
// default this way; every other key passes empty text and gets its default
// from the reading rule, so that a missing key and an empty value read alike.
std::string ReaderDefault(const KeyDesc& key, const ReadContext& context);

// The value of a key from the text the profile reader returned (its outer
// quotation marks already dropped): a text as it is, a folder list taken
// apart as comma text, numbers, flags and colours by the integer rule with
// the key's default (a colour's number is its 0x00BBGGRR value taken as
// signed).
Value ReadValue(const KeyDesc& key, std::string_view text, const ReadContext& context);

// The text stored for a value of the key's kind: a text unchanged, a folder
// list as comma text with the quote protection, a number in decimal, a flag
// as "1" or "0", a colour as its 0x00BBGGRR value taken as signed, in
// decimal. A value of another kind raises std::bad_variant_access.
std::string StoredText(const KeyDesc& key, const Value& value);

}  // namespace settings
