// WAV writer (little-endian RIFF, PCM 16-bit).
#include "platform/audio/wav_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace qv {

namespace {

// Writes little-endian fields at a cursor into a buffer sized up front.
struct Out {
    // Advances with each write and has no bounds check, so the fields written must add up to the
    // size allocated in encode_wav().
    uint8_t* p;
    void u32(uint32_t v) {
        for (int i = 0; i < 4; ++i) *p++ = uint8_t(v >> (8 * i));
    }
    void u16(uint16_t v) {
        *p++ = uint8_t(v);
        *p++ = uint8_t(v >> 8);
    }
    void tag(const char* t) {
        for (int i = 0; i < 4; ++i) *p++ = uint8_t(t[i]);
    }
};

}  // namespace

std::vector<uint8_t> encode_wav(const AudioClip& clip) {
    std::vector<int16_t> pcm;
    clip.to_int16(pcm);
    const uint32_t data_bytes = uint32_t(pcm.size() * 2);
    const uint16_t ch = uint16_t(clip.channels());
    const uint32_t rate = uint32_t(clip.sample_rate());
    std::vector<uint8_t> b(44 + size_t(data_bytes));
    Out o{b.data()};
    o.tag("RIFF");
    // The RIFF size leaves out its own tag and size field: 44 - 8 = 36 header bytes plus the
    // samples.
    o.u32(36 + data_bytes);
    o.tag("WAVE");
    o.tag("fmt ");
    o.u32(16);
    o.u16(1);  // PCM
    o.u16(ch);
    o.u32(rate);
    // Bytes per second: 44100 Hz stereo gives 176400. The next field is the size of one frame, 4
    // bytes in that case.
    o.u32(rate * ch * 2);
    o.u16(uint16_t(ch * 2));
    o.u16(16);
    o.tag("data");
    o.u32(data_bytes);
    for (int16_t s : pcm) o.u16(uint16_t(s));
    return b;
}

bool write_wav(const std::string& path, const AudioClip& clip, std::string* error) {
    std::vector<uint8_t> bytes = encode_wav(clip);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        if (error) *error = path + ": " + std::strerror(errno);
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose flushes buffered data, so a full disk may show only here. It stands first in the
    // condition so the file is closed even after a short write.
    ok = (std::fclose(f) == 0) && ok;
    if (!ok && error) *error = path + ": write failed";
    return ok;
}

}  // namespace qv
