#pragma once

#include <memory>
#include <optional>
#include <string>

#include "kept/kept_files.h"
#include "speech/engine_loader.h"
#include "speech/speech.h"
#include "speech/whisper/model_lookup.h"
#include "system/main_loop.h"

namespace velmora::whisper {

// On-device recognition with Whisper, reporting on `loop`. Each utterance
// is read whole once it ends; with a `fast` engine for the locale, its
// streaming words are shown while the utterance is spoken (see
// ReadAtPauses). Making a
// recognizer looks at the model's files without reading its weights
// (WhisperModel::inspect); a request loads it on its recognition thread.
// A locale is served when the model knows its language: an English-only
// model serves English alone. Without the default model no locale is
// served; a model that is damaged or foreign, or named and missing, is not
// offered, and says why (SpeechRecognizer::whyUnsupported).
std::unique_ptr<SpeechService> newWhisperSpeech(MainLoop& loop, KeptFiles kept, ModelChoice choice,
                                                EngineLoaders fast = {});

}  // namespace velmora::whisper
