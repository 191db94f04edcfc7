#pragma once

#include <functional>
#include <string>

namespace velmora::testing {

inline const std::string kPackagedModel = "/usr/share/pocketsphinx/model/en-us";

// Lays out a model for one locale in `dir` (acoustic-model/,
// language-model.lm.bin, dictionary.dict) made of links to the packaged
// English model's files, so that a test can damage one of them alone.
void linkPackagedModel(const std::string& dir);

// Puts a copy of the file that `link` leads to in its place, changed by
// `damage`.
void replaceWithDamagedCopy(const std::string& link,
                            const std::function<void(std::string& bytes)>& damage);

}  // namespace velmora::testing
