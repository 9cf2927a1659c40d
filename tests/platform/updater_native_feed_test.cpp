// The updater service against a local HTTPS feed: a test certificate authority trusted only through
// the service's CA-file setting, releases signed at test time by minisign with a test key, and a
// temporary folder whose executable the install really replaces.

#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "updater/fetch.h"
#include "updater/native.h"
#include "platform/updater_operations.h"
#include "temporary_folder.h"

namespace vellum_quills::platform {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Both programs are shell scripts, so the installed one can be run to print its version. The new
// one has to equal the program packed in good.tar.gz, as the install tests compare the bytes.
const std::string old_program = "#!/bin/sh\necho 1.14.0\n";
const std::string new_program = "#!/bin/sh\necho 1.15.0\n";

std::string read_file(const fs::path& path) {
    std::ifstream stream(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

// Encodes the whole file, comment lines included, which is the form the tests use for both the
// public key and the signatures. GLib allocates the text, so it is copied and then freed.
std::string base64_of_file(const fs::path& path) {
    std::string contents = read_file(path);
    gchar* text = g_base64_encode(reinterpret_cast<const guchar*>(contents.data()), contents.size());
    std::string result = text;
    g_free(text);
    return result;
}

// serve.py's delay before a /slow/ answer, and a reply's longest wait in these tests.
guint reply_guard_seconds() {
    // The guard is 33 s by default and 100 s with a delay of 70. Text that is not a number counts
    // as 0 and leaves 30 s.
    const char* slow = g_getenv("VQ_FEED_SLOW_SECONDS");
    return 30 + (slow != nullptr ? static_cast<guint>(g_ascii_strtoull(slow, nullptr, 10)) : 3u);
}

// The feed server and its files, made once for the whole suite.
struct Feed {
    testing::TemporaryFolder folder;
    // Zero means that no server was started, which the teardown relies on.
    GPid server = 0;
    int server_input = -1;
    // The system under test never sees a fixed port: both numbers come from the line the server
    // prints, and zero means that the suite's setup did not get that far.
    int https_port = 0;
    int http_port = 0;

    [[nodiscard]] std::string https(const std::string& path) const {
        return "https://127.0.0.1:" + std::to_string(https_port) + path;
    }
    [[nodiscard]] std::string http(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(http_port) + path;
    }
};

// The feed is shared by the whole suite, while each test gets its own install folder with the old
// program in it. A test publishes a manifest, builds a service on its address and drives it
// through the helpers below, which turn the callback interface into plain return values.
class UpdaterNativeFeed : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The feed is on this machine: a proxy from the environment must not carry the requests away.
        g_setenv("no_proxy", "127.0.0.1,localhost", TRUE);
        // Programs and libraries differ in which spelling they read, so both are set.
        g_setenv("NO_PROXY", "127.0.0.1,localhost", TRUE);
        feed = std::make_unique<Feed>();
        ASSERT_FALSE(feed->folder.path().empty());
        // The single quotes keep a path with spaces together as one shell word.
        std::string make = std::string("PYTHON3='") + VQ_PYTHON3 + "' bash '" + VQ_UPDATER_FEED_SCRIPTS +
                           "/make_feed.sh' '" + feed->folder.path().string() + "'";
        ASSERT_EQ(std::system(make.c_str()), 0) << make;

        std::string script = std::string(VQ_UPDATER_FEED_SCRIPTS) + "/serve.py";
        std::string folder = feed->folder.path().string();
        // The array only points into script and folder, so both strings must live until the
        // process has been started. GLib expects the closing null pointer.
        const gchar* argv[] = {VQ_PYTHON3, script.c_str(), folder.c_str(), nullptr};
        int output = -1;
        GError* error = nullptr;
        // The input pipe is kept open for the life of the suite, since closing it is the signal to
        // stop. The output pipe is needed just for the line with the ports.
        ASSERT_TRUE(g_spawn_async_with_pipes(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_DEFAULT, nullptr,
                                             nullptr, &feed->server, &feed->server_input, &output, nullptr, &error))
            << error->message;
        // Reading waits until the server has announced its ports, so no test can ask too early. If
        // the server exits first, the read ends the loop and the check below fails with what was
        // received.
        std::string line;
        char character = 0;
        while (::read(output, &character, 1) == 1 && character != '\n') line += character;
        ::close(output);
        // Both numbers must be found: a line such as "https=40001 http=40002" gives 2.
        ASSERT_EQ(std::sscanf(line.c_str(), "https=%d http=%d", &feed->https_port, &feed->http_port), 2) << line;
    }

    static void TearDownTestSuite() {
        // The setup may have stopped halfway, so the feed may be missing or may have no server.
        if (feed && feed->server != 0) {
            ::close(feed->server_input);  // the server stops when its input closes
            int status = 0;
            ::waitpid(feed->server, &status, 0);
            g_spawn_close_pid(feed->server);
        }
        feed.reset();
    }

    // A failure in the suite's setup shows here as a failed test, before a service is pointed at
    // port 0.
    void SetUp() override {
        ASSERT_TRUE(feed && feed->https_port != 0);
        ASSERT_FALSE(install.path().empty());
        executable = install / "vellum-quills";
        std::ofstream(executable, std::ios::binary) << old_program;
        // The mode is 0750: all for the owner, read and execute for the group, nothing for others.
        // The install test later expects this same mode on the new program.
        fs::permissions(executable, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    }

    [[nodiscard]] fs::path feed_file(const std::string& name) const { return feed->folder / name; }

    // Writes a manifest under the feed's files and answers its HTTPS address.
    std::string publish(const std::string& name, const std::string& text) const {
        // The temporary stream closes at the end of the statement, so the file is complete before
        // its address is used. Publishing a name again replaces the old manifest, so tests that
        // need good.json write it themselves.
        std::ofstream(feed->folder / "files" / name, std::ios::binary) << text;
        return feed->https("/" + name);
    }

    // Version, address and signature are chosen independently, which lets a row describe a release
    // that its signature contradicts.
    static Json manifest(const std::string& version, const std::string& url, const std::string& signature_file) {
        return Json{{"version", version},
                    {"notes", "Faster search."},
                    {"pub_date", "2026-12-01T09:00:00Z"},
                    {"platforms",
                     {{"linux-x86_64", {{"url", url}, {"signature", base64_of_file(feed->folder / signature_file)}}}}}};
    }

    // The current version stays at 1.14.0, so 1.15.0 counts as newer, while 1.14.0 and 1.13.2
    // offer nothing.
    [[nodiscard]] updater::UpdaterSettings settings(const std::string& feed_url) const {
        return updater::UpdaterSettings{.feed_url = feed_url,
                               .public_key = base64_of_file(feed_file("release.pub")),
                               .ca_file = feed_file("ca.pem").string(),
                               .current_version = "1.14.0",
                               .executable = executable,
                               .executable_name = "vellum-quills"};
    }

    // Runs the main loop until the reply arrives (at most 30 s beyond the feed's slow answers, so a lost
    // reply fails instead of hanging).
    static updater::UpdaterAnswer await(const std::function<void(updater::UpdaterReply)>& start) {
        std::optional<updater::UpdaterAnswer> answer;
        // A null context means the default one, which is also where the guard's timer is attached.
        GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
        start([&](updater::UpdaterAnswer reply) {
            EXPECT_FALSE(answer) << "replied twice";
            answer = std::move(reply);
            g_main_loop_quit(loop);
        });
        // The reply may arrive while start is still running. Quitting a loop that does not run yet
        // has no effect, so entering it then would wait for the guard to expire.
        if (!answer) {
            guint guard = g_timeout_add_seconds(
                reply_guard_seconds(),
                [](gpointer data) {
                    g_main_loop_quit(static_cast<GMainLoop*>(data));
                    return G_SOURCE_REMOVE;
                },
                loop);
            g_main_loop_run(loop);
            // A guard that has fired has already removed itself, and GLib complains about removing
            // an unknown source, so it is taken away just when the reply came first.
            if (answer) g_source_remove(guard);
        }
        g_main_loop_unref(loop);
        if (!answer) return fail(fmt::format("no reply within {} s", reply_guard_seconds()));
        return *answer;
    }

    static updater::UpdaterAnswer check(updater::NativeUpdater& service, std::uint32_t timeout_ms = 15000) {
        return await([&](updater::UpdaterReply reply) { service.check(timeout_ms, std::move(reply)); });
    }

    // Progress is dropped when no list is given. The default limit of 120 s is longer than the
    // usual 33 s guard, so a stuck download ends through the guard.
    static updater::UpdaterAnswer download(updater::NativeUpdater& service, std::int64_t rid,
                                           std::vector<Json>* events = nullptr, std::uint32_t timeout_ms = 120000) {
        return await([&](updater::UpdaterReply reply) {
            service.download(
                rid, timeout_ms,
                [events](const Json& payload) {
                    if (events) events->push_back(payload);
                },
                std::move(reply));
        });
    }

    // Refusals are returned like any other answer, so a test can also use this to show that an
    // install is impossible.
    static updater::UpdaterAnswer install_update(updater::NativeUpdater& service, std::int64_t rid) {
        return await([&](updater::UpdaterReply reply) { service.install(rid, std::move(reply)); });
    }

    static std::unique_ptr<Feed> feed;
    testing::TemporaryFolder install;
    fs::path executable;
};

std::unique_ptr<Feed> UpdaterNativeFeed::feed;

TEST_F(UpdaterNativeFeed, ChecksDownloadsVerifiesAndInstallsANewerRelease) {
    updater::NativeUpdater service(settings(
        publish("good.json", manifest("1.15.0", feed->https("/releases/good.tar.gz"), "good.minisig").dump())));
    auto offer = check(service);
    ASSERT_TRUE(offer) << offer.error().to_string();
    Json answer = Json::parse(*offer);
    // This JSON type sorts its keys, so comparing the dumps checks that exactly these fields and
    // values are present, but not their order. The handle is copied from the answer because its
    // number is not fixed here.
    EXPECT_EQ(answer.dump(), Json({{"rid", answer.at("rid")},
                                   {"version", "1.15.0"},
                                   {"currentVersion", "1.14.0"},
                                   {"date", "2026-12-01T09:00:00Z"},
                                   {"body", "Faster search."}})
                                 .dump());
    // The order has to be checked on the raw text, as parsing loses it.
    EXPECT_TRUE(offer->starts_with("{\"rid\":")) << "keys keep the order of the bridge: " << *offer;
    auto rid = answer.at("rid").get<std::int64_t>();

    std::vector<Json> events;
    auto downloaded = download(service, rid, &events);
    ASSERT_TRUE(downloaded) << downloaded.error().to_string();
    EXPECT_EQ(*downloaded, "null");
    auto size = fs::file_size(feed->folder / "files/releases/good.tar.gz");
    // A start, at least one piece of data and an end make three events.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front(), (Json{{"rid", rid}, {"event", "Started"}, {"data", {{"contentLength", size}}}}));
    EXPECT_EQ(events.back(), (Json{{"rid", rid}, {"event", "Finished"}, {"data", nullptr}}));
    std::uint64_t received = 0;
    // The loop leaves out the first and last events: with five it visits indexes 1 to 3. Each
    // chunk length is an increment, not a running total, so their sum must equal the file's size.
    for (std::size_t index = 1; index + 1 < events.size(); ++index) {
        EXPECT_EQ(events[index].at("event"), "Progress");
        received += events[index].at("data").at("chunkLength").get<std::uint64_t>();
    }
    EXPECT_EQ(received, size);
    EXPECT_EQ(read_file(executable), old_program) << "downloading installs nothing";

    auto installed = install_update(service, rid);
    ASSERT_TRUE(installed) << installed.error().to_string();
    EXPECT_EQ(*installed, "null");
    EXPECT_EQ(read_file(executable), new_program);
    // The replaced program keeps the unusual mode that SetUp gave the old one.
    EXPECT_EQ(fs::status(executable).permissions(),
              fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    std::string command = "'" + executable.string() + "'";
    FILE* output = ::popen(command.c_str(), "r");
    ASSERT_NE(output, nullptr);
    char line[64] = {};
    ASSERT_NE(std::fgets(line, sizeof line, output), nullptr);
    ::pclose(output);
    EXPECT_STREQ(line, "1.15.0\n") << "the installed release runs";

    // The first install uses up the download. The handle itself is still known, which is why the
    // refusal speaks of a missing download and not of an unknown handle.
    auto again = install_update(service, rid);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().to_string(), "The update has not been downloaded and verified.");
}

TEST_F(UpdaterNativeFeed, RefusesBadReleasesLeavingTheExecutableUnchanged) {
    const std::string good = feed->https("/releases/good.tar.gz");
    // The rows for the plain HTTP feed and the check time-out ask for this file without publishing
    // it themselves.
    publish("good.json", manifest("1.15.0", good, "good.minisig").dump());
    // minisign names the key id at the end of the comment line of a public-key file.
    auto key_id = [&](const char* name) {
        // The identifier lies between the last space of the first line and its line break. For "a
        // b KEY" the break is at 7 and the space at 3, so 3 characters from position 4 are taken:
        // KEY.
        std::string file = read_file(feed_file(name));
        auto end = file.find('\n');
        return file.substr(file.rfind(' ', end) + 1, end - file.rfind(' ', end) - 1);
    };
    std::string other_key_id = key_id("other.pub");
    std::string release_key_id = key_id("release.pub");
    // The time limits come last with defaults, so a row names them just when it tests a time-out.
    struct Row {
        const char* name;
        std::string feed_url;
        std::string error;  // the start of the refusal; empty: the check offers nothing
        std::uint32_t check_timeout_ms = 15000;
        std::uint32_t download_timeout_ms = 120000;
    };
    // The manifests are written while this array is being built, so all of them exist before the
    // first row runs. Each needs its own name, or a later row would replace the manifest of an
    // earlier one.
    const Row rows[] = {
        {"bad signature",
         publish("tampered.json", manifest("1.15.0", feed->https("/releases/tampered.tar.gz"), "good.minisig").dump()),
         "The release signature does not match the downloaded file."},
        {"other key", publish("other-key.json", manifest("1.15.0", good, "other-key.minisig").dump()),
         "The release was signed by another key (" + other_key_id + "), not the update key (" + release_key_id + ")."},
        {"older release offered as newer", publish("downgrade.json", manifest("1.15.0", good, "older.minisig").dump()),
         "The release signature names another release (\"vellum-quills 1.13.2 linux-x86_64\"), not "
         "\"vellum-quills 1.15.0 linux-x86_64\"."},
        {"truncated download",
         publish("truncated.json",
                 manifest("1.15.0", feed->https("/truncated/releases/good.tar.gz"), "good.minisig").dump()),
         "The download failed: "},
        {"not JSON", publish("not-json.json", "<html><body>Moved</body></html>"),
         "The update manifest is not valid JSON."},
        {"no platform",
         publish("no-platform.json", R"({"version": "1.15.0", "platforms": {"darwin-aarch64": {"url": ")" + good +
                                         R"(", "signature": "c2ln"}}})"),
         "The update manifest offers no release for linux-x86_64."},
        {"older version", publish("older.json", manifest("1.13.2", good, "good.minisig").dump()), ""},
        {"equal version", publish("equal.json", manifest("1.14.0", good, "good.minisig").dump()), ""},
        {"plain http feed", feed->http("/good.json"),
         "The update check failed: the address does not use HTTPS: " + feed->http("/good.json")},
        {"plain http release",
         publish("http-release.json", manifest("1.15.0", feed->http("/releases/good.tar.gz"), "good.minisig").dump()),
         "The release download address must use HTTPS: " + feed->http("/releases/good.tar.gz")},
        {"check time-out", feed->https("/slow/good.json"), "The update check timed out after 500 ms.", 500},
        {"download time-out",
         publish("slow-release.json",
                 manifest("1.15.0", feed->https("/slow/releases/good.tar.gz"), "good.minisig").dump()),
         "The download timed out after 500 ms.", 15000, 500},
        {"archive escaping its folder",
         publish("escape.json", manifest("1.15.0", feed->https("/releases/escape.tar.gz"), "escape.minisig").dump()),
         "The release archive holds a name that leaves its folder: ../x"},
        {"missing manifest", feed->https("/nothing-here.json"),
         "The update check failed: the server answered HTTP 404"},
    };

    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        updater::NativeUpdater service(settings(row.feed_url));
        // Stays at -1 unless the check offers a release, so it also tells the code below whether
        // there is a handle to try.
        std::int64_t rid = -1;
        auto result = check(service, row.check_timeout_ms);
        // The first refusal ends the chain and stays in result. For the bad signature, the check
        // succeeds, the download is refused and the install is skipped. A check that answers null
        // has nothing to offer and goes no further.
        if (result && *result != "null") {
            rid = Json::parse(*result).at("rid").get<std::int64_t>();
            result = download(service, rid, nullptr, row.download_timeout_ms);
            if (result) result = install_update(service, rid);
        }

        if (row.error.empty()) {
            ASSERT_TRUE(result) << result.error().to_string();
            EXPECT_EQ(*result, "null");
            EXPECT_EQ(rid, -1) << "nothing is offered";
        } else {
            ASSERT_FALSE(result) << "refused";
            // The start is compared because some rows give just the fixed beginning, such as "The
            // download failed: ", and leave the rest open.
            EXPECT_TRUE(result.error().to_string().starts_with(row.error)) << result.error().to_string();
        }
        // After a refusal the handle is tried once more, to show that a failed download leaves
        // nothing to install. Rows refused by the check itself have no handle and skip this.
        if (rid >= 0) {
            EXPECT_FALSE(install_update(service, rid)) << "a refused release cannot be installed";
        }
        EXPECT_EQ(read_file(executable), old_program);
        // The one entry is the executable: neither a partial download nor an unpacked file may
        // remain beside it.
        EXPECT_EQ(std::distance(fs::directory_iterator(install.path()), fs::directory_iterator{}), 1);
    }
}

// A server that stays silent before it answers is waited for as long as the operation's own time limit
// allows: the session adds no I/O time-out of its own (libsoup's default gives up after 60 s). The
// silence here is 3 s; VQ_FEED_SLOW_SECONDS=70 in the environment runs the same test over 70 s.
TEST_F(UpdaterNativeFeed, WaitsForASilentServerAsLongAsTheOperationAllows) {
    SoupSession* session = updater::new_fetch_session("vellum-quills/1.14.0");
    // For libsoup, zero switches this time-out off.
    EXPECT_EQ(soup_session_get_timeout(session), 0u) << "an I/O time-out of the session's own";
    g_object_unref(session);

    // The manifest is served without delay and just the release address is slow, so the silence
    // falls into the download.
    updater::NativeUpdater service(settings(publish(
        "slow-release.json", manifest("1.15.0", feed->https("/slow/releases/good.tar.gz"), "good.minisig").dump())));
    auto offer = check(service);
    ASSERT_TRUE(offer) << offer.error().to_string();
    auto downloaded = download(service, Json::parse(*offer).at("rid").get<std::int64_t>());
    EXPECT_TRUE(downloaded) << downloaded.error().to_string();
}

TEST_F(UpdaterNativeFeed, TrustsOnlyTheConfiguredCertificateAuthorities) {
    // Named as "localhost": TLS sessions are resumed by server name within a process, and a resumed
    // session would skip the certificate check that this test is about.
    auto with_system_trust = settings("https://localhost:" + std::to_string(feed->https_port) + "/good.json");
    // Without a CA file the feed's test authority is unknown to the service. The manifest is
    // otherwise a good one, so the certificate is what makes the check fail.
    with_system_trust.ca_file.clear();
    publish("good.json", manifest("1.15.0", feed->https("/releases/good.tar.gz"), "good.minisig").dump());
    updater::NativeUpdater service(with_system_trust);
    auto offer = check(service);
    ASSERT_FALSE(offer);
    EXPECT_EQ(offer.error().to_string(), "The update check failed: Unacceptable TLS certificate");
}

TEST_F(UpdaterNativeFeed, ClosingTheHandleCancelsItsDownload) {
    updater::NativeUpdater service(settings(publish(
        "slow-release.json", manifest("1.15.0", feed->https("/slow/releases/good.tar.gz"), "good.minisig").dump())));
    auto offer = check(service);
    ASSERT_TRUE(offer) << offer.error().to_string();
    auto rid = Json::parse(*offer).at("rid").get<std::int64_t>();
    auto downloaded = await([&](updater::UpdaterReply reply) {
        // The handle is closed before the main loop gets to run, while the slow server is still
        // silent. The download must still reply, or await would end through its guard.
        service.download(rid, 120000, {}, std::move(reply));
        service.close(rid);
    });
    ASSERT_FALSE(downloaded);
    EXPECT_EQ(downloaded.error().to_string(), "The download was cancelled.");
    // Closing removes the handle altogether, so the message differs from the one for an update
    // that was never downloaded.
    auto installed = install_update(service, rid);
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error().to_string(), "There is no update with the handle " + std::to_string(rid) + ".");
}

TEST_F(UpdaterNativeFeed, DestroyingTheServiceSilencesWhatIsInFlight) {
    bool replied = false;
    {
        // The inner block destroys the service while its request waits for the slow answer. The
        // flag lives outside, so a late reply would still be seen.
        updater::NativeUpdater service(settings(feed->https("/slow/good.json")));
        service.check(15000, [&](updater::UpdaterAnswer) { replied = true; });
    }
    // Let the cancelled request wind down; its reply must not arrive.
    GMainContext* context = g_main_context_default();
    // The limit is in microseconds, so this turns the loop for 0.3 s, well below the default 3 s
    // of the slow answer. The calls do not block, which keeps the deadline exact, and the 1 ms
    // sleep avoids a busy loop.
    for (gint64 end = g_get_monotonic_time() + 300000; g_get_monotonic_time() < end;) {
        g_main_context_iteration(context, FALSE);
        g_usleep(1000);
    }
    EXPECT_FALSE(replied);
}

TEST_F(UpdaterNativeFeed, PageOperationsReachTheUpdater) {
    publish("good.json", manifest("1.15.0", feed->https("/releases/good.tar.gz"), "good.minisig").dump());
    std::vector<std::pair<std::string, Json>> events;
    // Progress leaves this service through one callback together with an event name, unlike the
    // updater below it, which takes a callback for each download.
    NativeUpdaterService service(settings(feed->https("/good.json")), [&](std::string_view event, const Json& payload) {
        events.emplace_back(event, payload);
    });
    using Operation = void (NativeUpdaterService::*)(const Json&, Reply);
    // All four operations have the same signature, so one helper can call any of them through a
    // member pointer, here and in the table below.
    auto call = [&](Operation operation, const Json& args) {
        return await([&](updater::UpdaterReply reply) { (service.*operation)(args, std::move(reply)); });
    };

    // The page's numbers arrive as doubles.
    auto offer = call(&NativeUpdaterService::check, {{"timeout", 15000.0}});
    ASSERT_TRUE(offer) << offer.error().to_string();
    // Read as a double so that it goes back in the form in which the page would send it.
    double rid = Json::parse(*offer).at("rid").get<double>();
    auto downloaded = call(&NativeUpdaterService::download, {{"rid", rid}, {"timeout", 120000.0}});
    ASSERT_TRUE(downloaded) << downloaded.error().to_string();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front().first, "updater-progress");
    EXPECT_EQ(events.front().second.at("event"), "Started");
    EXPECT_EQ(events.back().second.at("event"), "Finished");
    EXPECT_EQ(call(&NativeUpdaterService::install, {{"rid", rid}}), updater::UpdaterAnswer("null"));
    EXPECT_EQ(read_file(executable), new_program);
    EXPECT_EQ(call(&NativeUpdaterService::close, {{"rid", rid}}), updater::UpdaterAnswer("null"));
    // A closed handle is unknown from then on. The expected text names handle 1, so the offer
    // above must have been given that number.
    EXPECT_EQ(call(&NativeUpdaterService::install, {{"rid", rid}}),
              updater::UpdaterAnswer(fail("There is no update with the handle 1.")));

    struct Row {
        const char* name;
        Operation operation;
        Json args;
        std::string error;
    };
    // The refusals name the command and the argument. The upper limit for a timeout is the largest
    // unsigned 32-bit number; the one for a handle is 2 to the power of 53, up to which a double
    // holds whole numbers exactly. Closing is reported under resources.close, not under an updater
    // command.
    const Row rows[] = {
        {"no timeout", &NativeUpdaterService::check, Json::object(),
         "invalid args `timeout` for command `updater.check`: command updater.check missing required key timeout"},
        {"negative timeout",
         &NativeUpdaterService::check,
         {{"timeout", -1}},
         "invalid args `timeout` for command `updater.check`: expected a whole number from 1 to 4294967295"},
        {"timeout as text",
         &NativeUpdaterService::check,
         {{"timeout", "15000"}},
         "invalid args `timeout` for command `updater.check`: expected a whole number from 1 to 4294967295"},
        {"no rid",
         &NativeUpdaterService::download,
         {{"timeout", 1000}},
         "invalid args `rid` for command `updater.download`: command updater.download missing required key rid"},
        {"fractional rid",
         &NativeUpdaterService::download,
         {{"rid", 1.5}, {"timeout", 1000}},
         "invalid args `rid` for command `updater.download`: expected a whole number from 0 to 9007199254740992"},
        {"unknown handle",
         &NativeUpdaterService::download,
         {{"rid", 99}, {"timeout", 1000}},
         "There is no update with the handle 99."},
        {"install of unknown handle",
         &NativeUpdaterService::install,
         {{"rid", 99}},
         "There is no update with the handle 99."},
        {"close without rid", &NativeUpdaterService::close, Json::object(),
         "invalid args `rid` for command `resources.close`: command resources.close missing required key rid"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The whole text is compared here, not just its start, since the page receives these
        // messages as they are.
        EXPECT_EQ(call(row.operation, row.args), updater::UpdaterAnswer(fail(row.error)));
    }
}

}  // namespace
}  // namespace vellum_quills::platform
