#pragma once

#include <optional>
#include <string>
#include <vector>

namespace velmora {

// The XDG base directories, by one rule: a variable that is unset, empty
// or relative counts as unset, and its default under $HOME applies (a
// relative HOME is no home).
enum class XdgBase {
  data,   // $XDG_DATA_HOME, default ~/.local/share: what the user gives us
  state,  // $XDG_STATE_HOME, default ~/.local/state: what runs learn
  cache,  // $XDG_CACHE_HOME, default ~/.cache: what can be made again
};

// The base directory itself, or nothing without a usable value or HOME.
std::optional<std::string> xdgHome(XdgBase base);

// $HOME, when it is absolute.
std::optional<std::string> userHome();

// The system's data directories, $XDG_DATA_DIRS (default
// /usr/local/share:/usr/share), in order, relative entries left out.
std::vector<std::string> xdgDataDirs();

}  // namespace velmora
