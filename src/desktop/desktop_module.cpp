// The desktop program's door out of its module: the executable loads the module only when it starts
// the panel, so the command line never pays for loading GTK, WebKit and their libraries.

#include <string>
#include <vector>

#include "desktop/desktop.h"

extern "C" __attribute__((visibility("default"))) int vellum_quills_desktop_main(int argc, char** argv) {
    return vellum_quills::run_desktop(std::vector<std::string>(argv, argv + argc));
}
