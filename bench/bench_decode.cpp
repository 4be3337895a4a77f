// Decoding a 320 x 480 capture, and decoding plus BMP encoding, at each
// depth in two tile layouts, against a plain memcpy of the 460,800-byte
// raster measured in the same run. The counter x_memcpy is the ratio, taken
// over the thread's processor time so that other work on the machine does
// not skew it. These run at the processor's best kernel tier, or at the one
// named by --tier=table|ssse3|avx2|avx512vbmi.
//
// Then the tiers side by side: 320 x 320 and 320 x 480 pictures at every
// depth, in bands and in 16 x 16 tiles, decoded at each tier this processor
// runs, the tiers and a memcpy of the same raster taking turns round after
// round, so that a busy machine slows them alike. --tiers_only skips the
// first part, --tier_rounds=N sets the rounds (0 skips the second part).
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
#include "capture/pixel_rows.h"
#include "fixtures/capture_builder.h"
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

// DecodeCapture end to end into a reused picture with a kept scratch, the
// white fill included.
void BM_Decode(benchmark::State& state, int bpp, int tile_w, int tile_h) {
  const auto payload = fixtures::TestCardPayload(kWidth, kHeight, bpp, tile_w, tile_h);
  capture::Rgb24Image picture, scratch;
  std::int32_t rows = 0;
  if (capture::DecodeCapture(payload, picture, rows, scratch) != capture::CaptureError::None) {
    state.SkipWithError("decode failed");
    return;
  }
  const auto t0 = Clock::now();
  for (auto _ : state) {
    capture::DecodeCapture(payload, picture, rows, scratch);
    benchmark::DoNotOptimize(picture.pixels.data());
    benchmark::ClobberMemory();
  }
  SetRatio(state, Clock::now() - t0);
}

void BM_DecodeEncode(benchmark::State& state, int bpp, int tile_w, int tile_h) {
  const auto payload = fixtures::TestCardPayload(kWidth, kHeight, bpp, tile_w, tile_h);
  capture::Rgb24Image picture, scratch;
  std::vector<std::uint8_t> bmp;
  std::int32_t rows = 0;
  if (capture::DecodeCapture(payload, picture, rows, scratch) != capture::CaptureError::None) {
    state.SkipWithError("decode failed");
    return;
  }
  output::EncodeBmp(picture, bmp);
  const auto t0 = Clock::now();
  for (auto _ : state) {
    capture::DecodeCapture(payload, picture, rows, scratch);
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

// ------------------------------------------------------ tiers side by side

namespace pr = capture::pixel_rows;

double Nanos(Clock::duration d) { return std::chrono::duration<double, std::nano>(d).count(); }

// Per-decode (or per-copy) nanoseconds of one batch.
template <typename Fn>
double TimeBatch(int reps, Fn&& fn) {
  const auto t0 = Clock::now();
  for (int i = 0; i < reps; ++i) fn();
  return Nanos(Clock::now() - t0) / reps;
}

struct Spread {
  double median, low, high;  // the middle value and the quartiles
};

Spread SpreadOf(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return {v[n / 2], v[n / 4], v[(3 * n) / 4]};
}

void CompareTiers(int rounds) {
  const std::vector<pr::Tier> tiers = pr::Tiers();
  std::printf("\nTiers side by side: DecodeCapture end to end into a reused picture with a kept\n"
              "scratch; thread processor time, median of %d rounds in which the memcpy of the\n"
              "raster and every tier take turns. Each tier: microseconds, its ratio to the\n"
              "memcpy, how many times faster than the table tier, and the quartiles' spread.\n\n",
              rounds);
  std::printf("%-26s %9s", "picture", "memcpy");
  for (const pr::Tier t : tiers) std::printf(" | %-28s", pr::TierName(t));
  std::printf("\n");
  for (const int height : {320, 480}) {
    for (const Layout l : {Layout{"bands", 320, 16}, Layout{"tiles16x16", 16, 16}}) {
      for (const int bpp : {16, 8, 4, 2, 1}) {
        const auto payload = fixtures::TestCardPayload(kWidth, height, bpp, l.tile_w, l.tile_h);
        capture::Rgb24Image picture, scratch;
        std::int32_t rows = 0;
        const std::size_t raster = std::size_t{kWidth} * static_cast<std::size_t>(height) * 3;
        std::vector<std::uint8_t> from(raster, 0x5A), to(raster, 0);
        auto copy = [&] {
          std::memcpy(to.data(), from.data(), raster);
          benchmark::ClobberMemory();
        };
        auto decode = [&] {
          capture::DecodeCapture(payload, picture, rows, scratch);
          benchmark::DoNotOptimize(picture.pixels.data());
          benchmark::ClobberMemory();
        };
        // Batches of about a millisecond, sized on the table tier.
        pr::LimitTier(pr::Tier::Table);
        for (int i = 0; i < 20; ++i) decode();
        const int reps = std::max(4, static_cast<int>(1e6 / TimeBatch(20, decode)));
        std::vector<double> copies;
        std::vector<std::vector<double>> decodes(tiers.size());
        for (int r = 0; r < rounds + 2; ++r) {
          // Each round starts at another contestant; the first two warm up.
          const std::size_t n = tiers.size() + 1;
          for (std::size_t k = 0; k < n; ++k) {
            const std::size_t c = (k + static_cast<std::size_t>(r)) % n;
            if (c == tiers.size()) {
              const double ns = TimeBatch(reps * 8, copy);
              if (r >= 2) copies.push_back(ns);
            } else {
              pr::LimitTier(tiers[c]);
              decode();
              const double ns = TimeBatch(reps, decode);
              if (r >= 2) decodes[c].push_back(ns);
            }
          }
        }
        pr::LimitTier(pr::Tier::Avx512Vbmi);
        const Spread m = SpreadOf(copies);
        const Spread table = SpreadOf(decodes[0]);
        char name[64];
        std::snprintf(name, sizeof name, "%dx%d/%dbpp/%s", kWidth, height, bpp, l.name);
        std::printf("%-26s %7.2fus", name, m.median / 1000);
        for (std::size_t c = 0; c < tiers.size(); ++c) {
          const Spread s = SpreadOf(decodes[c]);
          std::printf(" | %7.2fus %5.2fxm %5.2fx %4.1f%%", s.median / 1000, s.median / m.median,
                      table.median / s.median, 100 * (s.high - s.low) / s.median);
        }
        std::printf("\n");
        std::fflush(stdout);
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool tiers_only = false;
  int rounds = 21;
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--tiers_only") {
      tiers_only = true;
    } else if (arg.starts_with("--tier_rounds=")) {
      const int n = std::atoi(argv[i] + 14);
      rounds = n <= 0 ? 0 : std::max(3, n);
    } else if (arg.starts_with("--tier=")) {
      bool known = false;
      for (const pr::Tier t : pr::Tiers()) {
        if (arg.substr(7) == pr::TierName(t)) pr::LimitTier(t), known = true;
      }
      if (!known) {
        std::fprintf(stderr, "this processor runs no tier named %s\n", argv[i] + 7);
        return 2;
      }
    } else {
      rest.push_back(argv[i]);
    }
  }
  int rest_count = static_cast<int>(rest.size());
  benchmark::Initialize(&rest_count, rest.data());
  if (benchmark::ReportUnrecognizedArguments(rest_count, rest.data())) return 2;
  if (!tiers_only) {
    std::printf("Kernel tier: %s\n", pr::TierName(pr::ActiveTier()));
    benchmark::RunSpecifiedBenchmarks();
  }
  benchmark::Shutdown();
  if (rounds > 0) CompareTiers(rounds);
  return 0;
}
