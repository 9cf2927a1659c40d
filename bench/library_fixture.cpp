#include "library_fixture.h"

#include <unistd.h>

#include <set>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "common/result.h"
#include "library/library.h"
#include "library/snapshot.h"
#include "library/sqlite.h"

namespace vellum_quills::bench {

namespace {

// Raise when the generated content changes, so that libraries cached by earlier runs are not reused.
constexpr int fixture_revision = 1;
constexpr int shared_block_count = 20;

Error filesystem_error(const std::error_code& code) {
    return Error{Error::Filesystem{code.value(), code.message()}};
}

std::filesystem::path cache_folder() {
    std::error_code ignored;
    return std::filesystem::temp_directory_path(ignored) / "vellum-quills-bench";
}

// The shared markers every prompt text ends with, each 13 bytes long so that a prompt can skip the
// first few with substr(); every fourth marker stands alone on its line.
std::string shared_markers() {
    std::string markers;
    for (int index = 1; index <= shared_block_count; ++index)
        markers += fmt::format("{{{{shared{:02}}}}}{}", index, index % 4 == 0 ? '\n' : ' ');
    return markers;
}

// The bank (id 2) and prompt types (ids 4 and 5) that prompts refer to besides the seeded ones.
constexpr std::string_view parents_sql = R"sql(
INSERT INTO banks(name) VALUES ('Work');
INSERT INTO prompt_types(name,icon,position) VALUES ('Writing','pen-line',3), ('Research','book-open',4);
)sql";

constexpr std::string_view prompts_sql = R"sql(
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<?1)
INSERT INTO prompts(id,bank_id,name,text,last_copied_at,flagged,prompt_type_id,copy_count,created_at,updated_at)
SELECT i,
       CASE WHEN i%10=0 THEN 2 ELSE 1 END,
       CASE WHEN i%7=0 THEN '' ELSE 'Prompt '||i END,
       'Prompt '||i||' writes about {{topic}} in a {{tone}} voice.'||char(10)||substr(?2,1+13*(i%3)),
       CASE WHEN i%4=0 THEN NULL ELSE 1700000000000000+i*1000 END,
       i%5=0,
       NULLIF(i%6,0),
       i%17,
       strftime('%Y-%m-%dT%H:%M:%fZ','2024-01-01','+'||i||' seconds'),
       strftime('%Y-%m-%dT%H:%M:%fZ','2024-01-01','+'||i||' seconds')
FROM n
)sql";

// Shared blocks are inserted first, into an empty table, so they take the ids 1 to 20. Fixed blocks
// get one option and no choices, as the store would keep them.
constexpr std::string_view rest_sql = R"sql(
WITH RECURSIVE s(j) AS (SELECT 1 UNION ALL SELECT j+1 FROM s WHERE j<20)
INSERT INTO blocks(prompt_id,key,mode)
SELECT NULL, printf('shared%02d',j), CASE j%3 WHEN 0 THEN 'many' WHEN 1 THEN 'one' ELSE 'fixed' END FROM s;
INSERT INTO blocks(prompt_id,key,mode) SELECT id,'topic','many' FROM prompts;
INSERT INTO blocks(prompt_id,key,mode) SELECT id,'tone','one' FROM prompts;
INSERT INTO block_options(block_id,position,name,text)
SELECT b.id, p.position, CASE WHEN p.position=1 THEN 'Second' ELSE '' END,
       'Option '||p.position||' of '||b.key||' in block '||b.id
FROM blocks b, (SELECT 0 AS position UNION ALL SELECT 1 UNION ALL SELECT 2) p
WHERE b.mode<>'fixed' OR p.position=0;
INSERT INTO block_choices(prompt_id,option_id)
SELECT b.prompt_id, o.id FROM blocks b JOIN block_options o ON o.block_id=b.id
WHERE b.prompt_id IS NOT NULL
  AND (o.position=b.prompt_id%3 OR (b.mode='many' AND b.prompt_id%2=0 AND o.position=(b.prompt_id+1)%3));
INSERT INTO block_choices(prompt_id,option_id)
SELECT p.id, o.id FROM prompts p
JOIN blocks b ON b.id=1+p.id%20 AND b.mode<>'fixed'
JOIN block_options o ON o.block_id=b.id AND o.position=p.id%2;
WITH RECURSIVE t(k) AS (SELECT 1 UNION ALL SELECT k+1 FROM t WHERE k<20)
INSERT INTO tags(name) SELECT printf(CASE WHEN k%2=0 THEN 'tag %02d' ELSE 'Tag %02d' END,k) FROM t;
INSERT INTO prompt_tags(prompt_id,tag_id)
SELECT id, 1+id%20 FROM prompts UNION SELECT id, 1+(id*7+3)%20 FROM prompts;
INSERT INTO expanded_prompts(prompt_id) SELECT id FROM prompts WHERE id%50=0;
INSERT INTO collapsed_groups(group_key) VALUES ('type:1'), ('none');
)sql";

Result<void> fill(const std::filesystem::path& path, std::size_t prompt_count) {
    VQ_TRY_ASSIGN(library::Library opened, library::Library::open(path));
    library::Connection& connection = opened.connection();
    VQ_TRY_ASSIGN(library::Transaction transaction, library::begin(connection, library::TransactionKind::immediate));
    VQ_TRY(connection.execute(parents_sql));
    {
        VQ_TRY_ASSIGN(library::Statement statement, library::prepare(connection, prompts_sql));
        VQ_TRY(statement.bind(1, static_cast<std::int64_t>(prompt_count)));
        VQ_TRY(statement.bind(2, shared_markers()));
        VQ_TRY(statement.run());
    }
    VQ_TRY(connection.execute(rest_sql));
    return library::commit(transaction);
}

// Writable copies (and their journals) are removed when the process ends, so repeated runs do not
// fill the temporary folder.
struct WritableCopies {
    std::set<std::filesystem::path> paths;
    ~WritableCopies() {
        std::error_code ignored;
        for (const auto& path : paths) {
            std::filesystem::remove(path, ignored);
            std::filesystem::remove(path.string() + "-journal", ignored);
        }
    }
};

WritableCopies& writable_copies() {
    static WritableCopies copies;
    return copies;
}

}  // namespace

Result<std::filesystem::path> generated_library(std::size_t prompt_count) {
    const std::filesystem::path folder = cache_folder();
    const std::filesystem::path path = folder / fmt::format("library-{}-r{}.sqlite3", prompt_count, fixture_revision);
    std::error_code code;
    if (std::filesystem::exists(path, code)) return path;
    std::filesystem::create_directories(folder, code);
    if (code) return std::unexpected(filesystem_error(code));

    // Built under a private name and renamed into place, so a run that stops half-way, or another
    // run building the same size, never leaves a partial library under the cached name.
    const std::filesystem::path partial = folder / fmt::format("{}.partial-{}", path.filename().string(), getpid());
    std::filesystem::remove(partial, code);
    if (auto filled = fill(partial, prompt_count); !filled) {
        std::filesystem::remove(partial, code);
        return std::unexpected(filled.error());
    }
    std::filesystem::rename(partial, path, code);
    if (code) return std::unexpected(filesystem_error(code));
    return path;
}

Result<std::filesystem::path> writable_library(std::size_t prompt_count) {
    VQ_TRY_ASSIGN(const std::filesystem::path source, generated_library(prompt_count));
    const std::filesystem::path copy = cache_folder() / fmt::format("writable-{}-{}.sqlite3", prompt_count, getpid());
    std::error_code code;
    std::filesystem::copy_file(source, copy, std::filesystem::copy_options::overwrite_existing, code);
    if (code) return std::unexpected(filesystem_error(code));
    writable_copies().paths.insert(copy);
    return copy;
}

std::optional<library::Library> open_generated(benchmark::State& state, bool writable) {
    const auto prompt_count = static_cast<std::size_t>(state.range(0));
    auto path = writable ? writable_library(prompt_count) : generated_library(prompt_count);
    if (!path) {
        state.SkipWithError(path.error().to_string().c_str());
        return std::nullopt;
    }
    auto opened = library::Library::open(*path);
    if (!opened) {
        state.SkipWithError(opened.error().to_string().c_str());
        return std::nullopt;
    }
    return std::move(*opened);
}

std::optional<library::Snapshot> read_everything(benchmark::State& state, library::Library& opened) {
    auto read = [&]() -> Result<library::Snapshot> {
        VQ_TRY_ASSIGN(library::Transaction transaction, library::begin(opened.connection(), library::TransactionKind::deferred));
        return library::snapshot(opened.connection(), false);
    }();
    if (!read || read->prompts.empty()) {
        state.SkipWithError("could not read the generated library");
        return std::nullopt;
    }
    return std::move(*read);
}

}  // namespace vellum_quills::bench
