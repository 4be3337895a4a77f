// A picture handed to the engine as the front ends hand it theirs: written
// as a capture file, opened once and described by OpenSource.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "capture/capture_file.h"
#include "capture/rgb24_image.h"
#include "convert/save_engine.h"
#include "fixtures/capture_builder.h"

namespace capsrc {

// The form a capture's name asks for: BSV by its extension, else PDB.
inline capture::Form FormOfPath(const std::string& path) {
  const std::size_t n = path.size();
  const bool bsv = n >= 4 && path[n - 4] == '.' && (path[n - 3] | 0x20) == 'b' &&
                   (path[n - 2] | 0x20) == 's' && (path[n - 1] | 0x20) == 'v';
  return bsv ? capture::Form::Bsv : capture::Form::Pdb;
}

// The bytes of a 16-bit capture of picture (exact in 5-6-5, at least one
// pixel each way) in one tile, rows_below_screen of its rows below the
// screen, in the form its path asks for.
inline std::vector<std::uint8_t> CaptureBytes(const std::string& path,
                                              const capture::Rgb24Image& picture,
                                              std::uint8_t rows_below_screen = 0) {
  const std::vector<std::uint8_t> payload =
      fixtures::EncodePayload(picture, 16, picture.width, picture.height, rows_below_screen);
  return FormOfPath(path) == capture::Form::Bsv ? fixtures::WrapBsv(payload)
                                                : fixtures::WrapPdb(payload);
}

// Writes the capture of picture at path and describes it for target.
inline convert::Source CaptureSource(const std::string& path, const capture::Rgb24Image& picture,
                                     const std::string& target,
                                     std::uint8_t rows_below_screen = 0) {
  EXPECT_TRUE(fixtures::WriteBytes(path, CaptureBytes(path, picture, rows_below_screen))) << path;
  return convert::OpenSource(path, FormOfPath(path), target);
}

}  // namespace capsrc
