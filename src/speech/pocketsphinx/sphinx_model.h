#pragma once

#include <optional>
#include <string>
#include <vector>

namespace velmora::sphinx {

// The three parts of a PocketSphinx model for one locale.
struct SphinxModel {
  std::string tag;            // BCP-47, such as "en-US"
  std::string acousticModel;  // directory
  std::string languageModel;  // file
  std::string dictionary;     // file

  // All three parts are there: the acoustic model's files, the language
  // model and the dictionary are readable regular files with something in
  // them. A FIFO or a device in their place would hang or feed the loader
  // forever; an empty dictionary could never produce a word.
  bool readable() const;

  // The regular files of the acoustic model, sorted.
  std::vector<std::string> acousticFiles() const;

  // What tells this version of the model's files from any other: every
  // regular file of the acoustic model, the language model and the
  // dictionary (see Fingerprint). Everything kept about a model is keyed by
  // it. Nothing when a file cannot be examined.
  std::optional<std::string> fingerprint() const;
};

}  // namespace velmora::sphinx
