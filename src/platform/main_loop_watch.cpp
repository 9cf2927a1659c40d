#include "platform/main_loop_watch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <ctime>
#include <string>

#include <fmt/format.h>
#include <glib-unix.h>
#include <glib.h>

#include "common/posix_io.h"

namespace vellum_quills::platform {

namespace {

// Shorter stretches are the loop's ordinary turns: writing them would make the watch itself a load
// on the thread it watches.
constexpr double noted_stretch_ms = 2.0;

double milliseconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

struct Watch {
    int log = -1;
    GPollFunc poll = nullptr;  // the context's own, which the watch wraps
    double woke = 0;           // monotonic: when the loop last came back from waiting
    double woke_processor = 0;
    std::string stall_request;  // the part of a line read so far
};

// One per process: a poll function takes no data of its own.
Watch* watch = nullptr;

// Every turn of the loop ends in the context's poll, where the loop waits for the next event (or only
// looks, when something is ready). From the moment one poll returns to the moment the next is called
// the loop serves nothing else, whatever runs in between: that stretch is what is logged. Nothing is
// added to the loop, so an idle program is not woken by the watch.
gint watched_poll(GPollFD* descriptors, guint count, gint timeout) {
    const double called = milliseconds(CLOCK_MONOTONIC);
    const double stretch = called - watch->woke;
    if (stretch >= noted_stretch_ms) {
        const double end = milliseconds(CLOCK_REALTIME);
        // A failed write loses one line of a benchmark's log; the program goes on.
        (void)write_all(watch->log, fmt::format("{:.3f} {:.3f} {:.3f}\n", end - stretch, end,
                                                milliseconds(CLOCK_THREAD_CPUTIME_ID) - watch->woke_processor));
    }
    const gint ready = watch->poll(descriptors, count, timeout);
    watch->woke = milliseconds(CLOCK_MONOTONIC);
    watch->woke_processor = milliseconds(CLOCK_THREAD_CPUTIME_ID);
    return ready;
}

// Each line written to the stall pipe is a number of milliseconds to hold the main thread for.
gboolean stall(gint pipe, GIOCondition, gpointer) {
    char buffer[256];
    const ssize_t count = read(pipe, buffer, sizeof buffer);
    if (count <= 0) return G_SOURCE_CONTINUE;
    watch->stall_request.append(buffer, static_cast<std::size_t>(count));
    for (std::size_t end; (end = watch->stall_request.find('\n')) != std::string::npos;) {
        int length = 0;
        std::from_chars(watch->stall_request.data(), watch->stall_request.data() + end, length);
        watch->stall_request.erase(0, end + 1);
        // Busy, not asleep: the block looks to the kernel as work on the thread does.
        const double until = milliseconds(CLOCK_MONOTONIC) + length;
        while (milliseconds(CLOCK_MONOTONIC) < until) {
        }
    }
    return G_SOURCE_CONTINUE;
}

}  // namespace

Result<void> watch_main_loop(const std::filesystem::path& log) {
    const int file = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (file < 0) return std::unexpected(system_error(errno));
    // Opened for writing too, so the pipe never reports its last writer gone between two requests.
    const std::string stall_path = log.string() + ".stall";
    if (mkfifo(stall_path.c_str(), 0600) != 0 && errno != EEXIST) return std::unexpected(system_error(errno));
    const int pipe = open(stall_path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (pipe < 0) return std::unexpected(system_error(errno));
    GMainContext* loop = g_main_context_default();
    watch = new Watch{file, g_main_context_get_poll_func(loop), milliseconds(CLOCK_MONOTONIC),
                      milliseconds(CLOCK_THREAD_CPUTIME_ID), {}};  // lives as long as the process
    g_main_context_set_poll_func(loop, watched_poll);
    g_unix_fd_add(pipe, G_IO_IN, stall, nullptr);
    return {};
}

}  // namespace vellum_quills::platform
