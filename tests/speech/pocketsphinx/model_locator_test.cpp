#include "speech/pocketsphinx/model_locator.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "speech/locale_tags.h"
#include "support/model_files.h"
#include "support/run_tool.h"
#include "support/scoped_env.h"

namespace velmora::sphinx {
namespace {

namespace fs = std::filesystem;

// A data directory with models for de-DE and en-GB: links to the parts of
// the packaged English model.
class ModelLocatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tag : {"de-DE", "en-GB"}) {
      testing::linkPackagedModel(data_ / "velmora-dictation/models/" + tag);
    }
    // Not a locale, and a locale without its parts.
    fs::create_directories(fs::path(data_.path()) / "velmora-dictation/models/not a tag!");
    fs::create_directories(fs::path(data_.path()) / "velmora-dictation/models/fr-FR");
    home_.emplace("XDG_DATA_HOME", data_.path());
    // No en-US model is linked above, so the en-US cases count on the packaged one under
    // /usr/share. The missing directory ahead of it must not stop the search.
    dirs_.emplace("XDG_DATA_DIRS", "/nonexistent:/usr/share");
  }
  testing::TempDir data_;
  // Optional because they are set only in SetUp, once the directories exist. Declared after data_,
  // they are destroyed before it.
  std::optional<testing::ScopedEnv> home_, dirs_;
};

// An exact language and region wins, else another region of the language serves: en-AU gives en-GB
// although en-US is there too. The fr-FR directory has no parts, yet it is found and only then
// reported as unreadable.
TEST_F(ModelLocatorTest, FindsModelsByCanonicalTag) {
  ModelLocator locator = ModelLocator::fromEnvironment();
  struct Case {
    const char* id;
    std::optional<std::string> tag;  // of the model found
    bool readable;
  } cases[] = {
      {"en-US", "en-US", true},
      {"en_US", "en-US", true},
      {"en-us", "en-US", true},
      {"en_US.UTF-8", "en-US", true},
      {"de_DE.UTF-8@euro", "de-DE", true},
      {"DE-de", "de-DE", true},
      {"en-GB", "en-GB", true},
      {"de", "de-DE", true},
      {"fr-FR", "fr-FR", false},
      {"it-IT", std::nullopt, false},
      {"en-AU", "en-GB", true},
      {"en_IN.UTF-8", "en-GB", true},
      {"de-AT", "de-DE", true},
      {"it", std::nullopt, false},
      {"", std::nullopt, false},
      {"!!", std::nullopt, false},
  };
  for (const auto& c : cases) {
    auto model = locator.find(c.id);
    ASSERT_EQ(model.has_value(), c.tag.has_value()) << c.id;
    // The assertion above makes both sides empty here, so c.tag is dereferenced only when it holds
    // a tag.
    if (!model) continue;
    EXPECT_EQ(model->tag, *c.tag) << c.id;
    EXPECT_EQ(model->readable(), c.readable) << c.id;
  }
}

// Parts that would hang the loader, feed it forever or teach it nothing
// make a model unusable before anything is loaded.
constexpr const char* kLanguageModel = "language-model.lm.bin";
constexpr const char* kDictionary = "dictionary.dict";

TEST(SphinxModel, PartsMustBeFilesWithSomethingInThem) {
  testing::TempDir dir;
  struct Case {
    const char* name;
    std::function<void(const fs::path& model)> damage;
    bool readable;
  } cases[] = {
      {"intact", [](const fs::path&) {}, true},
      {"language_model_fifo",
       [](const fs::path& m) {
         fs::remove(m / kLanguageModel);
         ::mkfifo((m / kLanguageModel).c_str(), 0600);
       },
       false},
      {"language_model_dev_zero",
       [](const fs::path& m) {
         fs::remove(m / kLanguageModel);
         fs::create_symlink("/dev/zero", m / kLanguageModel);
       },
       false},
      {"dictionary_dev_urandom",
       [](const fs::path& m) {
         fs::remove(m / kDictionary);
         fs::create_symlink("/dev/urandom", m / kDictionary);
       },
       false},
      {"dictionary_empty",
       [](const fs::path& m) {
         fs::remove(m / kDictionary);
         std::ofstream(m / kDictionary);
       },
       false},
      {"mdef_missing", [](const fs::path& m) { fs::remove(m / "acoustic-model/mdef"); }, false},
      {"means_a_directory",
       [](const fs::path& m) {
         fs::remove(m / "acoustic-model/means");
         fs::create_directory(m / "acoustic-model/means");
       },
       false},
  };
  for (const auto& c : cases) {
    fs::path m = fs::path(dir.path()) / c.name;
    testing::linkPackagedModel(m);
    c.damage(m);
    SphinxModel model{"en-US", m / "acoustic-model", m / kLanguageModel, m / kDictionary};
    EXPECT_EQ(model.readable(), c.readable) << c.name;
  }
}

TEST_F(ModelLocatorTest, UserLocaleFollowsPosixOrder) {
  struct Case {
    const char* all;
    const char* messages;
    const char* lang;
    const char* id;
  } cases[] = {
      {"de_DE.UTF-8", "fr_FR", "it_IT", "de_DE.UTF-8"},
      {"", "fr_FR", "it_IT", "fr_FR"},
      {"", "", "it_IT", "it_IT"},
      {"", "", "", "en-US"},
      {"C", "fr_FR", "", "en-US"},
      {"POSIX", "", "", "en-US"},
      {"C.UTF-8", "", "", "en-US"},
  };
  for (const auto& c : cases) {
    testing::ScopedEnv all("LC_ALL", c.all), messages("LC_MESSAGES", c.messages),
        lang("LANG", c.lang);
    EXPECT_EQ(userLocaleId(), c.id) << c.all << "|" << c.messages << "|" << c.lang;
  }
}

}  // namespace
}  // namespace velmora::sphinx
