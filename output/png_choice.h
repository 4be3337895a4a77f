// How a picture's rows are filtered and compressed, chosen by measuring
// codings of the picture itself: no fixed rule tuned on one kind of picture.
#pragma once

#include <optional>

#include "output/png.h"
#include "output/png_deflate.h"

namespace output::png {

// The coding to write rows with; nothing when zlib failed in a trial.
std::optional<Coding> ChooseCoding(RowSource& rows, PngEffort effort);

}  // namespace output::png
