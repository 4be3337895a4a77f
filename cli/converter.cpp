#include "cli/converter.h"

#include <algorithm>

#include "capture/capture_file.h"
#include "capture/decoder.h"
#include "output/bmp.h"
#include "text/path_rules.h"

namespace cli {

const char kTargetAlreadyWritten[] = "target already written in this run";
const char kTargetIsSource[] = "target is the source";

Converter::Converter(const Options& options) : options_(options) {}

std::string Converter::TargetFor(const std::string& source) const {
  // The name rule knows '\\' and ':'; a typed path may separate with '/'
  // as well, on Windows too. No double-byte character has 0x2F as its
  // second byte, so a search from the end is safe here.
  std::string bare = source;
  if (const auto slash = bare.rfind('/'); slash != std::string::npos) bare.erase(0, slash + 1);
  return sys::JoinPath(options_.output_dir, text::BmpName(bare, text::SystemLeadByte()));
}

bool Converter::WrittenInThisRun(const sys::FileId& id) const {
  return std::find(written_.begin(), written_.end(), id) != written_.end();
}

Outcome Converter::Convert(const std::string& source) {
  Outcome outcome;
  outcome.target = TargetFor(source);
  const std::string& target = outcome.target;

  // Sameness is the file system's to decide, never the path texts': case,
  // short names and links all name one file in more than one way.
  const std::optional<sys::FileId> target_id = sys::IdentityOf(target);
  if (target_id) {
    const std::optional<sys::FileId> source_id = sys::IdentityOf(source);
    if (source_id && *source_id == *target_id) {
      outcome.reason = kTargetIsSource;
      return outcome;
    }
    // Deleting sources means a picture overwritten now would be lost for
    // good: a second capture with the same BMP name is refused instead.
    if (options_.delete_source && WrittenInThisRun(*target_id)) {
      outcome.reason = kTargetAlreadyWritten;
      return outcome;
    }
  }

  capture::PayloadResult read = capture::ReadCapturePayload(source);
  if (!read.ok()) {
    outcome.reason = capture::ErrorText(read.error);
    return outcome;
  }
  std::int32_t screen_rows = 0;
  const capture::CaptureError decoded =
      capture::DecodeCapture(read.payload, picture_, screen_rows, scratch_);
  if (decoded != capture::CaptureError::None) {
    outcome.reason = capture::ErrorText(decoded);
    return outcome;
  }
  if (options_.screen_only) output::CropToRows(picture_, screen_rows);

  const capture::Rgb24Image* image = &picture_;
  if (options_.frame != FrameMode::None) {
    if (!output::MakeFramedCopy(picture_, options_.frame_color,
                                options_.frame == FrameMode::Inside, framed_)) {
      outcome.reason = capture::ErrorText(capture::CaptureError::TooLarge);
      return outcome;
    }
    image = &framed_;
  }
  const sys::WriteError written = output::WriteBmpFile(*image, target, bmp_);
  if (written != sys::WriteError::None) {
    outcome.reason = sys::WriteErrorText(written);
    return outcome;
  }
  outcome.converted = true;
  if (options_.delete_source) {
    if (const auto id = sys::IdentityOf(target)) written_.push_back(*id);
    outcome.note = DeleteSourceIfSafe(source, target, *image);
  }
  return outcome;
}

std::string Converter::DeleteSourceIfSafe(const std::string& source, const std::string& target,
                                          const capture::Rgb24Image& written) {
  const std::uint64_t expected = output::BmpFileSize(written.width, written.height);
  // An empty BMP holds none of the capture's rows: the capture is the only copy.
  if (expected == 0 || bmp_.empty()) return "source kept: the picture has no pixels";
  if (sys::SizeOf(target) != expected) return "source kept: the BMP on disk is not complete";
  if (!sys::DeleteFileAt(source)) return "source kept: it could not be deleted";
  return {};
}

}  // namespace cli
