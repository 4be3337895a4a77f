// The text of pelltrim-cli --help.
#pragma once

#include <ostream>

namespace cli {

void PrintHelp(std::ostream& out);

}  // namespace cli
