// The local push channel's wire format: a 4-byte big-endian payload length, then the payload:
// the title (the message's sender) in UTF-8, one zero byte, the body in UTF-8. Bounded: a
// payload of more than kMaxPayload bytes ends the connection; a bad payload is dropped.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/services/push.h"

namespace qv {

inline constexpr size_t kPushMaxPayload = 4096;
inline constexpr size_t kPushMaxTitle = 256;

// False with the reason when the message cannot be sent as a frame.
bool encode_push_frame(std::string_view title, std::string_view body, std::string& out, std::string& why);
bool valid_utf8(std::string_view s);

// Reads frames from one connection's bytes as they come, in any pieces.
class PushFrameReader {
public:
    struct Event {
        enum class Kind : uint8_t { kMessage, kDropped, kFatal } kind;
        PushMessage message;  // kMessage
        std::string why;      // kDropped, kFatal
    };
    // Appends what the bytes complete to `out`. After a kFatal the rest is ignored: the
    // connection cannot be read in step any more and is to be closed.
    void feed(std::string_view bytes, std::vector<Event>& out);
    // Part of a frame is waiting for the rest.
    bool mid_frame() const { return !buf_.empty(); }
    bool failed() const { return failed_; }

private:
    std::string buf_;
    bool failed_ = false;
};

}  // namespace qv
