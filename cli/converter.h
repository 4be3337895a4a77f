// Converts one capture after another into BMP files, keeping its buffers
// (payload, scratch raster, picture, framed copy, BMP bytes) from file to
// file so that a batch does not allocate per picture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "capture/rgb24_image.h"
#include "cli/options.h"
#include "sys/file_io.h"

namespace cli {

struct Outcome {
  bool converted = false;
  std::string reason;  // why it failed; empty on success
  std::string note;    // something the user should know about a success
  std::string target;  // the BMP path
};

// The texts of the refusals that come from this converter itself.
extern const char kTargetAlreadyWritten[];
extern const char kTargetIsSource[];

class Converter {
 public:
  explicit Converter(const Options& options);

  // The BMP path for a capture: its BMP name in the output folder.
  std::string TargetFor(const std::string& source) const;

  Outcome Convert(const std::string& source);

 private:
  bool WrittenInThisRun(const sys::FileId& id) const;
  std::string DeleteSourceIfSafe(const std::string& source, const std::string& target,
                                 const capture::Rgb24Image& written);

  Options options_;
  capture::Rgb24Image picture_;
  capture::Rgb24Image scratch_;
  capture::Rgb24Image framed_;
  std::vector<std::uint8_t> bmp_;
  std::vector<sys::FileId> written_;  // targets written so far (with --delete-source)
};

}  // namespace cli
