#include "main/desktop_loader.h"

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>

#include <fmt/format.h>

#include "common/posix_io.h"

// The module's bytes, placed in the executable by the build (embedded_desktop_*.cpp).
extern "C" const std::byte vellum_quills_desktop_module_begin[];
extern "C" const std::byte vellum_quills_desktop_module_end[];

namespace vellum_quills {
namespace {

// Asks for a memory file whose code may run even where the system makes memory files
// non-executable by default (vm.memfd_noexec = 1, Linux 6.3 and later); older kernels refuse the
// flag, and get the request without it. The C library's headers may not name it yet.
#ifdef MFD_EXEC
constexpr unsigned executable_memory_file = MFD_EXEC;
#else
constexpr unsigned executable_memory_file = 0x0010U;
#endif

int refuse(const std::string& what) {
    std::fputs(fmt::format("error: The desktop program could not be started: {}\n", what).c_str(), stderr);
    return 1;
}

// The copy is all the process needs of the embedded bytes: give their pages back, so they count
// neither in the program's memory nor twice in the page cache's.
void release_pages(std::span<const std::byte> bytes) {
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto first = (reinterpret_cast<std::uintptr_t>(bytes.data()) + page - 1) / page * page;
    const auto last = reinterpret_cast<std::uintptr_t>(bytes.data() + bytes.size()) / page * page;
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

}  // namespace

int start_desktop(int argc, char** argv) {
    const std::span module(vellum_quills_desktop_module_begin, vellum_quills_desktop_module_end);
    // A file in memory rather than on disk: nothing is left behind, and nothing another process
    // writes can change the code this one runs. The descriptor stays open for the life of the
    // process, so debuggers and sanitizers can still read the module by its name.
    int descriptor = memfd_create("vellum-quills-desktop", MFD_CLOEXEC | executable_memory_file);
    if (descriptor < 0 && errno == EINVAL) descriptor = memfd_create("vellum-quills-desktop", MFD_CLOEXEC);
    if (descriptor < 0) return refuse(std::strerror(errno));
    if (auto written = write_all(descriptor, module); !written) return refuse(written.error().to_string());
    release_pages(module);
    const std::string path = fmt::format("/proc/self/fd/{}", descriptor);
    void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (handle == nullptr) return refuse(dlerror());
    using Entry = int (*)(int, char**);
    const auto entry = reinterpret_cast<Entry>(dlsym(handle, "vellum_quills_desktop_main"));
    if (entry == nullptr) return refuse(dlerror());
    return entry(argc, argv);
}

}  // namespace vellum_quills
