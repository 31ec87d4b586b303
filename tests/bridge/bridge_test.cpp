/*
 * Sends commands to a Bridge and checks the answers that come back, then drives window_chrome
 * directly against a scripted window. A test that passes its own handler to the Bridge sees the
 * method and input that arrive after argument checks; a test that passes none gets the answers of
 * the built-in router. The test and its Bridge share one AppState, so a session set through
 * lock_repository counts for the next call. That sharing also makes a poisoned lock last: once a
 * handler throws, later calls on that state are refused.
 */
#include "bridge/bridge.h"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <thread>

#include "setup.h"
#include "support/bridge_calls.h"
#include "support/temp_dir.h"

namespace quill {
namespace {

using testing::PlainHost;

class BridgeTest : public ::testing::Test {
 protected:
  std::shared_ptr<AppState> make_state() { return testing::fresh_state(dir_.path()); }

  static OpResult call(Bridge& bridge, const std::string& command, const Json& args, bool* taken = nullptr) {
    return testing::command_answer(bridge, command, args, taken);
  }

  static OpResult institute(Bridge& bridge, const Json& args) { return call(bridge, "institute_call", args); }

  // GoogleTest builds a new fixture object for each test, so the folder and the state made in it
  // are not carried from one test to the next.
  testing::TempDir dir_;
};

TEST_F(BridgeTest, AbsentAndNullInputReachTheRouterAsNull) {
  std::vector<Json> seen;
  std::mutex seen_mutex;
  // The handler holds references to seen and seen_mutex. Both are declared before the bridge, so
  // they are destroyed after it.
  Bridge bridge(make_state(), std::make_shared<PlainHost>(), [&](Repository&, const std::string& method, const Json& input) {
    std::lock_guard<std::mutex> held(seen_mutex);
    seen.push_back(Json{{"method", method}, {"input", input}});
    return OpResult(Json("done"));
  });
  EXPECT_EQ(institute(bridge, {{"method", "listStudents"}}).value(), "done");
  EXPECT_EQ(institute(bridge, {{"method", "listStudents"}, {"input", nullptr}}).value(), "done");
  // Zero is falsy in the page's language but is a real input, so it must arrive as 0 and not be
  // folded into null.
  EXPECT_EQ(institute(bridge, {{"method", "listStudents"}, {"input", 0}}).value(), "done");
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_TRUE(seen[0]["input"].is_null());
  EXPECT_TRUE(seen[1]["input"].is_null());
  EXPECT_EQ(seen[2]["input"], 0);
}

TEST_F(BridgeTest, ArgumentErrorsAndUnknownCommandsRunNoOperation) {
  int calls = 0;
  Bridge bridge(make_state(), std::make_shared<PlainHost>(), [&](Repository&, const std::string&, const Json&) {
    ++calls;
    return OpResult(Json(nullptr));
  });
  // In turn: no method at all, a method that is not a string, an input without a method, and
  // arguments that are not an object.
  for (const Json& args : {Json::object(), Json{{"method", 5}}, Json{{"input", 1}}, Json("listStudents")}) {
    SCOPED_TRACE(args.dump());
    auto answer = institute(bridge, args);
    ASSERT_FALSE(answer.has_value());
    EXPECT_NE(answer.error().find("method"), std::string::npos);
  }
  // Starts as true so that the check below proves the call itself cleared it.
  bool taken = true;
  call(bridge, "institute_cal", {{"method", "x"}}, &taken);
  EXPECT_FALSE(taken);
  auto no_action = call(bridge, "window_chrome", Json::object());
  ASSERT_FALSE(no_action.has_value());
  EXPECT_NE(no_action.error().find("action"), std::string::npos);
  // Only the handler raises this count, so zero covers every call made above.
  EXPECT_EQ(calls, 0);
}

TEST_F(BridgeTest, ErrorTextsTravelUnchanged) {
  Bridge bridge(make_state(), std::make_shared<PlainHost>(), [](Repository&, const std::string&, const Json&) {
    return error_result("WORKSPACE_LOCKED: Unlock the workspace to continue.");
  });
  auto answer = institute(bridge, {{"method", "listStudents"}});
  ASSERT_FALSE(answer.has_value());
  // The whole text is compared, so an added prefix or a stripped code before the colon would fail
  // here.
  EXPECT_EQ(answer.error(), "WORKSPACE_LOCKED: Unlock the workspace to continue.");
}

TEST_F(BridgeTest, AppInfoNeedsASessionAndAnswersItsThreeKeys) {
  auto state = make_state();
  Bridge bridge(state, std::make_shared<PlainHost>());
  auto refused = institute(bridge, {{"method", "appInfo"}});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "Sign in to continue.");

  (*lock_repository(*state))->session = Json{{"id", "u1"}, {"role", "owner"}};
  // The same bridge now answers, because it reads the session from the shared state at each call
  // and keeps no copy from its construction.
  auto answer = institute(bridge, {{"method", "appInfo"}, {"input", nullptr}});
  ASSERT_TRUE(answer.has_value()) << answer.error();
  // Comparing the dumped text also catches an extra key or a changed type, such as "false" in
  // quotes.
  EXPECT_EQ(answer->dump(), R"({"development":false,"migrated":false,"version":"1.0.0"})");
}

TEST_F(BridgeTest, NamesNotServedHereReachTheRouter) {
  auto state = make_state();
  (*lock_repository(*state))->session = Json{{"id", "u1"}, {"role", "owner"}};
  Bridge bridge(state, std::make_shared<PlainHost>());
  // Two of these differ from appInfo only in letter case, which shows that names are matched
  // exactly.
  for (const char* name : {"noSuchThing", "AppInfo", "appinfo"}) {
    auto answer = institute(bridge, {{"method", name}});
    ASSERT_FALSE(answer.has_value()) << name;
    EXPECT_EQ(answer.error(), "Unknown operation.") << name;
  }
}

TEST_F(BridgeTest, AFaultUnderTheRepositoryLockPoisonsItForGood) {
  auto state = make_state();
  Bridge bridge(state, std::make_shared<PlainHost>(), [](Repository&, const std::string& method, const Json&) -> OpResult {
    if (method == "explode") throw std::runtime_error("boom");
    return Json("fine");
  });
  EXPECT_EQ(institute(bridge, {{"method", "before"}}).value(), "fine");
  auto failed = institute(bridge, {{"method", "explode"}});
  ASSERT_FALSE(failed.has_value());
  EXPECT_NE(failed.error().find("panicked"), std::string::npos);
  EXPECT_NE(failed.error().find("boom"), std::string::npos);
  // No session was set, so a healthy state would answer appInfo with "Sign in to continue.";
  // getting this text instead shows the lock is tried before the session is looked at.
  for (const char* name : {"after", "appInfo", "completeInitialSetup"}) {
    auto answer = institute(bridge, {{"method", name}});
    ASSERT_FALSE(answer.has_value()) << name;
    EXPECT_EQ(answer.error(), "Application state is unavailable. Restart the app.") << name;
  }
}

TEST_F(BridgeTest, CallsInFlightTogetherEachGetTheirOwnAnswer) {
  Bridge bridge(make_state(), std::make_shared<PlainHost>(), [](Repository&, const std::string& method, const Json& input) {
    return OpResult(Json{{"method", method}, {"input", input}});
  });
  std::vector<std::future<OpResult>> answers;
  for (int i = 0; i < 32; ++i) {
    // A promise can be moved but not copied. The shared pointer lets the callback be copied and
    // keeps the promise alive until the answer is set.
    auto promise = std::make_shared<std::promise<OpResult>>();
    answers.push_back(promise->get_future());
    bridge.institute_call("op" + std::to_string(i), Json(i), [promise](OpResult r) { promise->set_value(std::move(r)); });
  }
  // Future i sits at index i, so answers may finish in any order: slot 7 must still hold "op7" and
  // 7.
  for (int i = 0; i < 32; ++i) {
    auto answer = answers[static_cast<std::size_t>(i)].get();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ((*answer)["method"], "op" + std::to_string(i));
    EXPECT_EQ((*answer)["input"], i);
  }
}

// A window whose requests can be made to fail, to see the title-bar command's answers.
class ScriptedWindow final : public WindowControl {
 public:
  bool maximized = false;
  bool resizable = true;
  bool fail_minimize = false;
  // Counts requests, which the maximized flag alone can't show.
  int maximize_calls = 0;
  std::expected<bool, std::string> is_maximized() override { return maximized; }
  std::expected<bool, std::string> is_resizable() override { return resizable; }
  std::expected<void, std::string> start_drag() override { return {}; }
  std::expected<void, std::string> minimize() override {
    if (fail_minimize) return std::unexpected(std::string("window is gone"));
    return {};
  }
  std::expected<void, std::string> maximize() override {
    ++maximize_calls;
    maximized = true;
    return {};
  }
  std::expected<void, std::string> unmaximize() override {
    maximized = false;
    return {};
  }
  std::expected<void, std::string> close() override { return {}; }
};

TEST(WindowChrome, Actions) {
  ScriptedWindow window;
  EXPECT_EQ(window_chrome(window, "status")->dump(), R"({"maximized":false,"resizable":true,"windows":true})");
  // The answer reports the window after the request, so two toggles give true and then false.
  EXPECT_EQ(window_chrome(window, "toggleMaximize")->dump(), R"({"maximized":true,"resizable":true,"windows":true})");
  EXPECT_EQ(window_chrome(window, "toggleMaximize")->dump(), R"({"maximized":false,"resizable":true,"windows":true})");
  EXPECT_EQ(window_chrome(window, "drag")->at("windows"), true);
  EXPECT_TRUE(window_chrome(window, "close")->is_null());
  // Matching is exact: "maximize" is a method of the window but not an action, and "close " fails
  // for its trailing space.
  for (const char* unknown : {"Status", "", "maximize", "close "}) {
    auto answer = window_chrome(window, unknown);
    ASSERT_FALSE(answer.has_value()) << unknown;
    EXPECT_EQ(answer.error(), "Unknown window action.");
  }
}

TEST(WindowChrome, ToggleLeavesAFixedSizeWindowAlone) {
  ScriptedWindow window;
  window.resizable = false;
  // Toggling a window that can't be resized is not an error; it answers the unchanged status.
  EXPECT_EQ(window_chrome(window, "toggleMaximize")->dump(), R"({"maximized":false,"resizable":false,"windows":true})");
  EXPECT_EQ(window.maximize_calls, 0);
}

TEST(WindowChrome, AFailedRequestAnswersItsText) {
  ScriptedWindow window;
  window.fail_minimize = true;
  auto answer = window_chrome(window, "minimize");
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error(), "window is gone");
}

}  // namespace
}  // namespace quill
