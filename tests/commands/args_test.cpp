// Calls the shell refuses before a command's own work: each text word for word, and
// nothing is written.

#include "harness.hpp"

namespace kelvodrim::commands::testing {
namespace {

// One call the shell must refuse while it unpacks arguments, before the command's own work runs:
// the command name, the payload and the exact rejection text expected for it.
struct RejectCase {
    // Every name used in the table is one of the twelve handled commands, so each refusal comes
    // from an argument check and never from an unknown name.
    const char* command;
    const char* payload;  // JSON text as the page sent it
    // Compared whole against the reply, so one changed character in a message, in quoting or in a
    // type name fails the case.
    const char* text;
};

// The key in backticks is the argument that failed, and record cases always name `input` even when
// an inner field failed. `{"Input":{}}` shows that keys match case by case. 9223372036854775808 is
// 2^63, one past the largest i64, so it is an invalid value and not an invalid type. Worked edges:
// 9999-12-31T23:59:00-00:01 is 10000-01-01T00:00:00Z in UTC, the first instant past the range.
// 0000-01-01T00:59:59+01:00 is one second before 0000-01-01T00:00:00Z.
const RejectCase kRejections[] = {
    // Required keys, and a payload that is no object at all.
    {"delete_entry", R"({})",
     "invalid args `id` for command `delete_entry`: command delete_entry missing required key id"},
    {"delete_project", R"([1])",
     "invalid args `id` for command `delete_project`: command delete_project missing required "
     "key id"},
    {"start_timer", R"({"Input":{}})",
     "invalid args `input` for command `start_timer`: command start_timer missing required key "
     "input"},
    {"list_entries_in_range", R"({"from":"2026-01-01T00:00:00Z"})",
     "invalid args `to` for command `list_entries_in_range`: command list_entries_in_range missing "
     "required key to"},
    // Texts, booleans, integers, instants of the wrong JSON type.
    {"delete_entry", R"({"id":5})",
     "invalid args `id` for command `delete_entry`: invalid type: integer `5`, expected a string"},
    {"delete_entry", R"({"id":null})",
     "invalid args `id` for command `delete_entry`: invalid type: null, expected a string"},
    {"list_projects", R"({"includeArchived":"true"})",
     "invalid args `includeArchived` for command `list_projects`: invalid type: string \"true\", "
     "expected a boolean"},
    {"list_projects", R"({"includeArchived":1})",
     "invalid args `includeArchived` for command `list_projects`: invalid type: integer `1`, "
     "expected a boolean"},
    {"list_entries_in_range",
     R"({"from":"2026-01-01T00:00:00Z","to":"2026-02-01T00:00:00Z","limit":5.0})",
     "invalid args `limit` for command `list_entries_in_range`: invalid type: floating point "
     "`5.0`, expected i64"},
    {"list_entries_in_range",
     R"({"from":"2026-01-01T00:00:00Z","to":"2026-02-01T00:00:00Z","limit":"5"})",
     "invalid args `limit` for command `list_entries_in_range`: invalid type: string \"5\", "
     "expected i64"},
    {"list_activity_snapshots",
     R"({"from":"2026-01-01T00:00:00Z","to":"2026-02-01T00:00:00Z","limit":1.5})",
     "invalid args `limit` for command `list_activity_snapshots`: invalid type: floating point "
     "`1.5`, expected i64"},
    {"list_entries_in_range",
     R"({"from":"2026-01-01T00:00:00Z","to":"2026-02-01T00:00:00Z","limit":9223372036854775808})",
     "invalid args `limit` for command `list_entries_in_range`: invalid value: integer "
     "`9223372036854775808`, expected i64"},
    {"list_entries_in_range", R"({"from":5,"to":"2026-02-01T00:00:00Z"})",
     "invalid args `from` for command `list_entries_in_range`: invalid type: integer `5`, expected "
     "an RFC 3339 formatted date and time string"},
    {"list_activity_snapshots", R"({"from":"2026-01-01T00:00:00Z","to":{}})",
     "invalid args `to` for command `list_activity_snapshots`: invalid type: map, expected an RFC "
     "3339 formatted date and time string"},
    // Instant texts that are not RFC 3339: the parser's own message.
    {"list_entries_in_range", R"({"from":"2026-01-01","to":"2026-02-01T00:00:00Z"})",
     "invalid args `from` for command `list_entries_in_range`: premature end of input"},
    {"list_entries_in_range", R"({"from":"2026-01-01T00:00:00","to":"2026-02-01T00:00:00Z"})",
     "invalid args `from` for command `list_entries_in_range`: premature end of input"},
    // Input records: wrong type in place of the record, missing fields, wrong field types.
    {"start_timer", R"({"input":null})",
     "invalid args `input` for command `start_timer`: invalid type: null, expected struct "
     "StartTimerInput"},
    {"create_project", R"({"input":"Work"})",
     "invalid args `input` for command `create_project`: invalid type: string \"Work\", expected "
     "struct CreateProjectInput"},
    {"update_entry", R"({"input":true})",
     "invalid args `input` for command `update_entry`: invalid type: boolean `true`, expected "
     "struct UpdateTimeEntryInput"},
    {"stop_timer", R"({"input":{"endedAt":"2026-01-01T00:00:00Z"}})",
     "invalid args `input` for command `stop_timer`: missing field `entryId`"},
    {"create_manual_entry", R"({"input":{"startedAt":"2026-01-01T00:00:00Z"}})",
     "invalid args `input` for command `create_manual_entry`: missing field `endedAt`"},
    {"update_project", R"({"input":{"name":"x"}})",
     "invalid args `input` for command `update_project`: missing field `id`"},
    {"create_project", R"({"input":{"name":"Work"}})",
     "invalid args `input` for command `create_project`: missing field `color`"},
    {"start_timer", R"({"input":{"isBillable":null}})",
     "invalid args `input` for command `start_timer`: invalid type: null, expected a boolean"},
    {"stop_timer", R"({"input":{"entryId":null}})",
     "invalid args `input` for command `stop_timer`: invalid type: null, expected a string"},
    {"create_project", R"({"input":{"name":"Work","color":"#6366f1","hourlyRate":12.5}})",
     "invalid args `input` for command `create_project`: invalid type: floating point `12.5`, "
     "expected i64"},
    {"create_manual_entry",
     R"({"input":{"startedAt":"2026-01-01T10:00:00Z","endedAt":"10:00","description":"x"}})",
     "invalid args `input` for command `create_manual_entry`: input contains invalid characters"},
    {"update_project", R"({"input":{"id":"p","isArchived":"yes"}})",
     "invalid args `input` for command `update_project`: invalid type: string \"yes\", expected a "
     "boolean"},
    {"delete_entry", R"({"id":["a"]})",
     "invalid args `id` for command `delete_entry`: invalid type: sequence, expected a string"},
    {"create_project", R"({"input":{"name":7,"color":"#000000"}})",
     "invalid args `input` for command `create_project`: invalid type: integer `7`, expected a "
     "string"},
    // Array forms.
    {"start_timer", R"({"input":["only"]})",
     "invalid args `input` for command `start_timer`: invalid length 1, expected struct "
     "StartTimerInput with 4 elements"},
    {"start_timer", R"({"input":[null,null,null,false,1]})",
     "invalid args `input` for command `start_timer`: invalid length 5, expected fewer elements "
     "in array"},
    {"stop_timer", R"({"input":[]})",
     "invalid args `input` for command `stop_timer`: invalid length 0, expected struct "
     "StopTimerInput with 2 elements"},
    {"create_manual_entry", R"({"input":[null,null,null,"2026-01-01T10:00:00Z"]})",
     "invalid args `input` for command `create_manual_entry`: invalid length 4, expected struct "
     "CreateManualEntryInput with 6 elements"},
    {"update_project", R"({"input":["p",null,null,null,null]})",
     "invalid args `input` for command `update_project`: invalid length 5, expected struct "
     "UpdateProjectInput with 6 elements"},
    {"create_project", R"({"input":["Work",5]})",
     "invalid args `input` for command `create_project`: invalid type: integer `5`, expected a "
     "string"},
    // Instants whose UTC form leaves the years 0 to 9999, which no stored text could hold; the
    // first instant past them (10000-01-01T00:00:00Z) and the last before them included.
    {"create_manual_entry",
     R"({"input":{"startedAt":"9999-12-31T22:00:00Z","endedAt":"9999-12-31T23:30:00-01:00"}})",
     "invalid args `input` for command `create_manual_entry`: invalid value: string "
     "\"9999-12-31T23:30:00-01:00\", expected a date and time from 0000-01-01T00:00:00Z to "
     "9999-12-31T23:59:59.999999999Z"},
    {"create_manual_entry",
     R"({"input":{"startedAt":"0000-01-01T00:00:00+01:00","endedAt":"2026-01-01T00:00:00Z"}})",
     "invalid args `input` for command `create_manual_entry`: invalid value: string "
     "\"0000-01-01T00:00:00+01:00\", expected a date and time from 0000-01-01T00:00:00Z to "
     "9999-12-31T23:59:59.999999999Z"},
    {"stop_timer", R"({"input":{"entryId":"x","endedAt":"9999-12-31T23:59:59-00:01"}})",
     "invalid args `input` for command `stop_timer`: invalid value: string "
     "\"9999-12-31T23:59:59-00:01\", expected a date and time from 0000-01-01T00:00:00Z to "
     "9999-12-31T23:59:59.999999999Z"},
    {"list_entries_in_range", R"({"from":"2026-01-01T00:00:00Z","to":"9999-12-31T23:59:00-00:01"})",
     "invalid args `to` for command `list_entries_in_range`: invalid value: string "
     "\"9999-12-31T23:59:00-00:01\", expected a date and time from 0000-01-01T00:00:00Z to "
     "9999-12-31T23:59:59.999999999Z"},
    {"list_entries_in_range", R"({"from":"0000-01-01T00:59:59+01:00","to":"2026-01-01T00:00:00Z"})",
     "invalid args `from` for command `list_entries_in_range`: invalid value: string "
     "\"0000-01-01T00:59:59+01:00\", expected a date and time from 0000-01-01T00:00:00Z to "
     "9999-12-31T23:59:59.999999999Z"},
};

// Adds nothing of its own: the temporary database, the pool and the managed state all come from
// CommandTest.
class ArgsTest : public CommandTest {};

// All cases share one fixture and so one database. The two counts at the end show that no refused
// call in the whole table left a row behind.
TEST_F(ArgsTest, RejectionTextsWordForWordAndNothingWritten) {
    for (const auto& c : kRejections) {
        // Names the failing case by its command and payload, since the loop alone would report
        // only this one line.
        SCOPED_TRACE(std::string(c.command) + " " + c.payload);
        // call_text parses the text with json::parse, so a payload is checked exactly as the
        // page's JSON text would be.
        EXPECT_EQ(call_text(c.command, c.payload).rejection(), c.text);
    }
    // The table includes create_project, create_manual_entry, start_timer and stop_timer. Had any
    // of them got past its argument checks, one of these tables would hold a row.
    EXPECT_EQ(count("time_entries"), 0);
    EXPECT_EQ(count("projects"), 0);
}

// The row is written with raw SQL, which goes around the commands' year check, to show that the
// read path still handles the extreme years.
TEST_F(ArgsTest, InstantsAtTheEdgesOfTheYearsAreKeptAndReadBack) {
    // The commands refuse such years now; a file from an earlier version may still hold them.
    exec(
        "INSERT INTO time_entries (id, started_at, ended_at, duration_sec, source) VALUES "
        "('edge', '0000-01-01T00:00:00+00:00', '9999-12-31T23:59:59.999999999+00:00', 1, "
        "'manual')");
    // 0000-01-01T01:00:00+01:00 is 0000-01-01T00:00:00Z in UTC, equal to the stored start. The row
    // is found only because the bound is compared in UTC and the range is inclusive.
    auto listed = call("list_entries_in_range", {{"from", "0000-01-01T01:00:00+01:00"},
                                                 {"to", "9999-12-31T23:59:59.999999999Z"}});
    ASSERT_TRUE(listed.ok()) << listed.text;
    ASSERT_EQ(listed.value().size(), 1U);
    // The stored +00:00 offset is read back in Z form.
    EXPECT_EQ(listed.value()[0]["startedAt"], "0000-01-01T00:00:00Z");
    // All nine fraction digits survive the round trip without rounding.
    EXPECT_EQ(listed.value()[0]["endedAt"], "9999-12-31T23:59:59.999999999Z");
}

// A text sent where a boolean is expected: the refusal quotes the text back with JSON-style
// escaping.
TEST_F(ArgsTest, UpdateEntryDescriptionOfWrongTypeShowsEscapedLiteral) {
    // A text in a boolean field, with quote, backslash and line feed in it.
    auto answer = call("update_entry", {{"input", {{"id", "e"}, {"isBillable", "q\"\\\n"}}}});
    // Traced: the sent characters q, quote, backslash and line feed come back as q\"\\\n inside
    // the quoted literal, so each of the three special characters gains a backslash.
    EXPECT_EQ(answer.rejection(),
              "invalid args `input` for command `update_entry`: invalid type: string "
              "\"q\\\"\\\\\\n\", expected a boolean");
}

// A byte payload cannot supply named keys, so the first argument after the managed state is the
// one refused.
TEST_F(ArgsTest, BytesPayloadIsRefusedAtTheFirstArgumentAfterState) {
    const shell::Payload bytes = std::vector<std::uint8_t>{1, 2, 3};
    // includeArchived is refused here even though a JSON payload may leave it out, as the
    // list_projects tests do.
    EXPECT_EQ(send("list_projects", bytes).get().rejection(),
              "invalid args `includeArchived` for command `list_projects`: command list_projects "
              "expected a value for key includeArchived but the IPC call used a bytes payload");
    // For start_timer the first argument after state is input.
    EXPECT_EQ(send("start_timer", bytes).get().rejection(),
              "invalid args `input` for command `start_timer`: command start_timer expected a "
              "value for key input but the IPC call used a bytes payload");
    // A command without arguments has nothing to refuse.
    EXPECT_EQ(send("get_running_entry", bytes).get().text, "null");
}

// The state check comes before any argument is read: delete_entry with an empty object would
// otherwise be refused for its missing id.
TEST_F(ArgsTest, MissingPoolIsReportedBeforeAnyArgument) {
    // A fresh StateMap with nothing managed replaces the fixture's map, so the pool registered in
    // the constructor is no longer reachable.
    m_state = std::make_shared<shell::StateMap>();
    EXPECT_EQ(call("delete_entry", json::object()).rejection(),
              "state not managed for field `state` on command `delete_entry`. You must call "
              "`.manage()` before using this command");
    // A null state pointer gives the same text as an empty map, here for a command that takes no
    // arguments at all.
    m_state = nullptr;
    EXPECT_EQ(call("get_running_entry").rejection(),
              "state not managed for field `state` on command `get_running_entry`. You must call "
              "`.manage()` before using this command");
}

// Record inputs may come as JSON arrays as well as objects, and objects may carry keys the record
// does not know as well as repeated keys.
TEST_F(ArgsTest, RecordsAcceptArraysUnknownKeysAndRepeatedKeys) {
    // Three elements: the trailing isBillable defaults to false.
    auto entry = start(json::array({"from array", nullptr, nullptr}));
    // Array elements fill the record's fields in order, so the first element became the
    // description.
    EXPECT_EQ(entry["description"], "from array");
    EXPECT_EQ(entry["isBillable"], false);
    // snake_case keys are unknown keys and are ignored; state sent by the page is ignored too.
    auto second = call("start_timer", {{"state", 1}, {"input", {{"is_billable", true}}}});
    ASSERT_TRUE(second.ok()) << second.text;
    EXPECT_EQ(second.value()["isBillable"], false);
    // With no recognised field in the object, description stays null and is not turned into an
    // empty text.
    EXPECT_EQ(second.value()["description"], nullptr);
    // The JSON text repeats entryId: the last value counts.
    const std::string id = second.value()["id"];
    // The text is built by hand because a json object cannot hold the same key twice. The second
    // value is the real id from the second start.
    auto stopped =
        call_text("stop_timer", R"({"input":{"entryId":"nope","entryId":")" + id + R"("}})");
    ASSERT_TRUE(stopped.ok()) << stopped.text;
    // The stopped entry is the one with the later entryId, not "nope".
    EXPECT_EQ(stopped.value()["id"], id);
}

}  // namespace
}  // namespace kelvodrim::commands::testing
