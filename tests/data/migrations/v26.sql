-- Version 26: notes and attachments are gone; groups can be collapsed and prompts expanded.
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
CREATE TABLE prompts(
  id INTEGER PRIMARY KEY,
  bank_id INTEGER NOT NULL REFERENCES banks(id),
  name TEXT NOT NULL DEFAULT '',
  text TEXT NOT NULL CHECK(length(text) > 0),
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ','now')),
  updated_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ','now')),
  last_copied_at INTEGER,
  copy_count INTEGER NOT NULL DEFAULT 0 CHECK(copy_count >= 0),
  prompt_type_id INTEGER REFERENCES prompt_types(id),
  flagged INTEGER NOT NULL DEFAULT 0 CHECK(flagged IN (0,1))
);
CREATE TABLE tags(
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL COLLATE NOCASE UNIQUE CHECK(length(trim(name)) > 0)
);
CREATE TABLE prompt_tags(
  prompt_id INTEGER NOT NULL REFERENCES prompts(id) ON DELETE CASCADE,
  tag_id INTEGER NOT NULL REFERENCES tags(id) ON DELETE CASCADE,
  PRIMARY KEY(prompt_id, tag_id)
);
CREATE TABLE prompt_alternatives(
  id INTEGER PRIMARY KEY,
  prompt_id INTEGER NOT NULL REFERENCES prompts(id) ON DELETE CASCADE,
  position INTEGER NOT NULL CHECK(position >= 0),
  text TEXT NOT NULL CHECK(length(text) > 0),
  name TEXT NOT NULL DEFAULT '',
  flagged INTEGER NOT NULL DEFAULT 0 CHECK(flagged IN (0,1)),
  UNIQUE(prompt_id, position)
);
CREATE TABLE preferences(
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
CREATE TABLE preference_prompt_types(
  prompt_type_id INTEGER PRIMARY KEY REFERENCES prompt_types(id) ON DELETE CASCADE
);
CREATE TABLE collapsed_groups(
  group_key TEXT PRIMARY KEY CHECK(length(group_key) > 0)
);
CREATE TABLE expanded_prompts(
  prompt_id INTEGER PRIMARY KEY REFERENCES prompts(id) ON DELETE CASCADE
);
CREATE INDEX prompts_bank ON prompts(bank_id);
CREATE INDEX prompts_last_copied ON prompts(last_copied_at);
CREATE INDEX prompts_type ON prompts(prompt_type_id);
CREATE INDEX prompt_tags_tag ON prompt_tags(tag_id);
INSERT INTO schema_migrations VALUES (8), (9), (10), (11), (12), (13), (14), (15), (16), (17), (18), (19), (20), (21), (22), (23), (24), (25), (26);
INSERT INTO prompt_types VALUES (1, 'Code', 'code-2', 0), (2, 'Video', 'video', 1), (3, 'Image', 'image', 2);
INSERT INTO banks VALUES (1, 'Personal', '2024-01-02T03:04:05.000Z', '2024-01-02T03:04:05.000Z');
INSERT INTO prompts VALUES
  (1, 1, 'Intro', 'Open with a question.', '2024-02-01T10:00:00.000Z', '2024-02-02T10:00:00.000Z', 1700000000000000, 7, 2, 1),
  (2, 1, 'Body', 'Explain the idea.', '2024-02-03T10:00:00.000Z', '2024-02-04T10:00:00.000Z', 1700000000000001, 1, NULL, 0);
INSERT INTO tags VALUES (1, 'Writing');
INSERT INTO prompt_tags VALUES (1, 1), (2, 1);
INSERT INTO prompt_alternatives VALUES (1, 1, 0, 'Open with a fact.', 'Fact', 1), (2, 1, 3, 'Open with a joke.', '', 0);
INSERT INTO preferences VALUES (1, 1, 'type', 'usage', 'light', 110, 'use', 1, 1);
INSERT INTO collapsed_groups VALUES ('type:2');
INSERT INTO expanded_prompts VALUES (1);
PRAGMA user_version=26;
