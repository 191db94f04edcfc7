#include "speech/pocketsphinx/cepstral_prior.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "support/run_tool.h"
#include "support/scoped_env.h"

namespace velmora {
namespace {

const std::vector<float> kMean = {41.5f, -5.25f, -0.125f, 5.0f, 2.5f, -4.0f, -1.375f,
                                  -1.75f, -5.0f, -2.0f, -6.5f, -1.5f, 1.25f};

std::string line(const std::vector<std::string>& values) {
  std::string out;
  for (const auto& v : values) out += (out.empty() ? "" : " ") + v;
  return out;
}

TEST(CepstralPrior, RoundTripOwnerOnly) {
  testing::TempDir dir;
  testing::ScopedEnv state("XDG_STATE_HOME", dir.path());
  auto path = CepstralPrior::pathFor("/models/en-us", "pulse:usb-headset");
  ASSERT_TRUE(path);
  EXPECT_EQ(path->rfind(dir.path() + "/velmora-dictation/cepstral-mean/", 0), 0u) << *path;
  EXPECT_NE(path, CepstralPrior::pathFor("/models/en-us", "pulse:laptop"));
  EXPECT_NE(path, CepstralPrior::pathFor("/models/fr-fr", "pulse:usb-headset"));

  ::chmod(dir.path().c_str(), 0755);
  ASSERT_TRUE(CepstralPrior::store(*path, kMean));
  EXPECT_EQ(CepstralPrior::load(*path, kMean.size()), kMean);
  struct stat st;
  ASSERT_EQ(::stat(path->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The directories it made are the owner's alone; the one it found keeps
  // its mode.
  auto folder = std::filesystem::path(*path).parent_path();
  for (auto made : {folder, folder.parent_path()}) {
    ASSERT_EQ(::stat(made.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << made;
  }
  ASSERT_EQ(::stat(dir.path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  // Stored again over the first: still whole, and no temporary left over.
  ASSERT_TRUE(CepstralPrior::store(*path, std::vector<float>(13, 1.0f)));
  EXPECT_EQ(CepstralPrior::load(*path, 13), std::vector<float>(13, 1.0f));
  size_t files = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(
           std::filesystem::path(*path).parent_path())) {
    ++files;
  }
  EXPECT_EQ(files, 1u);
}

TEST(CepstralPrior, DamagedFilesReadAsNone) {
  const std::string header = "velmora-dictation cepstral-mean 1\n";
  std::vector<std::string> good(13, "1.5");
  auto with = [&](size_t at, std::string value) {
    auto values = good;
    values[at] = std::move(value);
    return header + line(values) + "\n";
  };
  struct Case {
    const char* name;
    std::string contents;
  } cases[] = {
      {"empty", ""},
      {"header_only", header},
      {"other_header", "velmora-dictation cepstral-mean 2\n" + line(good) + "\n"},
      {"truncated", (header + line(good)).substr(0, header.size() + 20)},
      {"too_few", header + line(std::vector<std::string>(12, "1.5")) + "\n"},
      {"too_many", header + line(std::vector<std::string>(14, "1.5")) + "\n"},
      {"not_a_number", with(3, "x")},
      {"nan", with(0, "nan")},
      {"infinite", with(5, "inf")},
      {"out_of_range", with(0, "1e9")},
      {"trailing_text", with(12, "1.5x")},
      {"extra_line", header + line(good) + "\n1\n"},
      {"binary", std::string("\x7f" "ELF\0\0\xff\xfe", 8)},
  };
  testing::TempDir dir;
  for (const auto& c : cases) {
    std::string path = dir / c.name;
    std::ofstream(path, std::ios::binary) << c.contents;
    EXPECT_EQ(CepstralPrior::load(path, 13), std::nullopt) << c.name;
  }
  // What is not a small regular file, a FIFO included, is never waited on.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  EXPECT_EQ(CepstralPrior::load(dir / "fifo", 13), std::nullopt);
  EXPECT_EQ(CepstralPrior::load(dir.path(), 13), std::nullopt);
  EXPECT_EQ(CepstralPrior::load(dir / "missing", 13), std::nullopt);
  // The good file itself reads.
  std::ofstream(dir / "good") << header + line(good) + "\n";
  EXPECT_EQ(CepstralPrior::load(dir / "good", 13), std::vector<float>(13, 1.5f));
}

TEST(CepstralPrior, NoStateDirectoryNoFile) {
  testing::ScopedEnv state("XDG_STATE_HOME", "relative/state");
  testing::ScopedEnv home("HOME", "");
  EXPECT_EQ(CepstralPrior::pathFor("/models/en-us", "recording"), std::nullopt);
}

}  // namespace
}  // namespace velmora
