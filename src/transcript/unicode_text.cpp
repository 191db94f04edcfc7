#include "transcript/unicode_text.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace velmora::text {
namespace {

void check(UErrorCode status, const char* what) {
  if (U_FAILURE(status)) {
    throw std::runtime_error(std::string("Unicode text services failed (") + what +
                             "): " + u_errorName(status));
  }
}

// Character iteration over UTF-8 in place (no conversion to UTF-16): a
// BreakIterator over a UText whose native indexes are byte offsets.
class Characters {
 public:
  // `slot` picks one of two per-thread iterators, so that two strings can be
  // walked side by side without creating an iterator per call (creation is
  // far more expensive than a walk over a short text).
  Characters(std::string_view s, int slot) : s_(s) {
    UErrorCode status = U_ZERO_ERROR;
    utext_ = utext_openUTF8(nullptr, s.data(), static_cast<int64_t>(s.size()), &status);
    check(status, "text");
    it_ = iterator(slot);
    it_->setText(utext_, status);
    if (U_FAILURE(status)) utext_close(utext_);
    check(status, "characters");
    pos_ = it_->first();
  }
  ~Characters() { utext_close(utext_); }
  Characters(const Characters&) = delete;
  Characters& operator=(const Characters&) = delete;

  // The next character, or false at the end.
  bool next(std::string_view& ch) {
    int32_t end = it_->next();
    if (end == icu::BreakIterator::DONE) return false;
    ch = s_.substr(static_cast<size_t>(pos_), static_cast<size_t>(end - pos_));
    pos_ = end;
    return true;
  }

 private:
  static icu::BreakIterator* iterator(int slot) {
    thread_local std::array<std::unique_ptr<icu::BreakIterator>, 2> its;
    auto& it = its[static_cast<size_t>(slot)];
    if (!it) {
      UErrorCode status = U_ZERO_ERROR;
      it.reset(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
      check(status, "character breaks");
    }
    return it.get();
  }

  std::string_view s_;
  UText* utext_ = nullptr;
  icu::BreakIterator* it_ = nullptr;
  int32_t pos_ = 0;
};

const icu::Normalizer2& nfd() {
  static const icu::Normalizer2* instance = [] {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* made = icu::Normalizer2::getNFDInstance(status);
    check(status, "normalization");
    return made;
  }();
  return *instance;
}

// Canonical ordering sorts each run of combining marks, at a cost that
// grows with the square of the run. Real text never puts more than a few
// marks on one base: as in the Stream-Safe Text Format (UAX #15), a
// combining grapheme joiner goes in after every 30 of them, which bounds
// the work and leaves real text as it is.
icu::UnicodeString streamSafe(const icu::UnicodeString& text) {
  constexpr int kLongestRun = 30;
  constexpr UChar32 kJoiner = 0x034F;
  icu::UnicodeString out;
  int run = 0;
  for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
    UChar32 c = text.char32At(i);
    if (u_getCombiningClass(c) == 0) {
      run = 0;
    } else if (++run > kLongestRun) {
      out.append(kJoiner);
      run = 1;
    }
    out.append(c);
  }
  return out;
}

icu::UnicodeString decomposed(std::string_view s) {
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString out = nfd().normalize(streamSafe(icu::UnicodeString::fromUTF8(icu::StringPiece(
                                               s.data(), static_cast<int32_t>(s.size())))),
                                           status);
  check(status, "normalization");
  return out;
}

UChar32 firstScalar(std::string_view s) {
  int32_t i = 0;
  UChar32 c;
  U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), i, static_cast<int32_t>(s.size()), c);
  return c;
}

bool isWhiteSpace(UChar32 c) { return c >= 0 && u_isUWhiteSpace(c); }

bool isSeparator(std::string_view ch) { return isWhiteSpace(firstScalar(ch)); }

}  // namespace

std::string_view trimIf(std::string_view s, bool (*trimmed)(char32_t scalar)) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
  int32_t start = 0;
  int32_t end = static_cast<int32_t>(s.size());
  while (start < end) {
    int32_t i = start;
    UChar32 c;
    U8_NEXT(bytes, i, end, c);
    if (c < 0 || !trimmed(static_cast<char32_t>(c))) break;
    start = i;
  }
  while (end > start) {
    int32_t i = end;
    UChar32 c;
    U8_PREV(bytes, start, i, c);
    if (c < 0 || !trimmed(static_cast<char32_t>(c))) break;
    end = i;
  }
  return s.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
}

std::string_view trim(std::string_view s) {
  return trimIf(s, [](char32_t c) { return isWhiteSpace(static_cast<UChar32>(c)); });
}

std::string_view trimBlanks(std::string_view s) {
  return trimIf(s, [](char32_t c) {
    return c == U'\t' || u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
  });
}

bool isBlank(std::string_view s) { return trim(s).empty(); }

std::string validUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
  const int32_t length = static_cast<int32_t>(s.size());
  for (int32_t i = 0; i < length;) {
    const int32_t start = i;
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) {
      out.append("\xEF\xBF\xBD");
    } else {
      out.append(s.substr(static_cast<size_t>(start), static_cast<size_t>(i - start)));
    }
  }
  return out;
}

size_t length(std::string_view s) {
  Characters chars(s, 0);
  size_t n = 0;
  std::string_view ch;
  while (chars.next(ch)) ++n;
  return n;
}

std::string_view prefix(std::string_view s, size_t count) {
  Characters chars(s, 0);
  size_t bytes = 0;
  std::string_view ch;
  for (size_t n = 0; n < count && chars.next(ch); ++n) bytes += ch.size();
  return s.substr(0, bytes);
}

bool equivalent(std::string_view a, std::string_view b) {
  return a == b || decomposed(a) == decomposed(b);
}

bool beginsWith(std::string_view a, std::string_view b) {
  Characters as(a, 0);
  Characters bs(b, 1);
  std::string_view ca, cb;
  while (bs.next(cb)) {
    if (!as.next(ca) || !equivalent(ca, cb)) return false;
  }
  return true;
}

std::string firstWord(std::string_view s) {
  Characters chars(s, 0);
  std::string_view ch;
  size_t begin = 0;
  size_t end = 0;
  size_t offset = 0;
  bool inWord = false;
  while (chars.next(ch)) {
    bool separator = isSeparator(ch);
    if (!inWord && !separator) {
      inWord = true;
      begin = offset;
    } else if (inWord && separator) {
      break;
    }
    offset += ch.size();
    if (inWord) end = offset;
  }
  if (!inWord) return {};

  std::string word;
  const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
  int32_t i = static_cast<int32_t>(begin);
  while (i < static_cast<int32_t>(end)) {
    UChar32 c;
    U8_NEXT(bytes, i, static_cast<int32_t>(end), c);
    if (c < 0) continue;
    if (U_GET_GC_MASK(c) & (U_GC_P_MASK | U_GC_S_MASK)) continue;
    if (c < 0x80) {
      word.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c));
      continue;
    }
    // Scalar by scalar with the root locale: the default full mapping, so
    // one scalar may become several (U+0130 gives U+0069 U+0307).
    icu::UnicodeString lower(c);
    lower.toLower(icu::Locale::getRoot());
    lower.toUTF8String(word);
  }
  return word;
}

}  // namespace velmora::text
