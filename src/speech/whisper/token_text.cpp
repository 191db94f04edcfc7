#include "speech/whisper/token_text.h"

#include "speech/whisper/token_table.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <limits>

namespace velmora::whisper {
namespace {

// GPT-2's table from bytes to the characters that spell them: printable
// Latin-1 bytes stand for themselves, the rest take the characters from
// U+0100 on, in byte order.
std::array<UChar32, 256> byteCharacters() {
  std::array<UChar32, 256> table{};
  int next = 256;
  for (int b = 0; b < 256; ++b) {
    const bool printable = (b >= '!' && b <= '~') || (b >= 0xA1 && b <= 0xAC) || b >= 0xAE;
    table[b] = printable ? b : next++;
  }
  return table;
}

// The bytes that a vocabulary entry spells, or nothing when it holds a
// character outside the table.
// The byte each character of the table spells, by character (all are
// below U+0200); -1 for the others.
using ByteTable = std::array<int, 512>;

ByteTable byteTable() {
  ByteTable table;
  table.fill(-1);
  const std::array<UChar32, 256> characters = byteCharacters();
  for (int b = 0; b < 256; ++b) table[characters[b]] = b;
  return table;
}

std::optional<std::string> bytesOf(const std::string& entry, const ByteTable& byteOf) {
  std::string bytes;
  const auto* s = reinterpret_cast<const uint8_t*>(entry.data());
  const auto n = static_cast<int32_t>(entry.size());
  for (int32_t i = 0; i < n;) {
    UChar32 c;
    U8_NEXT(s, i, n, c);
    if (c < 0 || c >= static_cast<UChar32>(byteOf.size()) || byteOf[c] < 0) return std::nullopt;
    bytes.push_back(static_cast<char>(byteOf[c]));
  }
  return bytes;
}

enum class Kind { letter, number, space, other };

Kind kindOf(UChar32 c) {
  if (u_isUWhiteSpace(c)) return Kind::space;
  const int8_t type = u_charType(c);
  if (type >= U_UPPERCASE_LETTER && type <= U_OTHER_LETTER) return Kind::letter;
  if (type >= U_DECIMAL_DIGIT_NUMBER && type <= U_OTHER_NUMBER) return Kind::number;
  return Kind::other;
}

// GPT-2's pre-tokenizer, without regular expressions:
//   's|'t|'re|'ve|'m|'ll|'d| ?\p{L}+| ?\p{N}+| ?[^\s\p{L}\p{N}]+|\s+(?!\S)|\s+
// Returns the pieces' byte ranges in order.
std::vector<std::string_view> preTokenize(std::string_view text) {
  struct Char {
    size_t at;
    UChar32 c;
    Kind kind;
  };
  std::vector<Char> chars;
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const auto n = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < n;) {
    const auto at = static_cast<size_t>(i);
    UChar32 c;
    U8_NEXT(s, i, n, c);
    if (c < 0) c = 0xFFFD;
    chars.push_back({at, c, kindOf(c)});
  }
  auto byteAt = [&](size_t index) { return index < chars.size() ? chars[index].at : text.size(); };
  std::vector<std::string_view> pieces;
  size_t i = 0;
  while (i < chars.size()) {
    size_t end = i + 1;
    if (chars[i].c == '\'') {
      for (std::string_view suffix : {"s", "t", "re", "ve", "m", "ll", "d"}) {
        if (text.substr(chars[i].at + 1, suffix.size()) == suffix) {
          end = i + 1 + suffix.size();  // the suffixes are ASCII: one char a byte
          break;
        }
      }
      if (end > i + 1) {
        pieces.push_back(text.substr(chars[i].at, byteAt(end) - chars[i].at));
        i = end;
        continue;
      }
    }
    size_t start = i;
    if (chars[i].c == ' ' && i + 1 < chars.size() && chars[i + 1].kind != Kind::space) ++start;
    if (chars[start].kind != Kind::space) {
      const Kind kind = chars[start].kind;
      end = start + 1;
      while (end < chars.size() && chars[end].kind == kind) ++end;
    } else {
      end = i;
      while (end < chars.size() && chars[end].kind == Kind::space) ++end;
      // Before other text, the last blank is left to start the next piece.
      if (end < chars.size() && end - i > 1) --end;
    }
    pieces.push_back(text.substr(chars[i].at, byteAt(end) - chars[i].at));
    i = end;
  }
  return pieces;
}

}  // namespace

std::variant<TokenText, std::string> TokenText::parse(const std::string& vocabText,
                                                      const std::string& mergesText,
                                                      const std::string& addedText) {
  auto vocab = readTokenTable(vocabText);
  auto added = readTokenTable(addedText);
  if (!vocab) return std::string("vocab.json is not an object of tokens and numbers");
  if (!added) return std::string("added_tokens.json is not an object of tokens and numbers");
  const ByteTable byteOf = byteTable();
  TokenText t;
  auto place = [&t](long id, std::string bytes) -> bool {
    if (id < 0 || id > (1 << 20)) return false;
    if (static_cast<size_t>(id) >= t.pieces_.size()) t.pieces_.resize(id + 1);
    t.pieces_[id] = std::move(bytes);
    return true;
  };
  for (const auto& [entry, id] : *vocab) {
    std::optional<std::string> bytes = bytesOf(entry, byteOf);
    if (!bytes || !place(id, std::move(*bytes))) {
      return std::string("vocab.json holds an entry that is not a token");
    }
  }
  for (const auto& [entry, id] : *added) {
    // Special tokens stand for no bytes of the text.
    if (!place(id, {})) return std::string("added_tokens.json holds an entry that is not a token");
  }
  // A line of merges.txt that does not hold a pair of entries means the
  // file is not this vocabulary's: checked now, read for use later.
  for (size_t line = 0; line < mergesText.size();) {
    size_t end = mergesText.find('\n', line);
    if (end == std::string::npos) end = mergesText.size();
    std::string_view text(mergesText.data() + line, end - line);
    line = end + 1;
    if (text.empty() || text.starts_with("#version")) continue;
    size_t space = text.find(' ');
    if (space == std::string_view::npos || text.find(' ', space + 1) != std::string_view::npos) {
      return std::string("merges.txt holds a line that is not a pair");
    }
  }
  t.encoding_ = std::make_shared<Encoding>();
  t.encoding_->merges = mergesText;
  return t;
}

const TokenText::Encoding& TokenText::encoding() const {
  std::call_once(encoding_->made, [this] {
    Encoding& e = *encoding_;
    for (size_t id = 0; id < pieces_.size(); ++id) {
      if (!pieces_[id].empty()) e.tokens.emplace(pieces_[id], static_cast<int>(id));
    }
    const ByteTable byteOf = byteTable();
    const std::string& all = e.merges;
    int rank = 0;
    for (size_t line = 0; line < all.size();) {
      size_t end = all.find('\n', line);
      if (end == std::string::npos) end = all.size();
      std::string_view text(all.data() + line, end - line);
      line = end + 1;
      size_t space = text.find(' ');
      if (text.empty() || text.starts_with("#version") || space == std::string_view::npos) continue;
      auto left = bytesOf(std::string(text.substr(0, space)), byteOf);
      auto right = bytesOf(std::string(text.substr(space + 1)), byteOf);
      // A pair of characters outside the byte table can never be formed.
      if (left && right) {
        e.ranks.emplace(std::make_pair(std::move(*left), std::move(*right)), rank);
      }
      ++rank;
    }
    e.merges.clear();
  });
  return *encoding_;
}

std::string TokenText::decode(const std::vector<int>& tokens, int firstSpecial) const {
  std::string text;
  for (int token : tokens) {
    if (token >= 0 && token < firstSpecial && static_cast<size_t>(token) < pieces_.size()) {
      text += pieces_[token];
    }
  }
  return text;
}

std::vector<int> TokenText::encodeWord(std::string_view bytes) const {
  const Encoding& e = encoding();
  const Ranks& pairs = e.ranks;
  std::vector<std::string> parts;
  for (char b : bytes) parts.emplace_back(1, b);
  // Joins the best-ranked neighbouring pair until no pair is in the table.
  while (parts.size() > 1) {
    int best = std::numeric_limits<int>::max();
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
      auto it = pairs.find({parts[i], parts[i + 1]});
      if (it != pairs.end()) best = std::min(best, it->second);
    }
    if (best == std::numeric_limits<int>::max()) break;
    std::vector<std::string> joined;
    for (size_t i = 0; i < parts.size(); ++i) {
      auto it = i + 1 < parts.size() ? pairs.find({parts[i], parts[i + 1]}) : pairs.end();
      if (it != pairs.end() && it->second == best) {
        joined.push_back(parts[i] + parts[i + 1]);
        ++i;
      } else {
        joined.push_back(parts[i]);
      }
    }
    parts = std::move(joined);
  }
  std::vector<int> tokens;
  for (const std::string& part : parts) {
    auto it = e.tokens.find(part);
    if (it != e.tokens.end()) tokens.push_back(it->second);
  }
  return tokens;
}

std::vector<int> TokenText::encode(std::string_view text) const {
  std::vector<int> tokens;
  for (std::string_view piece : preTokenize(text)) {
    std::vector<int> word = encodeWord(piece);
    tokens.insert(tokens.end(), word.begin(), word.end());
  }
  return tokens;
}

}  // namespace velmora::whisper
