// Reading and writing the reminder records with the reader's exact error texts.
#include "reminders/records.h"

#include <array>
#include <limits>
#include <string_view>
#include <utility>

namespace quorvane {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// A record failed to read; thrown inside this file only and answered at the readers' edge.
struct ReadError {
  // Becomes the message of the argument failure that `reading` answers.
  std::string text;
};

// The found value as the reader's type errors name it.
std::string unexpected(const json& value) {
  switch (value.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    // The library stores signed and unsigned integers as separate types; the error text treats
    // them alike.
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
      return "integer `" + value.dump() + "`";
    case json::value_t::number_float:
      return "floating point `" + value.dump() + "`";
    case json::value_t::string:
      // `dump` adds the quotes and escapes, so the text ab is named as string "ab".
      return "string " + value.dump();
    case json::value_t::array:
      return "sequence";
    case json::value_t::object:
      return "map";
    default:
      return "byte array";
  }
}

// Never returns, so callers need no return after it. `read_text` on the number 5 gives "invalid
// type: integer `5`, expected a string".
[[noreturn]] void invalid_type(const json& value, std::string_view expected) {
  throw ReadError{"invalid type: " + unexpected(value) + ", expected " + std::string(expected)};
}

std::string read_text(const json& value) {
  if (!value.is_string()) invalid_type(value, "a string");
  return value.get<std::string>();
}

// Covers a null value only. A field left out of an object arrives as a null pointer, which the
// caller must check first.
std::optional<std::string> read_optional_text(const json& value) {
  if (value.is_null()) return std::nullopt;
  return read_text(value);
}

template <typename Int>
Int read_integer(const json& value, std::string_view name) {
  // Must come before the signed branch: `is_number_integer` is also true for unsigned values, and
  // one above the int64 maximum would turn negative when read as int64.
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    // For i32, 2147483647 passes and 2147483648 fails as an invalid value, not as an invalid type.
    if (number > static_cast<std::uint64_t>(std::numeric_limits<Int>::max())) {
      throw ReadError{"invalid value: integer `" + value.dump() + "`, expected " +
                      std::string(name)};
    }
    return static_cast<Int>(number);
  }
  if (value.is_number_integer()) {
    const auto number = value.get<std::int64_t>();
    // Matters for the narrower type: -2147483649 fails as i32, while an int64 can't leave its own
    // range.
    if (number < std::numeric_limits<Int>::min() || number > std::numeric_limits<Int>::max()) {
      throw ReadError{"invalid value: integer `" + value.dump() + "`, expected " +
                      std::string(name)};
    }
    return static_cast<Int>(number);
  }
  // Floating point numbers end here even when whole: 1.0 is refused as an invalid type.
  invalid_type(value, name);
}

// The first element that fails throws out of the loop, so no partial list is returned and the
// error text does not say which element it was.
template <typename T, typename ReadOne>
std::vector<T> read_list(const json& value, ReadOne read_one) {
  if (!value.is_array()) invalid_type(value, "a sequence");
  std::vector<T> out;
  out.reserve(value.size());
  for (const json& element : value) out.push_back(read_one(element));
  return out;
}

// The values of a record's fields, in the record's order, from an object or an array; a missing
// field is nullptr. `optional` marks the fields that may be left out of an object.
template <std::size_t N>
std::array<const json*, N> record_fields(const json& value, std::string_view record,
                                         const std::array<std::string_view, N>& names,
                                         const std::array<bool, N>& optional = {}) {
  std::array<const json*, N> fields{};
  // Used only by the "too short" text; the object branch names the struct without its element
  // count.
  const std::string expected = "struct " + std::string(record) + " with " + std::to_string(N) +
                               (N == 1 ? " element" : " elements");
  if (value.is_array()) {
    // The array form needs all N values, and `optional` has no effect on it. For a SnoozeAction,
    // two values give "invalid length 2, expected struct SnoozeAction with 3 elements", and four
    // give "invalid length 4, expected fewer elements in array".
    if (value.size() < N) {
      throw ReadError{"invalid length " + std::to_string(value.size()) + ", expected " + expected};
    }
    if (value.size() > N) {
      throw ReadError{"invalid length " + std::to_string(value.size()) +
                      ", expected fewer elements in array"};
    }
    // The pointers refer into `value`, so they are valid only while it lives unchanged.
    for (std::size_t i = 0; i < N; ++i) fields[i] = &value[i];
    return fields;
  }
  if (!value.is_object()) invalid_type(value, "struct " + std::string(record));
  // Fields are looked up in record order, so the first missing one is named. Readers convert
  // values only afterwards, so a missing field is reported ahead of a wrong type in the same
  // record.
  for (std::size_t i = 0; i < N; ++i) {
    const auto it = value.find(names[i]);
    if (it != value.end()) {
      // A key that is present with null counts as found; whether null is acceptable is up to the
      // field's own reader.
      fields[i] = &*it;
    } else if (!optional[i]) {
      throw ReadError{"missing field `" + std::string(names[i]) + "`"};
    }
  }
  return fields;
}

ToastEntry read_entry(const json& value) {
  const auto f = record_fields<2>(value, "ToastEntry", {"taskId", "key"});
  // Braces evaluate left to right, so a bad `taskId` is reported before a bad `key`.
  return ToastEntry{read_text(*f[0]), read_text(*f[1])};
}

SnoozeAction read_snooze_action(const json& value) {
  const auto f =
      record_fields<3>(value, "SnoozeAction", {"actionId", "label", "until"}, {false, false, true});
  // In an object, `until` may be absent or null, and both read as no value. In an array its place
  // must be filled, with null if there is none.
  return SnoozeAction{read_text(*f[0]), read_text(*f[1]),
                      f[2] == nullptr ? std::nullopt : read_optional_text(*f[2])};
}

ScheduledToast read_toast(const json& value) {
  const auto f = record_fields<9>(value, "ScheduledToast",
                                  {"id", "atMs", "expiresAtMs", "title", "body", "lines", "entries",
                                   "fingerprint", "snoozeActions"});
  // The indexes below follow the order of the name list above; a field added or moved there must
  // be renumbered here. The reading order also decides which of several bad fields is reported.
  ScheduledToast toast;
  toast.id = read_integer<std::int32_t>(*f[0], "i32");
  toast.at_ms = read_integer<std::int64_t>(*f[1], "i64");
  toast.expires_at_ms = read_integer<std::int64_t>(*f[2], "i64");
  toast.title = read_text(*f[3]);
  toast.body = read_text(*f[4]);
  toast.lines = read_list<std::string>(*f[5], read_text);
  toast.entries = read_list<ToastEntry>(*f[6], read_entry);
  toast.fingerprint = read_text(*f[7]);
  toast.snooze_actions = read_list<SnoozeAction>(*f[8], read_snooze_action);
  return toast;
}

// The edge where a ReadError becomes a Status. Other exceptions, such as a failed allocation, pass
// through to the caller.
template <typename Body>
Status reading(Body&& body) {
  try {
    std::forward<Body>(body)();
    return done();
  } catch (const ReadError& error) {
    return fail(ErrorCode::argument, error.text);
  }
}

ordered_json text_or_null(const std::optional<std::string>& text) {
  return text ? ordered_json(*text) : ordered_json(nullptr);
}

}  // namespace

Status read_scheduled_toasts(const json& value, std::vector<ScheduledToast>& out) {
  return reading([&] { out = read_list<ScheduledToast>(value, read_toast); });
}

Status read_toast_entries(const json& value, std::vector<ToastEntry>& out) {
  return reading([&] { out = read_list<ToastEntry>(value, read_entry); });
}

Status read_tray_labels(const json& value, TrayLabels& out) {
  return reading([&] {
    const auto f = record_fields<3>(value, "TrayLabels", {"open", "quit", "tooltip"});
    out = TrayLabels{read_text(*f[0]), read_text(*f[1]), read_text(*f[2])};
  });
}

Status read_toast_ids(const json& value, std::vector<std::int32_t>& out) {
  // The whole list is read before `out` is assigned, so one bad id fails the call.
  return reading([&] {
    out = read_list<std::int32_t>(
        value, [](const json& id) { return read_integer<std::int32_t>(id, "i32"); });
  });
}

ordered_json to_json(const ToastEntry& entry) {
  return ordered_json{{"taskId", entry.task_id}, {"key", entry.key}};
}

ordered_json to_json(const SnoozeAction& action) {
  return ordered_json{{"actionId", action.action_id},
                      {"label", action.label},
                      {"until", text_or_null(action.until)}};
}

ordered_json to_json(const ScheduledToast& toast) {
  // `ordered_json` keeps insertion order, so the order of these assignments is the key order of
  // the text.
  ordered_json out = ordered_json::object();
  out["id"] = toast.id;
  out["atMs"] = toast.at_ms;
  out["expiresAtMs"] = toast.expires_at_ms;
  out["title"] = toast.title;
  out["body"] = toast.body;
  out["lines"] = toast.lines;
  out["entries"] = to_json(toast.entries);
  out["fingerprint"] = toast.fingerprint;
  out["snoozeActions"] = to_json(toast.snooze_actions);
  return out;
}

ordered_json to_json(const ReminderActionEvent& event) {
  ordered_json out = ordered_json::object();
  out["actionId"] = event.action_id;
  out["entries"] = to_json(event.entries);
  out["until"] = text_or_null(event.until);
  return out;
}

ordered_json to_json(const std::vector<ToastEntry>& entries) {
  // Starting from an explicit array makes an empty list `[]`; a default value would be written as
  // null.
  ordered_json out = ordered_json::array();
  for (const ToastEntry& entry : entries) out.push_back(to_json(entry));
  return out;
}

ordered_json to_json(const std::vector<SnoozeAction>& actions) {
  ordered_json out = ordered_json::array();
  for (const SnoozeAction& action : actions) out.push_back(to_json(action));
  return out;
}

ordered_json to_json(const std::vector<ScheduledToast>& toasts) {
  ordered_json out = ordered_json::array();
  for (const ScheduledToast& toast : toasts) out.push_back(to_json(toast));
  return out;
}

}  // namespace quorvane
