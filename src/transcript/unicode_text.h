#pragma once

#include <string>
#include <string_view>

// Text tests on UTF-8 strings, in Unicode scalars and extended grapheme
// clusters ("characters"), with canonical equivalence. Backed by ICU; an
// ICU failure (missing data, no memory) throws std::runtime_error.
namespace velmora::text {

// Removes White_Space scalars from both ends.
std::string_view trim(std::string_view s);

// Removes the scalars for which `trimmed` is true from both ends.
std::string_view trimIf(std::string_view s, bool (*trimmed)(char32_t scalar));

// Removes tabs and space separators (Zs) from both ends: blanks, not line
// breaks.
std::string_view trimBlanks(std::string_view s);

// `s` with every byte that is not part of well-formed UTF-8 replaced by
// U+FFFD.
std::string validUtf8(std::string_view s);

// True when nothing is left after trimming.
bool isBlank(std::string_view s);

// Number of characters.
size_t length(std::string_view s);

// The first `count` characters of `s` (all of it when it has fewer).
std::string_view prefix(std::string_view s, size_t count);

// True when `a` has at least as many characters as `b` and its first
// characters are canonically equivalent to those of `b`, one by one.
bool beginsWith(std::string_view a, std::string_view b);

// True when the two strings are canonically equivalent.
bool equivalent(std::string_view a, std::string_view b);

// The first word (characters up to a character whose first scalar is white
// space) with punctuation and symbol scalars removed, lowercased scalar by
// scalar with the full default mapping. Possibly empty.
std::string firstWord(std::string_view s);

}  // namespace velmora::text
