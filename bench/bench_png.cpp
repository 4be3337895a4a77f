// PNG output: pelltrim-cli --format png, run as a process over 500
// photograph-like 16-bit captures of 320 x 480 pixels in the device's layout
// (fixtures/photo_capture.h), durable as every batch is, against GraphicsMagick's
// `gm mogrify -format png` over the same pictures as BMP files (which reads
// no captures and flushes nothing), in turn in the same rounds. Where gm is
// not installed that comparison is skipped and said so; pelltrim-cli's time
// is still measured.
//
// Counters: cli_ms and gm_ms (medians), x_gm (median ratio of pelltrim-cli
// to gm over the rounds; the target is at most 0.5), and the sizes: ours_kb
// and gm_kb (all 500 files), worst_size_ratio (the largest of our file's size
// over gm's, picture by picture; at most 1 is the target).
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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
#include "output/bmp.h"

extern char** environ;

namespace {

constexpr int kFiles = 500;
constexpr int kWidth = 320;
constexpr int kHeight = 480;

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

std::string CaptureName(int i) {
  std::string digits = std::to_string(i);
  digits.insert(0, 4 - digits.size(), '0');
  return "ZTK" + digits;
}

// gm's full path from PATH, or empty.
std::string FindGm() {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "";
  for (std::size_t start = 0; start <= dirs.size();) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string candidate = dirs.substr(start, end - start) + "/gm";
    if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

// <temp>/pelltrim-bench-png-<pid>: in/ the captures, bmp/ the same pictures
// as BMP files (gm writes its PNG files beside them), out/ ours.
struct Corpus {
  fs::path root, in, bmp;
  std::vector<std::string> bmp_files;

  Corpus() {
    root = fs::temp_directory_path() / ("pelltrim-bench-png-" + std::to_string(::getpid()));
    in = root / "in";
    bmp = root / "bmp";
    fs::create_directories(in);
    fs::create_directories(bmp);
    std::vector<std::uint8_t> bytes;
    for (int i = 1; i <= kFiles; ++i) {
      const capture::Rgb24Image picture =
          fixtures::MakePhotoPicture(kWidth, kHeight, static_cast<std::uint32_t>(i));
      fixtures::WriteBytes((in / (CaptureName(i) + ".PDB")).string(),
                           fixtures::DeviceLayoutPdb(picture));
      output::EncodeBmp(picture, bytes);
      bmp_files.push_back((bmp / (CaptureName(i) + ".BMP")).string());
      fixtures::WriteBytes(bmp_files.back(), bytes);
    }
  }
  ~Corpus() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  std::string FreshOutput() {
    const fs::path out = root / "out";
    fs::remove_all(out);
    fs::create_directories(out);
    return out.string();
  }

  void RemoveGmOutput() {
    for (int i = 1; i <= kFiles; ++i) fs::remove(bmp / (CaptureName(i) + ".png"));
  }
};

Corpus& TheCorpus() {
  static Corpus corpus;
  return corpus;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n == 0 ? 0 : (n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2);
}

// Runs a program with its output thrown away; its exit status, or -1.
int Run(const char* program, const std::vector<std::string>& args) {
  const pid_t pid = fixtures::SpawnQuietly(program, args);
  if (pid < 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

std::uintmax_t SizeOf(const fs::path& p) {
  std::error_code ec;
  const std::uintmax_t n = fs::file_size(p, ec);
  return ec ? 0 : n;
}

void BM_PngBatchVsGm(benchmark::State& state) {
  Corpus& c = TheCorpus();
  const std::string gm = FindGm();
  if (gm.empty())
    std::fprintf(stderr, "gm is not installed: the comparison with gm mogrify is skipped\n");
  std::vector<std::string> gm_args = {"mogrify", "-format", "png"};
  gm_args.insert(gm_args.end(), c.bmp_files.begin(), c.bmp_files.end());
  std::vector<double> cli_times, gm_times, ratios;
  std::string out;
  int round = 0;
  for (auto _ : state) {
    double t_cli = 0, t_gm = 0;
    // In turn, pelltrim-cli first in even rounds, gm first in odd ones.
    for (int k = 0; k < 2; ++k) {
      const bool ours = (k + round) % 2 == 0;
      if (!ours && gm.empty()) continue;
      if (ours) {
        out = c.FreshOutput();
      } else {
        c.RemoveGmOutput();
      }
      ::sync();
      const auto t0 = Clock::now();
      const int status = ours ? Run(PELLTRIM_CLI_PATH, {"--format", "png", "--output", out, c.in.string()})
                              : Run(gm.c_str(), gm_args);
      const double t = std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
      if (status != 0) {
        state.SkipWithError(ours ? "pelltrim-cli did not convert every capture" : "gm mogrify failed");
        return;
      }
      (ours ? t_cli : t_gm) = t;
    }
    ++round;
    state.SetIterationTime(t_cli / 1e9);
    cli_times.push_back(t_cli);
    if (!gm.empty()) {
      gm_times.push_back(t_gm);
      ratios.push_back(t_cli / t_gm);
    }
  }
  state.counters["cli_ms"] = Median(cli_times) / 1e6;
  std::uintmax_t ours_total = 0, gm_total = 0;
  double worst = 0;
  for (int i = 1; i <= kFiles; ++i) {
    const std::uintmax_t o = SizeOf(fs::path(out) / (CaptureName(i) + ".PNG"));
    ours_total += o;
    if (gm.empty()) continue;
    const std::uintmax_t g = SizeOf(c.bmp / (CaptureName(i) + ".png"));
    gm_total += g;
    if (g != 0) worst = std::max(worst, double(o) / double(g));
  }
  state.counters["ours_kb"] = double(ours_total) / 1024;
  if (!gm.empty()) {
    state.counters["gm_ms"] = Median(gm_times) / 1e6;
    state.counters["x_gm"] = Median(ratios);
    state.counters["gm_kb"] = double(gm_total) / 1024;
    state.counters["worst_size_ratio"] = worst;
  }
}

BENCHMARK(BM_PngBatchVsGm)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TheCorpus();  // generated before any timing
  ::sync();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
