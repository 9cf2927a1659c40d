/*
 * Moves whole contents through a descriptor by repeating the system call until end of input or
 * until no byte is left to write, and turns a failed call into an Error built from errno.
 */
#include "common/posix_io.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vellum_quills {

Error system_error(int code) { return Error::filesystem(code, std::strerror(code)); }

Result<std::string> read_all(int descriptor) {
    std::string content;
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(descriptor, buffer, sizeof buffer);
        if (count == 0) return content;
        if (count < 0) {
            // A signal interrupted the call before it moved a byte, so it is repeated with what
            // was read so far kept.
            if (errno == EINTR) continue;
            return std::unexpected(system_error(errno));
        }
        content.append(buffer, static_cast<std::size_t>(count));
    }
}

Result<void> write_all(int descriptor, std::span<const std::byte> bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(system_error(errno));
        }
        // Drops what was accepted: if 4 of 10 bytes went out, the next call gets the last 6.
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return {};
}

Result<void> write_all(int descriptor, std::string_view text) { return write_all(descriptor, std::as_bytes(std::span(text))); }

}  // namespace vellum_quills
