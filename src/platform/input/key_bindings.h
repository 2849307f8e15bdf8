// Which physical keys produce which of the game's key codes. Defaults let both the
// arrows and W/A/D drive; a small text file in the data folder can change them.
//   # game key = physical keys (key names as the keyboard layer reports them)
//   up = Up W
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/input/input.h"

namespace qv {

class KeyBindings {
public:
    KeyBindings();  // the defaults

    // Reads `path` over the defaults; writes a commented default file if there is none.
    // A bad line is skipped with a log line naming it; false only if the file is unreadable.
    bool load(const std::string& path);
    // Parses text over the current bindings; returns the number of bad lines.
    int parse(std::string_view text, const std::string& source_name);

    // Game keys produced by the physical key named `physical` (case-insensitive).
    void keys_for(std::string_view physical, std::vector<Key>& out) const;
    std::string default_file_text() const;

private:
    struct Binding {
        Key key;
        std::string physical;  // lower case
    };
    std::vector<Binding> bindings_;
};

}  // namespace qv
