#include "kept/xdg.h"

#include <cstdlib>
#include <sstream>

namespace velmora {
namespace {

std::optional<std::string> absolute(const char* value) {
  // An empty value fails here too, since its first character is the terminator.
  if (value && value[0] == '/') return std::string(value);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> xdgHome(XdgBase base) {
  const char* variable = "XDG_DATA_HOME";
  const char* fallback = ".local/share";
  if (base == XdgBase::state) {
    variable = "XDG_STATE_HOME";
    fallback = ".local/state";
  } else if (base == XdgBase::cache) {
    variable = "XDG_CACHE_HOME";
    fallback = ".cache";
  }
  if (auto value = absolute(std::getenv(variable))) return value;
  if (auto home = userHome()) return *home + "/" + fallback;
  return std::nullopt;
}

std::optional<std::string> userHome() { return absolute(std::getenv("HOME")); }

std::vector<std::string> xdgDataDirs() {
  const char* value = std::getenv("XDG_DATA_DIRS");
  std::stringstream dirs(value && *value ? value : "/usr/local/share:/usr/share");
  std::vector<std::string> out;
  for (std::string dir; std::getline(dirs, dir, ':');) {
    // Empty entries go as well: "/a::b:/c" gives "/a" and "/c".
    if (dir.starts_with('/')) out.push_back(dir);
  }
  return out;
}

}  // namespace velmora
