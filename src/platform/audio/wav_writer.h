// WAV writer: a clip as 16-bit PCM RIFF/WAVE, for the sound export tool and listening checks.
// Writes a whole file in one go; never used while a game runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio/audio_clip.h"

namespace qv {

// The file's bytes.
std::vector<uint8_t> encode_wav(const AudioClip& clip);
// False (with a reason in *error) when the file cannot be written.
bool write_wav(const std::string& path, const AudioClip& clip, std::string* error = nullptr);

}  // namespace qv
