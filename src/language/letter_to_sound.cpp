#include "language/letter_to_sound.h"

#include <flite/flite.h>

#include <algorithm>
#include <cctype>
#include <mutex>

extern "C" cst_lexicon* cmu_lex_init(void);

namespace velmora {

std::vector<std::string> guessPhones(std::string_view word) {
  std::string letters;
  for (char c : word) {
    if (std::isalpha(static_cast<unsigned char>(c))) {
      letters.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
  }
  if (letters.empty()) return {};
  // The rules are built once; flite's calls are not known to be safe on
  // two threads at once.
  static std::mutex lock;
  std::lock_guard guard(lock);
  static cst_lexicon* lexicon = cmu_lex_init();
  cst_val* phones = lts_apply(letters.c_str(), "", lexicon->lts_rule_set);
  std::vector<std::string> out;
  for (const cst_val* p = phones; p; p = val_cdr(p)) {
    std::string phone = val_string(val_car(p));
    phone.erase(
        std::remove_if(phone.begin(), phone.end(), [](unsigned char c) { return std::isdigit(c); }),
        phone.end());
    if (phone == "pau") continue;
    // flite's reduced vowels are the model's AH and ER.
    if (phone == "ax") phone = "ah";
    if (phone == "axr") phone = "er";
    std::transform(phone.begin(), phone.end(), phone.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    out.push_back(phone);
  }
  delete_val(phones);
  return out;
}

}  // namespace velmora
