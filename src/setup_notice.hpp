#pragma once
// What a person is told when the data file cannot be opened at start: what happened, the file,
// and what to check, by what the failure and the file system say.

#include <filesystem>

#include "error.hpp"
#include "shell/app.hpp"

namespace kelvodrim {

shell::SetupNotice database_setup_notice(const AppError& error,
                                         const std::filesystem::path& data_dir);

}  // namespace kelvodrim
