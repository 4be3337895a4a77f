// pelltrim-cli, run as a process over 500 captures of 320 x 480 pixels at
// 16 bits per pixel, against three I/O floors measured in the same run, in
// turn: each reads the same 500 captures and writes 500 files of the BMP's
// size from one reused buffer through temporary files renamed into place,
// with no decoding, and differs only in its flushes:
//   none   no flush at all (what a crash may cost);
//   file   one full flush per file before its rename (the old converter);
//   batch  the engine's file steps: a writeout-only flush per file, one
//          flush for the batch, renames, one flush of the folder;
//   lazy   the same without the writeout-only flushes (all write-back is
//          left to the batch's one flush), to show what those buy.
// The counters give each median in milliseconds and x_batch, the median
// ratio of pelltrim-cli to the batch floor over the rounds.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "fixtures/capture_builder.h"
#include "fixtures/quiet_spawn.h"
#include "output/bmp.h"
#include "sys/file_io.h"

extern char** environ;

namespace {

constexpr int kFiles = 500;
constexpr int kWidth = 320;
constexpr int kHeight = 480;

using Clock = std::chrono::steady_clock;

std::string CaptureName(int i) {
  std::string digits = std::to_string(i);
  digits.insert(0, 4 - digits.size(), '0');
  return "ZTK" + digits;
}

// The work folder: <temp>/pelltrim-bench-<pid>/in holds the captures; each
// timed run writes into a fresh folder beside it.
struct Corpus {
  std::filesystem::path root;
  std::filesystem::path in;
  std::vector<std::string> captures;
  std::vector<std::string> bmp_names;

  Corpus() {
    root = std::filesystem::temp_directory_path() /
           ("pelltrim-bench-" + std::to_string(::getpid()));
    in = root / "in";
    std::filesystem::create_directories(in);
    const std::vector<std::uint8_t> payload =
        fixtures::TestCardPayload(kWidth, kHeight, 16, kWidth, 16);
    const std::vector<std::uint8_t> pdb =
        fixtures::WrapPdb(payload, payload.size() / 60000 + 1);
    for (int i = 1; i <= kFiles; ++i) {
      captures.push_back((in / (CaptureName(i) + ".PDB")).string());
      bmp_names.push_back(CaptureName(i) + ".BMP");
      fixtures::WriteBytes(captures.back(), pdb);
    }
  }
  ~Corpus() {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }

  // A fresh, empty output folder for one run.
  std::string FreshOutput(const char* tag) {
    const std::filesystem::path out = root / tag;
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    return out.string();
  }
};

Corpus& TheCorpus() {
  static Corpus corpus;
  return corpus;
}

enum class Flush { None, PerFile, PerBatch, PerBatchLazy };

// One pass of a floor; false when a read or write failed.
bool FloorPass(Flush flush, const std::string& out, std::vector<std::uint8_t>& read_buffer,
               const std::vector<std::uint8_t>& bmp) {
  Corpus& c = TheCorpus();
  std::vector<sys::TempFile> temps(kFiles);
  std::vector<std::string> temp_paths;
  for (int i = 0; i < kFiles; ++i) {
    auto file = sys::InputFile::OpenExisting(c.captures[i]);
    if (!file) return false;
    const auto size = file->Size();
    if (!size) return false;
    if (read_buffer.size() < *size) read_buffer.resize(*size);
    if (!file->ReadAt(0, read_buffer.data(), *size)) return false;
    benchmark::DoNotOptimize(read_buffer.data());
    const std::string target = sys::JoinPath(out, c.bmp_names[i]);
    if (flush == Flush::PerBatch) {
      if (sys::WriteTempBeside(target, bmp, temps[i]) != 0) return false;
      temp_paths.push_back(temps[i].path);
      continue;
    }
    const std::string temp = target + ".tmp";
    if (flush == Flush::PerBatchLazy) temp_paths.push_back(temp);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    bool ok = ::write(fd, bmp.data(), bmp.size()) == static_cast<ssize_t>(bmp.size());
    if (flush == Flush::PerFile) ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok) return false;
    if (flush != Flush::PerBatchLazy && ::rename(temp.c_str(), target.c_str()) != 0) return false;
  }
  if (flush == Flush::PerBatch || flush == Flush::PerBatchLazy) {
    if (sys::FlushFiles(temp_paths, {}) != 0) return false;
    for (int i = 0; i < kFiles; ++i) {
      const std::string target = sys::JoinPath(out, c.bmp_names[i]);
      const std::string& temp = flush == Flush::PerBatch ? temps[i].path : temp_paths[i];
      if (sys::PlaceReplacing(temp, target) != 0) return false;
    }
  }
  if (flush != Flush::None) return sys::FlushFolders({out}) == 0;
  return true;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n == 0 ? 0 : (n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2);
}

// Runs pelltrim-cli with its output thrown away; its exit status, or -1.
int RunCli(const std::vector<std::string>& args) {
  const pid_t pid = fixtures::SpawnQuietly(PELLTRIM_CLI_PATH, args);
  if (pid < 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Each round runs pelltrim-cli and the three floors, in an order that turns
// from round to round, so that all four see the same moments of a shared
// disk. The iteration time is pelltrim-cli's.
void BM_CliBatchVsFloors(benchmark::State& state) {
  Corpus& c = TheCorpus();
  std::vector<std::uint8_t> read_buffer;
  const std::vector<std::uint8_t> bmp(output::BmpFileSize(kWidth, kHeight), 0x5A);
  constexpr int kRuns = 5;  // pelltrim-cli, then the floors none, file, batch, lazy
  const char* tags[kRuns] = {"cli", "none", "file", "batch", "lazy"};
  std::vector<double> times[kRuns], ratios;
  int round = 0;
  for (auto _ : state) {
    double t[kRuns] = {};
    for (int k = 0; k < kRuns; ++k) {
      const int run = (k + round) % kRuns;
      const std::string out = c.FreshOutput(tags[run]);
      ::sync();  // the previous run's write-back does not land in this one
      const auto t0 = Clock::now();
      bool ok = true;
      if (run == 0) {
        ok = RunCli({"--output", out, c.in.string()}) == 0;
      } else {
        ok = FloorPass(static_cast<Flush>(run - 1), out, read_buffer, bmp);
      }
      t[run] = std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
      if (!ok) {
        state.SkipWithError(run == 0 ? "pelltrim-cli did not convert every capture"
                                     : "reading a capture or writing a file failed");
        return;
      }
    }
    ++round;
    state.SetIterationTime(t[0] / 1e9);
    for (int k = 0; k < kRuns; ++k) times[k].push_back(t[k]);
    ratios.push_back(t[0] / t[3]);
  }
  state.counters["cli_ms"] = Median(times[0]) / 1e6;
  state.counters["none_ms"] = Median(times[1]) / 1e6;
  state.counters["file_ms"] = Median(times[2]) / 1e6;
  state.counters["batch_ms"] = Median(times[3]) / 1e6;
  state.counters["lazy_ms"] = Median(times[4]) / 1e6;
  state.counters["x_batch"] = Median(ratios);
}

BENCHMARK(BM_CliBatchVsFloors)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TheCorpus();  // generated before any timing
  ::sync();     // and on disk, so its write-back does not land in a timed run
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
