// The window while save-all works through many entries, watched as a user
// would see it: the window's procedure is wrapped (as any program that
// subclasses a window does) to record each paint, the cursor at that
// moment and each caption set; a second thread asks for a paint every few
// milliseconds, as a window moved over it would, and once covers part of
// the window with a window of its own and uncovers it again.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "save_test_support.h"
#include "screen_shot.h"
#include "tests/core/failing_store.h"

namespace {

using Clock = std::chrono::steady_clock;

double MsBetween(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// What the wrapped window procedure saw. Only the window's own thread
// writes it.
struct Watch {
  WNDPROC original = nullptr;
  std::vector<Clock::time_point> paints;
  std::vector<HCURSOR> cursors;  // at each paint
  std::vector<std::string> captions;
};
Watch* g_watch = nullptr;

LRESULT CALLBACK Watched(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_PAINT) {
    g_watch->paints.push_back(Clock::now());
    g_watch->cursors.push_back(GetCursor());
  } else if (msg == WM_SETTEXT) {
    g_watch->captions.emplace_back(reinterpret_cast<const char*>(lp));
  }
  return CallWindowProcA(g_watch->original, hwnd, msg, wp, lp);
}

// The real file layer, noting when the batch's flush begins: what comes
// before is the entries' part of the run, what comes after the engine's
// settling of the batch (one flush, the placements) in one call.
class FlushWatchingStore : public teststore::FailingStore {
 public:
  int Flush(const std::vector<std::string>& temps, const std::vector<std::string>& existing) override {
    if (!first_flush) first_flush = Clock::now();
    return FailingStore::Flush(temps, existing);
  }
  std::optional<Clock::time_point> first_flush;
};

constexpr COLORREF kCoverColour = RGB(0, 255, 0);

// A plain window of one colour, on another thread, over part of the main window.
class Cover {
 public:
  explicit Cover(const RECT& screen) {
    static const char* const kClass = [] {
      WNDCLASSA wc{};
      wc.lpfnWndProc = DefWindowProcA;
      wc.hInstance = GetModuleHandleA(nullptr);
      wc.hbrBackground = CreateSolidBrush(kCoverColour);
      wc.lpszClassName = "PelltrimTestCover";
      RegisterClassA(&wc);
      return "PelltrimTestCover";
    }();
    hwnd_ = CreateWindowExA(WS_EX_TOPMOST | WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, kClass, "", WS_POPUP, screen.left,
                            screen.top, screen.right - screen.left, screen.bottom - screen.top, nullptr, nullptr,
                            GetModuleHandleA(nullptr), nullptr);
    ShowWindow(hwnd_, SW_SHOWNOACTIVATE);
    UpdateWindow(hwnd_);
  }
  ~Cover() { DestroyWindow(hwnd_); }
  // Handles this thread's messages for a while.
  static void PumpFor(int ms) {
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
      MSG msg;
      while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
      Sleep(5);
    }
  }

 private:
  HWND hwnd_;
};

int CountColour(const guitest::Shot& shot, const RECT& r, COLORREF colour) {
  int n = 0;
  for (int y = r.top; y < r.bottom && y < shot.height; ++y)
    for (int x = r.left; x < r.right && x < shot.width; ++x) n += shot.At(x, y) == colour;
  return n;
}

TEST(SaveAllProgress, TheWindowIsDrawnAndShowsItsProgressThroughout) {
  // The watcher asks for paints and covers the window from a second thread;
  // a 32-bit process under qemu-i386 cannot run one (test.sh says so).
  if (std::getenv("PELLTRIM_ONE_THREAD"))
    GTEST_SKIP() << "a second thread cannot run in this process (32-bit Wine under qemu-i386)";
  constexpr int kEntries = 1000;
  guitest::TempDir src, out;
  FlushWatchingStore store;
  guitest::TestWindow w(savetest::WithStore(store));
  for (int i = 0; i < kEntries; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "ZTK%04d.PDB", i);
    w->AddFileEntry(savetest::MakeCapture(src.File(name), 160, 160).path);
  }
  guitest::Find<toolkit::Edit>(*w, "OutputFolderEdit").SetText(out.Path());
  const HWND hwnd = w->Handle();
  guitest::Pump();

  Watch watch;
  g_watch = &watch;
  watch.original = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Watched)));

  // Where the cover goes: over controls that stay as they are during the
  // run (the collection and output folder rows, the options).
  const RECT covered_client{340, 215, 540, 440};
  POINT corner{covered_client.left, covered_client.top};
  ClientToScreen(hwnd, &corner);
  const RECT covered{corner.x, corner.y, corner.x + 200, corner.y + 225};

  std::atomic<bool> stop{false};
  std::atomic<bool> uncovered_done{false};
  int cover_left = -1;  // cover-coloured pixels left once the window was uncovered
  int changed = -1;     // pixels of the covered part that differ from before
  std::thread outside([&] {
    Sleep(400);
    guitest::Shot before;
    guitest::Capture(hwnd, before, guitest::From::Screen);
    {
      const Cover cover(covered);
      Cover::PumpFor(150);
    }
    Cover::PumpFor(300);
    guitest::Shot shot;
    if (guitest::Capture(hwnd, shot, guitest::From::Screen) && shot.width == before.width) {
      cover_left = CountColour(shot, covered_client, kCoverColour);
      changed = 0;
      for (int y = covered_client.top; y < covered_client.bottom; ++y)
        for (int x = covered_client.left; x < covered_client.right; ++x) changed += shot.At(x, y) != before.At(x, y);
    }
    uncovered_done = true;
    while (!stop) {
      InvalidateRect(hwnd, nullptr, FALSE);
      Sleep(5);
    }
  });

  Clock::time_point reported;
  std::string caption_at_report;
  HCURSOR cursor_at_report = nullptr;
  w.dialogs.on_call = [&](const toolkit::ScriptedDialogs::Call& call) {
    if (call.kind != toolkit::ScriptedDialogs::Kind::Message) return;
    reported = Clock::now();
    char text[256] = "";
    GetWindowTextA(hwnd, text, sizeof text);
    caption_at_report = text;
    cursor_at_report = GetCursor();
  };
  const HCURSOR wait = LoadCursor(nullptr, IDC_WAIT);
  const Clock::time_point start = Clock::now();
  guitest::Find<toolkit::SpeedButton>(*w, "SaveAllBtn").Click();
  stop = true;
  outside.join();
  SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(watch.original));
  g_watch = nullptr;

  // The report and the list as always.
  const auto report = savetest::LastReport(w.dialogs);
  ASSERT_TRUE(report);
  const auto counts = savetest::ParseReport(report->text);
  ASSERT_TRUE(counts);
  EXPECT_EQ(counts->successes, kEntries);
  EXPECT_EQ(counts->failures, 0);
  EXPECT_EQ(guitest::Find<toolkit::ListBox>(*w, "FileListBox").ItemCount(), 0);

  // The caption: the counts in order, a few times a second, and the plain
  // title again before the report box.
  const double run_ms = MsBetween(start, reported);
  std::vector<int> shown;
  for (const std::string& caption : watch.captions) {
    int done = -1, total = -1;
    if (std::sscanf(caption.c_str(), "Pelltrim - %d/%d", &done, &total) == 2) {
      EXPECT_EQ(total, kEntries) << caption;
      // The caption says how to stop the run.
      EXPECT_EQ(caption, "Pelltrim - " + std::to_string(done) + "/" + std::to_string(total) + " - Esc stops");
      shown.push_back(done);
    } else {
      EXPECT_EQ(caption, "Pelltrim");
    }
  }
  ASSERT_FALSE(shown.empty()) << "no progress in the caption over " << run_ms << " ms";
  EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
  EXPECT_LE(shown.size(), static_cast<std::size_t>(run_ms / 250) + 1);
  EXPECT_EQ(watch.captions.back(), "Pelltrim");
  EXPECT_EQ(caption_at_report, "Pelltrim");

  // Painted throughout, under the wait cursor; the cursor back before the report.
  std::vector<Clock::time_point> during;
  for (std::size_t i = 0; i < watch.paints.size(); ++i) {
    if (watch.paints[i] > reported) continue;
    during.push_back(watch.paints[i]);
    EXPECT_EQ(watch.cursors[i], wait) << "paint " << i;
  }
  // How long the window went without a paint, in the entries' part of the
  // run and in the engine's settling at its end. Figures, not limits: the
  // machine is shared. The entries' part is painted throughout.
  ASSERT_TRUE(store.first_flush);
  const Clock::time_point settling = *store.first_flush;
  auto longest_gap = [&](Clock::time_point from, Clock::time_point to, int* paints) {
    Clock::time_point last = from;
    double longest = 0;
    *paints = 0;
    for (const Clock::time_point t : during) {
      if (t < from || t > to) continue;
      ++*paints;
      longest = std::max(longest, MsBetween(last, t));
      last = t;
    }
    return std::max(longest, MsBetween(last, to));
  };
  int entry_paints = 0, settle_paints = 0;
  const double entry_gap = longest_gap(start, settling, &entry_paints);
  const double settle_gap = longest_gap(settling, reported, &settle_paints);
  std::printf("save-all of %d entries: %.0f ms (entries %.0f ms, settling %.0f ms), %zu caption updates\n"
              "  entries:  %d paints, longest time without one %.0f ms\n"
              "  settling: %d paints, longest time without one %.0f ms\n",
              kEntries, run_ms, MsBetween(start, settling), MsBetween(settling, reported), shown.size(),
              entry_paints, entry_gap, settle_paints, settle_gap);
  EXPECT_GE(entry_paints, static_cast<int>(MsBetween(start, settling) / 1000));
  EXPECT_NE(cursor_at_report, wait);

  // The part that was covered shows the window again.
  ASSERT_TRUE(uncovered_done);
  EXPECT_EQ(cover_left, 0);
  EXPECT_EQ(changed, 0);
}

}  // namespace
