/*
 * Decodes rows into Project, TimeEntry and ActivitySnapshot records through FieldReader, which
 * reads named columns into fields one after another and keeps only the first error. Each decoder
 * fills a default record field by field, and finish returns either the whole record or that first
 * error, so a partly read record is never returned. The snapshot decoder also steps its statement,
 * so each call moves the stream on by one row.
 */
#include "db/rows.hpp"

namespace kelvodrim::db {
namespace {

// Reads one field; on failure leaves the first error in `error` and skips later fields.
class FieldReader {
public:
    explicit FieldReader(const Row& row) : m_row(row) {}

    // `getter` is a member of Row that takes a column name; once an error is kept, later reads do
    // nothing, so a failure on the third column leaves every later field at its default.
    template <class T>
    void read(T& field, SqlResult<T> (Row::*getter)(std::string_view) const,
              std::string_view column) {
        if (m_error) return;
        auto value = (m_row.*getter)(column);
        if (value) {
            field = std::move(*value);
        } else {
            m_error = std::move(value.error());
        }
    }
    // For a free function that decodes from the row itself, as get_ended_at_column does.
    template <class T>
    void read_with(T& field, SqlResult<T> (*getter)(const Row&)) {
        if (m_error) return;
        auto value = getter(m_row);
        if (value) {
            field = std::move(*value);
        } else {
            m_error = std::move(value.error());
        }
    }

    // The record is dropped when any read failed; the kept error is moved out.
    template <class Record>
    SqlResult<Record> finish(Record record) {
        if (m_error) return std::unexpected(std::move(*m_error));
        return record;
    }

private:
    const Row& m_row;
    std::optional<SqlError> m_error;
};

}  // namespace

SqlResult<Project> decode_project_row(const Row& row) {
    Project p;
    FieldReader r(row);
    r.read(p.id, &Row::text, "id");
    r.read(p.name, &Row::text, "name");
    r.read(p.color, &Row::text, "color");
    r.read(p.is_archived, &Row::boolean, "is_archived");
    r.read(p.hourly_rate, &Row::optional_integer, "hourly_rate");
    r.read(p.currency, &Row::optional_text, "currency");
    r.read(p.created_at, &Row::instant, "created_at");
    r.read(p.updated_at, &Row::instant, "updated_at");
    return r.finish(std::move(p));
}

SqlResult<std::optional<Instant>> get_ended_at_column(const Row& row) {
    return row.optional_instant("ended_at");
}

SqlResult<TimeEntry> decode_time_entry_row(const Row& row) {
    TimeEntry e;
    FieldReader r(row);
    r.read(e.id, &Row::text, "id");
    r.read(e.project_id, &Row::optional_text, "project_id");
    r.read(e.task_id, &Row::optional_text, "task_id");
    r.read(e.description, &Row::optional_text, "description");
    r.read(e.started_at, &Row::instant, "started_at");
    // ended_at goes through get_ended_at_column rather than a Row member.
    r.read_with(e.ended_at, &get_ended_at_column);
    r.read(e.duration_sec, &Row::optional_integer, "duration_sec");
    r.read(e.is_billable, &Row::boolean, "is_billable");
    r.read(e.source, &Row::text, "source");
    r.read(e.created_at, &Row::instant, "created_at");
    r.read(e.updated_at, &Row::instant, "updated_at");
    return r.finish(std::move(e));
}

SqlResult<std::optional<ActivitySnapshot>> decode_activity_snapshot_row(Statement& rows) {
    auto ready = rows.step();
    if (!ready) return std::unexpected(std::move(ready.error()));
    // The end of the rows is an empty optional, not an error.
    if (!*ready) return std::optional<ActivitySnapshot>();
    // The row is read from the statement's current step, before the next call steps again.
    const Row row(rows);
    ActivitySnapshot s;
    FieldReader r(row);
    r.read(s.id, &Row::text, "id");
    r.read(s.captured_at, &Row::instant, "captured_at");
    r.read(s.duration_sec, &Row::integer, "duration_sec");
    r.read(s.window_title, &Row::text, "window_title");
    r.read(s.process_name, &Row::text, "process_name");
    r.read(s.category, &Row::optional_text, "category");
    r.read(s.converted_to, &Row::optional_text, "converted_to");
    r.read(s.is_idle, &Row::boolean, "is_idle");
    auto snapshot = r.finish(std::move(s));
    // The decode error is passed on as the step's error.
    if (!snapshot) return std::unexpected(std::move(snapshot.error()));
    return std::optional<ActivitySnapshot>(std::move(*snapshot));
}

}  // namespace kelvodrim::db
