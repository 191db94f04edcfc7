#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// Locale identifiers as users and hosts write them, and which of the
// locales an engine serves answers one. Any thread.

// The canonical BCP-47 tag of an identifier ("en_US", "en-us", POSIX names
// with an encoding or modifier: "en-US"), or nothing when it is not a
// locale.
std::optional<std::string> canonicalTag(std::string_view localeId);

// The language subtag of a canonical tag: "en" for "en-US".
std::string languageOf(std::string_view tag);

// The user's language from LC_ALL, LC_MESSAGES, LANG, in that order;
// "C", "POSIX" or none of them mean en-US.
std::string userLocaleId();

// Which of `served` (canonical tags, in order of preference) answers
// `tag`: the same tag, else the first of the same language (a bare
// language, or a region without a model of its own, such as en-GB with only
// en-US). Its index, or nothing.
std::optional<size_t> bestServed(std::string_view tag, const std::vector<std::string>& served);

}  // namespace velmora
