#include "language/letter_to_sound.h"

#include <flite/flite.h>

#include <algorithm>
#include <cctype>
#include <mutex>

extern "C" cst_lexicon* cmu_lex_init(void);

namespace velmora {

namespace {

// flite's phones ("ax0", "k", "pau") as the model's ("AH", "K").
std::vector<std::string> modelPhones(const cst_val* phones) {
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
  return out;
}

// The rules and the dictionary are built once; flite's calls are not
// known to be safe on two threads at once.
std::mutex lock;

cst_lexicon* lexicon() {
  static cst_lexicon* made = cmu_lex_init();
  return made;
}

}  // namespace

std::string lowerLetters(std::string_view word) {
  std::string letters;
  for (char c : word) {
    if (std::isalpha(static_cast<unsigned char>(c))) {
      letters.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
  }
  return letters;
}

std::vector<std::string> guessPhones(std::string_view word) {
  const std::string letters = lowerLetters(word);
  if (letters.empty()) return {};
  std::lock_guard guard(lock);
  cst_val* phones = lts_apply(letters.c_str(), "", lexicon()->lts_rule_set);
  std::vector<std::string> out = modelPhones(phones);
  delete_val(phones);
  return out;
}

std::vector<std::string> phonesOf(std::string_view word) {
  const std::string letters = lowerLetters(word);
  if (letters.empty()) return {};
  std::lock_guard guard(lock);
  cst_val* phones = lex_lookup(lexicon(), letters.c_str(), nullptr, nullptr);
  std::vector<std::string> out = modelPhones(phones);
  delete_val(phones);
  return out;
}

}  // namespace velmora
