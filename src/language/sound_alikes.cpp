#include "language/sound_alikes.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "language/letter_to_sound.h"

namespace velmora {
namespace {

// The longest run of words tried as one listed word: "postgres q l".
constexpr size_t kLongestRun = 4;

// The share of a listed word's phones that may differ in a run written
// for it: a fifth when the user listed how it is said, a seventh when its
// sound is guessed from its spelling ("Monday" is one phone from
// "Fundy").
constexpr double kSaidShare = 1.0 / 5;
constexpr double kGuessedShare = 1.0 / 7;

bool isVowel(const std::string& phone) {
  // ARPAbet's vowels, and only they, begin with one.
  return !phone.empty() && std::string_view("AEIOU").find(phone[0]) != std::string_view::npos;
}

// Edits from `a` to `b`, a vowel for another counting half: the
// recognizer's spelling of a name it does not know keeps its consonants
// better than its vowels ("Ali Hanbra" for "ah lay hand rah").
double phoneDistance(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  std::vector<double> row(b.size() + 1), next(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = static_cast<double>(j);
  for (size_t i = 1; i <= a.size(); ++i) {
    next[0] = static_cast<double>(i);
    for (size_t j = 1; j <= b.size(); ++j) {
      double swap = 1;
      if (a[i - 1] == b[j - 1]) {
        swap = 0;
      } else if (isVowel(a[i - 1]) && isVowel(b[j - 1])) {
        swap = 0.5;
      }
      next[j] = std::min({row[j] + 1, next[j - 1] + 1, row[j - 1] + swap});
    }
    std::swap(row, next);
  }
  return row[b.size()];
}

// A word of the text, as bytes [begin, end), and whether what follows it
// up to the next word ends a run: anything but spaces and hyphens does.
struct TextWord {
  size_t begin, end;
  bool endsRun;
  bool letters;  // letters and apostrophes only
  // Written with a capital inside a sentence: a name, or what the
  // recognizer made of one ("Endesk", "Q-Control").
  bool name;
};

std::vector<TextWord> wordsOf(std::string_view text) {
  std::vector<TextWord> words;
  bool sentenceStart = true;
  size_t at = 0;
  while (at < text.size()) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (!std::isalnum(c) && c < 0x80) {
      if (c != ' ' && c != '-' && !words.empty()) words.back().endsRun = true;
      if (c == '.' || c == '?' || c == '!') sentenceStart = true;
      ++at;
      continue;
    }
    TextWord word{at, at, false, true, std::isupper(c) && !sentenceStart};
    sentenceStart = false;
    while (at < text.size()) {
      const auto d = static_cast<unsigned char>(text[at]);
      if (!(std::isalnum(d) || d == '\'' || d >= 0x80)) break;
      if (!std::isalpha(d) && d != '\'') word.letters = false;
      ++at;
    }
    word.end = at;
    words.push_back(word);
  }
  return words;
}

}  // namespace

SoundAlikes::SoundAlikes(const std::vector<ListedWord>& words) {
  for (const ListedWord& word : words) {
    if (word.written.empty()) continue;
    Sound sound{word.written, lowerLetters(word.written), !word.spoken.empty(), {}};
    if (word.phones) {
      sound.phones = word.spoken;
    } else if (!word.spoken.empty()) {
      for (const std::string& spoken : word.spoken) {
        std::vector<std::string> phones = phonesOf(spoken);
        sound.phones.insert(sound.phones.end(), phones.begin(), phones.end());
      }
    } else {
      sound.phones = phonesOf(word.written);
    }
    if (sound.phones.size() >= kFewestPhones) words_.push_back(std::move(sound));
  }
}

std::string SoundAlikes::respell(std::string_view text) const {
  if (words_.empty()) return std::string(text);
  const std::vector<TextWord> words = wordsOf(text);
  std::vector<std::vector<std::string>> phones(words.size());
  for (size_t i = 0; i < words.size(); ++i) {
    if (words[i].letters)
      phones[i] = phonesOf(text.substr(words[i].begin, words[i].end - words[i].begin));
  }
  std::string out;
  size_t copied = 0;  // bytes of `text` in `out`
  for (size_t i = 0; i < words.size();) {
    // One word as listed is left as it is; words that run together into
    // one ("Zen desk") are written as listed.
    const std::string here =
        lowerLetters(text.substr(words[i].begin, words[i].end - words[i].begin));
    if (std::any_of(words_.begin(), words_.end(),
                    [&here](const Sound& sound) { return sound.letters == here; })) {
      ++i;
      continue;
    }
    // The closest listed word to a run from here; the shorter run of two
    // as close, so that a listed word does not take in the small word
    // after it.
    struct Found {
      double distance;
      size_t count;
      const Sound* sound;
    };
    std::optional<Found> best;
    std::vector<std::string> run;
    bool ordinary = true;  // no word of the run is written as a name
    for (size_t n = 1; n <= kLongestRun && i + n <= words.size(); ++n) {
      const TextWord& last = words[i + n - 1];
      if (!last.letters) break;
      run.insert(run.end(), phones[i + n - 1].begin(), phones[i + n - 1].end());
      ordinary = ordinary && !last.name;
      for (const Sound& sound : words_) {
        // Ordinary words ("he might") stand for a listed word ("Hermite")
        // only when the user said that the word is said so.
        if (ordinary && !sound.said) continue;
        const double allowed =
            (sound.said ? kSaidShare : kGuessedShare) * static_cast<double>(sound.phones.size());
        const double apart =
            static_cast<double>(run.size()) - static_cast<double>(sound.phones.size());
        if (apart > allowed || -apart > allowed) continue;
        const double distance = phoneDistance(run, sound.phones);
        if (distance > allowed || (best && distance >= best->distance)) continue;
        best = Found{distance, n, &sound};
      }
      if (last.endsRun) break;
    }
    if (!best) {
      ++i;
      continue;
    }
    out.append(text.substr(copied, words[i].begin - copied));
    out += best->sound->written;
    copied = words[i + best->count - 1].end;
    i += best->count;
  }
  out.append(text.substr(copied));
  return out;
}

}  // namespace velmora
