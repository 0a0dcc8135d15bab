/*
 * Appends Project, TimeEntry and ActivitySnapshot records to a caller's string as compact JSON
 * objects, and lists of them as arrays. Each record writer makes an ObjectWriter on the output.
 * Its constructor appends the opening brace, its destructor the closing one, and each field call
 * writes its key with a comma before every key but the first. Absent optional fields become JSON
 * null, and instants are written in reply form inside quotes. The list writers put brackets around
 * any record writer's output and a comma between elements.
 */
#include "core/records.hpp"

#include <charconv>

#include "core/text.hpp"

namespace kelvodrim {
namespace {

// Appends `"key":` with the comma that separates it from the previous field.
class ObjectWriter {
public:
    // The object closes only when the writer leaves scope, so nothing else may append to the same
    // string while it lives, or those bytes land inside the braces.
    explicit ObjectWriter(std::string& out) : m_out(out) { m_out += '{'; }
    ~ObjectWriter() { m_out += '}'; }
    ObjectWriter(const ObjectWriter&) = delete;
    ObjectWriter& operator=(const ObjectWriter&) = delete;

    void text(std::string_view key, std::string_view value) {
        this->key(key);
        append_json_string(value, m_out);
    }
    void optional_text(std::string_view key, const std::optional<std::string>& value) {
        if (value) {
            text(key, *value);
        } else {
            null(key);
        }
    }
    void integer(std::string_view key, std::int64_t value) {
        this->key(key);
        // The longest int64 text, "-9223372036854775808", is 20 characters, so to_chars cannot run
        // out of room and result.ptr always ends the written digits; for example, -42 appends
        // "-42".
        char buffer[24];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        m_out.append(buffer, result.ptr);
    }
    void integer(std::string_view key, std::optional<std::int64_t> value) {
        if (value) {
            integer(key, *value);
        } else {
            null(key);
        }
    }
    void boolean(std::string_view key, bool value) {
        this->key(key);
        m_out += value ? "true" : "false";
    }
    // append_reply writes the bare text, such as 2026-06-01T10:00:00.250Z, so the quotes that make
    // it a JSON string are added around it here.
    void instant(std::string_view key, const Instant& value) {
        this->key(key);
        m_out += '"';
        value.append_reply(m_out);
        m_out += '"';
    }
    void instant(std::string_view key, const std::optional<Instant>& value) {
        if (value) {
            instant(key, *value);
        } else {
            null(key);
        }
    }

private:
    // The key is written without escaping, so only names free of quotes, backslashes and control
    // bytes may be passed; two fields give {"a":1,"b":2}.
    void key(std::string_view name) {
        if (!m_first) m_out += ',';
        m_first = false;
        m_out += '"';
        m_out += name;  // keys are plain ASCII
        m_out += "\":";
    }
    void null(std::string_view name) {
        key(name);
        m_out += "null";
    }

    std::string& m_out;
    bool m_first = true;
};

template <typename Record, typename Write>
void serialize_list(std::span<const Record> records, std::string& out, Write write) {
    // An empty span gives "[]"; write receives each record and the same output string.
    out += '[';
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (i != 0) out += ',';
        write(records[i], out);
    }
    out += ']';
}

}  // namespace

void serialize_project(const Project& project, std::string& out) {
    ObjectWriter object(out);
    object.text("id", project.id);
    object.text("name", project.name);
    object.text("color", project.color);
    object.boolean("isArchived", project.is_archived);
    object.integer("hourlyRate", project.hourly_rate);
    object.optional_text("currency", project.currency);
    object.instant("createdAt", project.created_at);
    object.instant("updatedAt", project.updated_at);
}

void serialize_time_entry(const TimeEntry& entry, std::string& out) {
    ObjectWriter object(out);
    object.text("id", entry.id);
    object.optional_text("projectId", entry.project_id);
    object.optional_text("taskId", entry.task_id);
    object.optional_text("description", entry.description);
    object.instant("startedAt", entry.started_at);
    // When the entry has no end, both endedAt and durationSec are written as null rather than left
    // out, so every object carries every key.
    object.instant("endedAt", entry.ended_at);
    object.integer("durationSec", entry.duration_sec);
    object.boolean("isBillable", entry.is_billable);
    object.text("source", entry.source);
    object.instant("createdAt", entry.created_at);
    object.instant("updatedAt", entry.updated_at);
}

void serialize_activity_snapshot(const ActivitySnapshot& snapshot, std::string& out) {
    ObjectWriter object(out);
    object.text("id", snapshot.id);
    object.instant("capturedAt", snapshot.captured_at);
    object.integer("durationSec", snapshot.duration_sec);
    object.text("windowTitle", snapshot.window_title);
    object.text("processName", snapshot.process_name);
    object.optional_text("category", snapshot.category);
    object.optional_text("convertedTo", snapshot.converted_to);
    object.boolean("isIdle", snapshot.is_idle);
}

void serialize_projects(std::span<const Project> projects, std::string& out) {
    serialize_list(projects, out, serialize_project);
}

void serialize_time_entries(std::span<const TimeEntry> entries, std::string& out) {
    serialize_list(entries, out, serialize_time_entry);
}

void serialize_activity_snapshots(std::span<const ActivitySnapshot> snapshots, std::string& out) {
    serialize_list(snapshots, out, serialize_activity_snapshot);
}

}  // namespace kelvodrim
