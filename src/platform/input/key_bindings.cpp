// Key bindings: defaults, file parsing, lookup.
#include "platform/input/key_bindings.h"

#include <cctype>
#include <fstream>
#include <sstream>

#include "platform/core/log.h"

namespace qv {

namespace {
// Keeps a flat list of pairs, game key and physical key, in which either side may repeat. The
// constructor fills it from a table, parse replaces the entries of the game keys a text names, and
// keys_for scans it for a physical key. Physical names go through normalise both when stored and
// when looked up, so the comparison can be exact. default_file_text writes the list in the form
// that parse reads back.
std::string lower(std::string_view s) {
    std::string o(s);
    for (char& c : o) c = char(std::tolower((unsigned char)c));
    return o;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace((unsigned char)s.front())) s.remove_prefix(1);
    while (!s.empty() && std::isspace((unsigned char)s.back())) s.remove_suffix(1);
    return s;
}

// Physical key names may hold spaces ("Left Alt"); in the file they are written with
// underscores and compared that way.
std::string normalise(std::string_view s) {
    std::string o = lower(trim(s));
    for (char& c : o)
        if (c == ' ') c = '_';
    return o;
}

struct Default {
    Key key;
    const char* physical;
};
// One physical key may drive several game keys: W gives both kUp and kW, so rebinding one of them
// leaves the other in place.
constexpr Default kDefaults[] = {
    {Key::kUp, "Up"}, {Key::kUp, "W"}, {Key::kDown, "Down"}, {Key::kDown, "S"},
    {Key::kLeft, "Left"}, {Key::kLeft, "A"}, {Key::kRight, "Right"}, {Key::kRight, "D"},
    {Key::kW, "W"}, {Key::kA, "A"}, {Key::kS, "S"}, {Key::kD, "D"},
    {Key::kC, "C"}, {Key::kP, "P"}, {Key::kM, "M"},
    {Key::kEscape, "Escape"}, {Key::kEscape, "AC_Back"}, {Key::kSpace, "Space"},
    {Key::kEnter, "Return"}, {Key::kEnter, "Keypad_Enter"}, {Key::kTab, "Tab"},
    {Key::kBackspace, "Backspace"}, {Key::kF11, "F11"}, {Key::kLeftAlt, "Left_Alt"},
};
}  // namespace

KeyBindings::KeyBindings() {
    for (const Default& d : kDefaults) bindings_.push_back({d.key, normalise(d.physical)});
}

int KeyBindings::parse(std::string_view text, const std::string& source) {
    int bad = 0, line_no = 0;
    std::vector<Binding> parsed;
    std::vector<Key> rebound;
    std::istringstream in{std::string(text)};
    std::string line;
    while (std::getline(in, line)) {
        ++line_no;
        std::string_view l = line;
        // Everything from the first '#' is dropped, so that character cannot be part of a binding.
        if (size_t h = l.find('#'); h != std::string_view::npos) l = l.substr(0, h);
        l = trim(l);
        if (l.empty()) continue;
        size_t eq = l.find('=');
        // A missing '=' and an unknown game key both end up as kNone and count as one bad line.
        Key k = eq == std::string_view::npos ? Key::kNone : key_from_name(trim(l.substr(0, eq)));
        if (k == Key::kNone) {
            debug_log("%s line %d: expected 'gamekey = physical keys'", source.c_str(), line_no);
            ++bad;
            continue;
        }
        // Recorded even when no physical key follows, so "up =" leaves kUp with no keys at all.
        // Two lines for the same game key add up, since old entries are removed only after the
        // whole text is read.
        rebound.push_back(k);
        std::istringstream keys{std::string(l.substr(eq + 1))};
        std::string phys;
        while (keys >> phys) parsed.push_back({k, normalise(phys)});
    }
    // A game key named in the file takes exactly the file's physical keys.
    std::vector<Binding> kept;
    // With "up = I", the pairs kUp/up and kUp/w go and kUp/i is appended, while kW/w stays.
    for (const Binding& b : bindings_) {
        bool replaced = false;
        for (Key k : rebound) replaced |= (k == b.key);
        if (!replaced) kept.push_back(b);
    }
    kept.insert(kept.end(), parsed.begin(), parsed.end());
    bindings_ = std::move(kept);
    return bad;
}

bool KeyBindings::load(const std::string& path) {
    std::ifstream f(path);
    // With no file to open, the bindings stay as they are and are written out as a starting point
    // for editing.
    if (!f) {
        std::ofstream out(path);
        if (out) out << default_file_text();
        return true;
    }
    std::ostringstream ss;
    ss << f.rdbuf();
    parse(ss.str(), path);
    return true;
}

// Appends to out without clearing it, in list order: with the defaults, "W" adds kUp and then kW.
void KeyBindings::keys_for(std::string_view physical, std::vector<Key>& out) const {
    std::string p = normalise(physical);
    for (const Binding& b : bindings_)
        if (b.physical == p) out.push_back(b.key);
}

std::string KeyBindings::default_file_text() const {
    std::string s =
        "# Quorvel key bindings: game key = physical keys (names as the keyboard reports them,\n"
        "# spaces written as _). A game key listed here takes exactly these keys.\n";
    for (size_t k = 1; k < size_t(Key::kCount); ++k) {
        std::string line;
        for (const Binding& b : bindings_)
            if (size_t(b.key) == k) line += " " + b.physical;
        // Each entry in line brings its own leading space, giving "up = up w". Game keys with no
        // binding are left out, so reading the file back does not touch them.
        if (!line.empty()) s += std::string(key_name(Key(k))) + " =" + line + "\n";
    }
    return s;
}

}  // namespace qv
