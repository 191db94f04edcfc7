#include "speech/pocketsphinx/model_loader.h"

#include <fcntl.h>
#include <unistd.h>

#include "language/word_groups.h"
#include "speech/kept_builds.h"
#include "speech/pocketsphinx/command_words.h"
#include "speech/pocketsphinx/compact_dictionary.h"
#include "speech/pocketsphinx/declared_sizes.h"
#include "speech/pocketsphinx/personal_language.h"
#include "speech/pocketsphinx/vocabulary.h"
#include "system/file_io.h"
#include "system/memory_file.h"
#include "system/threads.h"

namespace velmora::sphinx {
namespace {

// The share of probability that the models mixed into the language model
// get. The commands' is tiny yet lifts them out of the general model's
// backing off; the user's words get enough to be found without swamping
// common words. The texts' trigrams help their own subject even at 0.001,
// while every share of theirs pulls noisy unrelated speech towards the
// texts' common words: 0.1 cost noisy dictation 4 to 7 points of WER,
// 0.01 one to three and a half, and the subject gains as much.
constexpr float kCommandWeight = 1e-6f;
constexpr float kListedWeight = 0.03f;
constexpr float kTextsWeight = 0.01f;

// The build that makes the user's language for later runs.
constexpr const char* kPersonalBuild = "pocketsphinx-personal-language";

// The word groups mixed in always, for `tag`'s models: the commands in
// US English.
std::vector<WordGroup> alwaysMixed(const std::string& tag) {
  if (!tag.starts_with("en")) return {};
  return {{commandWords(), kCommandWeight}};
}

PersonalMixing mixingFor(const std::string& tag) {
  return PersonalMixing{alwaysMixed(tag), kListedWeight, kTextsWeight};
}

}  // namespace

KeptBuild personalLanguageBuild() {
  return KeptBuild{
      kPersonalBuild, [](const std::vector<std::string>& arguments) {
        if (arguments.size() != 4) return 2;
        const SphinxModel model{arguments[0], arguments[1], arguments[2], arguments[3]};
        std::optional<std::string> fingerprint = model.fingerprint();
        if (!fingerprint) return 1;
        loadPersonalLanguage(KeptFiles::fromEnvironment(), model, *fingerprint,
                             mixingFor(model.tag));
        return 0;
      }};
}

ModelLoader::ModelLoader(SphinxModel model, ModelCheck check, KeptFiles kept, bool partialsOnly)
    : model_(std::move(model)),
      check_(std::move(check)),
      kept_(std::move(kept)),
      partialsOnly_(partialsOnly) {}

RecognitionError ModelLoader::stillLoading() const {
  return RecognitionError{ModelVerdict{ModelVerdict::Outcome::unfinished}.describe(model_), true};
}

RecognitionError ModelLoader::broken(TrialStage stage) const {
  return RecognitionError{ModelVerdict{ModelVerdict::Outcome::broken, stage}.describe(model_),
                          true};
}

RecognitionError ModelLoader::failedToLoad() {
  std::optional<ModelVerdict> verdict = trial_ ? ModelVerdict::of(trial_->verdict()) : std::nullopt;
  if (verdict && verdict->outcome == ModelVerdict::Outcome::broken) return broken(*verdict->stage);
  // Usable in its trial, untried, or the trial failed for want of memory
  // as this load did: which part failed is not known.
  return RecognitionError{"The speech model for " + model_.tag + " could not be loaded.", true};
}

ModelLoader::Additions ModelLoader::additions(const std::optional<std::string>& fingerprint,
                                              bool personal, LoadedModel& loaded) const {
  Additions out;
  std::vector<WordGroup> groups = alwaysMixed(model_.tag);
  if (!groups.empty()) out.dictionary += commandDictionary();
  std::optional<PersonalLanguage> language;
  if (personal && fingerprint) {
    // Made of texts of megabytes, the whole takes seconds: a run goes on
    // with what was made of the sources before, or with the listed words
    // alone, while a process of its own makes it for the runs after.
    KeptPersonalLanguage kept =
        keptPersonalLanguage(kept_, model_, *fingerprint, mixingFor(model_.tag));
    if (kept.sources && !kept.current) {
      startKeptBuild(check_.program(), kPersonalBuild,
                     {model_.tag, model_.acousticModel, model_.languageModel, model_.dictionary});
      if (!kept.language) kept.language = personalWords(kept_, model_);
    }
    language = std::move(kept.language);
  }
  if (language) {
    for (const auto& problem : language->problems) kept_.report(problem);
    out.dictionary += language->dictionary;
    groups.push_back({std::move(language->listed), kListedWeight});
    if (!language->written.empty()) {
      loaded.listed = std::make_shared<WrittenText::ListedWords>(language->written.begin(),
                                                                 language->written.end());
    }
  }
  // Each model mixed in costs the library a look-up of every word the
  // search can say: the commands and the listed words are one model, or
  // are in the texts' model when there is one.
  const double weight = weightOf(groups);
  if (language && !language->textModel.view().empty()) {
    out.models.push_back({MixedModel{PersonalLanguage::kTextModelName, "",
                                     static_cast<float>(weight + kTextsWeight)},
                          std::move(language->textModel)});
  } else if (std::string words = wordGroupsArpa(groups); !words.empty()) {
    out.models.push_back(
        {MixedModel{"words", "", static_cast<float>(weight)}, FileBytes(std::move(words))});
  }
  return out;
}

std::unique_ptr<Decoder> ModelLoader::makeDecoder(const std::optional<std::string>& fingerprint,
                                                  const Additions& additions) const {
  // The models mixed in are handed over as memory files, like the
  // dictionary: what the library reads is what was checked.
  std::vector<MemoryFile> files;
  DecoderSetup setup{model_.acousticModel, model_.dictionary, model_.languageModel};
  setup.partialsOnly = partialsOnly_;
  for (const auto& [mixed, contents] : additions.models) {
    auto file = MemoryFile::holding(contents.view());
    if (!file) return nullptr;
    setup.mixedIn.push_back(MixedModel{mixed.name, file->path(), mixed.weight});
    files.push_back(std::move(*file));
  }
  auto withDictionary = [&](std::string_view dictionary) -> std::unique_ptr<Decoder> {
    auto file = MemoryFile::holding(dictionary, additions.dictionary);
    if (!file) return nullptr;
    setup.dictionary = file->path();
    return Decoder::create(setup);
  };
  std::optional<CompactDictionary> compact;
  if (fingerprint) compact.emplace(kept_, *fingerprint);
  if (compact) {
    if (std::optional<FileBytes> cached = compact->cached()) {
      if (auto decoder = withDictionary(cached->view())) return decoder;
    }
  }
  int fd = ::open(model_.dictionary.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  std::optional<std::string> whole = fd < 0 ? std::nullopt : readAll(fd, size_t{64} << 20);
  if (fd >= 0) ::close(fd);
  if (!whole) return nullptr;
  auto decoder = withDictionary(*whole);
  if (decoder && compact) {
    // Read again for the ranking, as the user's words are: a model that
    // cannot be read now leaves no cache rather than an empty one.
    if (auto words = searchWords(model_.languageModel); !words.empty())
      compact->store(*whole, words);
  }
  return decoder;
}

std::variant<LoadedModel, RecognitionError> ModelLoader::load(const std::string& inputProfile,
                                                              bool personal) {
  // The files as they are now: one replaced during the load is caught by
  // the next run's fingerprint.
  std::optional<std::string> fingerprint = model_.fingerprint();
  std::optional<ModelVerdict> verdict = check_.remembered(model_);
  if (verdict && !verdict->usable()) return broken(*verdict->stage);
  if (!verdict) {
    if (auto started = check_.start(model_))
      trial_ = std::make_shared<TrialRun>(std::move(*started));
    if (std::optional<TrialStage> part = partOfWrongSize(model_)) {
      // The trial finds the same and keeps it: the next run is told at
      // set-up.
      if (trial_) trial_->verdict();
      return broken(*part);
    }
  }
  LoadedModel loaded;
  loaded.decoder = makeDecoder(fingerprint, additions(fingerprint, personal, loaded));
  if (!loaded.decoder) return failedToLoad();
  if (trial_ && !loaded.decoder->canSayAWord()) {
    trial_->verdict();  // kept for the next run
    return broken(TrialStage::words);
  }
  if (trial_) {
    // The trial goes on and keeps its verdict; this only collects it (a
    // trial nobody collects waits as a zombie until this process ends).
    if (!startThread([trial = std::move(trial_)] { trial->verdict(); }, {})) trial_.reset();
  }
  Decoder& decoder = *loaded.decoder;
  std::optional<std::vector<float>> mean;
  if (fingerprint) {
    loaded.prior.emplace(kept_, *fingerprint, inputProfile);
    loaded.denoisedPrior.emplace(kept_, *fingerprint, inputProfile + "\ndenoised");
    mean = loaded.prior->load(decoder.cepstralSize());
  }
  decoder.setCepstralMean(mean ? *mean : decoder.cepstralMean(), kStartWeightFrames);
  return loaded;
}

}  // namespace velmora::sphinx
