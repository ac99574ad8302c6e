/*
 * Decides which directory holds the registry tree. A directory set by the program wins; otherwise
 * each call works out the default afresh from the environment, with the password database as the
 * last source for the home folder. A mutex guards the chosen directory, and readers receive a copy
 * of it.
 */
#include "platform/portable/registry_root.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>

namespace velmora::kest::portable {
namespace {

std::mutex rootMutex;
std::string& ChosenRoot() {
    static auto* root = new std::string;  // never destroyed: used until exit
    return *root;
}

std::string DefaultRoot() {
    // XDG base directories ignore relative values.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && config[0] == '/')
        return std::string(config) + "/kest-camera/registry";
    std::string home;
    if (const char* variable = std::getenv("HOME"); variable != nullptr && variable[0] == '/') {
        home = variable;
    } else {
        passwd entry{};
        passwd* found = nullptr;
        char buffer[4096];
        // The strings in `entry` point into `buffer`, so the path is copied into `home` before
        // both go out of scope.
        if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr &&
            entry.pw_dir != nullptr && entry.pw_dir[0] == '/')
            home = entry.pw_dir;
    }
    if (home.empty())
        return {};
    return home + "/.config/kest-camera/registry";
}

}  // namespace

void SetRegistryRoot(std::string directory) {
    std::lock_guard lock(rootMutex);
    ChosenRoot() = std::move(directory);
}

std::string RegistryRoot() {
    {
        std::lock_guard lock(rootMutex);
        if (!ChosenRoot().empty())
            return ChosenRoot();
    }
    return DefaultRoot();
}

}  // namespace velmora::kest::portable
