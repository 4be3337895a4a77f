/*
 * Encodes a picture as PNG and passes it to a sink in file order: the opening chunks as one piece,
 * IDAT chunks as the compressed rows fill them, then IEND. The number of colours decides between
 * palette and RGB rows, and the coding is settled by trial before the first byte goes out, so a
 * failure up to that point leaves the sink uncalled. The vector overload wraps the streaming one,
 * and the date function makes text that a caller can pass back in the options.
 */
#include "output/png.h"

#include <zlib.h>

#include <cstdio>
#include <limits>
#include <optional>

#include "output/png_choice.h"
#include "output/png_chunks.h"
#include "output/png_deflate.h"
#include "output/png_rows.h"

namespace output {

namespace {

constexpr std::uint8_t kColorTypeRgb = 2;
constexpr std::uint8_t kColorTypePalette = 3;
// The array's own terminating NUL is used as the separator after the keyword, so Head copies 14
// bytes: 13 characters and the NUL.
constexpr char kCreationTime[] = "Creation Time";
constexpr std::size_t kMostText = 1000;  // far beyond any date

void PutBe32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}

PngError CheckPicture(const Rgb24Image& image, const PngOptions& options) {
  // Sides are positive 32-bit numbers, so PNG's 31-bit fields hold them.
  const auto width = static_cast<std::uint64_t>(image.width);
  const auto height = static_cast<std::uint64_t>(image.height);
  // Dividing by height keeps the test itself from overflowing, and the product on the right is
  // computed only once it is known to fit. EncodePng has returned for empty pictures by now.
  if (width * 3 > std::numeric_limits<std::size_t>::max() / height ||
      image.pixels.size() < width * 3 * height)
    return PngError::ShortBuffer;
  // A filtered row (its type byte and an RGB row) goes to zlib in one call,
  // and five candidates of it are kept at once.
  const std::uint64_t rgb_row = width * 3;
  if (rgb_row + 1 > std::numeric_limits<uInt>::max() ||
      (rgb_row + 1) * 5 > std::numeric_limits<std::size_t>::max() / 2)
    return PngError::TooLarge;
  // In a tEXt chunk a NUL ends the keyword, so the text itself may not hold one.
  if (options.creation_time.size() > kMostText ||
      options.creation_time.find('\0') != std::string::npos)
    return PngError::BadText;
  return PngError::None;
}

// The chunks before the image data: IHDR, the palette, the text.
void Head(const png::RowSource& rows, const Rgb24Image& image, const PngOptions& options,
          png::ChunkBuffer& head) {
  head.Signature();
  std::uint8_t ihdr[13];
  PutBe32(ihdr, static_cast<std::uint32_t>(image.width));
  PutBe32(ihdr + 4, static_cast<std::uint32_t>(image.height));
  ihdr[8] = static_cast<std::uint8_t>(rows.depth());
  ihdr[9] = rows.palette() ? kColorTypePalette : kColorTypeRgb;
  ihdr[10] = 0;  // deflate
  ihdr[11] = 0;  // the five adaptive filters
  ihdr[12] = 0;  // not interlaced
  head.Add("IHDR", ihdr, sizeof ihdr);
  if (rows.palette()) {
    const std::vector<std::uint8_t> plte = rows.Plte();
    head.Add("PLTE", plte.data(), plte.size());
  }
  if (!options.creation_time.empty()) {
    // The keyword, a NUL, the text in Latin-1.
    std::vector<std::uint8_t> text(std::begin(kCreationTime), std::end(kCreationTime));
    text.insert(text.end(), options.creation_time.begin(), options.creation_time.end());
    head.Add("tEXt", text.data(), text.size());
  }
}

}  // namespace

PngError EncodePng(const Rgb24Image& image, const PngSink& sink, const PngOptions& options) {
  if (image.Empty()) return PngError::None;
  if (const PngError e = CheckPicture(image, options); e != PngError::None) return e;

  png::ColorTable table;
  const bool palette = table.Collect(image);
  png::RowSource rows(image, palette ? &table : nullptr);
  const std::optional<png::Coding> coding = png::ChooseCoding(rows, options.effort);
  if (!coding) return PngError::ZlibFailed;
  // The trials leave rows in whichever palette order they tried last. The chosen order must be
  // back before Head writes PLTE, because DeflateRows codes the pixels under that order.
  rows.SetOrder(coding->order);

  png::ChunkBuffer head;
  Head(rows, image, options, head);
  if (!head.SendTo(sink)) return PngError::SinkFailed;
  png::IdatChunks idat(sink);
  // DeflateRows returns false both for a zlib failure and for a refused piece; this flag tells
  // them apart, so it is tested before ok.
  bool refused = false;
  const bool ok = png::DeflateRows(rows, *coding, {}, [&](const std::uint8_t* data, std::size_t n) {
    refused = !idat.Add(data, n);
    return !refused;
  });
  if (refused) return PngError::SinkFailed;
  if (!ok) return PngError::ZlibFailed;
  if (!idat.Finish()) return PngError::SinkFailed;
  png::ChunkBuffer tail;
  tail.Add("IEND", nullptr, 0);
  return tail.SendTo(sink) ? PngError::None : PngError::SinkFailed;
}

PngError EncodePng(const Rgb24Image& image, std::vector<std::uint8_t>& out, const PngOptions& options) {
  out.clear();
  const PngError e = EncodePng(
      image,
      [&](std::span<const std::uint8_t> piece) {
        out.insert(out.end(), piece.begin(), piece.end());
        return true;
      },
      options);
  if (e != PngError::None) out.clear();
  return e;
}

std::string PngCreationTime(std::int64_t seconds) {
  // The civil date of the day count (the proleptic Gregorian calendar, in
  // eras of 400 years).
  std::int64_t days = seconds / 86400;
  std::int64_t rest = seconds % 86400;
  // Division truncates towards zero, so a moment before 1970 leaves a negative rest: -1 second
  // becomes day -1 with 86399 seconds, 23:59:59 on 31 December 1969.
  if (rest < 0) rest += 86400, --days;
  // Day 0, 1 January 1970, was a Thursday, so the table starts there.
  static const char* const kDays[] = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::int64_t weekday = ((days % 7) + 7) % 7;
  // Days are counted from 1 March of year 0, which puts the leap day at the end of a counted year.
  // Day 0 gives z 719468, era 4, doe 135080, yoe 369, doy 306 and mp 10, hence 1 January 1970.
  const std::int64_t z = days + 719468;
  // Rounds down for negative z too, so doe stays within 0 to 146096.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March as 0; every five of them from there span 153 days.
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  // January and February close a year that began the March before, so they belong to the next
  // calendar year.
  const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  char text[64];
  std::snprintf(text, sizeof text, "%s, %02d %s %04lld %02d:%02d:%02d +0000", kDays[weekday],
                static_cast<int>(day), kMonths[month - 1], static_cast<long long>(year),
                static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60));
  return text;
}

}  // namespace output
