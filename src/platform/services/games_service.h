// The games service as the game talks to it: sign-in and leaderboards. A service calls
// back on the main thread only (one whose SDK answers elsewhere posts to the main-thread
// queue first). The local one here has no service behind it and says so.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

enum class SignInStatus : uint8_t { kSuccess, kCanceled, kNotAvailable, kFailed };
const char* sign_in_status_name(SignInStatus s);

// How a sign-in may ask the player.
enum class SignInPrompt : uint8_t {
    kOnce,    // shows the service's prompt until the player has dismissed it once
    kSilent,  // never shows anything
};

class GamesService {
public:
    virtual ~GamesService() = default;
    virtual void set_debug_logging(bool on) = 0;
    // Makes it the provider of the platform's social features (leaderboards).
    virtual void activate() = 0;
    // The answer arrives later, through `done`.
    virtual void authenticate(SignInPrompt prompt, std::function<void(SignInStatus)> done) = 0;
    virtual bool is_authenticated() const = 0;
    // `done` gets true when the service took the score.
    virtual void report_score(int64_t score, std::string_view leaderboard_id, std::function<void(bool)> done) = 0;
    // The service's screen of every leaderboard.
    virtual void show_leaderboards() = 0;

    // The one the app installed, or one that has no service at all.
    static GamesService& current();
    static void install(GamesService* service);
};

// No games service on this device: every sign-in answers kNotAvailable at once, reports
// fail, and nothing is shown. It keeps what was asked, for tests and the dump.
class NoGamesService final : public GamesService {
public:
    void set_debug_logging(bool on) override { debug_logging = on; }
    void activate() override { activated = true; }
    void authenticate(SignInPrompt prompt, std::function<void(SignInStatus)> done) override;
    bool is_authenticated() const override { return false; }
    void report_score(int64_t score, std::string_view leaderboard_id, std::function<void(bool)> done) override;
    void show_leaderboards() override { ++screens_shown; }

    bool debug_logging = false;
    bool activated = false;
    int sign_ins = 0;
    int reports = 0;
    int screens_shown = 0;
};

}  // namespace qv
