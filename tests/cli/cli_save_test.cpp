// `save`: the strict reader of the request, and how omitted members keep the stored prompt.

#include <gtest/gtest.h>

#include "cli_fixture.h"

namespace vellum_quills::testing {
namespace {

namespace changes = library::changes;
using library::Block;
using library::BlockMode;
using nlohmann::json;

// Banks Personal (1) and Work (2); the shared block "tone" (1); prompt 1 in Work, of type Code, with
// the tags draft and keep, flagged, with its own block "len" (2) and a marker of "tone".
class CliSave : public CliFixture {
protected:
    // The order matters: the prompt needs bank 2 and the shared block to exist, since each marker
    // in its text must have a block. The shared block takes id 1, so the prompt's own `len`
    // becomes block 2, the number later requests use.
    void SetUp() override {
        CliFixture::SetUp();
        apply({
            changes::CreateBank{"Work"},
            changes::SaveSharedBlock{block("tone", BlockMode::one, {"kind", "firm"}, true)},
            new_prompt(2, "Write {{len}} in a {{tone}} voice", "Letter", {"keep", "draft"},
                       {block("len", BlockMode::many, {"short", "clear"})}, 1, true),
        });
    }

    json save(const std::string& request) const { return answer({"save", request}); }
    std::string refusal(const std::string& request) const { return failure(on_library({"save", request})); }

    // The prompt as `get` shows it, without its times.
    json stored(int id = 1) const {
        // Dropping the times lets whole prompts be compared before and after a save without
        // depending on the clock.
        json shown = answer({"get", std::to_string(id)});
        shown.erase("createdAt");
        shown.erase("updatedAt");
        return shown;
    }
};

// A null still counts as the first use of a key, 1.0 is no integer, and 9223372036854775808 is one
// more than a signed 64-bit id can hold. An array needs exactly eight elements, but a wrong
// element type is reported before a wrong length.
TEST_F(CliSave, TheReaderIsStrict) {
    // The order in this list is also the order of the elements in the array form of a request, so
    // position 2 is the bank.
    const std::string keys = "one of `id`, `bank`, `name`, `text`, `flagged`, `type`, `tags`, `blocks`";
    struct Row {
        std::string name;
        std::string request;
        std::string message;  // after "Invalid prompt JSON: "
    };
    // A column names the last character of the offending token: in `{"id":1,"id":2}` the second
    // key's closing quote is column 12. A missing member is noticed at the closing brace of its
    // block, column 35, and an early end of input is placed one past the last character. The first
    // fault in document order wins, so a wrong `bank` hides a later unknown key.
    const Row rows[] = {
        {"empty text", "", "EOF while parsing a value at line 1 column 1"},
        {"only white space", " \n ", "EOF while parsing a value at line 2 column 2"},
        {"text after the value", R"({"bank":"Work"} x)", "trailing characters at line 1 column 17"},
        {"unknown key", R"({"prompt":"x"})", "unknown field `prompt`, expected " + keys + " at line 1 column 9"},
        {"key in other case", R"({"ID":1})", "unknown field `ID`, expected " + keys + " at line 1 column 5"},
        {"keys in document order", R"({"bank":5,"prompt":1})",
         "invalid type: integer `5`, expected a string at line 1 column 9"},
        {"duplicate key", R"({"id":1,"id":2})", "duplicate field `id` at line 1 column 12"},
        {"duplicate after null", R"({"type":null,"type":"Code"})", "duplicate field `type` at line 1 column 19"},
        {"bank as a number", "{\n  \"bank\": 2\n}", "invalid type: integer `2`, expected a string at line 2 column 11"},
        {"id as a string", R"({"id":"1"})", "invalid type: string \"1\", expected i64 at line 1 column 9"},
        {"id with a fraction", R"({"id":1.0})", "invalid type: floating point `1.0`, expected i64 at line 1 column 9"},
        {"id beyond 64 bits", R"({"id":9223372036854775808})",
         "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 25"},
        {"flag as text", R"({"flagged":"yes"})",
         "invalid type: string \"yes\", expected a boolean at line 1 column 16"},
        {"tags as text", R"({"tags":"a"})", "invalid type: string \"a\", expected a sequence at line 1 column 11"},
        {"a tag as a number", R"({"tags":["a",1]})", "invalid type: integer `1`, expected a string at line 1 column 14"},
        {"a block without mode", R"({"blocks":[{"key":"a","options":[]}]})", "missing field `mode` at line 1 column 35"},
        {"short array", R"([null,"Work"])", "invalid length 2, expected struct SaveArgs with 8 elements at line 1 column 13"},
        {"long array", R"([null,null,null,null,null,null,null,null,1])", "trailing characters at line 1 column 42"},
        {"a bad element before the length", R"([null,2])", "invalid type: integer `2`, expected a string at line 1 column 7"},
        {"a string", R"("x")", "invalid type: string \"x\", expected struct SaveArgs at line 1 column 3"},
        {"a number", "5", "invalid type: integer `5`, expected struct SaveArgs at line 1 column 1"},
        {"null", "null", "invalid type: null, expected struct SaveArgs at line 1 column 4"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(refusal(row.request), "Invalid prompt JSON: " + row.message);
    }
    // Nothing was saved.
    EXPECT_EQ(answer({"list"})["prompts"].size(), 1u);
}

TEST_F(CliSave, ANewPromptNeedsABankAndText) {
    struct Row {
        std::string request;
        std::string message;
    };
    // The rows show the order of the checks: an id is looked up before the bank, so prompt 99 is
    // reported although `nope` is unknown too, and a missing bank comes before a missing text. A
    // null text counts as missing here, while a text of only white space is present and gets a
    // different refusal.
    const Row rows[] = {
        {R"({})", R"(A new prompt needs "bank" (a bank name or id).)"},
        {R"({"name":"x","text":"y"})", R"(A new prompt needs "bank" (a bank name or id).)"},
        {R"({"bank":"Work"})", R"(A new prompt needs "text".)"},
        {R"({"bank":"Work","text":null})", R"(A new prompt needs "text".)"},
        {R"({"bank":" nope ","text":"y"})", R"(There is no bank "nope". Run `overview` to see what exists.)"},
        {R"({"bank":"Work","text":"y","type":"Poems"})",
         R"(There is no prompt type "Poems". Run `overview` to see what exists.)"},
        {R"({"id":99,"bank":"nope"})", "There is no prompt 99."},
        {R"({"bank":"Work","text":" \n "})", "Enter some prompt text before saving."},
        {R"({"bank":"Work","text":"{{missing}}"})", "Every {{name}} in the prompt text needs a block."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.request);
        EXPECT_EQ(refusal(row.request), row.message);
    }
    EXPECT_EQ(answer({"list"})["prompts"].size(), 1u);
}

// The bank is found regardless of case and shown in its stored spelling. The blanks around the
// text survive in both `text` and `composed`, unlike those around a name.
TEST_F(CliSave, CreatesAPromptFromBankAndTextAlone) {
    json shown = save(R"({"bank":"work","text":"  Plain text "})");
    EXPECT_EQ(shown["id"], 2);
    shown.erase("createdAt");
    shown.erase("updatedAt");
    EXPECT_EQ(shown, json::parse(R"({"bank":"Work","blocks":[],"chosenOptionIds":[],"composed":"  Plain text ",
        "copyCount":0,"flagged":false,"id":2,"name":"","sharedBlocksUsed":[],"tags":[],"text":"  Plain text ",
        "type":null})"));

    // The array form, read from standard input, with the bank given by its id as text.
    ProcessResult result = on_library({"save", "-"}, R"([null,"1"," Named ","Body",true,"video",["x"],null])");
    // Stopping here keeps the parser from throwing on the output of a failed run and shows the
    // error text instead.
    ASSERT_EQ(result.status, 0) << result.err;
    json piped = json::parse(result.out);
    // No bank is named `1` in this library, so the text is taken as an id.
    EXPECT_EQ(piped["bank"], "Personal");
    EXPECT_EQ(piped["name"], "Named");
    EXPECT_EQ(piped["flagged"], true);
    EXPECT_EQ(piped["type"], "Video");
    EXPECT_EQ(piped["tags"], json::array({"x"}));
}

TEST_F(CliSave, OmittedMembersKeepTheStoredPrompt) {
    json before = stored();
    ASSERT_EQ(before["tags"], json::array({"draft", "keep"}));

    json flagged = save(R"({"id":1,"flagged":false})");
    EXPECT_EQ(flagged["flagged"], false);
    // Changing one member of the old copy and comparing everything proves that no other member
    // moved.
    json expected = before;
    expected["flagged"] = false;
    EXPECT_EQ(stored(), expected);

    struct Row {
        std::string request;
        std::string member;
        json value;
    };
    // The saves run one after another on the same prompt, so each row starts from what the row
    // before it stored. A null keeps the type, which is why the first row still reads Code, while
    // an empty or blank string clears it. In the tags row `NEW` repeats `new` once case is
    // ignored, ` keep ` is trimmed and the result is sorted.
    const Row rows[] = {
        {R"({"id":1,"type":null})", "type", "Code"},
        {R"({"id":1,"type":""})", "type", nullptr},
        {R"({"id":1,"type":" video "})", "type", "Video"},
        {R"({"id":1,"type":" "})", "type", nullptr},
        {R"({"id":1,"type":"1"})", "type", "Code"},
        {R"({"id":1,"name":"  Note "})", "name", "Note"},
        {R"({"id":1,"bank":"Personal"})", "bank", "Personal"},
        {R"({"id":1,"tags":["new","NEW"," keep "]})", "tags", json::array({"keep", "new"})},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.request);
        EXPECT_EQ(save(row.request)[row.member], row.value);
    }
    // The blocks and text were never touched.
    json after = stored();
    EXPECT_EQ(after["text"], before["text"]);
    EXPECT_EQ(after["blocks"], before["blocks"]);
    EXPECT_EQ(after["sharedBlocksUsed"], before["sharedBlocksUsed"]);

    // Tags no prompt carries any more disappear from the library.
    EXPECT_EQ(save(R"({"id":1,"tags":[]})")["tags"], json::array());
    EXPECT_EQ(answer({"overview"})["tags"], json::array());
}

TEST_F(CliSave, BlocksSentWithoutIdsAddressTheStoredOnes) {
    const json own_before = stored()["blocks"];
    ASSERT_EQ(own_before[0]["id"], 2);

    // The own block by its key in other case and with blanks, a new block, and the shared block.
    json shown = save(R"({"id":1,"text":"Write {{len}} in a {{tone}} voice {{end}}","blocks":[
        {"key":" LEN ","mode":"many","options":[{"text":"long"}]},
        {"key":"end","mode":"fixed","options":[{"text":"Thanks."}]},
        {"key":"Tone","mode":"one","shared":true,"options":[{"text":"warm"},{"text":"dry"}]}]})");
    // Three blocks were sent, but the shared one is reported under `sharedBlocksUsed`, which
    // leaves two here.
    ASSERT_EQ(shown["blocks"].size(), 2u);
    json len, end;
    // The pair is picked out by key, so the test does not depend on the order of the blocks. The
    // stored key takes the spelling of the request, trimmed.
    for (const json& own : shown["blocks"]) (own["key"] == "LEN" ? len : end) = own;
    EXPECT_EQ(len["id"], 2);
    // The options sent replace the stored ones: short and clear are gone and just long is left.
    EXPECT_EQ(len["options"].size(), 1u);
    EXPECT_EQ(len["options"][0]["text"], "long");
    EXPECT_EQ(end["key"], "end");
    EXPECT_NE(end["id"], 2);

    // The shared block was updated in place rather than added.
    json shared = answer({"overview"})["sharedBlocks"];
    ASSERT_EQ(shared.size(), 1u);
    EXPECT_EQ(shared[0]["id"], 1);
    EXPECT_EQ(shared[0]["key"], "Tone");
    ASSERT_EQ(shared[0]["options"].size(), 2u);
    EXPECT_EQ(shared[0]["options"][0]["text"], "warm");
    EXPECT_EQ(shared[0]["options"][1]["text"], "dry");
    // The overview adds `usedBy` to a shared block; without it, both views of the block must be
    // equal.
    shared[0].erase("usedBy");
    EXPECT_EQ(shown["sharedBlocksUsed"], shared);
}

TEST_F(CliSave, NoTwoBlocksOfARequestWriteOneStoredBlock) {
    struct Row {
        std::string name;
        std::string request;
        std::string message;
    };
    const Row rows[] = {
        // The id-less "len" must not take block 2, which the renamed block addresses; a key given up
        // in the same save stays taken, so the request is refused as a whole.
        {"rename and re-add",
         R"({"id":1,"text":"Write {{size}} {{len}} in a {{tone}} voice","blocks":[
            {"id":2,"key":"size","mode":"many","options":[{"text":"big"}]},
            {"key":"len","mode":"one","options":[{"text":"short"}]}]})",
         "A shared block already has that name. Use it, or choose another name."},
        {"one id twice",
         R"({"id":1,"text":"Write {{size}} {{len}} in a {{tone}} voice","blocks":[
            {"id":2,"key":"len","mode":"many","options":[{"text":"short"}]},
            {"id":2,"key":"size","mode":"one","options":[{"text":"big"}]}]})",
         "Two blocks have the same id."},
    };
    const json before = stored();
    for (const Row& row : rows) {
        EXPECT_EQ(refusal(row.request), row.message) << row.name;
        EXPECT_EQ(stored(), before) << row.name;
        // Naming just the id keeps the stored blocks, so `before` still holds for the next row. It
        // also shows that the prompt can be saved after a refusal.
        EXPECT_EQ(save(R"({"id":1})")["blocks"], before["blocks"]) << row.name;
    }
}

TEST_F(CliSave, ANewTextIsCheckedAgainstTheStoredBlocks) {
    // With `blocks` omitted the stored ones still apply, and `len` has no marker in the new text.
    EXPECT_EQ(refusal(R"({"id":1,"text":"No markers"})"), "Every block must appear as {{name}} in the prompt text.");
    EXPECT_EQ(stored()["text"], "Write {{len}} in a {{tone}} voice");

    // An empty list differs from an omitted one: it removes the prompt's own blocks, so a text
    // without markers is accepted. The use of the shared block ends with its marker.
    json shown = save(R"({"id":1,"text":"No markers","blocks":[]})");
    EXPECT_EQ(shown["text"], "No markers");
    EXPECT_EQ(shown["blocks"], json::array());
    EXPECT_EQ(shown["sharedBlocksUsed"], json::array());
}

}  // namespace
}  // namespace vellum_quills::testing
