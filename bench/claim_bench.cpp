// How long a change waits for the readings of the tools: UNPOST's mark of a change beside one
// loop of readings and beside three overlapping loops, side by side in one run. Each reading
// holds the books as long as an export of a large company does. A waiting change is served
// before the readings that start after it, so three loops must keep it waiting little longer
// than one (at most twice as long: "met"), never for the whole wait. Times are printed, never
// checked.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "platform/books_claim.h"

namespace {

namespace fs = std::filesystem;
using velm::BooksClaim;
using velm::ClaimState;
using velm::bench::Clock;
using velm::bench::Median;
using velm::bench::SecondsSince;

constexpr auto kReading = std::chrono::milliseconds(150);  // one export of a large company
constexpr int kChanges = 15;

// The median wait of a change beside `loops` loops of readings, each started a little after
// the one before, so that the books are never unread for a moment.
double ChangeWait(const std::string& books, int loops) {
  BooksClaim run = BooksClaim::ForRun(books, "UNPOST");
  std::atomic<bool> stop{false};
  std::vector<std::thread> readers;
  for (int i = 0; i < loops; ++i) {
    readers.emplace_back([&, i] {
      std::this_thread::sleep_for(kReading * i / loops);
      while (!stop) {
        const BooksClaim reading = BooksClaim::ForReading(books);
        if (reading.State() == ClaimState::Held) std::this_thread::sleep_for(kReading);
      }
    });
  }
  std::this_thread::sleep_for(kReading * 2);
  std::vector<double> waits;
  for (int i = 0; i < kChanges; ++i) {
    const auto start = Clock::now();
    const bool marked = run.BeginChange();
    waits.push_back(marked ? SecondsSince(start) : 60.0);
    run.EndChange();
    std::this_thread::sleep_for(kReading / 3);
  }
  stop = true;
  for (auto& t : readers) t.join();
  return Median(waits);
}

}  // namespace

int main() {
  const velm::bench::ScratchFolder books("velm-claim-bench");
  const double one = ChangeWait(books.Path().string(), 1);
  const double three = ChangeWait(books.Path().string(), 3);
  std::printf("change waits beside readings of %.0f ms (median of %d changes):\n",
              std::chrono::duration<double, std::milli>(kReading).count(), kChanges);
  std::printf("  one loop of readings     %.3f s\n", one);
  std::printf("  three overlapping loops  %.3f s\n", three);
  const double ratio = one > 0 ? three / one : 0;
  std::printf("  ratio three/one          %.2f (target at most 2: %s)\n", ratio,
              velm::bench::Met(ratio <= 2));
  return 0;
}
