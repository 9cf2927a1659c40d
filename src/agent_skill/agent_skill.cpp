#include "agent_skill/agent_skill.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <optional>

#include <fmt/format.h>

#include "common/posix_io.h"
#include "common/result.h"
#include "composition/text.h"

namespace vellum_quills::agent_skill {

namespace fs = std::filesystem;

// Kept byte for byte as agents have learnt it; "{{key}}" in it is text, not a placeholder.
const std::string_view SKILL_TEMPLATE = R"vqskill(---
name: {{NAME}}
description: Read and manage the user's local {{APP}} prompt library (prompts, composition options, banks, types, tags, flags) through its command line. Use when the user asks to find, add, edit, organise or delete saved prompts in vellum-quills.
---

# {{APP}} prompt library

{{APP}} is a private desktop app that stores reusable prompts in a local SQLite library.
Manage it only through the command below. It applies the same rules as the app, and the
open app refreshes within about a second. Never open or edit the SQLite file yourself.

```
{{COMMAND}} <command>
```

Output is one line of JSON. Errors go to stderr with exit code 1. The app does not need
to be running. In Windows PowerShell start the line with `& `.

## Data model

- **Bank**: a named collection. Every prompt belongs to exactly one bank.
- **Prompt**: optional `name` (when empty the app shows the first line of `text`), `text`,
  optional **type**, a **flag**, **tags**, and **blocks**. `text` is a template: each
  `{{key}}` marker in it is filled from the block with that key when the prompt is copied.
- **Block**: a `key`, a `mode` and ordered `options` (`name`, `text`, `flagged`).
  - `one`: the owner chooses at most one option; `many`: any combination, joined by a
    space inline or one per line when the marker stands alone on its line; `fixed`: exactly
    one option whose text is always inserted.
  - A block belongs to its prompt, or is **shared** (`"shared": true`): it lives in the library
    and any prompt uses it just by writing its `{{key}}`. Shared keys are unique, and a
    prompt's own block cannot take a shared key.
  - A marker with nothing chosen disappears, with the space or empty line it leaves.
  - `get` shows `composed`, the exact text copying gives now, and `chosenOptionIds`.
    The owner chooses options in the app; the command line does not change choices.
- **Flag**: a plain on/off star that means whatever the owner wants. Do not set or clear
  flags unless asked.
- **Type**: an optional category with a name and an icon (up to 10 types).
- **Tags**: free labels shared by the whole library, at most 20, names unique ignoring case.
  Tags are created by naming them on a prompt and deleted automatically when no prompt uses
  them.

Text is stored exactly, including leading and trailing whitespace and line breaks. Do not
trim, re-wrap or "clean up" a prompt unless asked.

## Commands

| Command | Result |
| --- | --- |
| `overview` | `banks`, `types`, `tags` with ids and counts, and `sharedBlocks`. Run this first. |
| `list [--bank B] [--type T] [--search S] [--flagged]` | prompts without their text: id, label, bank, type, flagged, tags, block count |
| `get ID` | the full prompt: text, its blocks, the shared blocks it uses, `composed`, tags |
| `save JSON` or `save -` | create or update a prompt, returns it in full |
| `delete-prompt ID --yes` | delete a prompt |
| `bank-create NAME`, `bank-rename ID NAME` | manage banks |
| `bank-delete ID --yes` | delete a bank **and every prompt in it** |
| `tag-rename ID NAME`, `tag-delete ID --yes` | rename a tag, or remove it from every prompt |
| `type-create NAME ICON`, `type-update ID NAME ICON` | manage types |

`B` and `T` accept an id or a name (case-insensitive). `list` searches names, the
composed text and tag names, and always covers the whole library.

### Saving

`save` takes a JSON object. To create a prompt give `bank` and `text`. To update, give `id`
plus only the fields to change; every field you omit keeps its saved value.

```json
{
  "id": 12,
  "bank": "Personal",
  "name": "Product description",
  "text": "Write a product description for ... {{length}}",
  "type": "Writing",
  "flagged": false,
  "tags": ["marketing", "ecommerce"],
  "blocks": [{ "key": "length", "mode": "one",
               "options": [{ "name": "Short", "text": "Keep it to one line." }] }]
}
```

- `tags` and `blocks` replace the whole list. To add one, `get` the prompt first and
  send the old entries too. Every `{{key}}` in `text` needs a block here or a shared
  block, and every block sent must appear in `text`.
- Keep each option's `id` from `get` when you resend it; an option sent without `id` is
  new, and the owner's choice of the old one is lost. A block sent without `id` reuses the
  prompt's block (or the shared block) with the same key.
- To edit a shared block, send it with `"shared": true` in a prompt that uses it; the change
  applies to every prompt using it.
- `type` is a type name or id; `""` removes the type.
- Pass multi-line or quote-heavy text through stdin so the shell cannot alter it:
  `echo '<json>' | {{COMMAND}} save -` (use a here-document in POSIX shells).

### Type icons

`file-text` (General), `code-2`, `video`, `image`, `chef-hat`, `book-open`, `pen-line`,
`briefcase`, `graduation-cap`, `lightbulb`, `palette`, `camera`, `music`, `gamepad-2`,
`heart-pulse`, `dumbbell`, `plane`, `megaphone`, `wrench`, `sparkles`.

## Rules

1. **Ask the owner before anything destructive.** `delete-prompt`, `bank-delete` and
   `tag-delete` refuse to run without `--yes`; only add it after the owner has agreed to
   that specific deletion. Deleting a bank deletes all of its prompts and cannot be undone.
2. Before changing existing prompts in bulk, `list` them and tell the owner what will change.
3. Prefer updating a prompt over creating a near-duplicate; `list --search` first.
4. Stay inside what was asked. Do not rename tags, reorganise banks or flag prompts on your
   own initiative.
5. If a command fails, read the message and fix the input. Do not work around the CLI by
   touching the database file.
)vqskill";

namespace {

// Paths are bytes; shown in text they are UTF-8, with anything else replaced.
std::string display(const fs::path& path) { return composition::to_valid_utf8(path.native()); }

std::string replace_all(std::string_view text, std::string_view placeholder, std::string_view value) {
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0;
    for (std::size_t found = text.find(placeholder); found != std::string_view::npos;
         found = text.find(placeholder, copied)) {
        out.append(text.substr(copied, found - copied)).append(value);
        copied = found + placeholder.size();
    }
    out.append(text.substr(copied));
    return out;
}

// The whole file, or nothing when it cannot be read for any reason.
std::optional<std::string> read_file(const fs::path& file) {
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return std::nullopt;
    Result<std::string> content = read_all(descriptor);
    ::close(descriptor);
    if (!content) return std::nullopt;
    return std::move(*content);
}

// Creates an empty file beside `file` under a name no other file has, with the mode a new file gets
// (0666 less the umask), and answers its descriptor, or -1 with errno set.
int create_temporary(const fs::path& file, std::string& temporary) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = (file.parent_path() / fmt::format(".{}.{}-{}", file.filename().string(), ::getpid(),
                                                       counter.fetch_add(1, std::memory_order_relaxed)))
                        .string();
        const int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor >= 0 || errno != EEXIST) return descriptor;
    }
    return -1;
}

// Replaces the file's content as a whole, as the updater replaces the program: the new text goes into
// a file beside it, reaches the disk and is renamed over the old one, so a crash or a full disk
// leaves the old text or the new one, never part of either. A file that exists keeps its mode, and a
// linked file its link: the file the link names is the one replaced.
Result<void> write_file(const fs::path& link_or_file, std::string_view content) {
    fs::path file = link_or_file;
    std::error_code error;
    if (fs::is_symlink(link_or_file, error)) {
        // The user put the link there: when it leads nowhere (a missing file, a loop, a folder we may
        // not enter) neither a file at a guessed place nor a file in the link's stead is what they
        // meant, so the link is left as it is and the write refused.
        file = fs::canonical(link_or_file, error);
        if (error) {
            return std::unexpected(Error::filesystem(
                error.value(), fmt::format("the symbolic link cannot be followed ({})", error.message())));
        }
    }
    struct stat current {};
    const bool keeps_mode = ::stat(file.c_str(), &current) == 0 && S_ISREG(current.st_mode);

    std::string temporary;
    const int descriptor = create_temporary(file, temporary);
    if (descriptor < 0) return std::unexpected(system_error(errno));
    const auto abandon = [&](Error failure, bool still_open) -> Result<void> {
        if (still_open) ::close(descriptor);
        ::unlink(temporary.c_str());
        return std::unexpected(std::move(failure));
    };
    if (keeps_mode && ::fchmod(descriptor, current.st_mode & 07777) != 0) return abandon(system_error(errno), true);
    if (auto written = write_all(descriptor, content); !written) return abandon(std::move(written).error(), true);
    if (::fsync(descriptor) != 0) return abandon(system_error(errno), true);
    // A failed close can be the only sign of a write that did not reach the disk.
    if (::close(descriptor) != 0) return abandon(system_error(errno), false);
    if (::rename(temporary.c_str(), file.c_str()) != 0) return abandon(system_error(errno), false);

    // The new text is in place; syncing the folder only makes the rename survive a power cut, so a
    // failure here does not fail the write.
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    if (const int folder_descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        folder_descriptor >= 0) {
        ::fsync(folder_descriptor);
        ::close(folder_descriptor);
    }
    return {};
}

}  // namespace

std::string_view skill_name(bool testing) { return testing ? "vellum-quills-testing" : "vellum-quills"; }

std::string_view display_name(bool testing) { return testing ? "vellum-quills Testing" : "vellum-quills"; }

std::vector<fs::path> targets(const fs::path& home, bool testing) {
    std::vector<fs::path> files;
    std::vector<fs::path> accepted;
    for (std::string_view folder : SKILL_FOLDERS) {
        const fs::path joined = home / folder;
        std::error_code error;
        const fs::path resolved = fs::canonical(joined, error);
        if (error) continue;
        if (!fs::is_directory(resolved, error) || error) continue;
        // One folder reached through a link must not get the file twice.
        if (std::find(accepted.begin(), accepted.end(), resolved) != accepted.end()) continue;
        accepted.push_back(resolved);
        files.push_back(joined / skill_name(testing) / "SKILL.md");
    }
    return files;
}

std::string render(const fs::path& executable, const fs::path& library, bool testing) {
    const std::string command = fmt::format("\"{}\" cli --library \"{}\"", display(executable), display(library));
    // One placeholder at a time, each on the previous result, so placeholder-like text inside the
    // paths comes through as it is.
    std::string text = replace_all(SKILL_TEMPLATE, "{{NAME}}", skill_name(testing));
    text = replace_all(text, "{{APP}}", display_name(testing));
    return replace_all(text, "{{COMMAND}}", command);
}

Result<void> write(const fs::path& file, std::string_view content) {
    if (file.has_parent_path()) {
        std::error_code error;
        fs::create_directories(file.parent_path(), error);
        if (error) return fail(fmt::format("Could not write {}: {}", display(file), error.message()));
    }
    if (auto written = write_file(file, content); !written) {
        return fail(fmt::format("Could not write {}: {}", display(file), written.error().to_string()));
    }
    return {};
}

Result<std::vector<fs::path>> install(const fs::path& home, const fs::path& executable,
                                      const fs::path& library, bool testing) {
    std::vector<fs::path> files = targets(home, testing);
    if (files.empty()) {
        return fail(fmt::format("No agent skill folders found. Looked for {} under {}.",
                                           fmt::join(SKILL_FOLDERS, ", "), display(home)));
    }
    const std::string text = render(executable, library, testing);
    for (const fs::path& file : files) {
        VQ_TRY(write(file, text));
    }
    return files;
}

std::vector<Error> refresh(const fs::path& home, const fs::path& executable, const fs::path& library,
                           bool testing) {
    std::vector<Error> failures;
    const std::string text = render(executable, library, testing);
    for (const fs::path& file : targets(home, testing)) {
        // Only the user installs a skill; a copy that cannot be read as text is not ours to replace.
        const std::optional<std::string> existing = read_file(file);
        if (!existing || !composition::is_valid_utf8(*existing) || *existing == text) continue;
        if (auto written = write(file, text); !written) failures.push_back(std::move(written).error());
    }
    return failures;
}

}  // namespace vellum_quills::agent_skill
