// Reading a page call's text: lone surrogates and keys given twice.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/call_text.h"

namespace quorvane {
namespace {

TEST(CallText, EveryLoneSurrogateEscapeBecomesTheReplacementCharacter) {
  struct Case {
    const char* name;
    std::string text;
    std::string repaired;
  };
  const std::vector<Case> cases = {
      {"a text cut after the high half of a pair", R"(["xx\ud83d"])", R"(["xx\ufffd"])"},
      {"a low half alone", R"(["a\uDC00b"])", R"(["a\ufffdb"])"},
      {"two high halves in a row", R"(["\ud83d\ud83d\ude00"])", R"(["\ufffd\ud83d\ude00"])"},
      {"a whole pair stays", R"(["\ud83d\ude00"])", R"(["\ud83d\ude00"])"},
      {"other escapes stay", R"(["\u00e9\n\"\\"])", R"(["\u00e9\n\"\\"])"},
      {"an escaped backslash before u is text", R"(["\\ud83d"])", R"(["\\ud83d"])"},
      {"outside strings nothing changes", R"({"a":1})", R"({"a":1})"},
      {"raw bytes that are not UTF-8", "[\"a\xff\"]", "[\"a\xEF\xBF\xBD\"]"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(repair_json_text(c.text), c.repaired) << c.name;
    EXPECT_TRUE(parse_call_text(c.text).has_value()) << c.name;
  }
  const auto parsed = parse_call_text(R"({"args":{"params":["x\ud83d"]}})");
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->value["args"]["params"][0], "x\xEF\xBF\xBD");
}

TEST(CallText, NotesEveryKeyAnObjectGivesTwiceWithThePathOfThatObject) {
  const auto parsed = parse_call_text(
      R"({"cmd":"c","args":{"items":[{"id":1},{"id":2,"entries":[{"key":"a","key":"b"}],"id":3}]},)"
      R"("cmd":"d"})");
  ASSERT_TRUE(parsed.has_value());
  const std::vector<RepeatedKey> expected = {
      {{"args", "items", "1", "entries", "0"}, "key"},
      {{"args", "items", "1"}, "id"},
      {{}, "cmd"},
  };
  EXPECT_EQ(parsed->repeated_keys, expected);
  // The value itself keeps the later of the two, as JSON readers do.
  EXPECT_EQ(parsed->value["args"]["items"][1]["id"], 3);
  EXPECT_TRUE(parse_call_text(R"({"a":[1,{"b":2}],"c":{"b":3}})")->repeated_keys.empty());
  EXPECT_FALSE(parse_call_text(R"({"a":)").has_value());
}

}  // namespace
}  // namespace quorvane
