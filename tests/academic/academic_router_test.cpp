// Every academic name reaches its handler; anything else is refused with the router's own text.
#include <gtest/gtest.h>

#include "academic/records_fixture.h"
#include "academic/router.h"
#include "app_state.h"
#include "core/reply_text.h"
#include "security/owner_gate.h"
#include "support/page_reply.h"

namespace quill {
namespace {

// Sends names to the academic router and compares the complete reply, so a reply in a handler's
// own words proves that the name was routed there. The tests feed each handler an input it refuses
// or does not need, which keeps the tables free of valid records. Requests go in two ways: through
// the fixture's call, where the signed-in user's role counts, or through direct, which hands the
// router only a locked repository, a name and an input. The last test skips the academic router
// and asks the hall and receipt routers themselves.
constexpr const char* kUnknown = "UNKNOWN_OPERATION: Unknown academic operation.";
// Compared in full, so a rewording of the owner refusal must be repeated here.
constexpr const char* kOwnerOnly = "Only the owner can change institute settings.";

// GoogleTest builds a new fixture object for every test, so no test may count on a sign-in done by
// another.
class AcademicRouterTest : public testing::RecordsFixture {
 protected:
  // Straight to the academic router, the way the operation router hands a name over.
  OpResult direct(const std::string& method, const Json& input = nullptr) {
    // Held in a local so that the lock lasts until the dispatch has returned. A test that already
    // holds the repository must call the dispatch functions itself, because this would lock a
    // second time.
    auto repository = lock_repository(*state_);
    return dispatch_academic(**repository, method, input);
  }
};

// The answer's value as the page reads it: lists come as text already written.
OpResult read_back(const OpResult& answer) {
  // A refusal has no value to convert, so it is passed on as it is and can still be compared with
  // error_result.
  if (!answer) return answer;
  return testing::page_value(*answer);
}

TEST_F(AcademicRouterTest, ServedNamesReachTheirHandlersWithTheInputUnchanged) {
  // A number as input: each handler answers in its own words, so the route is visible.
  struct Case {
    const char* method;
    // Holds either a refusal or a JSON value, so both kinds of outcome fit in one table.
    OpResult answer;
  };
  // Rows that expect empty lists or zero counts need a fixture without records. The rows that
  // would change something are refused, so they leave nothing behind for later rows. Rows with the
  // same text, such as enroll and unenroll, show only which input type was expected.
  const std::vector<Case> cases = {
      {"enroll", error_result("VALIDATION: invalid type: integer `7`, expected struct EnrollmentInput")},
      {"unenroll", error_result("VALIDATION: invalid type: integer `7`, expected struct EnrollmentInput")},
      {"addStudent", error_result("VALIDATION: invalid type: integer `7`, expected struct StudentInput")},
      {"updateStudent", error_result("VALIDATION: invalid type: integer `7`, expected struct StudentInput")},
      {"addTeacher", error_result("VALIDATION: invalid type: integer `7`, expected struct TeacherInput")},
      {"updateTeacher", error_result("VALIDATION: invalid type: integer `7`, expected struct TeacherInput")},
      {"addSubject", error_result("VALIDATION: invalid type: integer `7`, expected struct SubjectInput")},
      {"updateSubject", error_result("VALIDATION: invalid type: integer `7`, expected struct SubjectInput")},
      {"setStudentActive", error_result("VALIDATION: invalid type: integer `7`, expected struct StatusInput")},
      {"setTeacherActive", error_result("VALIDATION: invalid type: integer `7`, expected struct StatusInput")},
      {"setTeacherSubjects", error_result("VALIDATION: invalid type: integer `7`, expected struct SubjectsInput")},
      {"listStudents", Json::array()},
      {"listTeachers", Json::array()},
      {"listSubjects", Json::array()},
      {"listEnrollments", Json::array()},
      {"listHalls", Json::array()},
      {"saveHall", error_result("VALIDATION: Hall name is required.")},
      {"setHallActive", error_result("NOT_FOUND: Record no longer exists.")},
      {"getAttachment", error_result("NOT_FOUND: Record no longer exists.")},
      {"subjectDetails", error_result("Subject ID is required.")},
      {"queryDirectory", error_result("VALIDATION: Unknown directory.")},
      {"attachmentStorage", Json{{"bytes", 0}, {"count", 0}}},
      {"attendancePinStatus", Json{{"configured", false}, {"retryAfter", ""}}},
      {"academicCapabilities", Json{{"attendanceWindows", true}}},
  };
  for (const Case& c : cases) {
    // Adds the name to a failure message; without it, every row would fail at the same line with
    // nothing to tell them apart.
    SCOPED_TRACE(c.method);
    EXPECT_EQ(read_back(call(c.method, 7)), c.answer);
  }
  // The PIN set-up is reached too: it refuses the missing password in its own words.
  auto pin = call("configureAttendancePin", 7);
  // Stops the test here on success, since the next line reads an error that would not exist.
  ASSERT_FALSE(pin.has_value());
  EXPECT_NE(pin.error(), kUnknown);
}

TEST_F(AcademicRouterTest, NamesAreMatchedExactly) {
  // These names differ from served ones in case, by a space or by a letter. As a const char*, the
  // last one ends at its NUL, so the router receives "listStudent".
  for (const char* name : {"liststudents", " listStudents", "listStudents ", "ListStudents", "enrol", "x",
                           "configureAttendancePins", "", "listStudent\0s"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(direct(name), error_result(kUnknown));
  }
  // The explicit length 7 keeps the NUL as a seventh character. A comparison that stopped at the
  // NUL would take this for "enroll".
  EXPECT_EQ(direct(std::string("enroll\0", 7)), error_result(kUnknown));
  // Five characters, one fewer than "enroll", the shortest name served in these tests.
  EXPECT_EQ(direct("abcde"), error_result(kUnknown));
  // Twenty-three characters, one more than "configureAttendancePin", the longest name served in
  // these tests.
  EXPECT_EQ(direct(std::string(23, 'a')), error_result(kUnknown));
}

TEST_F(AcademicRouterTest, TheCapabilityQueryIgnoresItsInput) {
  // One input of each shape: null, number, string, array and object.
  for (const Json& input : {Json(nullptr), Json(3), Json("x"), Json::array(), Json{{"a", 1}}}) {
    EXPECT_EQ(direct("academicCapabilities", input), OpResult(Json{{"attendanceWindows", true}}));
  }
}

TEST_F(AcademicRouterTest, ClassAndAttendanceNamesReachTheirHandlers) {
  const std::vector<std::pair<const char*, Json>> served = {
      {"listClasses", Json::array()},
      {"attendanceFor", Json::array()},
  };
  for (const auto& [name, answer] : served) {
    SCOPED_TRACE(name);
    // Compared without read_back, so these handlers must answer with the JSON array itself.
    EXPECT_EQ(direct(name, Json("2026-01-05")), OpResult(answer));
  }
  // An empty object has the right shape but no fields, so a handler gets as far as naming the
  // first thing it misses. Changing the order of its checks can change the text expected here.
  const std::vector<std::pair<const char*, const char*>> refused = {
      {"checkIn", "PIN_NOT_CONFIGURED: Ask the owner to configure an attendance PIN."},
      {"addClass", "VALIDATION: missing field `name`"},
      {"updateClass", "VALIDATION: missing field `name`"},
      {"checkInCamera", "VALIDATION: A captured frame is required."},
      {"assignInstructor", "VALIDATION: missing field `classId`"},
      {"attendanceStatus", "VALIDATION: missing field `classId`"},
      {"setAttendancePolicy", "VALIDATION: missing field `classId`"},
      {"voidPayment", "VALIDATION: Payment voiding is no longer available."},
      {"adjustCharge", "VALIDATION: Existing monthly fees cannot be edited. Use a monthly fee offer."},
      {"findStudentByCard", "VALIDATION: code is required."},
      {"studentAttendance", "VALIDATION: studentId is required."},
      {"studentAttendancePage", "VALIDATION: studentId is required."},
  };
  for (const auto& [name, answer] : refused) {
    SCOPED_TRACE(name);
    EXPECT_EQ(direct(name, Json::object()), error_result(answer));
  }
  // A date given inside an object is no date.
  EXPECT_EQ(direct("attendanceFor", Json{{"date", "2026-01-05"}}), error_result("VALIDATION: Invalid date."));
}

TEST_F(AcademicRouterTest, FeeNamesReachTheirHandlers) {
  // An empty object as input: each fee handler answers in its own words.
  const std::vector<std::pair<const char*, OpResult>> cases = {
      {"feeAudit", error_result("VALIDATION: studentId is required.")},
      {"getReceipt", error_result("VALIDATION: id is required.")},
      {"billingDues", Json::array()},
      {"listCharges", Json::array()},
      {"issueCharges", error_result("VALIDATION: missing field `classId`")},
      {"listPayments", Json::array()},
      {"setStudentFee", error_result("VALIDATION: studentId is required.")},
      {"applyFeeOffer", error_result("VALIDATION: studentId is required.")},
      {"recordPayment", error_result("VALIDATION: missing field `chargeId`")},
      {"studentBilling", error_result("VALIDATION: studentId is required.")},
      {"previewCharges", error_result("VALIDATION: missing field `classId`")},
      {"recordMonthlyPayment", error_result("VALIDATION: studentId is required.")},
  };
  for (const auto& [name, answer] : cases) {
    SCOPED_TRACE(name);
    // The list answers are again compared as they come, without read_back.
    EXPECT_EQ(direct(name, Json::object()), answer);
  }
}

TEST_F(AcademicRouterTest, ReceiptNamesReachTheirHandlers) {
  EXPECT_EQ(direct("lookupReceipt", Json::object()), error_result("VALIDATION: Receipt code is required."));
  EXPECT_EQ(direct("saveReceiptDesign", Json::object()), error_result("VALIDATION: instituteName is required."));
  // The design load reads no input.
  auto design = direct("getReceiptDesign", 7);
  // The value is dereferenced next, which is allowed only when there is one.
  ASSERT_TRUE(design.has_value());
  // No design has been stored at this point, since the save above was refused, and the version is
  // then 0.
  EXPECT_EQ((*design)["version"], 0);
  // Taken only after the last use of direct, which needs the lock for itself.
  auto repository = lock_repository(*state_);
  // One letter more than the served "lookupReceipt". The receipt router refuses it with its own
  // text, not with kUnknown.
  EXPECT_EQ(dispatch_receipt_operation(**repository, "lookupReceipts", Json::object()),
            error_result("UNKNOWN_OPERATION: Unknown receipt operation."));
}

TEST_F(AcademicRouterTest, OwnerOnlyNamesRefuseStaffBeforeAnythingIsDone) {
  // The account is added before the sign-in that uses it.
  add_staff();
  sign_in("staff@example.com");
  for (const char* name : {"attachmentStorage", "getReceiptDesign", "saveReceiptDesign"}) {
    SCOPED_TRACE(name);
    // The empty object would also fail the input check: saveReceiptDesign would answer
    // "instituteName is required". Getting the owner text instead shows that the role is checked
    // first.
    EXPECT_EQ(call(name, Json::object()), error_result(kOwnerOnly));
  }
  // The receipt look-up has no role check: it goes past the owner gate.
  EXPECT_EQ(call("lookupReceipt", Json::object()), error_result("VALIDATION: Receipt code is required."));
  // Everything else is open to staff.
  EXPECT_EQ(read_back(call("listStudents")), OpResult(Json::array()));
  EXPECT_EQ(call("academicCapabilities"), OpResult(Json{{"attendanceWindows", true}}));
}

TEST_F(AcademicRouterTest, TheSubRoutersRefuseNamesNotTheirOwn) {
  // One lock serves all three dispatches below, so none of them may go through direct.
  auto repository = lock_repository(*state_);
  // The academic router serves this name, but the hall router must still refuse it.
  EXPECT_EQ(dispatch_hall_operation(**repository, "listStudents", nullptr),
            error_result("UNKNOWN_OPERATION: Unknown hall operation."));
  EXPECT_EQ(dispatch_receipt_operation(**repository, "listHalls", nullptr),
            error_result("UNKNOWN_OPERATION: Unknown receipt operation."));
  // The counterpart to the refusals: the hall router does answer a name of its own, so it does not
  // simply refuse everything.
  EXPECT_EQ(read_back(dispatch_hall_operation(**repository, "listHalls", nullptr)), OpResult(Json::array()));
}

}  // namespace
}  // namespace quill
