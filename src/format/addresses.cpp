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

// Words after which a name and "at" begin an address: "write to john at
// ...", "my e-mail is john at ...". After other words the name is more
// likely a verb ("she works at google dot com").
constexpr std::array<std::string_view, 28> kBeforeMailbox{
    "to",      "is",      "was",   "email",   "e-mail", "mail",    "address",
    "contact", "reach",   "write", "writing", "send",   "sent",    "cc",
    "bcc",     "from",    "or",    "and",     "try",    "use",     "ask",
    "tell",    "forward", "ping",  "message", "copy",   "emailed", "mailed"};

template <size_t N>
bool oneOf(const std::array<std::string_view, N>& words, std::string_view word) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

bool word(const std::vector<Token>& t, size_t i) { return i < t.size() && t[i].isWord(); }
bool wordIs(const std::vector<Token>& t, size_t i, std::string_view w) {
  return word(t, i) && t[i].text == w;
}
bool letter(const std::vector<Token>& t, size_t i) {
  return word(t, i) && t[i].text.size() == 1 && t[i].text[0] >= 'a' && t[i].text[0] <= 'z';
}

// A name part of an address at `i`: letters and digits, or letters spelled
// one by one before "dot" or "at" ("w w w dot"). The index after it, or
// `i` when there is none.
size_t label(const std::vector<Token>& t, size_t i, std::string& text) {
  size_t run = i;
  while (letter(t, run)) ++run;
  if (run - i >= 2 && (wordIs(t, run, "dot") || wordIs(t, run, "at"))) {
    text.clear();
    for (size_t j = i; j < run; ++j) text += t[j].text;
    return run;
  }
  if (!word(t, i) && !(i < t.size() && t[i].kind == Token::Kind::written)) return i;
  const std::string& said = t[i].text;
  const bool name = !said.empty() && std::all_of(said.begin(), said.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  });
  if (!name) return i;
  text = said;
  return i + 1;
}

// From `start`, "label dot label ...": the end of the chain and its text.
size_t dotted(const std::vector<Token>& t, size_t start, std::string& text) {
  size_t at = label(t, start, text);
  if (at == start) return start;
  for (std::string next; wordIs(t, at, "dot");) {
    const size_t end = label(t, at + 1, next);
    if (end == at + 1) break;
    text += "." + next;
    at = end;
  }
  return at;
}

// A domain: two labels or more, the last a top-level domain.
bool domain(const std::string& text) {
  const size_t dot = text.rfind('.');
  return dot != std::string::npos && oneOf(kTopLevel, text.substr(dot + 1));
}

// Whether the name from `start` to `end` before "at" names a mailbox.
bool mailbox(const std::vector<Token>& t, size_t start, size_t end, const std::string& local) {
  if (end - start > 1 || local.find_first_of(".0123456789") != std::string::npos) return true;
  if (oneOf(kProse, local)) return false;
  return start == 0 || !t[start - 1].isWord() || oneOf(kBeforeMailbox, t[start - 1].text);
}

}  // namespace

void writeAddresses(std::vector<Token>& tokens) {
  for (size_t i = 0; i < tokens.size(); ++i) {
    std::string name;
    size_t end = dotted(tokens, i, name);
    if (end == i) continue;
    std::string address;
    // "john at example dot com", "john dot smith at ...".
    std::string host;
    const size_t hostEnd = wordIs(tokens, end, "at") ? dotted(tokens, end + 1, host) : end;
    if (hostEnd > end + 1 && domain(host) && mailbox(tokens, i, end, name)) {
      address = name;
      address.append("@").append(host);
      end = hostEnd;
    } else if (domain(name)) {
      address = name;
      // A path after it: "slash help".
      for (std::string part;
           wordIs(tokens, end, "slash") && label(tokens, end + 1, part) > end + 1;) {
        address += "/" + part;
        end = label(tokens, end + 1, part);
      }
    } else {
      continue;
    }
    tokens.erase(tokens.begin() + static_cast<long>(i) + 1,
                 tokens.begin() + static_cast<long>(end));
    tokens[i] = Token{address, Token::Kind::written};
  }
}

}  // namespace velmora
