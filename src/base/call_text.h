// Reading the JSON text of one page call: lone surrogates repaired, keys given twice noted.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/call.h"

namespace quorvane {

// `text` with every escaped UTF-16 surrogate that is not half of a pair ("\ud83d" alone) written
// as U+FFFD, and every byte sequence that is not valid UTF-8 as U+FFFD: a page's cut text may end
// inside a pair, and that must not make the whole call unreadable.
std::string repair_json_text(std::string_view text);

// What clang-tidy finds throwing here is inside nlohmann::json's own noexcept move and destructor
// (the storage they rebuild); nothing of this struct throws.
// NOLINTNEXTLINE(bugprone-exception-escape)
struct ParsedCall {
  nlohmann::json value;
  // Keys that an object of the text gives more than once, in text order (the value holds the
  // later one).
  std::vector<RepeatedKey> repeated_keys;
};

// The call's JSON value after repair_json_text, or nullopt when the text is not JSON.
std::optional<ParsedCall> parse_call_text(std::string_view text);

// A write_atomic call read without a JSON value: the statements and the call's "id" as JSON text
// ("null" when it has none).
struct BatchCall {
  std::string id;
  StatementBatch batch;
};

// The call when its text is a write_atomic call in the page's plain form: members "id" (an
// integer), "cmd" and "args" only, args holding only "statements", each statement an object of
// only "sql" and "params", the parameters scalars, no key twice and no "\u" escape. Any other
// text is nullopt, whether it is a call or not, and is read by parse_call_text as it always is;
// for the texts it takes this reads exactly what that reading would pass to write_atomic.
std::optional<BatchCall> read_batch_call(std::string_view text);

// A key given twice is refused wherever the host reads it: in the call's own object ("cmd",
// "args") by the host that reads the call, and in any argument a command reads (a record, the
// statements, the SQL text or its parameters) by the command table, as "duplicate field `<key>`".
std::string duplicate_field(std::string_view key);

// The first key the call's own object gives twice, or nullopt.
std::optional<std::string> repeated_call_key(const ParsedCall& call);

// The keys given twice inside the call's "args", their paths taken from the arguments object.
std::vector<RepeatedKey> repeated_argument_keys(ParsedCall& call);

}  // namespace quorvane
