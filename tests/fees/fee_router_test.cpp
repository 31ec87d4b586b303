// The fee router's name matching, its two standing refusals and the fee owner gate.
#include <gtest/gtest.h>

#include "academic/class_fixture.h"
#include "academic/router.h"
#include "fees/owner.h"
#include "fees/router.h"

namespace quill::testing {
namespace {

// Calls the fee router and the fee owner check directly on the test repository, without the outer
// operation router, and compares the exact error texts. The attendance case goes through the
// academic router instead, because that is where those names are served. The owner case replaces
// the repository's session step by step, so each check there depends on the assignment just before
// it.
constexpr const char* kUnknown = "UNKNOWN_OPERATION: Unknown fee operation.";
constexpr const char* kForbidden = "FORBIDDEN: Only the owner can correct fees or backdate payments.";

class FeeRouter : public InstituteFixture {};

TEST_F(FeeRouter, NamesMatchExactlyAndCaseSensitively) {
  // Near misses of real names: changed case, a leading space, a missing or altered last letter and
  // a longer ending, besides the empty name.
  for (const char* name : {"feeaudit", "FeeAudit", "", "listHalls", "listChargez", "studentAttendancePages",
                           "studentattendance", " feeAudit", "setStudentFe"}) {
    auto answer = dispatch_fee_operation(repo(), name, Json::object());
    ASSERT_FALSE(answer.has_value()) << name;
    EXPECT_EQ(answer.error(), kUnknown) << name;
  }
}

TEST_F(FeeRouter, VoidingAndChargeEditsAlwaysRefuseAndTouchNothing) {
  EXPECT_EQ(dispatch_fee_operation(repo(), "voidPayment", Json{{"id", "payment-1"}}).error(),
            "VALIDATION: Payment voiding is no longer available.");
  // A null input gets the same answer, so the refusal does not depend on what was sent.
  EXPECT_EQ(dispatch_fee_operation(repo(), "voidPayment", nullptr).error(),
            "VALIDATION: Payment voiding is no longer available.");
  EXPECT_EQ(dispatch_fee_operation(repo(), "adjustCharge", Json{{"id", "charge-1"}, {"amountMinor", 5}}).error(),
            "VALIDATION: Existing monthly fees cannot be edited. Use a monthly fee offer.");
}

TEST_F(FeeRouter, TheTwoAttendanceHistoryNamesReachOneHandler) {
  const std::string student = add_student("Stella", "ABC");
  sql("INSERT INTO classes(id,name,created_at) VALUES('c1','Algebra','')");
  // Three days, 2026-01-01 to 2026-01-03, give the total of 3 expected below.
  for (int day = 1; day <= 3; ++day) {
    sql("INSERT INTO attendance VALUES(?,?,'c1',?,'')",
        {"a" + std::to_string(day), student, "2026-01-0" + std::to_string(day)});
  }
  const Json input{{"studentId", student}};
  // Served beside the other attendance operations, by the academic router.
  auto list = dispatch_academic(repo(), "studentAttendance", input);
  auto page = dispatch_academic(repo(), "studentAttendancePage", input);
  ASSERT_TRUE(list.has_value() && page.has_value());
  EXPECT_TRUE(list->is_array());
  // Comparing whole arrays also holds both names to the same row order.
  EXPECT_EQ((*page)["items"], *list);
  EXPECT_EQ((*page)["total"], 3);
  // A non-object input reads as absent members: the handler's own message, not the router's.
  EXPECT_EQ(dispatch_academic(repo(), "findStudentByCard", 42).error(), "VALIDATION: code is required.");
}

TEST_F(FeeRouter, OwnerGate) {
  EXPECT_TRUE(require_fee_owner(repo()).has_value());
  sign_in_as_staff();
  EXPECT_EQ(require_fee_owner(repo()).error(), kForbidden);
  // The id is the real owner's, but a role held in an array does not count as the role owner, even
  // when the array contains that word.
  repo().session = Json{{"id", owner_id_}, {"role", Json::array({"owner"})}};
  EXPECT_EQ(require_fee_owner(repo()).error(), kForbidden);
  // A session that is not an object must be refused as well, not read as an owner.
  repo().session = Json::array({"owner"});
  EXPECT_EQ(require_fee_owner(repo()).error(), kForbidden);
  repo().session.reset();
  EXPECT_EQ(require_fee_owner(repo()).error(), kForbidden);
}

}  // namespace
}  // namespace quill::testing
