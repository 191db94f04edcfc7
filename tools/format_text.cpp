// A developer's filter, not installed: one finished utterance a line on
// standard input (lowercase words, as the recognizer gives them), the
// utterance as `listen` writes it on standard output, each as the start
// of a dictation.
//
//   build/format-text < utterances.txt
#include <iostream>
#include <string>

#include "format/written_text.h"
#include "kept/kept_files.h"
#include "speech/name_lists.h"

int main() {
  using namespace velmora;
  std::ios::sync_with_stdio(false);
  WrittenText writer(loadNameList(KeptFiles::fromEnvironment(), "en-US"));
  for (std::string line; std::getline(std::cin, line);) {
    std::cout << writer.write(line, WrittenText::Before{}, true).text << '\n';
  }
  return 0;
}
