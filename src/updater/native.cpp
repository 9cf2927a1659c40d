/*
 * Runs an update in steps that are tied together by a numbered handle: a check fetches the
 * manifest and creates the handle, a download fetches and verifies the archive, and an install
 * unpacks it and replaces the program. Each step depends on what the one before left on the
 * handle. The callbacks share one state object through a shared_ptr, so it can outlive the updater
 * while work is pending. They find the handle again by its number, since it may have been closed
 * in the meantime, and once the updater is destroyed their replies are dropped.
 */
#include "updater/native.h"

#include <map>
#include <optional>
#include <set>
#include <vector>

#include <fmt/format.h>
#include <libsoup/soup.h>
#include <nlohmann/json.hpp>

#include "common/result.h"
#include "updater/archive.h"
#include "updater/fetch.h"
#include "updater/install.h"
#include "updater/manifest.h"
#include "updater/minisign.h"
#include "updater/version.h"
#include "updater/worker.h"

namespace vellum_quills::updater {

namespace {

// Passed as `max_bytes` of the two fetches, so a longer body is refused: 1,048,576 bytes for a
// manifest and 268,435,456 for an archive, which is held in memory whole.
constexpr std::uint64_t max_manifest_size = 1024 * 1024;
constexpr std::uint64_t max_release_size = 256ull * 1024 * 1024;

using Bytes = std::vector<std::byte>;

// One release offered by a check, kept until it is closed. The archive is shared, so a worker that
// is using it keeps it alive even when the handle is erased.
struct UpdateHandle {
    ReleaseManifest release;
    std::shared_ptr<const Bytes> verified;  // set only once the signature has checked out
    GCancellable* download = nullptr;       // the running download, owned by its fetch
    bool installing = false;
};

std::string fetch_error_text(std::string_view operation, std::uint32_t timeout_ms, const FetchError& error) {
    switch (error.kind) {
        case FetchFailure::timed_out:
            return fmt::format("The {} timed out after {} ms.", operation, timeout_ms);
        case FetchFailure::cancelled:
            return fmt::format("The {} was cancelled.", operation);
        case FetchFailure::refused:
        case FetchFailure::network:
            break;
    }
    // `detail` is a lower-case clause, so it can follow the colon as it stands.
    return fmt::format("The {} failed: {}", operation, error.detail);
}

}  // namespace

// Callbacks hold this through a shared_ptr, so the session is released only after the last of them
// is gone.
struct UpdaterState {
    UpdaterSettings settings;
    Result<MinisignPublicKey> public_key;
    SoupSession* session = nullptr;
    std::string session_error;
    std::map<std::int64_t, UpdateHandle> handles;
    // Numbers only go up and are not reused, so a late callback for a closed handle finds nothing
    // instead of another release.
    std::int64_t next_rid = 1;
    std::set<GCancellable*> fetches;  // every fetch in flight, so shutting down can cancel them
    bool shut_down = false;

    ~UpdaterState() {
        if (session != nullptr) g_object_unref(session);
    }

    // The pointer is good until that handle is erased; adding other handles does not move it, as
    // std::map keeps its elements in place. Code that runs later must call this again.
    UpdateHandle* handle(std::int64_t rid) {
        auto found = handles.find(rid);
        return found == handles.end() ? nullptr : &found->second;
    }
};

namespace {

// A bad key or an unreadable certificate file does not fail here: the error is stored, and check()
// reports it before fetching anything.
std::shared_ptr<UpdaterState> make_state(UpdaterSettings settings) {
    auto state = std::make_shared<UpdaterState>();
    state->public_key = parse_minisign_public_key(settings.public_key);
    state->session = new_fetch_session("vellum-quills/" + settings.current_version);
    if (!settings.ca_file.empty()) {
        GError* error = nullptr;
        GTlsDatabase* database = g_tls_file_database_new(settings.ca_file.c_str(), &error);
        if (database == nullptr) {
            state->session_error =
                fmt::format("The certificate authorities in {} cannot be read: {}", settings.ca_file, error->message);
            g_error_free(error);
        } else {
            soup_session_set_tls_database(state->session, database);
            // The session holds its own reference to the database, so the one from its creation is
            // given up.
            g_object_unref(database);
        }
    }
    // Moved last, because the steps above still read `settings`.
    state->settings = std::move(settings);
    return state;
}

// Starts a fetch that the service can cancel when it shuts down; `on_done` does not run after that.
GCancellable* fetch_for(const std::shared_ptr<UpdaterState>& state, FetchRequest request,
                        std::function<void(FetchResult)> on_done) {
    // The callback has to erase a pointer that `start_fetch` has not returned yet, so a shared
    // cell carries it. This relies on the callback running only after `start_fetch` has returned;
    // otherwise it would erase null, and the insert below would leave a pointer to a finished
    // fetch in the set.
    auto cell = std::make_shared<GCancellable*>(nullptr);
    GCancellable* cancellable = start_fetch(state->session, std::move(request),
                                            [state, cell, on_done = std::move(on_done)](FetchResult result) {
                                                state->fetches.erase(*cell);
                                                if (!state->shut_down) on_done(std::move(result));
                                            });
    *cell = cancellable;
    state->fetches.insert(cancellable);
    return cancellable;
}

// Missing text becomes a JSON null, so the key is still present in the answer.
nlohmann::ordered_json optional_json(const std::optional<std::string>& text) {
    return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}

}  // namespace

NativeUpdater::NativeUpdater(UpdaterSettings settings) : state_(make_state(std::move(settings))) {}

NativeUpdater::~NativeUpdater() {
    // Set before the cancellations, since a callback that runs during one of them must already see
    // it and not reply.
    state_->shut_down = true;
    // Copied first: each cancellation may finish its fetch at once and erase it from the set.
    std::vector<GCancellable*> running(state_->fetches.begin(), state_->fetches.end());
    for (GCancellable* cancellable : running) g_cancellable_cancel(cancellable);
}

// Replies "null" when the offered version is not newer than the current one, and otherwise with a
// JSON object that describes the release and carries its handle number.
void NativeUpdater::check(std::uint32_t timeout_ms, UpdaterReply reply) {
    auto state = state_;
    if (!state->session_error.empty()) return reply(fail(state->session_error));
    if (!state->public_key) return reply(std::unexpected(state->public_key.error()));

    FetchRequest request{.url = state->settings.feed_url,
                         .timeout_ms = timeout_ms,
                         .max_bytes = max_manifest_size,
                         .on_response = {},
                         .on_chunk = {}};
    fetch_for(state, std::move(request), [state, timeout_ms, reply = std::move(reply)](FetchResult result) {
        if (!result) return reply(fail(fetch_error_text("update check", timeout_ms, result.error())));
        std::string_view text{reinterpret_cast<const char*>(result->data()), result->size()};
        auto manifest = parse_release_manifest(text);
        if (!manifest) return reply(std::unexpected(manifest.error()));
        if (!is_newer_version(manifest->version, state->settings.current_version)) return reply("null");

        std::int64_t rid = state->next_rid++;
        // Built before the handle is stored, because storing it moves the manifest away.
        nlohmann::ordered_json answer = {
            {"rid", rid},
            {"version", manifest->version},
            {"currentVersion", state->settings.current_version},
            {"date", optional_json(manifest->pub_date)},
            {"body", optional_json(manifest->notes)},
        };
        state->handles.emplace(
            rid,
            UpdateHandle{.release = std::move(*manifest), .verified = {}, .download = nullptr, .installing = false});
        reply(answer.dump());
    });
}

void NativeUpdater::download(std::int64_t rid, std::uint32_t timeout_ms, UpdaterProgress on_progress,
                             UpdaterReply reply) {
    auto state = state_;
    UpdateHandle* handle = state->handle(rid);
    // The refusals come before anything on the handle changes, so a rejected call does not disturb
    // a download or an install that is running.
    if (handle == nullptr) return reply(fail(fmt::format("There is no update with the handle {}.", rid)));
    if (handle->download != nullptr) return reply(fail("This update is already being downloaded."));
    if (handle->installing) return reply(fail("This update is being installed."));
    // An archive verified by an earlier download is given up here, before the new fetch starts,
    // not when its replacement arrives.
    handle->verified.reset();

    // `emit` is copied into several callbacks, which all use this one progress function. It may be
    // empty, and then no events are sent.
    auto progress = std::make_shared<UpdaterProgress>(std::move(on_progress));
    auto emit = [progress, rid](std::string_view event, nlohmann::ordered_json data) {
        if (*progress) (*progress)(nlohmann::json{{"rid", rid}, {"event", event}, {"data", std::move(data)}});
    };
    FetchRequest request{
        .url = handle->release.url,
        .timeout_ms = timeout_ms,
        .max_bytes = max_release_size,
        .on_response =
            [emit](std::optional<std::uint64_t> length) {
                // When the length is not known, the event still has "contentLength", with null as
                // its value.
                emit("Started",
                     {{"contentLength", length ? nlohmann::ordered_json(*length) : nlohmann::ordered_json()}});
            },
        .on_chunk =
            [emit](std::size_t length) {
                emit("Progress", {{"chunkLength", length}});
            },
    };
    handle->download = fetch_for(
        state, std::move(request), [state, rid, timeout_ms, emit, reply = std::move(reply)](FetchResult result) {
            UpdateHandle* current = state->handle(rid);
            // Cleared before any reply, so a caller that reacts to a failure by downloading again
            // is not told that a download is still running.
            if (current != nullptr) current->download = nullptr;
            if (!result) return reply(fail(fetch_error_text("download", timeout_ms, result.error())));
            // Sent when the body has arrived, before its signature is checked, so an error reply
            // can still follow this event.
            emit("Finished", nullptr);
            if (current == nullptr)
                return reply(fail("The update was released before its download finished."));

            // The signature is checked over exactly these bytes before anything reads them as an archive.
            auto bytes = std::make_shared<const Bytes>(std::move(*result));
            // `verdict` carries the result from the first function to the second. Signature,
            // comment and key are copied, so the worker reads neither the handle, which close()
            // may erase meanwhile, nor the rest of the shared state.
            auto verdict = std::make_shared<Result<void>>();
            auto signature = current->release.signature;
            auto comment = release_signature_comment(current->release.version);
            // Handles come only from check(), which stops when the key did not parse, so there is
            // a key to read here.
            auto key = *state->public_key;
            run_on_worker(
                [bytes, verdict, signature, key, comment] {
                    *verdict = verify_minisign(*bytes, signature, key, comment);
                },
                [state, rid, bytes, verdict, reply] {
                    // Shutting down cancels fetches but not work already handed to the worker, so
                    // its result is dropped here.
                    if (state->shut_down) return;
                    if (!*verdict) return reply(std::unexpected(verdict->error()));
                    UpdateHandle* verified = state->handle(rid);
                    if (verified == nullptr) {
                        return reply(fail("The update was released before its download finished."));
                    }
                    // These are the same bytes the signature was checked over, shared as const, so
                    // install() unpacks exactly what was verified.
                    verified->verified = bytes;
                    reply("null");
                });
        });
}

void NativeUpdater::install(std::int64_t rid, UpdaterReply reply) {
    auto state = state_;
    UpdateHandle* handle = state->handle(rid);
    if (handle == nullptr) return reply(fail(fmt::format("There is no update with the handle {}.", rid)));
    if (handle->installing) return reply(fail("This update is already being installed."));
    if (!handle->verified) return reply(fail("The update has not been downloaded and verified."));
    if (state->settings.executable.empty()) return reply(fail("The installed program cannot be located."));

    // Set after the last refusal, so none of them can leave it on. Until the completion below
    // clears it, download() and a second install() on this handle are refused.
    handle->installing = true;
    // This reference keeps the archive alive if the handle is closed while the worker unpacks it.
    // The settings are copied so that the worker does not read the shared state.
    auto bytes = handle->verified;
    auto outcome = std::make_shared<Result<void>>();
    auto settings = state->settings;
    run_on_worker(
        [bytes, outcome, settings] {
            auto executable = extract_release_executable(*bytes, settings.executable_name);
            // A failed extraction ends here, before the installed program is touched.
            if (!executable) {
                *outcome = std::unexpected(executable.error());
                return;
            }
            *outcome = install_executable(settings.executable, *executable);
        },
        [state, rid, outcome, reply = std::move(reply)] {
            if (state->shut_down) return;
            // The handle may have been closed meanwhile, but the outcome is still reported, since
            // the program may already have been replaced. After a failure the verified archive
            // stays, so install() can be tried again without another download.
            if (UpdateHandle* current = state->handle(rid)) {
                current->installing = false;
                // Installed bytes are spent: installing the same release twice would only repeat the work.
                if (*outcome) current->verified.reset();
            }
            if (!*outcome) return reply(std::unexpected(outcome->error()));
            reply("null");
        });
}

// An unknown number is ignored, so closing twice does no harm. An install that has already started
// is not stopped.
void NativeUpdater::close(std::int64_t rid) {
    auto found = state_->handles.find(rid);
    if (found == state_->handles.end()) return;
    // The pointer is taken and the handle erased before the cancellation, which may run the
    // download's callback at once; that callback then finds no handle to update.
    GCancellable* download = found->second.download;
    state_->handles.erase(found);
    if (download != nullptr) g_cancellable_cancel(download);
}

}  // namespace vellum_quills::updater
