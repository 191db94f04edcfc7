#include "speech/personal_sources.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "support/run_tool.h"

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

}  // namespace
}  // namespace velmora
