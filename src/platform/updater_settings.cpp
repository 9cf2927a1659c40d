#include "platform/updater_settings.h"

#include <system_error>

namespace vellum_quills {

UpdaterSettings compiled_updater_settings() {
    std::error_code error;
    // Resolved now, while the link still names the running file: after an install it would point at
    // a deleted inode.
    auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return UpdaterSettings{
        .feed_url = VQ_UPDATE_FEED_URL,
        .public_key = VQ_UPDATE_PUBLIC_KEY,
        .ca_file = VQ_UPDATE_CA_FILE,
        .current_version = VQ_VERSION,
        .executable = error ? std::filesystem::path{} : executable,
        .executable_name = VQ_RELEASE_EXECUTABLE_NAME,
    };
}

}  // namespace vellum_quills
