#include "speech/second_pass.h"

#include "system/exit_guard.h"
#include "system/threads.h"

namespace velmora {

std::shared_ptr<SecondPass> SecondPass::start(Reading reading) {
  std::shared_ptr<SecondPass> pass(new SecondPass());
  const bool started = startThread(
      [pass, reading = std::move(reading)] {
        {
          std::lock_guard lock(pass->mutex_);
          pass->time_ = ThreadTime::ofThisThread();
        }
        // An exit() in the library blocks this thread alone, and the
        // reading counts as failed.
        ExitGuard guard([pass] { pass->end(std::nullopt); });
        pass->end(reading(pass->cancel_.get_token()));
      },
      [pass](const std::string&) { pass->end(std::nullopt); });
  if (!started) return nullptr;
  return pass;
}

void SecondPass::end(std::optional<std::string> words) {
  {
    std::lock_guard lock(mutex_);
    if (done_) return;
    done_ = true;
    words_ = std::move(words);
  }
  wake_.notify_all();
}

bool SecondPass::waitOrInterrupted() {
  std::unique_lock lock(mutex_);
  wake_.wait(lock, [this] { return done_ || interrupted_; });
  return done_;
}

bool SecondPass::waitWithin(WaitBudget budget) {
  std::unique_lock lock(mutex_);
  return velmora::waitWithin(
      lock, wake_, [this] { return done_; }, time_, budget);
}

void SecondPass::wait() {
  std::unique_lock lock(mutex_);
  wake_.wait(lock, [this] { return done_; });
}

void SecondPass::interrupt() {
  {
    std::lock_guard lock(mutex_);
    interrupted_ = true;
  }
  wake_.notify_all();
}

std::optional<std::string> SecondPass::words() {
  std::lock_guard lock(mutex_);
  return words_;
}

void SecondPass::cancel() { cancel_.request_stop(); }

}  // namespace velmora
