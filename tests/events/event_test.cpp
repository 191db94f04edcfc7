/*
 * Checks the text an event turns into: one line of JSON with its fields in the order given, or no
 * output at all when a string is not valid UTF-8.
 */
#include "events/event.h"

#include <gtest/gtest.h>

#include "events/errors.h"
#include "fakes/fake_process.h"

namespace velmora {
namespace {

TEST(Event, EscapesWithinOneLine) {
  FakeProcess process;
  emit(process,
       Event{
           {"type", std::string("partial")},
           {"text", std::string("line\nfeed \"quote\" back\\slash a/b \u00e9t\u00e9 \u203a\x01")}});
  EXPECT_EQ(process.out,
            "{\"type\":\"partial\",\"text\":\"line\\nfeed \\\"quote\\\" back\\\\slash a\\/b "
            "\u00e9t\u00e9 \u203a\\u0001\"}\n");
}

TEST(Event, BooleansAreLiteralsAndOrderIsKept) {
  EXPECT_EQ(serializeEvent(Event{{"type", std::string("status")},
                                 {"supported", true},
                                 {"onDevice", false},
                                 {"locale", std::string()}}),
            "{\"type\":\"status\",\"supported\":true,\"onDevice\":false,\"locale\":\"\"}");
}

TEST(Event, InvalidUtf8WritesNothing) {
  FakeProcess process;
  emit(process, Event{{"text", std::string("ok \xff\xfe")}});
  // These two bytes begin a three-byte character that is cut short. Both emits share one process,
  // so even the valid start of either text would show.
  emit(process, Event{{"text", std::string("cut \xe2\x80")}});
  EXPECT_EQ(process.out, "");
}

TEST(Event, ErrorLine) {
  FakeProcess process;
  emitError(process, codes::kNoMicrophone, messages::kNoMicrophone);
  EXPECT_EQ(process.out,
            "{\"type\":\"error\",\"code\":\"no_microphone\",\"message\":\"No microphone is "
            "connected.\"}\n");
}

}  // namespace
}  // namespace velmora
