// How the file interface's byte-string paths are encoded. The window keeps
// the system's ANSI code page; pelltrim-cli.exe takes its arguments as
// UTF-16 and keeps them as UTF-8, so that every name reaches the system
// whole. One file interface serves both: the encoding is its parameter,
// chosen once at start-up before any file is touched. POSIX paths are the
// system's bytes whatever is chosen.
#pragma once

#include <string>

namespace sys {

enum class PathText { Ansi, Utf8 };

void SetPathText(PathText text);
PathText CurrentPathText();

#ifdef _WIN32
// A byte-string path as the wide functions take it, and a wide name (from
// the system or the command line) as a byte-string path; in the ANSI code
// page a character outside it becomes the system's default character.
std::wstring WidePath(const std::string& path);
std::string NarrowPath(const wchar_t* name);
#endif

}  // namespace sys
