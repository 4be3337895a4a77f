// The PNG writer against the common converters and optimisers, on every
// kind of picture the handheld's captures hold (fixtures/screen_picture.h,
// fixtures/photo_capture.h, the test cards), in one run so the figures
// compare under the same load.
//
// Table 1, sizes: per kind, our default and --png-effort max (bytes and
// milliseconds of the encoder alone), then GraphicsMagick (`gm convert
// x.BMP x.png`), ImageMagick (`convert`), Pillow (optimize=True, by
// Debian's /usr/bin/python3), ffmpeg, `optipng -o2` and `optipng -o7` over
// the same picture as a BMP file. The targets: default no larger than the
// four converters' smallest and within 3 % of -o2; max no larger than -o7.
// Table 2, one thread: pelltrim-cli --format png over a batch of captures
// of each kind (durable, as every batch is) beside `gm mogrify -format
// png`, ImageMagick's `mogrify` and `pnmtopng` over the same pictures
// (BMP, PPM files), each timed in turn, twice, the better kept.
// A tool that is not installed is skipped with a line saying so.
//
// usage: bench_png [BATCH]   (BATCH: captures a kind in table 2, default 500)
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "fixtures/capture_builder.h"
#include "fixtures/photo_capture.h"
#include "fixtures/quiet_spawn.h"
#include "fixtures/screen_picture.h"
#include "output/bmp.h"
#include "output/png.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using capture::Rgb24Image;
using fixtures::ScreenBackground;
namespace fs = std::filesystem;

struct Kind {
  std::string name;
  Rgb24Image picture;
  std::vector<std::uint8_t> capture;  // empty: a variant with no capture of its own
};

Rgb24Image Framed(const Rgb24Image& p) {
  Rgb24Image out;
  if (!output::MakeFramedCopy(p, 0x3456AB, false, out)) return p;
  return out;
}

Rgb24Image Cropped(Rgb24Image p, std::int32_t rows) {
  capture::CropToRows(p, rows);
  return p;
}

Kind Card(const char* name, std::int32_t w, std::int32_t h, int depth) {
  const Rgb24Image card = fixtures::MakeTestCard(w, h, depth);
  return {name, card, fixtures::WrapPdb(fixtures::EncodePayload(card, depth, w, 16), 1)};
}

Kind Sixteen(const char* name, Rgb24Image p) {
  std::vector<std::uint8_t> pdb = fixtures::DeviceLayoutPdb(p);
  return {name, std::move(p), std::move(pdb)};
}

Kind Palette(const char* name, int colors) {
  Rgb24Image p = fixtures::MakePalettePicture(320, 320, colors, static_cast<std::uint32_t>(colors));
  std::vector<std::uint8_t> pdb = fixtures::PalettePictureCapture(p, colors);
  return {name, std::move(p), std::move(pdb)};
}

std::vector<Kind> Kinds() {
  std::vector<Kind> k;
  k.push_back(Card("sample 1-bit", 160, 160, 1));
  k.push_back(Card("sample 2-bit", 160, 160, 2));
  k.push_back(Card("sample 4-bit", 160, 160, 4));
  k.push_back(Card("sample 8-bit", 320, 480, 8));
  k.push_back(Card("sample 16-bit", 320, 480, 16));
  k.push_back(Sixteen("screen 16-bit", fixtures::MakeScreenPicture(320, 320, 1)));
  k.push_back(Sixteen("gradient 16-bit", fixtures::MakeScreenPicture(320, 480, 3, ScreenBackground::Gradient)));
  k.push_back(Sixteen("checkered 16-bit", fixtures::MakeScreenPicture(320, 480, 4, ScreenBackground::Checkered)));
  k.push_back(Sixteen("photograph 16-bit", fixtures::MakePhotoPicture(320, 480, 1)));
  k.push_back(Palette("palette 16", 16));
  k.push_back(Palette("palette 64", 64));
  k.push_back(Palette("palette 256", 256));
  k.push_back({"framed screen", Framed(k[5].picture), {}});
  k.push_back({"cropped gradient", Cropped(k[6].picture, 320), {}});
  return k;
}

// A program's full path from PATH (or as given when absolute), or empty.
std::string Find(const std::string& name) {
  if (name[0] == '/') return ::access(name.c_str(), X_OK) == 0 ? name : "";
  const char* path = std::getenv("PATH");
  const std::string dirs = path ? path : "";
  for (std::size_t start = 0; start <= dirs.size();) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string candidate = dirs.substr(start, end - start) + "/" + name;
    if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

// Runs a program with its output thrown away: its time in milliseconds,
// or a negative figure when it failed.
double Run(const std::string& program, const std::vector<std::string>& args) {
  const auto t0 = Clock::now();
  const pid_t pid = fixtures::SpawnQuietly(program.c_str(), args);
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return -1;
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

std::uintmax_t SizeOf(const fs::path& p) {
  std::error_code ec;
  const std::uintmax_t n = fs::file_size(p, ec);
  return ec ? 0 : n;
}

void WritePpm(const Rgb24Image& p, const fs::path& path) {
  std::string head = "P6\n" + std::to_string(p.width) + " " + std::to_string(p.height) + "\n255\n";
  std::vector<std::uint8_t> bytes(head.begin(), head.end());
  for (std::int32_t y = 0; y < p.height; ++y)
    for (std::int32_t x = 0; x < p.width; ++x) {
      const std::uint8_t* px = p.Row(y) + 3 * x;
      bytes.insert(bytes.end(), {px[2], px[1], px[0]});
    }
  fixtures::WriteBytes(path.string(), bytes);
}

// One converter of table 1: its arguments for a BMP in and a PNG out.
struct Tool {
  const char* label;
  std::string program;
  std::vector<std::string> (*args)(const std::string& in, const std::string& out);
};

std::vector<Tool> Tools() {
  return {
      {"gm", Find("gm"), [](const std::string& i, const std::string& o) -> std::vector<std::string> { return {"convert", i, o}; }},
      // Debian's ImageMagick itself, not a stand-in earlier on PATH.
      {"im", Find("/usr/bin/convert-im6.q16"), [](const std::string& i, const std::string& o) -> std::vector<std::string> { return {i, o}; }},
      {"pillow", Find("/usr/bin/python3"), [](const std::string& i, const std::string& o) -> std::vector<std::string> {
         return {"-c", "import sys; from PIL import Image; Image.open(sys.argv[1]).save(sys.argv[2], optimize=True)", i, o};
       }},
      {"ffmpeg", Find("ffmpeg"), [](const std::string& i, const std::string& o) -> std::vector<std::string> { return {"-loglevel", "error", "-y", "-i", i, o}; }},
      {"opt-o2", Find("optipng"), [](const std::string& i, const std::string& o) -> std::vector<std::string> { return {"-quiet", "-o2", "-out", o, i}; }},
      {"opt-o7", Find("optipng"), [](const std::string& i, const std::string& o) -> std::vector<std::string> { return {"-quiet", "-o7", "-out", o, i}; }},
  };
}

double EncodeMs(const Rgb24Image& p, output::PngEffort effort, std::size_t& bytes) {
  output::PngOptions o;
  o.effort = effort;
  std::vector<std::uint8_t> png;
  double best = 1e300;
  for (int i = 0; i < (effort == output::PngEffort::Max ? 1 : 5); ++i) {
    const auto t0 = Clock::now();
    if (output::EncodePng(p, png, o) != output::PngError::None) return -1;
    best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  bytes = png.size();
  return best;
}

void SizeTable(const std::vector<Kind>& kinds, const fs::path& root) {
  const std::vector<Tool> tools = Tools();
  for (const Tool& t : tools)
    if (t.program.empty()) std::printf("%s is not installed: its column is skipped\n", t.label);
  std::printf("\nSizes (bytes / ms)   %-17s %-17s", "default", "max");
  for (const Tool& t : tools) std::printf(" %-15s", t.label);
  std::printf(" default/-o2  default/min4  max/-o7\n");
  std::vector<std::uint8_t> bmp;
  for (const Kind& k : kinds) {
    const fs::path in = root / "in.bmp";
    output::EncodeBmp(k.picture, bmp);
    fixtures::WriteBytes(in.string(), bmp);
    std::size_t ours = 0, max = 0;
    const double t_ours = EncodeMs(k.picture, output::PngEffort::Default, ours);
    const double t_max = EncodeMs(k.picture, output::PngEffort::Max, max);
    std::printf("%-20s %7zu %8.2f %7zu %8.0f", k.name.c_str(), ours, t_ours, max, t_max);
    std::uintmax_t sizes[6] = {};
    for (std::size_t i = 0; i < tools.size(); ++i) {
      if (tools[i].program.empty()) {
        std::printf(" %-15s", "-");
        continue;
      }
      const fs::path out = root / ("out-" + std::to_string(i) + ".png");
      fs::remove(out);
      const double t = Run(tools[i].program, tools[i].args(in.string(), out.string()));
      sizes[i] = t < 0 ? 0 : SizeOf(out);
      std::printf(" %7ju %7.0f", sizes[i], t);
    }
    std::uintmax_t min4 = 0;
    for (int i = 0; i < 4; ++i)
      if (sizes[i] != 0 && (min4 == 0 || sizes[i] < min4)) min4 = sizes[i];
    const auto ratio = [](double a, std::uintmax_t b) { return b ? a / static_cast<double>(b) : 0.0; };
    std::printf(" %11.3f %13.3f %8.3f\n", ratio(double(ours), sizes[4]), ratio(double(ours), min4),
                ratio(double(max), sizes[5]));
  }
}

// Table 2's row for one kind: every program over the same batch.
void BatchRow(const Kind& k, int batch, const fs::path& root, const std::string& gm, const std::string& im,
              const std::string& pnmtopng) {
  const fs::path caps = root / "caps", bmps = root / "bmps", ppms = root / "ppms", out = root / "out";
  for (const fs::path& d : {caps, bmps, ppms, out}) {
    fs::remove_all(d);
    fs::create_directories(d);
  }
  std::vector<std::uint8_t> bmp;
  output::EncodeBmp(k.picture, bmp);
  std::vector<std::string> bmp_files;
  std::string ppm_list;
  for (int i = 1; i <= batch; ++i) {
    std::string digits = std::to_string(i);
    digits.insert(0, 4 - digits.size(), '0');
    fixtures::WriteBytes((caps / ("ZTK" + digits + ".PDB")).string(), k.capture);
    bmp_files.push_back((bmps / ("ZTK" + digits + ".BMP")).string());
    fixtures::WriteBytes(bmp_files.back(), bmp);
    WritePpm(k.picture, ppms / ("ZTK" + digits + ".ppm"));
  }
  std::vector<std::string> mogrify = {"mogrify", "-format", "png"};
  mogrify.insert(mogrify.end(), bmp_files.begin(), bmp_files.end());
  std::vector<std::string> im_args(mogrify.begin() + 1, mogrify.end());
  const std::string pnm_loop = "for f in " + ppms.string() + "/*.ppm; do " + pnmtopng + " \"$f\" > \"$f.png\" || exit 1; done";
  double best[4] = {1e300, 1e300, 1e300, 1e300};
  for (int round = 0; round < 2; ++round) {
    ::sync();
    best[0] = std::min(best[0], Run(PELLTRIM_CLI_PATH, {"-j", "1", "--format", "png", "--output", out.string(), caps.string()}));
    if (!gm.empty()) best[1] = std::min(best[1], Run(gm, mogrify));
    if (!im.empty()) best[2] = std::min(best[2], Run(im, im_args));
    if (!pnmtopng.empty()) best[3] = std::min(best[3], Run("/bin/sh", {"-c", pnm_loop}));
  }
  const auto cell = [](double t) { return t >= 1e300 ? std::string("-") : std::to_string(static_cast<long>(t)); };
  const double fastest = std::min({best[1], best[2], best[3]});
  std::printf("%-20s %10s %10s %10s %10s  %6.2f  %6.2f\n", k.name.c_str(), cell(best[0]).c_str(), cell(best[1]).c_str(),
              cell(best[2]).c_str(), cell(best[3]).c_str(), fastest < 1e300 ? best[0] / fastest : 0.0,
              best[1] < 1e300 ? best[0] / best[1] : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each line as it is measured
  const int batch = argc > 1 ? std::atoi(argv[1]) : 500;
  const fs::path root = fs::temp_directory_path() / ("pelltrim-bench-png-" + std::to_string(::getpid()));
  fs::create_directories(root);
  const std::vector<Kind> kinds = Kinds();
  SizeTable(kinds, root);

  const std::string gm = Find("gm"), im = Find("/usr/bin/mogrify-im6.q16"), pnmtopng = Find("pnmtopng");
  if (gm.empty()) std::printf("gm is not installed: gm mogrify is skipped\n");
  if (im.empty()) std::printf("ImageMagick's mogrify is not installed: it is skipped\n");
  if (pnmtopng.empty()) std::printf("pnmtopng is not installed: it is skipped\n");
  std::printf("\nOne thread, %d captures a kind (ms)  pelltrim  gm-mogrify  im-mogrify  pnmtopng  x_fastest  x_gm\n", batch);
  for (const Kind& k : kinds)
    if (!k.capture.empty()) BatchRow(k, batch, root, gm, im, pnmtopng);
  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}
