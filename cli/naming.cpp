/*
 * Turns a typed naming pattern into the file name of each output. The pattern is parsed once into
 * literal and field pieces; expansion then joins those pieces with one capture's values and
 * replaces characters that a name cannot hold. Bad pattern text is reported through a message,
 * while a date that is needed but missing or unplaceable yields no name at all. The folder field's
 * value can be derived from a path by a separate helper, which resolves relative paths when they
 * end in no real name.
 */
#include "cli/naming.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <limits>
#include <system_error>

#include "sys/file_io.h"
#include "text/path_rules.h"
#ifdef _WIN32
#include "sys/path_text.h"
#endif

namespace cli {

namespace {

using Field = NamePattern::Field;

struct FieldName {
  const char* text;
  Field field;
};
constexpr FieldName kFields[] = {
    {"{name}", Field::Name},
    {"{date}", Field::Date},
    {"{time}", Field::Time},
    {"{folder}", Field::Folder},
};

bool IsSeparator(char c) {
#ifdef _WIN32
  return c == '/' || c == '\\';
#else
  return c == '/';
#endif
}

// What Windows refuses in a name: the control characters and these nine.
bool WindowsRefuses(unsigned char c) {
  if (c < 0x20) return true;
  for (const char r : {'<', '>', ':', '"', '/', '\\', '|', '?', '*'})
    if (c == static_cast<unsigned char>(r)) return true;
  return false;
}

// YYYY-MM-DD and HH-MM-SS of a moment in this machine's local time, the
// zone the handheld's clock is read in; false when the C library cannot
// place it.
bool LocalTexts(std::int64_t nanos, std::string& date, std::string& time) {
  std::int64_t seconds = nanos / 1000000000;
  // Division truncates toward zero, so a moment before the epoch is stepped down: -1 ns gives 0,
  // then -1, the second that contains it.
  if (nanos % 1000000000 < 0) --seconds;
  if (seconds < std::numeric_limits<std::time_t>::min() ||
      seconds > std::numeric_limits<std::time_t>::max())
    return false;
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
#ifdef _WIN32
  if (localtime_s(&tm, &t) != 0) return false;
#else
  if (!localtime_r(&t, &tm)) return false;
#endif
  char d[32], h[16];
  std::snprintf(d, sizeof d, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  std::snprintf(h, sizeof h, "%02d-%02d-%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
  date = d;
  time = h;
  return true;
}

}  // namespace

bool NamePattern::UsesDate() const {
  for (const Piece& p : pieces)
    if (p.field == Field::Date || p.field == Field::Time) return true;
  return false;
}

// Writes problem only on failure, and without a null test, so the caller must pass a valid
// pointer.
std::optional<NamePattern> ParseNamePattern(const std::string& text, std::string* problem) {
  NamePattern pattern;
  bool only_dots = true;
  for (std::size_t at = 0; at < text.size();) {
    if (IsSeparator(text[at])) {
      *problem = "a name cannot hold a folder separator";
      return std::nullopt;
    }
    if (text[at] != '{') {
      // Neighbouring literal characters share one piece: "a{date}b.c" becomes "a", the date field
      // and "b.c".
      if (pattern.pieces.empty() || pattern.pieces.back().field != Field::Text)
        pattern.pieces.push_back({Field::Text, {}});
      pattern.pieces.back().text += text[at];
      only_dots &= text[at] == '.';
      ++at;
      continue;
    }
    const FieldName* found = nullptr;
    // The closing brace is part of the match, so "{name" without it is refused; a lone "}" is
    // plain text.
    for (const FieldName& f : kFields)
      if (text.compare(at, std::char_traits<char>::length(f.text), f.text) == 0) found = &f;
    if (!found) {
      *problem = "a brace opens none of the fields {name}, {date}, {time} and {folder}";
      return std::nullopt;
    }
    pattern.pieces.push_back({found->field, {}});
    only_dots = false;
    at += std::char_traits<char>::length(found->text);
  }
  // Tested before only_dots, which is still true for empty text and would give the wrong message.
  if (text.empty()) {
    *problem = "it makes an empty name";
    return std::nullopt;
  }
  if (only_dots) {
    *problem = "it names a folder";
    return std::nullopt;
  }
  return pattern;
}

std::optional<std::string> ExpandName(const NamePattern& pattern, const NameFields& fields,
                                      bool windows_names) {
  std::string date, time;
  // A pattern without date or time expands even when the capture has no date.
  if (pattern.UsesDate() && (!fields.date || !LocalTexts(*fields.date, date, time)))
    return std::nullopt;
  std::string name;
  for (const NamePattern::Piece& p : pattern.pieces) {
    switch (p.field) {
      case Field::Text: name += p.text; break;
      case Field::Name: name += fields.name; break;
      case Field::Date: name += date; break;
      case Field::Time: name += time; break;
      case Field::Folder: name += fields.folder; break;
    }
  }
  // Runs over the joined name, so characters brought in by field values are replaced too: "a:b"
  // becomes "a_b" under Windows rules, and "/" is replaced under either.
  for (char& c : name)
    if (c == '/' || (windows_names && WindowsRefuses(static_cast<unsigned char>(c)))) c = '_';
  return name;
}

std::string FolderNameOf(const std::string& path) {
#ifdef _WIN32
  const auto text = [](const std::filesystem::path& p) { return sys::NarrowPath(p.c_str()); };
  const std::filesystem::path named(sys::WidePath(text::FileFolderOf(path)));
#else
  const auto text = [](const std::filesystem::path& p) { return p.string(); };
  const std::filesystem::path named(text::FileFolderOf(path));
#endif
  std::filesystem::path last = named.filename();
  if (last.empty() || last == "." || last == "..") {
    // Said relative to another folder: the name of the one it comes to.
    std::error_code ec;
    const std::filesystem::path whole = std::filesystem::absolute(named, ec).lexically_normal();
    if (ec) return {};
    // Normalising "/a/b/.." leaves "/a/", which has no filename, so the parent path supplies "a".
    // A bare root gives empty text.
    last = whole.has_filename() ? whole.filename() : whole.parent_path().filename();
  }
  return text(last);
}

}  // namespace cli
