#include "events/event_output.h"

#include <gtest/gtest.h>

#include "fakes/fake_process.h"
#include "fakes/manual_main_loop.h"

namespace velmora {
namespace {

Event partial(const std::string& text) {
  return Event{{"type", std::string("partial")}, {"text", text}};
}
Event final(const std::string& text) {
  return Event{{"type", std::string("final")}, {"text", text}};
}

struct Output {
  FakeProcess process;
  ManualMainLoop loop;
  int gone = 0;
  EventOutput output{process, loop, [this] { ++gone; }};
};

// A reader that lags gets the line under way whole, then only the newest
// partial, then every other line in order.
TEST(EventOutput, LaggingReaderGetsTheLatestPartialAndEveryOtherLine) {
  Output o;
  o.process.room = 10;
  o.output.emit(partial("one"));  // 10 bytes go now, the rest waits
  for (const char* text : {"one two", "one two three", "one two three four"}) {
    o.output.emit(partial(text));
  }
  o.output.emit(final("one two three four five"));
  o.output.emit(partial("after"));  // no partial jumps a final
  bool written = false;
  o.output.afterWritten([&] { written = true; });
  o.loop.runAll();
  EXPECT_EQ(o.process.out, "{\"type\":\"p");
  EXPECT_FALSE(written);

  o.process.read(1000);
  o.loop.runAll();
  EXPECT_EQ(o.process.outLines(),
            (std::vector<std::string>{R"({"type":"partial","text":"one"})",
                                      R"({"type":"partial","text":"one two three four"})",
                                      R"({"type":"final","text":"one two three four five"})",
                                      R"({"type":"partial","text":"after"})"}));
  EXPECT_TRUE(written);
  EXPECT_EQ(o.gone, 0);
}

// A reader that goes, while a line waits or while nothing does, is told
// once; nothing is written after.
TEST(EventOutput, ReaderThatGoesIsToldOnce) {
  for (bool waiting : {true, false}) {
    Output o;
    if (waiting) o.process.room = 0;
    o.output.emit(final("said"));
    bool written = false;
    o.output.afterWritten([&] { written = true; });
    o.loop.runAll();
    o.process.closeOut();
    o.loop.runAll();
    o.output.emit(partial("more"));
    o.loop.runAll();
    EXPECT_EQ(o.gone, 1) << waiting;
    EXPECT_EQ(written, !waiting) << waiting;
    EXPECT_EQ(o.process.out, waiting ? "" : "{\"type\":\"final\",\"text\":\"said\"}\n") << waiting;
  }
}

}  // namespace
}  // namespace velmora
