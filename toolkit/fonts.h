// The user-interface font: the Japanese proportional gothic face the
// layouts name, or the nearest sans-serif face installed, at given
// character heights in pixels.
#pragma once

#include <windows.h>

#include <string>

namespace toolkit {

// The face asked for first.
inline constexpr wchar_t kPreferredFace[] = L"\xFF2D\xFF33 \xFF30\x30B4\x30B7\x30C3\x30AF";  // ＭＳ Ｐゴシック

// The face in use: the preferred one when installed, else the first of our
// fallbacks that is (Japanese gothic faces first, then Western sans-serif).
const std::wstring& UiFontFace();
// Its character set: Shift-JIS for a Japanese face, the default otherwise.
BYTE UiFontCharset();

// The font of that character height (a negative lfHeight), shared and kept
// for the run.
HFONT UiFont(int character_height);

}  // namespace toolkit
