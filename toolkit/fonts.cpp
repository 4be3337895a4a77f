#include "toolkit/fonts.h"

#include <map>
#include <optional>
#include <tuple>
#include <vector>

#include "toolkit/win_handles.h"

namespace toolkit {

namespace {

int CALLBACK FoundFace(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  return 0;
}

const FaceCheck* g_face_check = nullptr;

bool Installed(const wchar_t* face, BYTE charset) {
  return g_face_check ? g_face_check->Installed(face, charset) : FaceInstalledOnSystem(face, charset);
}

struct Choice {
  std::wstring face;
  BYTE charset;
  std::vector<std::wstring> stand_ins;  // installed faces a caption may try after the face in use
};

std::optional<Choice>& CachedChoice() {
  static std::optional<Choice> choice;
  return choice;
}

const Choice& Chosen() {
  std::optional<Choice>& choice = CachedChoice();
  if (choice) return *choice;
  std::vector<std::wstring> japanese;
  for (const wchar_t* face : kJapaneseFaces)
    if (Installed(face, SHIFTJIS_CHARSET)) japanese.emplace_back(face);
  if (!japanese.empty()) {
    choice = Choice{japanese.front(), SHIFTJIS_CHARSET, {japanese.begin() + 1, japanese.end()}};
    return *choice;
  }
  std::vector<std::wstring> western;
  for (const wchar_t* face : kWesternFaces)
    if (Installed(face, DEFAULT_CHARSET)) western.emplace_back(face);
  if (western.empty()) {
    // Nothing we know of: the system's font mapper picks for the layout's
    // face, in the system's own character set (asked for Shift-JIS, it would
    // pick a font for Japanese, whose Latin letters may be full width).
    choice = Choice{kPreferredFace, DEFAULT_CHARSET, {}};
  } else {
    for (const wchar_t* face : kNarrowFaces)
      if (Installed(face, DEFAULT_CHARSET)) western.emplace_back(face);
    choice = Choice{western.front(), DEFAULT_CHARSET, {western.begin() + 1, western.end()}};
  }
  return *choice;
}

// width 0 draws the face as designed; a smaller average character width
// than its own draws it narrower.
HFONT FontOf(const std::wstring& face, BYTE charset, int character_height, int width = 0) {
  static std::map<std::tuple<std::wstring, BYTE, int, int>, Font> fonts;
  Font& font = fonts[{face, charset, character_height, width}];
  if (!font) {
    // A negative height asks for that character height, leading excluded.
    font.reset(CreateFontW(-character_height, width, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, charset,
                           OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, VARIABLE_PITCH | FF_SWISS,
                           face.c_str()));
  }
  return font.get();
}

int AverageCharWidth(HDC dc, HFONT font) {
  SelectScope use(dc, font);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  return metrics.tmAveCharWidth;
}

// The pixels a caption takes in a font, with the check mark box before it.
int CaptionWidth(HDC dc, HFONT font, const std::string& caption, int box) {
  SelectScope use(dc, font);
  SIZE extent{};
  GetTextExtentPoint32A(dc, caption.c_str(), static_cast<int>(caption.size()), &extent);
  int gap = 0;
  if (box > 0) {
    INT digit = 0;
    GetCharWidth32A(dc, '0', '0', &digit);
    gap = digit / 2;
  }
  return box + gap + extent.cx;
}

}  // namespace

bool FaceInstalledOnSystem(const wchar_t* face, BYTE charset) {
  LOGFONTW lf{};
  lf.lfCharSet = charset;
  wcsncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
  bool found = false;
  WindowDc dc(nullptr);
  EnumFontFamiliesExW(dc.get(), &lf, FoundFace, reinterpret_cast<LPARAM>(&found), 0);
  return found;
}

void SetFaceCheck(const FaceCheck* check) {
  g_face_check = check;
  CachedChoice().reset();
}

HFONT UiFont(int character_height) { return FontOf(Chosen().face, Chosen().charset, character_height); }

HFONT CaptionFont(const std::string& caption, int character_height, int width, int box) {
  const Choice& choice = Chosen();
  HFONT layout_font = FontOf(choice.face, choice.charset, character_height);
  if (caption.empty()) return layout_font;
  WindowDc screen(nullptr);
  const int smallest = character_height < kSmallestCaptionHeight ? character_height : kSmallestCaptionHeight;
  std::vector<std::wstring> faces{choice.face};
  faces.insert(faces.end(), choice.stand_ins.begin(), choice.stand_ins.end());
  for (const std::wstring& face : faces) {
    for (int height = character_height; height >= smallest; --height) {
      HFONT font = FontOf(face, choice.charset, height);
      if (CaptionWidth(screen.get(), font, caption, box) <= width) return font;
    }
  }
  // No face fits as designed (a system with only a wide face, such as
  // DejaVu Sans): the face in use a little narrower, at the largest height
  // where that fits. Narrower than three quarters reads as squeezed.
  for (int height = character_height; height >= smallest; --height) {
    const int natural = AverageCharWidth(screen.get(), FontOf(choice.face, choice.charset, height));
    for (int narrow = natural - 1; narrow > 0 && 4 * narrow >= 3 * natural; --narrow) {
      HFONT font = FontOf(choice.face, choice.charset, height, narrow);
      if (CaptionWidth(screen.get(), font, caption, box) <= width) return font;
    }
  }
  return FontOf(choice.face, choice.charset, smallest);
}

}  // namespace toolkit
