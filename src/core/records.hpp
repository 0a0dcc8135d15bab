/*
 * Declares the plain records that the JSON writers in records.cpp take by const reference. The
 * order of members here does not set the order of keys, which each writer fixes for itself.
 * Optional members are written as null when empty.
 */
#pragma once
// The three records and their JSON writers (compact, fixed key order, null for none).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/instant.hpp"

namespace kelvodrim {

struct Project {
    std::string id;
    std::string name;
    std::string color;
    bool is_archived = false;
    // Written as the JSON integer hourlyRate, or null when empty.
    std::optional<std::int64_t> hourly_rate;
    std::optional<std::string> currency;
    Instant created_at;
    Instant updated_at;
};

struct TimeEntry {
    std::string id;
    std::optional<std::string> project_id;
    std::optional<std::string> task_id;
    std::optional<std::string> description;
    Instant started_at;
    std::optional<Instant> ended_at;
    // Optional here, unlike ActivitySnapshot's duration_sec, which always has a value and so is
    // never written as null.
    std::optional<std::int64_t> duration_sec;
    bool is_billable = false;
    std::string source;
    Instant created_at;
    Instant updated_at;
};

struct ActivitySnapshot {
    std::string id;
    Instant captured_at;
    std::int64_t duration_sec = 0;
    std::string window_title;
    std::string process_name;
    std::optional<std::string> category;
    std::optional<std::string> converted_to;
    bool is_idle = false;
};

// Each appends one JSON object to `out`; none can fail.
void serialize_project(const Project& project, std::string& out);
void serialize_time_entry(const TimeEntry& entry, std::string& out);
void serialize_activity_snapshot(const ActivitySnapshot& snapshot, std::string& out);

// Lists: "[", the objects separated by ",", "]".
void serialize_projects(std::span<const Project> projects, std::string& out);
void serialize_time_entries(std::span<const TimeEntry> entries, std::string& out);
void serialize_activity_snapshots(std::span<const ActivitySnapshot> snapshots, std::string& out);

}  // namespace kelvodrim
