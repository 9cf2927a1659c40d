/*
 * Checks the decision that turns a raw message into a program call, a page call or a refusal.
 * admit takes the window label, the sender, the page address and the message text, and returns a
 * variant; outcome flattens it to one line so that a table row can state kind and detail together.
 * The rows also fix which refusal wins when several could apply.
 */
#include "panel_core/bridge_admission.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vellum_quills {
namespace {

constexpr std::string_view page = "app://localhost/index.html";

// "program <cmd>", "page <cmd>" or "refused <text>".
std::string outcome(const Admission& admission) {
    if (const auto* call = std::get_if<ProgramCall>(&admission)) return "program " + call->command;
    if (const auto* call = std::get_if<PageCall>(&admission)) return "page " + call->name;
    return "refused " + std::get<Refusal>(admission).text;
}

TEST(BridgeAdmission, OnlyThePanelsOwnPageReachesCommandsAndOperations) {
    constexpr Sender top = Sender::top_document;
    struct Row {
        const char* name;
        Sender sender;
        std::string_view window;
        std::string_view uri;
        std::string_view message;
        std::string expected;
    };
    // A wrong origin, window or sender gives "not allowed", an unknown or unpermitted name gives
    // "not found", and a bad shape gives the fixed sentence. From a frame, {"cmd":"quit_app"}
    // lacks args yet is "not allowed", so there the sender outranks the shape. event.listen is
    // refused here although the page permissions include it.
    const std::vector<Row> rows = {
        {"a program command", top, "main", page, R"({"cmd":"load_library","args":{}})", "program load_library"},
        {"a page operation", top, "main", page, R"({"cmd":"window.hide","args":{}})", "page window.hide"},
        {"an updater operation", top, "main", page, R"({"cmd":"updater.check","args":{"timeout":1}})",
         "page updater.check"},
        {"another origin", top, "main", "https://example.com/", R"({"cmd":"load_library","args":{}})",
         "refused command load_library not allowed"},
        {"a look-alike host", top, "main", "app://localhost.example/", R"({"cmd":"window.hide","args":{}})",
         "refused command window.hide not allowed"},
        {"another window", top, "settings", page, R"({"cmd":"window.hide","args":{}})",
         "refused command window.hide not allowed"},
        {"an operation the page may not call", top, "main", page, R"({"cmd":"window.is_visible","args":{}})",
         "refused command window.is_visible not found"},
        {"a command in other letter case", top, "main", page, R"({"cmd":"Quit_app","args":{}})",
         "refused command Quit_app not found"},
        {"listening stays in the page", top, "main", page, R"({"cmd":"event.listen","args":{}})",
         "refused command event.listen not found"},
        {"no args", top, "main", page, R"({"cmd":"quit_app"})",
         "refused a call must be an object with a text cmd and an object args"},
        {"args not an object", top, "main", page, R"({"cmd":"quit_app","args":[]})",
         "refused a call must be an object with a text cmd and an object args"},
        {"cmd not a text", top, "main", page, R"({"cmd":7,"args":{}})",
         "refused a call must be an object with a text cmd and an object args"},
        {"not JSON", top, "main", page, "quit_app",
         "refused a call must be an object with a text cmd and an object args"},
        // What a frame's page world posts, the top frame's included, never runs: only the bridge world
        // of the top document reaches the core.
        {"a program command from a frame", Sender::any_frame, "main", page, R"({"cmd":"change_library","args":{}})",
         "refused command change_library not allowed"},
        {"a page operation from a frame", Sender::any_frame, "main", page, R"({"cmd":"window.set_size","args":{}})",
         "refused command window.set_size not allowed"},
        {"a malformed call from a frame", Sender::any_frame, "main", page, R"({"cmd":"quit_app"})",
         "refused command quit_app not allowed"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(outcome(admit(row.window, row.sender, row.uri, row.message)), row.expected);
    }
}

TEST(BridgeAdmission, ArgumentsPassUnchanged) {
    const Admission admission =
        admit("main", Sender::top_document, page, R"({"cmd":"set_drag_region","args":{"width":200,"height":48.5}})");
    // Must hold before the next line, where std::get would throw on another alternative.
    ASSERT_TRUE(std::holds_alternative<ProgramCall>(admission));
    // A braced list of pairs that each start with a text becomes a JSON object, here
    // {"width":200,"height":48.5}. The extra parentheses keep the macro from splitting its
    // argument at the commas.
    EXPECT_EQ(std::get<ProgramCall>(admission).args, (nlohmann::json{{"width", 200}, {"height", 48.5}}));
}

}  // namespace
}  // namespace vellum_quills
