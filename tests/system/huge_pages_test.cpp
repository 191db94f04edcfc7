#include "system/huge_pages.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// The settings are added to what the user set, and never replace a
// setting of the user's: once all are named, the executable does not
// start again (which is also what keeps it from starting forever).
TEST(HugePages, TunablesAddOnlyWhatTheUserLeftOut) {
  const std::string ours =
      "glibc.malloc.hugetlb=1:glibc.malloc.top_pad=8388608:glibc.malloc.arena_max=1";
  struct Case {
    std::string now;
    std::optional<std::string> wanted;
  };
  const Case cases[] = {
      {"", ours},
      {"glibc.malloc.tcache_count=0", "glibc.malloc.tcache_count=0:" + ours},
      {"glibc.malloc.hugetlb=0",
       "glibc.malloc.hugetlb=0:glibc.malloc.top_pad=8388608:glibc.malloc.arena_max=1"},
      {"glibc.malloc.arena_max=4:glibc.malloc.top_pad=0",
       "glibc.malloc.arena_max=4:glibc.malloc.top_pad=0:glibc.malloc.hugetlb=1"},
      {ours, std::nullopt},
      {"glibc.malloc.top_pad=0:glibc.malloc.hugetlb=2:glibc.malloc.arena_max=8", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(hugePageTunables(c.now), c.wanted) << c.now;
}

}  // namespace
}  // namespace velmora
