/*
 * Declares the six command input records and their functions: a decoder for each record, and a
 * validate overload for each except StopTimerInput.
 */
#pragma once
// The commands' input records: decoding from an object or an array in field order,
// and their validation rules.

#include <cstdint>
#include <optional>
#include <string>

#include "commands/args.hpp"
#include "core/instant.hpp"
#include "error.hpp"

namespace kelvodrim::commands {

// is_billable keeps this default when a decode leaves isBillable out.
struct StartTimerInput {
    std::optional<std::string> description;
    std::optional<std::string> project_id;
    std::optional<std::string> task_id;
    bool is_billable = false;
};

struct StopTimerInput {
    std::string entry_id;
    std::optional<Instant> ended_at;
};

struct CreateManualEntryInput {
    std::optional<std::string> description;
    std::optional<std::string> project_id;
    std::optional<std::string> task_id;
    Instant started_at;
    Instant ended_at;
    bool is_billable = false;
};

// Every member but id is optional. An empty member means the value was absent or null in the
// input, and for is_billable that differs from false.
struct UpdateTimeEntryInput {
    std::string id;
    std::optional<std::string> description;
    std::optional<std::string> project_id;
    std::optional<std::string> task_id;
    std::optional<Instant> started_at;
    std::optional<Instant> ended_at;
    std::optional<bool> is_billable;
};

// A successful decode always fills name and color. hourly_rate can still be negative until
// validate refuses it.
struct CreateProjectInput {
    std::string name;
    std::string color;
    std::optional<std::int64_t> hourly_rate;
    std::optional<std::string> currency;
};

// Only id is always present; each empty member was absent or null in the input.
struct UpdateProjectInput {
    std::string id;
    std::optional<std::string> name;
    std::optional<std::string> color;
    std::optional<std::int64_t> hourly_rate;
    std::optional<std::string> currency;
    std::optional<bool> is_archived;
};

DecodeResult<StartTimerInput> decode_start_timer_input(const Json& value);
DecodeResult<StopTimerInput> decode_stop_timer_input(const Json& value);
DecodeResult<CreateManualEntryInput> decode_create_manual_entry_input(const Json& value);
DecodeResult<UpdateTimeEntryInput> decode_update_time_entry_input(const Json& value);
DecodeResult<CreateProjectInput> decode_create_project_input(const Json& value);
DecodeResult<UpdateProjectInput> decode_update_project_input(const Json& value);

// Failed rules by field name; empty when the record passes.
ValidationErrors validate(const StartTimerInput& input);
ValidationErrors validate(const CreateManualEntryInput& input);
ValidationErrors validate(const UpdateTimeEntryInput& input);
ValidationErrors validate(const CreateProjectInput& input);
ValidationErrors validate(const UpdateProjectInput& input);

}  // namespace kelvodrim::commands
