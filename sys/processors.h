// How many threads a program may keep busy on this machine.
#pragma once

namespace sys {

// The processors to share work out to: one per core, at least one. A
// 32-bit Windows program under Wine gets one: on a kernel that runs no
// 32-bit code itself, Wine's 32-bit side runs through user-mode emulation,
// which keeps one descriptor table for the whole process, so a second
// thread there crashes or hangs the program. Asked for more, it still
// starts them.
unsigned ProcessorsForWork();

}  // namespace sys
