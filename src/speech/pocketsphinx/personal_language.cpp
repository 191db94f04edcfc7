#include "speech/pocketsphinx/personal_language.h"

#include <fcntl.h>
#include <pocketsphinx.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <unordered_map>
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

constexpr KeptKind kKind{"personal-language", 4};
// One file for each model and mixing; the folder of the earlier layout,
// which kept one for every version of the sources, is emptied.
constexpr std::string_view kFolder = "personal-language/";
constexpr std::string_view kOldFolder = "personal";
constexpr size_t kLargestKept = size_t{256} << 20;
// Variants of a word's pronunciation that a list adds are numbered from
// here, far past the dictionary's own.
constexpr int kFirstVariant = 20;

// ---- kept as sections: "<name> <length>\n<bytes>" ----

void section(std::string& out, std::string_view name, std::string_view body) {
  // The length counts the bytes after the head's newline, so a body can hold newlines of its own:
  // a list of two one-letter words has length 4.
  out += std::string(name) + " " + std::to_string(body.size()) + "\n";
  out += body;
}

std::string pack(const std::string& sources, const PersonalLanguage& language) {
  std::string listed, written, problems, out;
  for (const auto& word : language.listed) listed += word + "\n";
  for (const auto& [word, form] : language.written)
    written.append(word).append("\t").append(form) += "\n";
  for (const auto& problem : language.problems) problems += problem + "\n";
  section(out, "sources", sources);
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

// The language kept in `body`, and the key of the sources it was made of.
std::optional<std::pair<std::string, PersonalLanguage>> unpack(const FileBytes& body) {
  PersonalLanguage language;
  std::string sources, listed, written, problems;
  // The texts' model (no string here) is most of the body, megabytes: it
  // stays where the body is.
  std::string* fields[] = {&sources, &language.dictionary, &listed, nullptr, &written, &problems};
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
  return std::pair(std::move(sources), std::move(language));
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
  // The library reads and writes models by path, so both ends are memory files. Any failure on the
  // way gives nothing.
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
      // Only a word the dictionary lacks gets the plain entry, and only once; other pronunciations
      // become variants. Two for a new word give "word" and "word(20)", while one for a dictionary
      // word gives "word(20)". Dictionary words stay out of added_, since the insert is not
      // reached, so addKnown can still write their plain entry.
      bool first = !dictionary_.of(word) && added_.insert(word).second;
      language_.dictionary += first ? word : word + "(" + std::to_string(variant++) + ")";
      language_.dictionary += " " + said + "\n";
    }
  }

  // A word the search lacks but the dictionary has.
  void addKnown(const std::string& word) {
    // The insert marks the word, so one met in many sentences is written once. Two pronunciations
    // in the dictionary become "word" and "word(2)".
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
      // With `phones` set, `spoken` already holds phones and is only joined. Otherwise its items
      // are ordinary words, each turned into phones by sayWord below.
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
      // A word without '_' or '-' is its own single part. The dictionary was just found to lack
      // it, so sayWord guesses.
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
        binaryModel(kneserNeyArpa(std::move(sentences), sayable, mixWordGroups(groups), share))
            .value_or(""));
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
  // in a text is "new_york". Looked for by their first word, so that the
  // cost grows with the texts, not with texts times names (3,000 names
  // over 6 MB of text took 12 s when each was looked for at every word).
  void joinListed(std::vector<std::vector<std::string>>& sentences) const {
    struct Name {
      std::vector<std::string> parts;
      const std::string* listed;
    };
    std::unordered_map<std::string, std::vector<Name>> byFirst;
    for (const auto& name : listed_) {
      if (name.find('_') == std::string::npos) continue;
      std::vector<std::string> parts = partsOf(name);
      if (parts.empty()) continue;
      const std::string first = parts.front();
      byFirst[first].push_back({std::move(parts), &name});
    }
    if (byFirst.empty()) return;
    // The longest name first where several start alike.
    for (auto& [first, names] : byFirst) {
      std::stable_sort(names.begin(), names.end(), [](const Name& a, const Name& b) {
        return a.parts.size() > b.parts.size();
      });
    }
    for (auto& sentence : sentences) {
      std::vector<std::string> joined;
      joined.reserve(sentence.size());
      for (size_t i = 0; i < sentence.size();) {
        const auto found = byFirst.find(sentence[i]);
        const Name* match = nullptr;
        if (found != byFirst.end()) {
          for (const Name& name : found->second) {
            const auto& parts = name.parts;
            if (i + parts.size() <= sentence.size() &&
                std::equal(parts.begin(), parts.end(), sentence.begin() + static_cast<long>(i))) {
              match = &name;
              break;
            }
          }
        }
        if (!match) {
          joined.push_back(std::move(sentence[i++]));
          continue;
        }
        joined.push_back(*match->listed);
        i += match->parts.size();
      }
      sentence = std::move(joined);
    }
  }

  Pronunciations dictionary_;
  std::unordered_set<std::string> known_;  // the search's own words
  std::set<std::string> listed_;
  std::set<std::string> added_;
  PersonalLanguage language_;
};

}  // namespace

namespace {

// The kept file's name (by the model and the mixing) and the key of the
// sources as they are now; nothing for the key without any source.
std::pair<std::string, std::optional<std::string>> keys(const KeptFiles& kept,
                                                        const std::string& modelFingerprint,
                                                        const PersonalMixing& mixing) {
  Fingerprint name;
  name.addText(modelFingerprint);
  // The mixing is in the texts' model: another makes another model.
  std::string shares =
      std::to_string(mixing.listedWeight) + " " + std::to_string(mixing.textsWeight);
  for (const auto& group : mixing.always) {
    shares += "\n" + std::to_string(group.weight);
    for (const auto& word : group.words) shares += " " + word;
  }
  name.addText(shares);
  Fingerprint sources;
  sources.addText(name.key());
  if (!addPersonalSources(kept, sources)) return {std::string(kFolder) + name.key(), std::nullopt};
  return {std::string(kFolder) + name.key(), sources.key()};
}

}  // namespace

KeptPersonalLanguage keptPersonalLanguage(const KeptFiles& kept, const SphinxModel& /*model*/,
                                          const std::string& modelFingerprint,
                                          const PersonalMixing& mixing) {
  const auto [file, sources] = keys(kept, modelFingerprint, mixing);
  KeptPersonalLanguage out;
  out.sources = sources.has_value();
  if (!sources) return out;
  if (auto body = kept.map(XdgBase::cache, file, kKind, kLargestKept)) {
    if (auto unpacked = unpack(*body)) {
      out.current = unpacked->first == *sources;
      out.language = std::move(unpacked->second);
    }
  }
  return out;
}

std::optional<PersonalLanguage> personalWords(const KeptFiles& kept, const SphinxModel& model) {
  WordList list = readPersonalWords(kept);
  if (list.words.empty() && list.problems.empty()) return std::nullopt;
  Builder builder(model);
  builder.listWords(list);
  return builder.take();
}

std::optional<PersonalLanguage> loadPersonalLanguage(const KeptFiles& kept,
                                                     const SphinxModel& model,
                                                     const std::string& modelFingerprint,
                                                     const PersonalMixing& mixing) {
  const auto [file, sources] = keys(kept, modelFingerprint, mixing);
  if (!sources) return std::nullopt;
  if (auto body = kept.map(XdgBase::cache, file, kKind, kLargestKept)) {
    if (auto unpacked = unpack(*body); unpacked && unpacked->first == *sources) {
      return std::move(unpacked->second);
    }
  }
  Builder builder(model);
  builder.listWords(readPersonalWords(kept));
  std::vector<std::vector<std::string>> sentences;
  forEachPersonalText(kept, [&sentences](const std::string& text) {
    auto more = textSentences(text);
    sentences.insert(sentences.end(), std::make_move_iterator(more.begin()),
                     std::make_move_iterator(more.end()));
  });
  builder.learnTexts(std::move(sentences), mixing);
  PersonalLanguage language = builder.take();
  kept.write(XdgBase::cache, file, kKind, pack(*sources, language));
  for (const auto& old : kept.listUserFolder(XdgBase::cache, kOldFolder)) {
    kept.remove(XdgBase::cache, std::string(kOldFolder) + "/" + old);
  }
  return language;
}

}  // namespace velmora::sphinx
