/*
 * Checks how the skill text is rendered, which folders receive it, and how installing, refreshing
 * and writing behave on a real file system. Each test gets its own temporary home and builds the
 * folder layout it needs there. One test pins `render` to a stored file, and the install and
 * refresh tests then use its output as the expected content. Failures are provoked with real
 * obstacles such as directories, links and a size limit, and the tests check both the error text
 * and what was left on disk.
 */
#include "agent_skill/agent_skill.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "temporary_folder.h"

namespace vellum_quills::agent_skill {
namespace {

namespace fs = std::filesystem;

const fs::path executable = "/opt/vellum/vellum-quills";
// The space in the folder name would split an unquoted path into two shell arguments.
const fs::path library = "/home/ada/Library Files/library.sqlite3";

// A file that cannot be opened reads as an empty string, so tests for which that matters check for
// emptiness themselves.
std::string read_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void write_bytes(const fs::path& file, std::string_view content) {
    fs::create_directories(file.parent_path());
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before the next line of a test reads it.
    std::ofstream(file, std::ios::binary) << content;
}

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order; sorting makes the list comparable.
    std::sort(names.begin(), names.end());
    return names;
}

// Every entry under `root`, links shown with their target and not followed.
std::vector<std::string> entries_under(const fs::path& root) {
    std::vector<std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        std::string line = entry.path().lexically_relative(root).string();
        // The target is the link's stored text, so dangling and looping links can be listed too.
        // File contents are not part of the listing.
        if (entry.is_symlink()) line += " -> " + fs::read_symlink(entry.path()).string();
        entries.push_back(std::move(line));
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

// A final line feed adds no empty line: "a\nb\n" gives two lines, while "a\n\nb" gives three.
std::vector<std::string> lines_of(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end = text.find('\n'); end != std::string_view::npos; end = text.find('\n', start)) {
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

// A fresh home folder per test, removed afterwards.
class AgentSkill : public ::testing::Test {
protected:
    void SetUp() override {
        home = home_folder.path();
        // A fatal failure in SetUp keeps the test body from running with an empty path.
        ASSERT_FALSE(home.empty()) << "no temporary folder";
    }

    // Only builds the path and creates nothing. The flag changes the skill's folder name, so the
    // copies of both builds can sit side by side in one skills folder.
    fs::path skill_file(std::string_view folder, bool testing = false) const {
        return home / folder / skill_name(testing) / "SKILL.md";
    }

    vellum_quills::testing::TemporaryFolder home_folder;
    fs::path home;
};

// Each row arranges a home and lists the skills folders expected back, in order.
TEST_F(AgentSkill, TargetsAreTheExistingSkillsFoldersOnce) {
    const struct {
        std::string_view name;
        std::function<void(const fs::path&)> arrange;
        std::vector<std::string_view> expected;  // skills folders whose file is a target
    } cases[] = {
        {"none", [](const fs::path&) {}, {}},
        {"all four, in table order",
         [](const fs::path& root) {
             // Created in the reverse of the expected order, so a result that followed creation
             // order would fail.
             for (auto folder : {".omp/agent/skills", ".codex/skills", ".claude/skills", ".agents/skills"})
                 fs::create_directories(root / folder);
         },
         {".agents/skills", ".claude/skills", ".codex/skills", ".omp/agent/skills"}},
        {"a link to a folder already listed counts once",
         [](const fs::path& root) {
             fs::create_directories(root / ".agents/skills");
             fs::create_directories(root / ".claude");
             // Both paths now lead to one directory; the one listed earlier, .agents/skills, is
             // the one kept.
             fs::create_directory_symlink(root / ".agents/skills", root / ".claude/skills");
         },
         {".agents/skills"}},
        {"a link to a folder elsewhere keeps its own path",
         [](const fs::path& root) {
             fs::create_directories(root / "elsewhere");
             fs::create_directories(root / ".codex");
             // The expected target goes through .codex/skills, not through the resolved
             // "elsewhere".
             fs::create_directory_symlink(root / "elsewhere", root / ".codex/skills");
         },
         {".codex/skills"}},
        {"a regular file and a dangling link are skipped",
         [](const fs::path& root) {
             write_bytes(root / ".claude/skills", "not a folder");
             fs::create_directories(root / ".agents");
             fs::create_directory_symlink(root / "missing", root / ".agents/skills");
             fs::create_directories(root / ".omp/agent/skills");
         },
         {".omp/agent/skills"}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // All rows share one fixture, so without this wipe the folders of an earlier row would
        // turn up as extra targets.
        fs::remove_all(home);
        fs::create_directory(home);
        row.arrange(home);
        // No row holds an installed skill, so a target needs only its skills folder, not an
        // existing file.
        for (bool testing : {false, true}) {
            std::vector<fs::path> expected;
            for (auto folder : row.expected) expected.push_back(skill_file(folder, testing));
            EXPECT_EQ(targets(home, testing), expected);
        }
    }
}

TEST_F(AgentSkill, RenderFillsTheTemplateForThisExecutableAndLibrary) {
    const std::string expected = read_bytes(fs::path(VQ_TEST_DATA) / "agent_skill/rendered_skill.md");
    // Tells a missing data file apart from a rendering that differs.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(render(executable, library, false), expected);
}

TEST_F(AgentSkill, TemplateHasItsShape) {
    const auto lines = lines_of(SKILL_TEMPLATE);
    // Later tests index rendered lines by these positions, so a template edit that adds or moves
    // lines must be followed there as well.
    ASSERT_EQ(lines.size(), 109u);
    EXPECT_EQ(SKILL_TEMPLATE.back(), '\n');
    EXPECT_EQ(lines[1], "name: {{NAME}}");
    EXPECT_EQ(lines[12], "{{COMMAND}} <command>");
    EXPECT_EQ(lines[108], "   touching the database file.");
    const struct {
        std::string_view placeholder;
        std::vector<std::size_t> line_numbers;
    } placeholders[] = {{"{{NAME}}", {2}}, {"{{APP}}", {3, 6, 8}}, {"{{COMMAND}}", {13, 91}}, {"{{key}}", {24, 30, 82}}};
    for (const auto& row : placeholders) {
        SCOPED_TRACE(row.placeholder);
        std::vector<std::size_t> found;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].find(row.placeholder) != std::string::npos) found.push_back(i + 1);
        }
        EXPECT_EQ(found, row.line_numbers);
    }
}

TEST_F(AgentSkill, TestingBuildNamesItsOwnSkill) {
    const auto lines = lines_of(render(executable, library, true));
    ASSERT_EQ(lines.size(), 109u);
    EXPECT_EQ(lines[1], "name: vellum-quills-testing");
    // rfind with position 0 can match only at the start, which makes this a prefix check.
    EXPECT_EQ(lines[2].rfind("description: Read and manage the user's local vellum-quills Testing prompt library", 0), 0u);
    // The end of the description keeps the plain name even in the testing build.
    EXPECT_TRUE(lines[2].ends_with("saved prompts in vellum-quills."));
    EXPECT_EQ(lines[5], "# vellum-quills Testing prompt library");
    EXPECT_EQ(lines[7].rfind("vellum-quills Testing is a private desktop app", 0), 0u);
}

// Values put into the template must not be scanned for placeholders again. Replacing one
// placeholder after another over the whole text would also fill the {{APP}} inside the
// executable's path.
TEST_F(AgentSkill, PlaceholdersInsidePathsStayAsTheyAre) {
    const auto lines = lines_of(render("/apps/{{APP}}/{{NAME}}/vq", "/data/{{COMMAND}}.sqlite3", false));
    const std::string command = R"("/apps/{{APP}}/{{NAME}}/vq" cli --library "/data/{{COMMAND}}.sqlite3")";
    EXPECT_EQ(lines[12], command + " <command>");
    EXPECT_EQ(lines[90], "  `echo '<json>' | " + command + " save -` (use a here-document in POSIX shells).");
}

TEST_F(AgentSkill, InstallWithoutSkillsFoldersFailsAndCreatesNothing) {
    const auto installed = install(home, executable, library, false);
    ASSERT_FALSE(installed.has_value());
    EXPECT_EQ(installed.error().to_string(), "No agent skill folders found. Looked for .agents/skills, .claude/skills, "
                                 ".codex/skills, .omp/agent/skills under " + home.string() + ".");
    // Not even parent folders such as .agents may appear.
    EXPECT_TRUE(fs::is_empty(home));
}

TEST_F(AgentSkill, InstallWritesIntoEveryExistingSkillsFolder) {
    fs::create_directories(home / ".claude/skills");
    fs::create_directories(home / ".omp/agent/skills");
    // Files already there are replaced whatever they hold.
    write_bytes(skill_file(".omp/agent/skills"), "\xFF\xFE not text");

    const auto installed = install(home, executable, library, false);
    ASSERT_TRUE(installed.has_value()) << installed.error().to_string();
    // The answer lists the written files in the order of the targets, .claude before .omp.
    EXPECT_EQ(*installed, (std::vector<fs::path>{skill_file(".claude/skills"), skill_file(".omp/agent/skills")}));
    const std::string expected = render(executable, library, false);
    for (const fs::path& file : *installed) EXPECT_EQ(read_bytes(file), expected) << file;
    // Installing uses the skills folders it finds and must not add those of other agents.
    EXPECT_FALSE(fs::exists(home / ".agents"));
    EXPECT_FALSE(fs::exists(home / ".codex"));
    // The testing build's copy has its own folder, which a normal install leaves alone.
    EXPECT_FALSE(fs::exists(home / ".claude/skills" / skill_name(true)));

    // Installing again rewrites identical files too.
    const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(24);
    // Backdating by a day makes a rewrite visible in the time stamp without sleeping, even where
    // the file system's clock is coarse.
    fs::last_write_time(skill_file(".claude/skills"), old_time);
    ASSERT_TRUE(install(home, executable, library, false).has_value());
    EXPECT_GT(fs::last_write_time(skill_file(".claude/skills")), old_time);
}

// .agents/skills comes before .codex/skills among the targets, so the failure strikes first and
// the second folder must stay without a file.
TEST_F(AgentSkill, InstallStopsAtTheFirstFailingWrite) {
    fs::create_directories(home / ".agents/skills");
    fs::create_directories(home / ".codex/skills");
    // A folder where the file should be cannot be written, even by root.
    fs::create_directories(skill_file(".agents/skills"));

    const auto installed = install(home, executable, library, false);
    ASSERT_FALSE(installed.has_value());
    EXPECT_EQ(installed.error().to_string(), "Could not write " + skill_file(".agents/skills").string() + ": Is a directory");
    EXPECT_FALSE(fs::exists(skill_file(".codex/skills")));
}

TEST_F(AgentSkill, WriteThatRunsOutOfSpaceLeavesTheOldFileAsItWas) {
    const fs::path file = skill_file(".agents/skills");
    write_bytes(file, "the installed text");
    const std::string text = render(executable, library, false);

    // A file size limit below the skill's size stands in for a full disk; it holds in a child process
    // only, so the test's own output is not limited.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // With SIGXFSZ ignored, a write beyond 1024 bytes fails with EFBIG; by default the signal
        // would end the child before it could check the error.
        const rlimit limit{1024, 1024};
        // Status 2 marks a limit that could not be set, 1 a missing or wrong error, and 0 the
        // expected one. `_exit` leaves without running the exit handlers inherited from the test
        // process.
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(2);
        const Result<void> written = write(file, text);
        const bool reported = !written && written.error().to_string() == "Could not write " + file.string() +
                                                                             ": " + std::strerror(EFBIG);
        ::_exit(reported ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // False if a signal ended the child, in which case there is no exit status to read.
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the write must fail with the file system's reason";

    EXPECT_EQ(read_bytes(file), "the installed text");
    EXPECT_EQ(names_in(file.parent_path()), std::vector<std::string>{"SKILL.md"}) << "nothing half-written is left";

    // The same write succeeds in the parent, where no limit holds, so the failure above came from
    // the limit and not from the file or its folder.
    ASSERT_TRUE(write(file, text).has_value());
    EXPECT_EQ(read_bytes(file), text);
    EXPECT_EQ(names_in(file.parent_path()), std::vector<std::string>{"SKILL.md"});
}

TEST_F(AgentSkill, RewriteKeepsTheFilesModeAndItsLink) {
    const fs::path file = skill_file(".agents/skills");
    write_bytes(file, "old text");
    // Mode 0640 differs from the 0644 that a newly created file commonly gets under a umask of
    // 022, so losing the old mode would show.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // A skill file kept elsewhere and linked into the skills folder stays linked.
    const fs::path kept = home / "dotfiles/SKILL.md";
    write_bytes(kept, "old text");
    fs::create_directories(skill_file(".claude/skills").parent_path());
    fs::create_symlink(kept, skill_file(".claude/skills"));

    ASSERT_TRUE(install(home, executable, library, false).has_value());

    const std::string text = render(executable, library, false);
    EXPECT_EQ(read_bytes(file), text);
    EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // Both halves matter: the link must still be a link, and the new text must have reached the
    // file behind it.
    EXPECT_TRUE(fs::is_symlink(skill_file(".claude/skills")));
    EXPECT_EQ(read_bytes(kept), text);
    // No temporary file may remain beside the real file either, which lies outside the skills
    // folder.
    EXPECT_EQ(names_in(kept.parent_path()), std::vector<std::string>{"SKILL.md"});
}

// Each row plants a different link where the skill file belongs. The link is either followed to an
// existing file or refused with the system's reason, and in both cases the set of entries stays
// the same.
TEST_F(AgentSkill, LinkedSkillFileIsWrittenThroughOrLeftAsItIs) {
    const struct {
        std::string_view name;
        // Plants the link at `link`, with whatever it leads to under `root`; answers the file it names.
        std::function<fs::path(const fs::path& root, const fs::path& link)> arrange;
        int refusal;  // errno of the refusal, 0 when the file the link names is written
    } cases[] = {
        {"a link through another link to a kept file",
         [](const fs::path& root, const fs::path& link) {
             write_bytes(root / "dotfiles/SKILL.md", "old text");
             fs::create_symlink(root / "dotfiles", root / "kept");
             // A relative target counts from the link's own folder: three steps up from
             // .agents/skills/<name> reach the root, and "kept" then leads on to "dotfiles".
             fs::create_symlink("../../../kept/SKILL.md", link);
             return root / "dotfiles/SKILL.md";
         },
         0},
        {"a dangling link",
         [](const fs::path& root, const fs::path& link) {
             // The folder exists and only the file is missing, so a plain write through the link
             // would create it. The comparison of entries would catch that.
             fs::create_directories(root / "dotfiles");
             fs::create_symlink(root / "dotfiles/SKILL.md", link);
             return root / "dotfiles/SKILL.md";
         },
         ENOENT},
        {"a link into a loop",
         [](const fs::path&, const fs::path& link) {
             // SKILL.md leads to other.md and back again, so resolving it never reaches a file.
             fs::create_symlink("SKILL.md", link.parent_path() / "other.md");
             fs::create_symlink("other.md", link);
             return link;
         },
         ELOOP},
    };
    const std::string text = render(executable, library, false);
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Each row has a folder of its own that serves as the home, so nothing needs wiping
        // between rows.
        const fs::path root = home / row.name;
        const fs::path link = root / ".agents/skills" / skill_name(false) / "SKILL.md";
        fs::create_directories(link.parent_path());
        const fs::path file = row.arrange(root, link);
        // Taken after arranging and before installing. It holds names and link targets but no
        // contents, so the row that does rewrite its file must match it too.
        const std::vector<std::string> before = entries_under(root);

        const auto installed = install(root, executable, library, false);

        EXPECT_EQ(entries_under(root), before) << "no link replaced, no file created or left behind";
        if (row.refusal == 0) {
            EXPECT_TRUE(installed.has_value());
            EXPECT_EQ(read_bytes(file), text);
        } else if (installed.has_value()) {
            ADD_FAILURE() << "written through a link that cannot be followed";
        } else {
            EXPECT_EQ(installed.error().to_string(), "Could not write " + link.string() +
                                                         ": the symbolic link cannot be followed (" +
                                                         std::strerror(row.refusal) + ")");
        }
    }
}

// Sets up one copy for each outcome: outdated, current, not text, absent, and belonging to the
// other build. Only the outdated one may change.
TEST_F(AgentSkill, RefreshRewritesOnlyInstalledCopiesThatDiffer) {
    const std::string current = render(executable, library, false);
    fs::create_directories(home / ".codex/skills");  // no skill installed here
    write_bytes(skill_file(".agents/skills"), render("/old/place/vellum-quills", library, false));
    write_bytes(skill_file(".claude/skills"), current);
    // \xC3 opens a two-byte UTF-8 sequence that the following space breaks. Refreshing leaves such
    // a file alone and reports no failure, whereas installing overwrites it.
    write_bytes(skill_file(".omp/agent/skills"), "stale \xC3 and not UTF-8");
    write_bytes(skill_file(".agents/skills", true), "the testing build's copy");
    const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(24);
    fs::last_write_time(skill_file(".claude/skills"), old_time);

    EXPECT_TRUE(refresh(home, executable, library, false).empty());

    EXPECT_EQ(read_bytes(skill_file(".agents/skills")), current);
    // The content would be the same after a rewrite, so only the backdated time shows that none
    // took place.
    EXPECT_EQ(fs::last_write_time(skill_file(".claude/skills")), old_time);
    EXPECT_TRUE(fs::is_empty(home / ".codex/skills"));
    EXPECT_EQ(read_bytes(skill_file(".omp/agent/skills")), "stale \xC3 and not UTF-8");
    EXPECT_EQ(read_bytes(skill_file(".agents/skills", true)), "the testing build's copy");
}

TEST_F(AgentSkill, RefreshWithoutSkillsFoldersDoesNothing) {
    EXPECT_TRUE(refresh(home, executable, library, true).empty());
    // An empty list alone would not show that the folders were left uncreated.
    EXPECT_TRUE(fs::is_empty(home));
}

TEST_F(AgentSkill, RefreshReportsAFailedRewriteAndGoesOn) {
    // A kernel file reads as text but refuses every write, for root as well.
    const fs::path unwritable = "/proc/version";
    if (read_bytes(unwritable).empty()) GTEST_SKIP() << "needs a readable " << unwritable;
    // Only the parent is made, because the link itself takes the place of SKILL.md.
    fs::create_directories(skill_file(".agents/skills").parent_path());
    fs::create_symlink(unwritable, skill_file(".agents/skills"));
    // This target comes after the failing one, so its new text shows that refreshing goes on where
    // installing would stop.
    write_bytes(skill_file(".claude/skills"), "old text");

    const std::vector<Error> failures = refresh(home, executable, library, false);

    const std::string prefix = "Could not write " + skill_file(".agents/skills").string() + ": ";
    ASSERT_EQ(failures.size(), 1u);
    const std::string reported = failures[0].to_string();
    // Only the prefix is fixed, since the reason for the refusal can differ between root and an
    // ordinary user; the size check below asks that some reason follows.
    EXPECT_EQ(reported.rfind(prefix, 0), 0u) << reported;
    EXPECT_GT(reported.size(), prefix.size());
    EXPECT_EQ(read_bytes(skill_file(".claude/skills")), render(executable, library, false));
}

}  // namespace
}  // namespace vellum_quills::agent_skill
