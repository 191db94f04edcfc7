// The user's words and texts made into the packaged model's additions.
#include "speech/personal_sources.h"
#include "speech/pocketsphinx/personal_language.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "speech/pocketsphinx/model_locator.h"

namespace velmora::sphinx {
namespace {

namespace fs = std::filesystem;

struct Personal {
  Personal()
      : kept(KeptFiles::fromEnvironment([this](const std::string& line) { warnings += line; })) {
    fs::create_directories(folder() + "/texts");
  }
  static std::string folder() {
    return std::string(std::getenv("XDG_DATA_HOME")) + "/velmora-dictation";
  }
  std::optional<PersonalLanguage> load() {
    auto model = *ModelLocator::fromEnvironment().find("en-US");
    return loadPersonalLanguage(kept, model, *model.fingerprint(), {});
  }
  KeptPersonalLanguage inCache() {
    auto model = *ModelLocator::fromEnvironment().find("en-US");
    return keptPersonalLanguage(kept, model, *model.fingerprint(), {});
  }

  std::string warnings;
  KeptFiles kept;
};

bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(PersonalLanguage, WordsAndTextsBecomeAdditions) {
  Personal p;
  EXPECT_FALSE(p.load()) << "nothing given, nothing made";
  std::ofstream(p.folder() + "/words") << "Velmora\n"
                                          "PostgreSQL = postgres q l\n"
                                          "Kubernetes = [K UW B ER N EH T IY Z]\n"
                                          "Debian\n"
                                          "Bad = [XX]\n";
  std::ofstream(p.folder() + "/texts/notes.txt")
      << "The velmora team runs postgresql on debian. We ship docker images to github,\n"
         "itemizing each.\n";
  auto language = p.load();
  ASSERT_TRUE(language);
  // Found by letter-to-sound, by the words said, by the phones given, and
  // in the full dictionary (the language model lacks it).
  EXPECT_TRUE(has(language->dictionary, "velmora V EH L M AO R AH\n")) << language->dictionary;
  EXPECT_TRUE(has(language->dictionary, "postgresql P OW S T G ER Z K Y UW EH L\n"))
      << language->dictionary;
  EXPECT_TRUE(has(language->dictionary, "kubernetes K UW B ER N EH T IY Z\n"));
  EXPECT_TRUE(has(language->dictionary, "debian D EH B IY AH N\n"));
  // Words of the texts that only the full dictionary has come along, and
  // so do those of the language model too rare for the search's own.
  EXPECT_TRUE(has(language->dictionary, "docker D AA K ER\n"));
  EXPECT_TRUE(has(language->dictionary, "github G IH T HH AH B\n"));
  EXPECT_TRUE(has(language->dictionary, "itemizing AY T AH M AY Z IH NG\n"));
  EXPECT_FALSE(has("\n" + language->dictionary, "\neach ")) << "the search knows it";
  EXPECT_EQ(language->listed,
            (std::vector<std::string>{"debian", "kubernetes", "postgresql", "velmora"}));
  EXPECT_FALSE(language->textModel.view().empty());
  EXPECT_EQ(language->written[1],
            (std::pair<std::string, std::string>{"postgresql", "PostgreSQL"}));
  EXPECT_EQ(language->problems, std::vector<std::string>{
                                    "words, line 5: 'XX' is not a phone of the model: Bad = [XX]"});

  // Kept: the same again without making it; damaged, made again.
  const std::string cache =
      std::string(std::getenv("XDG_CACHE_HOME")) + "/velmora-dictation/personal-language";
  ASSERT_EQ(std::distance(fs::directory_iterator(cache), {}), 1);
  EXPECT_TRUE(p.inCache().current);
  const fs::path kept = fs::directory_iterator(cache)->path();
  auto again = p.load();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->dictionary, language->dictionary);
  EXPECT_EQ(again->listed, language->listed);
  EXPECT_EQ(again->textModel.view(), language->textModel.view());
  EXPECT_EQ(again->written, language->written);
  std::ofstream(kept, std::ios::app) << "damage";
  EXPECT_EQ(p.load()->dictionary, language->dictionary);

  // A text that changes (a dictation learned) leaves the one kept as it
  // was, for the runs that come before it is made again; made again, it
  // takes the old one's place, and the cache holds one copy still, the
  // copies of the earlier layout gone.
  const std::string old =
      std::string(std::getenv("XDG_CACHE_HOME")) + "/velmora-dictation/personal";
  fs::create_directories(old);
  std::ofstream(old + "/an-earlier-copy") << "six megabytes";
  std::ofstream(p.folder() + "/texts/notes.txt", std::ios::app) << "Kubernetes again.\n";
  KeptPersonalLanguage stale = p.inCache();
  EXPECT_FALSE(stale.current);
  ASSERT_TRUE(stale.language);
  EXPECT_EQ(stale.language->textModel.view(), language->textModel.view());
  ASSERT_TRUE(p.load());
  EXPECT_TRUE(p.inCache().current);
  EXPECT_EQ(std::distance(fs::directory_iterator(cache), {}), 1);
  EXPECT_EQ(std::distance(fs::directory_iterator(old), {}), 0);

  // A list that others could have written is not read.
  ::chmod((p.folder() + "/words").c_str(), 0666);
  auto distrusted = p.load();
  ASSERT_TRUE(distrusted);  // the texts still count
  EXPECT_TRUE(distrusted->listed.empty());
  EXPECT_TRUE(has(p.warnings, "/words is writable by others")) << p.warnings;
}

TEST(PersonalLanguage, DictationsAreLearnedOwnerOnly) {
  Personal p;
  fs::remove_all(p.folder());
  ASSERT_TRUE(learnFrom(p.kept, "First dictation."));
  ASSERT_TRUE(learnFrom(p.kept, "Second one."));
  const std::string dictated = p.folder() + "/texts/dictated.txt";
  std::ifstream in(dictated);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "First dictation.\nSecond one.\n");
  struct stat st;
  ASSERT_EQ(::stat(dictated.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace velmora::sphinx
