/*
 * Checks that extract_release_executable returns the program's bytes from a release archive
 * holding exactly that one file, and refuses other archives with an exact message. The tests
 * describe archives as lists of Entry, which tar_gz turns into real gzip-compressed tar bytes in
 * memory, so nothing touches the disk. Accepted output is compared as text, refused input by its
 * error. The last two tests cover the size limit and bytes that are damaged or were never an
 * archive.
 */
#include "updater/archive.h"

#include <string>
#include <vector>

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

namespace vellum_quills::updater {
namespace {

enum class Kind { file, folder, symlink, hardlink };

// One archive member. For a folder, contents is ignored.
struct Entry {
    std::string name;
    Kind kind = Kind::file;
    std::string contents;  // the link target for links
};

// Builds a gzip-compressed tar archive in memory; libarchive writes names exactly as given, so
// hostile names reach the reader unchanged.
std::vector<std::byte> tar_gz(const std::vector<Entry>& entries) {
    // libarchive cannot grow this buffer, so 1 MiB is the ceiling for a compressed test archive;
    // used receives the number of bytes really written.
    std::vector<std::byte> output(1024 * 1024);
    size_t used = 0;
    archive* writer = archive_write_new();
    archive_write_add_filter_gzip(writer);
    archive_write_set_format_pax_restricted(writer);
    archive_write_open_memory(writer, output.data(), output.size(), &used);
    for (const auto& item : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, item.name.c_str());
        archive_entry_set_perm(entry, 0755);
        switch (item.kind) {
            case Kind::file:
                archive_entry_set_filetype(entry, AE_IFREG);
                // The tar header comes before the data and carries the size, so it must be set
                // before the header is written.
                archive_entry_set_size(entry, static_cast<la_int64_t>(item.contents.size()));
                break;
            case Kind::folder:
                archive_entry_set_filetype(entry, AE_IFDIR);
                break;
            case Kind::symlink:
                archive_entry_set_filetype(entry, AE_IFLNK);
                archive_entry_set_symlink(entry, item.contents.c_str());
                break;
            case Kind::hardlink:
                // Tar has no file type of its own for this in libarchive: a hard link is a regular
                // entry with a link target set.
                archive_entry_set_filetype(entry, AE_IFREG);
                archive_entry_set_hardlink(entry, item.contents.c_str());
                break;
        }
        archive_write_header(writer, entry);
        if (item.kind == Kind::file) archive_write_data(writer, item.contents.data(), item.contents.size());
        archive_entry_free(entry);
    }
    // Closing writes the end of the tar and flushes the compressor, so used is final only after
    // this; trimming earlier would cut the archive short.
    archive_write_close(writer);
    archive_write_free(writer);
    output.resize(used);
    return output;
}

std::string text_of(const std::vector<std::byte>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// 22 bytes long, which matters to the size limit test.
const std::string program = "#!/bin/sh\necho 1.15.0\n";

TEST(UpdaterArchive, ExtractsTheOneExecutable) {
    // Both spellings name the same file, as tar writes a leading ./ when it packs a folder's
    // contents from inside.
    for (const char* name : {"vellum-quills", "./vellum-quills"}) {
        SCOPED_TRACE(name);
        auto executable = extract_release_executable(tar_gz({{name, Kind::file, program}}), "vellum-quills");
        ASSERT_TRUE(executable) << executable.error().to_string();
        EXPECT_EQ(text_of(*executable), program);
    }
}

TEST(UpdaterArchive, RefusesEverythingButTheOneExecutable) {
    struct Row {
        const char* name;
        std::vector<Entry> entries;
        std::string error;
    };
    // Each row breaks one rule, and the message repeats the name as the archive spells it. In
    // bin/../../vellum-quills the path enters one folder and climbs two, ending outside although
    // its last part is the expected name. In the rows with two files the good one comes first, so
    // reading must go on after it has been found.
    const Row rows[] = {
        {"parent folder",
         {{"../x", Kind::file, program}},
         "The release archive holds a name that leaves its folder: ../x"},
        {"parent inside",
         {{"bin/../../vellum-quills", Kind::file, program}},
         "The release archive holds a name that leaves its folder: bin/../../vellum-quills"},
        {"absolute",
         {{"/usr/bin/vellum-quills", Kind::file, program}},
         "The release archive holds an absolute name: /usr/bin/vellum-quills"},
        {"symlink", {{"vellum-quills", Kind::symlink, "/bin/sh"}}, "The release archive holds a link: vellum-quills"},
        {"hard link", {{"vellum-quills", Kind::hardlink, "other"}}, "The release archive holds a link: vellum-quills"},
        {"two files",
         {{"vellum-quills", Kind::file, program}, {"README", Kind::file, "hello"}},
         "The release archive holds an unexpected file: README"},
        {"same file twice",
         {{"vellum-quills", Kind::file, program}, {"./vellum-quills", Kind::file, program}},
         "The release archive holds ./vellum-quills more than once."},
        {"folder",
         {{"bin/", Kind::folder, ""}, {"bin/vellum-quills", Kind::file, program}},
         "The release archive holds something other than a file: bin/"},
        {"other name",
         {{"vellum-quills-1.15.0", Kind::file, program}},
         "The release archive holds an unexpected file: vellum-quills-1.15.0"},
        {"empty archive", {}, "The release archive does not hold vellum-quills."},
        {"empty executable", {{"vellum-quills", Kind::file, ""}}, "The release archive's vellum-quills is empty."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto executable = extract_release_executable(tar_gz(row.entries), "vellum-quills");
        // Stops the whole test on an unexpected success, before error() is asked for; the trace
        // names the row that failed.
        ASSERT_FALSE(executable);
        EXPECT_EQ(executable.error().to_string(), row.error);
    }
}

TEST(UpdaterArchive, RefusesAnExecutableLargerThanTheLimit) {
    // The limit of 8 is below the program's 22 bytes, so extraction must fail even though the name
    // and type are right.
    auto executable = extract_release_executable(tar_gz({{"vellum-quills", Kind::file, program}}), "vellum-quills", 8);
    ASSERT_FALSE(executable);
    EXPECT_EQ(executable.error().to_string(), "The release archive's vellum-quills is larger than 8 bytes.");
}

TEST(UpdaterArchive, RefusesBytesThatAreNoTarGz) {
    auto archive = tar_gz({{"vellum-quills", Kind::file, program}});
    // The first half keeps a valid gzip start, so the damage shows only as reading proceeds, while
    // the plain text is wrong from its first byte.
    std::vector<std::byte> truncated(archive.begin(), archive.begin() + static_cast<long>(archive.size() / 2));
    std::string plain = "just some text, neither gzip nor tar";
    std::vector<std::byte> not_archive(reinterpret_cast<const std::byte*>(plain.data()),
                                       reinterpret_cast<const std::byte*>(plain.data()) + plain.size());
    for (const auto& bytes : {truncated, not_archive}) {
        auto executable = extract_release_executable(bytes, "vellum-quills");
        ASSERT_FALSE(executable);
        // Only the start is compared, since the detail after it can differ between the two inputs.
        EXPECT_TRUE(executable.error().to_string().starts_with("The release archive cannot be read: ")) << executable.error().to_string();
    }
}

}  // namespace
}  // namespace vellum_quills::updater
