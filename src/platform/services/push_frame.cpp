// Push frames. The reader keeps at most one frame's bytes: the length is checked before the
// payload is waited for.
#include "platform/services/push_frame.h"

namespace qv {

// Packs a title and a body into one length-prefixed frame and takes such frames apart again from a
// byte stream. Both directions run the same check, so a message that encode_push_frame accepts
// passes in the reader too. feed gathers bytes in buf_, emits an event for each complete frame and
// removes it; a length out of range is fatal, since the next frame's start can then no longer be
// found.
bool valid_utf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        // n is the count of following bytes. 0xC0 and 0xC1 are left out because they could only
        // encode values below 0x80.
        int n = b >= 0xC2 && b <= 0xDF ? 1 : b >= 0xE0 && b <= 0xEF ? 2 : b >= 0xF0 && b <= 0xF4 ? 3 : -1;
        if (n < 0 || i + size_t(n) >= s.size()) return false;
        // The mask keeps the first byte's value bits: E2 82 AC has n = 2, so cp goes from 2 to 130
        // to 8364, which is U+20AC.
        uint32_t cp = b & (0x3F >> n);
        for (int k = 1; k <= n; ++k) {
            const auto c = static_cast<unsigned char>(s[i + size_t(k)]);
            if ((c & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        // Refuses a value written with more bytes than it needs, one past U+10FFFF, and the
        // surrogates D800 to DFFF.
        if ((n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp < 0xE000))
            return false;
        i += size_t(n) + 1;
    }
    return true;
}

namespace {
bool check(std::string_view title, std::string_view body, std::string& why) {
    if (title.empty()) return why = "an empty title", false;
    if (title.size() > kPushMaxTitle) return why = "a title longer than " + std::to_string(kPushMaxTitle) + " bytes", false;
    if (!valid_utf8(title) || !valid_utf8(body)) return why = "text that is not UTF-8", false;
    for (unsigned char c : title)
        if (c < 0x20 || c == 0x7F) return why = "a control character in the title", false;
    for (unsigned char c : body)
        if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7F) return why = "a control character in the body", false;
    return true;
}
}  // namespace

bool encode_push_frame(std::string_view title, std::string_view body, std::string& out, std::string& why) {
    if (!check(title, body, why)) return false;
    const size_t n = title.size() + 1 + body.size();
    if (n > kPushMaxPayload) return why = "a message longer than " + std::to_string(kPushMaxPayload) + " bytes", false;
    out.clear();
    // Highest byte first: "Hi" with "Yo" gives n = 5 and the bytes 00 00 00 05.
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(char((n >> shift) & 0xFF));
    out.append(title);
    out.push_back('\0');
    out.append(body);
    return true;
}

void PushFrameReader::feed(std::string_view bytes, std::vector<Event>& out) {
    if (failed_) return;
    buf_.append(bytes);
    while (buf_.size() >= 4) {
        size_t n = 0;
        for (int k = 0; k < 4; ++k) n = (n << 8) | static_cast<unsigned char>(buf_[size_t(k)]);
        if (n == 0 || n > kPushMaxPayload) {
            failed_ = true;
            out.push_back({Event::Kind::kFatal, {},
                           n == 0 ? std::string("an empty frame")
                                  : "a frame of " + std::to_string(n) + " bytes, over the limit of " +
                                        std::to_string(kPushMaxPayload)});
            buf_.clear();
            return;
        }
        if (buf_.size() < 4 + n) return;
        std::string_view payload(buf_.data() + 4, n);
        // The first zero splits the payload; a second one falls in the body, where check refuses
        // it as a control character.
        size_t zero = payload.find('\0');
        std::string why;
        if (zero == std::string_view::npos) {
            out.push_back({Event::Kind::kDropped, {}, "no zero byte between title and body"});
        } else if (!check(payload.substr(0, zero), payload.substr(zero + 1), why)) {
            out.push_back({Event::Kind::kDropped, {}, why});
        } else {
            out.push_back({Event::Kind::kMessage,
                           {std::string(payload.substr(0, zero)), std::string(payload.substr(zero + 1))}, {}});
        }
        // payload points into buf_, so the strings are copied out before this.
        buf_.erase(0, 4 + n);
    }
}

}  // namespace qv
