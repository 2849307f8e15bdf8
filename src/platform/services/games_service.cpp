// The games service slot and the no-service answer.
#include "platform/services/games_service.h"

namespace qv {

namespace {
// Holds one shared service pointer, not owned here, that install() replaces and current() reads.
// While it is null, calls land on a static local object that counts them and answers before
// returning.
GamesService* g_installed = nullptr;
}

const char* sign_in_status_name(SignInStatus s) {
    switch (s) {
        case SignInStatus::kSuccess: return "success";
        case SignInStatus::kCanceled: return "canceled";
        case SignInStatus::kNotAvailable: return "not available";
        case SignInStatus::kFailed: return "failed";
    }
    // Reached only when s holds a value outside the enumerators, since the switch returns for each
    // of them.
    return "failed";
}

GamesService& GamesService::current() {
    static NoGamesService none;
    return g_installed ? *g_installed : none;
}

void GamesService::install(GamesService* service) { g_installed = service; }

void NoGamesService::authenticate(SignInPrompt, std::function<void(SignInStatus)> done) {
    ++sign_ins;
    if (done) done(SignInStatus::kNotAvailable);
}

void NoGamesService::report_score(int64_t, std::string_view, std::function<void(bool)> done) {
    ++reports;
    if (done) done(false);
}

}  // namespace qv
