/*
 * Checks which directories xdgHome() and xdgDataDirs() give, by setting the environment variables
 * they depend on and comparing the paths.
 */
#include "kept/xdg.h"

#include <gtest/gtest.h>

#include "support/scoped_env.h"

namespace velmora {
namespace {

// One rule for every base directory: an absolute value wins, anything else
// counts as unset and the default under an absolute HOME applies.
TEST(Xdg, BaseDirectories) {
  struct Case {
    const char* value;
    const char* home;
    // nullopt where neither the variable nor HOME is absolute: no path is built on a relative
    // HOME.
    std::optional<std::string> cache;
  } cases[] = {
      {"/var/cache/me", "/home/me", "/var/cache/me"},
      {"", "/home/me", "/home/me/.cache"},
      {"relative/cache", "/home/me", "/home/me/.cache"},
      {"relative/cache", "relative", std::nullopt},
      {"", "", std::nullopt},
  };
  for (const auto& c : cases) {
    testing::ScopedEnv variable("XDG_CACHE_HOME", c.value);
    testing::ScopedEnv home("HOME", c.home);
    EXPECT_EQ(xdgHome(XdgBase::cache), c.cache) << c.value << " " << c.home;
  }
  testing::ScopedEnv home("HOME", "/home/me");
  // Set but empty must count as unset here too, so both calls fall back to their defaults under
  // HOME.
  testing::ScopedEnv data("XDG_DATA_HOME", "");
  testing::ScopedEnv state("XDG_STATE_HOME", "");
  EXPECT_EQ(xdgHome(XdgBase::data), "/home/me/.local/share");
  EXPECT_EQ(xdgHome(XdgBase::state), "/home/me/.local/state");
}

// An empty value gives the two standard directories. In a list, empty and relative entries are
// dropped and the absolute ones keep their order.
TEST(Xdg, DataDirectories) {
  struct Case {
    const char* value;
    std::vector<std::string> dirs;
  } cases[] = {
      {"", {"/usr/local/share", "/usr/share"}},
      {"/opt/share::relative:/usr/share", {"/opt/share", "/usr/share"}},
  };
  for (const auto& c : cases) {
    testing::ScopedEnv dirs("XDG_DATA_DIRS", c.value);
    EXPECT_EQ(xdgDataDirs(), c.dirs) << c.value;
  }
}

}  // namespace
}  // namespace velmora
