#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "format/written_text.h"
#include "kept/kept_files.h"
#include "speech/kept_builds.h"
#include "speech/pocketsphinx/cepstral_prior.h"
#include "speech/pocketsphinx/decoder.h"
#include "speech/pocketsphinx/model_check.h"
#include "speech/pocketsphinx/sphinx_model.h"
#include "speech/speech.h"

namespace velmora::sphinx {

// A model loaded in this process, ready to decode.
struct LoadedModel {
  std::unique_ptr<Decoder> decoder;
  // Where what this run learns about the input is kept; none when the
  // model's files cannot be told apart.
  std::optional<CepstralPrior> prior;
  // The same for the audio through the speech front end, which the run
  // switches to once it finds the input noisy.
  std::optional<CepstralPrior> denoisedPrior;
  // The user's listed words as they write them; none without a list.
  std::shared_ptr<const WrittenText::ListedWords> listed;
};

// Loads a model for one request, on the recognition thread: the decoder
// with the compact dictionary (made on the first run), starting from the
// cepstral mean that earlier runs learned on the same input.
//
// A model whose files were never tried is tried meanwhile in a process of
// its own (ModelCheck::start), which a busy machine can make slow: this
// run does not wait for it unless its own load fails and the trial must
// say which part failed. Before such a model is loaded here, the parts
// that declare their length are checked, since the library loads a
// truncated one without complaint.
class ModelLoader {
 public:
  // With `partialsOnly`, the decoder runs the first pass alone (see
  // DecoderSetup): for words that are shown while an utterance is spoken
  // and give way to another engine's at its end.
  ModelLoader(SphinxModel model, ModelCheck check, KeptFiles kept, bool partialsOnly = false);

  // The loaded model, or why there is none (always modelUnusable). With
  // `personal`, the user's words and texts are mixed in (see
  // PersonalLanguage); US English models always hear spoken punctuation
  // better (see command_words.h).
  std::variant<LoadedModel, RecognitionError> load(const std::string& inputProfile,
                                                   bool personal = true);

  // Why the model could not be loaded when the library gave up during
  // load() (see ExitGuard): the trial's verdict names the part.
  RecognitionError failedToLoad();

  // What a request that gives up before loading finished tells the host.
  RecognitionError stillLoading() const;

  const SphinxModel& model() const { return model_; }
  const KeptFiles& kept() const { return kept_; }

 private:
  // What is added to the packaged model: pronunciations and mixed models.
  struct Additions {
    std::string dictionary;
    std::vector<std::pair<MixedModel, FileBytes>> models;  // model, its contents
  };
  Additions additions(const std::optional<std::string>& fingerprint, bool personal,
                      LoadedModel& loaded) const;
  std::unique_ptr<Decoder> makeDecoder(const std::optional<std::string>& fingerprint,
                                       const Additions& additions) const;
  RecognitionError broken(TrialStage stage) const;

  SphinxModel model_;
  ModelCheck check_;
  KeptFiles kept_;
  bool partialsOnly_;
  std::shared_ptr<TrialRun> trial_;  // a trial under way, if this run started one
};

// The build, in a process of its own, of the user's language that
// ModelLoader starts when the one kept is not made of the sources as they
// are now (see kept_builds.h).
KeptBuild personalLanguageBuild();

}  // namespace velmora::sphinx
