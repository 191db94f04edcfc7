#pragma once

#include <string>
#include <string_view>

namespace velmora {

class Process;

// Exit statuses of the process.
inline constexpr int kExitOk = 0;
inline constexpr int kExitSetupError = 2;       // usage and listen set-up errors
inline constexpr int kExitRecognizerError = 3;  // recognizer error while listening
inline constexpr int kExitDownloadFailed = 4;   // a model could not be fetched
// Standard output was closed by its reader: 128 + SIGPIPE, what a shell
// shows for a writer that the closed pipe ended.
inline constexpr int kExitOutputClosed = 141;

// Error codes and the fixed messages that go with them.
namespace codes {
inline constexpr std::string_view kUsage = "usage";
inline constexpr std::string_view kUnsupported = "unsupported";
inline constexpr std::string_view kSpeechDenied = "speech_denied";
inline constexpr std::string_view kMicDenied = "mic_denied";
inline constexpr std::string_view kNoMicrophone = "no_microphone";
inline constexpr std::string_view kAudioFailed = "audio_failed";
inline constexpr std::string_view kRecognitionFailed = "recognition_failed";
}  // namespace codes

namespace messages {
inline constexpr std::string_view kUnknownCommand = "Unknown command: ";
inline constexpr std::string_view kUnknownEngine = "Unknown engine: ";
inline constexpr std::string_view kUnsupported =
    "This computer cannot recognize speech on the device for its language.";
inline constexpr std::string_view kSpeechDenied =
    "Speech Recognition is off for Velmora. Turn it on in System Settings \u203a "
    "Privacy & Security \u203a Speech Recognition.";
inline constexpr std::string_view kMicDenied =
    "The microphone is off for Velmora. Turn it on in System Settings \u203a "
    "Privacy & Security \u203a Microphone.";
inline constexpr std::string_view kNoMicrophone = "No microphone is connected.";
inline constexpr std::string_view kCannotOpen = "Could not open the microphone: ";
inline constexpr std::string_view kCannotUse = "Could not use the microphone ";
inline constexpr std::string_view kCannotRead = "Could not read the microphone ";
}  // namespace messages

// Writes one "error" event line. The caller returns the exit status that
// goes with it.
void emitError(Process& process, std::string_view code, std::string_view message);

}  // namespace velmora
