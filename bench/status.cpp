// Whole-process time of `status` against `accumulate` on empty input, side
// by side: status must stay cheap (no model load, one short round trip to
// the audio server).
//
//   bench_status path/to/velmora-dictation

#include "bench_support.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s path/to/velmora-dictation\n", argv[0]);
    return 64;
  }
  std::vector<double> status, accumulate;
  for (int i = 0; i < 30; ++i) {
    status.push_back(velmora::testing::runProgram(argv[1], {"status"}).wallSeconds);
    accumulate.push_back(velmora::testing::runProgram(argv[1], {"accumulate"}).wallSeconds);
  }
  double s = bench::median(status), a = bench::median(accumulate);
  std::printf(
      "== status\nstatus %.2f ms, accumulate on empty input %.2f ms (median of 30): %.2fx\n",
      s * 1000, a * 1000, s / a);
  return 0;
}
