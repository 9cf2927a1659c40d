/*
 * Drives the Dispatcher as the page does: a test sends a command name with JSON arguments and
 * checks the JSON text or the error sentence that comes back. Most tests use the fixture's call(),
 * which runs the main loop until the reply arrives and checks that it came once and on the test
 * thread. Tests that need several requests under way, or no reply, use dispatch() directly. To
 * play another writer, or to see what was really stored, a test opens its own connection to the
 * library file or compares the file's bytes.
 */
#include "panel_core/dispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "dispatcher_fixture.h"
#include "library/sqlite.h"
#include "mac_drag/drag_region.h"
#include "panel_core/command_texts.h"

namespace vellum_quills::testing {
namespace {

namespace fs = std::filesystem;

// Opened in binary mode so that two reads can be compared byte for byte. A file that cannot be
// opened gives an empty string, the same as an empty file.
std::string file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The log holds one JSON value per line. A line that is not complete JSON makes parse() throw and
// so fails the test; a missing file gives an empty list.
std::vector<nlohmann::json> log_records(const fs::path& path) {
    std::vector<nlohmann::json> records;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) records.push_back(nlohmann::json::parse(line));
    return records;
}

// Keeps the order of the snapshot, so comparing the result with a list checks the order of the
// banks as well as their names.
std::vector<std::string> bank_names(const nlohmann::ordered_json& snapshot) {
    std::vector<std::string> names;
    for (const auto& bank : snapshot["banks"]) names.push_back(bank["name"]);
    return names;
}

using DispatcherTest = DispatcherFixture;

TEST_F(DispatcherTest, LoadLibraryAnswersTheSnapshotInItsKeyOrder) {
    const nlohmann::ordered_json snapshot = library_json();
    std::vector<std::string> keys;
    // This works only because library_json() parses into ordered_json; plain nlohmann::json sorts
    // its keys and would hide a change of order.
    for (const auto& [key, value] : snapshot.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"promptTypes", "banks", "tags", "prompts", "sharedBlocks",
                                              "preferences"}));
    // A load is enough to create the library file; no change has been sent yet.
    EXPECT_TRUE(fs::exists(database_->library_path()));
}

TEST_F(DispatcherTest, ChangeLibraryAppliesTheChangeAndFollowsIt) {
    // The spaces around the name are part of the test: the bank is expected back as "Work".
    Answer answer = change({{"type", "createBank"}, {"name", "  Work  "}});
    ASSERT_TRUE(answer) << answer.error().to_string();
    const auto changed = nlohmann::ordered_json::parse(*answer);
    // The page named no snapshot it holds: the whole library, with the version it is delivered as.
    std::vector<std::string> keys;
    // Key order is checked on the ordered parse. `promptId` has to be present even for a change
    // that concerns no prompt, where its value is null.
    for (const auto& item : changed.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"version", "library", "promptId"}));
    EXPECT_TRUE(changed["promptId"].is_null());
    // A new library starts with the bank "Personal".
    ASSERT_EQ(bank_names(changed["library"]), (std::vector<std::string>{"Personal", "Work"}));
    // Changes from the page select the bank they create.
    EXPECT_EQ(changed["library"]["preferences"]["bankId"], changed["library"]["banks"][1]["id"]);
}

// The page's editor sends the prompt as it opened it; a save after another connection stored the prompt
// is refused with one sentence and leaves the other writer's text.
TEST_F(DispatcherTest, ASaveFromAnEditorThatMissedAnotherWritersSaveIsRefused) {
    // A null id asks for a new prompt. Its stored form, with the id and times the store gave it,
    // is read from the answer below.
    Answer created = change({{"type", "savePrompt"}, {"id", nullptr}, {"bankId", 1}, {"promptTypeId", nullptr},
                             {"flagged", false}, {"name", "Mine"}, {"text", "first"}, {"blocks", nlohmann::json::array()},
                             {"tagNames", nlohmann::json::array()}});
    ASSERT_TRUE(created) << created.error().to_string();
    // This is the prompt as the editor received it. It stays fixed while the stored prompt moves
    // on, which is what makes the later save out of date.
    const auto opened = nlohmann::json::parse(*created)["library"]["prompts"][0];
    // `expectedPrompt` repeats the prompt as it was opened, so its text stays "first" whatever
    // `text` is to be saved. The store can then compare it with the stored prompt before it
    // overwrites anything.
    auto save = [&](const std::string& text) {
        return change({{"type", "savePrompt"}, {"id", opened["id"]}, {"bankId", 1}, {"promptTypeId", nullptr},
                       {"flagged", false}, {"name", "Mine"}, {"text", text}, {"blocks", nlohmann::json::array()},
                       {"tagNames", nlohmann::json::array()},
                       {"expectedPrompt", {{"id", opened["id"]}, {"createdAt", opened["createdAt"]},
                                           {"updatedAt", opened["updatedAt"]}, {"bankId", 1}, {"promptTypeId", nullptr},
                                           {"flagged", false}, {"name", "Mine"}, {"text", "first"},
                                           {"tagNames", nlohmann::json::array()}, {"blocks", opened["blocks"]}}}});
    };
    {
        // Writes past the dispatcher, as another program would. The statement needs no WHERE
        // because the library holds one prompt, and the scope closes the connection before the
        // save is tried.
        auto other = library::Connection::open(database_->library_path().string(), 0x2);
        ASSERT_TRUE(other);
        ASSERT_TRUE(other->execute("UPDATE prompts SET text='by the agent'"));
    }
    Answer refused = save("from the editor");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().to_string(), "This prompt was changed elsewhere; cancel your edits to see the saved version.");
    // Loads again instead of relying on the refusal: an error sentence alone would not show that
    // the other text survived.
    EXPECT_EQ(library_json()["prompts"][0]["text"], "by the agent");
}

// The page's open editor names its prompt when it reloads; the answer then says what became of that
// prompt when the filters leave it out, so a clean editor closes on a prompt deleted elsewhere.
TEST_F(DispatcherTest, ALoadWatchingAPromptSaysWhatBecameOfItOutsideTheFilters) {
    ASSERT_TRUE(change({{"type", "createBank"}, {"name", "Work"}}));
    Answer saved = change({{"type", "savePrompt"}, {"id", nullptr}, {"bankId", 1}, {"promptTypeId", nullptr},
                           {"flagged", false}, {"name", "Mine"}, {"text", "first"}, {"blocks", nlohmann::json::array()},
                           {"tagNames", nlohmann::json::array()}});
    ASSERT_TRUE(saved) << saved.error().to_string();
    // For a saved prompt the answer's `promptId` is the id the store gave it, which the page needs
    // in order to watch a prompt it has just created.
    const std::int64_t id = nlohmann::json::parse(*saved)["promptId"];
    // On a failed load this records the failure and returns an empty JSON value, so `*answer` is
    // never read from an error.
    auto load = [&](const nlohmann::json& args) {
        Answer answer = call("load_library", args);
        EXPECT_TRUE(answer) << answer.error().to_string();
        return answer ? nlohmann::ordered_json::parse(*answer) : nlohmann::ordered_json();
    };

    // Listed: nothing more to say.
    EXPECT_FALSE(load({{"watch", id}}).contains("watched"));
    // Hidden by the bank filter: the prompt as stored, after the library.
    ASSERT_TRUE(change({{"type", "selectBank"}, {"id", 2}}));
    // The prompt was saved in bank 1 and bank 2 is now selected, so the list is empty and the
    // watched prompt has to arrive outside it.
    auto hidden = load({{"watch", id}});
    EXPECT_TRUE(hidden["library"]["prompts"].empty());
    EXPECT_EQ(hidden["watched"]["id"], id);
    EXPECT_EQ(hidden["watched"]["text"], "first");
    // The last entry is the last key written only because `load` returns ordered_json.
    EXPECT_EQ(std::prev(hidden.end()).key(), "watched");
    // Deleted by another writer: null, also in a patch.
    {
        auto other = library::Connection::open(database_->library_path().string(), 0x2);
        ASSERT_TRUE(other);
        ASSERT_TRUE(other->execute("DELETE FROM prompts"));
    }
    // `held` names the snapshot delivered just before, so this answer comes as a patch. That shows
    // the watched prompt is reported beside a patch as well as beside a whole library.
    auto gone = load({{"watch", id}, {"held", hidden["version"]}});
    EXPECT_TRUE(gone.contains("patch"));
    // Checked before the null test: operator[] on a non-const JSON object adds a missing key with
    // a null value, so is_null() alone would pass even without `watched`.
    EXPECT_TRUE(gone.contains("watched"));
    EXPECT_TRUE(gone["watched"].is_null());
    // No watch, no word.
    EXPECT_FALSE(load(nlohmann::json::object()).contains("watched"));
}

TEST_F(DispatcherTest, ComposeDraftAnswersTheComposedTextAsAJsonString) {
    const nlohmann::json blocks = nlohmann::json::parse(
        R"([{"key":"tone","mode":"one","options":[{"id":5,"text":"warm \"and\" kind"},{"id":6,"text":"cold"}]}])");
    // `chosen` holds option ids, not positions: 5 picks the "warm" option of the block whose key
    // is "tone", and its text takes the place of {{tone}}.
    Answer answer = call("compose_draft", {{"text", "Say it in a {{tone}} voice."}, {"blocks", blocks}, {"chosen", {5}}});
    ASSERT_TRUE(answer) << answer.error().to_string();
    // Compared as raw text, since the answer must itself be valid JSON: the quotes inside the
    // option come back escaped and the whole text is quoted.
    EXPECT_EQ(*answer, R"("Say it in a warm \"and\" kind voice.")");
}

// Every malformed argument answers one text naming the key and the command, and leaves the file as
// it was.
TEST_F(DispatcherTest, MalformedArgumentsAnswerOneTextAndChangeNothing) {
    // Creates the library file before its bytes are taken, and gives the "HOME" row below a bank
    // to collide with.
    ASSERT_TRUE(change({{"type", "createBank"}, {"name", "Home"}}));
    const std::string before = file_bytes(database_->library_path());
    struct Case {
        const char* name;
        std::string command;
        nlohmann::json args;
        std::string expected;
    };
    // Most rows fail while the arguments are read; "refused by the store", "duplicate bank" and
    // "missing record" are well formed and fail in the library itself. The id 18446744073709551615
    // is the largest unsigned 64-bit value, above the signed limit of 9223372036854775807, so it
    // has to be refused and not wrapped to -1. In "compose text first" both `text` and `blocks`
    // are wrong and `chosen` is missing, which fixes the order of the checks: `text` is the one
    // reported.
    const std::vector<Case> cases = {
        {"change missing", "change_library", nlohmann::json::object(),
         "invalid args `change` for command `change_library`: command change_library missing required key change"},
        {"arguments not an object", "change_library", nlohmann::json::array(),
         "invalid args `change` for command `change_library`: command change_library missing required key change"},
        {"change of the wrong type", "change_library", {{"change", "createBank"}},
         "invalid args `change` for command `change_library`: invalid type: string \"createBank\", expected "
         "internally tagged enum Change"},
        {"unknown change type", "change_library", {{"change", {{"type", "createbank"}, {"name", "X"}}}},
         "invalid args `change` for command `change_library`: unknown variant `createbank`, expected one of "
         "`createBank`, `renameBank`, `deleteBank`, `renameTag`, `deleteTag`, `selectBank`, `selectPromptTypes`, "
         "`createPromptType`, `updatePromptType`, `setTheme`, `setInterfaceScale`, `setViewMode`, "
         "`setArrangement`, `setShowVariations`, `setChoice`, `saveSharedBlock`, `deleteSharedBlock`, "
         "`setGroupCollapsed`, `setPromptExpanded`, `recordCopy`, `savePrompt`, `deletePrompts`, `movePrompts`, "
         "`setPromptsType`, `tagPrompts`, `untagPrompts`"},
        {"extra key in a change", "change_library", {{"change", {{"type", "createBank"}, {"name", "X"}, {"colour", 1}}}},
         "invalid args `change` for command `change_library`: unknown field `colour`, expected `name`"},
        {"id out of range", "change_library", {{"change", {{"type", "deleteBank"}, {"id", 18446744073709551615ULL}}}},
         "invalid args `change` for command `change_library`: invalid value: integer `18446744073709551615`, "
         "expected i64"},
        {"refused by the store", "change_library", {{"change", {{"type", "createBank"}, {"name", "   "}}}},
         "Enter a name."},
        {"duplicate bank in other letter case", "change_library", {{"change", {{"type", "createBank"}, {"name", "HOME"}}}},
         "A bank with that name already exists."},
        {"missing record", "change_library", {{"change", {{"type", "deleteBank"}, {"id", 999}}}},
         "This item no longer exists. Reload the library."},
        {"watch not a prompt id", "load_library", {{"watch", "7"}},
         "invalid args `watch` for command `load_library`: expected a prompt id"},
        {"compose without chosen", "compose_draft", {{"text", "x"}, {"blocks", nlohmann::json::array()}},
         "invalid args `chosen` for command `compose_draft`: command compose_draft missing required key chosen"},
        {"compose text first", "compose_draft", {{"text", 3}, {"blocks", 1}},
         "invalid args `text` for command `compose_draft`: invalid type: integer `3`, expected a string"},
        {"compose block without key", "compose_draft",
         {{"text", "x"}, {"blocks", {{{"mode", "one"}, {"options", nlohmann::json::array()}}}}, {"chosen", {1}}},
         "invalid args `blocks` for command `compose_draft`: missing field `key`"},
        {"compose chosen of texts", "compose_draft",
         {{"text", "x"}, {"blocks", nlohmann::json::array()}, {"chosen", {"1"}}},
         "invalid args `chosen` for command `compose_draft`: invalid type: string \"1\", expected i64"},
        {"trace without event", "updater_trace", {{"detail", "x"}},
         "invalid args `event` for command `updater_trace`: command updater_trace missing required key event"},
        {"trace detail a number", "updater_trace", {{"event", "check.failed"}, {"detail", 4}},
         "invalid args `detail` for command `updater_trace`: invalid type: integer `4`, expected a string"},
        {"drag width a text", "set_drag_region", {{"width", "200"}, {"height", 48}},
         "invalid args `width` for command `set_drag_region`: invalid type: string \"200\", expected f64"},
        {"drag height missing", "set_drag_region", {{"width", 200}},
         "invalid args `height` for command `set_drag_region`: command set_drag_region missing required key height"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        Answer answer = call(row.command, row.args);
        // `*answer` is evaluated only when the assertion fails, which is just when the answer
        // holds a value to print.
        ASSERT_FALSE(answer) << *answer;
        EXPECT_EQ(answer.error().to_string(), row.expected);
    }
    // One comparison after the loop covers all rows, including those that got as far as the store:
    // a refused change may not leave even a small trace in the file.
    EXPECT_EQ(file_bytes(database_->library_path()), before);
    // "Home" is listed before "Personal" although it was created later, so the list does not
    // follow the order of creation.
    EXPECT_EQ(bank_names(library_json()), (std::vector<std::string>{"Home", "Personal"}));
    // The "drag height missing" row sends a valid width of 200. Storing the width before the
    // height has been read would leave 200 here.
    EXPECT_EQ(mac_drag::DRAG_WIDTH, 0.0);
    // The two malformed trace rows must not create the log: arguments are checked before the file
    // is opened.
    EXPECT_FALSE(fs::exists(diagnostics_->log_path()));
}

TEST_F(DispatcherTest, UnknownCommandsAreNotHandled) {
    // Names match exactly: other letter case, a trailing space and the empty name are all unknown
    // commands.
    for (const char* name : {"Load_Library", "load_library ", "dispatch_command", ""}) {
        SCOPED_TRACE(name);
        bool replied = false;
        // A false return means the command was not taken, and then the reply function must stay
        // uncalled. run_pending() below runs anything that was posted all the same, so a stray
        // reply would show up.
        EXPECT_FALSE(dispatcher_->dispatch(name, nlohmann::json::object(), [&](Answer) { replied = true; }));
        loop_.run_pending();
        EXPECT_FALSE(replied);
    }
    EXPECT_EQ(command_texts::not_found("Load_Library"), "command Load_Library not found");
}

TEST_F(DispatcherTest, RuntimeInfoKeepsItsKeyOrder) {
    Answer answer = call("runtime_info");
    ASSERT_TRUE(answer) << answer.error().to_string();
    // The raw text is compared because parsing into nlohmann::json would sort the keys. The path
    // goes through dump() so that it is quoted and escaped as in the answer.
    EXPECT_EQ(*answer, R"({"testLibrary":false,"macOS":true,"updaterLogPath":)" +
                           nlohmann::json(diagnostics_->log_path().string()).dump() + R"(,"appVersion":"1.14.0"})");

    // The dispatcher was built on the Database replaced here, so a new one has to be made before
    // the next call. The two null functions do no harm, as runtime_info needs neither the home
    // folder nor the program's path.
    database_ = std::make_unique<Database>(folder_ / "testing/library.sqlite3", true);
    make_dispatcher(RuntimeFacts{"1.14.0", nullptr, nullptr});
    answer = call("runtime_info");
    ASSERT_TRUE(answer) << answer.error().to_string();
    EXPECT_EQ(nlohmann::json::parse(*answer)["testLibrary"], true);
}

TEST_F(DispatcherTest, UpdaterTraceRecordsOneLine) {
    // A command with nothing to tell answers the JSON text "null", which is a success and not a
    // missing reply. A detail left out and a detail of null are both accepted and recorded alike.
    ASSERT_EQ(call("updater_trace", {{"event", "check.current"}}), Answer("null"));
    ASSERT_EQ(call("updater_trace", {{"event", "check.current"}, {"detail", nullptr}}), Answer("null"));
    ASSERT_EQ(call("updater_trace", {{"event", "check.started"}, {"detail", "timeoutMs=15000"}}), Answer("null"));
    // Read only after the three replies have come. The records keep the order of the calls, so the
    // indexes below match them.
    const auto records = log_records(diagnostics_->log_path());
    ASSERT_EQ(records.size(), 3u);
    EXPECT_TRUE(records[0]["detail"].is_null());
    EXPECT_TRUE(records[1]["detail"].is_null());
    EXPECT_EQ(records[2]["event"], "check.started");
    EXPECT_EQ(records[2]["detail"], "timeoutMs=15000");
}

TEST_F(DispatcherTest, UpdaterTraceAnswersTheWriteError) {
    // A folder where the log file should be: the open fails whoever runs the test.
    fs::create_directories(diagnostics_->log_path());
    // Here the failed write is the answer itself, while restart_app treats the same failure as a
    // side matter and still succeeds.
    Answer answer = call("updater_trace", {{"event", "check.current"}});
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().to_string(), "Is a directory");
}

TEST_F(DispatcherTest, SetDragRegionClampsWhatThePageSends) {
    struct Case {
        nlohmann::json width;
        nlohmann::json height;
        double stored_width;
        double stored_height;
    };
    // Height is held between 0 and 72: 100 becomes 72 and -3 becomes 0. Width has the lower limit
    // only, as far as these rows go: -10 becomes 0, while 1000 passes unchanged. The row with
    // 120.5 and 71.75 shows that fractions are not rounded.
    const std::vector<Case> cases = {
        {-10, 100, 0.0, 72.0}, {200, -3, 200.0, 0.0}, {200, 48, 200.0, 48.0}, {120.5, 71.75, 120.5, 71.75},
        {1000, 72, 1000.0, 72.0},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.width.dump() + " " + row.height.dump());
        ASSERT_EQ(call("set_drag_region", {{"width", row.width}, {"height", row.height}}), Answer("null"));
        // Exact comparison of doubles is fine here, because the values in the table have an exact
        // binary form and are either stored as they came or replaced by a limit.
        EXPECT_EQ(mac_drag::DRAG_WIDTH, row.stored_width);
        EXPECT_EQ(mac_drag::DRAG_HEIGHT, row.stored_height);
    }
    // The drag region is global state that outlives the fixture, and the test of malformed
    // arguments expects a width of 0, so it is put back.
    mac_drag::set_drag_region(0, 0);
}

TEST_F(DispatcherTest, QuitAndRestartAreRequestsToTheHostAfterTheAnswer) {
    ASSERT_EQ(call("quit_app"), Answer("null"));
    // The request to the host travels through the main loop too. call() runs what is still queued
    // after the reply, so the request has been recorded by the time it returns.
    EXPECT_EQ(host_.requests, std::vector<std::string>{"quit"});

    ASSERT_EQ(call("restart_app"), Answer("null"));
    EXPECT_EQ(host_.requests, (std::vector<std::string>{"quit", "restart"}));
    const auto records = log_records(diagnostics_->log_path());
    // Two commands ran but there is one record: quitting leaves no line in the updater log,
    // restarting does.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["event"], "restart.requested");
    EXPECT_TRUE(records[0]["detail"].is_null());
}

TEST_F(DispatcherTest, RestartGoesOnWhenTheLogCannotBeWritten) {
    fs::create_directories(diagnostics_->log_path());
    ::testing::internal::CaptureStderr();
    // Only this call runs while stderr is captured, so the exact comparison below sees no other
    // output.
    const Answer answer = call("restart_app");
    const std::string errors = ::testing::internal::GetCapturedStderr();
    // The page gets the same answer as for a restart that was logged, and the failure shows only
    // on stderr. A log that cannot be written must not keep the app from restarting.
    EXPECT_EQ(answer, Answer("null"));
    EXPECT_EQ(host_.requests, std::vector<std::string>{"restart"});
    EXPECT_EQ(errors, "Updater diagnostics: Is a directory\n");
}

TEST_F(DispatcherTest, InstallAgentSkillWritesIntoTheSkillsFoldersThatExist) {
    // The fixture's runtime facts hold a function that reads `home_` when asked, so setting it
    // after SetUp() still takes effect. The folder is created without any skills folder in it,
    // which is the first case.
    home_ = folder_ / "home";
    fs::create_directories(*home_);
    Answer answer = call("install_agent_skill");
    ASSERT_FALSE(answer);
    EXPECT_TRUE(answer.error().to_string().starts_with("No agent skill folders found.")) << answer.error().to_string();

    fs::create_directories(*home_ / ".claude/skills");
    // The same command now succeeds because a skills folder exists. The missing "vellum-quills"
    // folder inside it is created by the command, not by the test.
    answer = call("install_agent_skill");
    ASSERT_TRUE(answer) << answer.error().to_string();
    const fs::path written = *home_ / ".claude/skills/vellum-quills/SKILL.md";
    // The answer is a JSON array of the files written; one skills folder exists, so it has one
    // path.
    EXPECT_EQ(*answer, nlohmann::json::array({written.string()}).dump());
    // The written skill has to name the program's path, which the fixture supplies as a fixed
    // value.
    EXPECT_NE(file_bytes(written).find("/opt/vellum/vellum-quills"), std::string::npos);

    // With `home_` empty, home_result() fails with "unknown path", and that text must reach the
    // page unchanged.
    home_.reset();
    answer = call("install_agent_skill");
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().to_string(), "unknown path");
}

TEST_F(DispatcherTest, FiveChangesAtOnceAreAllApplied) {
    std::vector<Answer> answers;
    for (int index = 0; index < 5; ++index) {
        // Uses dispatch() because call() would wait for each reply and so never have two changes
        // under way. The callbacks run on the test thread inside run_until(), so `answers` needs
        // no lock.
        ASSERT_TRUE(dispatcher_->dispatch(
            "change_library", {{"change", {{"type", "createBank"}, {"name", "Bank " + std::to_string(index)}}}},
            [&](Answer answer) { answers.push_back(std::move(answer)); }));
    }
    ASSERT_TRUE(loop_.run_until([&] { return answers.size() == 5; }));
    for (const Answer& answer : answers) EXPECT_TRUE(answer) << answer.error().to_string();
    EXPECT_EQ(bank_names(library_json()),
              (std::vector<std::string>{"Bank 0", "Bank 1", "Bank 2", "Bank 3", "Bank 4", "Personal"}));
}

TEST_F(DispatcherTest, AChangeWhoseCallerStoppedWaitingIsStillApplied) {
    ASSERT_TRUE(dispatcher_->dispatch("change_library", {{"change", {{"type", "createBank"}, {"name", "Late"}}}},
                                      [](Answer) {}));
    // The host goes away before the answer comes back: nothing runs the main loop any more.
    dispatcher_.reset();
    // Nothing waits between destroying the dispatcher and this read, so the destructor must let
    // the accepted change finish first. Dropping queued work there would lose what the user did
    // just before quitting.
    auto connection = library::Connection::open(database_->library_path().string(), 0x1);
    ASSERT_TRUE(connection);
    auto count = library::query_integer(*connection, "SELECT count(*) FROM banks WHERE name = 'Late'");
    ASSERT_TRUE(count);
    // Exactly one: the change is neither lost nor applied twice.
    EXPECT_EQ(*count, 1);
}

TEST_F(DispatcherTest, ALibraryFromANewerProgramIsRefusedUnchanged) {
    // The file is made here without the Database, and SQLite does not create missing parent
    // folders.
    fs::create_directories(database_->library_path().parent_path());
    {
        auto connection = library::Connection::open(database_->library_path().string(), 0x2 | 0x4);
        ASSERT_TRUE(connection);
        // In this test user_version 29 marks the file as coming from a newer program. The scope
        // closes the connection before the bytes are taken, so the setup cannot alter the file
        // afterwards.
        ASSERT_TRUE(connection->execute("CREATE TABLE future (x); PRAGMA user_version = 29;"));
    }
    const std::string before = file_bytes(database_->library_path());
    Answer answer = call("load_library");
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().to_string(), "Could not open " + database_->library_path().string() +
                                  ": This library was created by a newer app. It has not been changed.");
    // The version has to be checked before anything is written: preparing or upgrading the file
    // first would change these bytes.
    EXPECT_EQ(file_bytes(database_->library_path()), before);

    // Once the file is replaced by one this program reads, the next call opens it without a restart.
    fs::remove(database_->library_path());
    // The dispatcher and its Database are the same objects as before, so this also shows that a
    // refused open is not remembered.
    EXPECT_TRUE(call("load_library"));
}

// The page names the version it holds; only the snapshot delivered last can be patched.
TEST_F(DispatcherTest, ASnapshotAnswerIsAPatchOnlyFromTheSnapshotDeliveredLast) {
    auto parsed = [](const Answer& answer) {
        EXPECT_TRUE(answer) << answer.error().to_string();
        return answer ? nlohmann::json::parse(*answer) : nlohmann::json();
    };
    // A null `held` counts as holding nothing, so the answer carries the whole library and a first
    // version to build on.
    const nlohmann::json first = parsed(call("load_library", {{"held", nullptr}}));
    ASSERT_TRUE(first.contains("library"));
    const std::uint64_t v1 = first["version"];

    // v1 is the snapshot delivered last, so the answer is a patch: `base` repeats v1, `library` is
    // left out, and `records` lists only the new bank although the library now has two.
    const nlohmann::json created =
        parsed(call("change_library", {{"change", {{"type", "createBank"}, {"name", "Work"}}}, {"held", v1}}));
    EXPECT_EQ(created["base"], v1);
    EXPECT_FALSE(created.contains("library"));
    EXPECT_EQ(created["patch"]["banks"]["records"].size(), 1U);
    EXPECT_EQ(created["patch"]["banks"]["records"][0]["name"], "Work");
    EXPECT_TRUE(created.contains("promptId"));
    const std::uint64_t v2 = created["version"];
    EXPECT_GT(v2, v1);

    // Nothing has changed since v2, so the patch is empty. It is still sent as a patch and not as
    // a whole library.
    const nlohmann::json same = parsed(call("load_library", {{"held", v2}}));
    EXPECT_EQ(same["patch"], nlohmann::json::object());

    // An older version, one never delivered, and none: the whole snapshot.
    for (const nlohmann::json& held : {nlohmann::json(v1), nlohmann::json(v2 + 100), nlohmann::json()}) {
        // These loads deliver snapshots of their own, so v1 only gets older, while v2 + 100 lies
        // far above the few versions this loop can reach. A null `held` leaves the key out
        // altogether, unlike the first load, which sent it as null.
        const nlohmann::json whole = parsed(call("load_library", held.is_null() ? nlohmann::json::object()
                                                                                 : nlohmann::json{{"held", held}}));
        EXPECT_FALSE(whole.contains("patch")) << held;
        // Both sides are plain json, so only content is compared; the key order has its own test.
        EXPECT_EQ(whole["library"], nlohmann::json(library_json())) << held;
    }
    // A refused change delivers nothing: the version held before still patches.
    const std::uint64_t held = parsed(call("load_library"))["version"];
    // The name is blank, so the store refuses the change. If a refusal used up a version or
    // replaced the remembered snapshot, the next load could not answer with `held` as its base.
    EXPECT_FALSE(call("change_library", {{"change", {{"type", "createBank"}, {"name", " "}}}, {"held", held}}));
    EXPECT_EQ(parsed(call("load_library", {{"held", held}}))["base"], held);

    Answer wrong = call("load_library", {{"held", "seven"}});
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error().to_string(), "invalid args `held` for command `load_library`: expected a version number");
}

// Two workers number their snapshots one after the other; a page that holds a newer version than the
// one an answer is for refuses its patch and loads the whole library again. So the answers reach the
// main thread in the order of their versions, however long the host takes to post each one.
TEST_F(DispatcherTest, AnswersReachTheMainThreadInTheOrderOfTheirVersions) {
    // Atomic because both workers may run the post function at once. The count makes the delays
    // cycle through 0, 300, 600 and 900 microseconds, so an answer with no delay could overtake
    // one that waits 900 if posting were not kept in order.
    std::atomic<int> posts = 0;
    // Built by hand because make_dispatcher() fixes the post function and passes no worker count.
    // The old dispatcher goes first, so two are never at work on the same library.
    dispatcher_.reset();
    dispatcher_ = std::make_unique<Dispatcher>(
        *database_, *diagnostics_, host_,
        [this, &posts](std::function<void()> function) {
            // A host that is slow to post, unevenly, as a busy main context may be.
            std::this_thread::sleep_for(std::chrono::microseconds(300 * (posts++ % 4)));
            loop_.post(std::move(function));
        },
        RuntimeFacts{"1.14.0", nullptr, nullptr}, 2);
    std::vector<std::uint64_t> versions;
    std::vector<std::string> failures;
    const int calls = 120;
    for (int index = 0; index < calls; ++index) {
        // Every third call is a load and the rest set the theme: 40 loads and 80 changes, with
        // index 1 sending "light" and index 2 "dark". `held` is null throughout, so no answer
        // depends on which snapshot was delivered before it.
        const nlohmann::json args =
            index % 3 == 0 ? nlohmann::json{{"held", nullptr}}
                           : nlohmann::json{{"change", {{"type", "setTheme"}, {"theme", index % 2 == 0 ? "dark" : "light"}}},
                                            {"held", nullptr}};
        // The callback runs on the test thread, in the order the answers were posted, so
        // `versions` records the order of arrival. Errors are kept as well, so that a failed call
        // still counts towards the total awaited below.
        ASSERT_TRUE(dispatcher_->dispatch(index % 3 == 0 ? "load_library" : "change_library", args, [&](Answer answer) {
            if (!answer) {
                failures.push_back(answer.error().to_string());
                return;
            }
            versions.push_back(nlohmann::json::parse(*answer)["version"].get<std::uint64_t>());
        }));
    }
    // Counting both lists ends the wait once all 120 calls are answered; a lost reply fails here
    // at the loop's time limit.
    ASSERT_TRUE(loop_.run_until([&] { return versions.size() + failures.size() == calls; }));
    EXPECT_EQ(failures, std::vector<std::string>{});
    // Starts at 1 because each version is compared with the one before it. The comparison is
    // strict, so two answers that share a version fail as well as two in the wrong order.
    for (std::size_t index = 1; index < versions.size(); ++index) {
        ASSERT_LT(versions[index - 1], versions[index]) << "answer " << index << " of " << versions.size();
    }
}

}  // namespace
}  // namespace vellum_quills::testing
