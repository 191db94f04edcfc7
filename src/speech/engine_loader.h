#pragma once

#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "format/written_text.h"
#include "kept/kept_files.h"
#include "speech/speech.h"
#include "speech/utterance_decoder.h"

namespace velmora {

// An engine's model, loaded in this process for one request.
struct LoadedEngine {
  std::unique_ptr<UtteranceDecoder> decoder;
  // The user's listed words as they write them; none without a list.
  std::shared_ptr<const WrittenText::ListedWords> listed;
};

// How the streaming pipeline gets an engine's decoder for one request.
// Used on the request's recognition thread, but for stillLoading(), which
// any thread may call.
class EngineLoader {
 public:
  virtual ~EngineLoader() = default;

  // The loaded model, or why there is none (always modelUnusable). With
  // `personal`, the user's words and texts help; `inputProfile` names the
  // input, for what the engine learned about it on earlier runs.
  virtual std::variant<LoadedEngine, RecognitionError> load(const std::string& inputProfile,
                                                            bool personal) = 0;

  // Why the model could not be loaded when the engine's library ended its
  // thread during load() (see ExitGuard).
  virtual RecognitionError failedToLoad() = 0;

  // What a request that gives up before loading finished tells the host.
  virtual RecognitionError stillLoading() const = 0;

  // The BCP-47 tag of the locale that the model serves.
  virtual std::string localeTag() const = 0;

  // Where the run's files are kept.
  virtual const KeptFiles& kept() const = 0;
};

// An engine's loaders by locale: the loader for a request in the locale
// with this BCP-47 tag, or null when the engine has no model for it. Any
// thread.
using EngineLoaders = std::function<std::unique_ptr<EngineLoader>(const std::string& localeTag)>;

}  // namespace velmora
