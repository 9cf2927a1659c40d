/*
 * Pins the exact JSON text in which library records are written, and the rules by which
 * enumeration names are read back. One small hand-made snapshot and its expected text serve the
 * writing tests, so a changed field, name or field order shows up as a plain text difference. The
 * escaping test pushes texts through the same snapshot writer instead of calling an escaping
 * function directly. The last two tests go from names to enumeration values, first from bare
 * strings and then from parsed JSON values, where the wording of each error counts as well.
 */
#include "library/records_json.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "common/result.h"
#include "composition/json_reader.h"

namespace vellum_quills::library {
namespace {

// Builds a snapshot that fills each kind of record at least once, with mostly distinct ids so that
// a swapped field is visible in the text. It must stay in step with small_snapshot_text: a value
// changed here needs the same change there. The shared block test uses it too.
Snapshot small_snapshot() {
    Snapshot snapshot;
    snapshot.prompt_types = {PromptType{.id = 2, .name = "Code", .icon = "code-2"}};
    snapshot.banks = {Bank{.id = 1, .name = "Work", .prompt_count = 1}};
    snapshot.tags = {Tag{.id = 1, .name = "Work", .prompt_count = 1}};
    Prompt prompt;
    prompt.id = 9;
    prompt.bank_id = 1;
    prompt.name = "Greet";
    prompt.text = "Hi {{tone}}";
    prompt.blocks = {Block{.id = 4, .key = "tone", .mode = BlockMode::one, .shared = false,
                           .options = {BlockOption{.id = 5, .name = "", .text = "warm", .flagged = false}}}};
    prompt.used_block_ids = {4};
    prompt.chosen_option_ids = {5};
    prompt.composed = "Hi warm";
    prompt.tag_ids = {1};
    prompt.copy_count = 3;
    prompt.created_at = "2024-01-02T03:04:05.678Z";
    prompt.updated_at = "2024-01-02T03:04:05.679Z";
    // The second prompt sets only four fields, so its line in the expected text shows what the
    // defaults look like: empty strings, empty arrays and a copy count of 0. It also has a prompt
    // type where the first prompt has none, which covers both the number and the null form of
    // promptTypeId.
    Prompt bare;
    bare.id = 10;
    bare.bank_id = 1;
    bare.prompt_type_id = 2;
    bare.flagged = true;
    snapshot.prompts = {prompt, bare};
    snapshot.shared_blocks = {LibraryBlock{
        .block = Block{.id = 6, .key = "lang", .mode = BlockMode::fixed, .shared = true,
                       .options = {BlockOption{.id = 7, .name = "n", .text = "en", .flagged = true}}},
        .used_by = {BlockUser{.prompt_id = 9, .label = "Greet"}}}};
    snapshot.preferences.prompt_type_ids = {2};
    snapshot.preferences.theme = Theme::dark;
    snapshot.preferences.interface_scale = 110;
    snapshot.preferences.view_mode = ViewMode::manage;
    snapshot.preferences.order_by = SortOrder::usage;
    snapshot.preferences.collapsed_groups = {"type:2"};
    return snapshot;
}

// The adjacent raw literals join into one line without spaces or line breaks, because the writer's
// output is compared as a whole string. Optional fields left unset, such as bankId and groupBy in
// the preferences, are expected as null and not left out.
const std::string small_snapshot_text =
    R"({"promptTypes":[{"id":2,"name":"Code","icon":"code-2"}],)"
    R"("banks":[{"id":1,"name":"Work","promptCount":1}],)"
    R"("tags":[{"id":1,"name":"Work","promptCount":1}],)"
    R"("prompts":[{"id":9,"bankId":1,"name":"Greet","text":"Hi {{tone}}",)"
    R"("blocks":[{"id":4,"key":"tone","mode":"one","shared":false,"options":[{"id":5,"name":"","text":"warm","flagged":false}]}],)"
    R"("usedBlockIds":[4],"chosenOptionIds":[5],"composed":"Hi warm","tagIds":[1],"promptTypeId":null,)"
    R"("flagged":false,"copyCount":3,"createdAt":"2024-01-02T03:04:05.678Z","updatedAt":"2024-01-02T03:04:05.679Z"},)"
    R"({"id":10,"bankId":1,"name":"","text":"","blocks":[],"usedBlockIds":[],"chosenOptionIds":[],"composed":"",)"
    R"("tagIds":[],"promptTypeId":2,"flagged":true,"copyCount":0,"createdAt":"","updatedAt":""}],)"
    R"("sharedBlocks":[{"id":6,"key":"lang","mode":"fixed","shared":true,)"
    R"("options":[{"id":7,"name":"n","text":"en","flagged":true}],"usedBy":[{"promptId":9,"label":"Greet"}]}],)"
    R"("preferences":{"bankId":null,"promptTypeIds":[2],"theme":"dark","interfaceScale":110,"viewMode":"manage",)"
    R"("groupBy":null,"orderBy":"usage","showVariations":false,"collapsedGroups":["type:2"],"expandedPromptIds":[]}})";

TEST(RecordsJson, WritesSnapshotsAndChangesInFieldOrder) {
    EXPECT_EQ(write_snapshot(small_snapshot()), small_snapshot_text);
    // A change wraps the same snapshot text under "library". Without a prompt id the field is
    // still written, as null, so a reader finds both keys in either case.
    EXPECT_EQ(write_changed(Changed{.library = small_snapshot(), .prompt_id = std::nullopt}),
              R"({"library":)" + small_snapshot_text + R"(,"promptId":null})");
    EXPECT_EQ(write_changed(Changed{.library = small_snapshot(), .prompt_id = 9}),
              R"({"library":)" + small_snapshot_text + R"(,"promptId":9})");

    // The fixture leaves some preferences unset and this case sets exactly those, while the rest
    // stay at their defaults: light theme, scale 100, view "use", order "date". An expanded id of
    // -1 must come out as a plain signed number.
    Snapshot empty;
    empty.preferences.bank_id = 3;
    empty.preferences.group_by = GroupField::type;
    empty.preferences.expanded_prompt_ids = {-1};
    empty.preferences.show_variations = true;
    EXPECT_EQ(write_snapshot(empty),
              R"({"promptTypes":[],"banks":[],"tags":[],"prompts":[],"sharedBlocks":[],)"
              R"("preferences":{"bankId":3,"promptTypeIds":[],"theme":"light","interfaceScale":100,"viewMode":"use",)"
              R"("groupBy":"type","orderBy":"date","showVariations":true,"collapsedGroups":[],"expandedPromptIds":[-1]}})");
}

// The page reads every text back exactly, so each character must be escaped as below and
// nothing else may be: quotation mark and backslash, the five short escapes, \u00xx for the
// other control characters, every other character (including "/" and DEL) as its bytes.
TEST(RecordsJson, EscapesTextsExactly) {
    // Returns the JSON string written for a name, with its quotes, by cutting it out between the
    // fixed text before it and the promptCount after it. A name a gives "a" in quotes. The end
    // marker cannot match inside a correctly escaped name, since its quotation marks would carry
    // backslashes there. If the surrounding text differs, the whole output is returned with a
    // prefix, so the failed comparison shows what was written.
    auto written_name = [](const std::string& name) {
        Snapshot snapshot;
        snapshot.banks = {Bank{.id = 1, .name = name, .prompt_count = 0}};
        const std::string text = write_snapshot(snapshot);
        const std::string before = R"({"promptTypes":[],"banks":[{"id":1,"name":)";
        const std::size_t end = text.find(R"(,"promptCount":0})");
        return text.starts_with(before) && end != std::string::npos ? text.substr(before.size(), end - before.size())
                                                                     : "unexpected: " + text;
    };
    // Goes through all 128 ASCII codes, including 0. The name is built as a string of length one,
    // since a C string would end at the zero byte and test an empty name instead.
    for (int code = 0; code < 0x80; ++code) {
        const char c = static_cast<char>(code);
        std::string expected;
        switch (c) {
        case '"': expected = "\\\""; break;
        case '\\': expected = "\\\\"; break;
        case '\b': expected = "\\b"; break;
        case '\t': expected = "\\t"; break;
        case '\n': expected = "\\n"; break;
        case '\f': expected = "\\f"; break;
        case '\r': expected = "\\r"; break;
        default: expected = code < 0x20 ? fmt::format("\\u{:04x}", code) : std::string(1, c);
        }
        SCOPED_TRACE(code);
        EXPECT_EQ(written_name(std::string(1, c)), "\"" + expected + "\"");
    }
    struct Row {
        const char* name;
        std::string text;
        std::string expected;
    };
    // Some literals are split, as in "a\xFF" "b", because a hexadecimal escape takes in every
    // hexadecimal digit that follows and would swallow the b. In the cut sequence, two bytes that
    // begin a three-byte character become one replacement character, not two. The bytes EF BF BD
    // are U+FFFD in UTF-8.
    const Row rows[] = {
        {"accents and emoji unescaped", "caf\xC3\xA9 \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xF0\x9F\x98\x80\""},
        {"mixed", "a\"b\\c\td\x1F", R"("a\"b\\c\td\u001f")"},
        // Bytes that are not UTF-8 (written into the file by another program) must not make
        // the whole answer fail; each becomes U+FFFD.
        {"stray byte", "a\xFF" "b", "\"a\xEF\xBF\xBD" "b\""},
        {"cut sequence", "a\xE2\x82", "\"a\xEF\xBF\xBD\""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(written_name(row.text), row.expected);
    }
}

TEST(RecordsJson, ConvertsSharedBlocksToSortedValues) {
    // The value form orders object keys alphabetically, so flagged comes before id here, while
    // write_snapshot puts id first. The two expected texts for the same block therefore differ on
    // purpose and cannot be shared.
    EXPECT_EQ(library_blocks_value(small_snapshot().shared_blocks).dump(),
              R"([{"id":6,"key":"lang","mode":"fixed","options":[{"flagged":true,"id":7,"name":"n","text":"en"}],)"
              R"("shared":true,"usedBy":[{"label":"Greet","promptId":9}]}])");
    EXPECT_EQ(library_blocks_value({}).dump(), "[]");
}

TEST(RecordsJson, NamesEnumerationsBothWays) {
    // The round trip covers each listed value but would also pass if two names were swapped in
    // both directions. The literal comparisons further down tie the names themselves to the
    // values.
    for (Theme value : {Theme::light, Theme::dark}) EXPECT_EQ(parse_theme(to_string(value)), value);
    for (ViewMode value : {ViewMode::use, ViewMode::manage}) EXPECT_EQ(parse_view_mode(to_string(value)), value);
    for (SortOrder value : {SortOrder::date, SortOrder::recent, SortOrder::usage, SortOrder::name})
        EXPECT_EQ(parse_sort_order(to_string(value)), value);
    EXPECT_EQ(parse_group_field(to_string(GroupField::type)), GroupField::type);
    EXPECT_EQ(to_string(Theme::dark), "dark");
    EXPECT_EQ(to_string(ViewMode::manage), "manage");
    EXPECT_EQ(to_string(SortOrder::recent), "recent");
    EXPECT_EQ(to_string(SortOrder::name), "name");
    EXPECT_EQ(to_string(GroupField::type), "type");
    // Parsing neither folds case nor trims spaces, and an empty string is no name. Each of these
    // gives an empty optional.
    EXPECT_EQ(parse_theme("Dark"), std::nullopt);
    EXPECT_EQ(parse_sort_order(" name"), std::nullopt);
    EXPECT_EQ(parse_group_field(""), std::nullopt);
}

// Names match byte for byte; a one-key object may hold null or {} (unlike a block's mode, which
// takes null only); every error lists the names in declaration order.
TEST(RecordsJson, ReadsEnumerationsFromFieldValues) {
    namespace jr = composition::json_reader;
    // Reduces a read to one text, so a single table can hold successes and failures: the name of
    // the value read, or the message after "error: ". A failure to convert the JSON is marked
    // "syntax: " so that it cannot pass for a read error. The text must be well-formed JSON,
    // because nlohmann's parse throws otherwise.
    auto outcome = [](auto read, std::string_view text) -> std::string {
        Result<jr::Value, jr::ReadError> value = jr::from_json(nlohmann::json::parse(text));
        if (!value) return "syntax: " + jr::to_string(value.error());
        auto read_value = read(*value);
        return read_value ? std::string(to_string(*read_value)) : "error: " + jr::to_string(read_value.error());
    };
    struct Row {
        const char* name;
        std::string actual;
        std::string expected;
    };
    // The wording of the expected names depends on how many there are: one stands alone, two are
    // joined by "or", and four follow "expected one of". All reads happen while this array is
    // built, before the loop compares them.
    const Row rows[] = {
        {"theme by name", outcome(read_theme, R"("dark")"), "dark"},
        {"theme by one-key object with null", outcome(read_theme, R"({"dark":null})"), "dark"},
        {"theme by one-key object with {}", outcome(read_theme, R"({"light":{}})"), "light"},
        {"capitalised", outcome(read_theme, R"("Dark")"), "error: unknown variant `Dark`, expected `light` or `dark`"},
        {"in capitals", outcome(read_theme, R"("DARK")"), "error: unknown variant `DARK`, expected `light` or `dark`"},
        {"leading space", outcome(read_theme, R"(" dark")"),
         "error: unknown variant ` dark`, expected `light` or `dark`"},
        {"number is not an index", outcome(read_theme, "1"), "error: invalid type: integer `1`, expected string or map"},
        {"array", outcome(read_theme, R"(["dark"])"), "error: invalid type: sequence, expected string or map"},
        {"empty object", outcome(read_theme, "{}"), "error: invalid value: map, expected map with a single key"},
        {"one-key object with a value", outcome(read_theme, R"({"dark":[]})"),
         "error: invalid type: sequence, expected unit"},
        {"view mode", outcome(read_view_mode, R"("manage")"), "manage"},
        {"view mode unknown", outcome(read_view_mode, R"("edit")"),
         "error: unknown variant `edit`, expected `use` or `manage`"},
        {"sort order", outcome(read_sort_order, R"({"recent":null})"), "recent"},
        {"sort order unknown", outcome(read_sort_order, R"("size")"),
         "error: unknown variant `size`, expected one of `date`, `recent`, `usage`, `name`"},
        {"group field", outcome(read_group_field, R"("type")"), "type"},
        {"group field unknown", outcome(read_group_field, R"("tag")"), "error: unknown variant `tag`, expected `type`"},
        {"group field null", outcome(read_group_field, "null"), "error: invalid type: null, expected string or map"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.actual, row.expected);
    }
}

}  // namespace
}  // namespace vellum_quills::library
