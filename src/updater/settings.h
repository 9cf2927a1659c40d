#pragma once

#include <filesystem>
#include <string>

namespace vellum_quills::updater {

struct UpdaterSettings {
    std::string feed_url;              // the release manifest, HTTPS only
    std::string public_key;            // base64 of the minisign public-key file releases are signed with
    std::string ca_file;               // certificate authorities to trust instead of the system's; empty: the system's
    std::string current_version;       // the running program's semantic version
    std::filesystem::path executable;  // the installed program that an update replaces
    std::string executable_name;       // the one entry a release archive holds
};

}  // namespace vellum_quills::updater
