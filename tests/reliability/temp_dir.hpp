#pragma once
// The database tests' temporary folder and byte helpers, shared with this suite.

#include "../db/temp_dir.hpp"

namespace kelvodrim::reliability {

using db::testing::read_bytes;
using db::testing::TempDir;
using db::testing::write_bytes;

}  // namespace kelvodrim::reliability
