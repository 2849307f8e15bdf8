// Command-line parsing: --name value or --name=value; anything unknown is an error.
#include "app/options.h"

#include "platform/services/local_clock.h"

#include <charconv>
#include <cstdlib>
#include <string_view>

namespace qv {

// Turns argv into an Options in one pass from left to right, stopping at the first bad word with a
// message in `error`. An option that takes a value pulls it through a shared lambda and checks it
// before writing its field, so a repeated option replaces the earlier value, except --pref, which
// adds to a list. A rule that joins two options waits until the loop has ended. The help text is a
// separate literal the parser never reads, so a new option has to be added in both places. The
// last function filters option words that come from a web page's address.
const char* usage_text() {
    return "usage: quorvel [options]\n"
           "  --headless            no window and no sound device; fixed frame time, full speed\n"
           "  --dt SECONDS          headless frame time (default 0.016667)\n"
           "  --seconds N           stop after N seconds of unscaled game time\n"
           "  --seed N              fix every random draw\n"
           "  --script FILE         play timed inputs from FILE (see README)\n"
           "  --dump FILE           write the game's state as JSON at exit\n"
           "  --trace FILE          write notable events as JSON lines\n"
           "  --data-dir DIR        the persistent data folder\n"
           "  --pref KEY=VALUE      set a preference before the game starts (repeatable)\n"
           "  --car N               the car every run drives, whatever the garage selected (0-9)\n"
           "  --play                start a run as soon as the menu is up\n"
           "  --clock YYYY-MM-DDTHH:MM:SS  start the local clock there (it then runs on)\n"
           "  --screenshot FILE     save one frame at the end of the run (PNG or JPEG)\n"
           "  --size WxH            window size (default 1280x720)\n"
           "  --fullscreen          start in full screen\n"
           "  --mute                no sound\n"
           "  --autopilot           a bot presses play in the menu, drives, and restarts after each death\n"
           "  --runs N              with --autopilot: quit after N runs, one JSON line each\n"
           "  --invincible          the car cannot die\n"
           "  --floopy              the menu opens at the Floopy arcade\n"
           "  --floopy-bot N        a bot plays N Floopy games, prints the scores and quits\n"
           "  --export-sounds DIR   write every sound clip as WAV and exit\n"
           "  --realtime            headless, but paced at real time\n"
           "  --player NAME         sign in to the games service as NAME\n"
           "  --sign-in-prompt      headless: ask for the player name as a window does\n"
           "  --config-url URL      where the remote configuration is fetched from\n"
           "  --push TITLE BODY     hand a push message to the running game and exit\n"
           "  --version, --help\n";
}

namespace {
// Succeeds only when the whole text is one decimal integer that fits. from_chars skips no spaces
// and takes no plus sign, so "12x", " 12" and "+12" fail, while "-5" passes and is left to the
// caller's range check. On failure `v` may stay unset, so callers test the result before reading
// it.
bool parse_int(std::string_view s, long long& v) {
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && !s.empty();
}
// strtod needs a terminating zero, which a string_view does not promise, hence the copy. It must
// stop at the copy's end, so "0.5s" fails. It also reads "nan", which the caller's range check has
// to turn away.
bool parse_num(std::string_view s, double& v) {
    std::string t(s);
    char* end = nullptr;
    v = std::strtod(t.c_str(), &end);
    return !t.empty() && end && *end == 0;
}
}  // namespace

// Fields set by words before a failing one stay set, so `o` is meant for use only after true.
bool parse_options(int argc, const char* const* argv, Options& o, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        std::string_view name = arg, inline_value;
        bool has_inline = false;
        // Splits at the first '=' only, so "--pref=coins=5" gives the name "--pref" and the value
        // "coins=5". A word without the leading dashes stays whole.
        if (size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string_view::npos) {
            name = arg.substr(0, eq);
            inline_value = arg.substr(eq + 1);
            has_inline = true;
        }
        // Without an inline value this takes the next word and moves `i` past it, so the loop does
        // not read it as an option. The word is taken whatever it looks like: "--seed -1" reaches
        // the range check. An inline value may be empty.
        auto value = [&](std::string_view& v) {
            if (has_inline) {
                v = inline_value;
                return true;
            }
            if (i + 1 >= argc) {
                error = std::string(name) + " needs a value";
                return false;
            }
            v = argv[++i];
            return true;
        };
        // Refuses "--mute=0", which would otherwise switch on what it seems to switch off.
        auto flag = [&]() {
            if (has_inline) {
                error = std::string(name) + " takes no value";
                return false;
            }
            return true;
        };
        std::string_view v;
        if (name == "--headless") {
            if (!flag()) return false;
            o.headless = true;
        } else if (name == "--mute") {
            if (!flag()) return false;
            o.mute = true;
        } else if (name == "--autopilot") {
            if (!flag()) return false;
            o.autopilot = true;
        } else if (name == "--realtime") {
            if (!flag()) return false;
            o.realtime = true;
        } else if (name == "--sign-in-prompt") {
            if (!flag()) return false;
            o.sign_in_prompt = true;
        } else if (name == "--player" || name == "--config-url") {
            if (!value(v)) return false;
            if (v.empty()) {
                error = std::string(name) + " needs a value";
                return false;
            }
            (name == "--player" ? o.player : o.config_url) = std::string(v);
        } else if (name == "--push") {
            // The one option with two values, so it bypasses value() and has no inline form. With
            // argc 4 and `i` 1, words 2 and 3 exist and 1 + 2 < 4 passes; with argc 3 it fails.
            if (has_inline || i + 2 >= argc) {
                error = "--push needs a title and a body: --push TITLE BODY";
                return false;
            }
            o.push = true;
            o.push_title = argv[++i];
            o.push_body = argv[++i];
        } else if (name == "--invincible") {
            if (!flag()) return false;
            o.invincible = true;
        } else if (name == "--runs") {
            long long n;
            if (!value(v)) return false;
            // The order matters: `n` has no value until parse_int succeeds. The upper bound also
            // keeps the cast to int exact. 0 is refused here, though it is the field's default for
            // running on.
            if (!parse_int(v, n) || n < 1 || n > 1000000) {
                error = "--runs: expected a number of runs, got '" + std::string(v) + "'";
                return false;
            }
            o.runs = int(n);
        } else if (name == "--play") {
            if (!flag()) return false;
            o.play = true;
        } else if (name == "--floopy") {
            if (!flag()) return false;
            o.floopy = true;
        } else if (name == "--fullscreen") {
            if (!flag()) return false;
            o.fullscreen = true;
        } else if (name == "--help" || name == "-h") {
            // Parsing goes on, so a bad word later on the line still ends in an error instead of
            // the help.
            o.help = true;
        } else if (name == "--version") {
            o.version = true;
        } else if (name == "--dt" || name == "--seconds") {
            double d;
            if (!value(v)) return false;
            // Written as !(d > 0) and not d <= 0 because every comparison with NaN is false, and
            // this form refuses it. Only --dt has an upper limit, one second a frame.
            if (!parse_num(v, d) || !(d > 0) || (name == "--dt" && d > 1.0)) {
                error = std::string(name) + ": expected a positive number of seconds, got '" + std::string(v) + "'";
                return false;
            }
            if (name == "--dt")
                o.dt = d;
            else
                o.seconds = d;
        } else if (name == "--seed") {
            long long s;
            if (!value(v)) return false;
            if (!parse_int(v, s) || s < 0) {
                error = "--seed: expected a whole number, got '" + std::string(v) + "'";
                return false;
            }
            o.seed = uint64_t(s);
            // Tells an explicit "--seed 0" from the default, which is 0 as well.
            o.seed_given = true;
        } else if (name == "--car") {
            long long c;
            if (!value(v)) return false;
            if (!parse_int(v, c) || c < 0 || c > 99) {
                error = "--car: expected a car number, got '" + std::string(v) + "'";
                return false;
            }
            o.car = int(c);
        } else if (name == "--floopy-bot") {
            long long n;
            if (!value(v)) return false;
            if (!parse_int(v, n) || n < 1 || n > 10000) {
                error = "--floopy-bot: expected a number of games, got '" + std::string(v) + "'";
                return false;
            }
            o.floopy_bot = int(n);
            // The bot's games are in the arcade, so this implies --floopy.
            o.floopy = true;
        } else if (name == "--size") {
            if (!value(v)) return false;
            size_t x = v.find('x');
            long long w, h;
            // The test for a missing 'x' comes first, as both substr calls rely on its position.
            // "1280x720" splits at 4 into 1280 and 720; "800x600x2" fails because "600x2" is no
            // integer.
            if (x == std::string_view::npos || !parse_int(v.substr(0, x), w) || !parse_int(v.substr(x + 1), h) ||
                w < 64 || h < 64 || w > 16384 || h > 16384) {
                error = "--size: expected WIDTHxHEIGHT, got '" + std::string(v) + "'";
                return false;
            }
            o.width = int(w);
            o.height = int(h);
            o.size_given = true;
        } else if (name == "--pref") {
            if (!value(v)) return false;
            size_t eq = v.find('=');
            long long n;
            // An empty key is refused, and so is "coins=", whose number part is empty. The bounds
            // make the narrowing to int32_t exact.
            if (eq == std::string_view::npos || eq == 0 || !parse_int(v.substr(eq + 1), n) ||
                n < INT32_MIN || n > INT32_MAX) {
                error = "--pref: expected KEY=INTEGER, got '" + std::string(v) + "'";
                return false;
            }
            o.prefs.emplace_back(std::string(v.substr(0, eq)), int32_t(n));
        } else if (name == "--clock") {
            if (!value(v)) return false;
            // Parsed only to report a bad time here; `t` is dropped and the text itself is stored.
            LocalDateTime t;
            if (!parse_local_date_time(v, t)) {
                error = "--clock: expected a local time YYYY-MM-DDTHH:MM:SS, got '" + std::string(v) + "'";
                return false;
            }
            o.clock = std::string(v);
        } else if (name == "--script" || name == "--dump" || name == "--trace" || name == "--data-dir" ||
                   name == "--screenshot" || name == "--export-sounds") {
            if (!value(v)) return false;
            // An empty name would look the same as the option not being given, since these fields
            // start out empty.
            if (v.empty()) {
                error = std::string(name) + " needs a file or folder name";
                return false;
            }
            std::string s(v);
            if (name == "--script") o.script = s;
            else if (name == "--dump") o.dump = s;
            else if (name == "--trace") o.trace = s;
            else if (name == "--data-dir") o.data_dir = s;
            else if (name == "--screenshot") o.screenshot = s;
            else o.export_sounds = s;
        } else {
            // Quotes the whole word, with any "=value" part, and catches stray words that are not
            // options too.
            error = "unknown option '" + std::string(arg) + "'";
            return false;
        }
    }
    // Checked after the loop so that --runs may come before --autopilot.
    if (o.runs > 0 && !o.autopilot) {
        error = "--runs needs --autopilot";
        return false;
    }
    return true;
}

bool address_option_allowed(const std::string& word, bool loopback) {
    if (loopback) return true;
    // Without '=' find returns npos and substr keeps the whole word, so "--mute" and "--seed=3"
    // both work. The name must match exactly, and the value is not looked at here.
    const std::string name = word.substr(0, word.find('='));
    for (const char* ok : {"--seed", "--car", "--autopilot", "--mute"})
        if (name == ok) return true;
    return false;
}

}  // namespace qv
