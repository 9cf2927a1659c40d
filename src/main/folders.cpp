/*
 * Works out the data and log folders as paths, without creating them or checking that they exist.
 * process_environment reads the process once into an Environment, and the other functions depend
 * on that struct alone. A missing home folder is passed up as the error of whichever function
 * needed it.
 */
#include "main/folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace vellum_quills {

namespace {

std::string variable(const char* name) {
    const char* value = std::getenv(name);
    // getenv returns null for an unset variable, and a string must not be built from null.
    return value != nullptr ? value : "";
}

// A relative XDG path such as "data" fails this test and is treated as if unset.
bool absolute(const std::string& path) {
    return !path.empty() && path.front() == '/';
}

}  // namespace

Environment process_environment() {
    Environment environment{variable("HOME"), variable("XDG_DATA_HOME"), variable("XDG_STATE_HOME"), {}};
    if (const passwd* account = getpwuid(getuid()); account != nullptr && account->pw_dir != nullptr) {
        // The passwd entry is storage that later lookups may overwrite, so the folder is copied at
        // once.
        environment.account_home = account->pw_dir;
    }
    return environment;
}

std::expected<std::filesystem::path, std::string> home_folder(const Environment& environment) {
    if (!environment.home.empty()) {
        return std::filesystem::path(environment.home);
    }
    if (!environment.account_home.empty()) {
        return std::filesystem::path(environment.account_home);
    }
    return std::unexpected(std::string(unknown_path));
}

std::expected<std::filesystem::path, std::string> user_data_folder(const Environment& environment) {
    if (absolute(environment.xdg_data_home)) {
        return std::filesystem::path(environment.xdg_data_home);
    }
    auto home = home_folder(environment);
    if (!home) {
        return std::unexpected(home.error());
    }
    return *home / ".local" / "share";
}

std::expected<std::filesystem::path, std::string> application_data_folder(const Environment& environment,
                                                                          const std::string& identifier) {
    auto data = user_data_folder(environment);
    if (!data) {
        return std::unexpected(data.error());
    }
    // `identifier` has to be relative: joining a path that starts with '/' would discard the data
    // folder.
    return *data / identifier;
}

std::expected<std::filesystem::path, std::string> log_folder(const Environment& environment,
                                                            const std::string& identifier) {
    if (absolute(environment.xdg_state_home)) {
        return std::filesystem::path(environment.xdg_state_home) / identifier;
    }
    auto home = home_folder(environment);
    if (!home) {
        return std::unexpected(home.error());
    }
    // With home /home/a and identifier "x" this gives /home/a/.local/state/x.
    return *home / ".local" / "state" / identifier;
}

}  // namespace vellum_quills
