// Small JSON writers: JsonWriter builds documents (dumps, set-up time), JsonLine formats
// one trace line into a fixed buffer without touching the heap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

// Appends a JSON string literal (with quotes) for s.
void json_escape(std::string& out, std::string_view s);

class JsonWriter {
public:
    JsonWriter& begin_object();
    JsonWriter& end_object();
    JsonWriter& begin_array();
    JsonWriter& end_array();
    JsonWriter& key(std::string_view k);
    JsonWriter& value(std::string_view s);
    JsonWriter& value(const char* s) { return value(std::string_view(s)); }
    JsonWriter& value(double d);
    JsonWriter& value(int64_t i);
    JsonWriter& value(int i) { return value(int64_t(i)); }
    JsonWriter& value(bool b);
    JsonWriter& null();
    // Raw, already valid JSON.
    JsonWriter& raw(std::string_view json);
    const std::string& str() const { return out_; }

private:
    void comma();
    std::string out_;
    bool need_comma_ = false;
};

// One line of JSON in a fixed buffer; too long a line is cut at a field boundary.
class JsonLine {
public:
    JsonLine();
    JsonLine& str(const char* key, std::string_view v);
    JsonLine& num(const char* key, double v);
    JsonLine& integer(const char* key, int64_t v);
    JsonLine& boolean(const char* key, bool v);
    // Closes the object; the result has no newline.
    std::string_view finish();

private:
    void key(const char* k);
    void put(char c);
    void put(std::string_view s);
    char buf_[2048];
    size_t len_ = 0;
    size_t last_good_ = 0;
    bool overflow_ = false;
};

}  // namespace qv
