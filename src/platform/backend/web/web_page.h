// The page around the game: its address's arguments, the browser's rule that sound may
// only start after a gesture, and the signals the page shows (loading, first frame).
#pragma once

#include <string>
#include <vector>

namespace qv::web {

// The address's query as command-line words: "?seed=3&autopilot" gives
// {"--seed=3", "--autopilot"}.
std::vector<std::string> page_arguments();
// Whether the page came from this machine (127.0.0.1, localhost, [::1]).
bool served_from_loopback();
// Resumes the sound on the first tap, click or key (browsers start it suspended).
void unlock_audio_on_gesture();
// Loading progress for the page's cover, 0..1; 1 hides it.
void show_progress(double fraction);
// Puts a message on the page when the game cannot start.
void show_error(const std::string& message);

}  // namespace qv::web
