#include "speech/pocketsphinx/command_words.h"

#include <algorithm>
#include <map>
#include <string_view>
#include <vector>

#include "format/spoken_marks.h"

namespace velmora::sphinx {
namespace {

// How the words of the commands are said, as the packaged dictionary has
// them, with only the variants heard best: "new" without the glide,
// "close" as the verb. A command with a word not here (the clipped
// "paren", "semi" before "colon") is not listened for as a whole.
const std::map<std::string_view, std::vector<std::string_view>>& phonesOfWords() {
  static const std::map<std::string_view, std::vector<std::string_view>> phones{
      {"question", {"K W EH S CH AH N", "K W EH SH AH N"}},
      {"mark", {"M AA R K"}},
      {"exclamation", {"EH K S K L AH M EY SH AH N"}},
      {"point", {"P OY N T"}},
      {"full", {"F UH L"}},
      {"stop", {"S T AA P"}},
      {"new", {"N UW"}},
      {"paragraph", {"P EH R AH G R AE F", "P AE R AH G R AE F"}},
      {"line", {"L AY N"}},
      {"open", {"OW P AH N"}},
      {"begin", {"B IH G IH N"}},
      {"close", {"K L OW Z"}},
      {"end", {"EH N D"}},
      {"quote", {"K W OW T"}},
      {"parenthesis", {"P ER EH N TH AH S IH S"}},
      {"bracket", {"B R AE K IH T"}},
      // One word that the language model lacks.
      {"semicolon", {"S EH M IY K OW L AH N", "S EH M AY K OW L AH N"}},
  };
  return phones;
}

struct Command {
  std::string word;                   // as the language model knows it
  std::vector<std::string> variants;  // how it is said; none: a word of the model already
};

// The commands of the written text, as the recognizer hears them best:
// each of more than one word is one entry of the dictionary
// ("question_mark", said as both words).
std::vector<Command> commands() {
  const auto& phones = phonesOfWords();
  std::vector<Command> out;
  for (const auto& words : spokenCommands()) {
    Command command{std::string(words.front()), {}};
    if (words.size() == 1) {
      if (auto found = phones.find(words.front()); found != phones.end()) {
        command.variants.assign(found->second.begin(), found->second.end());
      }
      out.push_back(std::move(command));
      continue;
    }
    std::vector<std::string> said{""};
    bool sayable = true;
    for (size_t i = 0; i < words.size() && sayable; ++i) {
      auto found = phones.find(words[i]);
      sayable = found != phones.end();
      if (!sayable) break;
      if (i > 0) command.word += "_" + std::string(words[i]);
      std::vector<std::string> longer;
      for (const auto& start : said) {
        for (const auto& part : found->second) {
          longer.push_back(start + (start.empty() ? "" : " ") + std::string(part));
        }
      }
      said = std::move(longer);
    }
    if (!sayable) continue;
    command.variants = std::move(said);
    out.push_back(std::move(command));
  }
  return out;
}

}  // namespace

std::string commandDictionary() {
  std::string lines;
  for (const auto& command : commands()) {
    for (size_t i = 0; i < command.variants.size(); ++i) {
      lines += command.word + (i == 0 ? "" : "(" + std::to_string(i + 1) + ")") + " " +
               command.variants[i] + "\n";
    }
  }
  return lines;
}

std::vector<std::string> commandWords() {
  std::vector<std::string> words;
  for (const auto& command : commands()) {
    if (std::find(words.begin(), words.end(), command.word) == words.end()) {
      words.push_back(command.word);
    }
  }
  return words;
}

}  // namespace velmora::sphinx
