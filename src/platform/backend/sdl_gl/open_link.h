// Hands a link to whatever shows it outside the game: the desktop's opener, or a new
// browser tab in the web build.
#pragma once

#include <string>

namespace qv {

// False when that could not be started (no opener, a pop-up blocker).
bool open_link_outside(const std::string& url);

}  // namespace qv
