/*
 * Unpacks the one program file from a release archive held in memory. extract_release_executable
 * walks the tar entries and puts each through its name, type and size checks before it reads any
 * of its data. The first failed check ends the call with an error and no partial result. After a
 * good file the walk goes on to the end of the archive, so a later extra entry still causes a
 * refusal.
 */
#include "updater/archive.h"

#include <array>
#include <memory>
#include <optional>

#include <archive.h>
#include <archive_entry.h>
#include <fmt/format.h>

#include "common/result.h"

namespace vellum_quills::updater {
namespace {

struct ArchiveCloser {
    void operator()(archive* reader) const { archive_read_free(reader); }
};

// Compares whole path parts, not substrings: "a/../b" is caught at its second part, while "a..b"
// passes.
bool leaves_folder(std::string_view name) {
    while (!name.empty()) {
        auto end = name.find('/');
        if (name.substr(0, end) == "..") return true;
        if (end == std::string_view::npos) break;
        name.remove_prefix(end + 1);
    }
    return false;
}

std::string read_error(archive* reader) {
    const char* text = archive_error_string(reader);
    return fmt::format("The release archive cannot be read: {}", text != nullptr ? text : "unknown error");
}

}  // namespace

Result<std::vector<std::byte>> extract_release_executable(std::span<const std::byte> bytes,
                                                          std::string_view executable_name,
                                                          std::uint64_t max_size) {
    std::unique_ptr<archive, ArchiveCloser> reader{archive_read_new()};
    if (!reader) return fail("The release archive cannot be read: out of memory");
    // Only tar inside gzip: every other format and filter stays unread.
    archive_read_support_filter_gzip(reader.get());
    archive_read_support_format_tar(reader.get());
    if (archive_read_open_memory(reader.get(), bytes.data(), bytes.size()) != ARCHIVE_OK) {
        return fail(read_error(reader.get()));
    }

    // Stays unset until the file is found, which keeps a missing file apart from an empty one
    // below.
    std::optional<std::vector<std::byte>> executable;
    for (;;) {
        archive_entry* entry = nullptr;
        int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF) break;
        // libarchive's warnings count as failures too, not only its errors.
        if (status != ARCHIVE_OK) return fail(read_error(reader.get()));

        const char* raw_name = archive_entry_pathname(entry);
        if (raw_name == nullptr) return fail("The release archive holds an entry without a readable name.");
        std::string_view name{raw_name};
        if (name.starts_with('/')) {
            return fail(fmt::format("The release archive holds an absolute name: {}", name));
        }
        if (leaves_folder(name)) {
            return fail(fmt::format("The release archive holds a name that leaves its folder: {}", name));
        }
        // A tar hard link can be reported with the type of a regular file, so the link targets are
        // asked for as well as the type.
        if (archive_entry_hardlink(entry) != nullptr || archive_entry_symlink(entry) != nullptr ||
            archive_entry_filetype(entry) == AE_IFLNK) {
            return fail(fmt::format("The release archive holds a link: {}", name));
        }
        if (archive_entry_filetype(entry) != AE_IFREG) {
            return fail(fmt::format("The release archive holds something other than a file: {}", name));
        }
        std::string_view bare = name.starts_with("./") ? name.substr(2) : name;
        if (bare != executable_name) {
            return fail(fmt::format("The release archive holds an unexpected file: {}", name));
        }
        // "./name" and "name" are the same file here, so one after the other counts as a
        // duplicate.
        if (executable) return fail(fmt::format("The release archive holds {} more than once.", name));
        // The size in the header allows an early refusal, but it may be absent, so the read loop
        // counts too.
        if (archive_entry_size_is_set(entry) && static_cast<std::uint64_t>(archive_entry_size(entry)) > max_size) {
            return fail(fmt::format("The release archive's {} is larger than {} bytes.", name, max_size));
        }

        std::vector<std::byte> contents;
        std::array<std::byte, 64 * 1024> buffer{};
        for (;;) {
            la_ssize_t read = archive_read_data(reader.get(), buffer.data(), buffer.size());
            if (read < 0) return fail(read_error(reader.get()));
            if (read == 0) break;
            // Tested before the append, so contents never grows past max_size; exactly max_size
            // bytes still pass.
            if (contents.size() + static_cast<std::size_t>(read) > max_size) {
                return fail(
                    fmt::format("The release archive's {} is larger than {} bytes.", name, max_size));
            }
            contents.insert(contents.end(), buffer.begin(), buffer.begin() + read);
        }
        executable = std::move(contents);
    }

    if (!executable) return fail(fmt::format("The release archive does not hold {}.", executable_name));
    if (executable->empty()) return fail(fmt::format("The release archive's {} is empty.", executable_name));
    // The move avoids copying the whole file.
    return std::move(*executable);
}

}  // namespace vellum_quills::updater
