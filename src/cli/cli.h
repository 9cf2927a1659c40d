#pragma once

// The command-line mode: `vellum-quills cli --library PATH <command> ...` runs one command over a
// library file and prints one line of JSON, or "error: " and a message with exit status 1.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "library/change.h"
#include "library/library.h"
#include "library/records.h"
#include "library/sqlite.h"

namespace vellum_quills::cli {

// 13 lines, no line feed at the end; appended to the messages that point the user at the syntax.
inline constexpr std::string_view USAGE =
    "usage: <app> cli --library PATH <command> [options]\n"
    "\n"
    "  overview                                  banks, prompt types and tags\n"
    "  list [--bank B] [--type T] [--search S] [--flagged]\n"
    "                                            prompts without their full text\n"
    "  get ID                                    one prompt in full\n"
    "  save JSON|-                               create a prompt, or update the prompt with \"id\"\n"
    "  delete-prompt ID --yes\n"
    "  bank-create NAME | bank-rename ID NAME | bank-delete ID --yes\n"
    "  tag-rename ID NAME | tag-delete ID --yes\n"
    "  type-create NAME ICON | type-update ID NAME ICON\n"
    "\n"
    "B and T are an id or a name. Deleting needs --yes. `-` reads the value from stdin.";

// The parsed command line.
struct Args {
    std::vector<std::string> positionals;         // the command, then its operands
    std::map<std::string, std::string> options;   // "--bank", "--type", "--search", "--library"
    bool yes = false;
    bool flagged = false;
};

// Parses the arguments that follow "cli". Nothing is opened or read here.
[[nodiscard]] Result<Args> parse_arguments(std::span<const std::string> arguments);

// Operand functions; `operands` are the positionals after the command.
[[nodiscard]] Result<std::string> operand(std::span<const std::string> operands, std::size_t index,
                                          std::string_view name);
[[nodiscard]] Result<std::int64_t> number(std::optional<std::string_view> operand, std::string_view name);
// "-" reads the file descriptor `input` to its end; anything else is the value itself.
[[nodiscard]] Result<std::string> value_or_stdin(std::optional<std::string_view> operand, int input);

// A decimal 64-bit integer: one optional sign, then ASCII digits only.
[[nodiscard]] std::optional<std::int64_t> parse_integer(std::string_view text);
// The text in double quotes with quotes, backslashes and control characters escaped.
[[nodiscard]] std::string debug_quoted(std::string_view text);

// Library access: every prompt of every bank and type, whatever the desktop's stored filters say.
[[nodiscard]] Result<library::Snapshot> snapshot(library::Library& library);
// The same, read inside the transaction the caller holds.
[[nodiscard]] Result<library::Snapshot> snapshot_in_transaction(library::Library& library);
// Applies a change inside the caller's write transaction (see `changing`) without moving the
// desktop's stored selection; answers the saved prompt's id.
[[nodiscard]] Result<std::optional<std::int64_t>> change(library::Library& library, const library::Change& change);

// Runs `work` inside one IMMEDIATE transaction, committed only when `work` succeeds. A changing
// command reads its answer inside it, before the commit: a command that reports a failure has then
// changed nothing, and a stored change cannot fail afterwards for want of a lock. The file was
// opened earlier, and a newer program may have upgraded it since: the store refuses such a file
// once the lock is held, before `work` reads anything from it.
template <class Work>
[[nodiscard]] auto changing(library::Library& library, Work&& work) -> decltype(work()) {
    VQ_TRY_ASSIGN(library::Transaction transaction, library.begin_change());
    auto answer = work();
    if (!answer) return answer;  // the transaction rolls back as it goes
    VQ_TRY(library::commit(transaction));
    return answer;
}

// Id-to-name lookups over one snapshot; the names are borrowed from it.
struct Names {
    std::unordered_map<std::int64_t, std::string_view> banks;
    std::unordered_map<std::int64_t, std::string_view> prompt_types;
    std::unordered_map<std::int64_t, std::string_view> tags;

    [[nodiscard]] static Names of(const library::Snapshot& snapshot);
    // The names of the known ids, sorted by their lower-cased forms (stable).
    [[nodiscard]] std::vector<std::string> tag_names(std::span<const std::int64_t> tag_ids) const;
};

// An id wins over a name; names match without regard to case. `kind` names the records in the message.
[[nodiscard]] Result<std::int64_t> find_by_id_or_name(std::span<const library::Bank> banks, std::string_view value,
                                                      std::string_view kind);
[[nodiscard]] Result<std::int64_t> find_by_id_or_name(std::span<const library::PromptType> prompt_types,
                                                      std::string_view value, std::string_view kind);

// The trimmed name, else the first non-blank line of the text, else "Untitled prompt".
[[nodiscard]] std::string prompt_label(const library::Prompt& prompt);

// Views: JSON values whose objects print their keys in byte order.
[[nodiscard]] nlohmann::json overview(const library::Snapshot& snapshot);
// The list is written as JSON text, keys in byte order like every other answer.
[[nodiscard]] Result<std::string> list(const library::Snapshot& snapshot, const Args& args);
[[nodiscard]] Result<nlohmann::json> prompt_detail(const library::Snapshot& snapshot, std::int64_t id);

// The request of `save`; every member may be absent.
struct SaveArgs {
    std::optional<std::int64_t> id;
    std::optional<std::string> bank;
    std::optional<std::string> name;
    std::optional<std::string> text;
    std::optional<bool> flagged;
    std::optional<std::string> type;
    std::optional<std::vector<std::string>> tags;
    std::optional<std::vector<library::Block>> blocks;
};

// Reads the request strictly; a failure names the fault and its position in the text.
[[nodiscard]] Result<SaveArgs> read_save_args(std::string_view text);

// The savePrompt change for the caller's JSON, every omitted member taken from the stored prompt;
// called inside the write transaction (see `changing`) that then saves it.
[[nodiscard]] Result<library::changes::SavePrompt> save_change(library::Library& library, std::string_view text);
// Creates or updates one prompt inside the caller's write transaction; answers the saved prompt's id.
[[nodiscard]] Result<std::int64_t> save(library::Library& library, const library::changes::SavePrompt& change);

// What a run has read and still holds when it answers. The process entry keeps it until the
// process ends, so that a large library is not taken apart record by record just before exit.
struct Leftovers {
    std::deque<library::Snapshot> snapshots;
};

// Runs one command: the printed JSON line without its line feed, or the failure message.
// `input` is the descriptor that "-" reads.
[[nodiscard]] Result<std::string> run(std::span<const std::string> arguments, int input);
[[nodiscard]] Result<std::string> run(std::span<const std::string> arguments, int input, Leftovers& leftovers);
// The part of `run` after the library is open: finds the command and runs it over `library`.
[[nodiscard]] Result<std::string> run_opened(library::Library& library, const Args& args, int input,
                                             Leftovers& leftovers);

// Runs `run` with standard input and writes the answer; answers the exit status, 0 or 1. What the run
// read stays in `leftovers` for the caller to drop or to leave to the end of the process.
[[nodiscard]] int main(std::span<const std::string> arguments, Leftovers& leftovers);

}  // namespace vellum_quills::cli
