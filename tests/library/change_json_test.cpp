/*
 * Reads JSON into `Change` values and compares the result, success or error, with one line of
 * text. `outcome` parses, reads and prints in one go through `summary`, so a table row needs just
 * an input and the text it should give. The first test covers the spellings of a change and the
 * wording and precedence of errors, the second ties each kind to its index in the variant, and the
 * third reads through the position-aware JSON tree, whose errors also carry line and column. The
 * tests share no state beyond the constant list of kind names.
 */
#include "library/change_json.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "library/records_json.h"

namespace vellum_quills::library {
namespace {

// An absent id prints as a word, so a missing id can't be mistaken for a number such as 0 or -1.
std::string id_text(const std::optional<std::int64_t>& id) { return id ? std::to_string(*id) : "none"; }

// Accepts both lists of ids and lists of tag names. Order and repeats are kept, so {3,1,3} prints
// as "3,1,3", and an empty list prints as nothing at all.
std::string joined(const auto& values) {
    std::string out;
    for (const auto& value : values) {
        if (!out.empty()) out += ",";
        // The choice has to be made at compile time: `std::to_string` has no overload for strings,
        // so an ordinary `if` would not compile for a list of names. `std::decay_t` strips the
        // const reference that `auto&` adds, without which the comparison with `std::string` would
        // fail for strings too.
        if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::string>) out += value;
        else out += std::to_string(value);
    }
    return out;
}

// A short text of the fields of the kinds the rows below read successfully.
std::string summary(const Change& change) {
    // `std::visit` needs a handler for every alternative, which the generic lambda at the end
    // supplies for the kinds not spelled out. A lambda naming its exact type wins over the generic
    // one, so its place in the list doesn't matter. A kind that falls through prints "other kind",
    // so a row that expects its fields to be read needs its own lambda here.
    return std::visit(
        Overloaded{
            [](const changes::CreateBank& c) { return "createBank name=" + c.name; },
            [](const changes::RenameBank& c) { return "renameBank id=" + std::to_string(c.id) + " name=" + c.name; },
            [](const changes::DeleteBank& c) { return "deleteBank id=" + std::to_string(c.id); },
            [](const changes::SelectBank& c) { return "selectBank id=" + id_text(c.id); },
            [](const changes::SetTheme& c) { return "setTheme " + std::string(to_string(c.theme)); },
            [](const changes::SetInterfaceScale& c) { return "setInterfaceScale " + std::to_string(c.scale); },
            [](const changes::SetArrangement& c) {
                // Both names are wrapped in `std::string` so that the pieces can be joined with
                // `+`; the missing grouping gets the same "none" as a missing id.
                return "setArrangement groupBy=" + std::string(c.group_by ? to_string(*c.group_by) : "none") +
                       " orderBy=" + std::string(to_string(c.order_by));
            },
            [](const changes::SaveSharedBlock& c) {
                // Options appear only as a count, so a row can't tell which texts were read. The
                // expected block adds its key, which is enough to show that it was kept apart from
                // the edited one: "key=mood" next to "expected=tone".
                return "saveSharedBlock id=" + id_text(c.block.id) + " key=" + c.block.key +
                       " options=" + std::to_string(c.block.options.size()) +
                       (c.expected_block ? " expected=" + c.expected_block->key : std::string());
            },
            [](const changes::SavePrompt& c) {
                // The two expectations print only when present, so an absent key and an explicit
                // null give the same text, as the reader should treat them. An empty list of
                // shared blocks is different from none: it prints "shared=0". The expected prompt
                // is shown as id@updated_at with its own tags and block count, so values taken
                // from the outer prompt by mistake would show, for instance "tags=" for the edit
                // against "tags=draft" for the expectation.
                return "savePrompt id=" + id_text(c.id) + " bank=" + std::to_string(c.bank_id) +
                       " type=" + id_text(c.prompt_type_id) + " flagged=" + (c.flagged ? "true" : "false") +
                       " name=" + c.name + " text=" + c.text + " blocks=" + std::to_string(c.blocks.size()) +
                       " tags=" + joined(c.tag_names) +
                       (c.expected_prompt ? " expected=" + std::to_string(c.expected_prompt->id) + "@" +
                                                c.expected_prompt->updated_at + " tags=" + joined(c.expected_prompt->tag_names) +
                                                " blocks=" + std::to_string(c.expected_prompt->blocks.size())
                                          : std::string()) +
                       (c.expected_shared_blocks ? " shared=" + std::to_string(c.expected_shared_blocks->size()) : std::string());
            },
            [](const changes::DeletePrompts& c) {
                // The ids print in full because their order and repeats must survive reading; of
                // the expected prompts only the number is shown.
                return "deletePrompts ids=" + joined(c.ids) +
                       (c.expected_prompts ? " expected=" + std::to_string(c.expected_prompts->size()) : std::string());
            },
            [](const changes::SetChoice& c) {
                // The two ids carry separate labels, so a reader that swapped them would give a
                // different text.
                return "setChoice id=" + std::to_string(c.id) + " option=" + std::to_string(c.option_id) +
                       " chosen=" + (c.chosen ? "true" : "false");
            },
            [](const auto&) { return std::string("other kind"); },
        },
        change);
}

// Folds success and failure into one string, so a single table can hold both.
// `nlohmann::json::parse` throws on malformed text, so the input must be well-formed JSON; only
// its shape may be wrong. This tree keeps object keys sorted and holds no text positions, which is
// why errors here come without line and column, and why the order in which keys were written can't
// influence them.
std::string outcome(const std::string& text) {
    const Result<Change> change = read_change(nlohmann::json::parse(text));
    return change ? summary(*change) : "error: " + change.error().to_string();
}

// The tail of the error for an unknown kind, shared by the rows that expect it. The names stand in
// the same order as the alternatives of `Change`, so a new kind must be added here at the same
// place as in the variant.
const std::string all_types =
    "one of `createBank`, `renameBank`, `deleteBank`, `renameTag`, `deleteTag`, `selectBank`, "
    "`selectPromptTypes`, `createPromptType`, `updatePromptType`, `setTheme`, `setInterfaceScale`, "
    "`setViewMode`, `setArrangement`, `setShowVariations`, `setChoice`, `saveSharedBlock`, `deleteSharedBlock`, "
    "`setGroupCollapsed`, `setPromptExpanded`, `recordCopy`, `savePrompt`, `deletePrompts`, `movePrompts`, "
    "`setPromptsType`, `tagPrompts`, `untagPrompts`";

// Reading checks shape, not meaning: a scale of 85, an empty id list and a name with blanks around
// it are read as they are, although applying a change may still refuse them. In the object form
// optional fields may be missing or null. In the array form the values follow the kind in a fixed
// order and an optional one needs its null, so `["selectBank"]` is too short while
// `["selectBank",null]` is read. The expectations exist only in the object form, which makes a
// ninth value after `savePrompt` an error.
TEST(ChangeJson, ReadsObjectAndArrayForms) {
    // `expected` owns its text because some rows append the list of kinds to it; `name` only
    // labels a failure.
    struct Row {
        const char* name;
        std::string text;
        std::string expected;
    };
    // The error rows fix which fault is reported when there are several. The kind comes first,
    // then the keys in byte order, so a wrong `id` is reported before a wrong `name` written ahead
    // of it, and a stray key comes before a missing field. Array lengths leave out the kind:
    // `["renameBank",7]` has length 1. Numbers change type as they grow: 9223372036854775808 still
    // fits an unsigned 64-bit integer and is an invalid value, while 18446744073709551616 no
    // longer does, is parsed as floating point and is an invalid type.
    const Row rows[] = {
        {"select without id", R"({"type":"selectBank"})", "selectBank id=none"},
        {"select with id null", R"({"type":"selectBank","id":null})", "selectBank id=none"},
        {"type last", R"({"name":"Work","type":"createBank"})", "createBank name=Work"},
        {"name kept untrimmed", R"({"type":"createBank","name":"  Work "})", "createBank name=  Work "},
        {"array form", R"(["renameBank",7,"Work"])", "renameBank id=7 name=Work"},
        {"array form with null", R"(["selectBank",null])", "selectBank id=none"},
        {"lowest id", R"({"type":"deleteBank","id":-9223372036854775808})", "deleteBank id=-9223372036854775808"},
        {"theme by one-key object", R"({"type":"setTheme","theme":{"dark":null}})", "setTheme dark"},
        {"theme by one-key object with {}", R"({"type":"setTheme","theme":{"dark":{}}})", "setTheme dark"},
        {"arrangement without groupBy", R"({"type":"setArrangement","orderBy":"name"})",
         "setArrangement groupBy=none orderBy=name"},
        {"arrangement with groupBy", R"({"type":"setArrangement","orderBy":"usage","groupBy":"type"})",
         "setArrangement groupBy=type orderBy=usage"},
        {"new prompt without type", R"({"type":"savePrompt","bankId":1,"flagged":false,"name":"","text":"t",)"
                                    R"("blocks":[],"tagNames":["b","a"]})",
         "savePrompt id=none bank=1 type=none flagged=false name= text=t blocks=0 tags=b,a"},
        {"prompt in array form", R"(["savePrompt",4,1,2,true,"n","t",[{"key":"k","mode":"one","options":[]}],[]])",
         "savePrompt id=4 bank=1 type=2 flagged=true name=n text=t blocks=1 tags="},
        {"block keys a change does not know are ignored",
         R"({"type":"saveSharedBlock","block":{"id":3,"key":"tone","mode":"one","shared":true,)"
         R"("options":[{"text":"a","extra":1}],"usedBy":[{"promptId":1,"label":"x"}]}})",
         "saveSharedBlock id=3 key=tone options=1"},
        {"prompt with the record its editor opened",
         R"({"type":"savePrompt","id":4,"bankId":1,"flagged":false,"name":"","text":"t","blocks":[],"tagNames":[],)"
         R"("expectedPrompt":{"id":4,"createdAt":"c","updatedAt":"2026-01-02T03:04:05.678Z","bankId":1,)"
         R"("promptTypeId":null,"flagged":false,"name":"","text":"t","tagNames":["draft"],)"
         R"("blocks":[{"id":7,"key":"k","mode":"one","shared":false,"options":[]}]},"expectedSharedBlocks":[]})",
         "savePrompt id=4 bank=1 type=none flagged=false name= text=t blocks=0 tags= expected=4@2026-01-02T03:04:05.678Z "
         "tags=draft blocks=1 shared=0"},
        {"prompt with null expectations", R"({"type":"savePrompt","bankId":1,"flagged":false,"name":"","text":"t",)"
                                          R"("blocks":[],"tagNames":[],"expectedPrompt":null,"expectedSharedBlocks":null})",
         "savePrompt id=none bank=1 type=none flagged=false name= text=t blocks=0 tags="},
        {"an expected prompt needs every key",
         R"({"type":"savePrompt","id":4,"bankId":1,"flagged":false,"name":"","text":"t","blocks":[],"tagNames":[],)"
         R"("expectedPrompt":{"id":4,"updatedAt":"u"}})",
         "error: missing field `createdAt`"},
        {"an expected prompt takes no other key",
         R"({"type":"deletePrompts","ids":[4],"expectedPrompts":[{"id":4,"copyCount":1}]})",
         "error: unknown field `copyCount`, expected one of `id`, `createdAt`, `updatedAt`, `bankId`, `promptTypeId`, "
         "`flagged`, `name`, `text`, `tagNames`, `blocks`"},
        {"deletion with the prompts the question named",
         R"({"type":"deletePrompts","ids":[4],"expectedPrompts":[{"id":4,"createdAt":"c","updatedAt":"u","bankId":1,)"
         R"("promptTypeId":2,"flagged":true,"name":"n","text":"t","tagNames":[],"blocks":[]}]})",
         "deletePrompts ids=4 expected=1"},
        {"shared block with the block its editor opened",
         R"({"type":"saveSharedBlock","block":{"id":3,"key":"mood","mode":"one","options":[]},)"
         R"("expectedBlock":{"id":3,"key":"tone","mode":"one","options":[]}})",
         "saveSharedBlock id=3 key=mood options=0 expected=tone"},
        {"the expectations are not part of the array form",
         R"(["savePrompt",4,1,2,true,"n","t",[],[],"2026-01-02T03:04:05.678Z"])",
         "error: invalid length 9, expected 8 elements in sequence"},
        {"empty id list is read", R"({"type":"deletePrompts","ids":[]})", "deletePrompts ids="},
        {"ids keep order and repeats", R"({"type":"deletePrompts","ids":[3,1,3]})", "deletePrompts ids=3,1,3"},
        {"any scale is read", R"({"type":"setInterfaceScale","scale":85})", "setInterfaceScale 85"},

        {"short array", R"(["renameBank",7])",
         "error: invalid length 1, expected struct variant Change::RenameBank with 2 elements"},
        {"long array", R"(["deleteBank",7,8])", "error: invalid length 2, expected 1 element in sequence"},
        {"long array of a kind with fields", R"(["renameBank",7,"a",8])",
         "error: invalid length 3, expected 2 elements in sequence"},
        {"array of the name alone", R"(["savePrompt"])",
         "error: invalid length 0, expected struct variant Change::SavePrompt with 8 elements"},
        {"array optional needs its element", R"(["selectBank"])",
         "error: invalid length 0, expected struct variant Change::SelectBank with 1 element"},
        {"array element error before its length", R"(["renameBank","7"])",
         "error: invalid type: string \"7\", expected i64"},
        {"empty object", "{}", "error: missing field `type`"},
        {"empty array", "[]", "error: missing field `type`"},
        {"kind in the wrong case", R"({"type":"CreateBank","name":"Work"})",
         "error: unknown variant `CreateBank`, expected " + all_types},
        {"kind in array form", R"(["nope"])", "error: unknown variant `nope`, expected " + all_types},
        {"type key in the wrong case", R"({"Type":"createBank","name":"Work"})", "error: missing field `type`"},
        {"type not a string", R"({"type":5})", "error: invalid type: integer `5`, expected variant identifier"},
        {"bare string", R"("createBank")",
         "error: invalid type: string \"createBank\", expected internally tagged enum Change"},
        {"null", "null", "error: invalid type: null, expected internally tagged enum Change"},
        {"stray key lists two", R"({"type":"renameBank","id":7,"name":"Work","bankId":1})",
         "error: unknown field `bankId`, expected `id` or `name`"},
        {"stray key lists three", R"({"type":"setChoice","id":1,"optionId":2,"chosen":true,"x":0})",
         "error: unknown field `x`, expected one of `id`, `optionId`, `chosen`"},
        {"stray key lists one", R"({"type":"createBank","name":"a","names":"b"})",
         "error: unknown field `names`, expected `name`"},
        {"id in capitals is a stray key", R"({"type":"deleteBank","ID":7})",
         "error: unknown field `ID`, expected `id`"},
        {"id as a string", R"({"type":"deleteBank","id":"7"})", "error: invalid type: string \"7\", expected i64"},
        {"id with a fraction", R"({"type":"deleteBank","id":7.5})",
         "error: invalid type: floating point `7.5`, expected i64"},
        {"id past the signed range", R"({"type":"deleteBank","id":9223372036854775808})",
         "error: invalid value: integer `9223372036854775808`, expected i64"},
        {"id past the unsigned range", R"({"type":"deleteBank","id":18446744073709551616})",
         "error: invalid type: floating point `18446744073709551616.0`, expected i64"},
        {"optional id of a wrong type", R"({"type":"selectBank","id":true})",
         "error: invalid type: boolean `true`, expected i64"},
        {"text of a wrong type", R"({"type":"createBank","name":null})", "error: invalid type: null, expected a string"},
        {"boolean of a wrong type", R"({"type":"setShowVariations","enabled":1})",
         "error: invalid type: integer `1`, expected a boolean"},
        {"list of a wrong type", R"({"type":"deletePrompts","ids":7})", "error: invalid type: integer `7`, expected a sequence"},
        {"bad list element", R"({"type":"deletePrompts","ids":[1,"2"]})", "error: invalid type: string \"2\", expected i64"},
        {"bad text element", R"({"type":"tagPrompts","ids":[1],"tagName":["a"]})",
         "error: invalid type: sequence, expected a string"},
        {"keys read in byte order", R"({"type":"renameBank","name":5,"id":"x"})",
         "error: invalid type: string \"x\", expected i64"},
        {"stray key before missing field", R"({"type":"renameBank","bankId":1})",
         "error: unknown field `bankId`, expected `id` or `name`"},
        {"kind before stray key", R"({"type":"nope","bankId":1})", "error: unknown variant `nope`, expected " + all_types},
        {"first missing required field", R"({"type":"savePrompt","name":"","text":"t","blocks":[],"tagNames":[]})",
         "error: missing field `bankId`"},
        {"missing boolean", R"({"type":"setChoice","id":1,"optionId":2})", "error: missing field `chosen`"},
        {"missing orderBy", R"({"type":"setArrangement","groupBy":null})", "error: missing field `orderBy`"},
        {"theme in capitals", R"({"type":"setTheme","theme":"Dark"})",
         "error: unknown variant `Dark`, expected `light` or `dark`"},
        {"theme with a blank", R"({"type":"setTheme","theme":"dark "})",
         "error: unknown variant `dark `, expected `light` or `dark`"},
        {"theme as a number", R"({"type":"setTheme","theme":1})",
         "error: invalid type: integer `1`, expected string or map"},
        {"theme null", R"({"type":"setTheme","theme":null})", "error: invalid type: null, expected string or map"},
        {"order by unknown", R"({"type":"setArrangement","orderBy":"size"})",
         "error: unknown variant `size`, expected one of `date`, `recent`, `usage`, `name`"},
        {"group by unknown", R"({"type":"setArrangement","orderBy":"name","groupBy":"tag"})",
         "error: unknown variant `tag`, expected `type`"},
        {"view mode object with two keys", R"({"type":"setViewMode","viewMode":{"use":null,"manage":null}})",
         "error: invalid value: map, expected map with a single key"},
        {"view mode with a value", R"({"type":"setViewMode","viewMode":{"use":1}})",
         "error: invalid type: integer `1`, expected unit"},
        {"block error inside a change", R"({"type":"saveSharedBlock","block":{"key":"k","mode":"one"}})",
         "error: missing field `options`"},
        {"blocks not a list", R"({"type":"savePrompt","bankId":1,"flagged":false,"name":"","text":"t","blocks":{},"tagNames":[]})",
         "error: invalid type: map, expected a sequence"},
    };
    // Each row starts from its own text and depends on no other, so rows may be added or moved
    // freely.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // An EXPECT rather than an ASSERT, so one wrong row does not hide the results of those
        // after it.
        EXPECT_EQ(outcome(row.text), row.expected);
    }
}

// Every kind, read in array form, lands in its own position of Change.
TEST(ChangeJson, EveryKindReadsIntoItsPosition) {
    // A row's place is its expected variant index, from 0 for `createBank` to 25 for
    // `untagPrompts`, so the order here must follow the alternatives of `Change`. A kind inserted
    // at index 3 would move `renameTag` and everything after it by one, and those rows fail until
    // the new kind has its row in the same place. Nulls hold the place of absent optional values,
    // since an array can't skip one; the nested block is itself in array form, with null for its
    // id.
    const char* rows[] = {
        R"(["createBank","a"])",
        R"(["renameBank",1,"a"])",
        R"(["deleteBank",1])",
        R"(["renameTag",1,"a"])",
        R"(["deleteTag",1])",
        R"(["selectBank",1])",
        R"(["selectPromptTypes",[1,2]])",
        R"(["createPromptType","a","code-2"])",
        R"(["updatePromptType",1,"a","code-2"])",
        R"(["setTheme","dark"])",
        R"(["setInterfaceScale",110])",
        R"(["setViewMode","manage"])",
        R"(["setArrangement","type","recent"])",
        R"(["setShowVariations",true])",
        R"(["setChoice",1,2,true])",
        R"(["saveSharedBlock",[null,"k","one",true,[]]])",
        R"(["deleteSharedBlock",1])",
        R"(["setGroupCollapsed","k",true])",
        R"(["setPromptExpanded",1,true])",
        R"(["recordCopy",1])",
        R"(["savePrompt",null,1,null,false,"","t",[],[]])",
        R"(["deletePrompts",[1]])",
        R"(["movePrompts",[1],2])",
        R"(["setPromptsType",[1],null])",
        R"(["tagPrompts",[1],"a"])",
        R"(["untagPrompts",[1],2])",
    };
    // The loop runs over the rows, not over the alternatives of the variant, so a kind is checked
    // only once it has a row.
    for (std::size_t position = 0; position < std::size(rows); ++position) {
        SCOPED_TRACE(rows[position]);
        const Result<Change> change = read_change(nlohmann::json::parse(rows[position]));
        // Must come before the index is read, since a failed result holds no change. It ends the
        // whole test, not just this round.
        ASSERT_TRUE(change) << change.error().to_string();
        // The index tells kinds apart even when their fields have the same types, as with
        // `deleteBank`, `deleteTag` and `recordCopy`, which each take a single id.
        EXPECT_EQ(change->index(), position);
    }
    // The index says nothing about which value went into which field. Grouping comes before
    // ordering in the array form, while `orderBy` is the one that is required.
    const auto arrangement = read_change(nlohmann::json::parse(R"(["setArrangement","type","recent"])"));
    EXPECT_EQ(summary(*arrangement), "setArrangement groupBy=type orderBy=recent");
    // Two different numbers, 4 and 5, so that a swap of prompt and option would show.
    const auto choice = read_change(nlohmann::json::parse(R"(["setChoice",4,5,true])"));
    EXPECT_EQ(summary(*choice), "setChoice id=4 option=5 chosen=true");
}

// Covers what the `nlohmann::json` path can't report: where an error sits, and keys that occur
// twice, which that parser merges into one before the reader sees them.
TEST(ChangeJson, ReadFromTextNamesPositionsAndDuplicates) {
    namespace jr = composition::json_reader;
    // Parsing and reading can each fail, and both report a `ReadError`, so one lambda can return
    // either as text. Unlike `outcome`, malformed text would come back as a result here instead of
    // an exception.
    auto from_text = [](std::string_view text) {
        Result<jr::Value, jr::ReadError> tree = jr::parse(text);
        if (!tree) return jr::to_string(tree.error());
        Result<Change, jr::ReadError> change = read_change(*tree);
        return change ? summary(*change) : jr::to_string(change.error());
    };
    // The escaped newline puts the faulty value on the second line. Columns count from 1 and
    // restart on each line, and the leading blank counts too, so the 2 stands in column 19.
    EXPECT_EQ(from_text("{\"type\": \"renameBank\",\n \"id\": 1, \"name\": 2}"),
              "invalid type: integer `2`, expected a string at line 2 column 19");
    // A duplicate is placed at the closing quote of the second key: the second "name" covers
    // columns 33 to 38.
    EXPECT_EQ(from_text(R"({"type":"createBank","name":"a","name":"b"})"), "duplicate field `name` at line 1 column 38");
    // The key that selects the kind follows the same rule. The repeat is an error in itself, so
    // neither of the two kinds wins.
    EXPECT_EQ(from_text(R"({"type":"createBank","type":"deleteBank","name":"a"})"),
              "duplicate field `type` at line 1 column 27");
    // A missing field has no place of its own, so the error points at the closing brace, here
    // column 21.
    EXPECT_EQ(from_text(R"({"type":"createBank"})"), "missing field `name` at line 1 column 21");
    // For an array that is too short it is the closing bracket, column 14. The length is 0 because
    // the kind isn't counted.
    EXPECT_EQ(from_text(R"(["createBank"])"),
              "invalid length 0, expected struct variant Change::CreateBank with 1 element at line 1 column 14");
}

}  // namespace
}  // namespace vellum_quills::library
