// The build's settings: the advertising key, leaderboard identifiers and every address the
// game opens or fetches. One place, filled in by the build (CMake cache variables named
// in build_settings.cpp); the defaults are this project's own and open nothing harmful.
#pragma once

#include <string_view>

namespace qv::build_settings {

// The advertising service's application key: 48 hexadecimal digits.
std::string_view advert_app_key();
bool is_valid_advert_key(std::string_view key);

std::string_view leaderboard_best_drivers();
std::string_view leaderboard_kings_of_flippy_car();

std::string_view store_page();       // the game's own page on the store (rating)
std::string_view developer_page();   // the maker's page on the store (more games)
std::string_view share_store_link(); // placed in the share text
std::string_view facebook_page();
std::string_view twitter_page();
std::string_view youtube_page();
std::string_view instagram_page();
std::string_view feedback_mail();       // the address feedback mails go to
std::string_view connectivity_page();   // a well-known public page, fetched to test the network
// Where the remote configuration (one JSON object) is fetched from; empty: nowhere.
std::string_view remote_config_url();

}  // namespace qv::build_settings
