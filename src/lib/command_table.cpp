// The host commands: argument and state checks in parameter order, then the bodies.
#include "lib/command_table.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/app_flags.h"
#include "base/call_text.h"
#include "base/json_text.h"
#include "db/db_state.h"
#include "db/statements.h"
#include "device_label/device_label.h"
#include "platform/main_window.h"
#include "reminders/commands.h"
#include "reminders/records.h"
#include "reminders/reminders_state.h"
#include "secure_storage/secure_storage.h"

namespace quorvane {
namespace {

using nlohmann::json;

// A check of the table failed; thrown inside the table only and answered at its edge.
struct Rejected {
  // Goes back to the page unchanged through invoke_handler, so code and text must be complete when
  // it is thrown.
  Failure failure;
};

// One call as the handlers see it. It owns nothing: the views and references belong to the caller
// of invoke_handler, so a handler must copy whatever is to outlive the call.
struct Call {
  std::string_view command;
  const Payload& payload;
  StateRegistry& state;
  AppHandle& app;
  std::span<const RepeatedKey> repeated_keys;
};

// Finds host state by its type T; `field` only names the parameter in the error text. A missing
// state throws Rejected, so the reference returned is good without a null check.
template <typename T>
T& state_param(const Call& call, std::string_view field) {
  if (T* value = call.state.get<T>()) return *value;
  throw Rejected{fail("state not managed for field `" + std::string(field) + "` on command `" +
                      std::string(call.command) +
                      "`. You must call `.manage()` before using this command")};
}

// Throws instead of returning, so the code after a failed check can rely on what was checked. For
// key `sql` of sqlite_select the text starts "invalid args `sql` for command `sqlite_select`: ",
// then the detail.
[[noreturn]] void reject_arg(const Call& call, std::string_view key, const std::string& detail) {
  throw Rejected{fail(ErrorCode::argument, "invalid args `" + std::string(key) + "` for command `" +
                                               std::string(call.command) + "`: " + detail)};
}

// The words used in the page's error texts. Both integer kinds read "integer", so 1 gives
// "integer" and 1.5 "floating point number"; the default takes the kinds left over, such as
// binary.
std::string found_type(const json& value) {
  switch (value.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return "boolean";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
      return "integer";
    case json::value_t::number_float:
      return "floating point number";
    case json::value_t::string:
      return "string";
    case json::value_t::array:
      return "array";
    case json::value_t::object:
      return "object";
    default:
      return "bytes";
  }
}

std::string type_message(const json& value, std::string_view expected) {
  return "invalid type: " + found_type(value) + ", expected " + std::string(expected);
}

// The parsed value keeps only the later of two equal keys: an argument that gives one twice, or
// is given twice itself, is refused rather than read as half of what was sent.
void refuse_repeated_keys(const Call& call, std::string_view key) {
  for (const RepeatedKey& repeated : call.repeated_keys) {
    // An empty path means the key was repeated at the top level, so the key itself must match.
    // Otherwise the first path element names the argument that holds the repeat: `cut` given twice
    // inside `labels` refuses `labels`, and the text names `cut`. Repeats under other arguments do
    // not affect this one.
    const bool twice = repeated.path.empty() ? repeated.key == key : repeated.path.front() == key;
    if (twice) reject_arg(call, key, duplicate_field(repeated.key));
  }
}

// The one way from an argument name to its JSON value; the typed readers build on it. The
// reference points into the payload, not to a copy. A key that is present with null counts as
// found, so the reader then reports a type error and not a missing key.
const json& member(const Call& call, std::string_view key) {
  if (std::holds_alternative<RawBytes>(call.payload)) {
    reject_arg(call, key,
               "command " + std::string(call.command) + " expected a value for key " +
                   std::string(key) + " but the IPC call used a bytes payload");
  }
  // Only write_atomic is sent a batch read without a JSON value, and it does not come here.
  static const json kNoArgs = json::object();
  // With a payload that holds no JSON, kNoArgs stands in, so the call ends in the missing-key
  // error below. Arguments that are not an object, such as an array, end there too.
  const json* value = std::get_if<json>(&call.payload);
  const json& args = value != nullptr ? *value : kNoArgs;
  if (args.is_object()) {
    const auto it = args.find(key);
    if (it != args.end()) {
      refuse_repeated_keys(call, key);
      return *it;
    }
  }
  reject_arg(call, key,
             "command " + std::string(call.command) + " missing required key " + std::string(key));
}

std::string text_arg(const Call& call, std::string_view key) {
  const json& value = member(call, key);
  if (!value.is_string()) reject_arg(call, key, type_message(value, "a string"));
  return value.get<std::string>();
}

const json& array_arg(const Call& call, std::string_view key) {
  const json& value = member(call, key);
  if (!value.is_array()) reject_arg(call, key, type_message(value, "an array"));
  return value;
}

// A statement is {"sql": text, "params": array} (other members ignored) or [text, array].
std::string read_statement(const json& value, SqlStatement& out) {
  // Both accepted forms only set these two pointers, so the type checks below are written once. An
  // empty result means success, and `out` is filled only after every check has passed.
  const json* sql = nullptr;
  const json* params = nullptr;
  if (value.is_object()) {
    const auto s = value.find("sql");
    if (s == value.end()) return "missing field `sql`";
    const auto p = value.find("params");
    if (p == value.end()) return "missing field `params`";
    sql = &*s;
    params = &*p;
  } else if (value.is_array()) {
    // The length is exact, unlike the object form, which ignores extra members: ["select 1", []]
    // is read, while ["select 1"] fails with "invalid length 1".
    if (value.size() != 2) {
      return "invalid length " + std::to_string(value.size()) +
             ", expected a statement of 2 elements [sql, params]";
    }
    sql = &value[0];
    params = &value[1];
  } else {
    return type_message(value, "a statement {sql, params}");
  }
  if (!sql->is_string()) return type_message(*sql, "a string for `sql`");
  if (!params->is_array()) return type_message(*params, "an array for `params`");
  out.sql = sql->get<std::string>();
  out.params = *params;
  return {};
}

// Reads the whole list before anything runs, so one bad statement stops the call with no write
// started. Positions count from 0: a second statement without params gives "statement 1: missing
// field `params`".
std::vector<SqlStatement> statements_arg(const Call& call, std::string_view key) {
  const json& list = array_arg(call, key);
  std::vector<SqlStatement> statements(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (std::string error = read_statement(list[i], statements[i]); !error.empty()) {
      reject_arg(call, key, "statement " + std::to_string(i) + ": " + error);
    }
  }
  return statements;
}

Answer run_sqlite_execute(const Call& call) {
  // State comes before the arguments in the handlers that use state_param: with no database and no
  // `sql`, the page hears about the state. Keep this order when adding parameters, as it decides
  // which error is reported.
  DbState& db = state_param<DbState>(call, "state");
  const std::string sql = text_arg(call, "sql");
  // Only the array itself is checked here; its elements go on unchecked. The reference stays valid
  // because the payload outlives the call.
  const json& params = array_arg(call, "params");
  return sqlite_execute(db, sql, params);
}

Answer run_sqlite_select(const Call& call) {
  DbState& db = state_param<DbState>(call, "state");
  const std::string sql = text_arg(call, "sql");
  const json& params = array_arg(call, "params");
  return sqlite_select(db, sql, params);
}

Answer run_write_atomic(const Call& call) {
  DbState& db = state_param<DbState>(call, "state");
  // A batch is already in statement form and is passed on without a copy or argument checks. A
  // JSON payload is read by statements_arg, and raw bytes also go that way, to be refused in
  // member.
  if (const auto* batch = std::get_if<StatementBatch>(&call.payload)) {
    return write_atomic(db, batch->statements);
  }
  const std::vector<SqlStatement> statements = statements_arg(call, "statements");
  return write_atomic(db, statements);
}

bool bool_arg(const Call& call, std::string_view key) {
  const json& value = member(call, key);
  // Only a JSON true or false passes; 1, 0 and "true" are refused rather than converted.
  if (!value.is_boolean()) reject_arg(call, key, type_message(value, "a boolean"));
  return value.get<bool>();
}

// A record argument read by its reminder reader; its error text is the argument's detail.
template <typename T, typename Reader>
T record_arg(const Call& call, std::string_view key, Reader reader) {
  // Value-initialized, so T needs a default constructor and the reader starts from an empty
  // record. If the reader fails, the partly filled record is dropped with the throw and no handler
  // sees it.
  T out{};
  const json& value = member(call, key);
  if (Status read = reader(value, out); !read) reject_arg(call, key, read.error());
  return out;
}

Answer run_reminders_schedule(const Call& call) {
  RemindersState& reminders = state_param<RemindersState>(call, "reminders");
  // Separate statements keep the checks in order: a bad `items` is reported before a bad
  // `openLabel`. Read inside the call's argument list, the two would have no fixed order.
  auto items = record_arg<std::vector<ScheduledToast>>(call, "items", read_scheduled_toasts);
  std::string open_label = text_arg(call, "openLabel");
  return reminders_schedule(reminders, items, std::move(open_label));
}

Answer run_reminders_cancel(const Call& call) {
  RemindersState& reminders = state_param<RemindersState>(call, "reminders");
  const auto ids = record_arg<std::vector<std::int32_t>>(call, "ids", read_toast_ids);
  return reminders_cancel(reminders, ids);
}

Answer run_reminders_remove_delivered(const Call& call) {
  RemindersState& reminders = state_param<RemindersState>(call, "reminders");
  const auto ids = record_arg<std::vector<std::int32_t>>(call, "ids", read_toast_ids);
  return reminders_remove_delivered(reminders, ids);
}

Answer run_reminders_list(const Call& call) {
  RemindersState& reminders = state_param<RemindersState>(call, "reminders");
  // Here "state" is an argument the page must send as a string; in the state_param calls the same
  // word only names the host state in an error text.
  return reminders_list(reminders, text_arg(call, "state"));
}

// The credential store is process-wide, not a command's host state: without it every call
// answers like a store whose creation failed.
Answer no_default_store() { return fail(ErrorCode::unavailable, std::string(kNoDefaultStore)); }

Answer run_secure_storage_get(const Call& call) {
  // Arguments are read before the store is looked up, so a missing `account` gives an argument
  // error even when there is no store.
  const std::string account = text_arg(call, "account");
  SecureStorage* storage = call.state.get<SecureStorage>();
  return storage != nullptr ? storage->get(account) : no_default_store();
}

Answer run_secure_storage_set(const Call& call) {
  const std::string account = text_arg(call, "account");
  const std::string value = text_arg(call, "value");
  SecureStorage* storage = call.state.get<SecureStorage>();
  return storage != nullptr ? storage->set(account, value) : no_default_store();
}

Answer run_secure_storage_remove(const Call& call) {
  const std::string account = text_arg(call, "account");
  SecureStorage* storage = call.state.get<SecureStorage>();
  return storage != nullptr ? storage->remove(account) : no_default_store();
}

// The answer is already JSON text, here the literal true. It needs no state and reads no
// arguments, so extra ones are ignored.
Answer run_reminders_supported(const Call&) { return resolve("true"); }

Answer run_reminders_health(const Call& call) {
  return reminders_health(call.app.reminders ? call.app.reminders->notifier : nullptr);
}

Answer run_reminders_open_settings(const Call& call) {
  return reminders_open_settings(call.app.reminders ? call.app.reminders->notifier : nullptr);
}

Answer run_reminders_set_enabled(const Call& call) {
  // Static, so the reference below stays valid when the host gives no facilities; the state and
  // argument checks then still run in their usual order.
  static const ReminderFacilities kNone;
  const ReminderFacilities& facilities = call.app.reminders ? *call.app.reminders : kNone;
  AppFlags& flags = state_param<AppFlags>(call, "state");
  RemindersState& reminders = state_param<RemindersState>(call, "reminders");
  const bool on = bool_arg(call, "on");
  const auto labels = record_arg<TrayLabels>(call, "labels", read_tray_labels);
  return reminders_set_enabled(facilities, flags, reminders, on, labels);
}

// The texts of the entries the web view's context menu keeps: every one a text, none repeated.
platform::ContextMenuLabels menu_labels_arg(const Call& call, std::string_view key) {
  const json& value = member(call, key);
  if (!value.is_object()) {
    reject_arg(call, key, type_message(value, "struct ContextMenuLabels"));
  }
  platform::ContextMenuLabels labels;
  // Pairs each JSON name with the member it fills. The pointers lead into the local `labels`, so
  // the table must not outlive this function. The order decides which gap is reported first: an
  // empty object gives "missing field `cut`".
  const std::pair<std::string_view, std::string*> fields[] = {
      {"cut", &labels.cut},
      {"copy", &labels.copy},
      {"paste", &labels.paste},
      {"pasteAsPlainText", &labels.paste_as_plain_text},
      {"delete", &labels.delete_text},
      {"selectAll", &labels.select_all},
      {"copyLinkAddress", &labels.copy_link_address},
      {"noGuessesFound", &labels.no_guesses_found},
      {"ignoreSpelling", &labels.ignore_spelling},
      {"learnSpelling", &labels.learn_spelling},
      {"ignoreGrammar", &labels.ignore_grammar},
  };
  // All the fields are required, but an empty text passes and unknown members are ignored. Since
  // `labels` is returned only after the loop, the window never gets a partial set.
  for (const auto& [name, text] : fields) {
    const auto it = value.find(name);
    if (it == value.end()) reject_arg(call, key, "missing field `" + std::string(name) + "`");
    if (!it->is_string()) reject_arg(call, key, type_message(*it, "a string"));
    *text = it->get<std::string>();
  }
  return labels;
}

Answer run_context_menu_set_labels(const Call& call) {
  platform::ContextMenuLabels labels = menu_labels_arg(call, "labels");
  // Checked after the labels, so a bad argument is reported even when there is no window.
  if (call.app.main_window == nullptr) {
    return fail(ErrorCode::unavailable, "the main window is not available");
  }
  call.app.main_window->set_context_menu_labels(std::move(labels));
  return resolve_null();
}

// Only the path: the page names the file when it cannot use it, and learns nothing else.
Answer run_database_path(const Call& call) {
  const DbState& db = state_param<DbState>(call, "state");
  return resolve(json_string(db.file().string()));
}

Answer run_device_label(const Call& call) {
  // Without a host name service the computer has no name to give.
  const std::optional<std::string> label =
      call.app.host_name ? device_label(*call.app.host_name) : std::nullopt;
  // A computer without a name is a normal result: the page gets null, not a failure.
  return resolve(label ? json_string(*label) : "null");
}

using Handler = Answer (*)(const Call&);

// All the names; a null handler marks a command whose body has not landed in this host.
const std::unordered_map<std::string_view, Handler>& command_table() {
  // Built once, on first use. The keys are views of string literals, which live as long as the
  // program; a key made from a temporary string would dangle.
  static const std::unordered_map<std::string_view, Handler> table = {
      {"sqlite_execute", run_sqlite_execute},
      {"sqlite_select", run_sqlite_select},
      {"write_atomic", run_write_atomic},
      {"secure_storage_get", run_secure_storage_get},
      {"secure_storage_set", run_secure_storage_set},
      {"secure_storage_remove", run_secure_storage_remove},
      {"reminders_schedule", run_reminders_schedule},
      {"reminders_cancel", run_reminders_cancel},
      {"reminders_remove_delivered", run_reminders_remove_delivered},
      {"reminders_list", run_reminders_list},
      {"reminders_supported", run_reminders_supported},
      {"reminders_health", run_reminders_health},
      {"reminders_open_settings", run_reminders_open_settings},
      {"reminders_set_enabled", run_reminders_set_enabled},
      {"device_label", run_device_label},
      {"database_path", run_database_path},
      {"context_menu_set_labels", run_context_menu_set_labels},
  };
  return table;
}

}  // namespace

std::optional<Answer> invoke_handler(StateRegistry& state, AppHandle& app, std::string_view command,
                                     const Payload& payload,
                                     std::span<const RepeatedKey> repeated_keys) {
  const auto& table = command_table();
  const auto it = table.find(command);
  // An empty optional means only that the name is unknown, and the router words that answer. A
  // known command that fails still returns an Answer.
  if (it == table.end()) return std::nullopt;
  if (it->second == nullptr) {
    return fail(ErrorCode::not_found,
                "Command " + std::string(command) + std::string(kAbsentBodySuffix));
  }
  const Call call{command, payload, state, app, repeated_keys};
  try {
    return it->second(call);
  } catch (const Rejected& rejected) {
    // Rejected does not derive from std::exception, so without this clause it would fall to the
    // last one and lose its code and text.
    return rejected.failure;
  } catch (const std::exception& error) {
    return fail("Command " + std::string(command) + " failed: " + error.what());
  } catch (...) {
    return fail("Command " + std::string(command) + " failed");
  }
}

}  // namespace quorvane
