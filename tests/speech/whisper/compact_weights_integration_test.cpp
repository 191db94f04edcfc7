// The compact weights that the engine decodes from: made from the hub's
// file once, kept, and mapped by the next load.
#include <gtest/gtest.h>

#include <cstring>

#include "kept/kept_files.h"
#include "speech/whisper/whisper_model.h"
#include "support/whisper_models.h"

namespace velmora::whisper {
namespace {

// The kept copy holds what the made one does, the coarse copy of the
// output projection included: a load that maps it decodes from the same
// weights as the load that made it.
TEST(CompactWeights, AreMadeOnceAndKeptForTheNextLoad) {
  const std::string folder = testing::whisperModel("openai/whisper-tiny");
  ASSERT_FALSE(folder.empty());
  const KeptFiles kept = KeptFiles::fromEnvironment();
  auto made = WhisperModel::load(folder, &kept);
  ASSERT_EQ(made.index(), 0u) << std::get<std::string>(made);
  auto mapped = WhisperModel::load(folder, &kept);
  ASSERT_EQ(mapped.index(), 0u) << std::get<std::string>(mapped);
  const WhisperModel& first = *std::get<0>(made);
  const WhisperModel& second = *std::get<0>(mapped);
  EXPECT_TRUE(first.convertedWeights());
  EXPECT_FALSE(second.convertedWeights());

  const neural::ScaledBytes& a = first.weights().coarseEmbedding;
  const neural::ScaledBytes& b = second.weights().coarseEmbedding;
  ASSERT_EQ(a.rows, static_cast<size_t>(first.config().vocabulary));
  ASSERT_EQ(b.rows, a.rows);
  ASSERT_EQ(b.cols, a.cols);
  EXPECT_EQ(std::memcmp(a.data, b.data, a.rows * a.cols), 0);
  EXPECT_EQ(std::memcmp(a.scales, b.scales, a.rows * sizeof(float)), 0);
  EXPECT_EQ(std::memcmp(a.byteSums, b.byteSums, a.rows * sizeof(float)), 0);
  const neural::Matrix& x = first.weights().tokenEmbedding;
  const neural::Matrix& y = second.weights().tokenEmbedding;
  ASSERT_EQ(x.type, neural::Matrix::Type::f16);
  EXPECT_EQ(std::memcmp(x.data, y.data, x.rows * x.cols * 2), 0);
}

}  // namespace
}  // namespace velmora::whisper
