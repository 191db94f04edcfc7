#include "speech/personal_sources.h"

namespace velmora {
namespace {

constexpr std::string_view kWords = "words";
constexpr std::string_view kTexts = "texts";
constexpr size_t kLargestWordList = size_t{1} << 20;
constexpr size_t kLargestText = size_t{16} << 20;

std::string textPath(const std::string& name) { return std::string(kTexts) + "/" + name; }

}  // namespace

bool addPersonalSources(const KeptFiles& kept, Fingerprint& sources) {
  bool any = false;
  if (auto words = kept.pathOf(XdgBase::data, kWords); words && sources.addFile(*words)) any = true;
  for (const auto& name : kept.listUserFolder(XdgBase::data, kTexts)) {
    if (auto path = kept.pathOf(XdgBase::data, textPath(name))) {
      any = sources.addFile(*path) || any;
    }
  }
  return any;
}

WordList readPersonalWords(const KeptFiles& kept) {
  return readWordList(kept.readUserFile(XdgBase::data, kWords, kLargestWordList).value_or(""));
}

std::vector<std::string> readPersonalTexts(const KeptFiles& kept) {
  std::vector<std::string> texts;
  for (const auto& name : kept.listUserFolder(XdgBase::data, kTexts)) {
    if (auto text = kept.readUserFile(XdgBase::data, textPath(name), kLargestText)) {
      texts.push_back(std::move(*text));
    }
  }
  return texts;
}

bool learnFrom(const KeptFiles& kept, std::string_view text) {
  if (text.empty()) return true;
  const std::string file = textPath("dictated.txt");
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
