#include "speech/pocketsphinx/declared_sizes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "support/model_files.h"

namespace velmora::sphinx {
namespace {

std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each packaged part holds, and any cut or addition shows; a format that
// declares nothing passes whatever its length.
TEST(DeclaredSizes, PartsAreExactlyAsLongAsTheyDeclare) {
  const std::string model = testing::kPackagedModel;
  for (const std::string& path :
       {model + "/en-us/mdef", model + "/en-us/sendump", model + "/en-us.lm.bin"}) {
    const std::string whole = contents(path);
    EXPECT_TRUE(declaredSizeHolds(path, whole)) << path;
    // The cuts run from a single byte to all but the first 40.
    for (size_t cut : {size_t{1}, size_t{10}, whole.size() / 2, whole.size() - 40}) {
      EXPECT_FALSE(declaredSizeHolds(path, whole.substr(0, whole.size() - cut)))
          << path << " cut by " << cut;
    }
    // The explicit length keeps the zero byte in the second string.
    for (const std::string& more :
         {std::string(1, '\0'), std::string("x\0", 2), std::string(4096, 'y')}) {
      EXPECT_FALSE(declaredSizeHolds(path, whole + more)) << path << " with " << more.size();
    }
  }
  EXPECT_TRUE(declaredSizeHolds(model + "/en-us/noisedict", "<s> SIL\n"));
  // The format is known from the file name even without a directory, and an empty file does not
  // hold.
  EXPECT_FALSE(declaredSizeHolds("sendump", ""));
}

}  // namespace
}  // namespace velmora::sphinx
