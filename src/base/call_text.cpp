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

}  // namespace

std::string repair_json_text(std::string_view raw) {
  const std::string text = repair_utf8(raw);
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
  std::vector<Frame> frames;
  const auto element_starts = [&] {
    if (!frames.empty() && frames.back().array) ++frames.back().index;
  };
  const auto path = [&] {
    std::vector<std::string> out;
    for (std::size_t i = 0; i + 1 < frames.size(); ++i) {
      out.push_back(frames[i].array ? std::to_string(frames[i].index) : frames[i].key);
    }
    return out;
  };
  json::parser_callback_t note = [&](int, json::parse_event_t event, json& value) {
    switch (event) {
      case json::parse_event_t::object_start:
        element_starts();
        frames.push_back(Frame{});
        break;
      case json::parse_event_t::array_start:
        element_starts();
        frames.push_back(Frame{true});
        break;
      case json::parse_event_t::key: {
        Frame& frame = frames.back();
        frame.key = value.get<std::string>();
        if (!frame.keys.insert(frame.key).second) {
          parsed.repeated_keys.push_back(RepeatedKey{path(), frame.key});
        }
        break;
      }
      case json::parse_event_t::object_end:
      case json::parse_event_t::array_end:
        frames.pop_back();
        break;
      case json::parse_event_t::value:
        element_starts();
        break;
    }
    return true;
  };
  parsed.value = json::parse(repair_json_text(text), note, /*allow_exceptions=*/false);
  if (parsed.value.is_discarded()) return std::nullopt;
  return parsed;
}

}  // namespace quorvane
