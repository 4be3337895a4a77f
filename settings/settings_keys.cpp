/*
 * Converts each setting between its stored text and its typed value, with the key's kind choosing
 * the rule in both directions. One numeric default depends on the folder count in the context, so
 * the folder list has to be read and counted before that number.
 */
#include "settings/settings_keys.h"

#include "settings/comma_text.h"

namespace settings {

namespace {

std::int32_t NumberDefault(Default fallback, const ReadContext& context) {
  if (fallback == Default::FirstFolderOrNone) return context.folder_count > 0 ? 0 : -1;
  return 0;
}

}  // namespace

std::string FilePath(std::string_view program_dir) {
  std::string path(program_dir);
  path += '\\';
  path += kFileName;
  return path;
}

std::string ReaderDefault(const KeyDesc& key, const ReadContext& context) {
  if (key.fallback == Default::ProgramDir) return std::string(context.program_dir);
  return {};
}

Value ReadValue(const KeyDesc& key, std::string_view text, const ReadContext& context) {
  switch (key.kind) {
    case KeyKind::Text:
      return std::string(text);
    case KeyKind::FolderList:
      return ReadCommaText(text);
    case KeyKind::Integer:
      return ReadInteger(text, NumberDefault(key.fallback, context));
    case KeyKind::Colour:
      // The cast keeps the bits: a stored -1 becomes 0xFFFFFFFF, which StoredText writes as -1
      // again.
      return Colour{static_cast<std::uint32_t>(ReadInteger(text, NumberDefault(key.fallback, context)))};
    case KeyKind::Boolean:
      return ReadBoolean(text, NumberDefault(key.fallback, context) != 0);
  }
  // Reached only by a kind outside the enumeration, since each enumerator returns above.
  return std::string(text);
}

std::string StoredText(const KeyDesc& key, const Value& value) {
  switch (key.kind) {
    case KeyKind::Text:
      return std::get<std::string>(value);
    case KeyKind::FolderList:
      // The protection must come last, as it judges the two ends of the finished comma text.
      return ProtectQuotes(WriteCommaText(std::get<std::vector<std::string>>(value)));
    case KeyKind::Integer:
      return WriteInteger(std::get<std::int32_t>(value));
    case KeyKind::Colour:
      return WriteInteger(static_cast<std::int32_t>(std::get<Colour>(value).bgr));
    case KeyKind::Boolean:
      return WriteBoolean(std::get<bool>(value));
  }
  return {};
}

}  // namespace settings
