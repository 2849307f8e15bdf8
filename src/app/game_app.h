// The whole game assembled: storage, engine, input, drawing, physics, animation, interface
// and sound, with the scenes registered. run_app drives it from the command line; tests and
// benchmarks step it frame by frame. One at a time per process.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "app/options.h"

namespace qv {

class Engine;
class FloopyBot;
class Input;
class RenderSystem;
class SoundSet;

class GameApp {
public:
    GameApp();
    ~GameApp();
    GameApp(const GameApp&) = delete;
    GameApp& operator=(const GameApp&) = delete;

    // Opens everything the options ask for and loads scene 0. False with a message for
    // bad input (the caller exits with 2).
    bool start(const Options& options, std::string& error);
    // start() in steps, for a host that must hand control back every frame (the
    // browser): open() makes everything but the sounds and the scenes; make_sounds()
    // synthesizes for about `budget_ms` and is true once the set is whole; begin() then
    // registers the scenes and loads scene 0.
    bool open(const Options& options, std::string& error);
    bool make_sounds(double budget_ms);
    void begin();
    // Centre of the active control called `name` as fractions of the screen from the top
    // left, as a script's taps take them; false when no such control shows.
    bool locate(std::string_view name, float& fx, float& fy);
    // One frame of `dt` unscaled seconds; `capture` saves it to that file at its end.
    void frame(double dt, const std::string& capture = {});
    // Until the script quits, the time runs out or a signal arrives; real time in a window.
    void run();
    // Writes --dump's object; false if the file cannot be written.
    bool write_dump(const std::string& path);

    Engine& engine();
    Input& input();
    RenderSystem& render();
    const SoundSet& sounds() const;
    // The bot of --floopy-bot, if one plays.
    const FloopyBot* floopy_bot() const;

private:
    struct Parts;
    std::unique_ptr<Parts> p_;
    Options opt_;
};

}  // namespace qv
