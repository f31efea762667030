// Trimming of the host name by Unicode White_Space, for the command `device_label`.
#include "device_label/device_label.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/json_text.h"

namespace quorvane {
namespace {

// Turns a raw host name into a label. The bytes are repaired to valid UTF-8, decoded into code
// points that remember their byte offsets, and stripped at both ends of the white space listed
// here. Because the result is cut out of the text by those offsets, the characters in between stay
// byte for byte as they were. A missing name and a name of nothing but white space both end as
// nullopt.
bool is_white_space(std::uint32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
         cp == 0x205F || cp == 0x3000;
}

struct CodePoint {
  std::size_t start;
  std::size_t length;
  std::uint32_t value;
};

// Decodes valid UTF-8; a stray byte counts as one code point that is not white space.
std::vector<CodePoint> decode(std::string_view s) {
  std::vector<CodePoint> out;
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    std::size_t len = b0 < 0x80 ? 1 : b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 1;
    // A sequence cut short by the end of the text counts as one byte, so the loop below stays
    // inside `s`.
    if (i + len > s.size()) len = 1;
    std::uint32_t cp = len == 1   ? b0
                       : len == 2 ? (b0 & 0x1Fu)
                       : len == 3 ? (b0 & 0x0Fu)
                                  : (b0 & 0x07u);
    // Without this a stray byte 0x85 or 0xA0 would pass for the white space code point of the same
    // number and be trimmed.
    if (len == 1 && b0 >= 0x80) cp = 0xFFFD;
    for (std::size_t k = 1; k < len; ++k) {
      // Each continuation byte adds six bits: E3 80 80 starts as 3, becomes 0xC0, then 0x3000,
      // which is white space.
      cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3Fu);
    }
    out.push_back({i, len, cp});
    i += len;
  }
  return out;
}

}  // namespace

std::optional<std::string> non_empty_trimmed(std::string_view text) {
  const std::vector<CodePoint> points = decode(text);
  std::size_t first = 0;
  while (first < points.size() && is_white_space(points[first].value)) ++first;
  std::size_t last = points.size();
  while (last > first && is_white_space(points[last - 1].value)) --last;
  // Also covers empty text, and has to come before points[first], which would lie past the end.
  if (first == last) return std::nullopt;
  const std::size_t begin = points[first].start;
  const std::size_t end = points[last - 1].start + points[last - 1].length;
  return std::string(text.substr(begin, end - begin));
}

std::optional<std::string> device_label(const std::optional<std::string>& raw_host_name) {
  if (!raw_host_name) return std::nullopt;
  return non_empty_trimmed(repair_utf8(*raw_host_name));
}

std::optional<std::string> device_label(const platform::HostName& host) {
  return device_label(host.host_name());
}

}  // namespace quorvane
