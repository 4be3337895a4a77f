// The user-interface font: the Japanese proportional gothic face the
// layouts name, or the nearest face installed, at given character heights
// in pixels.
//
// The layouts are drawn for the Japanese face, but no face draws their
// captions exactly as it did, the Japanese stand-ins included (IPAPGothic
// runs wider in places). So whatever face is in use, a caption that a
// control would cut off steps down in size, one pixel at a time and not
// below kSmallestCaptionHeight, then tries the next installed face of its
// order (the Japanese order for a Japanese face; for a Western one the
// Western order below, then the installed narrow faces), and last the face
// in use drawn narrower (its characters down to three quarters of their
// width), until it fits. Where nothing fits, it takes the smallest size of
// the face in use. Where no face of either list is installed, the system's
// font mapper picks for the layout's face and captions are fitted to
// whatever it draws with, in the same way without other faces.
#pragma once

#include <windows.h>

#include <string>

namespace toolkit {

// The face asked for first.
inline constexpr wchar_t kPreferredFace[] = L"\xFF2D\xFF33 \xFF30\x30B4\x30B7\x30C3\x30AF";  // ＭＳ Ｐゴシック

// Japanese gothic faces, in the order they are looked for.
inline constexpr const wchar_t* kJapaneseFaces[] = {kPreferredFace, L"MS PGothic", L"IPAPGothic",   L"IPAexGothic",
                                                    L"VL PGothic",  L"Meiryo UI",  L"MS UI Gothic", L"Yu Gothic UI"};
// The Western faces that stand in, in order: the first installed one is the
// face in use, and a caption that does not fit tries the later ones.
inline constexpr const wchar_t* kWesternFaces[] = {L"Tahoma",      L"Arial",
                                                   L"Liberation Sans", L"DejaVu Sans",
                                                   L"Microsoft Sans Serif", L"MS Sans Serif"};
// Narrow designs of the common faces: stand-ins for a caption that no face
// of the Western order fits.
inline constexpr const wchar_t* kNarrowFaces[] = {L"Arial Narrow", L"Liberation Sans Narrow",
                                                  L"DejaVu Sans Condensed"};
inline constexpr int kSmallestCaptionHeight = 9;

// Whether a face is installed for a character set. The program asks the
// system; a test may answer in its place, to build the windows as a system
// without some face shows them.
class FaceCheck {
 public:
  virtual ~FaceCheck() = default;
  virtual bool Installed(const wchar_t* face, BYTE charset) const = 0;
};
// The system's answer (EnumFontFamiliesEx).
bool FaceInstalledOnSystem(const wchar_t* face, BYTE charset);
// Replaces the check (not owned); nullptr restores the system's. Windows
// built afterwards follow it; fonts already handed out stay valid.
void SetFaceCheck(const FaceCheck* check);

// The font of that character height (a negative lfHeight) in the face in
// use, shared and kept for the run.
HFONT UiFont(int character_height);

// The font for a caption of a control that cuts off what does not fit:
// width is the room it has, box the pixels a check mark box takes before
// the text (the button leaves half a digit's width after it), 0 for none.
HFONT CaptionFont(const std::string& caption, int character_height, int width, int box);

}  // namespace toolkit
