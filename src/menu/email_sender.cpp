// EmailSender. Only letters, digits and "-_." pass unescaped, so a subject or body can
// never add fields to the link.
#include "menu/email_sender.h"

#include "platform/services/links.h"

namespace qv {

// Builds a mailto link from the address, subject and body and hands it to open_link(). Subject and
// body are escaped byte by byte, while the address goes in as it is. A space first becomes "+" and
// then "%20". A real "+" is already "%2B" by then, so the second pass cannot mistake it for a
// space.
std::string EmailSender::MyEscapeURL(std::string_view url) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(url.size() * 3);
    // The unsigned type matters: where char is signed, a byte from 0x80 up would be negative and
    // index outside kHex.
    for (unsigned char c : url) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                     c == '_' || c == '.';
        if (plain) {
            out += char(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            // High four bits first: "&" is 0x26 and becomes "%26".
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    std::string spaced;
    spaced.reserve(out.size());
    for (char c : out) {
        if (c == '+')
            spaced += "%20";
        else
            spaced += c;
    }
    return spaced;
}

std::string EmailSender::mail_link() const {
    return "mailto:" + emailAdress + "?subject=" + MyEscapeURL(subject) + "&body=" + MyEscapeURL(body);
}

void EmailSender::SendEmail() { open_link(mail_link()); }

}  // namespace qv
