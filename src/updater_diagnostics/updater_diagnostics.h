#pragma once

// The updater diagnostics log "updater.jsonl": one compact JSON object per line, appended, never
// read, truncated or rotated by the program. It lets a failed update be understood afterwards from
// the user's machine.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace vellum_quills::updater_diagnostics {

class UpdaterDiagnostics {
public:
    // Touches no file: the folder and the file are made by the first record.
    explicit UpdaterDiagnostics(std::filesystem::path log_path) : log_path_(std::move(log_path)) {}
    UpdaterDiagnostics(const UpdaterDiagnostics&) = delete;
    UpdaterDiagnostics& operator=(const UpdaterDiagnostics&) = delete;

    [[nodiscard]] const std::filesystem::path& log_path() const { return log_path_; }

    // Appends one record, creating the folder (0777) and the file (0666) before the umask when they
    // are missing. Safe from many threads: the lines of this process never interleave. Fails with
    // the system's text for the I/O error that stopped it ("Permission denied", ...).
    [[nodiscard]] Result<void> record(std::string_view event,
                                      std::optional<std::string_view> detail);

private:
    std::filesystem::path log_path_;
    std::mutex lock_;
};

// One record without its line feed: {"timestamp_ms":..,"pid":..,"event":"..","detail":".."|null}.
// Bytes that are not UTF-8 are written as U+FFFD so that the line stays valid JSON.
[[nodiscard]] std::string record_line(std::uint64_t timestamp_ms, std::uint32_t pid, std::string_view event,
                                      std::optional<std::string_view> detail);

// Milliseconds since the Unix epoch by the system clock; 0 before the epoch.
[[nodiscard]] std::uint64_t now_milliseconds();

}  // namespace vellum_quills::updater_diagnostics
