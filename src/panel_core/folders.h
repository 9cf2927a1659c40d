#pragma once

// Where the desktop program keeps its files, following the XDG base directory rules:
//   home         $HOME when set and not empty, else the account's passwd entry
//   user data    $XDG_DATA_HOME when absolute, else <home>/.local/share
//   state        $XDG_STATE_HOME when absolute, else <home>/.local/state
//   library      <user data>/<identifier>/library.sqlite3
//   log          <state>/<identifier>/updater.jsonl

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace vellum_quills::folders {

// The identifier of the normal build, whose library a testing build copies when it has none.
inline constexpr std::string_view NORMAL_IDENTIFIER = "local.vellum-quill";

struct Folders {
    std::filesystem::path home;
    std::filesystem::path user_data;
    std::filesystem::path state;
};

// The rules on given values, for tests: `home_variable` is $HOME, `account_home` the passwd entry's
// folder; an absent or empty value counts as unset. Fails with "unknown path" without a home.
[[nodiscard]] Result<Folders> resolve(std::optional<std::string_view> home_variable,
                                      std::optional<std::string_view> account_home,
                                      std::optional<std::string_view> data_home_variable,
                                      std::optional<std::string_view> state_home_variable);

// The rules on this process's environment and account.
[[nodiscard]] Result<Folders> from_environment();

// The home folder alone, as `install_agent_skill` and the skill refresh need it.
[[nodiscard]] Result<std::filesystem::path> home_folder();

[[nodiscard]] std::filesystem::path application_data(const Folders& folders, std::string_view identifier);
[[nodiscard]] std::filesystem::path library_path(const Folders& folders, std::string_view identifier);
[[nodiscard]] std::filesystem::path log_path(const Folders& folders, std::string_view identifier);
// The normal build's library, which the testing build copies when it has no library of its own.
[[nodiscard]] std::filesystem::path normal_library_path(const Folders& folders);

// The running executable, from /proc/self/exe; fails with the system's text.
[[nodiscard]] Result<std::filesystem::path> current_executable();

}  // namespace vellum_quills::folders
