/*
 * Finds the test recordings, builds WAV files from them with the sox command, and reads sound
 * files as float buffers through libsndfile. readBuffers() does the reading, and loadBuffers()
 * gathers what it hands over. A failed sox run or a file that cannot be opened throws
 * std::runtime_error.
 */
#include "support/audio_files.h"

#include <sndfile.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace velmora::testing {

std::vector<std::string> librivoxRecordings() {
  std::vector<std::string> paths;
  for (const auto& entry : std::filesystem::directory_iterator(kTestData + "/librivox")) {
    if (entry.path().extension() == ".wav") paths.push_back(entry.path().string());
  }
  // directory_iterator promises no order; sorting keeps the first recording and the joined one the
  // same on each run.
  std::sort(paths.begin(), paths.end());
  return paths;
}

std::string goForwardWav(const std::string& dir, double leadSeconds) {
  std::string path = dir + "/goforward.wav";
  // Raw data has no header, so rate, sample format and channel count are spelled out; pad puts
  // leadSeconds of silence before the audio and none after it.
  std::string command = "sox -t raw -r 16000 -e signed -b 16 -c 1 " + kGoForward + " " + path +
                        " pad " + std::to_string(leadSeconds) + " 0";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("sox failed");
  return path;
}

std::string longRecording(const std::string& dir) {
  std::string path = dir + "/librivox.wav";
  std::string command = "sox";
  for (const auto& recording : librivoxRecordings()) command += " " + recording;
  if (std::system((command + " " + path).c_str()) != 0) throw std::runtime_error("sox failed");
  return path;
}

std::vector<AudioBuffer> loadBuffers(const std::string& path, size_t frames) {
  std::vector<AudioBuffer> buffers;
  readBuffers(path, frames, [&](AudioBuffer&& buffer) { buffers.push_back(std::move(buffer)); });
  return buffers;
}

void readBuffers(const std::string& path, size_t frames,
                 const std::function<void(AudioBuffer&&)>& take) {
  SF_INFO info{};
  // For headerless data libsndfile needs the format beforehand; otherwise sf_open() fills info
  // itself.
  if (path.size() > 4 && path.substr(path.size() - 4) == ".raw") {
    info.samplerate = 16000;
    info.channels = 1;
    info.format = SF_FORMAT_RAW | SF_FORMAT_PCM_16;
  }
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file) throw std::runtime_error("cannot open " + path);
  for (;;) {
    AudioBuffer buffer{static_cast<double>(info.samplerate), static_cast<uint32_t>(info.channels),
                       std::vector<float>(frames * info.channels)};
    sf_count_t got = sf_readf_float(file, buffer.samples.data(), static_cast<sf_count_t>(frames));
    if (got <= 0) break;
    // got counts frames, not samples: a last stereo read of 100 frames keeps 200 floats.
    buffer.samples.resize(static_cast<size_t>(got) * info.channels);
    take(std::move(buffer));
  }
  sf_close(file);
}

}  // namespace velmora::testing
