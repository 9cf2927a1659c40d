/*
 * Turns the JSON form of a write request into a `Change`, or into an error that says what is wrong
 * with it. `read_change` picks the object or the array form, and both look up the named kind in
 * the static table from `all_kinds`, start from a default-built alternative and fill it field by
 * field. Each table row holds plain function pointers made from pointers to members, so the type
 * of the struct member selects the `read_as` overload that parses the value. Reading stops at the
 * first error, so the order of the checks decides which error a sender sees.
 */
#include "library/change_json.h"

#include <algorithm>
#include <array>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "common/result.h"
#include "composition/block_json.h"
#include "library/records_json.h"

namespace vellum_quills::library {

namespace jr = composition::json_reader;

namespace {

// ---- Reading one field value by the type of the member it fills ----

Result<std::int64_t, jr::ReadError> read_as(const jr::Value& value, std::type_identity<std::int64_t>) {
    // The `std::type_identity` parameter carries no data. C++ cannot overload on return type
    // alone, so `set_field` passes the member's type as this tag. A member of a new type needs its
    // own overload above `set_field`, or the table does not compile.
    return jr::read_i64(value);
}
Result<std::optional<std::int64_t>, jr::ReadError> read_as(const jr::Value& value,
                                                           std::type_identity<std::optional<std::int64_t>>) {
    // Null gives the same empty optional that an absent key leaves in the object form. In the
    // array form a positional field cannot be left out, so null is the way to send "none" there.
    if (jr::is_null(value)) return std::nullopt;
    VQ_TRY_ASSIGN(std::int64_t number, jr::read_i64(value));
    return number;
}
Result<std::string, jr::ReadError> read_as(const jr::Value& value, std::type_identity<std::string>) {
    return jr::read_string(value);
}
Result<bool, jr::ReadError> read_as(const jr::Value& value, std::type_identity<bool>) { return jr::read_bool(value); }
Result<std::vector<std::int64_t>, jr::ReadError> read_as(const jr::Value& value,
                                                         std::type_identity<std::vector<std::int64_t>>) {
    return jr::read_list(value, jr::read_i64);
}
Result<std::vector<std::string>, jr::ReadError> read_as(const jr::Value& value,
                                                        std::type_identity<std::vector<std::string>>) {
    return jr::read_list(value, jr::read_string);
}
Result<Block, jr::ReadError> read_as(const jr::Value& value, std::type_identity<Block>) {
    return composition::read_block(value);
}
Result<std::optional<Block>, jr::ReadError> read_as(const jr::Value& value,
                                                    std::type_identity<std::optional<Block>>) {
    if (jr::is_null(value)) return std::nullopt;
    VQ_TRY_ASSIGN(Block block, composition::read_block(value));
    return block;
}
Result<std::vector<Block>, jr::ReadError> read_as(const jr::Value& value, std::type_identity<std::vector<Block>>) {
    return composition::read_blocks(value);
}
// A stored prompt as the editor opened it: every key is required, and no other key is allowed.
constexpr std::array<std::string_view, 10> expected_prompt_fields = {
    "id", "createdAt", "updatedAt", "bankId", "promptTypeId", "flagged", "name", "text", "tagNames", "blocks"};

// Checks that the value is an object, parses the fields as `for_each_field` hands them over, and
// only then looks for missing keys, so a bad value or an unknown key is reported before a missing
// one.
Result<ExpectedPrompt, jr::ReadError> read_expected_prompt(const jr::Value& value) {
    if (jr::as_object(value) == nullptr) return std::unexpected(jr::invalid_type(value, "struct ExpectedPrompt"));
    ExpectedPrompt prompt;
    // Sized from the name array, so the flags and the names share one index.
    std::array<bool, expected_prompt_fields.size()> present{};
    VQ_TRY(jr::for_each_field(
        value, expected_prompt_fields, jr::UnknownFields::refuse,
        [&](std::size_t index, const jr::Member& member) -> Result<void, jr::ReadError> {
            present[index] = true;
            const jr::Value& field = member.value;
            // The case numbers are positions in `expected_prompt_fields`: "promptTypeId" stands at
            // 4 and fills `prompt_type_id`. Change both together. `default` stands for 9,
            // "blocks", so a further name needs its own case or it would be read as blocks.
            switch (index) {
                case 0: { VQ_TRY_ASSIGN(prompt.id, jr::read_i64(field)); break; }
                case 1: { VQ_TRY_ASSIGN(prompt.created_at, jr::read_string(field)); break; }
                case 2: { VQ_TRY_ASSIGN(prompt.updated_at, jr::read_string(field)); break; }
                case 3: { VQ_TRY_ASSIGN(prompt.bank_id, jr::read_i64(field)); break; }
                // The value may be null but the key may not be left out: null still marks position
                // 4 as present, while an absent key ends in the missing-field error below.
                case 4: { VQ_TRY_ASSIGN(prompt.prompt_type_id, read_as(field, std::type_identity<std::optional<std::int64_t>>{})); break; }
                case 5: { VQ_TRY_ASSIGN(prompt.flagged, jr::read_bool(field)); break; }
                case 6: { VQ_TRY_ASSIGN(prompt.name, jr::read_string(field)); break; }
                case 7: { VQ_TRY_ASSIGN(prompt.text, jr::read_string(field)); break; }
                case 8: { VQ_TRY_ASSIGN(prompt.tag_names, jr::read_list(field, jr::read_string)); break; }
                default: { VQ_TRY_ASSIGN(prompt.blocks, composition::read_blocks(field)); break; }
            }
            return {};
        }));
    // Reports the first gap in the order of the name array: with "name" (6) and "blocks" (9) both
    // absent, the error names "name".
    for (std::size_t index = 0; index < present.size(); ++index)
        if (!present[index]) return std::unexpected(jr::missing_field(value, expected_prompt_fields[index]));
    return prompt;
}

Result<std::optional<ExpectedPrompt>, jr::ReadError> read_as(const jr::Value& value,
                                                             std::type_identity<std::optional<ExpectedPrompt>>) {
    if (jr::is_null(value)) return std::nullopt;
    VQ_TRY_ASSIGN(ExpectedPrompt prompt, read_expected_prompt(value));
    return prompt;
}
Result<std::optional<std::vector<ExpectedPrompt>>, jr::ReadError> read_as(
    const jr::Value& value, std::type_identity<std::optional<std::vector<ExpectedPrompt>>>) {
    // Null becomes an empty optional, not an engaged empty vector; the two mean different things
    // to whoever tests whether expected prompts were given.
    if (jr::is_null(value)) return std::nullopt;
    VQ_TRY_ASSIGN(std::vector<ExpectedPrompt> prompts, jr::read_list(value, read_expected_prompt));
    return prompts;
}
Result<std::optional<std::vector<Block>>, jr::ReadError> read_as(const jr::Value& value,
                                                                 std::type_identity<std::optional<std::vector<Block>>>) {
    if (jr::is_null(value)) return std::nullopt;
    VQ_TRY_ASSIGN(std::vector<Block> blocks, composition::read_blocks(value));
    return blocks;
}
Result<Theme, jr::ReadError> read_as(const jr::Value& value, std::type_identity<Theme>) { return read_theme(value); }
Result<ViewMode, jr::ReadError> read_as(const jr::Value& value, std::type_identity<ViewMode>) {
    return read_view_mode(value);
}
Result<SortOrder, jr::ReadError> read_as(const jr::Value& value, std::type_identity<SortOrder>) {
    return read_sort_order(value);
}
Result<std::optional<GroupField>, jr::ReadError> read_as(const jr::Value& value,
                                                         std::type_identity<std::optional<GroupField>>) {
    if (jr::is_null(value)) return std::nullopt;
    VQ_TRY_ASSIGN(GroupField field, read_group_field(value));
    return field;
}

// Decides whether a key may be left out: `field` copies the answer into `Field::optional`, so
// making a struct member a `std::optional` is what makes its key optional in the object form.
template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

// Splits a pointer to member into its struct and its member type by partial specialisation:
// `&SetTheme::theme` gives `KindType` SetTheme and `FieldType` Theme. The table therefore names
// only the member, and neither type can drift from the struct.
template <auto Pointer>
struct MemberOf;
template <class Kind, class Type, Type Kind::*Pointer>
struct MemberOf<Pointer> {
    using KindType = Kind;
    using FieldType = Type;
};

using SetField = Result<void, jr::ReadError> (*)(Change&, const jr::Value&);

// One key of a change. `set` is a plain function pointer, so fields of different types fit in one
// vector. `optional` matters to the object form alone; the array form demands its positional
// elements whether or not they are optional.
struct Field {
    std::string_view name;
    bool optional;
    SetField set;
    // False for the optional keys that only the object form carries; they come after the positional
    // fields, so the array form keeps its fixed length.
    bool positional = true;
};

// `change` must already hold the struct that `Pointer` belongs to, otherwise `std::get` throws
// `std::bad_variant_access`. Both readers keep to this by calling `make` and `set` from the same
// `Kind`.
template <auto Pointer>
Result<void, jr::ReadError> set_field(Change& change, const jr::Value& value) {
    using Member = MemberOf<Pointer>;
    // The value is parsed in full before the variant is touched, so a failed read leaves the
    // member as it was.
    VQ_TRY_ASSIGN(auto read, read_as(value, std::type_identity<typename Member::FieldType>{}));
    std::get<typename Member::KindType>(change).*Pointer = std::move(read);
    return {};
}

// Takes optionality from the member's type: `SelectBank::id` is an optional, so an object with
// just "type" is accepted for selectBank, while `RenameBank::id` is a plain integer and its key is
// required.
template <auto Pointer>
Field field(std::string_view name) {
    return Field{name, is_optional<typename MemberOf<Pointer>::FieldType>::value, &set_field<Pointer>};
}

template <auto Pointer>
Field object_only_field(std::string_view name) {
    // The array form never visits these fields and does not report them as absent, so a required
    // one would silently keep its default there.
    static_assert(is_optional<typename MemberOf<Pointer>::FieldType>::value);
    return Field{name, true, &set_field<Pointer>, false};
}

// Because object-only fields stand last, this count is also the index just past the last
// positional field, and `read_array_form` can loop up to it. SavePrompt has ten fields, of which
// eight are positional.
std::size_t positional_count(const std::vector<Field>& fields) {
    return static_cast<std::size_t>(std::count_if(fields.begin(), fields.end(), [](const Field& each) { return each.positional; }));
}

// `fields` and `names` run in parallel: `read_object_form` finds a key's index in `names` and uses
// it in `fields`, so neither may be reordered alone.
struct Kind {
    std::string_view type;     // the name in JSON
    std::string_view variant;  // the name in length texts
    Change (*make)();
    std::vector<Field> fields;
    std::vector<std::string_view> names;  // the fields' names, for error texts
};

// Builds the alternative with its default member values, so an optional key that is never sent
// stays empty.
template <class T>
Change make() {
    return Change{std::in_place_type<T>};
}

// The names have to be collected before `fields` is moved from, since the vector's contents are
// not to be relied on afterwards.
template <class T>
Kind kind(std::string_view type, std::string_view variant, std::vector<Field> fields) {
    std::vector<std::string_view> names;
    for (const Field& each : fields) names.push_back(each.name);
    return Kind{type, variant, &make<T>, std::move(fields), std::move(names)};
}

struct Kinds {
    std::vector<Kind> kinds;
    std::vector<std::string_view> types;
};

// In the positions of the Change alternatives, which is also the order error texts list them in.
const Kinds& all_kinds() {
    using namespace changes;
    // Built once, on the first call, and kept until the program ends, which is what lets
    // `read_kind` hand out pointers into it.
    static const Kinds table = [] {
        Kinds result;
        // The order of the positional fields in a row is the element order of the array form:
        // ["renameBank", 7, "Work"] puts 7 in `id` and "Work" in `name`. Reordering them changes
        // what existing senders' arrays mean, and object-only fields must stay at the end.
        result.kinds = {
            kind<CreateBank>("createBank", "CreateBank", {field<&CreateBank::name>("name")}),
            kind<RenameBank>("renameBank", "RenameBank",
                             {field<&RenameBank::id>("id"), field<&RenameBank::name>("name")}),
            kind<DeleteBank>("deleteBank", "DeleteBank", {field<&DeleteBank::id>("id")}),
            kind<RenameTag>("renameTag", "RenameTag", {field<&RenameTag::id>("id"), field<&RenameTag::name>("name")}),
            kind<DeleteTag>("deleteTag", "DeleteTag", {field<&DeleteTag::id>("id")}),
            kind<SelectBank>("selectBank", "SelectBank", {field<&SelectBank::id>("id")}),
            kind<SelectPromptTypes>("selectPromptTypes", "SelectPromptTypes",
                                    {field<&SelectPromptTypes::prompt_type_ids>("promptTypeIds")}),
            kind<CreatePromptType>("createPromptType", "CreatePromptType",
                                   {field<&CreatePromptType::name>("name"), field<&CreatePromptType::icon>("icon")}),
            kind<UpdatePromptType>("updatePromptType", "UpdatePromptType",
                                   {field<&UpdatePromptType::id>("id"), field<&UpdatePromptType::name>("name"),
                                    field<&UpdatePromptType::icon>("icon")}),
            kind<SetTheme>("setTheme", "SetTheme", {field<&SetTheme::theme>("theme")}),
            kind<SetInterfaceScale>("setInterfaceScale", "SetInterfaceScale",
                                    {field<&SetInterfaceScale::scale>("scale")}),
            kind<SetViewMode>("setViewMode", "SetViewMode", {field<&SetViewMode::view_mode>("viewMode")}),
            kind<SetArrangement>("setArrangement", "SetArrangement",
                                 {field<&SetArrangement::group_by>("groupBy"),
                                  field<&SetArrangement::order_by>("orderBy")}),
            kind<SetShowVariations>("setShowVariations", "SetShowVariations",
                                    {field<&SetShowVariations::enabled>("enabled")}),
            kind<SetChoice>("setChoice", "SetChoice",
                            {field<&SetChoice::id>("id"), field<&SetChoice::option_id>("optionId"),
                             field<&SetChoice::chosen>("chosen")}),
            kind<SaveSharedBlock>("saveSharedBlock", "SaveSharedBlock",
                                  {field<&SaveSharedBlock::block>("block"),
                                   object_only_field<&SaveSharedBlock::expected_block>("expectedBlock")}),
            kind<DeleteSharedBlock>("deleteSharedBlock", "DeleteSharedBlock", {field<&DeleteSharedBlock::id>("id")}),
            kind<SetGroupCollapsed>("setGroupCollapsed", "SetGroupCollapsed",
                                    {field<&SetGroupCollapsed::key>("key"),
                                     field<&SetGroupCollapsed::collapsed>("collapsed")}),
            kind<SetPromptExpanded>("setPromptExpanded", "SetPromptExpanded",
                                    {field<&SetPromptExpanded::id>("id"),
                                     field<&SetPromptExpanded::expanded>("expanded")}),
            kind<RecordCopy>("recordCopy", "RecordCopy", {field<&RecordCopy::id>("id")}),
            kind<SavePrompt>("savePrompt", "SavePrompt",
                             {field<&SavePrompt::id>("id"), field<&SavePrompt::bank_id>("bankId"),
                              field<&SavePrompt::prompt_type_id>("promptTypeId"),
                              field<&SavePrompt::flagged>("flagged"), field<&SavePrompt::name>("name"),
                              field<&SavePrompt::text>("text"), field<&SavePrompt::blocks>("blocks"),
                              field<&SavePrompt::tag_names>("tagNames"),
                              object_only_field<&SavePrompt::expected_prompt>("expectedPrompt"),
                              object_only_field<&SavePrompt::expected_shared_blocks>("expectedSharedBlocks")}),
            kind<DeletePrompts>("deletePrompts", "DeletePrompts",
                                {field<&DeletePrompts::ids>("ids"),
                                 object_only_field<&DeletePrompts::expected_prompts>("expectedPrompts")}),
            kind<MovePrompts>("movePrompts", "MovePrompts",
                              {field<&MovePrompts::ids>("ids"), field<&MovePrompts::bank_id>("bankId")}),
            kind<SetPromptsType>("setPromptsType", "SetPromptsType",
                                 {field<&SetPromptsType::ids>("ids"),
                                  field<&SetPromptsType::prompt_type_id>("promptTypeId")}),
            kind<TagPrompts>("tagPrompts", "TagPrompts",
                             {field<&TagPrompts::ids>("ids"), field<&TagPrompts::tag_name>("tagName")}),
            kind<UntagPrompts>("untagPrompts", "UntagPrompts",
                               {field<&UntagPrompts::ids>("ids"), field<&UntagPrompts::tag_id>("tagId")}),
        };
        for (const Kind& each : result.kinds) result.types.push_back(each.type);
        return result;
    }();
    return table;
}

// Adding an alternative to `Change` stops the build here. Add its row to `all_kinds` at the
// matching position along with the new number.
static_assert(std::variant_size_v<Change> == 26);

// The kind named by the value of "type", or by the first element of the array form.
Result<const Kind*, jr::ReadError> read_kind(const jr::Value& value) {
    const std::string* type = jr::as_string(value);
    if (type == nullptr) return std::unexpected(jr::invalid_type(value, "variant identifier"));
    const Kinds& table = all_kinds();
    // Names are compared exactly, including case. The loop variable is a reference into the static
    // table, so the returned address outlives this call.
    for (const Kind& each : table.kinds)
        if (each.type == *type) return &each;
    return std::unexpected(jr::unknown_variant(value, *type, table.types));
}

// Gives the expected length for a too-short array, such as "struct variant Change::MovePrompts
// with 2 elements" or "struct variant Change::CreateBank with 1 element". Object-only fields are
// not counted.
std::string length_text(const Kind& kind) {
    const std::size_t count = positional_count(kind.fields);
    return fmt::format("struct variant Change::{} with {} element{}", kind.variant, count, count == 1 ? "" : "s");
}

// Finds the kind first, since the allowed keys depend on it, then reads the other members and
// finally checks for required keys that never came. "type" may stand anywhere in the object.
Result<Change, jr::ReadError> read_object_form(const jr::Value& value, const jr::Object& members) {
    const auto tag = std::find_if(members.begin(), members.end(),
                                  [](const jr::Member& member) { return member.key == "type"; });
    if (tag == members.end()) return std::unexpected(jr::missing_field(value, "type"));
    VQ_TRY_ASSIGN(const Kind* found, read_kind(tag->value));
    const Kind& kind = *found;

    // Fields are read in ascending byte order of their keys, whatever order they were sent in,
    // so that the first error reported does not depend on how the sender ordered its keys.
    std::vector<const jr::Member*> sorted;
    sorted.reserve(members.size());
    // Leaves out the found member by address, not by key, so a second "type" stays in the list and
    // is refused below.
    for (const jr::Member& member : members)
        if (&member != &*tag) sorted.push_back(&member);
    // For renameBank with a bad "name" sent ahead of a bad "id", the error is about "id". The
    // stable sort keeps repeated keys in the order sent, so the later one is reported as the
    // duplicate.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const jr::Member* left, const jr::Member* right) { return left->key < right->key; });

    Change change = kind.make();
    std::vector<bool> present(kind.fields.size(), false);
    for (const jr::Member* member : sorted) {
        // Tested before the name lookup because "type" is not among a kind's names, and a repeat
        // would otherwise be called an unknown field.
        if (member->key == "type") return std::unexpected(jr::duplicate_field(*member));
        const auto named = std::find(kind.names.begin(), kind.names.end(), member->key);
        // An unknown key is reported ahead of a missing one: renameBank with only "extra" fails on
        // "extra", not on the absent "id".
        if (named == kind.names.end()) return std::unexpected(jr::unknown_field(*member, kind.names));
        const auto index = static_cast<std::size_t>(named - kind.names.begin());
        if (present[index]) return std::unexpected(jr::duplicate_field(*member));
        present[index] = true;
        VQ_TRY(kind.fields[index].set(change, member->value));
    }
    // Goes in table order, not byte order: createPromptType without either key reports "name",
    // although "icon" sorts first.
    for (std::size_t index = 0; index < kind.fields.size(); ++index)
        if (!present[index] && !kind.fields[index].optional)
            return std::unexpected(jr::missing_field(value, kind.fields[index].name));
    return change;
}

// The first element names the kind and the rest fill its positional fields in table order.
// Elements are read before a wrong length is reported, so a bad value among them is the error the
// sender gets.
Result<Change, jr::ReadError> read_array_form(const jr::Value& value, const jr::Array& elements) {
    if (elements.empty()) return std::unexpected(jr::missing_field(value, "type"));
    VQ_TRY_ASSIGN(const Kind* found, read_kind(elements.front()));
    const Kind& kind = *found;
    // Leaves out the kind's name. The empty array has already returned, so the unsigned
    // subtraction cannot wrap.
    const std::size_t given = elements.size() - 1;

    Change change = kind.make();
    const std::size_t positional = positional_count(kind.fields);
    for (std::size_t index = 0; index < positional; ++index) {
        // ["renameBank", 7] has `given` 1: index 0 reads the id, then index 1 fails with length 1.
        // Optional fields count too, so ["selectBank"] is refused while ["selectBank", null]
        // selects none.
        if (index >= given) return std::unexpected(jr::invalid_length(value, given, length_text(kind)));
        VQ_TRY(kind.fields[index].set(change, elements[index + 1]));
    }
    // Surplus elements are refused, not ignored: ["deleteBank", 3, 4] has `given` 2 against a
    // count of 1. This also keeps object-only fields out of the array form, as a ninth value for
    // savePrompt ends here.
    if (given > positional) {
        const std::size_t count = positional;
        return std::unexpected(jr::invalid_length(
            value, given, count == 1 ? std::string("1 element in sequence") : fmt::format("{} elements in sequence", count)));
    }
    return change;
}

}  // namespace

// A value that is neither an object nor an array, such as a bare string or null, gets the
// invalid-type error.
Result<Change, jr::ReadError> read_change(const jr::Value& value) {
    if (const jr::Object* members = jr::as_object(value)) return read_object_form(value, *members);
    if (const jr::Array* elements = jr::as_array(value)) return read_array_form(value, *elements);
    return std::unexpected(jr::invalid_type(value, "internally tagged enum Change"));
}

Result<Change> read_change(const nlohmann::json& json) {
    // `read_change` is overloaded, so its bare name could not be passed to a deduced parameter;
    // the lambda selects the `jr::Value` overload.
    return jr::read_json(json, [](const jr::Value& value) { return read_change(value); });
}

}  // namespace vellum_quills::library
