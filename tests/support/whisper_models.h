#pragma once

#include <string>

namespace velmora::testing {

// The folder of a Whisper model from the hub, fetched through the
// program's own `download` command into the hub cache the first time and
// used from there after (HF_HUB_CACHE as the tests started, or
// ~/.cache/huggingface/hub: not the per-test cache directory, so that a
// model is fetched once for all tests).
// Empty, with a failure recorded, when it cannot be had: the neural tests
// are meant to run wherever the tests run.
std::string whisperModel(const std::string& repo);

}  // namespace velmora::testing
