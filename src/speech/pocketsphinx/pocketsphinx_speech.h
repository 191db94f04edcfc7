#pragma once

#include <memory>

#include "speech/pocketsphinx/model_check.h"
#include "speech/pocketsphinx/model_locator.h"
#include "speech/speech.h"
#include "system/main_loop.h"

namespace velmora {

// On-device recognition with PocketSphinx, reporting on `loop`. Making a
// recognizer only finds its model; the model is tried through `check` and
// loaded on the recognition thread of a request. An on-device engine has no
// permission gate, so speech recognition is always authorized.
std::unique_ptr<SpeechService> newPocketSphinxSpeech(
    MainLoop& loop, ModelCheck check, ModelLocator locator = ModelLocator::fromEnvironment());

}  // namespace velmora
