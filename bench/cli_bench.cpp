// What one command-line call costs a script, start to finish: `cli list` and `cli get` run as
// processes on a generated library, beside the sqlite3 shell reading the same rows of the same file
// as JSON. The shell is the floor: it prints rows as stored and composes nothing.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "library_fixture.h"

extern char** environ;

namespace vellum_quills::bench {
namespace {

constexpr const char* sqlite_shell = "/usr/bin/sqlite3";
constexpr const char* detail_id = "500";

// The program sits in the build folder, one level above this benchmark.
std::string program_path() {
    std::error_code error;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return (self.parent_path().parent_path() / "vellum-quills").string();
}

// Runs the program with its output thrown away; answers whether it ended with status 0. Peak memory
// is measured by scripts/bench instead: a child started from this large process inherits the
// parent's peak in the kernel's accounting.
bool run_quietly(const std::string& program, const std::vector<std::string>& arguments) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    int status = 0;
    if (waitpid(pid, &status, 0) < 0) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void time_process(benchmark::State& state, const std::string& program, const std::vector<std::string>& arguments) {
    if (!std::filesystem::exists(program)) {
        state.SkipWithError((program + " is missing").c_str());
        return;
    }
    for (auto _ : state) {
        if (!run_quietly(program, arguments)) {
            state.SkipWithError("the command failed");
            return;
        }
    }
}

std::string library_path(benchmark::State& state) {
    auto path = generated_library(static_cast<std::size_t>(state.range(0)));
    if (!path) {
        state.SkipWithError(path.error().to_string().c_str());
        return {};
    }
    return path->string();
}

// The rows behind a list row: the prompt with its bank, type and tag names, in the stored order.
constexpr const char* list_rows_sql =
    "SELECT p.id, b.name AS bank, p.name, p.text, p.flagged, p.copy_count, t.name AS type,"
    " (SELECT group_concat(g.name) FROM prompt_tags pt JOIN tags g ON g.id = pt.tag_id"
    "  WHERE pt.prompt_id = p.id) AS tags"
    " FROM prompts p JOIN banks b ON b.id = p.bank_id LEFT JOIN prompt_types t ON t.id = p.prompt_type_id"
    " ORDER BY p.created_at DESC, p.id DESC;";

// The rows behind one prompt in full: the prompt, its tags and its own blocks with their options.
std::string detail_rows_sql() {
    return std::string("SELECT p.*, b.name AS bank FROM prompts p JOIN banks b ON b.id = p.bank_id WHERE p.id = ") +
           detail_id +
           ";"
           "SELECT g.name FROM prompt_tags pt JOIN tags g ON g.id = pt.tag_id WHERE pt.prompt_id = " +
           detail_id +
           ";"
           "SELECT k.id, k.key, k.mode, o.id, o.name, o.text, o.flagged FROM blocks k"
           " JOIN block_options o ON o.block_id = k.id WHERE k.prompt_id = " +
           detail_id + " ORDER BY k.id, o.position;";
}

void BM_CliList(benchmark::State& state) {
    std::string path = library_path(state);
    if (path.empty()) return;
    time_process(state, program_path(), {"cli", "--library", path, "list"});
}

void BM_SqliteShellListRows(benchmark::State& state) {
    std::string path = library_path(state);
    if (path.empty()) return;
    time_process(state, sqlite_shell, {"-readonly", "-json", path, list_rows_sql});
}

void BM_CliGet(benchmark::State& state) {
    std::string path = library_path(state);
    if (path.empty()) return;
    time_process(state, program_path(), {"cli", "--library", path, "get", detail_id});
}

void BM_SqliteShellGetRows(benchmark::State& state) {
    std::string path = library_path(state);
    if (path.empty()) return;
    time_process(state, sqlite_shell, {"-readonly", "-json", path, detail_rows_sql()});
}

// Wall time: the work happens in the child, which the benchmark's own CPU clock does not see.
void process_runs(benchmark::internal::Benchmark* benchmark) {
    benchmark->Arg(1'000)->Arg(10'000)->Arg(50'000)->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_CliList)->Apply(process_runs);
BENCHMARK(BM_SqliteShellListRows)->Apply(process_runs);
BENCHMARK(BM_CliGet)->Apply(process_runs);
BENCHMARK(BM_SqliteShellGetRows)->Apply(process_runs);

}  // namespace
}  // namespace vellum_quills::bench
