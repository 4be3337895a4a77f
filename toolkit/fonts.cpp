#include "toolkit/fonts.h"

#include <map>

#include "toolkit/win_handles.h"

namespace toolkit {

namespace {

int CALLBACK FoundFace(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  return 0;
}

bool FaceInstalled(const wchar_t* face, BYTE charset) {
  LOGFONTW lf{};
  lf.lfCharSet = charset;
  wcsncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
  bool found = false;
  WindowDc dc(nullptr);
  EnumFontFamiliesExW(dc.get(), &lf, FoundFace, reinterpret_cast<LPARAM>(&found), 0);
  return found;
}

struct Choice {
  std::wstring face;
  BYTE charset;
};

const Choice& Chosen() {
  static const Choice choice = [] {
    // Where the layout's face is missing (any system without Japanese fonts,
    // Wine without a replacement), take the nearest proportional sans-serif
    // face that is there, at the same pixel heights.
    static const wchar_t* const japanese[] = {kPreferredFace, L"MS PGothic", L"IPAPGothic", L"IPAexGothic",
                                              L"VL PGothic", L"Meiryo UI", L"MS UI Gothic", L"Yu Gothic UI"};
    for (const wchar_t* face : japanese)
      if (FaceInstalled(face, SHIFTJIS_CHARSET)) return Choice{face, SHIFTJIS_CHARSET};
    static const wchar_t* const western[] = {L"Tahoma", L"Arial", L"Liberation Sans", L"DejaVu Sans",
                                             L"Microsoft Sans Serif", L"MS Sans Serif"};
    for (const wchar_t* face : western)
      if (FaceInstalled(face, DEFAULT_CHARSET)) return Choice{face, DEFAULT_CHARSET};
    return Choice{kPreferredFace, SHIFTJIS_CHARSET};
  }();
  return choice;
}

}  // namespace

const std::wstring& UiFontFace() { return Chosen().face; }
BYTE UiFontCharset() { return Chosen().charset; }

HFONT UiFont(int character_height) {
  static std::map<int, Font> fonts;
  Font& font = fonts[character_height];
  if (!font) {
    // A negative height asks for that character height, leading excluded.
    font.reset(CreateFontW(-character_height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, UiFontCharset(),
                           OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, VARIABLE_PITCH | FF_SWISS,
                           UiFontFace().c_str()));
  }
  return font.get();
}

}  // namespace toolkit
