/*
 * Works out the program's folders and file paths from the environment, the account entry and
 * /proc/self/exe. `from_environment` gathers the raw values and passes them to `resolve`, which
 * applies the rules without touching the process, and the path helpers then append to the
 * resulting `Folders`. Nothing here creates a folder or checks that one exists.
 */
#include "panel_core/folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>
#include <vector>

#include "common/result.h"

namespace vellum_quills::folders {

namespace {

// Keeps unset (nullopt) apart from set but empty. The view points into the process environment, so
// it must be used before that variable is changed.
std::optional<std::string_view> environment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string_view(value);
}

bool usable(std::optional<std::string_view> value) { return value && !value->empty(); }

// A relative value is ignored like an unset one: with XDG_DATA_HOME=data and home /home/u, user
// data is /home/u/.local/share.
std::filesystem::path absolute_or(std::optional<std::string_view> variable, const std::filesystem::path& fallback) {
    if (usable(variable) && std::filesystem::path(*variable).is_absolute()) return std::filesystem::path(*variable);
    return fallback;
}

// The passwd entry's home folder; getpwuid_r so that no other thread's lookup can overwrite it.
std::optional<std::string> account_home() {
    // sysconf gives -1 when the system names no limit; the fixed size is used then.
    long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // A user without an entry is no error to getpwuid_r: it returns 0 and leaves `found` null.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_dir == nullptr)
        return std::nullopt;
    // Copied, because `pw_dir` points into `buffer`, which is gone after the return.
    return std::string(found->pw_dir);
}

}  // namespace

Result<Folders> resolve(std::optional<std::string_view> home_variable,
                        std::optional<std::string_view> account_home_folder,
                        std::optional<std::string_view> data_home_variable,
                        std::optional<std::string_view> state_home_variable) {
    std::filesystem::path home;
    if (usable(home_variable)) {
        home = *home_variable;
    } else if (usable(account_home_folder)) {
        home = *account_home_folder;
    } else {
        return fail("unknown path");
    }
    Folders folders;
    folders.user_data = absolute_or(data_home_variable, home / ".local" / "share");
    folders.state = absolute_or(state_home_variable, home / ".local" / "state");
    // Moved last, since both fallbacks above are built from `home`.
    folders.home = std::move(home);
    return folders;
}

Result<Folders> from_environment() {
    const std::optional<std::string_view> home_variable = environment("HOME");
    // The account is looked up only when HOME does not answer.
    std::optional<std::string> account;
    // `account` owns the text that `resolve` sees through a view, so it has to live until that
    // call returns.
    if (!usable(home_variable)) account = account_home();
    return resolve(home_variable, account ? std::optional<std::string_view>(*account) : std::nullopt,
                   environment("XDG_DATA_HOME"), environment("XDG_STATE_HOME"));
}

Result<std::filesystem::path> home_folder() {
    VQ_TRY_ASSIGN(auto folders, from_environment());
    return std::move(folders.home);
}

// `identifier` must be a relative name: joining an absolute path with `/` would discard the folder
// on the left.
std::filesystem::path application_data(const Folders& folders, std::string_view identifier) {
    return folders.user_data / identifier;
}

std::filesystem::path library_path(const Folders& folders, std::string_view identifier) {
    return application_data(folders, identifier) / "library.sqlite3";
}

std::filesystem::path log_path(const Folders& folders, std::string_view identifier) {
    return folders.state / identifier / "updater.jsonl";
}

std::filesystem::path normal_library_path(const Folders& folders) {
    return library_path(folders, NORMAL_IDENTIFIER);
}

Result<std::filesystem::path> current_executable() {
    // With an error code, read_symlink reports failure here instead of throwing.
    std::error_code code;
    std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", code);
    if (code) return fail(code.message());
    return executable;
}

}  // namespace vellum_quills::folders
