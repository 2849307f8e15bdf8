// The app's persistent data folder: $XDG_DATA_HOME/quorvel, ~/.local/share/quorvel or --data-dir.
#pragma once

#include <string>

namespace qv {

// The folder to use: `override_dir` if given, else the XDG default.
std::string default_data_folder(const std::string& override_dir = {});
// Creates the folder if needed; false with a reason when it is not a folder or cannot be
// made. One that cannot be written is no error: saves then fail and the game says so.
bool prepare_data_folder(const std::string& dir, std::string& error);

// The folder chosen at start-up (no trailing slash); the game appends "/Coins.pepe" and so on.
const std::string& persistent_data_path();
void set_persistent_data_path(const std::string& dir);

}  // namespace qv
