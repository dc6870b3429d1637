// What the terminal costs on the line and in time, through a real pseudo-terminal with the
// keyecho test program on it:
//   (a) the bytes sent to draw an unchanged screen again (an ignored key, a repaint of every
//       cell with the same contents) against the bytes of the first full paint;
//   (b) the bytes sent for one character typed into a text field;
//   (c) the time from a key's bytes reaching the terminal to the program's answer arriving,
//       for a lone ESC (which must wait out the escape delay) and for a typed character.
// It prints what it measured next to the targets; it asserts nothing.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "pty_program.h"

namespace {

using namespace velm::e2e;
using velm::bench::Clock;
using velm::bench::Median;
using velm::bench::Met;

constexpr int kTries = 20;
constexpr auto kQuiet = 40ms;  // the output of one answer has ended when nothing came for this long

std::string KeyRow(int n, const std::string& codes) { return "key " + std::to_string(n) + ": " + codes; }

// Sends `bytes`, waits for the first byte of the answer; milliseconds.
double Latency(PtyProgram& p, const std::string& bytes) {
  const auto start = Clock::now();
  p.Send(bytes);
  if (p.TakeSome(kDeadline) == 0) return -1;
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  p.TakeUntilQuiet(kQuiet);
  return ms;
}

}  // namespace

int main() {
  const auto begin = Clock::now();
  const velm::bench::ScratchFolder dir("velm-terminal-bench");

  PtyProgram p({.program = VELM_KEYECHO_PATH, .dir = dir.Path().string()});
  if (!p.WaitUntil([&] { return p.RowText(2) == "keys: 0" && p.RowText(25) == "field:"; })) {
    std::fprintf(stderr, "keyecho did not come up\n%s", p.Dump().c_str());
    return 1;
  }
  p.TakeUntilQuiet(kQuiet);
  const auto first_paint = p.BytesReceived();

  // (a) The whole screen drawn again with the same cells.
  p.Send("R");
  const auto repaint = p.TakeUntilQuiet(150ms);

  // (b) One character typed into a field; an ignored key there (the editor ignores Up).
  p.Send("F");
  p.WaitUntil([&] { return p.CursorVisible() && p.CursorRow() == 25 && p.CursorCol() == 10; });
  p.TakeUntilQuiet(kQuiet);
  p.Send(std::string("\x1b[A"));
  const auto ignored = p.TakeUntilQuiet(150ms);
  std::vector<double> typed_bytes;
  for (int i = 0; i < 10; ++i) {
    p.Send("a");
    typed_bytes.push_back(static_cast<double>(p.TakeUntilQuiet(kQuiet)));
  }
  p.Send("\r");
  p.WaitUntil([&] { return p.RowText(3) == KeyRow(1, "field: aaaaaaaaaa"); });
  p.TakeUntilQuiet(kQuiet);

  // (c) Latencies.
  std::vector<double> esc, typed;
  for (int i = 0; i < kTries; ++i) {
    esc.push_back(Latency(p, "\x1b"));
    typed.push_back(Latency(p, "z"));
  }
  p.Send("q");
  const auto exit_code = p.WaitForExit();

  std::printf("terminal benchmark (keyecho on a pseudo-terminal, TERM=xterm-256color, 80 x 25)\n\n");
  std::printf("(a) first full paint                 %8llu bytes\n",
              static_cast<unsigned long long>(first_paint));
  std::printf("    every cell drawn again unchanged %8zu bytes   ratio %.4f\n", repaint,
              first_paint ? static_cast<double>(repaint) / static_cast<double>(first_paint) : 0.0);
  const double ignored_ratio =
      first_paint ? static_cast<double>(ignored) / static_cast<double>(first_paint) : 0.0;
  // "Next to nothing": under a hundredth of the first paint.
  std::printf("    a key the field ignores          %8zu bytes   ratio %.4f   (target < 0.01: %s)\n", ignored,
              ignored_ratio, Met(ignored_ratio < 0.01));
  std::printf("(b) one character typed in a field   %8.0f bytes   (median of %zu)\n", Median(typed_bytes),
              typed_bytes.size());
  std::printf("(c) lone ESC to answer               %8.2f ms      (median of %d; target under 50 ms: %s)\n",
              Median(esc), kTries, Met(Median(esc) < 50));
  // "A few": under 5 ms.
  std::printf("    typed character to answer        %8.2f ms      (median of %d; target under 5 ms: %s)\n",
              Median(typed), kTries, Met(Median(typed) < 5));
  std::printf("\nkeyecho ended with %d; %.1f s in all\n", exit_code.value_or(-1),
              std::chrono::duration<double>(Clock::now() - begin).count());
  return 0;
}
