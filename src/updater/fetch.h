#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <libsoup/soup.h>

#include "common/result.h"

namespace vellum_quills::updater {

enum class FetchFailure { refused, network, timed_out, cancelled };

struct FetchError {
    FetchFailure kind;
    std::string detail;  // a lower-case clause, e.g. "the server answered HTTP 404 Not Found"
};

using FetchResult = Result<std::vector<std::byte>, FetchError>;

struct FetchRequest {
    std::string url;
    std::uint32_t timeout_ms = 0;  // for the whole fetch, connection and body included
    std::uint64_t max_bytes = 0;   // a longer body is refused
    std::function<void(std::optional<std::uint64_t> content_length)> on_response;  // once, before the first chunk
    std::function<void(std::size_t chunk_length)> on_chunk;
};

// A session for these fetches. libsoup's sessions give up after 60 s without a byte from the server
// (their default I/O time-out), sooner than a download may take; this one has no such limit of its
// own, so each fetch's `timeout_ms` is the only time limit. The caller owns the session.
[[nodiscard]] SoupSession* new_fetch_session(const std::string& user_agent);

// GETs `request.url` over HTTPS with `session`, following at most five redirects, each of which must
// stay on HTTPS; only a 200 answer is read. `on_done` runs exactly once on the calling thread's main
// context, also after a refusal found before anything is sent. The returned cancellable (owned by
// the fetch, valid until `on_done` has run) cancels it.
GCancellable* start_fetch(SoupSession* session, FetchRequest request, std::function<void(FetchResult)> on_done);

}  // namespace vellum_quills::updater
