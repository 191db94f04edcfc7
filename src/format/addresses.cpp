#include "format/addresses.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace velmora {
namespace {

constexpr std::array<std::string_view, 22> kTopLevel{
    "com", "org", "net", "edu", "gov",  "io",  "co", "uk",  "de",  "fr",  "us",
    "ca",  "au",  "nl",  "eu",  "info", "biz", "ai", "app", "dev", "org", "tv"};

// Words that come before "at" in prose, never names of a mailbox.
constexpr std::array<std::string_view, 34> kProse{
    "look", "looked", "looking", "me",    "us",      "him",   "her",  "them",  "it",
    "you",  "arrive", "arrived", "is",    "are",     "was",   "were", "be",    "stay",
    "meet", "work",   "working", "here",  "there",   "found", "find", "visit", "go",
    "went", "check",  "online",  "staff", "someone", "point", "aimed"};

template <size_t N>
bool oneOf(const std::array<std::string_view, N>& words, std::string_view word) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

bool word(const std::vector<Token>& t, size_t i) { return i < t.size() && t[i].isWord(); }
bool wordIs(const std::vector<Token>& t, size_t i, std::string_view w) {
  return word(t, i) && t[i].text == w;
}

// A name part of an address: letters and digits.
bool label(const std::vector<Token>& t, size_t i) {
  if (!word(t, i) && !(i < t.size() && t[i].kind == Token::Kind::written)) return false;
  const std::string& text = t[i].text;
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  });
}

// From `start`, "label dot label ...": the end of the chain and its text.
size_t dotted(const std::vector<Token>& t, size_t start, std::string& text) {
  if (!label(t, start)) return start;
  text = t[start].text;
  size_t at = start + 1;
  while (wordIs(t, at, "dot") && label(t, at + 1)) {
    text += "." + t[at + 1].text;
    at += 2;
  }
  return at;
}

}  // namespace

void writeAddresses(std::vector<Token>& tokens) {
  for (size_t i = 0; i < tokens.size(); ++i) {
    // A domain: two labels or more, the last a top-level domain.
    std::string domain;
    size_t end = dotted(tokens, i, domain);
    size_t dots = static_cast<size_t>(std::count(domain.begin(), domain.end(), '.'));
    if (dots == 0 || !oneOf(kTopLevel, domain.substr(domain.rfind('.') + 1))) continue;
    size_t start = i;
    std::string address = domain;
    // A mailbox before it: "john at", "john dot smith at".
    if (i >= 2 && wordIs(tokens, i - 1, "at")) {
      size_t from = i - 2;
      while (from >= 2 && wordIs(tokens, from - 1, "dot") && label(tokens, from - 2)) from -= 2;
      std::string local;
      if (dotted(tokens, from, local) == i - 1 && !oneOf(kProse, tokens[from].text)) {
        address = local.append("@").append(domain);
        start = from;
      }
    }
    // A path after it: "slash help".
    while (address.find('@') == std::string::npos && wordIs(tokens, end, "slash") &&
           label(tokens, end + 1)) {
      address += "/" + tokens[end + 1].text;
      end += 2;
    }
    tokens.erase(tokens.begin() + static_cast<long>(start) + 1,
                 tokens.begin() + static_cast<long>(end));
    tokens[start] = Token{address, Token::Kind::written};
    i = start;
  }
}

}  // namespace velmora
