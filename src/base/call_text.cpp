// Reading a page call's JSON text.
#include "base/call_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>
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

// The reader behind read_batch_call. Every method returns false for a text it does not take;
// what it takes, it reads as the library's parser reads it (the same grammar, the same number
// types and values, the same strings), so the caller can fall back on that parser for the rest.
class BatchReader {
 public:
  explicit BatchReader(std::string_view text) : text_(text) {}

  bool call(BatchCall& out) {
    bool saw_id = false, saw_cmd = false, saw_args = false;
    std::string key;
    std::string cmd;
    skip_space();
    if (!take('{')) return false;
    do {
      skip_space();
      if (!string(key) || !colon()) return false;
      if (key == "id") {
        if (saw_id || !integer_text(out.id)) return false;
        saw_id = true;
      } else if (key == "cmd") {
        if (saw_cmd || !string(cmd) || cmd != "write_atomic") return false;
        saw_cmd = true;
      } else if (key == "args") {
        if (saw_args || !args(out.batch)) return false;
        saw_args = true;
      } else {
        return false;
      }
      skip_space();
    } while (take(','));
    if (!take('}')) return false;
    skip_space();
    if (i_ != text_.size()) return false;
    if (!saw_id) out.id = "null";
    return saw_cmd && saw_args;
  }

 private:
  char peek() const { return i_ < text_.size() ? text_[i_] : '\0'; }
  bool take(char c) {
    if (peek() != c) return false;
    ++i_;
    return true;
  }
  void skip_space() {
    while (i_ < text_.size() &&
           (text_[i_] == ' ' || text_[i_] == '\t' || text_[i_] == '\n' || text_[i_] == '\r')) {
      ++i_;
    }
  }
  bool colon() {
    skip_space();
    if (!take(':')) return false;
    skip_space();
    return true;
  }

  bool args(StatementBatch& batch) {
    std::string key;
    if (!take('{')) return false;
    skip_space();
    if (!string(key) || key != "statements" || !colon() || !take('[')) return false;
    skip_space();
    if (!take(']')) {
      do {
        skip_space();
        batch.statements.emplace_back();
        if (!statement(batch.statements.back(), key)) return false;
        skip_space();
      } while (take(','));
      if (!take(']')) return false;
    }
    skip_space();
    return take('}');
  }

  bool statement(CallStatement& out, std::string& key) {
    bool saw_sql = false, saw_params = false;
    if (!take('{')) return false;
    do {
      skip_space();
      if (!string(key) || !colon()) return false;
      if (key == "sql") {
        if (saw_sql || !string(out.sql)) return false;
        saw_sql = true;
      } else if (key == "params") {
        if (saw_params || !params(out.params)) return false;
        saw_params = true;
      } else {
        return false;
      }
      skip_space();
    } while (take(','));
    return take('}') && saw_sql && saw_params;
  }

  bool params(json& out) {
    if (!take('[')) return false;
    skip_space();
    if (take(']')) return true;
    // Read into one list kept for every statement, then moved into an array of the right size:
    // one allocation a statement rather than one for every time the array grows.
    values_.clear();
    do {
      skip_space();
      values_.emplace_back();
      if (!scalar(values_.back())) return false;
      skip_space();
    } while (take(','));
    if (!take(']')) return false;
    out = json::array_t(std::make_move_iterator(values_.begin()),
                        std::make_move_iterator(values_.end()));
    return true;
  }

  bool literal(std::string_view word) {
    if (text_.substr(i_, word.size()) != word) return false;
    i_ += word.size();
    return true;
  }

  bool scalar(json& out) {
    switch (peek()) {
      case '"': {
        std::string value;
        if (!string(value)) return false;
        out = std::move(value);
        return true;
      }
      case 't':
        if (!literal("true")) return false;
        out = true;
        return true;
      case 'f':
        if (!literal("false")) return false;
        out = false;
        return true;
      case 'n':
        if (!literal("null")) return false;
        out = nullptr;
        return true;
      default:
        return number(out);
    }
  }

  // The extent of a number by the JSON grammar from i_, or 0; `whole` when it has neither
  // fraction nor exponent.
  std::size_t number_extent(bool& whole) const {
    std::size_t j = i_;
    const auto digit = [&](std::size_t k) {
      return k < text_.size() && text_[k] >= '0' && text_[k] <= '9';
    };
    if (j < text_.size() && text_[j] == '-') ++j;
    if (!digit(j)) return 0;
    if (text_[j] == '0') {
      ++j;
    } else {
      while (digit(j)) ++j;
    }
    whole = true;
    if (j < text_.size() && text_[j] == '.') {
      whole = false;
      if (!digit(++j)) return 0;
      while (digit(j)) ++j;
    }
    if (j < text_.size() && (text_[j] == 'e' || text_[j] == 'E')) {
      whole = false;
      ++j;
      if (j < text_.size() && (text_[j] == '+' || text_[j] == '-')) ++j;
      if (!digit(j)) return 0;
      while (digit(j)) ++j;
    }
    return j - i_;
  }

  bool number(json& out) {
    bool whole = false;
    const std::size_t size = number_extent(whole);
    if (size == 0) return false;
    const char* first = text_.data() + i_;
    const char* last = first + size;
    const bool negative = *first == '-';
    if (whole) {
      // Up to 18 digits cannot overflow 64 bits; the library's types: unsigned unless negative.
      if (size - (negative ? 1 : 0) > 18) return false;
      if (negative) {
        std::int64_t value = 0;
        if (std::from_chars(first, last, value).ptr != last) return false;
        out = static_cast<json::number_integer_t>(value);
      } else {
        std::uint64_t value = 0;
        if (std::from_chars(first, last, value).ptr != last) return false;
        out = static_cast<json::number_unsigned_t>(value);
      }
    } else {
      // Correctly rounded like the C library's reading, and whatever the locale; a value out of
      // range is the library's refusal, left to it.
      double value = 0;
      const auto read = std::from_chars(first, last, value);
      if (read.ec != std::errc{} || read.ptr != last || !std::isfinite(value)) return false;
      out = static_cast<json::number_float_t>(value);
    }
    i_ += size;
    return true;
  }

  // The count of continuation bytes after a lead byte that the library takes, with the range
  // of the first of them; 0 when it takes none.
  static int utf8_tail(unsigned char lead, unsigned char& low, unsigned char& high) {
    low = 0x80;
    high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) return 1;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
    if (lead >= 0xE0 && lead <= 0xEF) return 2;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
    if (lead >= 0xF0 && lead <= 0xF4) return 3;
    return 0;
  }

  bool string(std::string& out) {
    out.clear();
    if (!take('"')) return false;
    while (i_ < text_.size()) {
      // A run of plain characters goes across in one copy.
      std::size_t end = i_;
      while (end < text_.size()) {
        const auto c = static_cast<unsigned char>(text_[end]);
        if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
        ++end;
      }
      out.append(text_, i_, end - i_);
      i_ = end;
      if (i_ >= text_.size()) return false;
      const auto c = static_cast<unsigned char>(text_[i_]);
      if (c == '"') {
        ++i_;
        return true;
      }
      if (c < 0x20) return false;  // the library refuses a raw control character
      if (c == '\\') {
        if (i_ + 1 >= text_.size()) return false;
        const char escaped = text_[i_ + 1];
        char plain = 0;
        switch (escaped) {
          case '"':
          case '\\':
          case '/':
            plain = escaped;
            break;
          case 'b':
            plain = '\b';
            break;
          case 'f':
            plain = '\f';
            break;
          case 'n':
            plain = '\n';
            break;
          case 'r':
            plain = '\r';
            break;
          case 't':
            plain = '\t';
            break;
          default:
            return false;  // "\u" (which may need repair) and anything else
        }
        out += plain;
        i_ += 2;
        continue;
      }
      unsigned char low = 0, high = 0;
      const int tail = utf8_tail(c, low, high);
      if (tail == 0 || i_ + static_cast<std::size_t>(tail) >= text_.size()) return false;
      for (int k = 1; k <= tail; ++k) {
        const auto next = static_cast<unsigned char>(text_[i_ + static_cast<std::size_t>(k)]);
        if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) return false;
      }
      out.append(text_, i_, static_cast<std::size_t>(tail) + 1);
      i_ += static_cast<std::size_t>(tail) + 1;
    }
    return false;
  }

  // An integer id as the library would write it back: its digits, no sign on zero.
  bool integer_text(std::string& out) {
    bool whole = false;
    const std::size_t size = number_extent(whole);
    if (size == 0 || !whole || size > 18) return false;
    out.assign(text_, i_, size);
    if (out == "-0") return false;
    i_ += size;
    return true;
  }

  std::string_view text_;
  std::size_t i_ = 0;
  std::vector<json> values_;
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

std::optional<BatchCall> read_batch_call(std::string_view text) {
  // The reader takes only valid UTF-8 and no "\u" escape: a text that neither repair would
  // change, so it is read as it came.
  BatchCall call;
  if (!BatchReader(text).call(call)) return std::nullopt;
  return call;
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
