// pelltrim-cli, run as a process over 500 captures of 320 x 480 pixels at
// 16 bits per pixel, against three I/O floors measured in the same run, in
// turn: each reads the same 500 captures and writes 500 files of the BMP's
// size from one reused buffer through temporary files renamed into place,
// with no decoding, and differs only in its flushes:
//   none   no flush at all (what a crash may cost);
//   file   one full flush per file before its rename (the old converter);
//   batch  the engine's file steps: a writeout-only flush per file, the
//          batch's flush, renames, one flush of the folder.
// Three layouts of the same pictures: PDB captures in records of 60,000
// bytes, PDB captures as the device stores them (records of 4,096 bytes of
// picture, about 75 a capture), and BSV captures. Each layout runs on a
// quiet file system, and again with 1 GB of another program's unwritten
// data on it (a file written without a flush just before each timed run,
// as a copy or a download leaves it).
// The counters give each median in milliseconds and x_batch, the median
// ratio of pelltrim-cli to the batch floor over the rounds.
//
// Then pelltrim-cli's workers: 2,000 photograph-like 16-bit captures in the
// device's layout to PNG (and to BMP) with -j 1 and with one thread per
// core, in turn in the same rounds; each line gives the median time, and the
// threaded one its speed-up over -j 1 against the aim of 0.8 x min(cores, 8).
// Last, the largest capture the limits accept (8192 x 8192 at 16 bits, a
// 134 MB PDB of a photograph-like picture) to BMP and to PNG, with the peak
// resident size of the process against its picture's 24-bit raster.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <system_error>
#include <vector>

#include "fixtures/capture_builder.h"
#include "fixtures/photo_capture.h"
#include "fixtures/quiet_spawn.h"
#include "output/bmp.h"
#include "sys/file_io.h"

extern char** environ;

namespace {

constexpr int kFiles = 500;
constexpr int kWidth = 320;
constexpr int kHeight = 480;
constexpr std::size_t kDirtyBytes = std::size_t{1} << 30;

enum Layout { Records60k, DeviceRecords, Bsv, kLayouts };
const char* const kLayoutNames[kLayouts] = {"pdb-60000", "pdb-device-4096", "bsv"};

using Clock = std::chrono::steady_clock;

std::string CaptureName(int i) {
  std::string digits = std::to_string(i);
  digits.insert(0, 4 - digits.size(), '0');
  return "ZTK" + digits;
}

// The work folder: <temp>/pelltrim-bench-<pid>/<layout> holds the captures;
// each timed run writes into a fresh folder beside them.
struct Corpus {
  std::filesystem::path root;
  std::filesystem::path in[kLayouts];
  std::vector<std::string> captures[kLayouts];
  std::vector<std::string> bmp_names;

  Corpus() {
    root = std::filesystem::temp_directory_path() /
           ("pelltrim-bench-" + std::to_string(::getpid()));
    const std::vector<std::uint8_t> payload =
        fixtures::TestCardPayload(kWidth, kHeight, 16, kWidth, 16);
    const std::vector<std::uint8_t> files[kLayouts] = {
        fixtures::WrapPdb(payload, payload.size() / 60000 + 1),
        fixtures::WrapPdb(payload, (payload.size() + 4095) / 4096),
        fixtures::WrapBsv(payload),
    };
    for (int i = 1; i <= kFiles; ++i) bmp_names.push_back(CaptureName(i) + ".BMP");
    for (int l = 0; l < kLayouts; ++l) {
      in[l] = root / kLayoutNames[l];
      std::filesystem::create_directories(in[l]);
      for (int i = 1; i <= kFiles; ++i) {
        captures[l].push_back((in[l] / (CaptureName(i) + (l == Bsv ? ".BSV" : ".PDB"))).string());
        fixtures::WriteBytes(captures[l].back(), files[l]);
      }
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

  // Another program's 1 GB, written and left to the system's write-back.
  bool WriteOthersData() {
    const std::string path = (root / "others.bin").string();
    ::unlink(path.c_str());
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const std::vector<std::uint8_t> chunk(std::size_t{1} << 20, 0xA5);
    bool ok = true;
    for (std::size_t done = 0; ok && done < kDirtyBytes; done += chunk.size())
      ok = ::write(fd, chunk.data(), chunk.size()) == static_cast<ssize_t>(chunk.size());
    return ::close(fd) == 0 && ok;
  }
};

Corpus& TheCorpus() {
  static Corpus corpus;
  return corpus;
}

enum class Flush { None, PerFile, PerBatch };

// One pass of a floor; false when a read or write failed.
bool FloorPass(Flush flush, Layout layout, const std::string& out,
               std::vector<std::uint8_t>& read_buffer, const std::vector<std::uint8_t>& bmp) {
  Corpus& c = TheCorpus();
  std::vector<sys::TempFile> temps(kFiles);
  std::vector<std::string> temp_paths;
  for (int i = 0; i < kFiles; ++i) {
    auto file = sys::InputFile::OpenExisting(c.captures[layout][i]);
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
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    bool ok = ::write(fd, bmp.data(), bmp.size()) == static_cast<ssize_t>(bmp.size());
    if (flush == Flush::PerFile) ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok) return false;
    if (::rename(temp.c_str(), target.c_str()) != 0) return false;
  }
  if (flush == Flush::PerBatch) {
    if (sys::FlushFiles(temp_paths, {}) != 0) return false;
    for (int i = 0; i < kFiles; ++i) {
      const std::string target = sys::JoinPath(out, c.bmp_names[i]);
      if (sys::PlaceReplacing(temps[i].path, target) != 0) return false;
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
// disk. The iteration time is pelltrim-cli's. Arguments: the layout, and 1
// for another program's unwritten data before each run.
void BM_CliBatchVsFloors(benchmark::State& state) {
  Corpus& c = TheCorpus();
  const auto layout = static_cast<Layout>(state.range(0));
  const bool others_data = state.range(1) != 0;
  state.SetLabel(std::string(kLayoutNames[layout]) + (others_data ? ", 1 GB unwritten" : ""));
  std::vector<std::uint8_t> read_buffer;
  const std::vector<std::uint8_t> bmp(output::BmpFileSize(kWidth, kHeight), 0x5A);
  constexpr int kRuns = 4;  // pelltrim-cli, then the floors none, file, batch
  const char* tags[kRuns] = {"cli", "none", "file", "batch"};
  std::vector<double> times[kRuns], ratios;
  int round = 0;
  for (auto _ : state) {
    double t[kRuns] = {};
    for (int k = 0; k < kRuns; ++k) {
      const int run = (k + round) % kRuns;
      const std::string out = c.FreshOutput(tags[run]);
      ::sync();  // the previous run's write-back does not land in this one
      if (others_data && !c.WriteOthersData()) {
        state.SkipWithError("writing the other program's data failed");
        return;
      }
      const auto t0 = Clock::now();
      bool ok = true;
      if (run == 0) {
        ok = RunCli({"--output", out, c.in[layout].string()}) == 0;
      } else {
        ok = FloorPass(static_cast<Flush>(run - 1), layout, out, read_buffer, bmp);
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
  std::error_code ec;
  std::filesystem::remove(c.root / "others.bin", ec);
  state.counters["cli_ms"] = Median(times[0]) / 1e6;
  state.counters["none_ms"] = Median(times[1]) / 1e6;
  state.counters["file_ms"] = Median(times[2]) / 1e6;
  state.counters["batch_ms"] = Median(times[3]) / 1e6;
  state.counters["x_batch"] = Median(ratios);
}

BENCHMARK(BM_CliBatchVsFloors)
    ->ArgsProduct({{Records60k, DeviceRecords, Bsv}, {0}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(6);
BENCHMARK(BM_CliBatchVsFloors)
    ->ArgsProduct({{Records60k, DeviceRecords, Bsv}, {1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// Runs pelltrim-cli to its end; its status (or -1) and its peak resident
// size in bytes.
int RunCliMeasured(const std::vector<std::string>& args, std::uint64_t* peak_bytes) {
  const pid_t pid = fixtures::SpawnQuietly(PELLTRIM_CLI_PATH, args);
  if (pid < 0) return -1;
  int status = 0;
  struct rusage usage {};
  if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status)) return -1;
  if (peak_bytes) *peak_bytes = static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;
  return WEXITSTATUS(status);
}

unsigned Cores() { return std::max(1u, std::thread::hardware_concurrency()); }

// The largest capture the limits accept, made once.
// Made by a child process of its own: a process started from this one
// counts this one's peak as its own (the peak passes through the start),
// so this one stays small.
const std::string& LargestCapture() {
  static const std::string path = [] {
    const std::filesystem::path folder = TheCorpus().root / "largest";
    std::filesystem::create_directories(folder);
    const std::string file = (folder / "ZTK9999.PDB").string();
    const pid_t maker = ::fork();
    if (maker == 0) {
      // In records of some 60,000 bytes: in the device's 4,096 the record
      // list alone would pass 64 KB, where the content test cannot find the
      // first record.
      const std::vector<std::uint8_t> payload =
          fixtures::EncodePayload(fixtures::MakePhotoPicture(8192, 8192, 7), 16, 64, 32);
      ::_exit(fixtures::WriteBytes(file, fixtures::WrapPdb(payload, payload.size() / 60000 + 1)) ? 0 : 1);
    }
    int status = 0;
    if (maker < 0 || ::waitpid(maker, &status, 0) != maker || status != 0) return std::string();
    return file;
  }();
  return path;
}

// Argument: 1 for PNG. The iteration time is the conversion's.
void BM_LargestCapturePeak(benchmark::State& state) {
  const bool png = state.range(0) != 0;
  const std::string in = LargestCapture();
  if (in.empty()) {
    state.SkipWithError("the largest capture could not be made");
    return;
  }
  state.SetLabel(std::string(png ? "png" : "bmp") + ", 8192 x 8192 at 16 bits");
  const double raster = 8192.0 * 8192 * 3;
  std::uint64_t peak = 0;
  for (auto _ : state) {
    const std::string out = TheCorpus().FreshOutput("largest-out");
    const auto t0 = Clock::now();
    std::vector<std::string> args = {"-o", out, in};
    if (png) args.insert(args.begin(), {"-f", "png"});
    if (RunCliMeasured(args, &peak) != 0) {
      state.SkipWithError("pelltrim-cli did not convert the capture");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
  }
  // What a started process counts at least: this one's own peak.
  struct rusage self {};
  ::getrusage(RUSAGE_SELF, &self);
  const double floor = static_cast<double>(self.ru_maxrss) * 1024;
  state.counters["peak_mb"] = static_cast<double>(peak) / 1e6;
  state.counters["floor_mb"] = floor / 1e6;
  state.counters["x_raster"] = static_cast<double>(peak) / raster;
  std::printf("largest capture to %s: peak %.0f MB, %.2f times its 24-bit raster (%.0f MB;"
              " counted from this process's own %.0f MB)\n",
              png ? "png" : "bmp", static_cast<double>(peak) / 1e6, static_cast<double>(peak) / raster,
              raster / 1e6, floor / 1e6);
}

BENCHMARK(BM_LargestCapturePeak)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// 2,000 captures of 50 photograph-like pictures, made once.
const std::filesystem::path& ThreadCorpus() {
  static const std::filesystem::path in = [] {
    const std::filesystem::path folder = TheCorpus().root / "threads";
    std::filesystem::create_directories(folder);
    std::vector<std::vector<std::uint8_t>> files;
    for (std::uint32_t seed = 1; seed <= 50; ++seed)
      files.push_back(fixtures::DeviceLayoutPdb(fixtures::MakePhotoPicture(kWidth, kHeight, seed)));
    for (int i = 0; i < 2000; ++i)
      fixtures::WriteBytes((folder / (CaptureName(i) + ".PDB")).string(), files[i % 50]);
    return folder;
  }();
  return in;
}

// -j 1 and -j <cores> in turn, round by round. Argument: 1 for PNG.
void BM_CliThreads(benchmark::State& state) {
  Corpus& c = TheCorpus();
  const std::string in = ThreadCorpus().string();
  const bool png = state.range(0) != 0;
  const std::string threads[2] = {"1", std::to_string(Cores())};
  state.SetLabel(std::string(png ? "png" : "bmp") + ", 2000 captures, -j 1 and -j " + threads[1]);
  std::vector<double> times[2];
  int round = 0;
  for (auto _ : state) {
    for (int k = 0; k < 2; ++k) {
      const int run = (k + round) % 2;
      const std::string out = c.FreshOutput("threads-out");
      ::sync();
      const auto t0 = Clock::now();
      std::vector<std::string> args = {"-j", threads[run], "-o", out, in};
      if (png) args.insert(args.begin(), {"-f", "png"});
      if (RunCli(args) != 0) {
        state.SkipWithError("pelltrim-cli did not convert every capture");
        return;
      }
      times[run].push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    ++round;
    state.SetIterationTime(times[1].back() / 1e3);
  }
  const double one = Median(times[0]), many = Median(times[1]);
  state.counters["j1_ms"] = one;
  state.counters["jN_ms"] = many;
  state.counters["speedup"] = one / many;
  state.counters["aim"] = 0.8 * std::min(Cores(), 8u);
  std::printf("%s -j 1:  %8.0f ms\n", png ? "png" : "bmp", one);
  std::printf("%s -j %-2s: %8.0f ms  (%.2f times faster; aim %.1f)\n", png ? "png" : "bmp",
              threads[1].c_str(), many, one / many, 0.8 * std::min(Cores(), 8u));
}

BENCHMARK(BM_CliThreads)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);


}  // namespace

// pelltrim-cli -r over a tree of captures in many folders against the same
// captures in one flat folder, run in turn (tree, flat, flat, tree, ...)
// so that both see the same moments of a shared disk. Arguments: captures,
// folders. The counters give each median in milliseconds, x_flat (the
// median ratio of tree to flat over the rounds), and each run's peak
// resident memory in MB: a tree listed by the folder costs what a folder
// costs, not what the tree does.
namespace {

constexpr int kSide = 32;  // small pictures: the listing and the files' count dominate

struct TreeCorpus {
  std::filesystem::path root, tree, flat;
  TreeCorpus(int captures, int folders) {
    root = std::filesystem::temp_directory_path() /
           ("pelltrim-bench-tree-" + std::to_string(::getpid()));
    tree = root / "tree";
    flat = root / "flat";
    std::filesystem::create_directories(flat);
    const std::vector<std::uint8_t> pdb =
        fixtures::WrapPdb(fixtures::TestCardPayload(kSide, kSide, 16, kSide, 16));
    const int per_folder = captures / folders;
    for (int f = 0; f < folders; ++f) {
      // Two levels, as a backup tree has them: user, then device.
      const std::filesystem::path folder =
          tree / ("user" + std::to_string(f / 32)) / ("device" + std::to_string(f % 32));
      std::filesystem::create_directories(folder);
      for (int i = 0; i < per_folder; ++i) {
        const std::string name = CaptureName(i) + ".PDB";
        fixtures::WriteBytes((folder / name).string(), pdb);
        // Flat, each name once (ZTK*-N.PDB is collected as ZTK*.PDB): the
        // same count of the same files.
        fixtures::WriteBytes((flat / (CaptureName(i) + "-" + std::to_string(f) + ".PDB")).string(), pdb);
      }
    }
  }
  ~TreeCorpus() {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
};

// Runs pelltrim-cli with its output thrown away; false unless it converted
// everything. Its peak resident memory in MB goes to *peak_mb.
bool RunMeasured(const std::vector<std::string>& args, double* peak_mb) {
  const pid_t pid = fixtures::SpawnQuietly(PELLTRIM_CLI_PATH, args);
  if (pid < 0) return false;
  int status = 0;
  rusage usage{};
  if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status)) return false;
  *peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
  return WEXITSTATUS(status) == 0;
}

void BM_TreeVsFlat(benchmark::State& state) {
  const int captures = static_cast<int>(state.range(0)), folders = static_cast<int>(state.range(1));
  const TreeCorpus corpus(captures, folders);
  state.SetLabel(std::to_string(captures) + " captures, " + std::to_string(folders) + " folders");
  ::sync();
  std::vector<double> times[2], peaks[2], ratios;
  int round = 0;
  for (auto _ : state) {
    double t[2] = {};
    for (int k = 0; k < 2; ++k) {
      const int run = (k + round) % 2;  // 0: tree, 1: flat
      const std::filesystem::path out = corpus.root / "out";
      std::filesystem::remove_all(out);
      std::filesystem::create_directories(out);
      ::sync();
      std::vector<std::string> args = {"--output", out.string()};
      if (run == 0) args.insert(args.end(), {"-r", corpus.tree.string()});
      else args.push_back(corpus.flat.string());
      double peak = 0;
      const auto t0 = Clock::now();
      const bool ok = RunMeasured(args, &peak);
      t[run] = std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
      if (!ok) {
        state.SkipWithError("pelltrim-cli did not convert every capture");
        return;
      }
      peaks[run].push_back(peak);
    }
    ++round;
    state.SetIterationTime(t[0] / 1e9);
    for (int k = 0; k < 2; ++k) times[k].push_back(t[k]);
    ratios.push_back(t[0] / t[1]);
  }
  state.counters["tree_ms"] = Median(times[0]) / 1e6;
  state.counters["flat_ms"] = Median(times[1]) / 1e6;
  state.counters["x_flat"] = Median(ratios);
  state.counters["tree_peak_mb"] = Median(peaks[0]);
  state.counters["flat_peak_mb"] = Median(peaks[1]);
}

BENCHMARK(BM_TreeVsFlat)
    ->Args({100000, 1000})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4);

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
