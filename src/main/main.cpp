// The process entry: "cli" as the first argument selects the command-line mode; anything else
// starts the desktop panel.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cli/cli.h"
#include "composition/text.h"
#include "main/desktop_loader.h"

namespace {

// The argument in quotes, each ill-formed byte shown as U+FFFD, so the user can tell which one it is.
std::string shown(const std::string& argument) {
    return nlohmann::json(argument).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (!arguments.empty() && arguments.front() == "cli") {
        arguments.erase(arguments.begin());
        // Every answer is JSON text, and names and paths travel into the library as text: refuse
        // bytes that are not UTF-8 before anything is opened.
        for (const std::string& argument : arguments) {
            if (!vellum_quills::composition::is_valid_utf8(argument)) {
                std::fputs(fmt::format("error: The argument {} is not valid UTF-8 text.\n", shown(argument)).c_str(),
                           stderr);
                return 1;
            }
        }
        // Never freed: std::exit ends the process without unwinding this frame, and the system takes
        // back a large library's records at once instead of one by one. Only the process entry may
        // do this; a process that stays open drops what each command read.
        vellum_quills::cli::Leftovers leftovers;
        std::exit(vellum_quills::cli::main(arguments, leftovers));
    }
    return vellum_quills::start_desktop(argc, argv);
}
