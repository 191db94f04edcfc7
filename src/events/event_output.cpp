/*
 * Queues serialized lines and writes as much as standard output takes at once. When a write falls
 * short, sent_ keeps the position in the front line and the main loop calls write() again once
 * there is room; until then emit() only queues. Once the queue is empty, the tasks left with
 * afterWritten() run.
 */
#include "events/event_output.h"

namespace velmora {

EventOutput::EventOutput(Process& process, MainLoop& loop, std::function<void()> readerGone)
    : process_(process), loop_(loop), readerGone_(std::move(readerGone)) {
  process_.whenOut(loop_, MainLoop::Readiness::failed, [this] { gone(); });
}

void EventOutput::emit(const Event& event) {
  if (gone_) return;
  std::optional<std::string> text = serializeEvent(event);
  if (!text) return;
  text->push_back('\n');
  const bool partial = !event.empty() && event.front().first == "type" &&
                       event.front().second == EventValue(std::string("partial"));
  // The front line may be half written already; a later one is not.
  const bool replaceable =
      !queue_.empty() && queue_.back().partial && (queue_.size() > 1 || sent_ == 0);
  // With 10 bytes of a lone partial sent, the next partial is appended; the one after that
  // replaces the appended line.
  if (partial && replaceable) {
    queue_.back().text = std::move(*text);
  } else {
    queue_.push_back(Line{std::move(*text), partial});
  }
  if (!waiting_) write();
}

void EventOutput::afterWritten(std::function<void()> done) {
  if (gone_) return;
  if (queue_.empty()) return done();
  afterWritten_.push_back(std::move(done));
}

void EventOutput::write() {
  while (!queue_.empty()) {
    std::string_view rest = std::string_view(queue_.front().text).substr(sent_);
    Process::OutWrite done = process_.writeOutNow(rest);
    if (done.readerGone) return gone();
    sent_ += done.written;
    if (done.written < rest.size()) {
      waiting_ = true;
      process_.whenOut(loop_, MainLoop::Readiness::writable, [this] {
        waiting_ = false;
        write();
      });
      return;
    }
    queue_.pop_front();
    sent_ = 0;
  }
  // Moved out first, since a task may call afterWritten() and change the list during the loop.
  auto done = std::move(afterWritten_);
  afterWritten_.clear();
  for (auto& task : done) task();
}

void EventOutput::gone() {
  // Both the failure watch and a failed write lead here; the flag lets readerGone_ run only once.
  if (gone_) return;
  gone_ = true;
  queue_.clear();
  afterWritten_.clear();
  if (readerGone_) readerGone_();
}

}  // namespace velmora
