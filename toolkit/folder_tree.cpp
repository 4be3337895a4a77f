#include "toolkit/folder_tree.h"

#include <windows.h>

#include <algorithm>

#include "sys/file_io.h"
#include "text/path_rules.h"

namespace toolkit {

namespace {

// A removable drive without its medium fails at once instead of asking.
class NoCriticalErrorBoxes {
 public:
  NoCriticalErrorBoxes() : previous_(SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX)) {}
  ~NoCriticalErrorBoxes() { SetErrorMode(previous_); }
  NoCriticalErrorBoxes(const NoCriticalErrorBoxes&) = delete;
  NoCriticalErrorBoxes& operator=(const NoCriticalErrorBoxes&) = delete;

 private:
  UINT previous_;
};

// The open folder and every folder above it, the root first.
std::vector<std::string> WayDown(const std::string& folder) {
  const text::LeadByteFn lead = text::SystemLeadByte();
  const std::size_t root = text::RootOf(folder, lead).size();
  std::vector<std::string> way;
  std::string at = WithoutTrailingBackslash(folder);
  for (;;) {
    way.push_back(at);
    std::string up = text::FolderOf(at, lead);
    // C:\ is its own parent; above \\server\share there is no folder.
    if (up.size() >= at.size() || up.size() < root || up.empty()) break;
    at = std::move(up);
  }
  std::reverse(way.begin(), way.end());
  return way;
}

std::vector<std::string> SubFolderNames(const std::string& folder) {
  const text::LeadByteFn lead = text::SystemLeadByte();
  const std::string pattern = folder + (text::EndsWithBackslash(folder, lead) ? "*" : "\\*");
  std::vector<std::string> names;
  NoCriticalErrorBoxes quiet;
  WIN32_FIND_DATAA found{};
  HANDLE search = FindFirstFileA(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string name = found.cFileName;
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
    if (found.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) continue;
    // The system writes '?' for a character the code page lacks: such a
    // name would open another folder or none.
    if (name == "." || name == ".." || name.find('?') != std::string::npos) continue;
    names.push_back(name);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return lstrcmpiA(a.c_str(), b.c_str()) < 0; });
  return names;
}

}  // namespace

std::string WithoutTrailingBackslash(const std::string& folder) {
  const text::LeadByteFn lead = text::SystemLeadByte();
  return text::EndsWithBackslash(folder, lead) ? text::FolderOf(folder, lead) : folder;
}

FolderTree ListFolderTree(const std::string& folder) {
  const text::LeadByteFn lead = text::SystemLeadByte();
  FolderTree tree;
  const std::vector<std::string> way = WayDown(folder);
  for (std::size_t i = 0; i < way.size(); ++i)
    tree.rows.push_back({way[i], i == 0 ? way[i] : text::BareName(way[i], lead), static_cast<int>(i)});
  tree.open = tree.rows.size() - 1;
  const std::string& open = way.back();
  const std::string joint = text::EndsWithBackslash(open, lead) ? "" : "\\";
  for (const std::string& name : SubFolderNames(open))
    tree.rows.push_back({open + joint + name, name, static_cast<int>(way.size())});
  return tree;
}

std::string NearestFolder(const std::string& path) {
  const text::LeadByteFn lead = text::SystemLeadByte();
  NoCriticalErrorBoxes quiet;
  std::string at = WithoutTrailingBackslash(path);
  while (!at.empty() && !sys::IsFolder(at)) {
    std::string up = text::FolderOf(at, lead);
    if (up.size() >= at.size()) return {};
    at = std::move(up);
  }
  return at;
}

std::vector<std::string> DriveRoots() {
  std::vector<std::string> roots;
  const DWORD drives = GetLogicalDrives();
  for (int i = 0; i < 26; ++i)
    if (drives & (1u << i)) roots.push_back(std::string(1, static_cast<char>('A' + i)) + ":\\");
  return roots;
}

}  // namespace toolkit
