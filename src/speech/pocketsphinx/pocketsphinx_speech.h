#pragma once

#include <memory>
#include <string>

#include "kept/kept_files.h"
#include "speech/engine_loader.h"
#include "speech/pocketsphinx/model_locator.h"
#include "speech/speech.h"
#include "system/main_loop.h"

namespace velmora::sphinx {

// On-device recognition with PocketSphinx, reporting on `loop`. Making a
// recognizer only finds its model; the model is tried and loaded on the
// recognition thread of a request. `program` is this executable, started
// again to try models (see ModelCheck); `kept` holds what runs keep. An
// on-device engine has no permission gate, so speech recognition is always
// authorized.
std::unique_ptr<SpeechService> newPocketSphinxSpeech(
    MainLoop& loop, std::string program, KeptFiles kept,
    ModelLocator locator = ModelLocator::fromEnvironment());

// PocketSphinx's streaming decoder for another engine's requests (see
// ReadAtPauses): a loader for the locale's model, tried and loaded as a
// request of its own would; null when no model serves the locale.
EngineLoaders sphinxLoaders(std::string program, KeptFiles kept,
                            ModelLocator locator = ModelLocator::fromEnvironment());

}  // namespace velmora::sphinx
