// Reading a page call's text: lone surrogates and keys given twice.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/call_text.h"

namespace quorvane {
namespace {

// Checks two ways of reading a page call's text. parse_call_text is the general one: it repairs
// the text, parses it and notes repeated keys. read_batch_call takes only plain write_atomic
// batches and returns nothing for the rest. Whatever it takes must mean the same as in the general
// reading, so statements_as_read and statements_of put both results into one string form, which
// the last two tests compare, first on chosen texts and then on randomly damaged ones.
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
  // The path leads to the object that holds the key, with array indexes as decimal text; an empty
  // path is the call itself. The notes follow the order in which the repeats appear in the text,
  // so the inner "key" comes before the "id" around it, and "cmd" is last.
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
  // Each round opens an object and an array, so 20 rounds give 40 levels and a path of 40 steps,
  // "o" and "0" in turn.
  for (int level = 0; level < 20; ++level) {
    deep_open += R"({"o":[)";
    deep_close = "]}" + deep_close;
    deep_path.insert(deep_path.end(), {"o", "0"});
  }
  // Every occurrence after the first gives a note, so "a" given three times gives two. Where "k"
  // is given twice, the repeat inside its first value stays noted, although the later [] replaces
  // that value.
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
    // Noting repeats must not alter the value. The plain parser can serve as the reference because
    // none of these texts needs repair.
    EXPECT_EQ(parsed->value, nlohmann::json::parse(c.text)) << c.name;
  }
  // Many objects in one array: each one's repeat is noted under its own index.
  std::string many = "[";
  for (int i = 0; i < 20000; ++i) many += std::string(i ? "," : "") + R"({"id":1,"v":2,"id":3})";
  many += "]";
  const auto parsed = parse_call_text(many);
  ASSERT_TRUE(parsed.has_value());
  // One note per object: "id" comes twice in each, "v" once.
  ASSERT_EQ(parsed->repeated_keys.size(), 20000u);
  EXPECT_EQ(parsed->repeated_keys[12345], (RepeatedKey{{"12345"}, "id"}));
  EXPECT_EQ(parsed->value[19999]["id"], 3);
}

TEST(CallText, TextThatIsNotOneJsonValueIsNotACall) {
  // Besides broken JSON, the list has complete values with something after them: {"a":1}x and two
  // objects in a row are refused because the first value must end the text.
  for (const char* text : {R"({"a":)", R"({"a":1}x)", R"({"a":1}{"b":2})", "", R"({"a" 1})",
                           R"([1,])", R"({"a":1,"a":})"}) {
    EXPECT_FALSE(parse_call_text(text).has_value()) << text;
  }
}

// What the general reading hands write_atomic for a text: the statements' texts and values with
// their JSON types, or nothing when that reading would not reach write_atomic with them.
std::optional<std::string> statements_as_read(std::string_view text) {
  const auto parsed = parse_call_text(text);
  // A repeated key yields nothing here, so a batch that the direct reading took in spite of one
  // fails the has_value() check of the tests below.
  if (!parsed || !parsed->repeated_keys.empty() || !parsed->value.is_object()) return std::nullopt;
  const nlohmann::json& call = parsed->value;
  if (!call.contains("cmd") || call["cmd"] != "write_atomic" || !call.contains("args")) {
    return std::nullopt;
  }
  const nlohmann::json& args = call["args"];
  if (!args.is_object() || !args.contains("statements") || !args["statements"].is_array()) {
    return std::nullopt;
  }
  // The id is compared as JSON text, and a call without one gives "null"; BatchCall::id must hold
  // the same.
  std::string out = call.contains("id") ? call["id"].dump() : "null";
  for (const nlohmann::json& statement : args["statements"]) {
    // Further keys in a statement are not looked at; only "sql" and "params" enter the comparison.
    if (!statement.is_object() || !statement.contains("sql") || !statement.contains("params") ||
        !statement["sql"].is_string() || !statement["params"].is_array()) {
      return std::nullopt;
    }
    out += "|" + statement["sql"].get<std::string>();
    for (const nlohmann::json& value : statement["params"]) {
      // The type is written beside the value because different types can print alike: the parser
      // reads 0 as unsigned and -0 as signed, yet both dump as 0.
      out += " " + std::to_string(static_cast<int>(value.type())) + ":" + value.dump();
    }
  }
  return out;
}

// Builds the same form as statements_as_read: the id, then for each statement a bar, its SQL and
// the typed values. A change to one format must be made in both, or equal batches compare as
// different.
std::string statements_of(const BatchCall& call) {
  std::string out = call.id;
  for (const CallStatement& statement : call.batch.statements) {
    out += "|" + statement.sql;
    for (const nlohmann::json& value : statement.params) {
      out += " " + std::to_string(static_cast<int>(value.type())) + ":" + value.dump();
    }
  }
  return out;
}

TEST(CallText, ABatchReadWithoutAValueGivesWriteAtomicWhatTheGeneralReadingGives) {
  // Lets bytes such as \xff into the SQL, since a raw string would keep that escape as four
  // characters.
  const auto with_sql = [](const std::string& sql) {
    return R"({"cmd":"write_atomic","args":{"statements":[{"sql":")" + sql + R"(","params":[]}]}})";
  };
  // Forms the direct reading must take: keys in either order, all four kinds of JSON white space,
  // the short escapes, and UTF-8 up to its edges. E0 A0 80 is U+0800, the lowest three-byte
  // character, ED 9F BF is U+D7FF, the last before the surrogates, and F4 8F BF BF is U+10FFFF,
  // the highest of all.
  const std::vector<std::string> taken = {
      R"({"id":7,"cmd":"write_atomic","args":{"statements":[]}})",
      R"({"id":7,"cmd":"write_atomic","args":{"statements":[{"sql":"INSERT","params":[]}]}})",
      std::string(" {\"args\" : {\"statements\" :[ {\"params\":[ 1 ,-2,0,-0,3.5,-0.0,1e3,2E-2,") +
          "18446744,"
          "999999999999999999,-999999999999999999,true,false,null,\"\"],\"sql\":\"S\"} ]},\r\n"
          "\t\"cmd\":\"write_atomic\"} ",
      R"({"cmd":"write_atomic","args":{"statements":[{"sql":"a\"b\\c\/d\b\f\n\r\te","params":["\"\n"]}]}})",
      std::string(R"({"cmd":"write_atomic","args":{"statements":[{"sql":")") +
          "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 \xE2\x82\xAC \xF0\x9F\x98\x80 \x7F" +
          R"(","params":[")" + "\xE0\xA0\x80\xED\x9F\xBF\xF4\x8F\xBF\xBF" + R"("]}]}})",
      R"({"id":-12,"cmd":"write_atomic","args":{"statements":[{"sql":"x","params":[0.1,1.7976931348623157e308]}]}})",
  };
  for (const std::string& text : taken) {
    const auto batch = read_batch_call(text);
    ASSERT_TRUE(batch.has_value()) << text;
    const auto expected = statements_as_read(text);
    ASSERT_TRUE(expected.has_value()) << text;
    EXPECT_EQ(statements_of(*batch), *expected) << text;
  }
  // Everything else is left to the general reading, with its own answers and refusals.
  const std::vector<std::string> left = {
      R"({"cmd":"write_atomic","args":{"statements":[{"sql":"x\u0041","params":[]}]}})",
      R"({"cmd":"write_atomic","args":{"statements":[{"sql":"x","params":["\ud83d"]}]}})",
      R"({"cmd":"write_atomic","cmd":"write_atomic","args":{"statements":[]}})",
      R"({"cmd":"write_atomic","args":{"statements":[]},"args":{"statements":[]}})",
      R"({"cmd":"write_atomic","args":{"statements":[{"sql":"x","sql":"y","params":[]}]}})",
      R"({"cmd":"write_atomic","args":{"statements":[{"sql":"x","params":[],"params":[1]}]}})",
      R"({"cmd":"write_atomic","args":{"statements":[{"sql":"x","params":[],"note":1}]}})",
      R"({"cmd":"write_atomic","args":{"statements":[],"other":1}})",
      R"({"cmd":"write_atomic","args":{"statements":[["x",[]]]}})",
      R"({"cmd":"write_atomic","args":{"statements":[{"sql":"x","params":[[1]]}]}})",
      R"({"cmd":"write_atomic","args":{"statements":[{"sql":"x","params":[{"a":1}]}]}})",
      R"({"cmd":"write_atomic","args":{"statements":[{"sql":"x","params":[1234567890123456789]}]}})",
      R"({"cmd":"write_atomic","args":{"statements":[{"sql":"x","params":[1e400]}]}})",
      R"({"cmd":"write_atomic","args":{"statements":[{"sql":"x","params":[01]}]}})",
      R"({"cmd":"write_atomic","args":{"statements":[{"sql":"x","params":[1.]}]}})",
      R"({"cmd":"write_atomic","args":{"statements":[{"sql":"x","params":[+1]}]}})",
      R"({"cmd":"write_atomic","args":{"statements":[{"sql":"x","params":[1,]}]}})",
      R"({"cmd":"write_atomic","args":{"statements":[{"sql":"x","params":[tru]}]}})",
      R"({"cmd":"write_atomic","args":{"statements":[{"sql":"x","params":[]},]}})",
      R"({"cmd":"write_atomic","args":{"statements":[{"sql":"x"}]}})",
      R"({"cmd":"write_atomic","args":{"statements":[{"sql":1,"params":[]}]}})",
      R"({"cmd":"write_atomic","args":{"statements":{}}})",
      R"({"cmd":"write_atomic","args":[]})",
      R"({"cmd":"write_atomic"})",
      R"({"cmd":"sqlite_execute","args":{"statements":[]}})",
      R"({"id":"a","cmd":"write_atomic","args":{"statements":[]}})",
      R"({"id":-0,"cmd":"write_atomic","args":{"statements":[]}})",
      R"({"id":1.5,"cmd":"write_atomic","args":{"statements":[]}})",
      R"({"cmd":"write_atomic","args":{"statements":[]}} x)",
      std::string(R"({"cmd":"write_atomic","args":{"statements":[]}})") +
          R"({"cmd":"write_atomic","args":{"statements":[]}})",
      "\xEF\xBB\xBF{\"cmd\":\"write_atomic\",\"args\":{\"statements\":[]}}",
      "{\"cmd\":\"write_atomic\",\"args\":{\"statements\":[{\"sql\":\"a\tb\",\"params\":[]}]}}",
      std::string("{\"cmd\":\"write_atomic\",\"args\":{\"statements\":[]}}\0", 48),
      R"({"cmd":"write_atomic","args":{"statements":[)",
      R"({"cmd":"write_atomic","args":{"statements":[{"sql":"x)",
      "",
      // Bytes that are not UTF-8, repaired only by the general reading.
      with_sql("a\xff"),
      with_sql("\xED\xA0\x80"),
      with_sql("\xC0\xAF"),
      with_sql("\xE2\x82"),
      with_sql("x") + "\xC3\xA9",
  };
  for (const std::string& text : left) EXPECT_FALSE(read_batch_call(text).has_value()) << text;
}

TEST(CallText, AnyBatchTheDirectReadingTakesReadsAsTheGeneralReadingDoes) {
  // Damaged forms of a batch, byte by byte: whatever the direct reading takes, the general one
  // must take too and hand write_atomic the same statements.
  const std::string seed =
      "{\"id\":3,\"cmd\":\"write_atomic\",\"args\":{\"statements\":[{\"sql\":\"I \\\"q\\\" "
      "\xD8\xB3\",\"params\":[10,-2.5e1,\"t\\n\",true,null]},{\"params\":[0],\"sql\":\"\"}]}}";
  // JSON punctuation, digits and the letters of true, false and null keep many damaged texts close
  // to valid, while the control bytes, the two halves of a two-byte character and FF test the
  // checks on strings.
  const std::string alphabet =
      "{}[],:\"\\ 0123456789-+.eEtrufalsnidcmpq\t\n\x01\x1F\x7F\xC3\xA9\xFF";
  // The seed is fixed and the standard defines mt19937's sequence, so each run makes the same
  // texts and a failure can be repeated.
  std::mt19937 random(12345);
  int taken = 0;
  for (int round = 0; round < 200000; ++round) {
    std::string text = seed;
    const int edits = 1 + static_cast<int>(random() % 3);
    for (int e = 0; e < edits; ++e) {
      // The position may be one past the last character: an insertion there appends, while
      // replacing and erasing must skip it.
      const std::size_t at = random() % (text.size() + 1);
      const char c = alphabet[random() % alphabet.size()];
      switch (random() % 3) {
        case 0:
          text.insert(at, 1, c);
          break;
        case 1:
          if (at < text.size()) text[at] = c;
          break;
        default:
          if (at < text.size()) text.erase(at, 1);
          break;
      }
    }
    const auto batch = read_batch_call(text);
    // The comparison goes one way. A refused text proves nothing, because the direct reading may
    // leave any call to the general one.
    if (!batch) continue;
    ++taken;
    const auto expected = statements_as_read(text);
    ASSERT_TRUE(expected.has_value()) << text;
    ASSERT_EQ(statements_of(*batch), *expected) << text;
  }
  EXPECT_GT(taken, 1000);  // the damage must leave many batches for the comparison
}

}  // namespace
}  // namespace quorvane
