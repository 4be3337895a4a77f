// What the system is, read once.
#pragma once

namespace toolkit {

// True on the NT family (GetVersionExA's dwPlatformId is VER_PLATFORM_WIN32_NT),
// read at the first call and kept.
bool PlatformIsNT();

// IsDBCSLeadByte of the system's ANSI code page, for text::SetSystemLeadByte.
bool SystemLeadByte(unsigned char b);

}  // namespace toolkit
