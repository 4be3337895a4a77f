#include "text/path_rules.h"

namespace text {

namespace {
LeadByteFn g_system_lead = &NoLeadBytes;

// Calls fn(index, byte) for the first byte of every whole character.
template <typename Fn>
void ForEachCharStart(std::string_view s, LeadByteFn lead, Fn fn) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    fn(i, b);
    if (lead(b) && i + 1 < s.size()) ++i;  // skip the trail byte
  }
}

// Whether byte b (a whole character) ends a folder in paths of this form.
bool Separates(unsigned char b, PathForm form) {
#ifdef _WIN32
  const bool file_rules_are_windows = true;
#else
  const bool file_rules_are_windows = false;
#endif
  if (form == PathForm::Window || file_rules_are_windows) {
    return b == '\\' || b == ':' || (form == PathForm::File && b == '/');
  }
  return b == '/';
}
}  // namespace

bool NoLeadBytes(unsigned char) { return false; }

bool ShiftJisLeadByte(unsigned char b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

LeadByteFn SystemLeadByte() { return g_system_lead; }
void SetSystemLeadByte(LeadByteFn fn) { g_system_lead = fn ? fn : &NoLeadBytes; }

std::size_t LastBackslash(std::string_view path, LeadByteFn lead) {
  std::size_t pos = npos;
  ForEachCharStart(path, lead, [&](std::size_t i, unsigned char b) {
    if (b == '\\') pos = i;
  });
  return pos;
}

std::string FolderPrefix(std::string_view path, LeadByteFn lead, PathForm form) {
  std::size_t end = 0;
  ForEachCharStart(path, lead, [&](std::size_t i, unsigned char b) {
    if (Separates(b, form)) end = i + 1;
  });
  return std::string(path.substr(0, end));
}

std::string BareName(std::string_view path, LeadByteFn lead, PathForm form) {
  return std::string(path.substr(FolderPrefix(path, lead, form).size()));
}

std::string FolderOf(std::string_view path, LeadByteFn lead, PathForm form) {
  std::string dir = FolderPrefix(path, lead, form);
  if (form == PathForm::File && (dir.empty() || dir.back() == ':')) return dir + ".";
  if (dir.size() >= 2 && dir.back() != ':') {
    // Keep the separator of a root ("C:\", "/") or of a run ("\\server");
    // the byte before it counts only when it is a whole character, not a
    // trail byte.
    std::size_t prev = npos;
    ForEachCharStart(std::string_view(dir).substr(0, dir.size() - 1), lead,
                     [&](std::size_t i, unsigned char) { prev = i; });
    const auto p = static_cast<unsigned char>(dir[dir.size() - 2]);
    if (!(prev == dir.size() - 2 && Separates(p, form))) dir.pop_back();
  }
  return dir;
}

std::string FileFolderOf(std::string_view path) {
  return FolderOf(path, SystemLeadByte(), PathForm::File);
}

std::string FileFolderPrefix(std::string_view path) {
  return FolderPrefix(path, SystemLeadByte(), PathForm::File);
}

std::string ExtensionOf(std::string_view path, LeadByteFn lead) {
  std::size_t dot = npos;
  ForEachCharStart(path, lead, [&](std::size_t i, unsigned char b) {
    if (b == '.') dot = i;
    else if (Separates(b, PathForm::Window)) dot = npos;
  });
  return dot == npos ? std::string() : std::string(path.substr(dot));
}

std::string BmpName(std::string_view path, LeadByteFn lead) { return OutputName(path, ".BMP", lead); }

std::string OutputName(std::string_view path, std::string_view extension, LeadByteFn lead) {
  std::string name = BareName(path, lead);
  const std::string ext = ExtensionOf(name, lead);
  name.resize(name.size() - ext.size());
  name += extension;
  return name;
}

bool EndsWithBackslash(std::string_view path, LeadByteFn lead) {
  bool last_is_backslash = false;
  ForEachCharStart(path, lead, [&](std::size_t i, unsigned char b) {
    // A lead byte at the very end has no trail byte: it is a character of its own.
    last_is_backslash = (b == '\\') && i == path.size() - 1;
  });
  return last_is_backslash;
}

namespace {

bool IsSlash(char c) { return c == '\\' || c == '/'; }
bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool HasDrive(std::string_view p) { return p.size() >= 2 && IsAsciiLetter(p[0]) && p[1] == ':'; }
bool IsUnc(std::string_view p) { return p.size() >= 2 && IsSlash(p[0]) && IsSlash(p[1]); }

}  // namespace

std::string RootOf(std::string_view folder, LeadByteFn lead) {
  if (HasDrive(folder)) return std::string(folder.substr(0, 2));
  if (IsUnc(folder)) {
    int separators = 0;
    for (std::size_t i = 2; i < folder.size(); ++i) {
      if (IsSlash(folder[i]) && ++separators == 2) return std::string(folder.substr(0, i));
      if (lead(static_cast<unsigned char>(folder[i]))) ++i;
    }
    return std::string(folder);
  }
  return {};
}

std::string ResolveFolder(std::string_view folder, std::string_view program_dir, LeadByteFn lead) {
  if (folder.empty()) return std::string(program_dir);
  const bool drive = HasDrive(folder);
  if (drive && folder.size() >= 3 && IsSlash(folder[2])) return std::string(folder);
  if (IsUnc(folder)) return std::string(folder);
  if (drive) return std::string(folder.substr(0, 2)) + "\\" + std::string(folder.substr(2));
  if (IsSlash(folder[0])) return RootOf(program_dir, lead) + std::string(folder);
  // Joined as the file layer joins: no second separator after a folder that
  // already ends in one (a double-byte character ending in 0x5C does not).
  if (program_dir.empty()) return std::string(folder);
  const bool ends_with_separator = EndsWithBackslash(program_dir, lead) || program_dir.back() == '/';
  return std::string(program_dir) + (ends_with_separator ? "" : "\\") + std::string(folder);
}

char FoldAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool EqualsFolded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  return true;
}

bool MatchesMask(std::string_view text, std::string_view mask) {
  // Iterative glob with one backtrack point: linear in practice, never recursive.
  std::size_t t = 0, m = 0, star = npos, mark = 0;
  while (t < text.size()) {
    if (m < mask.size() && mask[m] == '*') {
      star = m++;
      mark = t;
    } else if (m < mask.size() && (mask[m] == '?' || FoldAscii(mask[m]) == FoldAscii(text[t]))) {
      ++m;
      ++t;
    } else if (star != npos) {
      m = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

}  // namespace text
