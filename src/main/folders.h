#pragma once
// The folders of the desktop program, after the XDG base directory rules.

#include <expected>
#include <filesystem>
#include <string>

namespace vellum_quills {

// Where the environment is read from; tests pass their own.
struct Environment {
    std::string home;             // $HOME, empty when unset
    std::string xdg_data_home;    // $XDG_DATA_HOME, empty when unset
    std::string xdg_state_home;   // $XDG_STATE_HOME, empty when unset
    std::string account_home;     // the account's passwd entry, empty when there is none
};

[[nodiscard]] Environment process_environment();

inline constexpr const char* unknown_path = "unknown path";

// $HOME when set and not empty, else the account's home folder; "unknown path" when neither is known.
[[nodiscard]] std::expected<std::filesystem::path, std::string> home_folder(const Environment& environment);
// $XDG_DATA_HOME when absolute, else <home>/.local/share.
[[nodiscard]] std::expected<std::filesystem::path, std::string> user_data_folder(const Environment& environment);
// <user data>/<identifier>: the library file lives here.
[[nodiscard]] std::expected<std::filesystem::path, std::string> application_data_folder(
    const Environment& environment, const std::string& identifier);
// ($XDG_STATE_HOME when absolute, else <home>/.local/state)/<identifier>: the diagnostics log.
[[nodiscard]] std::expected<std::filesystem::path, std::string> log_folder(const Environment& environment,
                                                                          const std::string& identifier);

}  // namespace vellum_quills
