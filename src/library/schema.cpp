/*
 * Holds the whole layout of a new library as one SQL script and hands it out as text; nothing is
 * executed here. Rules on the data sit in the tables themselves: CHECKs bound the values, and
 * deleting a prompt cascades to its tag links, blocks, choices and expanded state, where foreign
 * keys are enforced. A bank has no such cascade, so one that prompts or the preferences still
 * refer to cannot then be deleted. Statement order matters near the end: the preferences row takes
 * its bank from last_insert_rowid(), so no other insert may come between it and the 'Personal'
 * bank.
 */
#include "library/schema.h"

namespace vellum_quills::library {

namespace {

// The CHECK texts are kept exactly as older versions of the app wrote them: SQLite quotes the failing
// expression in its constraint messages, which users see.
constexpr std::string_view batch = R"sql(
CREATE TABLE schema_migrations(
  version INTEGER PRIMARY KEY
);
CREATE TABLE banks(
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL COLLATE NOCASE UNIQUE CHECK(length(trim(name)) > 0),
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ','now')),
  updated_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ','now'))
);
CREATE TABLE prompt_types(
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL COLLATE NOCASE UNIQUE CHECK(length(trim(name)) > 0),
  icon TEXT NOT NULL CHECK(length(trim(icon)) > 0),
  position INTEGER NOT NULL UNIQUE CHECK(position >= 0)
);
INSERT INTO prompt_types(name,icon,position) VALUES ('Code','code-2',0), ('Video','video',1), ('Image','image',2);
CREATE TABLE prompts(
  id INTEGER PRIMARY KEY,
  bank_id INTEGER NOT NULL REFERENCES banks(id),
  name TEXT NOT NULL DEFAULT '',
  text TEXT NOT NULL CHECK(length(text) > 0),
  last_copied_at INTEGER,
  flagged INTEGER NOT NULL DEFAULT 0 CHECK(flagged IN (0,1)),
  prompt_type_id INTEGER REFERENCES prompt_types(id),
  copy_count INTEGER NOT NULL DEFAULT 0 CHECK(copy_count >= 0),
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ','now')),
  updated_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ','now'))
);
CREATE INDEX prompts_bank ON prompts(bank_id);
CREATE INDEX prompts_type ON prompts(prompt_type_id);
CREATE INDEX prompts_last_copied ON prompts(last_copied_at);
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
CREATE TABLE preferences(
  id INTEGER PRIMARY KEY CHECK(id=1),
  bank_id INTEGER REFERENCES banks(id),
  group_by TEXT CHECK(group_by IS NULL OR group_by='type'),
  order_by TEXT NOT NULL DEFAULT 'date' CHECK(order_by IN ('date','recent','usage','name')),
  theme TEXT NOT NULL DEFAULT 'light' CHECK(theme IN ('light','dark')),
  interface_scale INTEGER NOT NULL DEFAULT 100 CHECK(interface_scale IN (80,90,100,110,120)),
  view_mode TEXT NOT NULL DEFAULT 'use' CHECK(view_mode IN ('use','manage')),
  show_variations INTEGER NOT NULL DEFAULT 0 CHECK(show_variations IN (0,1))
);
CREATE TABLE preference_prompt_types(
  prompt_type_id INTEGER PRIMARY KEY REFERENCES prompt_types(id) ON DELETE CASCADE
);
CREATE TABLE collapsed_groups(
  group_key TEXT PRIMARY KEY CHECK(length(group_key) > 0)
);
CREATE TABLE expanded_prompts(
  prompt_id INTEGER PRIMARY KEY REFERENCES prompts(id) ON DELETE CASCADE
);
INSERT INTO banks(name) VALUES ('Personal');
INSERT INTO preferences(id,bank_id) VALUES (1,last_insert_rowid());
INSERT INTO schema_migrations(version) VALUES (8), (9), (10), (11), (12), (13), (14), (15), (16), (17), (18), (19), (20), (21), (22), (23), (24), (25), (26), (27), (28);
PRAGMA user_version=28;
)sql";

}  // namespace

// The view covers a string literal, so it stays valid for the whole run and callers need no copy.
// The CREATE statements have no IF NOT EXISTS, so a second run on the same file fails at the first
// table. The script spells out 28 twice, as the last schema_migrations row and as user_version,
// and both must move together with current_schema_version. The blocks_key index maps a null
// prompt_id to 0 because SQLite treats nulls as distinct in a unique index: shared keys ' Tone'
// and 'tone' both become (0,'tone'), so the second is refused.
std::string_view schema_batch() { return batch; }

}  // namespace vellum_quills::library
