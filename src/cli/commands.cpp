// The command table of the command-line mode and the one run of a command.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>
#include <unistd.h>

#include <fmt/format.h>

#include "cli/cli.h"
#include "common/posix_io.h"
#include "library/snapshot.h"
#include "library/sqlite.h"

namespace vellum_quills::cli {

namespace {

namespace changes = library::changes;
using nlohmann::json;

struct Context {
    library::Library& library;
    const Args& args;
    std::span<const std::string> operands;
    int input;
    Leftovers& leftovers;

    std::optional<std::string_view> first() const {
        if (operands.empty()) return std::nullopt;
        return operands.front();
    }
};

// Applies the change, then shows the library as it now stands, both in one transaction.
Result<json> change_then_overview(library::Library& library, const library::Change& change_to_apply) {
    return changing(library, [&]() -> Result<json> {
        VQ_TRY(change(library, change_to_apply));
        VQ_TRY_ASSIGN(auto fresh, snapshot_in_transaction(library));
        return overview(fresh);
    });
}

// A snapshot for a reading command, owned by the run's leftovers.
Result<const library::Snapshot*> read_snapshot(Context& context) {
    VQ_TRY_ASSIGN(auto read, snapshot(context.library));
    return &context.leftovers.snapshots.emplace_back(std::move(read));
}

Result<json> run_overview(Context& context) {
    VQ_TRY_ASSIGN(auto read, read_snapshot(context));
    return overview(*read);
}

Result<std::string> run_list(Context& context) {
    VQ_TRY_ASSIGN(auto read, read_snapshot(context));
    return list(*read, context.args);
}

Result<json> run_get(Context& context) {
    VQ_TRY_ASSIGN(auto id, number(context.first(), "a prompt id"));
    VQ_TRY_ASSIGN(auto read, read_snapshot(context));
    return prompt_detail(*read, id);
}

Result<json> run_save(Context& context) {
    VQ_TRY_ASSIGN(auto text, value_or_stdin(context.first(), context.input));
    return changing(context.library, [&]() -> Result<json> {
        VQ_TRY_ASSIGN(auto change_to_apply, save_change(context.library, text));
        VQ_TRY_ASSIGN(auto id, save(context.library, change_to_apply));
        VQ_TRY_ASSIGN(auto read, snapshot_in_transaction(context.library));
        return prompt_detail(read, id);
    });
}

Result<json> run_delete_prompt(Context& context) {
    VQ_TRY_ASSIGN(auto id, number(context.first(), "a prompt id"));
    return changing(context.library, [&]() -> Result<json> {
        VQ_TRY(change(context.library, changes::DeletePrompts{{id}}));
        return json::object({{"deleted", id}});
    });
}

Result<json> run_bank_create(Context& context) {
    VQ_TRY_ASSIGN(auto name, operand(context.operands, 0, "a bank name"));
    return change_then_overview(context.library, changes::CreateBank{std::move(name)});
}

Result<json> run_bank_rename(Context& context) {
    VQ_TRY_ASSIGN(auto id, number(context.first(), "a bank id"));
    VQ_TRY_ASSIGN(auto name, operand(context.operands, 1, "a bank name"));
    return change_then_overview(context.library, changes::RenameBank{id, std::move(name)});
}

Result<json> run_bank_delete(Context& context) {
    VQ_TRY_ASSIGN(auto id, number(context.first(), "a bank id"));
    return change_then_overview(context.library, changes::DeleteBank{id});
}

Result<json> run_tag_rename(Context& context) {
    VQ_TRY_ASSIGN(auto id, number(context.first(), "a tag id"));
    VQ_TRY_ASSIGN(auto name, operand(context.operands, 1, "a tag name"));
    return change_then_overview(context.library, changes::RenameTag{id, std::move(name)});
}

Result<json> run_tag_delete(Context& context) {
    VQ_TRY_ASSIGN(auto id, number(context.first(), "a tag id"));
    return change_then_overview(context.library, changes::DeleteTag{id});
}

Result<json> run_type_create(Context& context) {
    VQ_TRY_ASSIGN(auto name, operand(context.operands, 0, "a type name"));
    VQ_TRY_ASSIGN(auto icon, operand(context.operands, 1, "an icon name"));
    return change_then_overview(context.library, changes::CreatePromptType{std::move(name), std::move(icon)});
}

Result<json> run_type_update(Context& context) {
    VQ_TRY_ASSIGN(auto id, number(context.first(), "a type id"));
    VQ_TRY_ASSIGN(auto name, operand(context.operands, 1, "a type name"));
    VQ_TRY_ASSIGN(auto icon, operand(context.operands, 2, "an icon name"));
    return change_then_overview(context.library,
                                changes::UpdatePromptType{id, std::move(name), std::move(icon)});
}

std::string dump(const json& value) {
    // Replacing ill-formed UTF-8 keeps the writer from throwing on a damaged stored text.
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// A command that answers a JSON value, printed compactly with its keys in byte order.
template <Result<json> (*run_command)(Context&)>
Result<std::string> printed(Context& context) {
    VQ_TRY_ASSIGN(auto value, run_command(context));
    return dump(value);
}

struct Command {
    std::string_view name;
    // Deleting commands name what they would destroy; they refuse to run without --yes.
    std::string_view confirmation;
    // The answer as printed, without its line feed.
    Result<std::string> (*run)(Context&);
};

constexpr Command commands[] = {
    {"overview", {}, printed<run_overview>},
    {"list", {}, run_list},
    {"get", {}, printed<run_get>},
    {"save", {}, printed<run_save>},
    {"delete-prompt", "delete a prompt", printed<run_delete_prompt>},
    {"bank-create", {}, printed<run_bank_create>},
    {"bank-rename", {}, printed<run_bank_rename>},
    {"bank-delete", "delete a bank and all of its prompts", printed<run_bank_delete>},
    {"tag-rename", {}, printed<run_tag_rename>},
    {"tag-delete", "remove a tag from every prompt", printed<run_tag_delete>},
    {"type-create", {}, printed<run_type_create>},
    {"type-update", {}, printed<run_type_update>},
};

const Command* find_command(std::string_view name) {
    for (const Command& command : commands)
        if (command.name == name) return &command;
    return nullptr;
}

// SQLite takes a name that begins with "file:" for a URI and ":memory:" for no file at all, so a
// relative path goes to it through "./": the file opened is then the file that was checked.
std::filesystem::path file_to_open(const std::filesystem::path& path) {
    if (path.is_relative()) return std::filesystem::path(".") / path;
    return path;
}

// SQLite's own words for the same failure, so the two read alike.
constexpr std::string_view out_of_memory_sentence = "out of memory";

Result<std::string> run_command(std::span<const std::string> arguments, int input, Leftovers& leftovers);

}  // namespace

Result<library::Snapshot> snapshot(library::Library& library) {
    library::Connection& connection = library.connection();
    auto read = [&]() -> Result<library::Snapshot> {
        VQ_TRY_ASSIGN(library::Transaction transaction, library::begin(connection, library::TransactionKind::deferred));
        VQ_TRY_ASSIGN(library::Snapshot whole, library::snapshot(connection, false));
        VQ_TRY(library::commit(transaction));
        return whole;
    }();
    if (!read) library::roll_back_if_open(connection);
    return read;
}

Result<library::Snapshot> snapshot_in_transaction(library::Library& library) {
    return library::snapshot(library.connection(), false);
}

Result<std::optional<std::int64_t>> change(library::Library& library, const library::Change& change_to_apply) {
    return library.perform(change_to_apply, false);
}

Result<std::string> run(std::span<const std::string> arguments, int input) {
    Leftovers leftovers;
    return run(arguments, input, leftovers);
}

Result<std::string> run(std::span<const std::string> arguments, int input, Leftovers& leftovers) {
    // Running out of memory ends the command like any other failure; an open transaction rolls back as
    // the stack unwinds, so the file is left as it was.
    try {
        return run_command(arguments, input, leftovers);
    } catch (const std::bad_alloc&) {
        return fail(out_of_memory_sentence);
    }
}

namespace {

Result<std::string> run_command(std::span<const std::string> arguments, int input, Leftovers& leftovers) {
    VQ_TRY_ASSIGN(auto args, parse_arguments(arguments));

    auto library_option = args.options.find("--library");
    if (library_option == args.options.end())
        return fail(fmt::format("--library PATH is required.\n{}", USAGE));
    const std::string& path = library_option->second;
    std::error_code error;
    // The mode never creates a library: a mistyped path must not leave an empty one behind.
    if (!std::filesystem::is_regular_file(std::filesystem::path(path), error))
        return fail(fmt::format("There is no library at {}.", path));

    std::string printed_answer;
    {
        auto library = library::Library::open(file_to_open(path));
        if (!library) return std::unexpected(std::move(library).error());
        VQ_TRY_ASSIGN(auto answer, run_opened(*library, args, input, leftovers));
        printed_answer = std::move(answer);
    }  // the connection closes before anything is printed
    return printed_answer;
}

}  // namespace

Result<std::string> run_opened(library::Library& library, const Args& args, int input, Leftovers& leftovers) {
    if (args.positionals.empty()) return fail(USAGE);
    const std::string& name = args.positionals.front();
    const Command* command = find_command(name);
    if (!command) return fail(fmt::format("Unknown command {}.\n{}", name, USAGE));
    if (!command->confirmation.empty() && !args.yes)
        return fail(fmt::format(
            "Refusing to {} without --yes. Ask the owner first, then repeat with --yes.", command->confirmation));

    Context context{library, args, std::span(args.positionals).subspan(1), input, leftovers};
    return command->run(context);
}

int main(std::span<const std::string> arguments, Leftovers& leftovers) {
    auto answer = run(arguments, STDIN_FILENO, leftovers);
    if (!answer) {
        (void)write_all(STDERR_FILENO, fmt::format("error: {}\n", answer.error().to_string()));
        return 1;
    }
    answer->push_back('\n');
    if (auto written = write_all(STDOUT_FILENO, *answer); !written) {
        // The command may have changed the library already; the caller must still learn that
        // its answer was lost.
        (void)write_all(STDERR_FILENO,
                        fmt::format("error: Could not write the answer: {}\n", written.error().to_string()));
        return 1;
    }
    return 0;
}

}  // namespace vellum_quills::cli
