// Path and name rules over byte strings in the system's ANSI code page.
//
// Every scan runs forward from the start: in a double-byte code page a 0x5C
// byte may be the second byte of a character, and only a forward walk knows
// which bytes are lead bytes. The lead-byte test is a parameter so that the
// native tests can check Shift-JIS behaviour on any machine; the Windows
// build passes IsDBCSLeadByte (see SystemLeadByte).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace text {

using LeadByteFn = bool (*)(unsigned char);

// A single-byte code page: no byte starts a double-byte character.
bool NoLeadBytes(unsigned char b);
// Code page 932 (Shift-JIS) lead bytes: 0x81-0x9F and 0xE0-0xFC.
bool ShiftJisLeadByte(unsigned char b);

// The running system's lead-byte test. NoLeadBytes until the program sets
// another (the Windows front ends set IsDBCSLeadByte at start-up).
LeadByteFn SystemLeadByte();
void SetSystemLeadByte(LeadByteFn fn);

inline constexpr std::size_t npos = std::string_view::npos;

// Byte index of the last character that is a backslash, npos if none.
std::size_t LastBackslash(std::string_view path, LeadByteFn lead);

// Which rules a path follows. Window: the window's own, by which backslash
// and colon separate. File: the file interface's paths on this platform
// (on Windows '/' separates too; on POSIX only '/' does, and a colon or a
// backslash is part of a name).
enum class PathForm { Window, File };

// The folder part with its last separator ("C:\out\", "C:", "out/"), empty
// for a bare name.
std::string FolderPrefix(std::string_view path, LeadByteFn lead, PathForm form);

// The final component: the text after the folder part (in the window's form,
// after the last backslash or colon).
std::string BareName(std::string_view path, LeadByteFn lead, PathForm form = PathForm::Window);

// The folder part by the directory-extraction rule: cut after the last
// separator, then drop that backslash (or slash) unless it directly follows
// a colon or another separator (C:\x.exe gives C:\, C:\a\x.exe gives
// C:\a). A bare name's folder is empty in the window's form; a file path's
// is one the file functions can open and join names to: "." for a bare
// name, "C:." for "C:x".
std::string FolderOf(std::string_view path, LeadByteFn lead, PathForm form = PathForm::Window);

// FolderOf and FolderPrefix of a file path on this platform (the File form,
// by the system's lead-byte rule): what the file layers and the engine ask.
std::string FileFolderOf(std::string_view path);
std::string FileFolderPrefix(std::string_view path);

// The extension: from the last dot that stands after the last backslash or
// colon, the dot included; empty when there is no such dot.
std::string ExtensionOf(std::string_view path, LeadByteFn lead);

// The BMP name of a capture path: its bare name with the extension replaced
// by ".BMP" (appended when the name has none): C:\Sync\ZTK0001.PDB gives
// ZTK0001.BMP, A.B.BSV gives A.B.BMP, NOTE gives NOTE.BMP.
std::string BmpName(std::string_view path, LeadByteFn lead);
// The same with another extension (".PNG").
std::string OutputName(std::string_view path, std::string_view extension, LeadByteFn lead);

// Whether the last whole character is a backslash (a double-byte character
// whose second byte is 0x5C is not).
bool EndsWithBackslash(std::string_view path, LeadByteFn lead);

// The root a folder path starts from: "C:" or "\\server\share" (the whole
// text when the share has no folder after it); empty when it has none.
// Either slash separates.
std::string RootOf(std::string_view folder, LeadByteFn lead);

// The folder that an output-folder text names, with program_dir as the base
// of everything that is not a full path. The process's current folder is
// never consulted: it is not the user's choice, and a relative folder would
// otherwise move with it. An empty text names program_dir itself (never the
// drive's root that appending a backslash to nothing would name); "D:out"
// is taken from that drive's root ("D:\out"); "\x" from the root of
// program_dir; "rel\x" is joined to program_dir with one backslash.
std::string ResolveFolder(std::string_view folder, std::string_view program_dir, LeadByteFn lead);

// Letters a to z folded to A to Z; no other byte changes.
char FoldAscii(char c);
// Equal length and equal bytes after folding a to z (folders as the
// remembered-folder list compares them, extensions as the readers test them).
bool EqualsFolded(std::string_view a, std::string_view b);

// Wildcard match of a whole text: '*' matches any run of characters
// (backslashes included), '?' matches one character, every other pattern
// character must equal the text character with a to z folded.
bool MatchesMask(std::string_view text, std::string_view mask);

}  // namespace text
