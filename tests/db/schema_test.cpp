// The schema's constraints and delete actions, as the commands meet them.

#include <gtest/gtest.h>

#include "db/store/open.hpp"
#include "support/temp_dir.hpp"

namespace kelvodrim::db {
namespace {

// Reads the text column named v, so each query below aliases its one result AS v.
SqlResult<std::string> text_of(const Row& row) {
    return row.text("v");
}

TEST(Schema, ConstraintsAndDeleteActions) {
    testing::TempDir dir;
    auto pool = open_pool(dir.path() / "db.sqlite");
    ASSERT_TRUE(pool) << format_app_error_debug(pool.error());
    auto lease = (*pool)->acquire();
    Connection& c = **lease;

    struct Step {
        const char* sql;
        bool accepted;
    };
    // The steps run in order and build on each other: e1 and g1 point at p1, and p1 is deleted
    // last. p2 is accepted beside p1 because the names differ only in case, while p3 repeats p1's
    // name exactly. e3 and e4 name a project and a task that were never inserted.
    const Step steps[] = {
        {"INSERT INTO projects (id, name) VALUES ('p1', 'Ish')", true},
        {"INSERT INTO projects (id, name) VALUES ('p2', 'ish')", true},  // case differs
        {"INSERT INTO projects (id, name) VALUES ('p3', 'Ish')", false},
        // Two running entries side by side: the partial unique index never rejects.
        {"INSERT INTO time_entries (id, project_id, started_at) VALUES ('e1', 'p1', 'a')", true},
        {"INSERT INTO time_entries (id, started_at, source) VALUES ('e2', 'b', 'timer')", true},
        {"INSERT INTO time_entries (id, project_id, started_at) VALUES ('e3', 'none', 'c')", false},
        {"INSERT INTO time_entries (id, task_id, started_at) VALUES ('e4', 't1', 'd')", false},
        {"INSERT INTO time_entries (id, started_at, source) VALUES ('e5', 'e', 'other')", false},
        {"INSERT INTO targets (id, kind, target_sec, project_id) VALUES ('g1', 'daily', 60, 'p1')",
         true},
        {"INSERT INTO targets (id, kind, target_sec) VALUES ('g2', 'daily', 0)", false},
        {"INSERT INTO targets (id, kind, target_sec, day_of_week) VALUES ('g3', 'weekly', 1, 7)",
         false},
        {"INSERT INTO invoices (id, number, issued_at, period_from, period_to, total, status) "
         "VALUES ('i1', 'N1', 'a', 'b', 'c', 1, 'sent')",
         false},
        {"INSERT INTO settings (key, value) VALUES ('theme', '\"dark\"')", false},
        {"DELETE FROM projects WHERE id = 'p1'", true},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(c.execute(step.sql).has_value(), step.accepted) << step.sql;
    }
    // The project's entries stay with no project, its targets go, defaults filled in.
    EXPECT_EQ(c.fetch_one("SELECT group_concat(id || ':' || ifnull(project_id, '-') || ':' || "
                          "source, ',') AS v FROM time_entries",
                          {}, text_of),
              "e1:-:manual,e2:-:timer");
    // Appending '' turns count(*) into text so text_of can read it. g1 went with p1, and no other
    // target was accepted.
    EXPECT_EQ(c.fetch_one("SELECT count(*) || '' AS v FROM targets", {}, text_of), "0");
    // The default color followed by is_archived's default 0.
    EXPECT_EQ(
        c.fetch_one("SELECT color || is_archived AS v FROM projects WHERE id = 'p2'", {}, text_of),
        "#6366F10");
}

}  // namespace
}  // namespace kelvodrim::db
