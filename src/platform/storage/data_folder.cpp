// Data folder resolution and checks.
#include "platform/storage/data_folder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace qv {

namespace {
std::string g_path;
}

std::string default_data_folder(const std::string& override_dir) {
    if (!override_dir.empty()) return override_dir;
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/quorvel";
    if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.local/share/quorvel";
    return "./quorvel-data";
}

bool prepare_data_folder(const std::string& dir, std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec && !std::filesystem::is_directory(dir)) {
        error = "cannot create the data folder " + dir + ": " + ec.message();
        return false;
    }
    if (!std::filesystem::is_directory(dir)) {
        error = "the data folder " + dir + " is not a folder";
        return false;
    }
    // A folder we cannot write is no reason to stop: the game plays on and says it cannot save.
    return true;
}

const std::string& persistent_data_path() { return g_path; }
void set_persistent_data_path(const std::string& dir) {
    g_path = dir;
    while (g_path.size() > 1 && g_path.back() == '/') g_path.pop_back();
}

}  // namespace qv
