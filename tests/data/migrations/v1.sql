-- Version 1: prompts sorted into groups; the preferences select one bank and one group.
-- Groups 1 and 3 differ only in case.
CREATE TABLE banks(
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL COLLATE NOCASE UNIQUE CHECK(length(trim(name)) > 0),
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ','now')),
  updated_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ','now'))
);
CREATE TABLE groups(
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL CHECK(length(trim(name)) > 0)
);
CREATE TABLE prompts(
  id INTEGER PRIMARY KEY,
  bank_id INTEGER NOT NULL REFERENCES banks(id),
  group_id INTEGER REFERENCES groups(id),
  name TEXT NOT NULL CHECK(length(trim(name)) > 0),
  text TEXT NOT NULL CHECK(length(text) > 0),
  notes TEXT NOT NULL DEFAULT '',
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ','now')),
  updated_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ','now'))
);
CREATE TABLE preferences(
  id INTEGER PRIMARY KEY CHECK(id=1),
  bank_id INTEGER REFERENCES banks(id),
  group_id INTEGER REFERENCES groups(id),
  ungrouped INTEGER NOT NULL DEFAULT 0,
  view TEXT NOT NULL DEFAULT 'pocket'
);
INSERT INTO banks VALUES
  (1, 'Personal', '2024-01-02T03:04:05.000Z', '2024-01-02T03:04:05.000Z'),
  (2, 'Work', '2024-01-03T03:04:05.000Z', '2024-01-04T03:04:05.000Z');
INSERT INTO groups VALUES (1, 'Work'), (2, 'Ideas'), (3, 'work');
INSERT INTO prompts VALUES
  (1, 1, 1, 'Summary', 'Summarise this text.', 'a note', '2024-02-01T10:00:00.000Z', '2024-02-02T10:00:00.000Z'),
  (2, 2, 3, 'Review', 'Review the diff.', '', '2024-02-03T10:00:00.000Z', '2024-02-04T10:00:00.000Z'),
  (3, 1, NULL, 'Loose', 'No group at all.', '', '2024-02-05T10:00:00.000Z', '2024-02-06T10:00:00.000Z');
INSERT INTO preferences VALUES (1, 2, 3, 1, 'split');
PRAGMA user_version=1;
