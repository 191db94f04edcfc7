// Written text: accuracy per category and time per utterance.
//
//   bench_formatting bench/formatting/held-out.tsv
//
// Two sets: the held-out pairs of the file (written before the formatter
// was run on them), and pairs made here with a fixed seed, whose spoken
// side ICU's spell-out rules say (an independent speaker of numbers).
//
//   bench_formatting bench/formatting/held-out.tsv TOOL EVALDIR
//
// also runs `TOOL listen` on the spoken sentences of EVALDIR/written
// (scripts/make-evaluation-set), with written text and with --no-format,
// and gives the word error rate against the written form of each.
// Compared ignoring letter case, an end mark, thousands separators, a
// space before "%", a leading zero on the hour and a comma before a year.
#include <unicode/rbnf.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench_support.h"
#include "format/number_words.h"
#include "format/written_text.h"
#include "kept/kept_files.h"
#include "speech/name_lists.h"

namespace {

// One test case: the words as said, the text expected for them, and the category its result is
// counted under.
struct Pair {
  std::string category, spoken, written;
};

// Both sides of a comparison go through here, so a rule only has to make equal forms meet, not
// yield proper text: "At 07:30 p.m." and "at 7:30 p.m." both become "at 7:30 p.m.".
std::string normal(std::string text) {
  // The cast to unsigned char matters: tolower is undefined for the negative values that the bytes
  // of "°" have where char is signed.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  while (!text.empty() && (text.back() == '.' || text.back() == '?' || text.back() == '!')) {
    // The last dot of "a.m." or "p.m." belongs to the word, so stripping stops there; "p.m.?"
    // loses only its question mark.
    if (text.size() >= 4 && (text.ends_with("a.m.") || text.ends_with("p.m."))) break;
    text.pop_back();
  }
  text = std::regex_replace(text, std::regex("(\\d),(\\d)"), "$1$2");
  // The same replacement again, because a match uses up the digit after the comma: "1,2,3" becomes
  // "12,3" in the first pass and "123" in this one.
  text = std::regex_replace(text, std::regex("(\\d),(\\d)"), "$1$2");
  text = std::regex_replace(text, std::regex(" %"), "%");
  text = std::regex_replace(text, std::regex("\\b0(\\d):"), "$1:");
  // Needs the space after the comma, which the thousands rule above doesn't touch: "march 5, 1999"
  // becomes "march 5 1999".
  text = std::regex_replace(text, std::regex("(\\d), (\\d{4})"), "$1 $2");
  return text;
}

// ICU joins tens and units with a hyphen, "twenty-five"; the blanks put in here give separate
// words, as the other spoken texts have them.
std::string spell(icu::RuleBasedNumberFormat& format, int64_t n) {
  icu::UnicodeString text;
  format.format(n, text);
  std::string out;
  text.toUTF8String(out);
  for (char& c : out) {
    if (c == '-' || c == ',') c = ' ';
  }
  return out;
}

// Makes 60 rounds of five pairs, one per category. All values come from one seeded generator, so
// adding, removing or reordering a draw changes every pair after it. The sequence a
// uniform_int_distribution gives also depends on the standard library, so scores compare exactly
// only between builds with the same one.
std::vector<Pair> generated() {
  UErrorCode status = U_ZERO_ERROR;
  icu::RuleBasedNumberFormat cardinal(icu::URBNF_SPELLOUT, icu::Locale("en"), status);
  icu::RuleBasedNumberFormat ordinal(icu::URBNF_SPELLOUT, icu::Locale("en"), status);
  // Both formatters start from the same English rules; this switch makes the second say "twenty
  // first" where the first says "twenty one".
  ordinal.setDefaultRuleSet("%spellout-ordinal", status);
  std::mt19937 random(1);
  auto between = [&](int64_t from, int64_t to) {
    return std::uniform_int_distribution<int64_t>(from, to)(random);
  };
  // Log-uniform from 10 up to ten million.
  auto number = [&] {
    // Picking the digit count first makes short and long numbers equally likely. With digits = 3,
    // low grows to 100 and the draw is from 100 to 999.
    int digits = static_cast<int>(between(2, 7));
    int64_t low = 1;
    for (int i = 1; i < digits; ++i) low *= 10;
    return between(low, low * 10 - 1);
  };
  std::vector<Pair> pairs;
  const char* digit[] = {"zero", "one", "two",   "three", "four",
                         "five", "six", "seven", "eight", "nine"};
  for (int i = 0; i < 60; ++i) {
    int64_t n = number();
    pairs.push_back({"cardinal", "there were " + spell(cardinal, n) + " of them",
                     "there were " + velmora::groupedDigits(n) + " of them"});
    int64_t o = between(10, 999);
    pairs.push_back({"ordinal", "the " + spell(ordinal, o) + " time",
                     "the " + velmora::ordinalDigits(o) + " time"});
    int64_t whole = between(0, 999);
    std::string fraction, spokenFraction;
    // Digits after the point are said one by one, zeros included: "05" is spoken "zero five". Both
    // strings grow together so that they stay in step.
    for (int d = static_cast<int>(between(1, 3)); d > 0; --d) {
      int64_t x = between(0, 9);
      fraction += std::to_string(x);
      spokenFraction += std::string(" ") + digit[x];
    }
    pairs.push_back({"decimal", "about " + spell(cardinal, whole) + " point" + spokenFraction,
                     "about " + std::to_string(whole) + "." + fraction});
    // Cents are padded to two digits in the written form, so 7 cents after 1,200 dollars is
    // "$1,200.07".
    int64_t dollars = number(), cents = between(1, 99);
    pairs.push_back(
        {"money",
         "it was " + spell(cardinal, dollars) + " dollars and " + spell(cardinal, cents) + " cents",
         "it was $" + velmora::groupedDigits(dollars) + "." + (cents < 10 ? "0" : "") +
             std::to_string(cents)});
    const std::pair<const char*, const char*> units[] = {
        {"kilograms", " kg"}, {"percent", "%"},           {"degrees celsius", " °C"},
        {"meters", " m"},     {"miles per hour", " mph"}, {"liters", " L"}};
    // The upper bound is the last index of the table above and must follow it when a unit is added
    // or removed.
    const auto& unit = units[between(0, 5)];
    // Amounts start at 10, so the plural unit names always fit.
    int64_t amount = between(10, 999);
    pairs.push_back({"measure", spell(cardinal, amount) + " " + unit.first,
                     std::to_string(amount) + unit.second});
  }
  return pairs;
}

// Blank lines, "#" lines and lines with fewer than two tabs are skipped. The third field runs to
// the end of the line, further tabs included.
std::vector<Pair> heldOut(const std::string& path) {
  std::vector<Pair> pairs;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    size_t a = line.find('\t'), b = line.find('\t', a + 1);
    if (a == std::string::npos || b == std::string::npos) continue;
    pairs.push_back({line.substr(0, a), line.substr(a + 1, b - a - 1), line.substr(b + 1)});
  }
  return pairs;
}

// Formats each spoken text and compares it with the expected one after both pass through normal().
// Misses are gathered and printed after the table, with the output as written, before normalizing.
void score(const char* title, const std::vector<Pair>& pairs, const velmora::WrittenText& writer) {
  std::map<std::string, std::pair<int, int>> byCategory;
  std::vector<std::string> wrong;
  for (const auto& pair : pairs) {
    std::string written = writer.write(pair.spoken, {}, true).text;
    bool right = normal(written) == normal(pair.written);
    // A category's first lookup creates its counts at zero, and each is raised at once, so the
    // percentages per category below never divide by zero.
    auto& [good, all] = byCategory[pair.category];
    good += right;
    ++all;
    if (!right) wrong.push_back(pair.category + ": " + pair.spoken + " -> " + written);
  }
  int good = 0, all = 0;
  std::printf("%s\n", title);
  for (const auto& [category, counts] : byCategory) {
    std::printf("  %-11s %3d / %3d  %5.1f%%\n", category.c_str(), counts.first, counts.second,
                100.0 * counts.first / counts.second);
    good += counts.first;
    all += counts.second;
  }
  std::printf("  %-11s %3d / %3d  %5.1f%%\n", "all", good, all, 100.0 * good / all);
  for (const auto& line : wrong) std::printf("    wrong  %s\n", line.c_str());
}

}  // namespace

// Words of written text for scoring: split at blanks, lowercased, without
// the marks around them ("5," is "5", "$3.50" stays).
std::vector<std::string> writtenWords(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string word; in >> word;) {
    std::transform(word.begin(), word.end(), word.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const std::string marks = ",.?!;:\"()";
    while (!word.empty() && marks.find(word.back()) != std::string::npos) {
      // Checked anew after each mark removed: "p.m.," loses its comma, then stops with its last
      // dot kept.
      if (word.ends_with("a.m.") || word.ends_with("p.m.")) break;
      word.pop_back();
    }
    while (!word.empty() && marks.find(word.front()) != std::string::npos) word.erase(0, 1);
    if (!word.empty()) out.push_back(word);
  }
  return out;
}

// Runs the tool once on a recording and returns the text of its last "final" event, or an empty
// string if there is none.
std::string finalText(const std::string& tool, const std::string& wav, bool format) {
  std::vector<std::string> arguments{"listen", "--audio-in", wav};
  if (!format) arguments.push_back("--no-format");
  // The audio server address names a socket that isn't there, so the run depends on the recording
  // and not on a sound server of the machine.
  velmora::testing::LiveTool run(tool, arguments, {{"PULSE_SERVER", "unix:/nonexistent"}});
  std::string out = run.wait().out;
  // Matches the raw output, so it relies on "type" being the first key and on there being no
  // blanks. The object is then cut at its newline, as the parser accepts only one JSON value.
  size_t at = out.rfind("{\"type\":\"final\"");
  if (at == std::string::npos) return "";
  return nlohmann::json::parse(out.substr(at, out.find('\n', at) - at))["text"];
}

// Hears each recording twice, formatted and not. Errors and words are summed over all sentences
// before dividing, so long sentences weigh more than short ones.
void speak(const std::string& tool, const std::string& eval) {
  std::ifstream in(eval + "/written.tsv");
  size_t words = 0, written = 0, plain = 0, spokenWords = 0, spokenErrors = 0;
  std::printf("\n== spoken with flite, through listen --audio-in (%s)\n", eval.c_str());
  for (std::string line; std::getline(in, line);) {
    size_t a = line.find('\t'), b = line.find('\t', a + 1);
    std::string id = line.substr(0, a), spoken = line.substr(a + 1, b - a - 1);
    auto reference = writtenWords(line.substr(b + 1));
    std::string wav = (eval + "/written/").append(id).append(".wav");
    std::string formatted = finalText(tool, wav, true), asHeard = finalText(tool, wav, false);
    words += reference.size();
    written += bench::wordErrors(reference, writtenWords(formatted));
    // Unformatted words against the written form: "twenty five" for "25" counts as wrong even when
    // heard correctly. The spoken-form score below leaves that out and shows the recognizer's own
    // errors.
    plain += bench::wordErrors(reference, writtenWords(asHeard));
    auto spokenReference = bench::words(spoken);
    spokenWords += spokenReference.size();
    spokenErrors += bench::wordErrors(spokenReference, bench::words(asHeard));
    std::printf("  %s  %s\n", id.c_str(), formatted.c_str());
  }
  std::printf(
      "word error rate against the written form (%zu words): --no-format %.1f%%, written "
      "%.1f%%\n",
      words, 100.0 * plain / words, 100.0 * written / words);
  std::printf("against the spoken form (%zu words, the recognizer's words): %.1f%%\n", spokenWords,
              100.0 * spokenErrors / spokenWords);
}

int main(int argc, char** argv) try {
  const std::string file = argc > 1 ? argv[1] : "bench/formatting/held-out.tsv";
  auto names = velmora::loadNameList(velmora::KeptFiles::fromEnvironment(), "en-US");
  velmora::WrittenText writer(names);
  std::printf("== written text: accuracy per category\n");
  // Every held-out round beside the file named: held-out-2.tsv, ...
  std::vector<std::filesystem::path> rounds{file};
  const auto folder = std::filesystem::path(file).parent_path();
  for (const auto& entry : std::filesystem::directory_iterator(folder.empty() ? "." : folder)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("held-out-") && name.ends_with(".tsv")) rounds.push_back(entry.path());
  }
  std::sort(rounds.begin() + 1, rounds.end());
  for (const auto& round : rounds) {
    score(("held out (" + round.filename().string() + "):").c_str(), heldOut(round.string()),
          writer);
  }
  score("made from ICU's spell-out (seed 1):", generated(), writer);

  // Time for utterances of 20 words, numbers and commands among them.
  const std::vector<std::string> parts = {
      "i paid twenty five dollars on march fifth",  "and we met at seven thirty p m",
      "the rest was about ten percent comma maybe", "call five five five one two three four",
      "in nineteen ninety nine we moved to paris",  "what time is it now question mark"};
  std::vector<std::string> utterances;
  for (size_t i = 0; i < 200; ++i) {
    std::string text;
    size_t words = 0;
    for (size_t j = i; words < 20; ++j) {
      std::istringstream in(parts[j % parts.size()]);
      for (std::string w; in >> w && words < 20; ++words) text += (text.empty() ? "" : " ") + w;
    }
    utterances.push_back(text);
  }
  std::vector<double> micros;
  for (int round = 0; round < 5; ++round) {
    for (const auto& utterance : utterances) {
      auto start = bench::Clock::now();
      auto written = writer.write(utterance, {}, true);
      micros.push_back(bench::seconds(bench::Clock::now() - start) * 1e6);
      if (written.text.empty()) return 1;
    }
  }
  std::sort(micros.begin(), micros.end());
  std::printf("\n20-word utterance: median %.1f µs, p95 %.1f µs (%zu runs)\n",
              micros[micros.size() / 2], micros[micros.size() * 95 / 100], micros.size());
  if (argc > 3) speak(argv[2], argv[3]);
  return 0;
} catch (const std::exception& error) {
  std::fprintf(stderr, "bench_formatting: %s\n", error.what());
  return 1;
}
