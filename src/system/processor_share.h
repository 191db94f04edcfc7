#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>

namespace velmora {

// How much of the processor this process gets when it asks for it, from
// the scheduler's own accounting of each thread (/proc/self/task/*/
// schedstat): the time it ran, and the time it waited, ready to run, for a
// processor that others held. On an idle machine the share is about 1; on
// one core shared with two busy loops, about a third.
//
// One object per judge; not for more than one thread at a time.
class ProcessorShare {
 public:
  // Less than this much of wanted time says nothing: 0.2 s.
  static constexpr uint64_t kLeastWantedNs = 200'000'000;

  // The share since the last call (the first call: since each thread
  // started): the time run over the time run and waited, summed over the
  // threads alive now. Nothing when the scheduler does not keep the
  // figures, or when the threads wanted less than kLeastWantedNs
  // meanwhile.
  std::optional<double> sinceLast();

  // One thread's figures as the scheduler writes them: "RUN WAITED
  // SLICES", nanoseconds; nothing for anything else.
  struct Times {
    uint64_t ranNs = 0;
    uint64_t waitedNs = 0;
  };
  static std::optional<Times> parse(std::string_view schedstat);

 private:
  std::map<pid_t, Times> last_;
};

}  // namespace velmora
