// Work done before the repository lock is taken answers exactly what the operation would have
// answered doing it itself: uploads, camera frames and PIN checks through the command bridge,
// the PIN's failure count and cool-down included.
#include "bridge/prepared_checks.h"

// qpdf's headers read this macro, so it has to be defined above the include that first brings them
// in. The value 4 leaves the old PointerHolder type out altogether.
#define POINTERHOLDER_TRANSITION 4
#include <gtest/gtest.h>


#include "bridge/bridge.h"
#include "core/prepared_work.h"
#include "db/settings.h"
#include "db/sql.h"
#include "security/crypto.h"
#include "setup.h"
#include "support/bridge_calls.h"
#include "support/temp_dir.h"
#include "support/upload_fixtures.h"
#include "uploads/image_fixtures.h"
#include "uploads/upload_checks.h"

namespace quill {
namespace {

using testing::PlainHost;

// Each test starts with its own data folder, a signed-in owner and the attendance PIN 482913. The
// lock taken in SetUp ends with SetUp, so the bridge calls of a test can take it themselves.
class PreparedChecks : public ::testing::Test {
 protected:
  void SetUp() override {
    state_ = testing::fresh_state(dir_.path());
    ASSERT_TRUE(state_);
    auto repository = lock_repository(*state_);
    sqlite3* db = (*repository)->db();
    ASSERT_TRUE(execute(db, "INSERT INTO users(id,name,email,password_salt,password_hash,role,created_at) "
                            "VALUES('owner','Owner','owner@example.com','','','owner','')"));
    (*repository)->session = Json{{"id", "owner"}, {"role", "owner"}, {"name", "Owner"}};
    // The PIN itself is not stored, only its scrypt key and the salt, both as lower-case hex. The
    // two settings belong together: a check must derive the key with this same salt.
    const auto salt = random_bytes(16);
    const auto key = scrypt_pin("482913", *salt);
    ASSERT_TRUE(set_setting(db, "attendance_pin_salt", hex_lower(*salt)));
    ASSERT_TRUE(set_setting(db, "attendance_pin_hash", hex_lower(*key)));
  }

  OpResult send(Bridge& bridge, const std::string& method, const Json& input) {
    return testing::institute_call_answer(bridge, method, input);
  }

  // Declared before the state so that it is destroyed after it, and the folder outlives the
  // database in it.
  testing::TempDir dir_;
  std::shared_ptr<AppState> state_;
};

TEST_F(PreparedChecks, PinChecksCountAndCoolDownAsBefore) {
  Bridge bridge(state_, std::make_shared<PlainHost>());
  const std::string wrong = "INVALID_PIN: The attendance PIN is incorrect.";
  const std::string cooling = "PIN_COOLDOWN: Too many attempts. Wait five minutes before retrying.";
  EXPECT_TRUE(send(bridge, "unlockWorkspace", {{"pin", "482913"}}).has_value());
  // The third attempt sends a two-digit PIN. It gets the same answer as a wrong six-digit one and
  // counts too, so five attempts leave a stored count of 5.
  for (int attempt = 1; attempt <= 5; ++attempt) {
    SCOPED_TRACE(attempt);
    EXPECT_EQ(send(bridge, "unlockWorkspace", {{"pin", attempt == 3 ? "12" : "000000"}}), error_result(wrong));
  }
  // Even the right PIN is refused during the cool-down, and this sixth call does not raise the
  // count.
  EXPECT_EQ(send(bridge, "unlockWorkspace", {{"pin", "482913"}}), error_result(cooling));
  auto repository = lock_repository(*state_);
  EXPECT_EQ(get_setting((*repository)->db(), "attendance_pin_failed").value(), std::optional<std::string>("5"));
}

TEST_F(PreparedChecks, UploadsAnswerAsWhenCheckedUnderTheLock) {
  Bridge bridge(state_, std::make_shared<PlainHost>());
  const Json good = {{"data", testing::base64(testing::png_of(testing::picture(40, 30)))}, {"name", "p.png"}};
  const Json bad = {{"data", testing::base64(testing::make_pdf(1))}, {"name", "p.pdf"}};
  auto added = send(bridge, "addStudent", {{"name", "Ann"}, {"photo", good}});
  ASSERT_TRUE(added.has_value()) << added.error();
  EXPECT_TRUE((*added)["photo_id"].is_string());
  EXPECT_EQ(send(bridge, "addStudent", {{"name", "Ben"}, {"photo", bad}}),
            error_result("INVALID_IMAGE: Choose a JPEG, PNG or WebP image."));
  // Prepared for one kind, asked for another: checked again for the kind asked.
  prepared_work().clear();
  prepare_upload_check(good, "pdf");
  EXPECT_TRUE(check_upload(good, "photo").has_value());
  // The picture is a valid photo but no PDF, so each answer shows which kind was really checked.
  auto as_proof = check_upload(good, "pdf");
  ASSERT_FALSE(as_proof.has_value());
  EXPECT_EQ(as_proof.error(), "INVALID_PDF: Choose a PDF document.");
  prepared_work().clear();
}

TEST(PreparedWork, AnswersOnlyForTheSameTagAndArgumentAndEndsWithItsScope) {
  int computed = 0;
  // The returned number tells how often the work was really done: the kept 42 leaves the counter
  // alone, so the next two misses give 1 and 2.
  auto compute = [&] { return ++computed; };
  {
    const PreparedWorkScope scope;
    prepared_work().put("a", "text", 42);
    EXPECT_EQ(prepared_or<int>("a", "text", compute), 42);
    EXPECT_EQ(prepared_or<int>("a", "other", compute), 1);
    EXPECT_EQ(prepared_or<int>("b", "text", compute), 2);
    // A kept value of another type is not taken.
    EXPECT_EQ(prepared_or<long>("a", "text", [] { return 7L; }), 7L);
  }
  EXPECT_EQ(prepared_work().find("a", "text"), nullptr);
}

}  // namespace
}  // namespace quill
