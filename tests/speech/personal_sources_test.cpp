#include "speech/personal_sources.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "support/run_tool.h"
#include "support/scoped_env.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// Learning that cannot keep the dictation says so, in one line that names
// the file, whatever stands in the way; nothing is written elsewhere.
TEST(PersonalSources, LearningThatCannotKeepTheTextSaysSo) {
  struct Case {
    const char* name;
    std::function<void(const std::string& texts)> block;
  } cases[] = {
      {"a_folder_in_its_place",
       [](const std::string& texts) { fs::create_directories(texts + "/dictated.txt"); }},
      {"texts_is_a_file",
       [](const std::string& texts) {
         fs::create_directories(fs::path(texts).parent_path());
         std::ofstream(texts) << "not a folder\n";
       }},
      {"a_link_to_elsewhere",
       [](const std::string& texts) {
         fs::create_directories(texts);
         fs::create_symlink("/etc/passwd", texts + "/dictated.txt");
       }},
  };
  for (const auto& c : cases) {
    testing::TempDir dir;
    std::string warnings;
    KeptFiles kept(dir / "data", dir / "state", dir / "cache",
                   [&warnings](const std::string& line) { warnings += line; });
    const std::string texts = dir / "data/velmora-dictation/texts";
    c.block(texts);
    EXPECT_FALSE(learnFrom(kept, "Hello there.")) << c.name;
    EXPECT_EQ(std::count(warnings.begin(), warnings.end(), '\n'), 1) << c.name << ": " << warnings;
    EXPECT_EQ(
        warnings.rfind("learn: the dictation could not be added to " + texts + "/dictated.txt", 0),
        0u)
        << c.name << ": " << warnings;
  }
}

// A learned text goes where a link in its place leads, when that is a file
// the user keeps in his home, as a linked text is read.
TEST(PersonalSources, LearningFollowsALinkToTheUsersOwnFile) {
  testing::TempDir dir;
  testing::ScopedEnv home("HOME", dir.path());
  std::string warnings;
  KeptFiles kept(dir / "data", dir / "state", dir / "cache",
                 [&warnings](const std::string& line) { warnings += line; });
  const std::string texts = dir / "data/velmora-dictation/texts";
  fs::create_directories(texts);
  fs::create_directories(dir / "notes");
  std::ofstream(dir / "notes/dictated.txt") << "Kept elsewhere.\n";
  fs::create_symlink(dir / "notes/dictated.txt", texts + "/dictated.txt");
  ASSERT_TRUE(learnFrom(kept, "Hello there.")) << warnings;
  std::ifstream in(dir / "notes/dictated.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "Kept elsewhere.\nHello there.\n");
  EXPECT_EQ(warnings, "");
  // One that leads nowhere is not made a file through.
  fs::remove(texts + "/dictated.txt");
  fs::create_symlink(dir / "notes/new.txt", texts + "/dictated.txt");
  EXPECT_FALSE(learnFrom(kept, "Hello there."));
  EXPECT_FALSE(fs::exists(dir / "notes/new.txt"));
}

// Sources that are there but too large, or unreadable, are named once a
// read, not dropped without a word, and so are texts past what is read of
// all together; learning goes on in a new file once the dictated text
// would be too large to read.
TEST(PersonalSources, FilesLeftOutForTheirSizeAreNamedAndLearningGoesOn) {
  testing::TempDir dir;
  std::string warnings;
  KeptFiles kept(dir / "data", dir / "state", dir / "cache",
                 [&warnings](const std::string& line) { warnings += line; });
  const std::string folder = dir / "data/velmora-dictation";
  fs::create_directories(folder + "/texts");
  std::ofstream(folder + "/words") << std::string((size_t{1} << 20) + 1, 'a');
  std::ofstream(folder + "/texts/big.txt") << std::string((size_t{16} << 20) + 1, 'a');
  std::ofstream(folder + "/texts/small.txt") << "Kept.\n";
  std::ofstream(folder + "/texts/dictated.txt") << std::string((size_t{16} << 20) - 4, 'a');
  std::ofstream(folder + "/texts/more.txt") << std::string(size_t{16} << 20, 'a');
  EXPECT_TRUE(readPersonalWords(kept).words.empty());
  EXPECT_EQ(warnings, folder + "/words: larger than 1 MiB; not used\n");
  warnings.clear();
  const std::vector<std::string> texts = readPersonalTexts(kept);
  EXPECT_EQ(texts.size(), 2u);  // dictated.txt, just under the limit, and more.txt
  EXPECT_EQ(warnings, folder + "/texts/big.txt: larger than 16 MiB; not used\n" + folder +
                          "/texts/small.txt: past the 32 MiB of texts read in all; not used\n");
  warnings.clear();
  ASSERT_TRUE(learnFrom(kept, "Learned."));
  EXPECT_EQ(fs::file_size(folder + "/texts/dictated.txt"), (size_t{16} << 20) - 4);
  std::ifstream next(folder + "/texts/dictated-2.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(next), {}), "Learned.\n");
  EXPECT_EQ(warnings, "");
}

}  // namespace
}  // namespace velmora
