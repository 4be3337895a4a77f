// libFuzzer target: the input as a capture file (content tests, payload
// reading in both forms) and as a payload, each decoded, BMP-encoded and
// PNG-encoded; every PNG is read back by the tests' own PNG reader (which
// shares nothing with the writer) and must give the very picture.
// Built with AddressSanitizer and UndefinedBehaviorSanitizer.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "capture/capture_file.h"
#include "capture/decoder.h"
#include "output/bmp.h"
#include "output/png.h"
#include "tests/core/png_reader.h"

namespace {

struct Files {
  std::string pdb, bsv;
};

// One pair of names per process (workers run side by side): the PDB name
// holds the input, the BSV name is a link to it, so one write serves both.
const Files& FuzzFiles() {
  static const Files files = [] {
    std::error_code ec;
    std::filesystem::path dir = "/dev/shm";
    if (!std::filesystem::is_directory(dir, ec)) dir = std::filesystem::temp_directory_path();
    const std::string stem = (dir / ("pelltrim-fuzz-" + std::to_string(getpid()))).string();
    Files f{stem + ".PDB", stem + ".BSV"};
    std::filesystem::remove(f.bsv, ec);
    std::FILE* out = std::fopen(f.pdb.c_str(), "wb");
    if (out) std::fclose(out);
    std::filesystem::create_symlink(f.pdb, f.bsv, ec);
    return f;
  }();
  static const bool cleanup_registered = [] {
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove(FuzzFiles().bsv, ec);
      std::filesystem::remove(FuzzFiles().pdb, ec);
    });
    return true;
  }();
  (void)cleanup_registered;
  return files;
}

bool WriteInput(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  const bool ok = std::fwrite(data, 1, size, out) == size;
  return std::fclose(out) == 0 && ok;
}

capture::Rgb24Image g_picture, g_scratch, g_framed;
std::vector<std::uint8_t> g_bmp, g_png;

// The PNG of a picture decodes to that picture; a picture of no pixels
// gives no bytes.
void PngRoundTrip(const capture::Rgb24Image& picture) {
  if (output::EncodePng(picture, g_png) != output::PngError::None) return;  // no memory
  if (picture.width == 0 || picture.height == 0) {
    if (!g_png.empty()) std::abort();
    return;
  }
  const testpng::Decoded back = testpng::ReadPng(g_png);
  if (!back.error.empty() || !(back.image == picture)) std::abort();
}

// Decodes, encodes, and frames the picture both ways: a picture of no rows
// may be very wide, and its framed copy must then fail rather than overflow.
void DecodeAndEncode(std::span<const std::uint8_t> payload) {
  std::int32_t screen_rows = 0;
  if (capture::DecodeCapture(payload, g_picture, screen_rows, g_scratch) !=
      capture::CaptureError::None) {
    return;
  }
  output::EncodeBmp(g_picture, g_bmp);
  PngRoundTrip(g_picture);
  for (const bool inside : {false, true}) {
    if (output::MakeFramedCopy(g_picture, 0x00FF8040, inside, g_framed)) {
      output::EncodeBmp(g_framed, g_bmp);
      if (g_bmp.size() != output::BmpFileSize(g_framed.width, g_framed.height)) std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  DecodeAndEncode({data, size});

  const Files& files = FuzzFiles();
  if (!WriteInput(files.pdb, data, size)) return 0;
  (void)capture::IsPdbCapture(files.pdb);
  (void)capture::IsBsvCapture(files.bsv);
  for (const std::string* path : {&files.pdb, &files.bsv}) {
    const capture::PayloadResult r = capture::ReadCapturePayload(*path);
    if (r.ok()) DecodeAndEncode(r.payload);
  }
  return 0;
}
