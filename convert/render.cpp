#include "convert/render.h"

#include <memory>
#include <new>

#include "capture/capture_date.h"
#include "capture/decoder.h"
#include "capture/enlarge.h"
#include "capture/payload_source.h"
#include "output/bmp.h"
#include "output/byte_sink.h"
#include "output/png.h"

namespace convert {

namespace {

// Whether the saved picture shows at least one of the capture's own pixels:
// an inside frame covers all of a picture two pixels wide or high.
bool HoldsPicturePixels(const capture::Rgb24Image& picture, const JobOptions& options) {
  if (picture.Empty()) return false;
  if (options.frame == Frame::Inside) return picture.width > 2 && picture.height > 2;
  return true;
}

// The capture's date (CaptureDate), whole where it is the file's own time:
// a count of nanoseconds cannot hold a time after 2262 or before 1677.
std::optional<sys::FileTime> SourceDate(capture::CaptureFile& file, capture::Form form) {
  const std::optional<std::int64_t> date = capture::CaptureDate(file, form);
  if (!date) return std::nullopt;
  if (file.info() && *date == file.info()->modified) return file.info()->modified_time;
  return sys::FileTimeOfNanos(*date);
}

// A few screens' worth: what a buffer may keep between jobs.
constexpr std::size_t kKeptBytes = std::size_t{8} << 20;

template <class Buffer>
void TrimBuffer(Buffer& buffer) {
  if (buffer.capacity() > kKeptBytes) Buffer().swap(buffer);
}

void Fail(Rendered& r, Reason reason, capture::CaptureError e = capture::CaptureError::None,
          int system_error = 0) {
  r.reason = reason;
  r.capture_error = e;
  r.system_error = system_error;
  r.bytes.clear();
}

// The steps of PreparePicture; allocations raise std::bad_alloc.
const capture::Rgb24Image* PictureSteps(Source& source, const JobOptions& options,
                                        std::size_t job, const DecodedCallback& on_decoded,
                                        RenderBuffers& b, Rendered& r) {
  std::int32_t screen_rows = 0;
  int read_error = 0;
  bool decoding = false;
  const capture::CaptureError e = ReadOpen(source, b.picture, screen_rows, read_error, decoding);
  if (e != capture::CaptureError::None) {
    Fail(r, decoding ? Reason::CannotDecode : Reason::CannotRead, e, decoding ? 0 : read_error);
    return nullptr;
  }
  if (options.screen_only) capture::CropToRows(b.picture, screen_rows);
  const capture::Rgb24Image* image = &b.picture;
  if (on_decoded) on_decoded(job, b.picture);
  if (options.keep_date) r.date = SourceDate(*source.file, source.form);
  if (options.scale > 1) {
    if (!capture::EnlargeInto(*image, options.scale, b.scaled)) {
      Fail(r, Reason::CannotDecode, capture::CaptureError::TooLarge);
      return nullptr;
    }
    image = &b.scaled;
  }
  r.pixels = HoldsPicturePixels(*image, options);
  if (options.frame != Frame::None) {
    if (!output::MakeFramedCopy(*image, options.frame_color, options.frame == Frame::Inside,
                                b.framed)) {
      // The frame adds two columns and two rows: past the raster limit it
      // is refused as a picture too large, never allocated.
      Fail(r, Reason::CannotDecode, capture::CaptureError::TooLarge);
      return nullptr;
    }
    image = &b.framed;
  }
  return image;
}

}  // namespace

void RenderBuffers::Trim() {
  TrimBuffer(picture.pixels);
  TrimBuffer(scaled.pixels);
  TrimBuffer(framed.pixels);
}

capture::CaptureError ReadOpen(Source& source, capture::Rgb24Image& picture,
                               std::int32_t& screen_rows, int& system_error, bool& decoding) {
  decoding = false;
  system_error = 0;
  if (!source.file) {
    system_error = source.open_error;
    return capture::CaptureError::CannotOpen;
  }
  capture::CaptureError e = capture::CaptureError::None;
  const std::unique_ptr<capture::PayloadSource> payload =
      source.file->OpenPayload(source.form, &e, &system_error);
  if (!payload) return e;
  e = capture::DecodeCapture(*payload, picture, screen_rows);
  // The payload is read as it is decoded: a piece that could not be read
  // is a failure to read, not to decode.
  decoding = e != capture::CaptureError::ReadFailed && e != capture::CaptureError::FileEndsEarly;
  if (!decoding) system_error = payload->system_error();
  return e;
}

const capture::Rgb24Image* PreparePicture(Source& source, const JobOptions& options,
                                          std::size_t job, const DecodedCallback& on_decoded,
                                          RenderBuffers& buffers, Rendered& r) {
  try {
    return PictureSteps(source, options, job, on_decoded, buffers, r);
  } catch (const std::bad_alloc&) {
    // The one place where a buffer the system cannot give for the picture
    // becomes an outcome (the file's: at the engine's edge).
    Fail(r, Reason::CannotRead, capture::CaptureError::OutOfMemory);
    return nullptr;
  }
}

bool EncodePicture(const capture::Rgb24Image& picture, const JobOptions& options,
                   output::ByteSink& out, Rendered& r) {
  if (options.format == Format::Bmp) return output::EncodeBmp(picture, out);
  // The picture is within the raster limit, so only a failed allocation
  // inside the compressor, or the sink, stops it.
  output::PngOptions png;
  png.effort = options.png_effort == PngEffort::Max ? output::PngEffort::Max : output::PngEffort::Default;
  if (r.date) png.creation_time = output::PngCreationTime(r.date->seconds);
  const output::PngError e = output::EncodePng(
      picture, [&out](std::span<const std::uint8_t> piece) { return out.Write(piece.data(), piece.size()); },
      png);
  if (e != output::PngError::None && e != output::PngError::SinkFailed)
    Fail(r, Reason::CannotEncode);
  return e == output::PngError::None;
}

Rendered Render(Source& source, const JobOptions& options, std::size_t job,
                const DecodedCallback& on_decoded, RenderBuffers& buffers) {
  Rendered r;
  if (const capture::Rgb24Image* picture =
          PreparePicture(source, options, job, on_decoded, buffers, r)) {
    try {
      output::VectorSink sink(r.bytes);
      EncodePicture(*picture, options, sink, r);
    } catch (const std::bad_alloc&) {
      Fail(r, Reason::WriteFailed, capture::CaptureError::OutOfMemory);
    }
  }
  buffers.Trim();
  return r;
}

std::optional<std::uint64_t> RenderCost(Source& source, const JobOptions& options) {
  if (!source.file || !source.file->info()) return std::nullopt;
  const std::optional<capture::RasterSize> size = source.file->PictureSize(source.form);
  if (!size) return std::nullopt;
  // The raster, the framed copy and the file each hold about 3 bytes a
  // pixel (a PNG at most a little more than its rows), beside the payload.
  const std::uint64_t frame = options.frame == Frame::Outside ? 2 : 0;
  const std::uint64_t scale = options.scale > 1 ? static_cast<std::uint64_t>(options.scale) : 1;
  const std::uint64_t pixels = (size->width * scale + frame) * (size->height * scale + frame);
  const std::uint64_t copies = options.frame != Frame::None ? 3 : 2;
  return source.file->info()->size + copies * 3 * pixels + 3 * pixels / 64;
}

}  // namespace convert
