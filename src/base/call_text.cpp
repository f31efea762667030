// Reading a page call's JSON text.
#include "base/call_text.h"

#include <set>
#include <utility>

#include "base/json_text.h"

namespace quorvane {
namespace {

using nlohmann::json;

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit of the escape "\uXXXX" at `i`, or -1 when there is none there.
int escaped_unit(std::string_view text, std::size_t i) {
  if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u') return -1;
  int unit = 0;
  for (std::size_t k = i + 2; k < i + 6; ++k) {
    const int digit = hex_value(text[k]);
    if (digit < 0) return -1;
    unit = unit * 16 + digit;
  }
  return unit;
}

bool is_high(int unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low(int unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// One open object or array while parsing, for the path of a repeated key.
struct Frame {
  bool array = false;
  long index = -1;    // arrays: the element being read
  std::string key{};  // objects: the member being read
  std::set<std::string> keys{};
};

// The library's DOM builder with a note of every key an object gives twice. The library's
// callback parser would do the noting too, but it rescans the enclosing container after every
// value it closes, which made a call of many objects quadratic.
class CallReader {
 public:
  explicit CallReader(ParsedCall& parsed) : parsed_(parsed), dom_(parsed.value, false) {}

  bool null() { return value_starts() && dom_.null(); }
  bool boolean(bool value) { return value_starts() && dom_.boolean(value); }
  bool number_integer(json::number_integer_t value) {
    return value_starts() && dom_.number_integer(value);
  }
  bool number_unsigned(json::number_unsigned_t value) {
    return value_starts() && dom_.number_unsigned(value);
  }
  bool number_float(json::number_float_t value, const json::string_t& raw) {
    return value_starts() && dom_.number_float(value, raw);
  }
  bool string(json::string_t& value) { return value_starts() && dom_.string(value); }
  bool binary(json::binary_t& value) { return value_starts() && dom_.binary(value); }
  bool start_object(std::size_t size) {
    value_starts();
    frames_.push_back(Frame{});
    return dom_.start_object(size);
  }
  bool start_array(std::size_t size) {
    value_starts();
    frames_.push_back(Frame{true});
    return dom_.start_array(size);
  }
  bool key(json::string_t& key) {
    Frame& frame = frames_.back();
    frame.key = key;
    if (!frame.keys.insert(key).second) parsed_.repeated_keys.push_back(RepeatedKey{path(), key});
    return dom_.key(key);
  }
  bool end_object() {
    frames_.pop_back();
    return dom_.end_object();
  }
  bool end_array() {
    frames_.pop_back();
    return dom_.end_array();
  }
  template <class Exception>
  bool parse_error(std::size_t position, const std::string& token, const Exception& error) {
    return dom_.parse_error(position, token, error);
  }

 private:
  bool value_starts() {
    if (!frames_.empty() && frames_.back().array) ++frames_.back().index;
    return true;
  }
  // The path of the innermost open object: the members and elements leading to it.
  std::vector<std::string> path() const {
    std::vector<std::string> out;
    for (std::size_t i = 0; i + 1 < frames_.size(); ++i) {
      out.push_back(frames_[i].array ? std::to_string(frames_[i].index) : frames_[i].key);
    }
    return out;
  }

  ParsedCall& parsed_;
  nlohmann::detail::json_sax_dom_parser<json> dom_;
  std::vector<Frame> frames_;
};

}  // namespace

std::string repair_json_text(std::string_view raw) {
  std::string text = repair_utf8(raw);
  // Only a "\\u" escape can be a lone surrogate: a text without one needs no second pass, which
  // for a large batch costs as much as the utf-8 pass.
  if (text.find("\\u") == std::string::npos) return text;
  std::string out;
  out.reserve(text.size());
  bool in_string = false;
  for (std::size_t i = 0; i < text.size();) {
    // Everything up to the next character that matters goes across in one copy.
    const std::size_t next = text.find_first_of(in_string ? "\"\\" : "\"", i);
    const std::size_t end = next == std::string::npos ? text.size() : next;
    out.append(text, i, end - i);
    i = end;
    if (i >= text.size()) break;
    const char c = text[i];
    if (c == '"') {
      in_string = !in_string;
      out += c;
      ++i;
      continue;
    }
    if (i + 1 >= text.size()) {
      out += c;
      ++i;
      continue;
    }
    const int unit = escaped_unit(text, i);
    if (unit < 0) {
      out.append(text, i, 2);  // another escape, copied as it stands
      i += 2;
      continue;
    }
    if (is_high(unit) && is_low(escaped_unit(text, i + 6))) {
      out.append(text, i, 12);
      i += 12;
    } else if (is_high(unit) || is_low(unit)) {
      out += "\\ufffd";
      i += 6;
    } else {
      out.append(text, i, 6);
      i += 6;
    }
  }
  return out;
}

std::optional<ParsedCall> parse_call_text(std::string_view text) {
  ParsedCall parsed;
  CallReader reader(parsed);
  if (!json::sax_parse(repair_json_text(text), &reader)) return std::nullopt;
  return parsed;
}

std::string duplicate_field(std::string_view key) {
  return "duplicate field `" + std::string(key) + "`";
}

std::optional<std::string> repeated_call_key(const ParsedCall& call) {
  for (const RepeatedKey& repeated : call.repeated_keys) {
    if (repeated.path.empty()) return repeated.key;
  }
  return std::nullopt;
}

std::vector<RepeatedKey> repeated_argument_keys(ParsedCall& call) {
  std::vector<RepeatedKey> out;
  for (RepeatedKey& repeated : call.repeated_keys) {
    if (repeated.path.empty() || repeated.path.front() != "args") continue;
    repeated.path.erase(repeated.path.begin());
    out.push_back(std::move(repeated));
  }
  return out;
}

}  // namespace quorvane
