#pragma once

// A fresh folder under the system's temporary folder for one test, removed with everything in it
// afterwards.

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace vellum_quills::testing {

class TemporaryFolder {
public:
    // The path stays empty when no folder could be made; fixtures assert on it.
    TemporaryFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vq-test-XXXXXX").string();
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~TemporaryFolder() {
        if (path_.empty()) return;
        std::error_code ignored;
        // Tests may have removed permissions to provoke failures; give them back before removing.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                     ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }
    [[nodiscard]] std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

}  // namespace vellum_quills::testing
