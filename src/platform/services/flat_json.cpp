// parse_flat_json: RFC 8259's grammar for the subset it takes; depth is never more than one.
#include "platform/services/flat_json.h"

#include <cmath>
#include <cstdlib>

namespace qv {

namespace {

// A cursor, i_, moving forward over the text. object() drives it, calling string() for a key and
// value() for what follows; value() never calls object(), which keeps the depth at one. The
// parsing methods return false with error set, while eat(), word() and digits() just report a miss
// and leave the message to their caller.
class Reader {
public:
    explicit Reader(std::string_view s) : s_(s) {}

    bool object(FlatObject& out) {
        ws();
        if (!eat('{')) return fail("expected an object");
        ws();
        // The empty object is taken here, before the loop. After a comma the loop insists on
        // another key, so {"a":1,} fails at the brace.
        if (eat('}')) return end();
        for (;;) {
            ws();
            std::string key;
            if (!string(key)) return false;
            ws();
            if (!eat(':')) return fail("expected ':'");
            ws();
            FlatValue v;
            if (!value(v)) return false;
            if (!out.emplace(std::move(key), std::move(v)).second) return fail("a key given twice");
            ws();
            if (eat(',')) continue;
            if (eat('}')) return end();
            return fail("expected ',' or '}'");
        }
    }
    std::string error;

private:
    bool end() {
        ws();
        return i_ == s_.size() || fail("text after the object");
    }
    // The offset is where the cursor stands now, which may be just past the offending character
    // when that was already consumed.
    bool fail(const char* why) {
        error = std::string(why) + " at byte " + std::to_string(i_);
        return false;
    }
    void ws() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
    }
    bool eat(char c) {
        if (i_ < s_.size() && s_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }
    // Near the end substr gives a shorter piece, which compares unequal. What follows the word is
    // not looked at: in {"a":truex} the x is caught by object(), which wants a comma or brace.
    bool word(std::string_view w) {
        if (s_.substr(i_, w.size()) != w) return false;
        i_ += w.size();
        return true;
    }
    bool value(FlatValue& v) {
        if (i_ >= s_.size()) return fail("expected a value");
        char c = s_[i_];
        if (c == '"') {
            std::string t;
            if (!string(t)) return false;
            v = std::move(t);
            return true;
        }
        // The comma operator stores the bool in v, then returns true for success.
        if (word("true")) return v = true, true;
        if (word("false")) return v = false, true;
        if (c == '-' || (c >= '0' && c <= '9')) return number(v);
        if (c == '{' || c == '[') return fail("only strings, numbers and booleans are taken");
        if (word("null")) return fail("null is not taken");
        return fail("expected a value");
    }
    bool digits() {
        size_t from = i_;
        while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
        return i_ > from;
    }
    bool number(FlatValue& v) {
        size_t from = i_;
        eat('-');
        // A zero must stand alone before the point or exponent: 0.5 and 0e1 pass, 01 is refused.
        if (eat('0')) {
            if (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') return fail("a number with a leading zero");
        } else if (!digits()) {
            return fail("a bad number");
        }
        if (eat('.') && !digits()) return fail("a bad number");
        if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
            ++i_;
            if (!eat('+')) eat('-');
            if (!digits()) return fail("a bad number");
        }
        // strtod needs a terminated string, which a view does not promise, so the checked span is
        // copied first.
        std::string t(s_.substr(from, i_ - from));
        double d = std::strtod(t.c_str(), nullptr);
        // 1e999 fits the grammar but overflows to infinity, and is refused here.
        if (!std::isfinite(d)) return fail("a number out of range");
        v = d;
        return true;
    }
    // The lead byte tells the length and each later byte carries six bits: U+20AC becomes E2 82
    // AC.
    static void put_utf8(std::string& out, uint32_t cp) {
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xF0 | (cp >> 18));
            out += char(0x80 | ((cp >> 12) & 0x3F));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }
    bool hex4(uint32_t& cp) {
        if (i_ + 4 > s_.size()) return fail("a short \\u escape");
        cp = 0;
        for (int k = 0; k < 4; ++k) {
            char c = s_[i_++];
            cp <<= 4;
            if (c >= '0' && c <= '9') cp |= uint32_t(c - '0');
            else if (c >= 'a' && c <= 'f') cp |= uint32_t(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') cp |= uint32_t(c - 'A' + 10);
            else return fail("a bad \\u escape");
        }
        return true;
    }
    // One UTF-8 character copied from the text, checked: shortest form, no surrogates.
    bool utf8(std::string& out) {
        const auto b = static_cast<unsigned char>(s_[i_]);
        // n is the number of bytes after the lead. 0x80 to 0xC1 give -1: stray continuation bytes,
        // or leads that could only start an overlong form. 0xF5 and up fall into the two-byte
        // branch, hence the extra test below.
        int n = b >= 0xF0 && b <= 0xF4 ? 3 : b >= 0xE0 ? 2 : b >= 0xC2 && b < 0xE0 ? 1 : -1;
        if (b >= 0xF5 || n < 0) return fail("invalid UTF-8");
        if (i_ + size_t(n) >= s_.size()) return fail("invalid UTF-8");
        // Keeps the payload bits of the lead: the mask is 0x1F, 0x0F or 0x07 for n of 1, 2 or 3.
        uint32_t cp = b & (0x3F >> n);
        for (int k = 1; k <= n; ++k) {
            const auto c = static_cast<unsigned char>(s_[i_ + size_t(k)]);
            if ((c & 0xC0) != 0x80) return fail("invalid UTF-8");
            cp = (cp << 6) | (c & 0x3F);
        }
        // E0 80 80 decodes to 0, below 0x800, so it is overlong. Two-byte forms need no such test,
        // since a lead of C2 already gives at least 0x80.
        if ((n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp < 0xE000))
            return fail("invalid UTF-8");
        out.append(s_.substr(i_, size_t(n) + 1));
        i_ += size_t(n) + 1;
        return true;
    }
    bool string(std::string& out) {
        if (!eat('"')) return fail("expected a string");
        for (;;) {
            if (i_ >= s_.size()) return fail("an unclosed string");
            const auto c = static_cast<unsigned char>(s_[i_]);
            if (c == '"') {
                ++i_;
                return true;
            }
            if (c < 0x20) return fail("a control character in a string");
            if (c >= 0x80) {
                if (!utf8(out)) return false;
                continue;
            }
            ++i_;
            if (c != '\\') {
                out += char(c);
                continue;
            }
            if (i_ >= s_.size()) return fail("an unclosed string");
            char e = s_[i_++];
            switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    uint32_t cp = 0;
                    if (!hex4(cp)) return false;
                    if (cp >= 0xDC00 && cp < 0xE000) return fail("a lone low surrogate");
                    if (cp >= 0xD800 && cp < 0xDC00) {
                        uint32_t lo = 0;
                        // The second half must follow at once. This message replaces the one hex4
                        // may have set.
                        if (!word("\\u") || !hex4(lo) || lo < 0xDC00 || lo >= 0xE000)
                            return fail("a high surrogate without its pair");
                        // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) +
                        // 0x200 = 0x1F600.
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                    }
                    put_utf8(out, cp);
                    break;
                }
                default: return fail("a bad escape");
            }
        }
    }

    std::string_view s_;
    // Never passes s_.size(); the substr calls rely on that, as they throw for a start beyond the
    // end.
    size_t i_ = 0;
};

}  // namespace

// On failure out is left empty, even if some pairs had been read before the error. On success
// error is not touched, so go by the return value.
bool parse_flat_json(std::string_view text, FlatObject& out, std::string& error) {
    out.clear();
    Reader r(text);
    if (r.object(out)) return true;
    out.clear();
    error = r.error;
    return false;
}

}  // namespace qv
