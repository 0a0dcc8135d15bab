#include "commands/reply.hpp"

namespace kelvodrim::commands {

std::string reply_json(const Project& project) {
    std::string out;
    serialize_project(project, out);
    return out;
}

std::string reply_json(const TimeEntry& entry) {
    std::string out;
    serialize_time_entry(entry, out);
    return out;
}

std::string reply_json(const std::optional<TimeEntry>& entry) {
    return entry ? reply_json(*entry) : reply_json(Null{});
}

std::string reply_json(const std::vector<Project>& projects) {
    std::string out;
    serialize_projects(projects, out);
    return out;
}

std::string reply_json(const std::vector<TimeEntry>& entries) {
    std::string out;
    serialize_time_entries(entries, out);
    return out;
}

std::string reply_json(const std::vector<ActivitySnapshot>& snapshots) {
    std::string out;
    serialize_activity_snapshots(snapshots, out);
    return out;
}

std::string reply_json(Null) {
    return "null";
}

std::string reply_json(JsonText&& json) {
    return std::move(json.text);
}

}  // namespace kelvodrim::commands
