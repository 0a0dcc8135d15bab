/*
 * Checks the JSON written for records: append_json_string's escaping, then the serializers for
 * Project, TimeEntry and ActivitySnapshot and their list forms. The serializers shown append to
 * the caller's string rather than replacing it. Keys come out in a fixed camelCase order, absent
 * optionals are written as null, and instants use the reply form ending in Z. The list serializers
 * write a comma-separated array in brackets, or [] when empty.
 */
#include "core/records.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "core/text.hpp"

namespace kelvodrim {
namespace {

// Test shorthand: value() throws on text that fails to parse, and every text passed here is valid.
Instant parse(const char* text) {
    return Instant::parse_rfc3339(text).value();
}

TEST(JsonString, EscapesOnlyQuoteBackslashAndControls) {
    struct Case {
        std::string_view text;
        const char* json;
    };
    const Case cases[] = {
        {"plain", R"("plain")"},
        {"say \"hi\" \\ / ok", R"("say \"hi\" \\ / ok")"},
        {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
        {std::string_view("\x00\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\""},
        {"Loyiha — o‘zbekcha ✓ 🙂", "\"Loyiha — o‘zbekcha ✓ 🙂\""},
        {"", R"("")"},
    };
    for (const Case& c : cases) {
        // The [ prefix shows the call appends rather than overwrites.
        std::string out = "[";
        append_json_string(c.text, out);
        EXPECT_EQ(out, std::string("[") + c.json);
    }
}

TEST(RecordJson, ProjectKeysInOrderWithNullForNone) {
    // The quotes in the name check escaping inside a value.
    Project project{.id = "01J0000000000000000000000A",
                    .name = "Sayt \"yangi\"",
                    .color = "#3366ff",
                    .is_archived = true,
                    .hourly_rate = std::nullopt,
                    .currency = std::nullopt,
                    .created_at = parse("2026-06-01T10:00:00Z"),
                    .updated_at = parse("2026-06-01T10:00:01Z")};
    std::string out;
    serialize_project(project, out);
    // With hourly_rate and currency absent, both are written as null. The two instants come out in
    // the reply form.
    EXPECT_EQ(out,
              R"({"id":"01J0000000000000000000000A","name":"Sayt \"yangi\"","color":"#3366ff",)"
              R"("isArchived":true,"hourlyRate":null,"currency":null,)"
              R"("createdAt":"2026-06-01T10:00:00Z","updatedAt":"2026-06-01T10:00:01Z"})");

    project.is_archived = false;
    project.hourly_rate = 150'000;
    project.currency = "UZS";
    out.clear();
    serialize_project(project, out);
    // Present values: the rate as a bare number, the currency as a string.
    EXPECT_NE(out.find(R"("isArchived":false,"hourlyRate":150000,"currency":"UZS",)"),
              std::string::npos)
        << out;
}

TEST(RecordJson, RunningAndFinishedTimeEntries) {
    // A running entry, with every optional absent, so each one is written as null.
    TimeEntry entry{.id = "E1",
                    .project_id = std::nullopt,
                    .task_id = std::nullopt,
                    .description = std::nullopt,
                    .started_at = parse("2026-06-01T10:00:00.250Z"),
                    .ended_at = std::nullopt,
                    .duration_sec = std::nullopt,
                    .is_billable = false,
                    .source = "timer",
                    .created_at = parse("2026-06-01T10:00:00Z"),
                    .updated_at = parse("2026-06-01T10:00:00Z")};
    std::string out;
    serialize_time_entry(entry, out);
    EXPECT_EQ(out, R"({"id":"E1","projectId":null,"taskId":null,"description":null,)"
                   R"("startedAt":"2026-06-01T10:00:00.250Z","endedAt":null,"durationSec":null,)"
                   R"("isBillable":false,"source":"timer","createdAt":"2026-06-01T10:00:00Z",)"
                   R"("updatedAt":"2026-06-01T10:00:00Z"})");

    entry.project_id = "P1";
    entry.task_id = "T1";
    entry.description = "Hisobot\nyozish";
    // The end's 100 ns fraction needs all nine digits, and the newline in the description is
    // escaped as \n.
    entry.ended_at = parse("2026-06-01T11:00:00.000000100Z");
    entry.duration_sec = 3599;
    entry.is_billable = true;
    out.clear();
    serialize_time_entry(entry, out);
    EXPECT_EQ(out, R"({"id":"E1","projectId":"P1","taskId":"T1","description":"Hisobot\nyozish",)"
                   R"("startedAt":"2026-06-01T10:00:00.250Z",)"
                   R"("endedAt":"2026-06-01T11:00:00.000000100Z","durationSec":3599,)"
                   R"("isBillable":true,"source":"timer","createdAt":"2026-06-01T10:00:00Z",)"
                   R"("updatedAt":"2026-06-01T10:00:00Z"})");
}

TEST(RecordJson, ActivitySnapshotAndLists) {
    // The window title's backslash is doubled and its non-ASCII dash passes as is. A duration of 0
    // is written as 0 here, with no floor.
    const ActivitySnapshot snapshot{.id = "S1",
                                    .captured_at = parse("2026-06-01T10:00:00Z"),
                                    .duration_sec = 0,
                                    .window_title = "C:\\docs — Word",
                                    .process_name = "word.exe",
                                    .category = std::nullopt,
                                    .converted_to = std::nullopt,
                                    .is_idle = true};
    const std::string one =
        R"({"id":"S1","capturedAt":"2026-06-01T10:00:00Z","durationSec":0,)"
        R"("windowTitle":"C:\\docs — Word","processName":"word.exe","category":null,)"
        R"("convertedTo":null,"isIdle":true})";
    std::string out;
    serialize_activity_snapshot(snapshot, out);
    EXPECT_EQ(out, one);

    out.clear();
    // An empty list is written as [].
    serialize_activity_snapshots({}, out);
    EXPECT_EQ(out, "[]");
    const std::vector<ActivitySnapshot> two = {snapshot, snapshot};
    out.clear();
    serialize_activity_snapshots(two, out);
    EXPECT_EQ(out, "[" + one + "," + one + "]");

    out.clear();
    // Both list serializers append to the same string, each writing [].
    serialize_projects({}, out);
    serialize_time_entries({}, out);
    EXPECT_EQ(out, "[][]");
}

}  // namespace
}  // namespace kelvodrim
