-- Version 17: confidence (1 to 5) has replaced tier; the interface size runs from 80 to 120.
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
  prompt_type TEXT CHECK(prompt_type IS NULL OR prompt_type IN ('code','video','image')),
  confidence INTEGER CHECK(confidence IS NULL OR confidence BETWEEN 1 AND 5)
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
  prompt_type TEXT CHECK(prompt_type IS NULL OR prompt_type IN ('code','video','image')),
  group_by TEXT CHECK(group_by IS NULL OR group_by IN ('confidence','placement','type')),
  order_by TEXT NOT NULL DEFAULT 'date' CHECK(order_by IN ('date','recent','usage','name')),
  theme TEXT NOT NULL DEFAULT 'light' CHECK(theme IN ('light','dark')),
  interface_scale INTEGER NOT NULL DEFAULT 100 CHECK(interface_scale IN (80,90,100,110,120))
);
CREATE INDEX prompts_bank ON prompts(bank_id);
CREATE INDEX prompts_last_copied ON prompts(last_copied_at);
CREATE INDEX prompt_attachments_attachment ON prompt_attachments(attachment_id);
INSERT INTO schema_migrations VALUES (8), (9), (10), (11), (12), (13), (14), (15), (16), (17);
INSERT INTO banks VALUES (1, 'Personal', '2024-01-02T03:04:05.000Z', '2024-01-02T03:04:05.000Z', '');
INSERT INTO prompts VALUES
  (1, 1, 'Snippet', 'Explain this function.', 'n', '2024-02-01T10:00:00.000Z', '2024-02-02T10:00:00.000Z', 1700000000000000, 'standalone', 5, 'code', 5),
  (2, 1, 'Scene', 'Describe the scene.', '', '2024-02-03T10:00:00.000Z', '2024-02-04T10:00:00.000Z', NULL, 'standalone', 0, NULL, 2);
INSERT INTO prompt_alternatives VALUES (1, 2, 0, 'Describe the sound.', 'Sound');
INSERT INTO preferences VALUES (1, 1, 'code', 'type', 'recent', 'light', 120);
PRAGMA user_version=17;
