// The statement commands the page calls: execute, select and the atomic batch.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

#include "base/answer.h"
#include "base/call.h"
#include "db/db_state.h"

namespace quorvane {

using SqlStatement = CallStatement;

// The host commands. Each takes the DbState mutex for its whole run. Results: sqlite_execute
// and write_atomic resolve to null, sqlite_select to the JSON text of its array of rows.
Answer sqlite_execute(DbState& state, std::string_view sql, const nlohmann::json& params);
Answer sqlite_select(DbState& state, std::string_view sql, const nlohmann::json& params);
Answer write_atomic(DbState& state, const std::vector<SqlStatement>& statements);

}  // namespace quorvane
