// Names as pelltrim-cli prints them. A file name may hold any byte but '/'
// (and NUL); printed raw, a newline in it would start a line that looks like
// one of ours. Every name and every piece of user text passes through here
// before it reaches a stream.
#pragma once

#include <string>
#include <string_view>

namespace cli {

// Control characters become \n, \t or \xHH (two upper-case hex digits); on
// POSIX, where a backslash is an ordinary character of a name, a backslash
// becomes \\ so that an escape cannot be forged either. On Windows the
// backslash is the separator and stays. Bytes from 0x80 up pass unchanged:
// they are parts of multi-byte characters.
std::string Shown(std::string_view text);

}  // namespace cli
