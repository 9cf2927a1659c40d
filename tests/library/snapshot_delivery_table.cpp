// Writes, for a table of changes applied one after another to a fresh library, the answer the page
// would get for each change twice: as the patch from the snapshot before it, and whole. One JSON line
// per step: {"change":..., "patch":..., "whole":...}; the first line holds the first whole snapshot.
// The page's test (page/tests/delivery/deliveryTable.test.ts) rebuilds each snapshot from the patches and
// compares it with the whole one.
//
//   vq_snapshot_delivery_table FOLDER
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "library/change_json.h"
#include "library/library.h"
#include "library/records_json.h"

namespace {

using namespace vellum_quills;
using nlohmann::json;
using library::Snapshot;

// Both ids stay null, so a block built here carries no id from any snapshot; a step that edits a
// stored block takes its JSON from the snapshot instead.
json block(const char* key, const char* mode, bool shared, const std::vector<std::pair<const char*, const char*>>& options) {
    json list = json::array();
    // nlohmann reads a braced list of pairs that start with a string as an object, so each option
    // becomes one object in the array.
    for (const auto& [name, text] : options) list.push_back({{"id", nullptr}, {"name", name}, {"text", text}, {"flagged", false}});
    return {{"id", nullptr}, {"key", key}, {"mode", mode}, {"shared", shared}, {"options", list}};
}

// The bank is the first one of the snapshot the step receives, and at(0) throws if there is none.
// The blocks belong to the prompt itself; a shared block is reached only through a marker in the
// text.
json save_prompt(const Snapshot& now, const char* name, const char* text, json blocks, std::vector<std::string> tags) {
    return {{"type", "savePrompt"}, {"id", nullptr},     {"bankId", now.banks.at(0).id},
            {"promptTypeId", nullptr}, {"flagged", false}, {"name", name},
            {"text", text},           {"blocks", blocks}, {"tagNames", tags}};
}

// An option of a one-of block of the first prompt that has one, not chosen yet.
json choose_other(const Snapshot& now) {
    // Walks prompts, blocks and options in snapshot order and stops at the first option missing
    // from the prompt's chosen ids. With options 1 and 2 and only 1 chosen, it returns option 2.
    for (const auto& prompt : now.prompts) {
        for (const auto& own : prompt.blocks) {
            if (own.mode != composition::BlockMode::one) continue;
            for (const auto& option : own.options) {
                if (std::ranges::find(prompt.chosen_option_ids, *option.id) == prompt.chosen_option_ids.end()) {
                    return {{"type", "setChoice"}, {"id", prompt.id}, {"optionId", *option.id}, {"chosen", true}};
                }
            }
        }
    }
    // Keeps the step a valid change even when no prompt has a one-of block with an option left to
    // choose.
    return {{"type", "setTheme"}, {"theme", "dark"}};
}

using Step = std::function<json(const Snapshot&)>;

// Steps are functions and not ready-made changes because the ids they name exist only after
// earlier steps have been applied. The order therefore matters: front() and back() need a list
// that is not empty, so the steps that create records come before those that pick one.
std::vector<Step> steps() {
    return {
        [](const Snapshot&) { return json{{"type", "createBank"}, {"name", "Écriture"}}; },
        [](const Snapshot&) { return json{{"type", "createPromptType"}, {"name", "Mail ✉"}, {"icon", "image"}}; },
        [](const Snapshot&) {
            // Saved before the prompts, so the {{tone}} marker in the next two finds a shared
            // block.
            return json{{"type", "saveSharedBlock"},
                        {"block", block("tone", "one", true, {{"warm", "warmly"}, {"dry", "drily — “plainly”"}})}};
        },
        [](const Snapshot& now) {
            // Mixes one own block (topic) with one shared block (tone).
            return save_prompt(now, "Brief", "Write {{topic}} {{tone}}.",
                               json::array({block("topic", "one", false, {{"a", "about 🐙"}, {"b", "about rain"}})}), {"draft"});
        },
        [](const Snapshot& now) {
            // An empty name and unnamed options, with one tag the step before has already used and
            // one new tag.
            return save_prompt(now, "", "Résumé {{tone}} in {{length}}",
                               json::array({block("length", "many", false, {{"", "a line"}, {"", "a page"}})}), {"draft", "日本"});
        },
        [](const Snapshot& now) { return save_prompt(now, "Plain", "No blocks at all", json::array(), {}); },
        choose_other,
        [](const Snapshot& now) { return json{{"type", "recordCopy"}, {"id", now.prompts.back().id}}; },
        [](const Snapshot&) { return json{{"type", "setArrangement"}, {"groupBy", "type"}, {"orderBy", "recent"}}; },
        [](const Snapshot&) { return json{{"type", "setArrangement"}, {"groupBy", nullptr}, {"orderBy", "name"}}; },
        [](const Snapshot& now) {
            // Taken from the written snapshot, so the block keeps its stored ids and the save
            // addresses an existing record.
            return json{{"type", "saveSharedBlock"},
                        {"block", json::parse(library::write_snapshot(now))["sharedBlocks"][0]}};  // saved unchanged
        },
        [](const Snapshot& now) {
            // Same source as the step before, but with usedBy removed and the key changed, so the
            // texts of the prompts that use the block are affected too.
            json shared = json::parse(library::write_snapshot(now))["sharedBlocks"][0];
            shared.erase("usedBy");
            shared["key"] = "voice";
            return json{{"type", "saveSharedBlock"}, {"block", shared}};  // renames the marker in both users
        },
        [](const Snapshot& now) { return json{{"type", "setPromptExpanded"}, {"id", now.prompts.front().id}, {"expanded", true}}; },
        [](const Snapshot& now) {
            // The inner braces around a single id make a JSON array of one element, which is the
            // form "ids" has in each step that names several prompts.
            return json{{"type", "movePrompts"}, {"ids", {now.prompts.front().id}}, {"bankId", now.banks.back().id}};
        },
        [](const Snapshot& now) {
            return json{{"type", "setPromptsType"}, {"ids", {now.prompts.back().id}}, {"promptTypeId", now.prompt_types.back().id}};
        },
        [](const Snapshot& now) { return json{{"type", "tagPrompts"}, {"ids", {now.prompts.back().id}}, {"tagName", "neu"}}; },
        [](const Snapshot& now) { return json{{"type", "renameTag"}, {"id", now.tags.front().id}, {"name", "Entwurf"}}; },
        [](const Snapshot& now) { return json{{"type", "renameBank"}, {"id", now.banks.back().id}, {"name", "Schreiben"}}; },
        [](const Snapshot& now) { return json{{"type", "selectBank"}, {"id", now.banks.back().id}}; },
        [](const Snapshot&) { return json{{"type", "selectBank"}, {"id", nullptr}}; },
        [](const Snapshot& now) { return json{{"type", "deletePrompts"}, {"ids", {now.prompts.front().id}}}; },
        [](const Snapshot&) {
            // No prompt text has a {{spare}} marker, so this block has no users and the next step
            // can find it by its empty used_by.
            return json{{"type", "saveSharedBlock"}, {"block", block("spare", "fixed", true, {{"", "ünused"}})}};
        },
        [](const Snapshot& now) {
            // Takes the first shared block without users; if there is none, the theme change below
            // stands in for the deletion.
            for (const auto& shared : now.shared_blocks) {
                if (shared.used_by.empty()) return json{{"type", "deleteSharedBlock"}, {"id", *shared.block.id}};
            }
            return json{{"type", "setTheme"}, {"theme", "light"}};
        },
        [](const Snapshot& now) { return json{{"type", "deleteTag"}, {"id", now.tags.back().id}}; },
        [](const Snapshot&) { return json{{"type", "setTheme"}, {"theme", "dark"}}; },
        [](const Snapshot&) { return json{{"type", "setTheme"}, {"theme", "dark"}}; },  // nothing differs
        [](const Snapshot& now) { return json{{"type", "deleteBank"}, {"id", now.banks.back().id}}; },
    };
}

// Returns the exit code so that main can write "return stop(...)". The message goes to stderr,
// which leaves stdout with nothing but JSON lines.
int stop(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return stop("usage: vq_snapshot_delivery_table FOLDER");
    auto opened = library::Library::open(std::filesystem::path(argv[1]) / "library.sqlite3");
    if (!opened) return stop(opened.error().to_string());
    auto first = opened->read();
    if (!first) return stop(first.error().to_string());
    // held plays the page's part: it is the snapshot the next patch starts from, and also the one
    // the next step picks its ids from.
    Snapshot held = std::move(*first);
    std::uint64_t version = 1;
    std::printf("{\"whole\":%s}\n", library::write_snapshot_delivery(held, {.version = version}).c_str());
    for (const Step& step : steps()) {
        // Kept as JSON beside the parsed change, because apply takes the parsed one by move while
        // the error messages and the output row still need the text.
        const json change_json = step(held);
        auto change = library::read_change(change_json);
        if (!change) return stop(change_json.dump() + ": " + change.error().to_string());
        auto changed = opened->apply(std::move(*change), true);
        if (!changed) return stop(change_json.dump() + ": " + changed.error().to_string());
        // Raised before writing, so version - 1 is the version of held. The first step writes
        // version 2 with base 1.
        ++version;
        // Reads held through a pointer, so it has to run before held is replaced at the end of the
        // loop.
        const std::string patch =
            library::write_changed_delivery(*changed, {.version = version, .held = &held, .base = version - 1});
        // The same result written without held and base, which gives the whole snapshot to compare
        // the patch with.
        const std::string whole = library::write_changed_delivery(*changed, {.version = version});
        // dump() without an indent puts no line breaks in its output and escapes those inside
        // strings, so the change cannot split the row.
        std::printf("{\"change\":%s,\"patch\":%s,\"whole\":%s}\n", change_json.dump().c_str(), patch.c_str(), whole.c_str());
        // Comes last because it moves the library out of changed, which both writes above still
        // read.
        held = std::move(changed->library);
    }
    return 0;
}
