// pelltrim-cli, run as a process over 500 captures of 320 x 480 pixels at
// 16 bits per pixel, against an I/O floor measured in the same run: read
// the same 500 captures and write 500 files of the BMP's size from one
// reused buffer the way the converter writes them (temporary file, flush,
// then replace), with no decoding. The counter x_floor is the median ratio
// of paired runs.
#include <benchmark/benchmark.h>
#include <fcntl.h>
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

// One pass of the floor; false when a read or write failed.
bool FloorPass(const std::string& out, std::vector<std::uint8_t>& read_buffer,
               const std::vector<std::uint8_t>& bmp) {
  Corpus& c = TheCorpus();
  for (int i = 0; i < kFiles; ++i) {
    auto file = sys::InputFile::OpenExisting(c.captures[i]);
    if (!file) return false;
    const auto size = file->Size();
    if (!size) return false;
    if (read_buffer.size() < *size) read_buffer.resize(*size);
    if (!file->ReadAt(0, read_buffer.data(), *size)) return false;
    benchmark::DoNotOptimize(read_buffer.data());
    if (sys::WriteFileReplacing(sys::JoinPath(out, c.bmp_names[i]), bmp) != sys::WriteError::None)
      return false;
  }
  return true;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n == 0 ? 0 : (n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2);
}

// Runs pelltrim-cli with its output thrown away; its exit status, or -1.
int RunCli(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(PELLTRIM_CLI_PATH));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, PELLTRIM_CLI_PATH, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Each iteration runs the floor and the converter back to back, in
// alternating order, so that both see the same moment of a shared disk; the
// ratio is the median of the pairs' ratios. The iteration time is the
// converter's.
void BM_CliBatchVsFloor(benchmark::State& state) {
  Corpus& c = TheCorpus();
  std::vector<std::uint8_t> read_buffer;
  const std::vector<std::uint8_t> bmp(output::BmpFileSize(kWidth, kHeight), 0x5A);
  std::vector<double> cli_times, floor_times, ratios;
  bool floor_first = true;
  for (auto _ : state) {
    double cli = 0, floor = 0;
    for (int half = 0; half < 2; ++half) {
      if ((half == 0) == floor_first) {
        const std::string out = c.FreshOutput("floor");
        const auto t0 = Clock::now();
        const bool ok = FloorPass(out, read_buffer, bmp);
        floor = std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
        if (!ok) {
          state.SkipWithError("reading a capture or writing a file failed");
          return;
        }
      } else {
        const std::string out = c.FreshOutput("cli");
        const auto t0 = Clock::now();
        const int status = RunCli({"--output", out, c.in.string()});
        cli = std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
        if (status != 0) {
          state.SkipWithError("pelltrim-cli did not convert every capture");
          return;
        }
      }
    }
    floor_first = !floor_first;
    state.SetIterationTime(cli / 1e9);
    cli_times.push_back(cli);
    floor_times.push_back(floor);
    ratios.push_back(cli / floor);
  }
  state.counters["cli_ms"] = Median(cli_times) / 1e6;
  state.counters["floor_ms"] = Median(floor_times) / 1e6;
  state.counters["x_floor"] = Median(ratios);
}

BENCHMARK(BM_CliBatchVsFloor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(9);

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
