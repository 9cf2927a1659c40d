/*
 * Appends updater events to a log file as JSON lines. `record` takes the lock, makes the folder,
 * opens the file, builds the line through `record_line` and writes it, returning at the first step
 * that fails. The file is opened anew for each record, so no descriptor is kept between calls.
 */
#include "updater_diagnostics/updater_diagnostics.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>

#include <nlohmann/json.hpp>

#include "common/posix_io.h"

namespace vellum_quills::updater_diagnostics {

namespace {

std::string json_string(std::string_view text) {
    // nlohmann escapes exactly the quote, the backslash and the characters below U+0020 (\b \t \n
    // \f \r by name, the others as \u00xx) and leaves the rest as UTF-8.
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::unexpected<Error> io_error(int code) { return std::unexpected(system_error(code)); }

// Closes on every way out of `record`.
class FileDescriptor {
public:
    explicit FileDescriptor(int descriptor) : descriptor_(descriptor) {}
    ~FileDescriptor() {
        // A failed open leaves a negative descriptor, which must not be closed.
        if (descriptor_ >= 0) ::close(descriptor_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    [[nodiscard]] int get() const { return descriptor_; }

private:
    int descriptor_;
};

}  // namespace

std::string record_line(std::uint64_t timestamp_ms, std::uint32_t pid, std::string_view event,
                        std::optional<std::string_view> detail) {
    std::string line = "{\"timestamp_ms\":";
    line += std::to_string(timestamp_ms);
    line += ",\"pid\":";
    line += std::to_string(pid);
    line += ",\"event\":";
    line += json_string(event);
    line += ",\"detail\":";
    // A missing detail becomes a bare null, distinct from an empty one, which becomes "".
    line += detail ? json_string(*detail) : std::string("null");
    line += '}';
    return line;
}

std::uint64_t now_milliseconds() {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    if (since_epoch.count() < 0) return 0;
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count());
}

Result<void> UpdaterDiagnostics::record(std::string_view event,
                                        std::optional<std::string_view> detail) {
    std::lock_guard guard(lock_);
    std::error_code code;
    // A bare file name has no parent to create; `code` then stays clear.
    if (log_path_.has_parent_path()) std::filesystem::create_directories(log_path_.parent_path(), code);
    if (code) return fail(code.message());

    // O_APPEND puts each write at the current end of the file, even if another process has added
    // to it since the open.
    FileDescriptor file(::open(log_path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
    if (file.get() < 0) return io_error(errno);

    // The line feed joins the record before writing, so both go out through the same call.
    const std::string line = record_line(now_milliseconds(), static_cast<std::uint32_t>(::getpid()), event, detail) + '\n';
    VQ_TRY(write_all(file.get(), line));
    return {};
}

}  // namespace vellum_quills::updater_diagnostics
