/*
 * Supplies the spoken commands in two forms: pronunciation lines for the decoder's dictionary and
 * plain words for the language model. Both come from one table, so a new compound reaches both.
 * The single words go to the language model alone, since only the compounds get pronunciation
 * lines here.
 */
#include "speech/pocketsphinx/command_words.h"

#include <array>
#include <string_view>
#include <vector>

namespace velmora {
namespace {

// A word ending in a mark such as "(2)" is a further pronunciation of the same word, not another
// word.
struct Command {
  std::string_view word;
  std::string_view phones;
};

// The phones of the packaged dictionary's words, joined.
constexpr std::array<Command, 14> kCompounds{{
    {"question_mark", "K W EH S CH AH N M AA R K"},
    {"question_mark(2)", "K W EH SH AH N M AA R K"},
    {"exclamation_mark", "EH K S K L AH M EY SH AH N M AA R K"},
    {"exclamation_point", "EH K S K L AH M EY SH AH N P OY N T"},
    {"full_stop", "F UH L S T AA P"},
    {"new_paragraph", "N UW P EH R AH G R AE F"},
    {"new_paragraph(2)", "N UW P AE R AH G R AE F"},
    {"new_line", "N UW L AY N"},
    {"open_quote", "OW P AH N K W OW T"},
    {"close_quote", "K L OW Z K W OW T"},
    {"end_quote", "EH N D K W OW T"},
    {"open_parenthesis", "OW P AH N P ER EH N TH AH S IH S"},
    {"close_parenthesis", "K L OW Z P ER EH N TH AH S IH S"},
    {"semicolon", "S EH M IY K OW L AH N"},
}};

// Words of the language model already that the commands' model lifts.
constexpr std::array<std::string_view, 7> kSingles{"comma",  "period",  "colon",   "dash",
                                                   "hyphen", "unquote", "ellipsis"};

}  // namespace

std::string commandDictionary() {
  std::string lines;
  for (const auto& command : kCompounds) {
    lines += std::string(command.word) + " " + std::string(command.phones) + "\n";
  }
  // This variant stands outside the table, which does not matter to commandWords: it would skip
  // the mark anyway.
  return lines + "semicolon(2) S EH M AY K OW L AH N\n";
}

std::vector<std::string> commandWords() {
  std::vector<std::string> words;
  for (const auto& command : kCompounds) {
    // Variants are left out because the language model knows a word once, however it is said: 14
    // entries give 12 words, and the singles make 19.
    if (command.word.find('(') == std::string_view::npos) words.emplace_back(command.word);
  }
  words.insert(words.end(), kSingles.begin(), kSingles.end());
  return words;
}

}  // namespace velmora
