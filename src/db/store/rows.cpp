/*
 * Turns SQLite result rows into project, time-entry and activity-snapshot records, and writes
 * time-entry rows straight to JSON. Each decoder gives a Row and each field's getter to
 * FieldReader, which stops at the first failing column and returns that column's error from
 * finish. The JSON path builds no record. append_time_entry_json reads columns by position through
 * MemberWriter, which is correct only for statements that has_time_entry_columns accepts. When it
 * declines, the output is restored to what it was, so the row can still go through
 * decode_time_entry_row.
 */
#include "db/store/rows.hpp"

#include <charconv>
#include <iterator>

#include "base/try.hpp"
#include "core/text.hpp"

namespace kelvodrim::db {
namespace {

// Reads one field; on failure leaves the first error in `error` and skips later fields.
class FieldReader {
public:
    // Holds a reference to the row, so a reader must not outlive the Row it was built on.
    explicit FieldReader(const Row& row) : m_row(row) {}

    template <class T>
    void read(T& field, SqlResult<T> (Row::*getter)(std::string_view) const,
              std::string_view column) {
        // Once an error is held, later reads leave their fields untouched, so the error reported
        // is always that of the earliest failing column.
        if (m_error) return;
        auto value = (m_row.*getter)(column);
        if (value) {
            field = std::move(*value);
        } else {
            m_error = std::move(value.error());
        }
    }
    // Same as read, but for a getter that is a free function taking the whole row, such as
    // get_ended_at_column.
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

    template <class Record>
    SqlResult<Record> finish(Record record) {
        // Hands back the record only when every read succeeded; after a failure the fields past it
        // still hold defaults, and the whole record is dropped.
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

// Goes through optional_instant, so a NULL ended_at gives none rather than an error.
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
    r.read_with(e.ended_at, &get_ended_at_column);
    r.read(e.duration_sec, &Row::optional_integer, "duration_sec");
    r.read(e.is_billable, &Row::boolean, "is_billable");
    r.read(e.source, &Row::text, "source");
    r.read(e.created_at, &Row::instant, "created_at");
    r.read(e.updated_at, &Row::instant, "updated_at");
    return r.finish(std::move(e));
}

namespace {

// Each call appends one member (its key text included) or declines.
class MemberWriter {
public:
    MemberWriter(const Statement& statement, std::string& out) : m_row(statement), m_out(out) {}

    // A NULL writes the key and null only when the member is optional; a non-optional NULL, or any
    // storage other than TEXT, declines.
    bool text(int column, std::string_view key, bool optional) {
        const StorageClass storage = m_row.column_type(column);
        if (storage == StorageClass::Null) return optional && null(key);
        if (storage != StorageClass::Text) return false;
        m_out += key;
        append_json_string(m_row.column_text(column), m_out);
        return true;
    }
    bool instant(int column, std::string_view key, bool optional) {
        const StorageClass storage = m_row.column_type(column);
        if (storage == StorageClass::Null) return optional && null(key);
        if (storage != StorageClass::Text) return false;
        m_out += key;
        m_out += '"';
        // A decline here leaves the key and opening quote already appended; append_time_entry_json
        // cuts them off again by resizing.
        if (!Instant::append_reply_of_column_text(m_row.column_text(column), m_out)) return false;
        m_out += '"';
        return true;
    }
    bool optional_integer(int column, std::string_view key) {
        const StorageClass storage = m_row.column_type(column);
        if (storage == StorageClass::Null) return null(key);
        if (storage != StorageClass::Integer) return false;
        m_out += key;
        // Twenty-four chars fit any int64: the longest, -9223372036854775808, is 20.
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, m_row.column_int64(column));
        m_out.append(digits, end.ptr);
        return true;
    }
    bool boolean(int column, std::string_view key) {
        // NULL or any non-integer storage declines; any nonzero integer counts as true, so a
        // stored 2 writes true.
        if (m_row.column_type(column) != StorageClass::Integer) return false;
        m_out += key;
        m_out += m_row.column_int64(column) != 0 ? "true" : "false";
        return true;
    }

private:
    bool null(std::string_view key) {
        m_out += key;
        m_out += "null";
        return true;
    }
    const Statement& m_row;
    std::string& m_out;
};

}  // namespace

bool has_time_entry_columns(const Statement& statement) {
    // Both the count (eleven) and every name in its position must match. The same columns in
    // another order are rejected, because the writer reads by index.
    if (statement.column_count() != static_cast<int>(std::size(kTimeEntryColumns))) return false;
    for (int i = 0; i < statement.column_count(); ++i) {
        if (statement.column_name(i) != kTimeEntryColumns[i]) return false;
    }
    return true;
}

bool append_time_entry_json(const Statement& statement, std::string& out) {
    // Remembered so that a decline midway can cut off the members already written.
    const std::size_t start = out.size();
    MemberWriter w(statement, out);
    // The && chain stops at the first declining member. The first key carries the opening brace,
    // and the closing brace is added only after all eleven succeed.
    const bool written =
        w.text(0, "{\"id\":", false) && w.text(1, ",\"projectId\":", true) &&
        w.text(2, ",\"taskId\":", true) && w.text(3, ",\"description\":", true) &&
        w.instant(4, ",\"startedAt\":", false) && w.instant(5, ",\"endedAt\":", true) &&
        w.optional_integer(6, ",\"durationSec\":") && w.boolean(7, ",\"isBillable\":") &&
        w.text(8, ",\"source\":", false) && w.instant(9, ",\"createdAt\":", false) &&
        w.instant(10, ",\"updatedAt\":", false);
    if (!written) {
        out.resize(start);
        return false;
    }
    out += '}';
    return true;
}

SqlResult<std::optional<ActivitySnapshot>> decode_activity_snapshot_row(Statement& rows) {
    // A step that reports no row ends the stream with none, not an error; a failing step returns
    // its error.
    auto ready = KELVODRIM_TRY(rows.step());
    if (!ready) return std::optional<ActivitySnapshot>();
    // Views the statement's current row, the one the step just reached.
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
    auto snapshot = KELVODRIM_TRY(r.finish(std::move(s)));
    return std::optional<ActivitySnapshot>(std::move(snapshot));
}

}  // namespace kelvodrim::db
