/*
 * Checks how install_executable swaps a program on disk for new bytes. The fixture gives each test
 * its own folder with an old program in bin, and the tests then look at contents, permissions,
 * inode and the names left in bin. Success must put a new file in place of the old one; failure
 * must leave the folder as it was and explain itself. The read-only case runs the install in a
 * forked child and gets its message back through a pipe.
 */
#include "updater/install.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "temporary_folder.h"

namespace vellum_quills::updater {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so a comparison with a program's text
// still fails.
std::string read_file(const fs::path& path) {
    std::ifstream stream(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& path, const std::string& contents, fs::perms permissions) {
    // The unnamed stream is closed at the end of this statement, so the contents are written
    // before permissions change.
    std::ofstream(path, std::ios::binary) << contents;
    fs::permissions(path, permissions);
}

std::vector<std::byte> bytes_of(const std::string& text) {
    auto* begin = reinterpret_cast<const std::byte*>(text.data());
    return {begin, begin + text.size()};
}

// Directory order is unspecified, which does not matter here as the tests expect one name or none.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    return names;
}

const std::string old_program = "#!/bin/sh\necho 1.14.0\n";
const std::string new_program = "#!/bin/sh\necho 1.15.0\n";
constexpr auto executable_permissions = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec;

class UpdaterInstall : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test works with an
        // empty path.
        ASSERT_FALSE(folder.path().empty());
        bin = folder / "bin";
        fs::create_directory(bin);
        executable = bin / "vellum-quills";
        write_file(executable, old_program, executable_permissions);
    }

    testing::TemporaryFolder folder;
    fs::path bin;
    fs::path executable;
};

TEST_F(UpdaterInstall, ReplacesTheExecutableKeepingItsPermissions) {
    struct stat before {};
    ASSERT_EQ(::stat(executable.c_str(), &before), 0);

    auto installed = install_executable(executable, bytes_of(new_program));
    ASSERT_TRUE(installed) << installed.error().to_string();

    EXPECT_EQ(read_file(executable), new_program);
    struct stat after {};
    ASSERT_EQ(::stat(executable.c_str(), &after), 0);
    // The mask keeps the permission bits together with setuid, setgid and sticky, and drops the
    // file type.
    EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
    // The old file still exists while its replacement is being written, so the two cannot share an
    // inode number.
    EXPECT_NE(after.st_ino, before.st_ino) << "a new file renamed over the old one, not the old one rewritten";
    EXPECT_EQ(names_in(bin), std::vector<std::string>{"vellum-quills"}) << "no temporary file is left behind";
}

TEST_F(UpdaterInstall, RunningProcessKeepsTheFileItStartedFrom) {
    // The running program holds its executable open; the rename leaves that file intact for it.
    std::ifstream held(executable, std::ios::binary);
    ASSERT_TRUE(install_executable(executable, bytes_of(new_program)));
    // Reads through the handle opened before the install; a rewrite in place would show the new
    // text here.
    std::string seen{std::istreambuf_iterator<char>(held), std::istreambuf_iterator<char>()};
    EXPECT_EQ(seen, old_program);
    EXPECT_EQ(read_file(executable), new_program);
}

TEST_F(UpdaterInstall, ReadOnlyFolderFailsClearlyAndChangesNothing) {
    // mkdtemp makes the folder with mode 0700, so an ordinary user could not even reach bin; 0711
    // lets it pass through.
    fs::permissions(folder.path(), fs::perms::owner_all | fs::perms::others_exec | fs::perms::group_exec);
    // Mode 0555: bin can be listed and entered, but no file can be created or renamed in it.
    fs::permissions(bin, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);

    // Root writes into read-only folders regardless, so the install runs in a child process as an
    // ordinary user when the tests run as root (as they do on CI).
    int pipe_ends[2];
    // The child has its own copy of memory, so the error text has to travel through a pipe.
    ASSERT_EQ(::pipe(pipe_ends), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipe_ends[0]);
        // The group goes first, because after setuid the process no longer has the right to change
        // it. Exit code 2 marks a failed switch of user.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
        auto installed = install_executable(executable, bytes_of(new_program));
        std::string text = installed ? std::string{} : installed.error().to_string();
        // The child exits with 0 only if the install failed and its message was written. _exit
        // skips destructors, so the child does not remove the folder the parent still checks.
        auto written = ::write(pipe_ends[1], text.data(), text.size());
        ::_exit(installed || written < 0 ? 1 : 0);
    }
    ::close(pipe_ends[1]);
    std::string error;
    char buffer[512];
    // read returns 0 only once every write end is closed, which is why the parent closes its own
    // copy first. Draining the pipe before waitpid also keeps the child from blocking on a full
    // one.
    for (ssize_t read = 0; (read = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) error.append(buffer, read);
    ::close(pipe_ends[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the install must fail";

    EXPECT_EQ(error, "The update cannot be installed: the folder " + bin.string() +
                         " cannot be written to (Permission denied).");
    EXPECT_EQ(read_file(executable), old_program);
    EXPECT_EQ(names_in(bin), std::vector<std::string>{"vellum-quills"});
}

TEST_F(UpdaterInstall, MissingExecutableIsReportedNotCreated) {
    fs::remove(executable);
    auto installed = install_executable(executable, bytes_of(new_program));
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error().to_string(),
              "The installed program " + executable.string() + " cannot be found: No such file or directory");
    // An empty folder shows that neither the program nor a temporary file was created.
    EXPECT_TRUE(names_in(bin).empty());
}

}  // namespace
}  // namespace vellum_quills::updater
