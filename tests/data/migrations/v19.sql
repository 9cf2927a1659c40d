-- Version 19: the type filter has become a table. Prompt 1 has two named variations.
CREATE TABLE schema_migrations(
  version INTEGER PRIMARY KEY
);
CREATE TABLE banks(
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL COLLATE NOCASE UNIQUE CHECK(length(trim(name)) > 0),
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ','now')),
  updated_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ','now')),
  notes TEXT NOT NULL DEFAULT ''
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
  notes TEXT NOT NULL,
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ','now')),
  updated_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ','now')),
  last_copied_at INTEGER,
  placement TEXT NOT NULL DEFAULT 'standalone' CHECK(placement IN ('standalone','prefix','suffix')),
  copy_count INTEGER NOT NULL DEFAULT 0 CHECK(copy_count >= 0),
  confidence INTEGER CHECK(confidence IS NULL OR confidence BETWEEN 1 AND 5),
  prompt_type_id INTEGER REFERENCES prompt_types(id)
);
CREATE TABLE prompt_alternatives(
  id INTEGER PRIMARY KEY,
  prompt_id INTEGER NOT NULL REFERENCES prompts(id) ON DELETE CASCADE,
  position INTEGER NOT NULL CHECK(position >= 0),
  text TEXT NOT NULL CHECK(length(text) > 0),
  name TEXT NOT NULL DEFAULT '',
  UNIQUE(prompt_id, position)
);
CREATE TABLE prompt_attachments(
  prompt_id INTEGER NOT NULL REFERENCES prompts(id) ON DELETE CASCADE,
  attachment_id INTEGER NOT NULL REFERENCES prompts(id) ON DELETE CASCADE,
  placement TEXT NOT NULL CHECK(placement IN ('prefix','suffix')),
  position INTEGER NOT NULL CHECK(position >= 0),
  PRIMARY KEY(prompt_id, attachment_id),
  UNIQUE(prompt_id, placement, position),
  CHECK(prompt_id <> attachment_id)
);
CREATE TABLE preferences(
  id INTEGER PRIMARY KEY CHECK(id=1),
  bank_id INTEGER REFERENCES banks(id),
  group_by TEXT CHECK(group_by IS NULL OR group_by IN ('confidence','placement','type')),
  order_by TEXT NOT NULL DEFAULT 'date' CHECK(order_by IN ('date','recent','usage','name')),
  theme TEXT NOT NULL DEFAULT 'light' CHECK(theme IN ('light','dark')),
  interface_scale INTEGER NOT NULL DEFAULT 100 CHECK(interface_scale IN (80,90,100,110,120))
);
CREATE TABLE preference_prompt_types(
  prompt_type_id INTEGER PRIMARY KEY REFERENCES prompt_types(id) ON DELETE CASCADE
);
CREATE INDEX prompts_bank ON prompts(bank_id);
CREATE INDEX prompts_last_copied ON prompts(last_copied_at);
CREATE INDEX prompts_type ON prompts(prompt_type_id);
CREATE INDEX prompt_attachments_attachment ON prompt_attachments(attachment_id);
INSERT INTO schema_migrations VALUES (8), (9), (10), (11), (12), (13), (14), (15), (16), (17), (18), (19);
INSERT INTO prompt_types VALUES (1, 'Code', 'code-2', 0), (2, 'Video', 'video', 1), (3, 'Image', 'image', 2);
INSERT INTO banks VALUES
  (1, 'Personal', '2024-01-02T03:04:05.000Z', '2024-01-02T03:04:05.000Z', ''),
  (2, 'Work', '2024-01-03T03:04:05.000Z', '2024-01-03T03:04:05.000Z', '');
INSERT INTO prompts VALUES
  (1, 2, 'Tone', 'Answer politely.', '', '2024-02-01T10:00:00.000Z', '2024-02-02T10:00:00.000Z', 1700000000000000, 'standalone', 4, 5, 1),
  (2, 1, '', 'Describe the picture.', '', '2024-02-03T10:00:00.000Z', '2024-02-04T10:00:00.000Z', NULL, 'suffix', 0, 2, NULL);
INSERT INTO prompt_alternatives VALUES (1, 1, 0, 'Answer briefly.', 'A'), (2, 1, 1, 'Answer in detail.', 'B');
INSERT INTO prompt_attachments VALUES (1, 2, 'suffix', 0);
INSERT INTO preferences VALUES (1, 2, 'confidence', 'recent', 'dark', 110);
INSERT INTO preference_prompt_types VALUES (1);
PRAGMA user_version=19;
