-- Kelvodrim schema, version 1.
-- This text is checksummed into every database file: never edit it once shipped.

PRAGMA foreign_keys = ON;

CREATE TABLE projects (
    id          TEXT PRIMARY KEY,
    name        TEXT NOT NULL,
    color       TEXT NOT NULL DEFAULT '#6366F1',
    is_archived INTEGER NOT NULL DEFAULT 0,
    hourly_rate INTEGER,
    currency    TEXT,
    created_at  TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at  TEXT NOT NULL DEFAULT (datetime('now')),
    UNIQUE (name)
);
CREATE INDEX idx_projects_archived ON projects (is_archived);

CREATE TABLE tasks (
    id         TEXT PRIMARY KEY,
    project_id TEXT NOT NULL,
    name       TEXT NOT NULL,
    is_done    INTEGER NOT NULL DEFAULT 0,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now')),
    FOREIGN KEY (project_id) REFERENCES projects (id) ON DELETE CASCADE
);
CREATE INDEX idx_tasks_project ON tasks (project_id, is_done);

CREATE TABLE tags (
    id         TEXT NOT NULL PRIMARY KEY,
    name       TEXT NOT NULL,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    UNIQUE (name)
);

CREATE TABLE time_entries (
    id           TEXT PRIMARY KEY,
    project_id   TEXT,
    task_id      TEXT,
    description  TEXT,
    started_at   TEXT NOT NULL,
    ended_at     TEXT,
    duration_sec INTEGER,
    is_billable  INTEGER NOT NULL DEFAULT 0,
    source       TEXT NOT NULL DEFAULT 'manual'
                 CHECK (source IN ('manual', 'timer', 'auto-tracker')),
    created_at   TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at   TEXT NOT NULL DEFAULT (datetime('now')),
    FOREIGN KEY (project_id) REFERENCES projects (id) ON DELETE SET NULL,
    FOREIGN KEY (task_id) REFERENCES tasks (id) ON DELETE SET NULL
);
CREATE INDEX idx_entries_started ON time_entries (started_at);
CREATE INDEX idx_entries_ended ON time_entries (ended_at);
CREATE INDEX idx_entries_project ON time_entries (project_id);
-- NULLs are distinct in a unique index, so this never rejects a row; it only
-- finds the running entries quickly.
CREATE UNIQUE INDEX idx_entries_one_running ON time_entries (ended_at) WHERE ended_at IS NULL;

CREATE TABLE time_entry_tags (
    time_entry_id TEXT NOT NULL,
    tag_id        TEXT NOT NULL,
    assigned_at   TEXT NOT NULL DEFAULT (datetime('now')),
    PRIMARY KEY (time_entry_id, tag_id),
    FOREIGN KEY (time_entry_id) REFERENCES time_entries (id) ON DELETE CASCADE,
    FOREIGN KEY (tag_id) REFERENCES tags (id) ON DELETE CASCADE
);
CREATE INDEX idx_entry_tags_tag ON time_entry_tags (tag_id);

CREATE TABLE activity_snapshots (
    id           TEXT PRIMARY KEY,
    captured_at  TEXT NOT NULL,
    duration_sec INTEGER NOT NULL,
    window_title TEXT NOT NULL,
    process_name TEXT NOT NULL,
    category     TEXT,
    converted_to TEXT,
    is_idle      INTEGER NOT NULL DEFAULT 0,
    FOREIGN KEY (converted_to) REFERENCES time_entries (id) ON DELETE SET NULL
);
CREATE INDEX idx_activity_captured ON activity_snapshots (captured_at);
CREATE INDEX idx_activity_unconverted ON activity_snapshots (captured_at) WHERE converted_to IS NULL;

CREATE TABLE targets (
    id          TEXT PRIMARY KEY,
    kind        TEXT NOT NULL CHECK (kind IN ('daily', 'weekly', 'monthly')),
    target_sec  INTEGER NOT NULL CHECK (target_sec > 0),
    project_id  TEXT,
    day_of_week INTEGER CHECK (day_of_week BETWEEN 0 AND 6),
    is_active   INTEGER NOT NULL DEFAULT 1,
    created_at  TEXT NOT NULL DEFAULT (datetime('now')),
    FOREIGN KEY (project_id) REFERENCES projects (id) ON DELETE CASCADE
);
CREATE INDEX idx_targets_active ON targets (is_active, kind);

CREATE TABLE expenses (
    id           TEXT PRIMARY KEY,
    project_id   TEXT,
    description  TEXT NOT NULL,
    amount       INTEGER NOT NULL,
    currency     TEXT NOT NULL DEFAULT 'UZS',
    incurred_at  TEXT NOT NULL,
    receipt_path TEXT,
    created_at   TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at   TEXT NOT NULL DEFAULT (datetime('now')),
    FOREIGN KEY (project_id) REFERENCES projects (id) ON DELETE SET NULL
);
CREATE INDEX idx_expenses_project ON expenses (project_id);
CREATE INDEX idx_expenses_incurred ON expenses (incurred_at);

CREATE TABLE invoices (
    id          TEXT PRIMARY KEY,
    project_id  TEXT,
    number      TEXT NOT NULL UNIQUE,
    issued_at   TEXT NOT NULL,
    period_from TEXT NOT NULL,
    period_to   TEXT NOT NULL,
    total       INTEGER NOT NULL,
    currency    TEXT NOT NULL DEFAULT 'UZS',
    status      TEXT NOT NULL DEFAULT 'draft'
                CHECK (status IN ('draft', 'issued', 'paid', 'cancelled')),
    notes       TEXT,
    pdf_path    TEXT,
    created_at  TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at  TEXT NOT NULL DEFAULT (datetime('now')),
    FOREIGN KEY (project_id) REFERENCES projects (id) ON DELETE SET NULL
);

CREATE TABLE settings (
    key        TEXT NOT NULL PRIMARY KEY,
    value      TEXT NOT NULL,
    updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);

INSERT INTO settings (key, value) VALUES
    ('theme', '"system"'),
    ('idle_timeout_min', '5'),
    ('auto_tracker_enabled', 'false'),
    ('auto_tracker_interval_sec', '30'),
    ('hotkey_toggle', '"CommandOrControl+Shift+S"'),
    ('hotkey_manual', '"CommandOrControl+Shift+M"'),
    ('pomodoro_enabled', 'false'),
    ('pomodoro_focus_min', '25'),
    ('pomodoro_break_min', '5'),
    ('timezone', 'null');
