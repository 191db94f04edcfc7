/*
 * Builds a model directory out of symbolic links to the installed model and swaps single links for
 * altered copies.
 */
#include "support/model_files.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace velmora::testing {

namespace fs = std::filesystem;

// create_symlink() throws if the name exists, so dir must not hold a model yet.
void linkPackagedModel(const std::string& dir) {
  fs::path model(dir);
  fs::create_directories(model / "acoustic-model");
  for (const auto& part : fs::directory_iterator(kPackagedModel + "/en-us")) {
    fs::create_symlink(part.path(), model / "acoustic-model" / part.path().filename());
  }
  fs::create_symlink(kPackagedModel + "/en-us.lm.bin", model / "language-model.lm.bin");
  fs::create_symlink(kPackagedModel + "/cmudict-en-us.dict", model / "dictionary.dict");
}

void replaceWithDamagedCopy(const std::string& link,
                            const std::function<void(std::string& bytes)>& damage) {
  std::ifstream in(link, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  damage(bytes);
  // The link must go first: opening it for writing would follow it and overwrite the packaged file
  // itself.
  fs::remove(link);
  std::ofstream(link, std::ios::binary) << bytes;
}

}  // namespace velmora::testing
