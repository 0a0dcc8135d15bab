// libFuzzer target: a page's argument payload through the commands' argument decoding and
// every input record, with the properties that must hold for any bytes at all.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "commands/args.hpp"
#include "commands/inputs.hpp"
#include "core/instant.hpp"
#include "core/text.hpp"
#include "shell/invoke.hpp"
#include "shell/state.hpp"

namespace {

using kelvodrim::Instant;
using kelvodrim::commands::ArgReader;
using kelvodrim::commands::Json;
namespace cmd = kelvodrim::commands;
namespace shell = kelvodrim::shell;

// Prints the failed property and its detail to stderr and aborts, so libFuzzer keeps the input as
// a crash. The detail goes through `%.*s` with an explicit length because it may hold any bytes
// and has no terminating NUL.
[[noreturn]] void broken(const char* what, std::string_view detail = {}) {
    std::fprintf(stderr, "fuzz_args: %s: %.*s\n", what, static_cast<int>(detail.size()),
                 detail.data());
    std::abort();
}

// Any instant the decoder yields must come back unchanged from both of its text forms.
void check_instant(const Instant& instant) {
    // Round trip: the stored form and the reply form must each parse back through parse_rfc3339 to
    // an instant equal to the original.
    for (const auto& text : {instant.to_stored(), instant.to_reply()}) {
        auto again = Instant::parse_rfc3339(text);
        if (!again || *again != instant) broken("instant does not read back", text);
    }
}

void check_optional_instant(const std::optional<Instant>& instant) {
    if (instant) check_instant(*instant);
}

// Checks only records that fail validation: their failures, turned into an app error, must display
// as non-empty text.
template <class R>
void check_validation(const R& record) {
    auto failures = cmd::validate(record);
    if (failures.empty()) return;
    auto error = kelvodrim::from_validation_errors(failures);
    if (kelvodrim::format_app_error_display(error).empty()) broken("empty validation text");
}

// Each record decoder on `value`; what decodes must hold instants that read back.
void decode_records(const Json& value) {
    // Each decoder tries the same value on its own, so one input can decode as several record
    // kinds. Each record that decodes gets its instants and validation checked.
    if (auto r = cmd::decode_start_timer_input(value)) check_validation(*r);
    if (auto r = cmd::decode_stop_timer_input(value)) check_optional_instant(r->ended_at);
    if (auto r = cmd::decode_create_manual_entry_input(value)) {
        check_instant(r->started_at);
        check_instant(r->ended_at);
        check_validation(*r);
    }
    if (auto r = cmd::decode_update_time_entry_input(value)) {
        check_optional_instant(r->started_at);
        check_optional_instant(r->ended_at);
        check_validation(*r);
    }
    if (auto r = cmd::decode_create_project_input(value)) check_validation(*r);
    if (auto r = cmd::decode_update_project_input(value)) check_validation(*r);
}

// Empty type managed in the shared state map, so that the lookup through `args.state<FuzzState>()`
// always finds a registered type.
struct FuzzState {};

// One call of `command` reading its arguments as the command does, answered exactly once.
template <class Read>
void call(std::string_view command, const shell::Payload& payload,
          const std::shared_ptr<shell::StateMap>& state, Read&& read) {
    // The reply callback stores the outcome and text it is given, so they can be checked after
    // reading.
    std::string answer;
    shell::Outcome outcome{};
    shell::Invoke invoke{std::string(command), payload,
                         shell::Reply([&](shell::Outcome o, std::string text) {
                             outcome = o;
                             answer = std::move(text);
                         }),
                         "main", state};
    ArgReader args(command, invoke);
    (void)args.state<FuzzState>();
    read(args);
    // A failed read must reject with the Rejected outcome and a JSON string that starts with
    // "invalid args `". A read that succeeds is resolved with "null", so every Invoke is answered
    // once either way.
    if (args.failed()) {
        args.reject(invoke.reply);
        auto text = Json::parse(answer, nullptr, false);
        if (outcome != shell::Outcome::Rejected || !text.is_string() ||
            !text.get_ref<const std::string&>().starts_with("invalid args `")) {
            broken("rejection is not the invalid-args text", answer);
        }
    } else {
        invoke.reply.resolve("null");
    }
}

void decode_commands(const shell::Payload& payload, const std::shared_ptr<shell::StateMap>& state) {
    call("list_projects", payload, state,
         [](ArgReader& a) { a.optional_bool("includeArchived", false); });
    call("delete_project", payload, state, [](ArgReader& a) { a.text("id"); });
    call("delete_entry", payload, state, [](ArgReader& a) { a.text("id"); });
    call("get_running_entry", payload, state, [](ArgReader&) {});
    call("create_project", payload, state, [](ArgReader& a) {
        check_validation(a.value("input", cmd::decode_create_project_input));
    });
    call("update_project", payload, state, [](ArgReader& a) {
        check_validation(a.value("input", cmd::decode_update_project_input));
    });
    call("start_timer", payload, state,
         [](ArgReader& a) { check_validation(a.value("input", cmd::decode_start_timer_input)); });
    call("stop_timer", payload, state, [](ArgReader& a) {
        auto input = a.value("input", cmd::decode_stop_timer_input);
        // The instant is checked only after a read that succeeded.
        if (!a.failed()) check_optional_instant(input.ended_at);
    });
    call("create_manual_entry", payload, state, [](ArgReader& a) {
        auto input = a.value("input", cmd::decode_create_manual_entry_input);
        if (!a.failed()) check_validation(input);
    });
    call("update_entry", payload, state, [](ArgReader& a) {
        auto input = a.value("input", cmd::decode_update_time_entry_input);
        if (!a.failed()) check_validation(input);
    });
    // Both range commands read the same arguments; only the default limit differs, 100 for entries
    // and 500 for snapshots.
    for (auto [command, fallback] :
         {std::pair{"list_entries_in_range", 100}, {"list_activity_snapshots", 500}}) {
        call(command, payload, state, [fallback](ArgReader& a) {
            auto from = a.instant("from");
            auto to = a.instant("to");
            (void)a.optional_i64("limit", fallback);
            if (!a.failed()) {
                check_instant(from);
                check_instant(to);
            }
        });
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Built once per process and shared by every input; FuzzState is registered here, before any
    // call looks it up.
    static const auto state = [] {
        auto map = std::make_shared<shell::StateMap>();
        map->manage(std::make_shared<FuzzState>());
        return map;
    }();
    // The raw bytes viewed as text without copying; they may include NUL and invalid UTF-8.
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    // The same bytes as an instant text, in both readers.
    if (auto instant = Instant::parse_rfc3339(text)) check_instant(*instant);
    (void)Instant::from_column_text(text);
    // Every counted code point takes at least one byte, so the count can never exceed the byte
    // length.
    if (kelvodrim::count_code_points(text) > size) broken("more code points than bytes");

    // Parses with no callback and exceptions off: bad JSON yields a discarded value instead of
    // throwing.
    Json json = Json::parse(text, nullptr, false);
    if (json.is_discarded()) {
        // Not JSON: what a page sends as raw bytes.
        decode_commands(shell::Payload(std::vector<std::uint8_t>(data, data + size)), state);
        return 0;
    }
    if (cmd::describe_value(json).empty()) broken("empty value description");
    decode_records(json);
    // Commands read their record from the "input" member, so that member is decoded on its own
    // too.
    if (json.is_object() && json.contains("input")) decode_records(json["input"]);
    // The JSON is moved into the payload here because nothing reads it after this call.
    decode_commands(shell::Payload(std::move(json)), state);
    return 0;
}
