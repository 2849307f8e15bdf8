// The command line of quorvel.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qv {

struct Options {
    bool headless = false;
    double dt = 1.0 / 60.0;       // headless frame time
    double seconds = -1;          // stop after this much unscaled time; < 0 runs on
    uint64_t seed = 0;
    bool seed_given = false;
    std::string script;
    std::string dump;
    std::string trace;
    std::string data_dir;
    std::string screenshot;
    std::string export_sounds;
    std::vector<std::pair<std::string, int32_t>> prefs;
    std::string clock;  // "YYYY-MM-DDTHH:MM:SS": the local clock starts there and runs on
    int car = -1;
    bool mute = false;
    bool autopilot = false;
    int runs = 0;                 // with the autopilot: quit after this many runs; 0 runs on
    bool invincible = false;      // the car cannot die (demos, tests of the road)
    bool play = false;            // start a run as soon as the menu is up
    bool floopy = false;       // the menu opens at the Floopy arcade
    int floopy_bot = 0;        // a bot plays this many Floopy games, prints the scores and quits
    int width = 1280, height = 720;
    bool size_given = false;  // --size: the window keeps it
    bool fullscreen = false;
    bool realtime = false;        // headless frames paced at real time (for talking to a running game)
    std::string player;           // signs in to the local games service as this name
    bool sign_in_prompt = false;  // headless: the games service's name prompt shows (it does in a window)
    std::string config_url;       // remote configuration address, over the build's setting
    bool push = false;            // --push TITLE BODY: hand a message to the running game and exit
    std::string push_title, push_body;
    bool help = false;
    bool version = false;
};

// False with a message for bad input; the caller exits with code 2.
bool parse_options(int argc, const char* const* argv, Options& out, std::string& error);
const char* usage_text();

// Whether a word of a web page's address ("--seed=3") may become an option. Anyone can
// send a link, so off the loopback only what changes the ride and nothing stored (seed,
// car, autopilot, mute); a page served from this machine takes every option, as the
// command line does.
bool address_option_allowed(const std::string& word, bool loopback);

}  // namespace qv
