// The hand-written JSON text: UTF-8 repair and number spelling.
#include <gtest/gtest.h>

#include <string>

#include "base/json_text.h"

namespace quorvane {
namespace {

const std::string kR = "\xEF\xBF\xBD";  // U+FFFD

// Both the JSON writer and the plain repair must replace the same bytes the same way.
TEST(JsonText, EachMaximalInvalidUtf8SubpartBecomesOneReplacementCharacter) {
  // The input goes through both functions below, so one expected text serves for repair_utf8 and
  // json_string alike.
  struct Case {
    const char* name;
    std::string input;
    std::string repaired;
  };
  // The counts follow from where a sequence stops being legal. In E2 82 78 the 82 may follow E2,
  // so both bytes fall to one replacement and the x survives. In E0 80 AF the 80 may not follow
  // E0, so E0, 80 and AF are replaced one by one, which gives three.
  const Case cases[] = {
      {"plain ASCII is kept", "desk", "desk"},
      {"two-, three- and four-byte sequences are kept", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
       "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"a byte that starts nothing", "a\xFFz", "a" + kR + "z"},
      {"a lone continuation byte", "\x80", kR},
      {"an overlong lead and its continuation count apart", "\xC0\xAF", kR + kR},
      {"an overlong three-byte form fails at its second byte", "\xE0\x80\xAF", kR + kR + kR},
      {"an encoded surrogate fails at its second byte", "\xED\xA0\x80", kR + kR + kR},
      {"a code point past U+10FFFF fails at its second byte", "\xF4\x90\x80\x80",
       kR + kR + kR + kR},
      {"a three-byte sequence cut short is one replacement", "\xE2\x82x", kR + "x"},
      {"a four-byte sequence cut short at the end is one replacement", "ok\xF0\x9F\x98", "ok" + kR},
      {"a sequence cut by another lead byte", "\xE2\xC3\xA9", kR + "\xC3\xA9"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(repair_utf8(c.input), c.repaired) << c.name;
    EXPECT_EQ(json_string(c.input), "\"" + c.repaired + "\"") << c.name;
  }
}

TEST(JsonText, EscapesStayAroundARepairedSequence) {
  EXPECT_EQ(json_string("\"\xE2\x82\n\\\x01"), "\"\\\"" + kR + "\\n\\\\\\u0001\"");
}

}  // namespace
}  // namespace quorvane
