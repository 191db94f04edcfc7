#include "speech/personal_sources.h"

#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <set>

namespace velmora {
namespace {

constexpr std::string_view kWords = "words";
constexpr std::string_view kTexts = "texts";
constexpr size_t kLargestWordList = size_t{1} << 20;
constexpr size_t kLargestText = size_t{16} << 20;

std::string textPath(const std::string& name) { return std::string(kTexts) + "/" + name; }

std::string mebibytes(size_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

// Says `line` through `kept`, once in the process: the sources are looked
// at more than once in a run.
void sayOnce(const KeptFiles& kept, const std::string& line) {
  static std::mutex mutex;
  static std::set<std::string> said;
  {
    std::lock_guard lock(mutex);
    if (!said.insert(line).second) return;
  }
  kept.report(line);
}

// For a source of the user's that is there but cannot be read whole:
// says why, in one line, since the user counts on it.
void sayWhyNotRead(const KeptFiles& kept, std::string_view relative, size_t limit) {
  std::optional<std::string> path = kept.pathOf(XdgBase::data, relative);
  struct stat st {};
  if (!path || ::stat(path->c_str(), &st) != 0) return;  // not there: nothing to say
  if (S_ISREG(st.st_mode) && static_cast<size_t>(st.st_size) > limit) {
    sayOnce(kept, *path + ": larger than " + mebibytes(limit) + "; not used");
  } else if (::access(path->c_str(), R_OK) != 0) {
    sayOnce(kept, *path + ": cannot be read; not used");
  }
}

// Says that the text `name` is past what is read of all texts together.
void sayPastTheTotal(const KeptFiles& kept, const std::string& name) {
  sayOnce(kept, kept.pathOf(XdgBase::data, textPath(name)).value_or(name) + ": past the " +
                    mebibytes(kLargestTexts) + " of texts read in all; not used");
}

// The file that learned texts go to: dictated.txt while it has room for
// `more`, then dictated-2.txt and on, so that learning goes on and every
// file stays readable.
std::string dictatedFile(const KeptFiles& kept, size_t more) {
  for (int n = 1;; ++n) {
    std::string name = textPath(n == 1 ? "dictated.txt" : "dictated-" + std::to_string(n) + ".txt");
    std::optional<std::string> path = kept.pathOf(XdgBase::data, name);
    struct stat st {};
    // A link counts by the file it leads to, which learning appends to.
    if (!path || ::stat(path->c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<size_t>(st.st_size) + more <= kLargestText) {
      return name;
    }
  }
}

}  // namespace

bool addPersonalSources(const KeptFiles& kept, Fingerprint& sources) {
  bool any = false;
  if (auto words = kept.pathOf(XdgBase::data, kWords); words && sources.addFile(*words)) any = true;
  // What is made of the sources may be kept, and not read again: each run
  // still names the ones left out.
  sayWhyNotRead(kept, kWords, kLargestWordList);
  size_t total = 0;
  for (const auto& name : kept.listUserFolder(XdgBase::data, kTexts)) {
    if (auto path = kept.pathOf(XdgBase::data, textPath(name))) {
      any = sources.addFile(*path) || any;
      struct stat st {};
      if (::stat(path->c_str(), &st) == 0 && static_cast<size_t>(st.st_size) <= kLargestText) {
        if (total + static_cast<size_t>(st.st_size) > kLargestTexts) {
          sayPastTheTotal(kept, name);
        } else {
          total += static_cast<size_t>(st.st_size);
        }
      }
    }
    sayWhyNotRead(kept, textPath(name), kLargestText);
  }
  return any;
}

WordList readPersonalWords(const KeptFiles& kept) {
  std::optional<std::string> words = kept.readUserFile(XdgBase::data, kWords, kLargestWordList);
  if (!words) sayWhyNotRead(kept, kWords, kLargestWordList);
  return readWordList(words.value_or(""));
}

void forEachPersonalText(const KeptFiles& kept, const std::function<void(std::string)>& each) {
  size_t total = 0;
  for (const auto& name : kept.listUserFolder(XdgBase::data, kTexts)) {
    std::optional<std::string> text =
        kept.readUserFile(XdgBase::data, textPath(name), kLargestText);
    if (!text) {
      sayWhyNotRead(kept, textPath(name), kLargestText);
      continue;
    }
    if (total + text->size() > kLargestTexts) {
      sayPastTheTotal(kept, name);
      continue;
    }
    total += text->size();
    each(std::move(*text));
  }
}

std::vector<std::string> readPersonalTexts(const KeptFiles& kept) {
  std::vector<std::string> texts;
  forEachPersonalText(kept, [&texts](std::string text) { texts.push_back(std::move(text)); });
  return texts;
}

bool learnFrom(const KeptFiles& kept, std::string_view text) {
  if (text.empty()) return true;
  const std::string file = dictatedFile(kept, text.size() + 1);
  if (kept.appendUserFile(XdgBase::data, file, std::string(text) + "\n")) return true;
  // The run's words are in its final line all the same; the user should
  // know that they were not kept.
  kept.report("learn: the dictation could not be added to " +
              kept.pathOf(XdgBase::data, file).value_or(file) +
              " (a full disk, a file that is not the user's own or not a plain file, or a "
              "folder that cannot be written)");
  return false;
}

}  // namespace velmora
