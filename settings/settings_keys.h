// The settings file's keys, once, in the order they are read and written.
#pragma once

namespace settings {

inline constexpr const char* kFileName = "Pelltrim.ini";

enum class KeyKind { Text, FolderList, Integer, Boolean, Colour };

struct KeySpec {
  const char* section;
  const char* key;
  KeyKind kind;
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
  kKeyCount
};

inline constexpr KeySpec kKeys[kKeyCount] = {
    {"Save", "OutputFolder", KeyKind::Text},
    {"CollFolList", "List", KeyKind::FolderList},
    {"CollFolList", "NowSelect", KeyKind::Integer},
    {"Option", "DrawFrame", KeyKind::Boolean},
    {"Option", "FrameWithin", KeyKind::Boolean},
    {"Option", "ScreenOnly", KeyKind::Boolean},
    {"Option", "FrameColor", KeyKind::Colour},
    {"SaveOption", "AfterClear", KeyKind::Boolean},
    {"SaveOption", "AfterDelete", KeyKind::Boolean},
};

}  // namespace settings
