#include "speech/whisper/whisper_speech.h"

#include "speech/engine_loader.h"
#include "speech/locale_tags.h"
#include "speech/personal_sources.h"
#include "speech/read_at_pauses.h"
#include "speech/streaming_request.h"
#include "speech/whisper/model_lookup.h"
#include "speech/whisper/whisper_files.h"
#include "speech/whisper/whisper_model.h"
#include "speech/whisper/whisper_reader.h"

namespace velmora::whisper {
namespace {

// The user's listed words as the model is shown them before each reading:
// "Velmora, PostgreSQL." At most kGlossary characters, the first listed
// first, so that the prompt leaves room for what was said.
constexpr size_t kGlossary = 400;
std::string glossary(const WordList& list) {
  std::string out;
  for (const ListedWord& word : list.words) {
    if (word.written.empty()) continue;
    if (out.size() + word.written.size() + 2 > kGlossary) break;
    out += (out.empty() ? "" : ", ") + word.written;
  }
  return out.empty() ? out : out + ".";
}

class WhisperLoader final : public EngineLoader {
 public:
  // `fast` may be null.
  WhisperLoader(std::string folder, std::optional<std::string> smaller, std::string tag,
                std::string language, KeptFiles kept, std::unique_ptr<EngineLoader> fast)
      : folder_(std::move(folder)),
        smaller_(std::move(smaller)),
        tag_(std::move(tag)),
        language_(std::move(language)),
        kept_(std::move(kept)),
        fast_(std::move(fast)) {}

  std::variant<LoadedEngine, RecognitionError> load(const std::string& inputProfile,
                                                    bool personal) override {
    auto model = WhisperModel::load(folder_, &kept_);
    if (auto* error = std::get_if<std::string>(&model)) {
      return RecognitionError{"The speech model could not be loaded: " + *error, true};
    }
    WhisperReader::SmallerModel smaller;
    if (smaller_) {
      smaller = [folder = *smaller_, kept = kept_]() -> std::shared_ptr<const WhisperModel> {
        auto loaded = WhisperModel::load(folder, &kept);
        auto* made = std::get_if<std::shared_ptr<const WhisperModel>>(&loaded);
        return made ? *made : nullptr;
      };
    }
    WhisperReader::Listed listed;
    if (personal) {
      const WordList words = readPersonalWords(kept_);
      listed.glossary = glossary(words);
      // The sounds of the words are English ones.
      if (language_ == "en") listed.sounds = std::make_shared<const SoundAlikes>(words.words);
    }
    auto reader =
        std::make_shared<WhisperReader>(std::get<std::shared_ptr<const WhisperModel>>(model),
                                        language_, std::move(listed), std::move(smaller));
    reader->prepare();
    // The fast engine only shows words early: without it, the utterances
    // are still read.
    LoadedEngine fast;
    if (fast_) {
      auto loaded = fast_->load(inputProfile, personal);
      if (auto* engine = std::get_if<LoadedEngine>(&loaded)) fast = std::move(*engine);
    }
    return LoadedEngine{std::make_unique<ReadAtPauses>(std::move(fast.decoder), std::move(reader)),
                        std::move(fast.listed)};
  }
  RecognitionError failedToLoad() override {
    return RecognitionError{"The speech model in " + folder_ + " could not be loaded.", true};
  }
  RecognitionError stillLoading() const override {
    return RecognitionError{"The speech model in " + folder_ + " did not finish loading.", true};
  }
  std::string localeTag() const override { return tag_; }
  const KeptFiles& kept() const override { return kept_; }

 private:
  const std::string folder_;
  const std::optional<std::string> smaller_;  // a smaller model's folder
  const std::string tag_;
  const std::string language_;
  const KeptFiles kept_;
  const std::unique_ptr<EngineLoader> fast_;
};

class WhisperRecognizer final : public SpeechRecognizer {
 public:
  WhisperRecognizer(MainLoop& loop, KeptFiles kept, std::string tag, std::string folder,
                    std::string why, EngineLoaders fast,
                    std::optional<std::string> smaller = std::nullopt)
      : loop_(loop),
        kept_(std::move(kept)),
        tag_(std::move(tag)),
        folder_(std::move(folder)),
        smaller_(std::move(smaller)),
        why_(std::move(why)),
        fast_(std::move(fast)) {}

  bool supportsOnDeviceRecognition() const override { return why_.empty(); }
  std::string whyUnsupported() const override { return why_; }
  std::string locale() const override { return tag_; }
  std::shared_ptr<RecognitionRequest> makeRequest(const RecognitionSettings& settings) override {
    return StreamingRequest::create(
        loop_,
        std::make_unique<WhisperLoader>(folder_, smaller_, tag_, languageOf(tag_), kept_,
                                        fast_ ? fast_(tag_) : nullptr),
        settings);
  }

 private:
  MainLoop& loop_;
  const KeptFiles kept_;
  const std::string tag_;
  const std::string folder_;
  const std::optional<std::string> smaller_;  // a smaller model's folder
  const std::string why_;                     // empty when the model serves the locale
  const EngineLoaders fast_;
};

class WhisperSpeech final : public SpeechService {
 public:
  WhisperSpeech(MainLoop& loop, KeptFiles kept, ModelChoice choice, EngineLoaders fast)
      : loop_(loop), kept_(std::move(kept)), choice_(std::move(choice)), fast_(std::move(fast)) {}

  std::shared_ptr<SpeechRecognizer> makeRecognizer(
      const std::optional<std::string>& localeId) override {
    std::optional<std::string> tag = canonicalTag(localeId ? *localeId : userLocaleId());
    if (!tag) return nullptr;
    hint_.clear();
    auto found = findModel(choice_);
    if (auto* why = std::get_if<1>(&found)) {
      hint_ = "the neural recognizer is not used. " + *why;
      // Without a model of the user's choosing, no language is known to be
      // served; a model named but not usable says why.
      if (!choice_.named) return nullptr;
      return std::make_shared<WhisperRecognizer>(loop_, kept_, *tag, "", *why, fast_);
    }
    const std::string& folder = std::get<0>(found);
    auto config = WhisperModel::inspect(folder);
    if (auto* why = std::get_if<std::string>(&config)) {
      hint_ = "the neural recognizer is not used. The speech model cannot be used: " + *why;
      return std::make_shared<WhisperRecognizer>(loop_, kept_, *tag, folder,
                                                 "The speech model cannot be used: " + *why, fast_);
    }
    const WhisperConfig& settings = std::get<WhisperConfig>(config);
    const std::string language = languageOf(*tag);
    const bool known =
        settings.multilingual ? settings.languages.count(language) > 0 : language == "en";
    // A language the model does not know is not served at all.
    if (!known) return nullptr;
    return std::make_shared<WhisperRecognizer>(loop_, kept_, *tag, folder, "", fast_,
                                               findSmallerModel(choice_, language));
  }

  Permission authorizationStatus() override { return Permission::authorized; }
  std::string hint() const override { return hint_; }

 private:
  MainLoop& loop_;
  const KeptFiles kept_;
  const ModelChoice choice_;
  std::string hint_;  // why the last recognizer made cannot serve, if so
  const EngineLoaders fast_;
};

}  // namespace

std::unique_ptr<SpeechService> newWhisperSpeech(MainLoop& loop, KeptFiles kept, ModelChoice choice,
                                                EngineLoaders fast) {
  return std::make_unique<WhisperSpeech>(loop, std::move(kept), std::move(choice), std::move(fast));
}

}  // namespace velmora::whisper
