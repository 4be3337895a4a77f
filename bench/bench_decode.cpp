// Decoding a 320 x 480 capture, and decoding plus BMP encoding, at each
// depth in two tile layouts, against a plain memcpy of the 460,800-byte
// raster measured in the same run. The counter x_memcpy is the ratio, taken
// over the thread's processor time so that other work on the machine does
// not skew it. Whether a kernel pays is measured on whole batches
// (bench_batch), not here.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "capture/decoder.h"
#include "fixtures/capture_builder.h"
#include "fixtures/payload_access.h"
#include "output/bmp.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 480;
constexpr std::size_t kRasterBytes = std::size_t{kWidth} * kHeight * 3;

// This thread's processor time.
struct Clock {
  using duration = std::chrono::nanoseconds;
  static std::chrono::nanoseconds now() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
  }
};

// Nanoseconds of one memcpy of the raster between two warm buffers: the
// median of several timed batches.
double MemcpyNanos() {
  static const double nanos = [] {
    std::vector<std::uint8_t> src(kRasterBytes, 0x5A), dst(kRasterBytes, 0);
    constexpr int kReps = 200;
    std::vector<double> batches;
    for (int b = 0; b < 31; ++b) {
      const auto t0 = Clock::now();
      for (int i = 0; i < kReps; ++i) {
        std::memcpy(dst.data(), src.data(), kRasterBytes);
        benchmark::ClobberMemory();
      }
      const auto t1 = Clock::now();
      batches.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count() / kReps);
    }
    // The first batches warm the caches and the clock up.
    batches.erase(batches.begin(), batches.begin() + 10);
    std::nth_element(batches.begin(), batches.begin() + 10, batches.end());
    return batches[10];
  }();
  return nanos;
}

void SetRatio(benchmark::State& state, Clock::duration elapsed) {
  const double per_iter =
      std::chrono::duration<double, std::nano>(elapsed).count() / static_cast<double>(state.iterations());
  state.counters["x_memcpy"] = per_iter / MemcpyNanos();
  state.counters["memcpy_us"] = MemcpyNanos() / 1000.0;
}

void BM_Memcpy(benchmark::State& state) {
  std::vector<std::uint8_t> src(kRasterBytes, 0x5A), dst(kRasterBytes, 0);
  const auto t0 = Clock::now();
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), kRasterBytes);
    benchmark::ClobberMemory();
  }
  SetRatio(state, Clock::now() - t0);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kRasterBytes));
}

// DecodeCapture end to end from a payload in memory, its raster and white
// fill included.
void BM_Decode(benchmark::State& state, int bpp, int tile_w, int tile_h) {
  const auto payload = fixtures::TestCardPayload(kWidth, kHeight, bpp, tile_w, tile_h);
  fixtures::MemoryPayload source(payload);
  capture::Rgb24Image picture;
  std::int32_t rows = 0;
  if (capture::DecodeCapture(source, picture, rows) != capture::CaptureError::None) {
    state.SkipWithError("decode failed");
    return;
  }
  const auto t0 = Clock::now();
  for (auto _ : state) {
    capture::DecodeCapture(source, picture, rows);
    benchmark::DoNotOptimize(picture.pixels.data());
    benchmark::ClobberMemory();
  }
  SetRatio(state, Clock::now() - t0);
}

void BM_DecodeEncode(benchmark::State& state, int bpp, int tile_w, int tile_h) {
  const auto payload = fixtures::TestCardPayload(kWidth, kHeight, bpp, tile_w, tile_h);
  fixtures::MemoryPayload source(payload);
  capture::Rgb24Image picture;
  std::vector<std::uint8_t> bmp;
  std::int32_t rows = 0;
  if (capture::DecodeCapture(source, picture, rows) != capture::CaptureError::None) {
    state.SkipWithError("decode failed");
    return;
  }
  output::EncodeBmp(picture, bmp);
  const auto t0 = Clock::now();
  for (auto _ : state) {
    capture::DecodeCapture(source, picture, rows);
    output::EncodeBmp(picture, bmp);
    benchmark::DoNotOptimize(bmp.data());
    benchmark::ClobberMemory();
  }
  SetRatio(state, Clock::now() - t0);
}

struct Layout {
  const char* name;
  int tile_w, tile_h;
};

int RegisterAll() {
  benchmark::RegisterBenchmark("memcpy/460800", BM_Memcpy)->Unit(benchmark::kMicrosecond);
  for (const Layout l : {Layout{"bands320x16", 320, 16}, Layout{"tiles16x16", 16, 16}}) {
    for (const int bpp : {16, 8, 4, 2, 1}) {
      const std::string suffix = "/" + std::to_string(bpp) + "bpp/" + l.name;
      benchmark::RegisterBenchmark(("decode" + suffix).c_str(), BM_Decode, bpp, l.tile_w, l.tile_h)
          ->Unit(benchmark::kMicrosecond);
      benchmark::RegisterBenchmark(("decode+bmp" + suffix).c_str(), BM_DecodeEncode, bpp, l.tile_w,
                                   l.tile_h)
          ->Unit(benchmark::kMicrosecond);
    }
  }
  return 0;
}

const int registered = RegisterAll();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
