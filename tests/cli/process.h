/*
 * Starts a child process with its three standard streams joined to pipes, then runs one poll loop
 * that sends the input and collects both outputs until the parent's pipe ends are closed. After
 * that the child is reaped, and the way it ended is turned into a single status number. A pipe or
 * spawn failure returns early with the status still -1, a value no finished child yields.
 */
#pragma once

// Runs a program as a user would and captures what it printed and how it ended.

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

extern char** environ;

namespace vellum_quills::testing {

struct ProcessResult {
    std::string out;
    std::string err;
    int status = -1;  // exit status, or 128 + signal number
};

// Starts `program` with `arguments` (argv[0] is the program itself), feeds `input` to its standard
// input (closed at the end; no input at all when absent) and waits for it to end.
inline ProcessResult run_process(const std::string& program, const std::vector<std::string>& arguments,
                                 const std::optional<std::string>& input = std::nullopt) {
    ProcessResult result;
    int in[2], out[2], err[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0) return result;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    // The child must not keep the original descriptors: holding `in[1]` itself, it would never see
    // the end of its input.
    for (int descriptor : {in[0], in[1], out[0], out[1], err[0], err[1]})
        posix_spawn_file_actions_addclose(&actions, descriptor);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    pid_t pid = 0;
    int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    // After the spawn the parent gives up the child's ends; while it held a write end, reading the
    // outputs would never reach end of file.
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    if (spawned != 0) {
        for (int descriptor : {in[1], out[0], err[0]}) ::close(descriptor);
        return result;
    }

    // A child that ends without reading its input must not kill the test with SIGPIPE.
    struct sigaction ignore {}, previous {};
    // This is set after the spawn because an ignored signal stays ignored across exec, and the
    // child would inherit it.
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &previous);

    std::string pending = input.value_or("");
    std::size_t written = 0;
    int input_end = in[1];
    if (pending.empty()) {
        ::close(input_end);
        input_end = -1;
    }
    int out_end = out[0], err_end = err[0];
    char buffer[65536];
    while (input_end >= 0 || out_end >= 0 || err_end >= 0) {
        // `poll` skips negative descriptors and reports no events for them, so closed ends can
        // stay in the array.
        pollfd watched[3] = {{input_end, POLLOUT, 0}, {out_end, POLLIN, 0}, {err_end, POLLIN, 0}};
        if (::poll(watched, 3, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (input_end >= 0 && watched[0].revents != 0) {
            ssize_t count = ::write(input_end, pending.data() + written, pending.size() - written);
            if (count > 0) written += static_cast<std::size_t>(count);
            if (count < 0 || written == pending.size()) {
                ::close(input_end);
                input_end = -1;
            }
        }
        for (auto [slot, end, text] : {std::tuple{1, &out_end, &result.out}, std::tuple{2, &err_end, &result.err}}) {
            // Any event leads to a read, not just POLLIN: a hang-up can arrive alone, and the read
            // of 0 bytes then closes the end.
            if (*end < 0 || watched[slot].revents == 0) continue;
            ssize_t count = ::read(*end, buffer, sizeof buffer);
            if (count > 0) {
                text->append(buffer, static_cast<std::size_t>(count));
            } else if (count == 0 || errno != EINTR) {
                ::close(*end);
                *end = -1;
            }
        }
    }
    ::sigaction(SIGPIPE, &previous, nullptr);

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    // For example, a child ended by SIGKILL, signal 9, gives 137.
    if (WIFSIGNALED(status)) result.status = 128 + WTERMSIG(status);
    return result;
}

}  // namespace vellum_quills::testing
