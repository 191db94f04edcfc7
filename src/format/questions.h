#pragma once

#include <string>
#include <vector>

namespace velmora {

// Whether an utterance that starts with `words` asks a question: a
// question word followed by a verb that asks ("what is", "how are",
// "what's", "why not", "what time is it"), or a verb that asks followed by
// its subject ("is it", "do you", "can we", "don't you"). "When you get
// there" and "what a day" are no questions.
bool asksAQuestion(const std::vector<std::string>& words);

}  // namespace velmora
