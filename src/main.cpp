// The executable: the one place that names the real backends and ends the
// process.
#include "app/arguments.h"
#include "app/run.h"
#include "capture/file/file_capture.h"
#include "capture/pulse/pulse_capture.h"
#include "kept/kept_files.h"
#include "speech/engine_choice.h"
#include "speech/kept_builds.h"
#include "speech/pocketsphinx/model_check.h"
#include "speech/pocketsphinx/model_loader.h"
#include "speech/pocketsphinx/pocketsphinx_speech.h"
#include "speech/whisper/whisper_speech.h"
#include "system/asio_main_loop.h"
#include "system/huge_pages.h"
#include "system/kept_forever.h"
#include "system/posix_process.h"

int main(int argc, char** argv) {
  using namespace velmora;
  // This executable, started again to try speech models.
  const std::string kProgram = "/proc/self/exe";
  restartWithStartSettings(argv);
  std::vector<std::string> arguments(argv, argv + argc);
  // This executable, started again by itself to try a speech model out of
  // harm's way. Before anything else: no thread, no loop.
  if (std::optional<int> status = runModelTrialCommand(arguments, {sphinx::sphinxTrial()}))
    exitProcess(*status);
  // Or to make what later runs use, such as the user's language model.
  if (std::optional<int> status = runKeptBuildCommand(arguments, {sphinx::personalLanguageBuild()}))
    exitProcess(*status);
  // Nothing here is ever destroyed: the process ends through _exit while
  // capture and recognition threads may still run.
  Process& process = posixProcess();
  MainLoop& loop = *keepForever(newAsioMainLoop().release());
  KeptFiles kept =
      KeptFiles::fromEnvironment([&process](const std::string& line) { process.writeErr(line); });
  // The engines, best first.
  std::vector<NamedEngine> engines;
  // Whisper when its model is here, with PocketSphinx's words shown while
  // an utterance is spoken; PocketSphinx alone otherwise.
  engines.push_back(
      {"whisper", whisper::newWhisperSpeech(loop, kept, {optionValue(arguments, "--model")},
                                            sphinx::sphinxLoaders(kProgram, kept))});
  engines.push_back({"pocketsphinx", sphinx::newPocketSphinxSpeech(loop, kProgram, kept)});
  SpeechService& speech = *keepForever(new EngineChoice(std::move(engines)));
  // --audio-in: a recording stands in for the microphone.
  std::optional<std::string> audioIn = optionValue(arguments, "--audio-in");
  CaptureService& capture =
      *keepForever((audioIn ? newFileCapture(*audioIn) : newPulseCapture()).release());
  exitProcess(run(Services{process, loop, speech, capture}, arguments));
}
