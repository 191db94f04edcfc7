/*
 * Pins the two lookups on the raw argument list: optionValue takes the entry after an option,
 * hasFlag looks for an exact match.
 */
#include "app/arguments.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using Args = std::vector<std::string>;

// The entry after the first exact match is the value, even if it is empty or looks like an option:
// --locale --debug gives --debug.
TEST(Arguments, OptionValueRule) {
  struct Case {
    Args args;
    std::optional<std::string> value;
  } cases[] = {
      {{"prog", "status"}, std::nullopt},
      {{"prog", "status", "--locale", "de-DE"}, "de-DE"},
      {{"prog", "status", "--locale", "de-DE", "--locale", "fr-FR"}, "de-DE"},
      {{"prog", "listen", "--locale"}, std::nullopt},
      // The last entry as the first occurrence ends the scan.
      {{"prog", "--locale", "x", "--locale"}, "x"},
      {{"prog", "listen", "--locale", "--debug"}, "--debug"},
      {{"prog", "listen", "--locale", ""}, ""},
      {{"prog", "status", "--locale=de-DE"}, std::nullopt},
      {{"prog", "status", "--LOCALE", "de"}, std::nullopt},
      // Position 0 counts too.
      {{"--locale", "zz"}, "zz"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(optionValue(c.args, "--locale"), c.value) << ::testing::PrintToString(c.args);
  }
}

// Position and role do not matter to the flag: --debug counts although it stands where the value
// of --audio-out would.
TEST(Arguments, FlagRuleCountsValuesOfOtherOptions) {
  EXPECT_TRUE(hasFlag({"prog", "listen", "--audio-out", "--debug"}, "--debug"));
  EXPECT_TRUE(hasFlag({"prog", "--debug", "listen"}, "--debug"));
  EXPECT_FALSE(hasFlag({"prog", "listen", "--debug=1", "--Debug"}, "--debug"));
}

}  // namespace
}  // namespace velmora
