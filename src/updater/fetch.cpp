/*
 * Downloads one HTTPS address into memory through libsoup, with a time limit, a size limit and
 * cancellation. start_fetch allocates a Fetch that lives across the asynchronous steps: send,
 * on_sent, then on_read again and again until the stream ends; a redirect goes back to send. Each
 * step hands the same pointer to the next, so one network operation is pending at a time. The
 * steps end in finish, which deletes the Fetch and calls on_done, so nothing may touch the Fetch
 * after that.
 */
#include "updater/fetch.h"

#include <fmt/format.h>

#include "updater/manifest.h"

namespace vellum_quills::updater {
namespace {

constexpr int max_redirects = 5;
constexpr gsize chunk_size = 64 * 1024;

struct Fetch {
    SoupSession* session = nullptr;
    FetchRequest request;
    std::function<void(FetchResult)> on_done;
    GCancellable* cancellable = g_cancellable_new();
    GUri* uri = nullptr;
    SoupMessage* message = nullptr;
    GInputStream* stream = nullptr;
    GSource* timer = nullptr;
    bool timed_out = false;
    int redirects = 0;
    std::optional<std::uint64_t> content_length;
    std::vector<std::byte> body;

    ~Fetch() {
        // Without this the timer could fire after the Fetch is gone and write to freed memory.
        // Destroying a source that has already fired does no harm, since a reference to it is
        // still held.
        if (timer != nullptr) {
            g_source_destroy(timer);
            g_source_unref(timer);
        }
        if (stream != nullptr) g_object_unref(stream);
        if (message != nullptr) g_object_unref(message);
        if (uri != nullptr) g_uri_unref(uri);
        g_object_unref(cancellable);
        g_object_unref(session);
    }
};

void finish(Fetch* fetch, FetchResult result) {
    // A timeout reaches this point as an ordinary cancellation and gets its own kind here. A body
    // that arrived complete stays a success even if the timer has fired.
    if (!result && fetch->timed_out) {
        result = std::unexpected(FetchError{FetchFailure::timed_out, "the time limit ran out"});
    }
    // on_done is moved out because it lives in the Fetch, and the Fetch is deleted first so that
    // its timer, stream and message are released before the caller's code runs.
    auto on_done = std::move(fetch->on_done);
    auto outcome = std::move(result);
    delete fetch;
    on_done(std::move(outcome));
}

void fail_with(Fetch* fetch, GError* error) {
    FetchFailure kind =
        g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) ? FetchFailure::cancelled : FetchFailure::network;
    std::string detail = error->message;
    g_error_free(error);
    finish(fetch, std::unexpected(FetchError{kind, std::move(detail)}));
}

void send(Fetch* fetch);

void on_read(GObject* source, GAsyncResult* result, gpointer data) {
    auto* fetch = static_cast<Fetch*>(data);
    GError* error = nullptr;
    GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
    if (bytes == nullptr) return fail_with(fetch, error);
    gsize length = 0;
    const auto* chunk = static_cast<const std::byte*>(g_bytes_get_data(bytes, &length));
    // Zero bytes mean the end of the stream. If a length was announced, the body must match it: 60
    // bytes of 100 are a failure, whereas a chunked answer has no length to compare.
    if (length == 0) {
        g_bytes_unref(bytes);
        if (fetch->content_length && *fetch->content_length != fetch->body.size()) {
            return finish(fetch, std::unexpected(FetchError{FetchFailure::network,
                                                            fmt::format("the connection closed after {} of {} bytes",
                                                                        fetch->body.size(), *fetch->content_length)}));
        }
        return finish(fetch, std::move(fetch->body));
    }
    // Tested before the append, so body never exceeds max_bytes: with a limit of 100 and 80 held,
    // a chunk of 30 is refused and one of 20 accepted.
    if (fetch->body.size() + length > fetch->request.max_bytes) {
        g_bytes_unref(bytes);
        return finish(
            fetch, std::unexpected(FetchError{FetchFailure::refused, fmt::format("the answer is larger than {} bytes",
                                                                                 fetch->request.max_bytes)}));
    }
    fetch->body.insert(fetch->body.end(), chunk, chunk + length);
    // chunk points into bytes, so this must come after the copy.
    g_bytes_unref(bytes);
    if (fetch->request.on_chunk) fetch->request.on_chunk(length);
    g_input_stream_read_bytes_async(fetch->stream, chunk_size, G_PRIORITY_DEFAULT, fetch->cancellable, on_read, fetch);
}

// Sources go to the calling thread's main context, where libsoup delivers its callbacks too.
GSource* attach(GSource* source, GSourceFunc callback, Fetch* fetch) {
    g_source_set_callback(source, callback, fetch, nullptr);
    g_source_attach(source, g_main_context_get_thread_default());
    return source;
}

bool is_redirect(guint status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Redirects are followed by hand so that none can lead to plain HTTP.
void follow_redirect(Fetch* fetch) {
    const char* location = soup_message_headers_get_one(soup_message_get_response_headers(fetch->message), "Location");
    if (location == nullptr) {
        return finish(fetch, std::unexpected(FetchError{FetchFailure::network, "a redirect names no address"}));
    }
    // The counter goes up first: five redirects are followed and the sixth is refused.
    if (++fetch->redirects > max_redirects) {
        return finish(fetch, std::unexpected(FetchError{FetchFailure::refused, "the server redirects too often"}));
    }
    // Location may be relative: "/b" keeps the scheme and host of the current address. The string
    // belongs to the message's headers, so it must be used before the message is cleared below.
    GUri* next = g_uri_parse_relative(fetch->uri, location, static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), nullptr);
    char* next_text = next != nullptr ? g_uri_to_string(next) : nullptr;
    std::string address = next_text != nullptr ? next_text : location;
    g_free(next_text);
    if (next == nullptr || !is_https_address(address)) {
        if (next != nullptr) g_uri_unref(next);
        return finish(fetch, std::unexpected(FetchError{
                                 FetchFailure::refused,
                                 fmt::format("a redirect leads to an address that does not use HTTPS: {}", address)}));
    }
    g_uri_unref(fetch->uri);
    fetch->uri = next;
    // send and on_sent overwrite these fields, so the old objects are released first.
    g_clear_object(&fetch->stream);
    g_clear_object(&fetch->message);
    send(fetch);
}

void on_sent(GObject* source, GAsyncResult* result, gpointer data) {
    auto* fetch = static_cast<Fetch*>(data);
    GError* error = nullptr;
    fetch->stream = soup_session_send_finish(SOUP_SESSION(source), result, &error);
    if (fetch->stream == nullptr) return fail_with(fetch, error);

    guint status = soup_message_get_status(fetch->message);
    if (is_redirect(status)) return follow_redirect(fetch);
    if (status != SOUP_STATUS_OK) {
        const char* reason = soup_message_get_reason_phrase(fetch->message);
        return finish(fetch, std::unexpected(
                                 FetchError{FetchFailure::network, fmt::format("the server answered HTTP {} {}", status,
                                                                               reason != nullptr ? reason : "")}));
    }
    SoupMessageHeaders* headers = soup_message_get_response_headers(fetch->message);
    if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH) {
        fetch->content_length = static_cast<std::uint64_t>(soup_message_headers_get_content_length(headers));
        if (*fetch->content_length > fetch->request.max_bytes) {
            return finish(fetch, std::unexpected(FetchError{
                                     FetchFailure::refused,
                                     fmt::format("the answer is larger than {} bytes", fetch->request.max_bytes)}));
        }
    }
    // Reached only for the final 200 answer, so the caller hears nothing of redirects.
    if (fetch->request.on_response) fetch->request.on_response(fetch->content_length);
    g_input_stream_read_bytes_async(fetch->stream, chunk_size, G_PRIORITY_DEFAULT, fetch->cancellable, on_read, fetch);
}

void send(Fetch* fetch) {
    fetch->message = soup_message_new_from_uri(SOUP_METHOD_GET, fetch->uri);
    soup_message_add_flags(fetch->message, SOUP_MESSAGE_NO_REDIRECT);
    soup_session_send_async(fetch->session, fetch->message, G_PRIORITY_DEFAULT, fetch->cancellable, on_sent, fetch);
}

gboolean on_timeout(gpointer data) {
    auto* fetch = static_cast<Fetch*>(data);
    // Only cancels: the pending operation still holds the Fetch and ends it through finish, where
    // timed_out changes the reported failure.
    fetch->timed_out = true;
    g_cancellable_cancel(fetch->cancellable);
    return G_SOURCE_REMOVE;
}

gboolean finish_refused(gpointer data) {
    auto* fetch = static_cast<Fetch*>(data);
    finish(fetch, std::unexpected(FetchError{FetchFailure::refused,
                                             fmt::format("the address does not use HTTPS: {}", fetch->request.url)}));
    return G_SOURCE_REMOVE;
}

}  // namespace

SoupSession* new_fetch_session(const std::string& user_agent) {
    // A timeout of 0 turns off libsoup's own limit and leaves the time to the Fetch's timer.
    return soup_session_new_with_options("user-agent", user_agent.c_str(), "timeout", 0u, nullptr);
}

GCancellable* start_fetch(SoupSession* session, FetchRequest request, std::function<void(FetchResult)> on_done) {
    auto* fetch = new Fetch{};
    fetch->session = SOUP_SESSION(g_object_ref(session));
    fetch->request = std::move(request);
    fetch->on_done = std::move(on_done);
    // The caller only borrows this: the Fetch releases it in finish, before on_done runs, so
    // longer use needs a separate reference.
    GCancellable* cancellable = fetch->cancellable;
    if (is_https_address(fetch->request.url)) {
        fetch->uri = g_uri_parse(fetch->request.url.c_str(), static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), nullptr);
    }
    if (fetch->uri == nullptr) {
        // Answered from the main loop, like every other outcome, so callers never see a reply re-entrantly.
        g_source_unref(attach(g_idle_source_new(), finish_refused, fetch));
        return cancellable;
    }
    // Started once, before the first send, so timeout_ms covers the redirects and the whole body
    // together.
    fetch->timer = attach(g_timeout_source_new(fetch->request.timeout_ms), on_timeout, fetch);
    send(fetch);
    return cancellable;
}

}  // namespace vellum_quills::updater
