#include "speech/locale_tags.h"

#include <unicode/locid.h>

#include <cstdlib>

namespace velmora {

std::optional<std::string> canonicalTag(std::string_view localeId) {
  std::string id(localeId.substr(0, localeId.find_first_of(".@")));
  for (char& c : id) {
    if (c == '_') c = '-';
  }
  if (id.empty()) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale locale = icu::Locale::forLanguageTag(id, status);
  if (U_FAILURE(status) || locale.isBogus() || std::string(locale.getLanguage()).empty()) {
    return std::nullopt;
  }
  std::string tag = locale.toLanguageTag<std::string>(status);
  if (U_FAILURE(status) || tag == "und") return std::nullopt;
  return tag;
}

std::string languageOf(std::string_view tag) { return std::string(tag.substr(0, tag.find('-'))); }

std::string userLocaleId() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* set = std::getenv(name);
    std::string value = set ? set : "";
    if (value.empty()) continue;
    if (value == "C" || value == "POSIX" || value.rfind("C.", 0) == 0) return "en-US";
    return value;
  }
  return "en-US";
}

std::optional<size_t> bestServed(std::string_view tag, const std::vector<std::string>& served) {
  for (size_t i = 0; i < served.size(); ++i) {
    if (served[i] == tag) return i;
  }
  for (size_t i = 0; i < served.size(); ++i) {
    if (languageOf(served[i]) == languageOf(tag)) return i;
  }
  return std::nullopt;
}

}  // namespace velmora
