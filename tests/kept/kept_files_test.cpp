#include "kept/kept_files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/run_tool.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

constexpr KeptKind kKind{"test-kind", 3};

// A kept file's body as read() and as map() give it, which must agree.
std::optional<std::string> readBoth(const KeptFiles& kept, std::string_view relative,
                                    size_t limit) {
  std::optional<std::string> read = kept.read(XdgBase::cache, relative, kKind, limit);
  std::optional<FileBytes> mapped = kept.map(XdgBase::cache, relative, kKind, limit);
  EXPECT_EQ(read, mapped ? std::optional(std::string(mapped->view())) : std::nullopt)
      << "read and mapped differ";
  return read;
}

std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

mode_t modeOf(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

struct Store {
  explicit Store(const testing::TempDir& dir)
      : kept(dir / "data", dir / "state", dir / "cache",
             [this](const std::string& line) { warnings += line; }),
        file(dir / "cache/velmora-dictation/things/one") {}
  KeptFiles kept;
  std::string warnings;
  std::string file;
};

TEST(KeptFiles, WrittenWholeAndOwnerOnly) {
  testing::TempDir dir;
  ::mkdir((dir / "cache").c_str(), 0755);
  mode_t old = ::umask(0);
  Store s(dir);
  ASSERT_TRUE(s.kept.write(XdgBase::cache, "things/one", kKind, "first\n"));
  ASSERT_TRUE(s.kept.write(XdgBase::cache, "things/one", kKind, std::string("\0second", 7)));
  ::umask(old);
  EXPECT_EQ(readBoth(s.kept, "things/one", 100), std::string("\0second", 7));
  EXPECT_EQ(modeOf(s.file), 0600u);
  // Directories it made are the owner's alone; the one it found keeps its
  // mode. No temporary file is left.
  EXPECT_EQ(modeOf(dir / "cache/velmora-dictation"), 0700u);
  EXPECT_EQ(modeOf(dir / "cache/velmora-dictation/things"), 0700u);
  EXPECT_EQ(modeOf(dir / "cache"), 0755u);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "cache/velmora-dictation/things"), {}), 1);
  EXPECT_EQ(s.kept.pathOf(XdgBase::cache, "things/one"), s.file);
  EXPECT_EQ(s.warnings, "");
}

// An append is whole or nothing: one that the disk cuts short (a file
// size limit stands in for a full disk) is taken back, and the next one
// is not glued onto a fragment; a last line left unended by a crash gets
// a line feed before the next text.
TEST(KeptFiles, AnAppendIsWholeOrNothing) {
  testing::TempDir dir;
  Store s(dir);
  const std::string file = dir / "data/velmora-dictation/texts/dictated.txt";
  ASSERT_TRUE(s.kept.appendUserFile(XdgBase::data, "texts/dictated.txt", "Hello there.\n"));
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  auto previous = ::signal(SIGXFSZ, SIG_IGN);
  rlimit tight = old;
  tight.rlim_cur = contents(file).size() + 5;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);
  const bool cut = s.kept.appendUserFile(XdgBase::data, "texts/dictated.txt",
                                         "A text longer than the disk holds.\n");
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, previous);
  EXPECT_FALSE(cut);
  EXPECT_EQ(contents(file), "Hello there.\n");
  std::ofstream(file, std::ios::app) << "A fragment";
  ASSERT_TRUE(s.kept.appendUserFile(XdgBase::data, "texts/dictated.txt", "Next.\n"));
  EXPECT_EQ(contents(file), "Hello there.\nA fragment\nNext.\n");
}

TEST(KeptFiles, DamagedOrOtherFilesReadAsNone) {
  testing::TempDir dir;
  Store s(dir);
  ASSERT_TRUE(s.kept.write(XdgBase::cache, "things/one", kKind, "the body\n"));
  const std::string good = contents(s.file);
  const std::string header = good.substr(0, good.find('\n') + 1);
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"header_only", header},
      {"truncated", good.substr(0, good.size() - 2)},
      {"extended", good + "more\n"},
      {"body_changed", replaced("the body", "the bodx")},
      {"other_kind", replaced("test-kind", "test-kinf")},
      {"older_version", replaced("test-kind 3", "test-kind 2")},
      {"no_header", "the body\n"},
      {"binary", std::string("\x7f"
                             "ELF\0\0\xff\xfe\n",
                             9)},
  };
  for (const auto& c : cases) {
    std::ofstream(s.file, std::ios::binary | std::ios::trunc) << c.text;
    EXPECT_EQ(readBoth(s.kept, "things/one", 100), std::nullopt) << c.name;
  }
  std::ofstream(s.file, std::ios::binary | std::ios::trunc) << good;
  EXPECT_EQ(readBoth(s.kept, "things/one", 100), "the body\n");
  EXPECT_EQ(readBoth(s.kept, "things/one", 8), std::nullopt) << "over the limit";
  EXPECT_EQ(readBoth(s.kept, "things/two", 100), std::nullopt) << "missing";
  // Neither a FIFO nor a directory in its place is waited on or read.
  fs::remove(s.file);
  ASSERT_EQ(::mkfifo(s.file.c_str(), 0600), 0);
  EXPECT_EQ(readBoth(s.kept, "things/one", 100), std::nullopt) << "fifo";
  fs::remove(s.file);
  fs::create_directory(s.file);
  EXPECT_EQ(readBoth(s.kept, "things/one", 100), std::nullopt) << "directory";
  EXPECT_EQ(s.warnings, "");
}

// A file that anyone else could have written is not believed, nor is one
// under a directory that anyone else can change, from the base directory
// down. The first time, one line says so.
TEST(KeptFiles, FilesOthersCouldChangeAreIgnored) {
  struct Case {
    const char* name;
    const char* changed;  // under the test directory
    mode_t mode;
    bool otherOwner;
    const char* warning;
  } cases[] = {
      {"base_world_writable", "cache", 01777, false, "cache is writable by others"},
      {"own_folder_group_writable", "cache/velmora-dictation", 0770, false,
       "cache/velmora-dictation is writable by others"},
      {"file_group_writable", "cache/velmora-dictation/things/one", 0620, false,
       "cache/velmora-dictation/things/one is writable by others"},
      {"folder_of_another_user", "cache/velmora-dictation/things", 0700, true,
       "cache/velmora-dictation/things belongs to another user"},
      {"file_of_another_user", "cache/velmora-dictation/things/one", 0600, true,
       "cache/velmora-dictation/things/one belongs to another user"},
  };
  for (const auto& c : cases) {
    if (c.otherOwner && ::geteuid() != 0) continue;  // only root can give a file away
    testing::TempDir dir;
    Store s(dir);
    ASSERT_TRUE(s.kept.write(XdgBase::cache, "things/one", kKind, "body"));
    std::string changed = dir / c.changed;
    ASSERT_EQ(::chmod(changed.c_str(), c.mode), 0);
    if (c.otherOwner) {
      ASSERT_EQ(::chown(changed.c_str(), 65534, 65534), 0);
    }
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(readBoth(s.kept, "things/one", 100), std::nullopt) << c.name;
    }
    EXPECT_EQ(s.warnings, "kept files: ignored, since " + dir / c.warning + "\n") << c.name;
    // Nothing is written under a directory that others can change; a file
    // of the wrong mode or owner is replaced by one of ours.
    bool folder = !std::string(c.changed).ends_with("/one");
    EXPECT_EQ(s.kept.write(XdgBase::cache, "things/one", kKind, "fresh"), !folder) << c.name;
    if (!folder) {
      EXPECT_EQ(readBoth(s.kept, "things/one", 100), "fresh") << c.name;
    }
  }
}

// Temporary files of writers that were killed are cleared by the next
// write in the same folder; a live writer's, and other files, stay.
TEST(KeptFiles, LeftoverTemporaryFilesAreRemoved) {
  testing::TempDir dir;
  Store s(dir);
  ASSERT_TRUE(s.kept.write(XdgBase::cache, "things/one", kKind, "body"));
  const std::string folder = dir / "cache/velmora-dictation/things";
  // A writer that is gone: a child of ours, already reaped. A number past
  // pid_max is not safe, since some sandboxes hand out pids beyond it.
  pid_t gone = ::fork();
  ASSERT_GE(gone, 0);
  if (gone == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
  auto make = [&](const std::string& name, int ageSeconds) {
    std::ofstream(folder + "/" + name) << "partial";
    auto when = fs::file_time_type::clock::now() - std::chrono::seconds(ageSeconds);
    fs::last_write_time(folder + "/" + name, when);
  };
  struct Case {
    std::string name;
    int age;
    bool stays;
  } cases[] = {
      {"two.tmp-" + std::to_string(gone) + "-77", 0, false},            // its writer is gone
      {"three.tmp-" + std::to_string(::getpid()) + "-78", 0, true},     // a live writer's
      {"four.tmp-" + std::to_string(::getpid()) + "-79", 7200, false},  // far too old
      {"0123456789abcdef.dict.Ab12Cd", 3600, false},  // an earlier version's, killed
      {"0123456789abcdef.Zz9yX8", 3600, false},
      {"0123456789abcdef.dict.Ab12Cd9", 3600, true},  // not one of those names
      {"0123456789abcdef.dict.Xy34Zw", 0, true},      // may still be written
      {"notes.txt", 7200, true},
  };
  for (const auto& c : cases) make(c.name, c.age);
  ASSERT_TRUE(s.kept.write(XdgBase::cache, "things/five", kKind, "body"));
  for (const auto& c : cases) EXPECT_EQ(fs::exists(folder + "/" + c.name), c.stays) << c.name;
}

TEST(KeptFiles, NamesThatLeaveTheFolderAreRefused) {
  testing::TempDir dir;
  Store s(dir);
  for (const char* name : {"../escape", "things/../../escape", "things//one", "", "/abs", "."}) {
    EXPECT_FALSE(s.kept.write(XdgBase::cache, name, kKind, "body")) << name;
  }
  EXPECT_FALSE(fs::exists(dir / "cache/escape"));
  KeptFiles nowhere(std::nullopt, std::nullopt, std::nullopt);
  EXPECT_FALSE(nowhere.write(XdgBase::state, "one", kKind, "body"));
  EXPECT_EQ(nowhere.pathOf(XdgBase::state, "one"), std::nullopt);
}

}  // namespace
}  // namespace velmora
