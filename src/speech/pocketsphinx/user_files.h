#pragma once

#include <optional>
#include <string>

namespace velmora {

// Where this program keeps files between runs, after the XDG base
// directories: $XDG_STATE_HOME (default ~/.local/state) and $XDG_CACHE_HOME
// (default ~/.cache), each with velmora-dictation/ under it. A relative
// value counts as unset, as XDG asks. Nothing when neither the variable
// nor HOME is usable.
std::optional<std::string> stateDirectory();
std::optional<std::string> cacheDirectory();

// Writes `contents` to `path` as a whole or not at all: a temporary file
// in the same directory, owner-only, then rename(2). Makes the directory
// (owner-only) when it is missing. False on any failure, which leaves no
// temporary file behind.
bool replaceFile(const std::string& path, const std::string& contents);

// The whole of a regular file no larger than `limit`, or nothing.
std::optional<std::string> readSmallFile(const std::string& path, size_t limit);

// The path with what tells one version of a file from another (device,
// inode, size, modification time), or nothing when it cannot be read.
std::optional<std::string> fileIdentity(const std::string& path);

// A short stable name for `key`, fit for a file name.
std::string fileKey(const std::string& key);

}  // namespace velmora
