#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// Model files whose headers declare their own length, checked against it
// before a library maps them: a library that trusts such a header loads a
// file cut short without a word of complaint, and then recognises made-up
// words. Each engine names the formats of its own files; the reading and
// the dispatch are here. Any thread.

// One format that declares its length.
struct SizedFormat {
  // Whether `contents`, of a file named `name`, is of this format.
  std::function<bool(std::string_view name, std::string_view contents)> matches;
  // Whether contents of this format are exactly as long as they declare.
  std::function<bool(std::string_view contents)> holds;
};

// Whether the file at `path` is as long as it declares, judged by the
// first of `formats` it matches; a file of no such format passes, one that
// cannot be read does not.
bool declaredSizeHolds(const std::string& path, const std::vector<SizedFormat>& formats);

// The same on contents already read, of a file named `name`.
bool declaredSizeHolds(std::string_view name, std::string_view contents,
                       const std::vector<SizedFormat>& formats);

}  // namespace velmora
