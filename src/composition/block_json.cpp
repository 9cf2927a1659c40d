/*
 * Converts blocks, their options and modes to JSON and back. Writing has three parallel routes,
 * ordered values, directly appended text and generic values, and each builds a block from its
 * options and its mode name. Reading goes from read_block or read_block_option into the shared
 * read_record, which hands each field's index to a field function; that one calls a scalar reader
 * or, for the options, comes back to read_record through the list reader. The first error stops
 * the read and is passed up unchanged. The name tables tie the routes together, since modes and
 * fields are identified by their position in them.
 */
#include "composition/block_json.h"

#include <array>
#include <utility>

#include "common/enum_text.h"
#include "common/result.h"
#include "composition/json_writer.h"

namespace vellum_quills::composition {

namespace jr = json_reader;

namespace {

// Must follow the order of BlockMode: a position here is cast to the enumerator and back, so
// swapping two names would silently swap the modes.
constexpr std::array<std::string_view, 3> mode_names = {"one", "many", "fixed"};
// A position in this table is also the case number in read_block_field, the place in the array
// form and the place in the required flags of read_block; change all four together.
constexpr std::array<std::string_view, 5> block_fields = {"id", "key", "mode", "shared", "options"};
// Tied in the same way to read_option_field and to the flags in read_block_option.
constexpr std::array<std::string_view, 4> option_fields = {"id", "name", "text", "flagged"};

template <class Json>
Json id_value(const std::optional<std::int64_t>& id) {
    // Both arms are spelled as Json because the conditional needs one common type; a missing id is
    // written as null, not left out.
    return id ? Json(*id) : Json(nullptr);
}

// An id is optional: null and an absent key both mean "not stored yet".
Result<std::optional<std::int64_t>, jr::ReadError> read_optional_id(const jr::Value& value) {
    if (jr::is_null(value)) return std::nullopt;
    VQ_TRY_ASSIGN(std::int64_t id, jr::read_i64(value));
    return id;
}

// Stores a read field value, or hands its error on.
template <class T, class U>
Result<void, jr::ReadError> assign(T& target, Result<U, jr::ReadError>&& read) {
    // On failure the target keeps its former value.
    if (!read) return std::unexpected(std::move(read).error());
    target = std::move(*read);
    return {};
}

Result<void, jr::ReadError> read_option_field(BlockOption& option, std::size_t field, const jr::Value& value) {
    switch (field) {
    case 0: return assign(option.id, read_optional_id(value));
    case 1: return assign(option.name, jr::read_string(value));
    case 2: return assign(option.text, jr::read_string(value));
    // The default stands for index 3, the last field; a field added to the table needs its own
    // case, or it would be read as the flag.
    default: return assign(option.flagged, jr::read_bool(value));
    }
}

Result<void, jr::ReadError> read_block_field(Block& block, std::size_t field, const jr::Value& value) {
    switch (field) {
    case 0: return assign(block.id, read_optional_id(value));
    case 1: return assign(block.key, jr::read_string(value));
    case 2: return assign(block.mode, read_block_mode(value));
    case 3: return assign(block.shared, jr::read_bool(value));
    default: return assign(block.options, read_block_options(value));
    }
}

// Reads a record given as an object (unknown keys ignored) or as an array in field order.
// `required` flags the fields without a default; `read_field` stores one field's value.
template <class Record, std::size_t Count, class ReadField>
Result<Record, jr::ReadError> read_record(const jr::Value& value, std::string_view name,
                                          const std::array<std::string_view, Count>& fields,
                                          const std::array<bool, Count>& required, ReadField read_field) {
    // Starts from the member initializers, so an optional field that is absent keeps its default,
    // such as BlockMode::one or false.
    Record record;
    if (jr::as_object(value) != nullptr) {
        std::array<bool, Count> present{};
        VQ_TRY(jr::for_each_field(value, fields, jr::UnknownFields::ignore,
                                  [&](std::size_t field, const jr::Member& member) {
                                      // Marked before the value is read: a key with a bad value
                                      // reports that error, not a missing field.
                                      present[field] = true;
                                      return read_field(record, field, member.value);
                                  }));
        // Runs after all members are read, so a bad value is reported ahead of a missing field,
        // and of several missing fields the first in table order is named.
        for (std::size_t field = 0; field < Count; ++field)
            if (required[field] && !present[field]) return std::unexpected(jr::missing_field(value, fields[field]));
        return record;
    }
    if (const jr::Array* elements = jr::as_array(value)) {
        for (std::size_t field = 0; field < Count; ++field) {
            if (field >= elements->size()) {
                // Goes on instead of stopping, because a required field may still follow: for an
                // option, an empty array passes id and name and then fails at text, with field 2
                // as the length found.
                if (!required[field]) continue;
                return std::unexpected(jr::invalid_length(
                    value, field, std::string("struct ") + std::string(name) + " with " + std::to_string(Count) + " elements"));
            }
            VQ_TRY(read_field(record, field, (*elements)[field]));
        }
        // Checked last, so a bad value among the first Count elements is reported before the
        // surplus.
        if (elements->size() > Count) return std::unexpected(jr::too_many_elements(value, Count));
        return record;
    }
    return std::unexpected(jr::invalid_type(value, std::string("struct ") + std::string(name)));
}

}  // namespace

// The lookup has no bounds check, so the mode must be one of the three enumerators.
std::string_view to_string(BlockMode mode) { return enum_text(mode, mode_names); }

std::optional<BlockMode> parse_block_mode(std::string_view name) { return enum_named<BlockMode>(name, mode_names); }

nlohmann::ordered_json ordered_value(BlockMode mode) { return nlohmann::ordered_json(to_string(mode)); }

nlohmann::ordered_json ordered_value(const BlockOption& option) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    // An ordered_json object keeps insertion order, so the order of these assignments is the order
    // of the output; it matches write_json below.
    object["id"] = id_value<nlohmann::ordered_json>(option.id);
    object["name"] = option.name;
    object["text"] = option.text;
    object["flagged"] = option.flagged;
    return object;
}

nlohmann::ordered_json ordered_value(const Block& block) {
    nlohmann::ordered_json options = nlohmann::ordered_json::array();
    for (const BlockOption& option : block.options) options.push_back(ordered_value(option));
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["id"] = id_value<nlohmann::ordered_json>(block.id);
    object["key"] = block.key;
    object["mode"] = to_string(block.mode);
    object["shared"] = block.shared;
    object["options"] = std::move(options);
    return object;
}

// The mode names hold nothing that needs escaping, so they are appended without append_string.
void write_json(std::string& out, BlockMode mode) {
    out += '"';
    out += to_string(mode);
    out += '"';
}

// Keys and punctuation are written by hand; a field added here must also go into ordered_value,
// block_option_value and the reading table.
void write_json(std::string& out, const BlockOption& option) {
    out += "{\"id\":";
    json_writer::append_optional_integer(out, option.id);
    out += ",\"name\":";
    json_writer::append_string(out, option.name);
    out += ",\"text\":";
    json_writer::append_string(out, option.text);
    out += ",\"flagged\":";
    json_writer::append_bool(out, option.flagged);
    out += '}';
}

void write_json(std::string& out, const Block& block) {
    out += "{\"id\":";
    json_writer::append_optional_integer(out, block.id);
    out += ",\"key\":";
    json_writer::append_string(out, block.key);
    out += ",\"mode\":";
    write_json(out, block.mode);
    out += ",\"shared\":";
    json_writer::append_bool(out, block.shared);
    out += ",\"options\":[";
    for (std::size_t index = 0; index < block.options.size(); ++index) {
        // The comma goes before each element but the first, so an empty list gives [].
        if (index > 0) out += ',';
        write_json(out, block.options[index]);
    }
    out += "]}";
}

nlohmann::json block_mode_value(BlockMode mode) { return nlohmann::json(to_string(mode)); }

nlohmann::json block_option_value(const BlockOption& option) {
    // The library makes an object of a braced list when every element is a pair that starts with a
    // string, so each entry must keep that shape.
    return nlohmann::json{
        {"id", id_value<nlohmann::json>(option.id)},
        {"name", option.name},
        {"text", option.text},
        {"flagged", option.flagged},
    };
}

nlohmann::json block_value(const Block& block) {
    nlohmann::json options = nlohmann::json::array();
    for (const BlockOption& option : block.options) options.push_back(block_option_value(option));
    return nlohmann::json{
        {"id", id_value<nlohmann::json>(block.id)},
        {"key", block.key},
        {"mode", to_string(block.mode)},
        {"shared", block.shared},
        {"options", std::move(options)},
    };
}

Result<BlockMode, jr::ReadError> read_block_mode(const jr::Value& value) {
    VQ_TRY_ASSIGN(const std::size_t index,
                  jr::read_unit_variant(value, mode_names, "variant identifier", jr::UnitValue::null_only));
    // The index is a position in mode_names, which makes the cast valid as long as the table
    // follows the enum.
    return static_cast<BlockMode>(index);
}

Result<BlockOption, jr::ReadError> read_block_option(const jr::Value& value) {
    // Only text is required: {"text":"x"} gives an option with no id, an empty name and flagged
    // false. As an array, [1,"a","x"] is enough, and flagged stays false.
    return read_record<BlockOption>(value, "BlockOption", option_fields, {false, false, true, false},
                                    read_option_field);
}

Result<std::vector<BlockOption>, jr::ReadError> read_block_options(const jr::Value& value) {
    return jr::read_list(value, read_block_option);
}

Result<Block, jr::ReadError> read_block(const jr::Value& value) {
    // Only id and shared may be left out of an object. In the array form options is required and
    // comes last, so all five elements must be there.
    return read_record<Block>(value, "Block", block_fields, {false, true, true, false, true}, read_block_field);
}

Result<std::vector<Block>, jr::ReadError> read_blocks(const jr::Value& value) { return jr::read_list(value, read_block); }

Result<std::vector<Block>> blocks_from_json(const nlohmann::json& json) { return jr::read_json(json, read_blocks); }

}  // namespace vellum_quills::composition
