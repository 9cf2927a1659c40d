#pragma once
// The process frame: one GtkApplication per identifier on the user's session bus. The first launch
// becomes the primary instance; a later launch hands its command line over and ends with status 0.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/result.h"

namespace vellum_quills::platform {

// Before anything else of the toolkit: window positions, keep-above, skip-taskbar and the global key
// grab need X11 (XWayland under Wayland). Fails when no display can be opened.
[[nodiscard]] Result<void> open_display();

class Application {
public:
    // Registers on the session bus; this decides whether this process is the primary instance.
    [[nodiscard]] static Result<std::unique_ptr<Application>> create(const std::string& identifier);
    ~Application();  // gives the bus name up, so a process started after it becomes the primary
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    [[nodiscard]] bool is_remote() const;

    // Runs the event loop. On the primary, `first_launch` runs once for its own command line and
    // `second_launch` for every later launch handed over; a remote instance forwards its command
    // line and returns the primary's answer (0).
    int run(const std::vector<std::string>& arguments, std::function<void()> first_launch,
            std::function<void()> second_launch);

    // Ends the event loop at its next turn; `run` then returns 0.
    void quit();

    struct Impl;

private:
    explicit Application(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Hands a function to the main thread's event loop; safe from any thread.
void post_to_main(std::function<void()> work);

// SIGTERM and SIGINT run `handler` on the main thread, as a quit request does.
void on_termination_signals(std::function<void()> handler);

}  // namespace vellum_quills::platform
