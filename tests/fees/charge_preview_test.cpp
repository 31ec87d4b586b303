// A class's charges of one month previewed and issued by hand.
#include <gtest/gtest.h>

#include "fee_fixture.h"

namespace quill::testing {
namespace {

// Both students are enrolled from the current month, 2026-03, while requests default to 2026-04. A
// charge for that month therefore comes from the request and not from automatic billing.
class ChargePreviewTest : public FeeFixture {
 protected:
  void SetUp() override {
    // The override replaces the base version, so it has to be called here, before the helpers add
    // any rows.
    FeeFixture::SetUp();
    class_ = add_class("Physics", 2000);
    amaya_ = add_student("Amaya");
    bimal_ = add_student("Bimal");
    enroll(amaya_, class_, "2026-03");
    enroll(bimal_, class_, "2026-03");
  }
  // Only builds the request. The same body serves previewCharges and issueCharges, so a test can
  // preview exactly what it then issues.
  Json issue(std::vector<std::string> students, const std::string& month = "2026-04") {
    return {{"classId", class_}, {"month", month}, {"studentIds", students}};
  }

  std::string class_;
  std::string amaya_;
  std::string bimal_;
};

TEST_F(ChargePreviewTest, PreviewsWithoutWritingThenIssuesOncePerStudent) {
  // Amaya's id is sent three times but gives one row. existing_id is null because no charge has
  // been made for April.
  const Json preview = fee_ok("previewCharges", issue({amaya_, bimal_, amaya_, amaya_}));
  ASSERT_EQ(preview.size(), 2u);
  EXPECT_EQ(preview[0], (Json{{"amount_minor", 2000},
                              {"currency", "LKR"},
                              {"existing_id", nullptr},
                              {"student_id", amaya_},
                              {"student_name", "Amaya"}}));
  EXPECT_EQ(preview[1]["student_name"], "Bimal");
  EXPECT_EQ(count("fee_charges"), 0);

  // A repeated id counts neither as created nor as skipped: three ids give 2 and 0. Skipped means
  // that the charge already existed, as in the second call.
  EXPECT_EQ(fee_ok("issueCharges", issue({amaya_, bimal_, amaya_})), (Json{{"created", 2}, {"skipped", 0}}));
  EXPECT_EQ(count("fee_audit WHERE action='issue' AND reason='Standard monthly charge'"), 2);
  EXPECT_EQ(fee_ok("issueCharges", issue({amaya_, bimal_})), (Json{{"created", 0}, {"skipped", 2}}));
  EXPECT_EQ(count("fee_charges"), 2);
  EXPECT_TRUE(fee_ok("previewCharges", issue({amaya_}))[0]["existing_id"].is_string());

  // A month issued in advance is listed by the student's billing but not owed yet.
  const Json billing = fee_ok("studentBilling", {{"studentId", amaya_}});
  // March is charged automatically by this call and April was issued above. Only March is owed,
  // hence 2000.
  EXPECT_EQ(billing["months"].size(), 2u);
  EXPECT_EQ(billing["balances"], (Json{{"LKR", 2000}}));
}

TEST_F(ChargePreviewTest, AmountIsTheMonthsFeeNeverAChosenOne) {
  // The offer itself makes Amaya's April charge, at half of 2000, so one charge exists before
  // anything is issued.
  fee_ok("applyFeeOffer",
         {{"studentId", amaya_}, {"classId", class_}, {"month", "2026-04"}, {"reason", "Sibling"}, {"offer", "half"}});
  const Json preview = fee_ok("previewCharges", issue({amaya_}));
  EXPECT_EQ(preview[0]["amount_minor"], 1000);
  Json expected = issue({amaya_, bimal_});
  // 2000 is Bimal's fee but not Amaya's 1000. The request is refused as a whole, so Bimal gets no
  // charge either and the count stays at one.
  expected["amountMinor"] = 2000;
  EXPECT_EQ(fee_refused("issueCharges", expected),
            "VALIDATION: Existing monthly fees cannot be edited. Use a monthly fee offer.");
  EXPECT_EQ(count("fee_charges"), 1);
  EXPECT_EQ(fee_ok("issueCharges", issue({amaya_, bimal_})), (Json{{"created", 1}, {"skipped", 1}}));
}

TEST_F(ChargePreviewTest, RefusesTheWholeRequestForOneBadStudent) {
  const std::string unenrolled = add_student("Chamari");
  const std::string art = add_class("Art", -1, "");
  // The enrolment makes sure that the "no fee" case fails for want of a fee and not of an
  // enrolment.
  enroll(amaya_, art, "2026-03");
  // The limit applies to the ids as sent, before repeats are dropped: 5001 copies of one id are
  // refused, while 5000 copies pass below and give a single row.
  std::vector<std::string> too_many(5001, amaya_);
  struct Case {
    const char* name;
    Json input;
    const char* error;
  };
  // Where one student is at fault, a valid one comes first in the list, so a charge made before
  // the bad id was reached would show in the counts after the loop.
  const Case cases[] = {
      {"no input", nullptr, "VALIDATION: invalid type: null, expected struct Issue"},
      {"no students member", {{"classId", class_}, {"month", "2026-04"}}, "VALIDATION: missing field `studentIds`"},
      {"student id not text",
       {{"classId", class_}, {"month", "2026-04"}, {"studentIds", {1}}},
       "VALIDATION: invalid type: integer `1`, expected a string"},
      {"fractional amount",
       {{"classId", class_}, {"month", "2026-04"}, {"studentIds", {amaya_}}, {"amountMinor", 2.5}},
       "VALIDATION: invalid type: floating point `2.5`, expected i64"},
      {"bad month", issue({amaya_}, "2026-4"), "VALIDATION: Choose a valid month."},
      {"no students", issue({}), "VALIDATION: Select students."},
      {"too many", issue(too_many), "VALIDATION: Select students."},
      {"unknown student", issue({bimal_, "nobody"}), "NOT_FOUND: Record no longer exists."},
      {"not enrolled", issue({bimal_, unenrolled}), "VALIDATION: Student has no enrollment in this class."},
      {"no fee",
       {{"classId", art}, {"month", "2026-04"}, {"studentIds", {amaya_}}},
       "VALIDATION: Configure a class fee first."},
      {"unknown class",
       {{"classId", "nope"}, {"month", "2026-04"}, {"studentIds", {amaya_}}},
       "NOT_FOUND: Record no longer exists."},
  };
  for (const Case& c : cases) EXPECT_EQ(fee_refused("issueCharges", c.input), c.error) << c.name;
  EXPECT_EQ(count("fee_charges"), 0);
  EXPECT_EQ(count("fee_audit"), 0);
  // 5,000 ids are allowed.
  EXPECT_EQ(fee_ok("previewCharges", issue(std::vector<std::string>(5000, bimal_))).size(), 1u);
}

TEST_F(ChargePreviewTest, EndedEnrolmentsAndInactiveStudentsAreTheOwnersWithAReason) {
  const std::string former = add_student("Former");
  // The enrolment ended in February, so a charge for April lies outside it.
  enroll(former, class_, "2026-01", "2026-02");
  const std::string inactive = add_student("Inactive", false);
  enroll(inactive, class_, "2026-03");

  become_staff();
  for (const std::string& student : {former, inactive}) {
    // Amaya alone would be allowed, but one former or inactive student refuses the whole request
    // for staff, even with a reason.
    Json input = issue({amaya_, student});
    input["reason"] = "Catch-up";
    EXPECT_EQ(fee_refused("issueCharges", input), "FORBIDDEN: Only the owner can correct fees or backdate payments.");
  }
  // Active students need no reason; an empty one is stored as it was sent.
  Json plain = issue({amaya_});
  plain["reason"] = "";
  // One charge created, not skipped, also shows that the refused requests above left none for
  // Amaya.
  EXPECT_EQ(fee_ok("issueCharges", plain)["created"], 1);
  EXPECT_EQ(rows("SELECT reason FROM fee_audit")[0]["reason"], "");

  sign_in("owner@example.com");
  // The owner may charge a former student, but only with a reason.
  EXPECT_EQ(fee_refused("issueCharges", issue({former})), "VALIDATION: Reason is required.");
  Json corrected = issue({former, inactive});
  corrected["reason"] = "  Catch-up  ";
  EXPECT_EQ(fee_ok("issueCharges", corrected), (Json{{"created", 2}, {"skipped", 0}}));
  // The reason is stored with its outer spaces, once for each of the two charges.
  EXPECT_EQ(count("fee_audit WHERE reason='  Catch-up  '"), 2);
}

}  // namespace
}  // namespace quill::testing
