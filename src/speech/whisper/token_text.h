#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace velmora::whisper {

// The text of Whisper's tokens: GPT-2's byte-level BPE. Each vocabulary
// entry stands for a run of bytes, written with one printable character
// per byte; merges.txt ranks the pairs that encoding joins, first first.
class TokenText {
 public:
  // From the texts of vocab.json, merges.txt and added_tokens.json (the
  // special tokens, from end-of-text on), or a line that says why not.
  static std::variant<TokenText, std::string> parse(const std::string& vocab,
                                                    const std::string& merges,
                                                    const std::string& added);

  // The bytes that text tokens (those before `firstSpecial`) stand for,
  // joined; special tokens add nothing. The result may end inside a UTF-8
  // sequence when a character spans tokens.
  std::string decode(const std::vector<int>& tokens, int firstSpecial) const;

  // Tokens that decode to `text`, as the model's own tokenizer splits it
  // (for prompts). Characters the vocabulary cannot spell are left out.
  std::vector<int> encode(std::string_view text) const;

  size_t size() const { return pieces_.size(); }

 private:
  std::vector<int> encodeWord(std::string_view bytes) const;

  using Ranks = std::map<std::pair<std::string, std::string>, int>;
  // What only encoding needs is made when the first text is encoded:
  // decoding, what every run does, needs neither merges.txt's 50,000
  // pairs nor a map from bytes to tokens.
  struct Encoding {
    std::string merges;
    std::once_flag made;
    Ranks ranks;                                  // of pairs of byte strings
    std::unordered_map<std::string, int> tokens;  // by the bytes they stand for
  };
  const Encoding& encoding() const;

  std::vector<std::string> pieces_;  // by token: the bytes it stands for
  std::shared_ptr<Encoding> encoding_;
};

}  // namespace velmora::whisper
