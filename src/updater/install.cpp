#include "updater/install.h"

#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "common/posix_io.h"

namespace vellum_quills::updater {
namespace {

std::string system_error_text(int error) { return std::strerror(error); }

// Removes the half-written file and hands the error on. The message already holds the failed step's
// error text, taken before close and unlink could change errno.
std::unexpected<Error> abandon(const std::string& temporary, int descriptor, std::string message) {
    if (descriptor >= 0) ::close(descriptor);
    ::unlink(temporary.c_str());
    return fail(std::move(message));
}

}  // namespace

Result<void> install_executable(const std::filesystem::path& installed,
                                std::span<const std::byte> contents) {
    struct stat current {};
    if (::stat(installed.c_str(), &current) != 0) {
        return fail(
            fmt::format("The installed program {} cannot be found: {}", installed.string(), system_error_text(errno)));
    }
    if (!S_ISREG(current.st_mode)) {
        return fail(fmt::format("The installed program {} is not a file.", installed.string()));
    }
    auto folder = installed.parent_path();
    if (folder.empty()) folder = ".";

    // The new file must live in the same folder: a rename is only atomic within one file system.
    std::string temporary = (folder / fmt::format(".{}.update-XXXXXX", installed.filename().string())).string();
    std::vector<char> template_name(temporary.begin(), temporary.end());
    template_name.push_back('\0');
    int descriptor = ::mkostemp(template_name.data(), O_CLOEXEC);
    if (descriptor < 0) {
        return fail(fmt::format("The update cannot be installed: the folder {} cannot be written to ({}).",
                                           folder.string(), system_error_text(errno)));
    }
    temporary.assign(template_name.data());

    std::string failure;
    if (::fchmod(descriptor, current.st_mode & 07777) != 0) {
        failure = system_error_text(errno);
    } else if (auto written = write_all(descriptor, contents); !written) {
        failure = written.error().to_string();
    } else if (::fsync(descriptor) != 0) {
        failure = system_error_text(errno);
    }
    if (!failure.empty()) {
        return abandon(temporary, descriptor,
                       fmt::format("The update could not be written to {}: {}", folder.string(), failure));
    }
    if (::close(descriptor) != 0) {
        int error = errno;
        return abandon(
            temporary, -1,
            fmt::format("The update could not be written to {}: {}", folder.string(), system_error_text(error)));
    }
    if (::rename(temporary.c_str(), installed.c_str()) != 0) {
        int error = errno;
        return abandon(
            temporary, -1,
            fmt::format("The update could not replace {}: {}", installed.string(), system_error_text(error)));
    }

    // The new program is in place; syncing the folder only makes the rename survive a power cut, so
    // a failure here does not undo or fail the install.
    int folder_descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_descriptor >= 0) {
        ::fsync(folder_descriptor);
        ::close(folder_descriptor);
    }
    return {};
}

}  // namespace vellum_quills::updater
