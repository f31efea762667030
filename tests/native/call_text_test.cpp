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
}

TEST(CallText, NotesARepeatedKeyAtEveryDepthAndOnlyThere) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<RepeatedKey> repeated;
  };
  // An object 40 levels down, through arrays and objects in turn.
  std::string deep_open, deep_close;
  std::vector<std::string> deep_path;
  for (int level = 0; level < 20; ++level) {
    deep_open += R"({"o":[)";
    deep_close = "]}" + deep_close;
    deep_path.insert(deep_path.end(), {"o", "0"});
  }
  const std::vector<Case> cases = {
      {"the call itself", R"({"a":1,"a":2})", {{{}, "a"}}},
      {"three times gives two notes", R"({"a":1,"a":2,"a":3})", {{{}, "a"}, {{}, "a"}}},
      {"inside arrays of arrays", R"([[0,[{"k":1}],[1,{"k":1,"k":2}]]])", {{{"0", "2", "1"}, "k"}}},
      {"a top-level array's later element", R"([{"x":1},{"x":1,"y":2,"x":3}])", {{{"1"}, "x"}}},
      {"the same key in siblings and in a child is no repeat",
       R"({"k":{"k":1},"j":[{"k":1},{"k":2}]})",
       {}},
      {"after the value of a repeated key",
       R"({"k":{"a":1,"a":2},"k":[]})",
       {{{"k"}, "a"}, {{}, "k"}}},
      {"forty levels down", deep_open + R"({"d":1,"d":2})" + deep_close, {{deep_path, "d"}}},
      {"an empty key", R"({"":1,"":2})", {{{}, ""}}},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_call_text(c.text);
    ASSERT_TRUE(parsed.has_value()) << c.name;
    EXPECT_EQ(parsed->repeated_keys, c.repeated) << c.name;
    EXPECT_EQ(parsed->value, nlohmann::json::parse(c.text)) << c.name;
  }
  // Many objects in one array: each one's repeat is noted under its own index.
  std::string many = "[";
  for (int i = 0; i < 20000; ++i) many += std::string(i ? "," : "") + R"({"id":1,"v":2,"id":3})";
  many += "]";
  const auto parsed = parse_call_text(many);
  ASSERT_TRUE(parsed.has_value());
  ASSERT_EQ(parsed->repeated_keys.size(), 20000u);
  EXPECT_EQ(parsed->repeated_keys[12345], (RepeatedKey{{"12345"}, "id"}));
  EXPECT_EQ(parsed->value[19999]["id"], 3);
}

TEST(CallText, TextThatIsNotOneJsonValueIsNotACall) {
  for (const char* text : {R"({"a":)", R"({"a":1}x)", R"({"a":1}{"b":2})", "", R"({"a" 1})",
                           R"([1,])", R"({"a":1,"a":})"}) {
    EXPECT_FALSE(parse_call_text(text).has_value()) << text;
  }
}

}  // namespace
}  // namespace quorvane
