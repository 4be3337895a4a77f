// The about box's picture, drawn by us at run time.
#pragma once

#include "capture/rgb24_image.h"

// 320 by 240 pixels, every colour taken from a 256-colour palette: the
// program's name in large coloured letters, a handheld, and an arrow from it
// to an enlarged picture of its screen. The bottom band stays light for the
// credit lines.
capture::Rgb24Image MakeAboutArtwork();
