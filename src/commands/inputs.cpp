/*
 * Turns a command's JSON argument into one of the input records, then judges the decoded record
 * against its rules. Each decode function holds a static table of Field entries in member order.
 * decode_record walks that table against an object or an array, and each entry's decoder, built by
 * assign, writes one member. The validate overloads run on an already decoded record and gather
 * every failed rule into a ValidationErrors map keyed by the field's reply name.
 */
#include "commands/inputs.hpp"

#include <array>
#include <ctime>

#include "core/text.hpp"

namespace kelvodrim::commands {

namespace {

// How a record field treats an absent key.
enum class Need : unsigned char { Required, Optional, DefaultFalse };

// One entry of a record's field table: the key looked up in the object form, how an absent key is
// treated, and the function that writes the member. The entry's position in the table is also its
// index in the array form.
template <class R>
struct Field {
    std::string_view key;
    Need need;
    // Decodes the value into the record; the decoder's text on failure.
    std::optional<std::string> (*decode)(const Json&, R&);
};

// Builds a Field decoder from a pointer to member and a decoder that yields either the value or
// its error text. The member is written only on success.
template <class R, auto Member, auto Decode>
std::optional<std::string> assign(const Json& value, R& record) {
    auto decoded = Decode(value);
    if (!decoded) return std::move(decoded.error());
    record.*Member = std::move(*decoded);
    return std::nullopt;
}

// A DefaultFalse field given an explicit null still goes to its decoder; only absence gives it the
// record's default.
template <class R>
std::optional<std::string> decode_field(const Field<R>& field, const Json& value, R& record) {
    // Null is none only for optional fields; a required field must have its kind.
    if (field.need == Need::Optional && value.is_null()) return std::nullopt;
    return field.decode(value, record);
}

// An object with camelCase keys (unknown ones ignored), or an array of the field values
// in declaration order of which only a trailing defaulted field may be left off.
template <class R, std::size_t N>
DecodeResult<R> decode_record(const Json& value, std::string_view name,
                              const std::array<Field<R>, N>& fields) {
    // Value-initialised, so every member no key reaches keeps its default, such as is_billable
    // false or an empty optional.
    R record{};
    if (value.is_object()) {
        std::array<bool, N> seen{};
        // Each key is matched against the table by a linear scan, and keys with no entry are
        // skipped. The first field whose decoder fails ends the decode with that decoder's text.
        for (const auto& [key, item] : value.items()) {
            for (std::size_t i = 0; i < N; ++i) {
                if (fields[i].key != key) continue;
                seen[i] = true;
                if (auto error = decode_field(fields[i], item, record)) {
                    return std::unexpected(std::move(*error));
                }
                break;
            }
        }
        // Only Required entries must have been seen. For StopTimerInput, {"endedAt": null} reaches
        // this point and fails with "missing field `entryId`".
        for (std::size_t i = 0; i < N; ++i) {
            if (!seen[i] && fields[i].need == Need::Required) {
                return std::unexpected("missing field `" + std::string(fields[i].key) + "`");
            }
        }
        return record;
    }
    if (value.is_array()) {
        // The array form is positional: element i goes to entry i. A missing element is allowed
        // only for a DefaultFalse entry, and in every table here that entry is the last. For
        // StartTimerInput, a three-element array decodes with is_billable false, while a
        // two-element array fails at i = 2 with "invalid length 2, expected struct StartTimerInput
        // with 4 elements".
        for (std::size_t i = 0; i < N; ++i) {
            if (i >= value.size()) {
                if (fields[i].need == Need::DefaultFalse) continue;
                return std::unexpected("invalid length " + std::to_string(i) + ", expected " +
                                       std::string(name) + " with " + std::to_string(N) +
                                       " elements");
            }
            if (auto error = decode_field(fields[i], value[i], record)) {
                return std::unexpected(std::move(*error));
            }
        }
        // This runs only after all N entries have decoded, so a bad element in a too-long array is
        // reported first. Five elements for StartTimerInput give "invalid length 5, expected fewer
        // elements in array".
        if (value.size() > N) {
            return std::unexpected("invalid length " + std::to_string(value.size()) +
                                   ", expected fewer elements in array");
        }
        return record;
    }
    // Any other JSON kind, such as a string or a number, is refused with describe_value's text and
    // the record's name.
    return std::unexpected("invalid type: " + describe_value(value) + ", expected " +
                           std::string(name));
}

// A length rule over code points; `message` none for rules that carry no message.
void check_length(ValidationErrors& errors, std::string_view field, std::string_view text,
                  std::size_t min, std::size_t max, std::optional<std::string> message) {
    // Counts code points, not bytes, so the two-byte "é" counts as one. Both bounds are inclusive,
    // and a failure adds one "length" rule to the field's list.
    const std::size_t length = count_code_points(text);
    if (length < min || length > max) {
        errors[std::string(field)].push_back({"length", std::move(message)});
    }
}

// "#" and six hex digits, judged on the UTF-8 bytes.
std::optional<std::string> hex_color_failure(std::string_view color) {
    // A wrong size or first character gets the format message. A seven-byte text starting with '#'
    // then has each remaining byte tested, so any byte of a multibyte character fails with the
    // second message.
    if (color.size() != 7 || color[0] != '#') return "Rang HEX formatida bo'lsin (#RRGGBB)";
    for (char c : color.substr(1)) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex) return "Rang faqat hex belgilar";
    }
    return std::nullopt;
}

constexpr std::size_t kDescriptionMax = 500;

// The years an entry can have, as the edit dialog holds them: from 2000 to the end of next year,
// in local time. A two-digit year from a date field ("26") would store an entry thousands of
// years long that no screen shows.
constexpr int kFirstYear = 2000;

// Gives the calendar year in the process's local time zone, or nullopt when localtime_r cannot
// convert. tm_year counts from 1900, so 100 gives 2000.
std::optional<int> local_year(std::int64_t unix_seconds) {
    const auto seconds = static_cast<std::time_t>(unix_seconds);
    std::tm local{};
    if (localtime_r(&seconds, &local) == nullptr) return std::nullopt;
    return local.tm_year + 1900;
}

void check_year(ValidationErrors& errors, std::string_view field, const Instant& at) {
    // The last accepted year follows the clock on each call. If the current year cannot be found,
    // the bound falls back to kFirstYear + 1, that is 2001.
    const int last = local_year(Instant::now().unix_seconds()).value_or(kFirstYear) + 1;
    const std::optional<int> year = local_year(at.unix_seconds());
    // An instant whose local year cannot be computed fails like one out of range. Each failing
    // field gets one "year_range" rule whose message names both bounds.
    if (year && *year >= kFirstYear && *year <= last) return;
    errors[std::string(field)].push_back({"year_range", "Sana " + std::to_string(kFirstYear) +
                                                            "-yildan " + std::to_string(last) +
                                                            "-yilgacha bo'lsin"});
}

}  // namespace

// Every key may be left out. In the array form the three texts must be present, null allowed, and
// only isBillable may be dropped. The name string appears in decode_record's error texts.
DecodeResult<StartTimerInput> decode_start_timer_input(const Json& value) {
    using R = StartTimerInput;
    static constexpr std::array<Field<R>, 4> kFields{{
        {"description", Need::Optional, assign<R, &R::description, decode_text>},
        {"projectId", Need::Optional, assign<R, &R::project_id, decode_text>},
        {"taskId", Need::Optional, assign<R, &R::task_id, decode_text>},
        {"isBillable", Need::DefaultFalse, assign<R, &R::is_billable, decode_bool>},
    }};
    return decode_record(value, "struct StartTimerInput", kFields);
}

// entryId is the one required key. An absent or null endedAt leaves ended_at empty, which
// stop_timer replaces with the clock.
DecodeResult<StopTimerInput> decode_stop_timer_input(const Json& value) {
    using R = StopTimerInput;
    static constexpr std::array<Field<R>, 2> kFields{{
        {"entryId", Need::Required, assign<R, &R::entry_id, decode_text>},
        {"endedAt", Need::Optional, assign<R, &R::ended_at, decode_instant>},
    }};
    return decode_record(value, "struct StopTimerInput", kFields);
}

DecodeResult<CreateManualEntryInput> decode_create_manual_entry_input(const Json& value) {
    using R = CreateManualEntryInput;
    static constexpr std::array<Field<R>, 6> kFields{{
        {"description", Need::Optional, assign<R, &R::description, decode_text>},
        {"projectId", Need::Optional, assign<R, &R::project_id, decode_text>},
        {"taskId", Need::Optional, assign<R, &R::task_id, decode_text>},
        {"startedAt", Need::Required, assign<R, &R::started_at, decode_instant>},
        {"endedAt", Need::Required, assign<R, &R::ended_at, decode_instant>},
        {"isBillable", Need::DefaultFalse, assign<R, &R::is_billable, decode_bool>},
    }};
    return decode_record(value, "struct CreateManualEntryInput", kFields);
}

// Apart from id every entry is Optional, isBillable included, so an absent flag stays empty rather
// than false. The array form must therefore hold all seven elements; six fail with "invalid length
// 6".
DecodeResult<UpdateTimeEntryInput> decode_update_time_entry_input(const Json& value) {
    using R = UpdateTimeEntryInput;
    static constexpr std::array<Field<R>, 7> kFields{{
        {"id", Need::Required, assign<R, &R::id, decode_text>},
        {"description", Need::Optional, assign<R, &R::description, decode_text>},
        {"projectId", Need::Optional, assign<R, &R::project_id, decode_text>},
        {"taskId", Need::Optional, assign<R, &R::task_id, decode_text>},
        {"startedAt", Need::Optional, assign<R, &R::started_at, decode_instant>},
        {"endedAt", Need::Optional, assign<R, &R::ended_at, decode_instant>},
        {"isBillable", Need::Optional, assign<R, &R::is_billable, decode_bool>},
    }};
    return decode_record(value, "struct UpdateTimeEntryInput", kFields);
}

DecodeResult<CreateProjectInput> decode_create_project_input(const Json& value) {
    using R = CreateProjectInput;
    static constexpr std::array<Field<R>, 4> kFields{{
        {"name", Need::Required, assign<R, &R::name, decode_text>},
        {"color", Need::Required, assign<R, &R::color, decode_text>},
        {"hourlyRate", Need::Optional, assign<R, &R::hourly_rate, decode_i64>},
        {"currency", Need::Optional, assign<R, &R::currency, decode_text>},
    }};
    return decode_record(value, "struct CreateProjectInput", kFields);
}

DecodeResult<UpdateProjectInput> decode_update_project_input(const Json& value) {
    using R = UpdateProjectInput;
    static constexpr std::array<Field<R>, 6> kFields{{
        {"id", Need::Required, assign<R, &R::id, decode_text>},
        {"name", Need::Optional, assign<R, &R::name, decode_text>},
        {"color", Need::Optional, assign<R, &R::color, decode_text>},
        {"hourlyRate", Need::Optional, assign<R, &R::hourly_rate, decode_i64>},
        {"currency", Need::Optional, assign<R, &R::currency, decode_text>},
        {"isArchived", Need::Optional, assign<R, &R::is_archived, decode_bool>},
    }};
    return decode_record(value, "struct UpdateProjectInput", kFields);
}

// Only a sent description is judged, and its length failure carries a message, unlike the
// description checks of the entry overloads below.
ValidationErrors validate(const StartTimerInput& input) {
    ValidationErrors errors;
    if (input.description) {
        check_length(errors, "description", *input.description, 0, kDescriptionMax,
                     "Tavsif 500 belgidan oshmasin");
    }
    return errors;
}

// Both times are always judged, since decoding requires them.
ValidationErrors validate(const CreateManualEntryInput& input) {
    ValidationErrors errors;
    if (input.description) {
        check_length(errors, "description", *input.description, 0, kDescriptionMax, std::nullopt);
    }
    check_year(errors, "startedAt", input.started_at);
    check_year(errors, "endedAt", input.ended_at);
    return errors;
}

// Only the times sent are judged: an entry stored with an earlier version's year can still
// take a change of its description.
ValidationErrors validate(const UpdateTimeEntryInput& input) {
    ValidationErrors errors;
    if (input.description) {
        check_length(errors, "description", *input.description, 0, kDescriptionMax, std::nullopt);
    }
    if (input.started_at) check_year(errors, "startedAt", *input.started_at);
    if (input.ended_at) check_year(errors, "endedAt", *input.ended_at);
    return errors;
}

ValidationErrors validate(const CreateProjectInput& input) {
    ValidationErrors errors;
    // An empty name fails the minimum of one code point; 80 itself passes.
    check_length(errors, "name", input.name, 1, 80, "Loyiha nomi 1..80 ta belgi");
    if (auto message = hex_color_failure(input.color)) {
        errors["color"].push_back({"hex_color", std::move(message)});
    }
    // Filed under the column name, as the rule has always been reported.
    if (input.hourly_rate && *input.hourly_rate < 0) {
        errors["hourly_rate"].push_back({"range", "Tarif manfiy bo'lmasin"});
    }
    return errors;
}

ValidationErrors validate(const UpdateProjectInput& input) {
    ValidationErrors errors;
    // Only a sent name is judged, on the same 1..80 range as creation but without a message.
    if (input.name) check_length(errors, "name", *input.name, 1, 80, std::nullopt);
    return errors;
}

}  // namespace kelvodrim::commands
