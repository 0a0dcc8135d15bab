#pragma once
// Opening the program's database: connection and pool settings, connect, migrate.

#include <expected>
#include <filesystem>
#include <memory>
#include <span>

#include "db/safety/pool.hpp"
#include "db/sqlite/connection.hpp"
#include "db/store/migrate.hpp"
#include "error.hpp"

namespace kelvodrim::db {

// Read-write, create if missing, WAL, foreign keys on, 5 s busy timeout, 100 statements.
ConnectOptions connect_options(const std::filesystem::path& db_path);
// At most 5 connections, 30 s acquire limit, idle 600 s, lifetime 1800 s, tested.
PoolOptions pool_options();

// Connects (one connection opened and put back idle) and runs the embedded migrations.
// Connect failures are AppError::database, runner failures AppError::migration; on
// failure no pool remains.
std::expected<std::shared_ptr<DbPool>, AppError> open_pool(const std::filesystem::path& db_path);

// The same with another migration list and pool settings.
std::expected<std::shared_ptr<DbPool>, AppError> open_pool(const std::filesystem::path& db_path,
                                                           std::span<const Migration> migrations,
                                                           PoolOptions options);

}  // namespace kelvodrim::db
