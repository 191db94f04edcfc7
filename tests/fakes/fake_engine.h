#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

#include "speech/speech.h"
#include "speech/utterance_decoder.h"
#include "system/main_loop.h"

namespace velmora {

// A small engine behind the streaming pipeline, so that the pipeline's
// contract is checked without a real model. It hears a loud 20 ms step as
// speech and 0.2 s without as the end of an utterance; each 0.1 s of
// speech is a word, "la" as first heard and "lo" when the utterance is read
// again, from the audio that the pipeline kept of it. A second reading can
// be held until the test lets it go.
struct FakeEngineGate {
  std::mutex mutex;
  std::condition_variable wake;
  bool holding = false;   // second readings wait while this holds
  int holdFrom = 0;       // but only from the reading of this index on
  int readings = 0;       // readings begun
  int readingsHeld = 0;   // readings that have waited
  int readingsEnded = 0;  // readings that ended, cancelled or not
  int hurries = 0;        // calls of the decoder's hurry()

  void release();
};

// The fake engine's live decoder alone.
std::unique_ptr<UtteranceDecoder> newFakeDecoder(std::shared_ptr<FakeEngineGate> gate);

// A speech service of the fake engine, serving en-US, reporting on `loop`.
std::unique_ptr<SpeechService> newFakeEngineSpeech(MainLoop& loop,
                                                   std::shared_ptr<FakeEngineGate> gate);

}  // namespace velmora
