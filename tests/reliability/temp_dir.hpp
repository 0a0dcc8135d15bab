#pragma once
// The tests' temporary folder and byte helpers, by the names this suite uses.

#include "support/temp_dir.hpp"

namespace kelvodrim::reliability {

using testing::read_bytes;
using testing::TempDir;
using testing::write_bytes;

}  // namespace kelvodrim::reliability
