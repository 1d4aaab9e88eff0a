-- A database as penvara-notes left it before its schema had a version (user_version 0): its tables
-- and one user with a folder, a note at revision 3 and a session.
CREATE TABLE users (
    id INTEGER PRIMARY KEY,
    username TEXT NOT NULL UNIQUE,
    password_hash TEXT NOT NULL
);
CREATE TABLE picture_codes (
    token TEXT PRIMARY KEY,
    code TEXT NOT NULL,
    expires_at INTEGER NOT NULL
);
CREATE TABLE notes (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    parent_id INTEGER,
    type TEXT NOT NULL CHECK (type IN ('note', 'folder')),
    title TEXT NOT NULL,
    content TEXT NOT NULL DEFAULT '',
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    revision INTEGER NOT NULL DEFAULT 1
);
CREATE INDEX notes_by_user ON notes(user_id, parent_id);
CREATE TABLE sessions (
    token_digest TEXT PRIMARY KEY,
    secret_digest TEXT NOT NULL,
    user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    expires_at INTEGER NOT NULL
);
INSERT INTO users VALUES (1, 'alice', '$argon2id$v=19$m=65536,t=2,p=1$c29tZXNhbHQ$aGFzaA');
INSERT INTO notes VALUES (1, 1, NULL, 'folder', 'Projects', '', '2025-03-01T09:00:00.000Z', '2025-03-01T09:00:00.000Z', 1);
INSERT INTO notes VALUES (2, 1, 1, 'note', 'Plan', 'eJzLSM3JyQcABiwCFQ==', '2025-03-01T09:05:00.000Z', '2025-03-02T10:00:00.000Z', 3);
INSERT INTO sessions VALUES ('token-digest', 'secret-digest', 1, 4102444800);
