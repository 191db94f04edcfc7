#include "speech/pocketsphinx/personal_language.h"

#include <fcntl.h>
#include <pocketsphinx.h>
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <unordered_set>

#include "kept/fingerprint.h"
#include "language/kneser_ney.h"
#include "language/letter_to_sound.h"
#include "language/text_words.h"
#include "language/word_list.h"
#include "speech/personal_sources.h"
#include "speech/pocketsphinx/decoder.h"
#include "speech/pocketsphinx/pronunciations.h"
#include "speech/pocketsphinx/vocabulary.h"
#include "system/file_io.h"
#include "system/memory_file.h"

namespace velmora::sphinx {
namespace {

constexpr KeptKind kKind{"personal-language", 3};
constexpr size_t kLargestKept = size_t{256} << 20;
// Variants of a word's pronunciation that a list adds are numbered from
// here, far past the dictionary's own.
constexpr int kFirstVariant = 20;

// ---- kept as sections: "<name> <length>\n<bytes>" ----

void section(std::string& out, std::string_view name, std::string_view body) {
  out += std::string(name) + " " + std::to_string(body.size()) + "\n";
  out += body;
}

std::string pack(const PersonalLanguage& language) {
  std::string listed, written, problems, out;
  for (const auto& word : language.listed) listed += word + "\n";
  for (const auto& [word, form] : language.written)
    written.append(word).append("\t").append(form) += "\n";
  for (const auto& problem : language.problems) problems += problem + "\n";
  section(out, "dictionary", language.dictionary);
  section(out, "listed", listed);
  section(out, "texts", language.textModel.view());
  section(out, "written", written);
  section(out, "problems", problems);
  return out;
}

std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    size_t end = text.find('\n');
    out.push_back(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return out;
}

std::optional<PersonalLanguage> unpack(const FileBytes& body) {
  PersonalLanguage language;
  std::string listed, written, problems;
  // The texts' model (no string here) is most of the body, megabytes: it
  // stays where the body is.
  std::string* fields[] = {&language.dictionary, &listed, nullptr, &written, &problems};
  std::string_view text = body.view();
  for (std::string* field : fields) {
    size_t end = text.find('\n');
    if (end == std::string_view::npos) return std::nullopt;
    std::string_view head = text.substr(0, end);
    size_t length =
        std::strtoull(std::string(head.substr(head.find(' ') + 1)).c_str(), nullptr, 10);
    text.remove_prefix(end + 1);
    if (length > text.size()) return std::nullopt;
    if (field) {
      *field = std::string(text.substr(0, length));
    } else {
      language.textModel =
          body.slice(static_cast<size_t>(text.data() - body.view().data()), length);
    }
    text.remove_prefix(length);
  }
  for (std::string_view line : lines(listed)) language.listed.emplace_back(line);
  for (std::string_view line : lines(written)) {
    size_t tab = line.find('\t');
    if (tab != std::string_view::npos) {
      language.written.emplace_back(line.substr(0, tab), line.substr(tab + 1));
    }
  }
  for (std::string_view line : lines(problems)) language.problems.emplace_back(line);
  return language;
}

// ---- made from the sources ----

std::optional<std::string> readFile(const std::string& path, size_t limit) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  auto text = readAll(fd, limit);
  ::close(fd);
  return text;
}

// The library's binary form of an ARPA model: loads in milliseconds.
std::optional<std::string> binaryModel(const std::string& arpa) {
  auto in = MemoryFile::holding(arpa);
  auto out = MemoryFile::holding("");
  if (!in || !out) return std::nullopt;
  silenceSpeechLibrary();
  logmath_t* logmath = logmath_init(1.0001, 0, 0);
  std::optional<std::string> bytes;
  if (ngram_model_t* model = ngram_model_read(nullptr, in->path().c_str(), NGRAM_ARPA, logmath)) {
    if (ngram_model_write(model, out->path().c_str(), NGRAM_BIN) == 0) bytes = out->contents();
    ngram_model_free(model);
  }
  logmath_free(logmath);
  return bytes;
}

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& part : parts) out += (out.empty() ? "" : " ") + part;
  return out;
}

class Builder {
 public:
  Builder(const SphinxModel& model)
      : dictionary_(readFile(model.dictionary, size_t{64} << 20).value_or("")),
        known_(searchWords(model.languageModel)) {}

  // How a word is said: the dictionary's first pronunciation, else a guess.
  std::string sayWord(const std::string& word) const {
    if (const auto* found = dictionary_.of(word)) return found->front();
    return joined(guessPhones(word));
  }

  // Adds pronunciations for `word` to the dictionary lines.
  void add(const std::string& word, const std::vector<std::string>& phones) {
    int variant = kFirstVariant;
    for (const auto& said : phones) {
      if (said.empty()) continue;
      bool first = !dictionary_.of(word) && added_.insert(word).second;
      language_.dictionary += first ? word : word + "(" + std::to_string(variant++) + ")";
      language_.dictionary += " " + said + "\n";
    }
  }

  // A word the search lacks but the dictionary has.
  void addKnown(const std::string& word) {
    if (known_.count(word) || !added_.insert(word).second) return;
    if (const auto* found = dictionary_.of(word)) {
      for (size_t i = 0; i < found->size(); ++i) {
        language_.dictionary += (i == 0 ? word : word + "(" + std::to_string(i + 1) + ")");
        language_.dictionary += " " + (*found)[i] + "\n";
      }
    }
  }

  void listWords(const WordList& list) {
    language_.problems = list.problems;
    for (const auto& entry : list.words) {
      listed_.insert(entry.word);
      language_.written.emplace_back(entry.word, entry.written);
      if (entry.phones) {
        add(entry.word, {joined(entry.spoken)});
        continue;
      }
      if (!entry.spoken.empty()) {
        std::vector<std::string> phones;
        for (const auto& word : entry.spoken) phones.push_back(sayWord(word));
        add(entry.word, {joined(phones)});
        continue;
      }
      if (dictionary_.of(entry.word)) {
        addKnown(entry.word);
        continue;
      }
      // Found by its parts: "new_york", "nakamura-san".
      std::vector<std::string> phones;
      for (const auto& part : partsOf(entry.word)) phones.push_back(sayWord(part));
      add(entry.word, {joined(phones)});
    }
    language_.listed.assign(listed_.begin(), listed_.end());
  }

  void learnTexts(std::vector<std::vector<std::string>> sentences, const PersonalMixing& mixing) {
    joinListed(sentences);
    std::unordered_set<std::string> sayable;
    for (const auto& sentence : sentences) {
      for (const auto& word : sentence) {
        if (listed_.count(word) || dictionary_.of(word)) {
          sayable.insert(word);
          addKnown(word);
        }
      }
    }
    if (sayable.empty()) return;
    std::vector<WordGroup> groups = mixing.always;
    groups.push_back({language_.listed, mixing.listedWeight});
    const double weight = weightOf(groups);
    const double share = weight > 0 ? weight / (weight + mixing.textsWeight) : 0;
    language_.textModel = FileBytes(
        binaryModel(kneserNeyArpa(sentences, sayable, mixWordGroups(groups), share)).value_or(""));
  }

  PersonalLanguage take() { return std::move(language_); }

 private:
  static std::vector<std::string> partsOf(const std::string& word) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : word) {
      if (c == '_' || c == '-') {
        if (!part.empty()) parts.push_back(part);
        part.clear();
      } else {
        part.push_back(c);
      }
    }
    if (!part.empty()) parts.push_back(part);
    return parts;
  }

  // Listed names of several words are one word of the model: "new york"
  // in a text is "new_york".
  void joinListed(std::vector<std::vector<std::string>>& sentences) const {
    for (const auto& name : listed_) {
      if (name.find('_') == std::string::npos) continue;
      std::vector<std::string> parts = partsOf(name);
      for (auto& sentence : sentences) {
        for (size_t i = 0; i + parts.size() <= sentence.size(); ++i) {
          if (!std::equal(parts.begin(), parts.end(), sentence.begin() + static_cast<long>(i))) {
            continue;
          }
          sentence[i] = name;
          sentence.erase(sentence.begin() + static_cast<long>(i) + 1,
                         sentence.begin() + static_cast<long>(i + parts.size()));
        }
      }
    }
  }

  Pronunciations dictionary_;
  std::unordered_set<std::string> known_;  // the search's own words
  std::set<std::string> listed_;
  std::set<std::string> added_;
  PersonalLanguage language_;
};

}  // namespace

std::optional<PersonalLanguage> loadPersonalLanguage(const KeptFiles& kept,
                                                     const SphinxModel& model,
                                                     const std::string& modelFingerprint,
                                                     const PersonalMixing& mixing) {
  Fingerprint sources;
  sources.addText(modelFingerprint);
  // The mixing is in the texts' model: another makes another model.
  std::string shares =
      std::to_string(mixing.listedWeight) + " " + std::to_string(mixing.textsWeight);
  for (const auto& group : mixing.always) {
    shares += "\n" + std::to_string(group.weight);
    for (const auto& word : group.words) shares += " " + word;
  }
  sources.addText(shares);
  const bool any = addPersonalSources(kept, sources);
  if (!any) return std::nullopt;
  const std::string file = "personal/" + sources.key();
  if (auto body = kept.map(XdgBase::cache, file, kKind, kLargestKept)) {
    if (auto language = unpack(*body)) return language;
  }
  Builder builder(model);
  builder.listWords(readPersonalWords(kept));
  std::vector<std::vector<std::string>> sentences;
  for (const auto& text : readPersonalTexts(kept)) {
    auto more = textSentences(text);
    sentences.insert(sentences.end(), std::make_move_iterator(more.begin()),
                     std::make_move_iterator(more.end()));
  }
  builder.learnTexts(std::move(sentences), mixing);
  PersonalLanguage language = builder.take();
  kept.write(XdgBase::cache, file, kKind, pack(language));
  return language;
}

}  // namespace velmora::sphinx
