// JSON text written by hand where the exact spelling matters; shared by the database rows and the
// commands.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvane {

// Appends `bytes` as a JSON string literal. Byte sequences that are not valid UTF-8 become
// U+FFFD, one per maximal invalid subpart, so the text is always valid JSON.
void append_json_string(std::string& out, std::string_view bytes);

// The same, as a new string.
std::string json_string(std::string_view bytes);

// Appends a signed 64-bit integer in decimal.
void append_json_integer(std::string& out, long long value);

// Appends a finite double as the shortest JSON number that reads back as the same value,
// written with a fraction or exponent so it stays recognisably real; NaN and infinities as null.
void append_json_double(std::string& out, double value);

// `bytes` with each maximal invalid UTF-8 subpart replaced by U+FFFD.
std::string repair_utf8(std::string_view bytes);

// Requests nested deeper than this are refused before they are parsed: copying a parsed value
// recurses once per level, and a page could otherwise end the host with a deep enough array.
inline constexpr std::size_t kMaxRequestNesting = 256;

// The deepest nesting of arrays and objects in a JSON text, read without parsing it (brackets
// inside strings do not count); stops counting once past `limit`.
std::size_t json_nesting_depth(std::string_view text, std::size_t limit);

// The refusal of a request nested deeper than kMaxRequestNesting.
std::string nesting_refusal();

}  // namespace quorvane
