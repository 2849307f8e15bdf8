// JSON writers.
#include "platform/core/json.h"

#include <cmath>
#include <cstdio>

namespace qv {

namespace {
// Both writers produce their text through the two helpers here: escape_into hands a quoted string
// to a sink one char at a time, and format_number prints a double. JsonWriter appends to a growing
// string and lets one flag decide on commas; JsonLine fills a fixed buffer and remembers where the
// last whole field ended. Neither checks structure, so callers must pair begin with end, put key()
// before each object value, and call finish() once, last.
template <class Put>
void escape_into(std::string_view s, Put&& put) {
    put('"');
    // Unsigned, so that UTF-8 bytes from 0x80 up pass through unchanged; as negative chars they
    // would fall under the 0x20 test.
    for (unsigned char c : s) {
        switch (c) {
            case '"': put('\\'); put('"'); break;
            case '\\': put('\\'); put('\\'); break;
            case '\n': put('\\'); put('n'); break;
            case '\r': put('\\'); put('r'); break;
            case '\t': put('\\'); put('t'); break;
            default:
                if (c < 0x20) {
                    char tmp[8];
                    std::snprintf(tmp, sizeof tmp, "\\u%04x", c);
                    for (char* p = tmp; *p; ++p) put(*p);
                } else {
                    put(char(c));
                }
        }
    }
    put('"');
}

int format_number(char* buf, size_t n, double d) {
    // JSON has no NaN or infinity, so they become null.
    if (!std::isfinite(d)) return std::snprintf(buf, n, "null");
    // Whole numbers keep all their digits: 1234567890 would come out of %.9g as 1.23456789e+09.
    if (d == std::floor(d) && std::fabs(d) < 1e15) return std::snprintf(buf, n, "%.0f", d);
    return std::snprintf(buf, n, "%.9g", d);
}
}  // namespace

void json_escape(std::string& out, std::string_view s) {
    escape_into(s, [&](char c) { out.push_back(c); });
}

// [SECTION] JsonWriter

void JsonWriter::comma() {
    // key() clears the flag, so its value follows the colon without a comma.
    if (need_comma_) out_.push_back(',');
    need_comma_ = true;
}
JsonWriter& JsonWriter::begin_object() {
    comma();
    out_.push_back('{');
    need_comma_ = false;
    return *this;
}
JsonWriter& JsonWriter::end_object() {
    out_.push_back('}');
    // The closed object is itself an element of its parent, so whatever follows needs a comma.
    need_comma_ = true;
    return *this;
}
JsonWriter& JsonWriter::begin_array() {
    comma();
    out_.push_back('[');
    need_comma_ = false;
    return *this;
}
JsonWriter& JsonWriter::end_array() {
    out_.push_back(']');
    need_comma_ = true;
    return *this;
}
JsonWriter& JsonWriter::key(std::string_view k) {
    comma();
    json_escape(out_, k);
    out_.push_back(':');
    need_comma_ = false;
    return *this;
}
JsonWriter& JsonWriter::value(std::string_view s) {
    comma();
    json_escape(out_, s);
    return *this;
}
JsonWriter& JsonWriter::value(double d) {
    comma();
    char buf[64];
    format_number(buf, sizeof buf, d);
    out_ += buf;
    return *this;
}
JsonWriter& JsonWriter::value(int64_t i) {
    comma();
    out_ += std::to_string(i);
    return *this;
}
JsonWriter& JsonWriter::value(bool b) {
    comma();
    out_ += b ? "true" : "false";
    return *this;
}
JsonWriter& JsonWriter::null() {
    comma();
    out_ += "null";
    return *this;
}
JsonWriter& JsonWriter::raw(std::string_view json) {
    comma();
    out_ += json;
    return *this;
}

// [SECTION] JsonLine

JsonLine::JsonLine() { put('{'); last_good_ = len_; }

void JsonLine::put(char c) {
    // Stops at 2046 bytes, which leaves finish() room for the brace. len_ then stays put, so later
    // fields are dropped too, even short ones.
    if (len_ + 2 < sizeof buf_)
        buf_[len_++] = c;
    else
        overflow_ = true;
}
void JsonLine::put(std::string_view s) {
    for (char c : s) put(c);
}
void JsonLine::key(const char* k) {
    // Marks the end of the previous field, before the comma, so a cut leaves no trailing comma.
    if (!overflow_) last_good_ = len_;
    if (len_ > 1) put(',');
    escape_into(k, [&](char c) { put(c); });
    put(':');
}
JsonLine& JsonLine::str(const char* k, std::string_view v) {
    key(k);
    escape_into(v, [&](char c) { put(c); });
    return *this;
}
JsonLine& JsonLine::num(const char* k, double v) {
    key(k);
    char tmp[64];
    format_number(tmp, sizeof tmp, v);
    put(std::string_view(tmp));
    return *this;
}
JsonLine& JsonLine::integer(const char* k, int64_t v) {
    key(k);
    char tmp[32];
    std::snprintf(tmp, sizeof tmp, "%lld", static_cast<long long>(v));
    put(std::string_view(tmp));
    return *this;
}
JsonLine& JsonLine::boolean(const char* k, bool v) {
    key(k);
    put(v ? std::string_view("true") : std::string_view("false"));
    return *this;
}
std::string_view JsonLine::finish() {
    if (overflow_) len_ = last_good_;
    buf_[len_++] = '}';
    return {buf_, len_};
}

}  // namespace qv
