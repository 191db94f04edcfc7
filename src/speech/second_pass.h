#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

#include "system/wait_budget.h"

namespace velmora {

// The second reading of an utterance, on a thread of its own: the engine
// reads an utterance again at its end, and that takes longer the longer
// the utterance, more still on a busy machine. The caller waits for it as
// long as it can afford, and then takes its words or cancels it, keeping
// the words as first heard.
//
// The reading must own whatever it touches (the decoder included): a
// cancelled one may go on after its caller has gone, and what it then
// gives is never taken.
class SecondPass {
 public:
  // The words read, or nothing when the engine failed.
  using Reading = std::function<std::optional<std::string>(std::stop_token cancel)>;

  // Starts `reading` on a thread of its own; null when no thread could be
  // had. An exit() that the engine's library calls on that thread counts
  // as a failed reading.
  static std::shared_ptr<SecondPass> start(Reading reading);

  // Blocks until the reading ends or interrupt() is called; whether it
  // ended.
  bool waitOrInterrupted();

  // Blocks until the reading ends, or until it has used `budget` of its
  // thread's processor time counted from now, or the budget's longest
  // wait is over; whether it ended.
  bool waitWithin(WaitBudget budget);

  // Blocks until the reading ends.
  void wait();

  // Wakes waitOrInterrupted(), now and for good. Any thread.
  void interrupt();

  // Once it ended: the words, or nothing when the engine failed.
  std::optional<std::string> words();

  // Nobody wants the words: the reading is asked to stop. Any thread.
  void cancel();

  SecondPass(const SecondPass&) = delete;
  SecondPass& operator=(const SecondPass&) = delete;

 private:
  SecondPass() = default;
  void end(std::optional<std::string> words);

  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  bool interrupted_ = false;
  std::optional<ThreadTime> time_;  // the reading thread's, once it runs
  std::optional<std::string> words_;
  std::stop_source cancel_;
};

}  // namespace velmora
