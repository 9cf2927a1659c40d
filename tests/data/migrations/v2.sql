-- Version 2: groups have become tags; a prompt's name may not be blank.
CREATE TABLE banks(
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL COLLATE NOCASE UNIQUE CHECK(length(trim(name)) > 0),
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ','now')),
  updated_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ','now')),
  notes TEXT NOT NULL DEFAULT ''
);
CREATE TABLE tags(
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL COLLATE NOCASE UNIQUE CHECK(length(trim(name)) > 0)
);
CREATE TABLE prompts(
  id INTEGER PRIMARY KEY,
  bank_id INTEGER NOT NULL REFERENCES banks(id),
  name TEXT NOT NULL CHECK(length(trim(name)) > 0),
  text TEXT NOT NULL CHECK(length(text) > 0),
  notes TEXT NOT NULL,
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ','now')),
  updated_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ','now'))
);
CREATE TABLE prompt_tags(
  prompt_id INTEGER NOT NULL REFERENCES prompts(id) ON DELETE CASCADE,
  tag_id INTEGER NOT NULL REFERENCES tags(id) ON DELETE CASCADE,
  PRIMARY KEY(prompt_id,tag_id)
);
CREATE TABLE preferences(
  id INTEGER PRIMARY KEY CHECK(id=1),
  bank_id INTEGER REFERENCES banks(id),
  untagged INTEGER NOT NULL DEFAULT 0 CHECK(untagged IN (0,1)),
  view TEXT NOT NULL DEFAULT 'pocket' CHECK(view IN ('pocket','split','focus'))
);
CREATE TABLE preference_tags(
  preference_id INTEGER NOT NULL REFERENCES preferences(id) ON DELETE CASCADE CHECK(preference_id=1),
  tag_id INTEGER NOT NULL REFERENCES tags(id) ON DELETE CASCADE,
  PRIMARY KEY(preference_id,tag_id)
);
CREATE INDEX prompts_bank ON prompts(bank_id);
CREATE INDEX prompt_tags_tag ON prompt_tags(tag_id);
INSERT INTO banks VALUES (1, 'Personal', '2024-01-02T03:04:05.000Z', '2024-01-02T03:04:05.000Z', 'bank note');
INSERT INTO tags VALUES (1, 'Writing');
INSERT INTO prompts VALUES
  (1, 1, 'Draft', 'Write a first draft.', 'a note', '2024-02-01T10:00:00.000Z', '2024-02-02T10:00:00.000Z'),
  (2, 1, 'Edit', 'Tighten this paragraph.', '', '2024-02-03T10:00:00.000Z', '2024-02-04T10:00:00.000Z');
INSERT INTO prompt_tags VALUES (1, 1);
INSERT INTO preferences VALUES (1, 1, 0, 'focus');
INSERT INTO preference_tags VALUES (1, 1);
PRAGMA user_version=2;
