// Monthly fee offers and a student's own monthly fee.
#include <gtest/gtest.h>

#include "fee_fixture.h"
#include "fees/concessions.h"

namespace quill::testing {
namespace {

// Checks how a discount becomes an amount, then how offers and a student's own fee change what is
// stored. Offer cases work on one enrolment from 2026-03 at 2000, and read the charge, its audit
// rows and the billing after each call. Own-fee cases build their own classes and follow the order
// in which due months are charged and the new rate is written. Charges and rates carry over
// between the calls of a case, so later expectations rest on earlier ones.
TEST(OfferAmount, RoundsUpToAWholeMinorUnit) {
  // Half of 3 is 1.5, which goes up to 2.
  EXPECT_EQ(offer_amount(3, 5000), 2);
  EXPECT_EQ(offer_amount(1999, 1000), 1800);
  // 6667 of 10000 parts of 2000 are 1333.4, so 1334 is charged.
  EXPECT_EQ(offer_amount(2000, 3333), 1334);
  EXPECT_EQ(offer_amount(2000, 10000), 0);
  EXPECT_EQ(offer_amount(2000, 0), 2000);
  // Multiplying before dividing gives 9,999,000,000,000,000 here, far beyond 32 bits, and the
  // answer must still be exact.
  EXPECT_EQ(offer_amount(1'000'000'000'000, 1), 999'900'000'000);
}

class OfferTest : public EnrolledStudentFixture {
 protected:
  OfferTest() : EnrolledStudentFixture(2000) {}
  // Fills in the enrolment's ids and the month. A reason is added only when the case gives none,
  // so a blank one still reaches the handler.
  Json offer(Json terms, const std::string& month = "2026-03") {
    terms["studentId"] = student_;
    terms["classId"] = class_;
    terms["month"] = month;
    if (!terms.contains("reason")) terms["reason"] = "Scholarship";
    return terms;
  }
  // The condition travels inside the table text, so only offer rows are counted and issue rows
  // stay out.
  long long offer_audits() { return count("fee_audit WHERE action='offer'"); }
};

TEST_F(OfferTest, OffersOnlyGrowAndAreComputedFromTheFullFee) {
  // The charge is created on the way, with its own issue row.
  Json half = fee_ok("applyFeeOffer", offer({{"offer", "half"}}));
  EXPECT_EQ(half["amount_minor"], 1000);
  EXPECT_EQ(half["original_amount_minor"], 2000);
  EXPECT_EQ(half["discount_basis_points"], 5000);
  EXPECT_EQ(half["concession"], "half");
  EXPECT_EQ(half["paid_minor"], 0);
  EXPECT_EQ(count("fee_audit WHERE action='issue'"), 1);
  EXPECT_EQ(offer_audits(), 1);

  // The same offer again changes nothing and writes nothing.
  EXPECT_EQ(fee_ok("applyFeeOffer", offer({{"discountBasisPoints", 5000}})), half);
  EXPECT_EQ(offer_audits(), 1);

  // The discount is taken from the original 2000, not from the 1000 left by the first offer, and
  // 10000 basis points earn the word free.
  const Json free = fee_ok("applyFeeOffer", offer({{"discountBasisPoints", 10000}}));
  EXPECT_EQ(free["amount_minor"], 0);
  EXPECT_EQ(free["original_amount_minor"], 2000);
  EXPECT_EQ(free["concession"], "free");
  const Json billing = fee_ok("studentBilling", {{"studentId", student_}});
  EXPECT_EQ(billing["months"][0]["status"], "Waived");
  EXPECT_EQ(billing["months"][0]["overdue"], false);

  // A quarter off would raise the amount from 0 back to 1500, which counts as reducing the offer.
  EXPECT_EQ(fee_refused("applyFeeOffer", offer({{"discountBasisPoints", 2500}})),
            "CONFLICT: An existing offer cannot be reduced.");
  EXPECT_EQ(fee_refused("applyFeeOffer", offer({{"discountBasisPoints", 0}})),
            "CONFLICT: An existing offer cannot be reduced.");
  EXPECT_EQ(fee_ok("listCharges", Json::object())[0]["amount_minor"], 0);
  // One row for half and one for free; the repeat and both refusals added none.
  EXPECT_EQ(offer_audits(), 2);
}

TEST_F(OfferTest, PercentageOffersRoundUpAndCarryNoWord) {
  const Json third = fee_ok("applyFeeOffer", offer({{"discountBasisPoints", 3333}}));
  EXPECT_EQ(third["amount_minor"], 1334);
  // Only a discount that equals a named offer gets a word; 3333 matches neither half nor free.
  EXPECT_TRUE(third["concession"].is_null());
  EXPECT_EQ(third["discount_basis_points"], 3333);
  // A smaller share that rounds to the same amount replaces it.
  const Json same = fee_ok("applyFeeOffer", offer({{"discountBasisPoints", 3332}}));
  EXPECT_EQ(same["amount_minor"], 1334);
  EXPECT_EQ(same["discount_basis_points"], 3332);
}

TEST_F(OfferTest, NeverBelowWhatWasPaid) {
  // Billing first creates the March charge; without it charge_id would find nothing and answer an
  // empty id.
  fee_ok("studentBilling", {{"studentId", student_}});
  fee_ok("recordPayment", {{"chargeId", charge_id(student_, class_, "2026-03")},
                           {"requestId", "p"},
                           {"amountMinor", 2000},
                           {"method", "cash"}});
  // Half would bring the fee to 1000 while 2000 is already paid.
  EXPECT_EQ(fee_refused("applyFeeOffer", offer({{"offer", "half"}})),
            "CONFLICT: An offer cannot reduce the fee below money already collected.");
  EXPECT_EQ(offer_audits(), 0);
  EXPECT_EQ(fee_ok("listCharges", Json::object())[0]["amount_minor"], 2000);
  // Taking nothing off a paid month is still allowed.
  EXPECT_EQ(fee_ok("applyFeeOffer", offer({{"discountBasisPoints", 0}}))["amount_minor"], 2000);
}

TEST_F(OfferTest, RefusesBadTermsBeforeTouchingTheDatabase) {
  struct Case {
    const char* name;
    Json terms;
    const char* error;
  };
  // Where both members are present, discountBasisPoints decides, even when it is null: the valid
  // word beside it does not rescue the offer. The last case fails because the enrolment starts in
  // 2026-03.
  const Case cases[] = {
      {"too much", offer({{"discountBasisPoints", 10001}, {"offer", "free"}}),
       "VALIDATION: Discount must be between 0 and 100 percent."},
      {"negative", offer({{"discountBasisPoints", -1}}), "VALIDATION: Discount must be between 0 and 100 percent."},
      {"fraction", offer({{"discountBasisPoints", 12.5}}), "VALIDATION: Discount must be between 0 and 100 percent."},
      {"null", offer({{"discountBasisPoints", nullptr}, {"offer", "half"}}),
       "VALIDATION: Discount must be between 0 and 100 percent."},
      {"no terms", offer(Json::object()), "VALIDATION: Enter a discount percentage."},
      {"capital word", offer({{"offer", "HALF"}}), "VALIDATION: Enter a discount percentage."},
      {"no reason", offer({{"offer", "half"}, {"reason", " "}}), "VALIDATION: Reason is required."},
      {"bad month", offer({{"offer", "half"}}, "2026-3"), "VALIDATION: Choose a valid month."},
      {"outside the enrolment", offer({{"offer", "half"}}, "2026-02"),
       "VALIDATION: This month is outside the enrollment period."},
  };
  for (const Case& c : cases) EXPECT_EQ(fee_refused("applyFeeOffer", c.terms), c.error) << c.name;
  // March could be billed for this student, so a charge made before a check failed would show up
  // here.
  EXPECT_EQ(count("fee_charges"), 0);
}

TEST_F(OfferTest, UnknownFeeIsGivenWithTheOfferInOneStep) {
  // A negative fee stores no class rate, and the empty currency is stored as null, so the month
  // has no known fee.
  const std::string art = add_class("Art", -1, "");
  enroll(student_, art, "2026-03");
  Json terms = {
      {"studentId", student_}, {"classId", art}, {"month", "2026-03"}, {"reason", "Free term"}, {"offer", "free"}};
  EXPECT_EQ(fee_refused("applyFeeOffer", terms), "VALIDATION: Enter the full monthly fee.");
  // This is the full fee before the discount: 1500 is kept as the original amount while the free
  // offer brings the charge to 0.
  terms["monthlyFeeMinor"] = 1500;
  terms["currency"] = "LKR";

  // Staff may apply offers.
  become_staff();
  const Json charge = fee_ok("applyFeeOffer", terms);
  EXPECT_EQ(charge["amount_minor"], 0);
  EXPECT_EQ(charge["original_amount_minor"], 1500);
  EXPECT_EQ(count("fee_audit WHERE action='issue'"), 1);
  EXPECT_EQ(count("fee_audit WHERE action='offer'"), 1);

  exec("UPDATE fee_charges SET cancelled=1");
  // Half would also raise the amount from 0 to 750, yet the answer names the cancellation, so that
  // check comes first.
  terms["offer"] = "half";
  EXPECT_EQ(fee_refused("applyFeeOffer", terms), "CONFLICT: This charge is cancelled.");
}

// ---- a student's own monthly fee ----

class StudentFeeTest : public FeeFixture {
 protected:
  // An empty reason leaves the member out altogether, which is how the cases send a request
  // without one.
  Json fee_input(const std::string& student, const std::string& klass, const std::string& month, std::int64_t amount,
                 const std::string& reason = "") {
    Json input = {
        {"studentId", student}, {"classId", klass}, {"month", month}, {"amountMinor", amount}, {"currency", "LKR"}};
    if (!reason.empty()) input["reason"] = reason;
    return input;
  }
  // Class rates have a null student_id and so stay out. Ordering by month lets the cases compare
  // against a fixed array.
  Json rates_of(const std::string& student) {
    return rows("SELECT effective_month,amount_minor FROM fee_rates WHERE student_id=? ORDER BY effective_month",
                {student});
  }
};

TEST_F(StudentFeeTest, FirstFeeByAnyoneTakesEffectInTheMonthAsked) {
  const std::string student = add_student("Amaya");
  const std::string art = add_class("Art", -1, "");
  enroll(student, art, "2026-01");
  become_staff();
  EXPECT_EQ(fee_ok("setStudentFee", fee_input(student, art, "2026-02", 1200)), true);
  EXPECT_EQ(rates_of(student), (Json::array({{{"amount_minor", 1200}, {"effective_month", "2026-02"}}})));
  // No reason was sent, so the first fee is recorded with a standard one.
  EXPECT_EQ(rows("SELECT reason FROM fee_rate_audit")[0]["reason"], "Initial student monthly fee");
  // The months already due were billed before the rate was written: none had a fee then.
  EXPECT_EQ(count("fee_charges"), 0);
  // The next read bills February and March at the new fee; January stays virtual.
  EXPECT_EQ(fee_ok("studentBilling", {{"studentId", student}})["unknown_months"], 1);
  EXPECT_EQ(count("fee_charges"), 2);

  // Any further change is a correction: the owner's, with a reason, from the next billing month.
  EXPECT_EQ(fee_refused("setStudentFee", fee_input(student, art, "2026-01", 1000, "Typo")),
            "FORBIDDEN: Only the owner can correct fees or backdate payments.");
  sign_in("owner@example.com");
  EXPECT_EQ(fee_refused("setStudentFee", fee_input(student, art, "2026-01", 1000)), "VALIDATION: Reason is required.");
  EXPECT_EQ(fee_ok("setStudentFee", fee_input(student, art, "2026-01", 1000, "Typo")), true);
  // January was asked for, but the correction starts in 2026-04, the month after the clock's
  // 2026-03. The February rate stays in place, so months already due keep their fee.
  EXPECT_EQ(rates_of(student), (Json::array({{{"amount_minor", 1200}, {"effective_month", "2026-02"}},
                                             {{"amount_minor", 1000}, {"effective_month", "2026-04"}}})));
}

TEST_F(StudentFeeTest, ChangingAKnownFeeBillsTheDueMonthsAtTheOldFeeFirst) {
  const std::string student = add_student("Amaya");
  const std::string physics = add_class("Physics", 2000);
  enroll(student, physics, "2026-02");
  become_staff();
  EXPECT_EQ(fee_refused("setStudentFee", fee_input(student, physics, "2026-03", 1500, "Discount")),
            "FORBIDDEN: Only the owner can correct fees or backdate payments.");
  // The refusal comes before the due months are billed, so staff leave no charges behind.
  EXPECT_EQ(count("fee_charges"), 0);

  sign_in("owner@example.com");
  EXPECT_EQ(fee_ok("setStudentFee", fee_input(student, physics, "2026-03", 1500, "Discount")), true);
  // February and March are charged at the class's 2000 before the 1500 is written; in the other
  // order a due month could pick up the new fee.
  EXPECT_EQ(
      rows("SELECT month,amount_minor FROM fee_charges ORDER BY month"),
      (Json::array({{{"amount_minor", 2000}, {"month", "2026-02"}}, {{"amount_minor", 2000}, {"month", "2026-03"}}})));
  EXPECT_EQ(rates_of(student), (Json::array({{{"amount_minor", 1500}, {"effective_month", "2026-04"}}})));
  EXPECT_EQ(rows("SELECT reason FROM fee_rate_audit")[0]["reason"], "Discount");
}

TEST_F(StudentFeeTest, BackdatingAndBadInput) {
  const std::string student = add_student("Amaya");
  const std::string art = add_class("Art", -1, "");
  // The enrolment begins before the fixture's billing start of 2026-01, which makes a month such
  // as 2025-11 possible to ask for.
  enroll(student, art, "2025-10");
  // Before the billing start, with no fee known: treated as a correction.
  EXPECT_EQ(fee_refused("setStudentFee", fee_input(student, art, "2025-11", 900)), "VALIDATION: Reason is required.");
  EXPECT_EQ(fee_ok("setStudentFee", fee_input(student, art, "2025-11", 900, "Old fee")), true);
  EXPECT_EQ(rates_of(student)[0]["effective_month"], "2026-04");

  Json input = fee_input(student, art, "2026-03", 100);
  struct Case {
    const char* member;
    Json value;
    const char* error;
  };
  // Each case spoils one member of a valid request. Currency codes are case sensitive, and a null
  // currency reads as a missing one rather than an invalid one.
  const Case cases[] = {
      {"studentId", "", "VALIDATION: studentId is required."},
      {"month", "2026-3", "VALIDATION: Choose a valid month."},
      {"classId", "other", "VALIDATION: Student has no enrollment in this class."},
      {"amountMinor", 1.5, "VALIDATION: Invalid amount."},
      {"amountMinor", -1, "VALIDATION: Invalid amount."},
      {"currency", "lkr", "VALIDATION: Choose a valid currency."},
      {"currency", nullptr, "VALIDATION: currency is required."},
  };
  for (const Case& c : cases) {
    Json changed = input;
    // The student already has a fee by now, so a change needs a reason; giving one keeps that
    // refusal from hiding the error under test.
    changed["reason"] = "Any";
    changed[c.member] = c.value;
    EXPECT_EQ(fee_refused("setStudentFee", changed), c.error) << c.member;
  }
}

}  // namespace
}  // namespace quill::testing
