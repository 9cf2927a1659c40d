/*
 * Carries a library's tables from one schema version to the next with fixed SQL, handed to the
 * connection by thin functions. A batch takes the layout of the preceding version for granted and
 * tests nothing, so the order of the calls matters. Each batch ends by writing `user_version`,
 * which SQLite keeps inside the transaction, so a rollback takes the number back together with the
 * tables. Batches up to 7 write that number alone; those from 18 on also add their row to
 * `schema_migrations`. Tables still in their current form are texts of their own, joined to a
 * batch when it runs.
 */
#include "library/migration_batches.h"

#include <initializer_list>

namespace vellum_quills::library {

namespace {

// Runs the pieces of one batch in order, stopping at the first failure.
Result<void> run_pieces(Connection& connection, std::initializer_list<std::string_view> pieces) {
    // VQ_TRY leaves at the first error, and the pieces already run stay in the open transaction
    // until the caller rolls it back.
    for (std::string_view piece : pieces) VQ_TRY(connection.execute(piece));
    return {};
}

// ---- Tables in their current form -------------------------------------------------------------

constexpr std::string_view create_prompt_types = R"sql(
CREATE TABLE prompt_types(
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL COLLATE NOCASE UNIQUE CHECK(length(trim(name)) > 0),
  icon TEXT NOT NULL CHECK(length(trim(icon)) > 0),
  position INTEGER NOT NULL UNIQUE CHECK(position >= 0)
);
)sql";

// One row per type in the filter; the primary key rules out duplicates, and deleting a type takes
// it out of the filter when foreign keys are on.
constexpr std::string_view create_preference_prompt_types = R"sql(
CREATE TABLE preference_prompt_types(
  prompt_type_id INTEGER PRIMARY KEY REFERENCES prompt_types(id) ON DELETE CASCADE
);
)sql";

// Both tables store only the exceptions: a row marks a group as collapsed or a prompt as expanded,
// and no row means neither. Deleting a prompt cascades to its row here.
constexpr std::string_view create_view_state_tables = R"sql(
CREATE TABLE collapsed_groups(
  group_key TEXT PRIMARY KEY CHECK(length(group_key) > 0)
);
CREATE TABLE expanded_prompts(
  prompt_id INTEGER PRIMARY KEY REFERENCES prompts(id) ON DELETE CASCADE
);
)sql";

// A block without a prompt has a NULL `prompt_id`. A unique index treats NULLs as distinct, so
// IFNULL turns them into 0 to make keys unique among those blocks too: 'Tone' and ' tone ' both
// index as (0, 'tone'), and the second is refused. The same key may still be used under different
// prompts. `block_choices` has a second index because its primary key leads with `prompt_id` and
// cannot serve a lookup by option, which the cascade from a deleted option needs.
constexpr std::string_view create_block_tables = R"sql(
CREATE TABLE blocks(
  id INTEGER PRIMARY KEY,
  prompt_id INTEGER REFERENCES prompts(id) ON DELETE CASCADE,
  key TEXT NOT NULL CHECK(length(trim(key)) BETWEEN 1 AND 40),
  mode TEXT NOT NULL CHECK(mode IN ('one','many','fixed'))
);
CREATE UNIQUE INDEX blocks_key ON blocks(IFNULL(prompt_id, 0), lower(trim(key)));
CREATE TABLE block_options(
  id INTEGER PRIMARY KEY,
  block_id INTEGER NOT NULL REFERENCES blocks(id) ON DELETE CASCADE,
  position INTEGER NOT NULL CHECK(position >= 0),
  name TEXT NOT NULL DEFAULT '',
  text TEXT NOT NULL CHECK(length(text) > 0),
  flagged INTEGER NOT NULL DEFAULT 0 CHECK(flagged IN (0,1)),
  UNIQUE(block_id, position)
);
CREATE TABLE block_choices(
  prompt_id INTEGER NOT NULL REFERENCES prompts(id) ON DELETE CASCADE,
  option_id INTEGER NOT NULL REFERENCES block_options(id) ON DELETE CASCADE,
  PRIMARY KEY(prompt_id, option_id)
);
CREATE INDEX block_choices_option ON block_choices(option_id);
)sql";

// ---- Versions 1 to 7 --------------------------------------------------------------------------

// Groups become tags: names that differ only in ASCII case merge into one tag, each prompt carries
// the tag of its group and the selected group becomes the selected tag.
constexpr std::string_view batch_2 = R"sql(
ALTER TABLE banks ADD COLUMN notes TEXT NOT NULL DEFAULT '';
CREATE TABLE tags(
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL COLLATE NOCASE UNIQUE CHECK(length(trim(name)) > 0)
);
INSERT INTO tags(name) SELECT name FROM groups GROUP BY name COLLATE NOCASE ORDER BY MIN(id);
CREATE TABLE prompts_new(
  id INTEGER PRIMARY KEY,
  bank_id INTEGER NOT NULL REFERENCES banks(id),
  name TEXT NOT NULL CHECK(length(trim(name)) > 0),
  text TEXT NOT NULL CHECK(length(text) > 0),
  notes TEXT NOT NULL,
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ','now')),
  updated_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ','now'))
);
INSERT INTO prompts_new SELECT id,bank_id,name,text,notes,created_at,updated_at FROM prompts;
CREATE TABLE prompt_tags(
  prompt_id INTEGER NOT NULL REFERENCES prompts_new(id) ON DELETE CASCADE,
  tag_id INTEGER NOT NULL REFERENCES tags(id) ON DELETE CASCADE,
  PRIMARY KEY(prompt_id,tag_id)
);
INSERT INTO prompt_tags SELECT p.id,t.id FROM prompts p JOIN groups g ON g.id=p.group_id JOIN tags t ON t.name=g.name COLLATE NOCASE;
CREATE TABLE preferences_new(
  id INTEGER PRIMARY KEY CHECK(id=1),
  bank_id INTEGER REFERENCES banks(id),
  untagged INTEGER NOT NULL DEFAULT 0 CHECK(untagged IN (0,1)),
  view TEXT NOT NULL DEFAULT 'pocket' CHECK(view IN ('pocket','split','focus'))
);
INSERT INTO preferences_new SELECT id,bank_id,ungrouped,view FROM preferences;
CREATE TABLE preference_tags(
  preference_id INTEGER NOT NULL REFERENCES preferences_new(id) ON DELETE CASCADE CHECK(preference_id=1),
  tag_id INTEGER NOT NULL REFERENCES tags(id) ON DELETE CASCADE,
  PRIMARY KEY(preference_id,tag_id)
);
INSERT INTO preference_tags SELECT p.id,t.id FROM preferences p JOIN groups g ON g.id=p.group_id JOIN tags t ON t.name=g.name COLLATE NOCASE;
DROP TABLE preferences;
DROP TABLE prompts;
DROP TABLE groups;
ALTER TABLE prompts_new RENAME TO prompts;
ALTER TABLE preferences_new RENAME TO preferences;
CREATE INDEX prompts_bank ON prompts(bank_id);
CREATE INDEX prompt_tags_tag ON prompt_tags(tag_id);
PRAGMA user_version=2;
)sql";

// SQLite adds a NOT NULL column only with a default that is not NULL; existing preferences take
// 'light'.
constexpr std::string_view batch_3 = R"sql(
ALTER TABLE preferences ADD COLUMN theme TEXT NOT NULL DEFAULT 'light' CHECK(theme IN ('light','dark'));
PRAGMA user_version=3;
)sql";

// SQLite cannot drop a CHECK from a column, so the table is rebuilt, and with it the tag links
// that point at it.
constexpr std::string_view batch_4 = R"sql(
CREATE TABLE prompts_new(
  id INTEGER PRIMARY KEY,
  bank_id INTEGER NOT NULL REFERENCES banks(id),
  name TEXT NOT NULL DEFAULT '',
  text TEXT NOT NULL CHECK(length(text) > 0),
  notes TEXT NOT NULL,
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ','now')),
  updated_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ','now'))
);
INSERT INTO prompts_new SELECT id,bank_id,name,text,notes,created_at,updated_at FROM prompts;
CREATE TABLE prompt_tags_new(
  prompt_id INTEGER NOT NULL REFERENCES prompts_new(id) ON DELETE CASCADE,
  tag_id INTEGER NOT NULL REFERENCES tags(id) ON DELETE CASCADE,
  PRIMARY KEY(prompt_id, tag_id)
);
INSERT INTO prompt_tags_new SELECT prompt_id,tag_id FROM prompt_tags;
DROP TABLE prompt_tags;
DROP TABLE prompts;
ALTER TABLE prompts_new RENAME TO prompts;
ALTER TABLE prompt_tags_new RENAME TO prompt_tags;
CREATE INDEX prompts_bank ON prompts(bank_id);
CREATE INDEX prompt_tags_tag ON prompt_tags(tag_id);
PRAGMA user_version=4;
)sql";

constexpr std::string_view batch_6 = R"sql(
ALTER TABLE preferences DROP COLUMN check_updates_on_startup;
PRAGMA user_version=6;
)sql";

// With foreign keys on, an added REFERENCES column must default to NULL, so no tool is selected at
// first; deleting the selected tool later sets it back to NULL. The two starter tools are linked
// to no prompt. No step row is written, because `schema_migrations` is first created by step 8.
constexpr std::string_view tools_batch = R"sql(
CREATE TABLE tools(
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL COLLATE NOCASE UNIQUE CHECK(length(trim(name)) > 0)
);
CREATE TABLE prompt_tools(
  prompt_id INTEGER NOT NULL REFERENCES prompts(id) ON DELETE CASCADE,
  tool_id INTEGER NOT NULL REFERENCES tools(id) ON DELETE CASCADE,
  PRIMARY KEY(prompt_id, tool_id)
);
CREATE INDEX prompt_tools_tool ON prompt_tools(tool_id);
ALTER TABLE preferences ADD COLUMN tool_id INTEGER REFERENCES tools(id) ON DELETE SET NULL;
INSERT INTO tools(name) VALUES ('Grok'), ('ChatGPT');
PRAGMA user_version=7;
)sql";

// ---- Versions 18 and 19 -----------------------------------------------------------------------

// The three fixed types keep the ids the old type names map to.
constexpr std::string_view batch_18 = R"sql(
INSERT INTO prompt_types(id,name,icon,position) VALUES (1,'Code','code-2',0), (2,'Video','video',1), (3,'Image','image',2);
ALTER TABLE prompts ADD COLUMN prompt_type_id INTEGER REFERENCES prompt_types(id);
UPDATE prompts SET prompt_type_id = CASE prompt_type WHEN 'code' THEN 1 WHEN 'video' THEN 2 WHEN 'image' THEN 3 END;
ALTER TABLE prompts DROP COLUMN prompt_type;
CREATE INDEX prompts_type ON prompts(prompt_type_id);
ALTER TABLE preferences ADD COLUMN prompt_type_id INTEGER REFERENCES prompt_types(id);
UPDATE preferences SET prompt_type_id = CASE prompt_type WHEN 'code' THEN 1 WHEN 'video' THEN 2 WHEN 'image' THEN 3 END;
ALTER TABLE preferences DROP COLUMN prompt_type;
INSERT INTO schema_migrations(version) VALUES (18);
PRAGMA user_version=18;
)sql";

// A selected type becomes a filter of that one type.
constexpr std::string_view batch_19 = R"sql(
INSERT INTO preference_prompt_types(prompt_type_id) SELECT prompt_type_id FROM preferences WHERE prompt_type_id IS NOT NULL;
ALTER TABLE preferences DROP COLUMN prompt_type_id;
INSERT INTO schema_migrations(version) VALUES (19);
PRAGMA user_version=19;
)sql";

// ---- Versions 26 to 28 ------------------------------------------------------------------------

// Prefix and suffix prompts keep their text, variations and tags and become ordinary prompts;
// grouping by placement has nothing left to group by.
constexpr std::string_view batch_26_before_view_state = R"sql(
DROP TABLE prompt_attachments;
ALTER TABLE prompts DROP COLUMN notes;
ALTER TABLE prompts DROP COLUMN placement;
ALTER TABLE banks DROP COLUMN notes;
CREATE TABLE preferences_new(
  id INTEGER PRIMARY KEY CHECK(id=1),
  bank_id INTEGER REFERENCES banks(id),
  group_by TEXT CHECK(group_by IS NULL OR group_by='type'),
  order_by TEXT NOT NULL DEFAULT 'date' CHECK(order_by IN ('date','recent','usage','name')),
  theme TEXT NOT NULL DEFAULT 'light' CHECK(theme IN ('light','dark')),
  interface_scale INTEGER NOT NULL DEFAULT 100 CHECK(interface_scale IN (80,90,100,110,120)),
  view_mode TEXT NOT NULL DEFAULT 'use' CHECK(view_mode IN ('use','manage')),
  compact_hover INTEGER NOT NULL DEFAULT 0 CHECK(compact_hover IN (0,1)),
  show_variations INTEGER NOT NULL DEFAULT 0 CHECK(show_variations IN (0,1))
);
INSERT INTO preferences_new(id,bank_id,group_by,order_by,theme,interface_scale,view_mode,compact_hover)
  SELECT id,bank_id,CASE WHEN group_by='type' THEN 'type' END,order_by,theme,interface_scale,view_mode,compact_hover
  FROM preferences;
DROP TABLE preferences;
ALTER TABLE preferences_new RENAME TO preferences;
)sql";

// Kept apart so that it runs last: version 26 is written only after the view state tables exist.
constexpr std::string_view batch_26_end = R"sql(
INSERT INTO schema_migrations(version) VALUES (26);
PRAGMA user_version=26;
)sql";

// Batch 26 still copies `compact_hover` into its rebuilt table, so this must come after it.
constexpr std::string_view batch_27 = R"sql(
ALTER TABLE preferences DROP COLUMN compact_hover;
INSERT INTO schema_migrations(version) VALUES (27);
PRAGMA user_version=27;
)sql";

// Each prompt with variations gets one "variant" block whose first option is the former text and
// stays chosen, so copying the prompt yields what it yielded before. Only the blocks made here
// exist when the options and choices are written.
constexpr std::string_view batch_28_after_block_tables = R"sql(
INSERT INTO blocks(prompt_id, key, mode) SELECT DISTINCT prompt_id, 'variant', 'one' FROM prompt_alternatives;
INSERT INTO block_options(block_id, position, name, text, flagged)
  SELECT b.id, 0, 'Original', p.text, 0 FROM blocks b JOIN prompts p ON p.id = b.prompt_id;
INSERT INTO block_options(block_id, position, name, text, flagged)
  SELECT b.id, a.position + 1, a.name, a.text, a.flagged FROM prompt_alternatives a JOIN blocks b ON b.prompt_id = a.prompt_id;
INSERT INTO block_choices(prompt_id, option_id)
  SELECT b.prompt_id, o.id FROM blocks b JOIN block_options o ON o.block_id = b.id AND o.position = 0;
UPDATE prompts SET text = '{{variant}}' WHERE id IN (SELECT prompt_id FROM blocks);
DROP TABLE prompt_alternatives;
INSERT INTO schema_migrations(version) VALUES (28);
PRAGMA user_version=28;
)sql";

}  // namespace

// Outside the unnamed namespace because step 20 runs it too. A namespace-level const is private to
// its file by default; the extern declaration in the included header is what lets other files link
// to it.
const std::string_view create_tag_tables = R"sql(
CREATE TABLE tags(
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL COLLATE NOCASE UNIQUE CHECK(length(trim(name)) > 0)
);
CREATE TABLE prompt_tags(
  prompt_id INTEGER NOT NULL REFERENCES prompts(id) ON DELETE CASCADE,
  tag_id INTEGER NOT NULL REFERENCES tags(id) ON DELETE CASCADE,
  PRIMARY KEY(prompt_id, tag_id)
);
CREATE INDEX prompt_tags_tag ON prompt_tags(tag_id);
)sql";

// Groups 'Work' (1), 'Home' (2) and 'work' (4) give two tags, numbered by smallest group id: Work
// is 1, Home is 2, and prompts of groups 1 and 4 both get tag 1. A prompt without a group drops
// out of the join and gets no tag. `prompt_tags` refers to `prompts_new` from the start, so
// dropping the old `prompts` cannot cascade into it, and the rename carries the reference over.
Result<void> run_batch_2(Connection& connection) { return connection.execute(batch_2); }
Result<void> run_batch_3(Connection& connection) { return connection.execute(batch_3); }
// The links are copied into a table that refers to `prompts_new`, and the old link table goes
// before the old `prompts`. Prompt ids are copied unchanged, so the links still match. Indexes
// vanish with their tables, which is why both are created again at the end, when their names are
// free.
Result<void> run_batch_4(Connection& connection) { return connection.execute(batch_4); }
Result<void> run_batch_6(Connection& connection) { return connection.execute(batch_6); }
Result<void> run_tools_batch(Connection& connection) { return connection.execute(tools_batch); }

// The type rows must be in place before the updates refer to them: 'video' becomes 2, for example.
// The CASE has no ELSE, so a prompt or preference without a type stays NULL. Each old column is
// dropped only after it has been read.
Result<void> run_batch_18(Connection& connection) { return run_pieces(connection, {create_prompt_types, batch_18}); }

Result<void> run_batch_19(Connection& connection) {
    // A selected type 2 becomes the single row 2, and no selection leaves the table empty. The
    // copy has to precede the dropping of the column.
    return run_pieces(connection, {create_preference_prompt_types, batch_19});
}

Result<void> run_batch_26(Connection& connection) {
    // `preferences` is rebuilt because its check on `group_by` narrows. 'type' survives the copy
    // and anything else, such as 'placement', becomes NULL, which the new check accepts.
    // `show_variations` is not in the copied list and so starts at 0.
    return run_pieces(connection, {batch_26_before_view_state, create_view_state_tables, batch_26_end});
}

Result<void> run_batch_27(Connection& connection) { return connection.execute(batch_27); }

Result<void> run_batch_28(Connection& connection) {
    // Take prompt 5 with text A and variations B and C at positions 0 and 1. DISTINCT gives it one
    // block, where a second would break the unique key index. Its options are A at 0, B at 1 and C
    // at 2; the added 1 keeps position 0 free for the former text. Option 0 is chosen and the
    // prompt's text becomes the placeholder. That update must follow the copy of the text, and the
    // old table can go only after its variations are copied. Prompts without variations keep their
    // text.
    return run_pieces(connection, {create_block_tables, batch_28_after_block_tables});
}

}  // namespace vellum_quills::library
