// The answers the page receives, written by the real dispatcher over a small library and compared with
// the files in tests/data/wire/. The page's tests read the same files through its own parsing path
// and its fake host (page/tests/unit/wire.test.ts), so a field renamed or added on one side fails a
// test on the other.
//
// When a change of the answers is intended, write the files anew and review their diff:
//   VQ_UPDATE_WIRE_GOLDEN=1 ctest --test-dir build/release -R WireGolden
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "dispatcher_fixture.h"
#include "panel_core/command_texts.h"

namespace vellum_quills::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using nlohmann::ordered_json;

const fs::path golden_folder = fs::path(VQ_TEST_DATA) / "wire";

// The store stamps prompts with the time of the write: the stamps are checked for their form and
// then replaced by one fixed time, the only fields the goldens do not carry as written.
void fix_timestamps(ordered_json& value) {
    static const std::regex form(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)");
    if (value.is_array()) {
        for (auto& item : value) fix_timestamps(item);
        return;
    }
    if (!value.is_object()) return;
    for (auto& [key, item] : value.items()) {
        if ((key == "createdAt" || key == "updatedAt") && item.is_string()) {
            EXPECT_TRUE(std::regex_match(item.get<std::string>(), form)) << key << ": " << item;
            item = "2026-01-01T00:00:00.000Z";
        } else {
            fix_timestamps(item);
        }
    }
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The answer, indented for a readable diff but in the key order it was written in.
void expect_golden(const std::string& name, ordered_json answer) {
    fix_timestamps(answer);
    const std::string written = answer.dump(2, ' ', false) + "\n";
    const fs::path path = golden_folder / name;
    if (const char* update = std::getenv("VQ_UPDATE_WIRE_GOLDEN"); update && std::string(update) == "1") {
        fs::create_directories(golden_folder);
        std::ofstream(path, std::ios::binary) << written;
    }
    EXPECT_EQ(written, read_file(path)) << path << " differs from the dispatcher's answer; if the change is "
                                                  "intended, run the test with VQ_UPDATE_WIRE_GOLDEN=1";
}

class WireGoldenTest : public DispatcherFixture {
protected:
    ordered_json answered(const std::string& command, const json& args) {
        Answer answer = call(command, args);
        EXPECT_TRUE(answer) << command << ": " << (answer ? "" : answer.error().to_string());
        return answer ? ordered_json::parse(*answer) : ordered_json();
    }

    json changed(const json& change) { return json(answered("change_library", {{"change", change}})); }

    // Every kind of record, every list and every preference filled, so each key of each record shows
    // in the goldens with a value that is not its empty default.
    void arrange_library() {
        const json type = changed({{"type", "createPromptType"}, {"name", "Mail"}, {"icon", "image"}});
        const auto type_id = type["library"]["promptTypes"].back()["id"];
        changed({{"type", "createBank"}, {"name", "Work"}});
        const json shared = changed(
            {{"type", "saveSharedBlock"},
             {"block",
              {{"id", nullptr},
               {"key", "tone"},
               {"mode", "one"},
               {"shared", true},
               {"options",
                {{{"id", nullptr}, {"name", "warm"}, {"text", "warmly"}, {"flagged", false}},
                 {{"id", nullptr}, {"name", "dry"}, {"text", "drily"}, {"flagged", true}}}}}}});
        const auto bank_id = shared["library"]["banks"][0]["id"];
        const json saved = changed(
            {{"type", "savePrompt"},
             {"id", nullptr},
             {"bankId", bank_id},
             {"promptTypeId", type_id},
             {"flagged", true},
             {"name", "Brief"},
             {"text", "Write {{topic}} {{tone}}."},
             {"blocks",
              {{{"id", nullptr},
                {"key", "topic"},
                {"mode", "many"},
                {"shared", false},
                {"options",
                 {{{"id", nullptr}, {"name", "rain"}, {"text", "about rain"}, {"flagged", false}},
                  {{"id", nullptr}, {"name", ""}, {"text", "about snow"}, {"flagged", false}}}}}}},
             {"tagNames", {"draft"}}});
        const auto prompt_id = saved["promptId"];
        const json& brief = saved["library"]["prompts"][0];
        for (const json& option : {brief["blocks"][0]["options"][0], saved["library"]["sharedBlocks"][0]["options"][0]}) {
            changed({{"type", "setChoice"}, {"id", prompt_id}, {"optionId", option["id"]}, {"chosen", true}});
        }
        changed({{"type", "recordCopy"}, {"id", prompt_id}});
        changed({{"type", "selectBank"}, {"id", bank_id}});
        changed({{"type", "selectPromptTypes"}, {"promptTypeIds", {type_id}}});
        changed({{"type", "setArrangement"}, {"groupBy", "type"}, {"orderBy", "name"}});
        changed({{"type", "setGroupCollapsed"}, {"key", "type:none"}, {"collapsed", true}});
        changed({{"type", "setPromptExpanded"}, {"id", prompt_id}, {"expanded", true}});
    }
};

// load_library (whole), change_library (whole, then a patch of the snapshot it delivered) and the
// refusals, in one run of one dispatcher, so the versions are those of a page that starts fresh.
TEST_F(WireGoldenTest, TheDispatchersAnswersAreTheCommittedGoldens) {
    arrange_library();
    make_dispatcher(RuntimeFacts{"1.14.0", [] { return Result<fs::path>(fs::path("/home/user")); },
                                 [] { return Result<fs::path>(fs::path("/opt/vellum/vellum-quills")); }});

    const ordered_json snapshot = answered("load_library", {{"held", nullptr}});
    expect_golden("load_library.json", snapshot);
    const auto& library = snapshot["library"];

    const ordered_json whole = answered(
        "change_library",
        {{"change",
          {{"type", "savePrompt"},
           {"id", nullptr},
           {"bankId", json(library["banks"].back()["id"])},
           {"promptTypeId", nullptr},
           {"flagged", false},
           {"name", ""},
           {"text", "Reply {{tone}}"},
           {"blocks", json::array()},
           {"tagNames", json::array()}}},
         {"held", nullptr}});
    expect_golden("change_library.json", whole);

    const ordered_json patch = answered(
        "change_library",
        {{"change", {{"type", "tagPrompts"}, {"ids", {json(whole["promptId"])}}, {"tagName", "urgent"}}},
         {"held", json(whole["version"])}});
    expect_golden("change_library_patch.json", patch);

    // The texts the page shows when a call is refused: by the store, by the argument check, and for a
    // command the host does not know.
    ordered_json refusals = ordered_json::array();
    for (const auto& [command, args] :
         {std::pair<std::string, json>{"change_library",
                                       {{"change", {{"type", "createBank"}, {"name", " "}}}, {"held", json(patch["version"])}}},
          std::pair<std::string, json>{"load_library", {{"held", "seven"}}}}) {
        Answer answer = call(command, args);
        ASSERT_FALSE(answer) << command;
        refusals.push_back({{"cmd", command}, {"args", args}, {"error", answer.error().to_string()}});
    }
    EXPECT_FALSE(dispatcher_->dispatch("open_door", json::object(), [](Answer) {}));
    refusals.push_back(
        {{"cmd", "open_door"}, {"args", json::object()}, {"error", command_texts::not_found("open_door")}});
    expect_golden("refusals.json", refusals);
}

}  // namespace
}  // namespace vellum_quills::testing
