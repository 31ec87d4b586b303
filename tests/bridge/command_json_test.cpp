// A member given twice in the raw text of an input is still known to the operation that needs it,
// while every other reader sees an ordinary parsed value.
#include "bridge/command_json.h"

#include <gtest/gtest.h>

#include <mutex>

#include "bridge/bridge.h"
#include "setup.h"
#include "support/bridge_calls.h"
#include "support/temp_dir.h"

namespace quill {
namespace {

TEST(CommandJson, ParsesLikeTheLibraryAndKeepsTheLastRepeatedValue) {
  const char* texts[] = {
      R"({"a":1,"b":[true,null,2.5,"x",{"c":{}}],"d":-3,"e":18446744073709551615})",
      R"([1,{"k":"v"},[]])",
      R"("text")",
      "null",
      R"({"name":"first","name":"second","nested":{"n":1,"n":{"deep":2}}})",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    Json parsed = parse_command_json(text);
    take_repeat_marks(parsed);
    EXPECT_EQ(parsed, Json::parse(text));
  }
}

TEST(CommandJson, TextThatIsNotJsonIsDiscarded) {
  for (const char* text : {"", "{", R"({"a":1,})", "[1 2]", "{} {}", "\xFF", R"({"a":"\xC3"})"}) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(parse_command_json(text).is_discarded());
  }
}

TEST(CommandJson, NestingIsRefusedPastTheLimitWhileReading) {
  auto nested = [](std::size_t depth, char open, char close) {
    return std::string(depth, open) + std::string(depth, close);
  };
  struct Case {
    std::string text;
    bool accepted;
  };
  const Case cases[] = {
      {nested(kDeepestCommandNesting, '[', ']'), true},
      {nested(kDeepestCommandNesting + 1, '[', ']'), false},
      // Deep enough to overflow the stack of any recursive walk over the value.
      {nested(100'000, '[', ']'), false},
      {R"({"command":"institute_call","args":{"method":"listStudents","input":)" + nested(100'000, '[', ']') + "}}",
       false},
      // Unclosed: refused for its depth before the text runs out.
      {std::string(100'000, '['), false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.text.size());
    bool too_deep = true;
    Json parsed = parse_command_json(test.text, &too_deep);
    EXPECT_EQ(parsed.is_discarded(), !test.accepted);
    EXPECT_EQ(too_deep, !test.accepted);
  }
  bool too_deep = true;
  EXPECT_TRUE(parse_command_json("[1,", &too_deep).is_discarded());
  EXPECT_FALSE(too_deep) << "text that is merely not JSON is not called too deep";
}

TEST(CommandJson, ReportsTheRepeatedMembersOfTheValueItselfAndRemovesEveryMark) {
  Json value = parse_command_json(
      R"({"name":"A","photo":{"data":"x","data":"y"},"name":"B","list":[{"k":1,"k":2}],"id":"1","id":"2","name":"C"})");
  EXPECT_EQ(take_repeat_marks(value), (std::vector<std::string>{"name", "id"}));
  EXPECT_TRUE(take_repeat_marks(value).empty());
  EXPECT_EQ(value, Json::parse(R"({"name":"C","photo":{"data":"y"},"list":[{"k":2}],"id":"2"})"));
  // A marked value can be written out again once the marks are off.
  EXPECT_NO_THROW((void)value.dump());

  Json plain = parse_command_json(R"({"name":"A","other":"B"})");
  EXPECT_TRUE(take_repeat_marks(plain).empty());
  EXPECT_EQ(plain, Json::parse(R"({"name":"A","other":"B"})"));
}

TEST(CommandJson, NoMemberThePageCanSendLooksLikeAMark) {
  // Any member name valid text can spell is an ordinary member.
  Json value = parse_command_json(R"({"\u00ffrepeated":["name"],"name":"A"})");
  EXPECT_TRUE(take_repeat_marks(value).empty());
  EXPECT_EQ(value.size(), 2u);
}

using testing::PlainHost;

class RawInputTest : public ::testing::Test {
 protected:
  std::shared_ptr<AppState> make_state() {
    auto state = testing::fresh_state(dir_.path());
    if (state) (*lock_repository(*state))->session = Json{{"id", "u1"}, {"role", "owner"}};
    return state;
  }

  // The page's message text as the shell receives it.
  static OpResult send(Bridge& bridge, const std::string& message_text) {
    const Json message = parse_command_json(message_text);
    return testing::command_answer(bridge, message["command"].get<std::string>(), message["args"]);
  }

  testing::TempDir dir_;
};

TEST_F(RawInputTest, TheRouterSeesACleanInputAndTheRepeatedNamesForThatOperationOnly) {
  std::mutex seen_mutex;
  std::vector<Json> seen;
  Bridge bridge(make_state(), std::make_shared<PlainHost>(), [&](Repository& repository, const std::string&, const Json& input) {
    std::lock_guard<std::mutex> held(seen_mutex);
    seen.push_back(Json{{"input", input}, {"repeated", repository.repeated_input_members}});
    return OpResult(Json(input.dump()));
  });
  EXPECT_EQ(send(bridge, R"({"command":"institute_call","args":{"method":"x","input":{"name":"A","photo":{"n":1,"n":2},"name":"B"}}})"),
            OpResult(Json(R"({"name":"B","photo":{"n":2}})")));
  EXPECT_EQ(send(bridge, R"({"command":"institute_call","args":{"method":"x","input":{"name":"A"}}})"),
            OpResult(Json(R"({"name":"A"})")));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0]["repeated"], Json::array({"name"}));
  EXPECT_EQ(seen[1]["repeated"], Json::array());
}

TEST_F(RawInputTest, AStudentWithARepeatedNameIsRefusedThroughTheRealRouter) {
  auto state = make_state();
  Bridge bridge(state, std::make_shared<PlainHost>());
  EXPECT_EQ(send(bridge, R"({"command":"institute_call","args":{"method":"addStudent","input":{"name":"Ann","name":"Bob"}}})"),
            error_result("VALIDATION: duplicate field `name`"));
  // A repeated member that the record does not read is ignored, like any unknown member.
  auto added = send(bridge,
                    R"({"command":"institute_call","args":{"method":"addStudent","input":{"name":"Ann","note":1,"note":2}}})");
  ASSERT_TRUE(added.has_value()) << added.error();
  EXPECT_EQ((*added)["name"], "Ann");
  EXPECT_TRUE((*lock_repository(*state))->repeated_input_members.empty());
}

}  // namespace
}  // namespace quill
