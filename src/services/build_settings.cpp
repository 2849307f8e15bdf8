// Build settings. Each value can be given when configuring, for example
//   cmake -DQV_ADVERT_APP_KEY=<48 hex digits> -DQV_STORE_PAGE=https://... build
// The example.org addresses are reserved for documentation: a build without its own
// pages opens a harmless page rather than somebody else's.
#include "services/build_settings.h"

#ifndef QV_ADVERT_APP_KEY
// Supplies each build setting as a string: a macro given by the build wins, otherwise the default
// here is used, and one small function per setting hands it out. Callers see only the functions,
// so changing a value means rebuilding this file alone.
#define QV_ADVERT_APP_KEY "000000000000000000000000000000000000000000000000"
#endif
#ifndef QV_LEADERBOARD_BEST_DRIVERS
#define QV_LEADERBOARD_BEST_DRIVERS "quorvel.best_drivers"
#endif
#ifndef QV_LEADERBOARD_KINGS_OF_FLIPPY_CAR
#define QV_LEADERBOARD_KINGS_OF_FLIPPY_CAR "quorvel.kings_of_flippy_car"
#endif
#ifndef QV_STORE_PAGE
#define QV_STORE_PAGE "https://quorvel.example.org/"
#endif
#ifndef QV_DEVELOPER_PAGE
#define QV_DEVELOPER_PAGE "https://quorvel.example.org/games"
#endif
#ifndef QV_SHARE_STORE_LINK
// Follows the store page unless set itself: a build that defines only QV_STORE_PAGE as X gets X
// from both store_page() and share_store_link().
#define QV_SHARE_STORE_LINK QV_STORE_PAGE
#endif
#ifndef QV_FACEBOOK_PAGE
#define QV_FACEBOOK_PAGE "https://quorvel.example.org/facebook"
#endif
#ifndef QV_TWITTER_PAGE
#define QV_TWITTER_PAGE "https://quorvel.example.org/twitter"
#endif
#ifndef QV_YOUTUBE_PAGE
#define QV_YOUTUBE_PAGE "https://quorvel.example.org/youtube"
#endif
#ifndef QV_INSTAGRAM_PAGE
#define QV_INSTAGRAM_PAGE "https://quorvel.example.org/instagram"
#endif
#ifndef QV_FEEDBACK_MAIL
#define QV_FEEDBACK_MAIL "feedback@quorvel.example.org"
#endif
#ifndef QV_CONNECTIVITY_PAGE
#define QV_CONNECTIVITY_PAGE "https://www.example.com/"
#endif

#ifndef QV_REMOTE_CONFIG_URL
#define QV_REMOTE_CONFIG_URL ""
#endif

namespace qv::build_settings {

// The view points at a string literal, which lives as long as the program, so callers may keep it.
// The same holds for the other getters as long as their macros expand to literals.
std::string_view advert_app_key() { return QV_ADVERT_APP_KEY; }

// Checks the form only: exactly 48 characters, each 0-9, a-f or A-F. An empty key or one of 47
// digits fails on length, and a single 'g' fails in the loop.
bool is_valid_advert_key(std::string_view key) {
    if (key.size() != 48) return false;
    for (char c : key)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

std::string_view leaderboard_best_drivers() { return QV_LEADERBOARD_BEST_DRIVERS; }
std::string_view leaderboard_kings_of_flippy_car() { return QV_LEADERBOARD_KINGS_OF_FLIPPY_CAR; }
std::string_view store_page() { return QV_STORE_PAGE; }
std::string_view developer_page() { return QV_DEVELOPER_PAGE; }
std::string_view share_store_link() { return QV_SHARE_STORE_LINK; }
std::string_view facebook_page() { return QV_FACEBOOK_PAGE; }
std::string_view twitter_page() { return QV_TWITTER_PAGE; }
std::string_view youtube_page() { return QV_YOUTUBE_PAGE; }
std::string_view instagram_page() { return QV_INSTAGRAM_PAGE; }
std::string_view feedback_mail() { return QV_FEEDBACK_MAIL; }
std::string_view connectivity_page() { return QV_CONNECTIVITY_PAGE; }
std::string_view remote_config_url() { return QV_REMOTE_CONFIG_URL; }

}  // namespace qv::build_settings
