// A strict reader for one JSON object of plain values: string keys to strings, numbers or
// booleans. Anything else (nesting, null, arrays, trailing text, bad escapes, invalid UTF-8,
// a key twice) is refused whole, with the reason and the byte where it went wrong.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <variant>

namespace qv {

using FlatValue = std::variant<std::string, double, bool>;
using FlatObject = std::map<std::string, FlatValue, std::less<>>;

// True with the object in `out`; false with one line in `error` (out left empty).
bool parse_flat_json(std::string_view text, FlatObject& out, std::string& error);

}  // namespace qv
