// Payments once per request, the payment checks, the stored receipt, the monthly payment in one
// step, and a payment killed half-way.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fee_fixture.h"
#include "fees/fee_inputs.h"
#include "setup.h"

namespace quill::testing {
namespace {

using namespace std::chrono_literals;

// Drives the fee operations recordPayment, recordMonthlyPayment and listPayments against a real
// database and checks both the answers and the rows left behind. SetUp bills one enrolled student
// for March 2026 at 5000 minor units, and the tests start from a valid input built by payment() or
// monthly() and change a member or two. The clock stands at 2026-03-04 until a test moves it, so
// the dates in the inputs are read against that day. A derived fixture repeats a payment in child
// processes killed at successive SQL statements, to show that a payment is stored whole or not at
// all.
class PaymentTest : public EnrolledStudentFixture {
 protected:
  // 5000 is the monthly fee in minor units; the balances expected below are worked out from it,
  // such as 5000 - 3000 = 2000.
  PaymentTest() : EnrolledStudentFixture(5000) {}
  void SetUp() override {
    EnrolledStudentFixture::SetUp();
    // Billing runs before the lookup on the next line, because charge_id needs the March charge to
    // exist already.
    fee_ok("studentBilling", {{"studentId", student_}});
    charge_ = charge_id(student_, class_, "2026-03");
  }
  // A valid cash payment against the March charge. Tests that call it twice without a request
  // identifier send the same request, so a second payment needs an identifier of its own.
  Json payment(std::int64_t amount, const std::string& request_id = "req-1") {
    return {{"chargeId", charge_}, {"requestId", request_id}, {"amountMinor", amount}, {"method", "cash"}};
  }
  // Names the month by student, class and month instead of by charge, and pays the full 5000. It
  // leaves out monthlyFeeMinor, which is accepted as long as a fee is already set for the class.
  Json monthly(const std::string& request_id = "month-1") {
    return {{"studentId", student_},   {"classId", class_},   {"month", "2026-03"},
            {"requestId", request_id}, {"amountMinor", 5000}, {"method", "bank"}};
  }

  std::string charge_;
};

// The second call is compared with the whole first receipt, not just its id, so a receipt rebuilt
// from current data would fail here as soon as one member differed.
TEST_F(PaymentTest, SameRequestAnswersTheStoredReceiptAndPaysOnce) {
  const Json first = fee_ok("recordPayment", payment(3000));
  EXPECT_EQ(
      first["receipt_number"], "R-" + [&] {
        // The receipt number is "R-" followed by the payment id in upper case. The cast to
        // unsigned char is needed because std::toupper is undefined for negative char values.
        std::string upper = first["id"].get<std::string>();
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return upper;
      }());
  EXPECT_EQ(first["remaining_minor"], 2000);
  EXPECT_EQ(first["total_paid_minor"], 3000);
  EXPECT_EQ(first["original_fee_minor"], 5000);
  EXPECT_EQ(first["discount_minor"], 0);
  EXPECT_EQ(first["final_fee_minor"], 5000);
  EXPECT_EQ(first["collector"], "Olivia Owner");
  EXPECT_EQ(first["voided"], 0);
  EXPECT_EQ(first["late"], false);
  EXPECT_EQ(first["received_on"], "2026-03-04");

  // The same members sent in another order are the same request: the payload text is canonical.
  const std::string reordered =
      R"({"method":"cash","amountMinor":3000,"requestId":"req-1","chargeId":")" + charge_ + "\"}";
  // A day passes before the retry, so a new payment would be received on 2026-03-05. Equality with
  // the first receipt shows that the stored one is answered.
  clock_->advance(24h);
  EXPECT_EQ(fee_ok("recordPayment", Json::parse(reordered)), first);
  EXPECT_EQ(count("fee_payments"), 1);
  // The replay must not leave a second audit row either, since the audit counts payments and not
  // calls.
  EXPECT_EQ(count("fee_audit WHERE action='payment'"), 1);

  // The same identifier with other content is refused, and writes nothing.
  for (const Json& changed : {payment(2999),
                              [&] {
                                Json p = payment(3000);
                                p["note"] = "x";
                                return p;
                              }(),
                              [&] {
                                Json p = payment(3000);
                                // An empty reference is not the same as an absent one: it changes
                                // the payload, so the request counts as different even though it
                                // says nothing new.
                                p["reference"] = "";
                                return p;
                              }()}) {
    // A difference of one minor unit, an extra note and an empty reference all get the same
    // conflict, so the comparison covers the payload and not only the amount.
    EXPECT_EQ(fee_refused("recordPayment", changed), "CONFLICT: Payment request already used.");
  }
  EXPECT_EQ(count("fee_payments"), 1);
  // A request identifier is used exactly as received: with blanks around it, it is another request.
  EXPECT_EQ(fee_ok("recordPayment", payment(1000, " req-1 "))["remaining_minor"], 1000);
  // The blanks must survive in the stored row, because a later retry is matched on the identifier
  // as it was sent.
  EXPECT_EQ(rows("SELECT request_id FROM fee_payments WHERE amount_minor=1000")[0]["request_id"], " req-1 ");
}

TEST_F(PaymentTest, ReplayComesBeforeEveryOtherCheck) {
  const Json first = fee_ok("recordPayment", payment(5000));
  // Fully paid now, and a day later: the same request still answers its receipt.
  clock_->advance(48h);
  // The balance is now 0, so a balance check made first would refuse this 5000 as an overpayment.
  // Finding the stored request has to come before it.
  EXPECT_EQ(fee_ok("recordPayment", payment(5000))["id"], first["id"]);
}

// Each row spoils one member of a valid 1000 payment, so the message can be tied to that member.
// The order of checks between several faults is covered by a later test.
TEST_F(PaymentTest, RefusesWhatCannotBePaid) {
  struct Case {
    const char* name;
    Json input;
    const char* error;
  };
  // The request identifier comes from the key, so the rows that change amountMinor share
  // "case-amountMinor". That causes no conflict because refused payments are not stored. For the
  // key requestId, the value replaces the identifier itself.
  auto with = [&](const char* key, Json value) {
    Json p = payment(1000, std::string("case-") + key);
    p[key] = std::move(value);
    return p;
  };
  // Removes the member altogether, which gives a "missing field" answer, whereas a member present
  // as null gives a type error.
  auto without = [&](const char* key) {
    Json p = payment(1000, "case-missing");
    p.erase(key);
    return p;
  };
  // Note the two answers for bad amounts: 0 is a valid amount that fails the balance rule, while
  // -5 is refused earlier as an invalid amount. Methods must match exactly, so neither "Cash" nor
  // "cash " is taken. With today at 2026-03-04, 03-05 is in the future and 03-03 is backdated.
  const Case cases[] = {
      {"not an object", Json::array(), "VALIDATION: invalid type: sequence, expected struct Payment"},
      {"no charge id", without("chargeId"), "VALIDATION: missing field `chargeId`"},
      {"fractional amount", with("amountMinor", 10.5), "VALIDATION: invalid type: floating point `10.5`, expected i64"},
      {"null reference", with("reference", nullptr), "VALIDATION: invalid type: null, expected a string"},
      {"blank request", with("requestId", "   "), "VALIDATION: Request ID is required."},
      {"long request", with("requestId", std::string(121, 'r')),
       "VALIDATION: Request ID must be at most 120 characters."},
      {"unknown charge", with("chargeId", "nope"), "NOT_FOUND: Charge not found."},
      {"over the balance", with("amountMinor", 5001),
       "VALIDATION: Payment must be positive and cannot exceed the balance."},
      {"zero", with("amountMinor", 0), "VALIDATION: Payment must be positive and cannot exceed the balance."},
      {"negative", with("amountMinor", -5), "VALIDATION: Invalid amount."},
      {"method case", with("method", "Cash"), "VALIDATION: Choose a payment method."},
      {"method blank", with("method", "cash "), "VALIDATION: Choose a payment method."},
      {"long reference", with("reference", std::string(201, 'x')),
       "VALIDATION: Reference must be at most 200 characters."},
      {"date without zeros", with("receivedOn", "2026-3-4"), "VALIDATION: Invalid date."},
      {"future date", with("receivedOn", "2026-03-05"), "VALIDATION: Received date cannot be in the future."},
      {"backdated, no reason", with("receivedOn", "2026-03-03"), "VALIDATION: Reason is required."},
  };
  for (const Case& c : cases) EXPECT_EQ(fee_refused("recordPayment", c.input), c.error) << c.name;
  // None of the refusals above may leave a payment, or the balances expected next would be off.
  EXPECT_EQ(count("fee_payments"), 0);

  // Exactly the balance passes; then one more minor unit is an overpayment.
  EXPECT_EQ(fee_ok("recordPayment", payment(4999, "a"))["remaining_minor"], 1);
  // 5000 - 4999 leaves 1, so 2 is over the balance, and the payment of 1 that follows brings it to
  // exactly 0.
  EXPECT_EQ(fee_refused("recordPayment", payment(2, "b")),
            "VALIDATION: Payment must be positive and cannot exceed the balance.");
  EXPECT_EQ(fee_ok("recordPayment", payment(1, "c"))["remaining_minor"], 0);
  EXPECT_EQ(fee_refused("recordPayment", payment(1, "d")),
            "VALIDATION: Payment must be positive and cannot exceed the balance.");

  // A cancelled charge takes no payment at all.
  const std::string other = add_student("Bimal");
  enroll(other, class_, "2026-03");
  fee_ok("studentBilling", {{"studentId", other}});
  // The flag is set directly in the table, so the cancelled charge keeps its amount of 5000 and
  // has no payments. The refusal of a single minor unit can then only come from the cancellation.
  exec("UPDATE fee_charges SET cancelled=1 WHERE student_id=?", {other});
  Json on_cancelled = payment(1, "e");
  on_cancelled["chargeId"] = charge_id(other, class_, "2026-03");
  EXPECT_EQ(fee_refused("recordPayment", on_cancelled),
            "VALIDATION: Payment must be positive and cannot exceed the balance.");
}

// The same backdated input is sent by staff and then by the owner. The refusal stores nothing, so
// "back-1" is still free for the second call.
TEST_F(PaymentTest, BackdatingIsTheOwnersWithAReason) {
  Json backdated = payment(1000, "back-1");
  backdated["receivedOn"] = "2026-03-03";
  backdated["reason"] = "  Paid at the door  ";
  backdated["reference"] = "  slip 7 ";

  become_staff();
  EXPECT_EQ(fee_refused("recordPayment", backdated),
            "FORBIDDEN: Only the owner can correct fees or backdate payments.");
  // Today's date needs neither the owner nor a reason; null means today.
  Json today = payment(500, "today-1");
  // Null is accepted for receivedOn and means today, unlike reference, where null is refused as a
  // wrong type.
  today["receivedOn"] = nullptr;
  EXPECT_EQ(fee_ok("recordPayment", today)["collector"], "Sam Staff");

  sign_in("owner@example.com");
  const Json receipt = fee_ok("recordPayment", backdated);
  // The reference is trimmed before it is stored, while the audit keeps the reason with its blanks
  // exactly as received.
  EXPECT_EQ(receipt["reference"], "slip 7");
  EXPECT_EQ(receipt["received_on"], "2026-03-03");
  EXPECT_EQ(rows("SELECT reason FROM fee_audit WHERE payment_id=?", {receipt["id"].get<std::string>()})[0]["reason"],
            "  Paid at the door  ");
}

TEST_F(PaymentTest, LatePaymentsAndTheList) {
  // February's fee paid in March is late.
  const std::string february = add_class("Chemistry", 1000, "LKR");
  enroll(student_, february, "2026-02");
  // SetUp billed the student before this enrolment existed, so billing has to run again to create
  // the February charge.
  fee_ok("studentBilling", {{"studentId", student_}});
  const std::string old_charge = charge_id(student_, february, "2026-02");
  Json late = fee_ok("recordPayment",
                     {{"chargeId", old_charge}, {"requestId", "late"}, {"amountMinor", 1000}, {"method", "other"}});
  EXPECT_EQ(late["late"], true);
  // The minute gives the two payments different times, so that the newest-first order checked
  // below is certain.
  clock_->advance(1min);
  fee_ok("recordPayment", payment(100));

  const Json all = fee_ok("listPayments", Json::object());
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0]["amount_minor"], 100);
  // The list gives late as the number 1, while the receipt above gives it as the boolean true. The
  // JSON comparison tells the two apart, so a client has to handle both forms.
  EXPECT_EQ(all[1]["late"], 1);
  EXPECT_EQ(all[1]["collector"], "Olivia Owner");
  EXPECT_EQ(all[1]["class_name"], "Chemistry");
  EXPECT_EQ(all[1]["month"], "2026-02");
  EXPECT_EQ(fee_ok("listPayments", {{"chargeId", old_charge}}).size(), 1u);
  // An unknown student gives an empty list, not a refusal.
  EXPECT_EQ(fee_ok("listPayments", {{"studentId", "someone else"}}).size(), 0u);
}

TEST_F(PaymentTest, AnOversizedInputIsRefusedBeforeAnythingIsStoredOrBilled) {
  // Both counts are taken after SetUp has billed, so the later comparison shows that the refused
  // calls added neither a charge nor an audit row.
  const long long charges = count("fee_charges");
  const long long audits = count("fee_audit");
  Json bloated = payment(1000, "big-1");
  bloated["note"] = std::string(10'000'000, 'n');
  EXPECT_EQ(fee_refused("recordPayment", bloated), "VALIDATION: Payment details are too large.");
  Json bloated_monthly = monthly("big-2");
  // The note alone is as long as the limit, so the other members take the whole input past it.
  bloated_monthly["note"] = std::string(kLargestPaymentInput, 'n');
  EXPECT_EQ(fee_refused("recordMonthlyPayment", bloated_monthly), "VALIDATION: Payment details are too large.");
  EXPECT_EQ(count("fee_payments"), 0);
  EXPECT_EQ(count("fee_charges"), charges);
  EXPECT_EQ(count("fee_audit"), audits);

  // Members a real payment carries, at their longest, stay well within the bound.
  Json longest = payment(1000, std::string(120, 'r'));
  // 120, 200 and 500 characters are the longest request identifier, reference and reason allowed.
  // Together they must pass, so the size limit may not be lowered to a point where it refuses
  // valid payments.
  longest["reference"] = std::string(200, 'x');
  longest["reason"] = std::string(500, 'y');
  EXPECT_EQ(fee_ok("recordPayment", longest)["remaining_minor"], 4000);
}

TEST_F(PaymentTest, MonthlyPaymentCreatesTheFirstFeeChargeAndPaymentInOneStep) {
  const std::string newcomer = add_student("Nimal");
  // The class has no fee of its own, so the first payment has to bring both the monthly fee and
  // the currency.
  const std::string art = add_class("Art", -1, "");
  enroll(newcomer, art, "2026-03");
  Json input = {{"studentId", newcomer}, {"classId", art},   {"month", "2026-03"},      {"requestId", "m-1"},
                {"amountMinor", 5000},   {"method", "cash"}, {"monthlyFeeMinor", 5000}, {"currency", "LKR"}};

  // Without the fee, nothing can be paid and nothing is written.
  Json no_fee = input;
  no_fee.erase("monthlyFeeMinor");
  EXPECT_EQ(fee_refused("recordMonthlyPayment", no_fee), "VALIDATION: Enter the full monthly fee.");
  // The refusal must come before a student rate is written, otherwise a failed payment would leave
  // a fee behind.
  EXPECT_EQ(count("fee_rates WHERE student_id IS NOT NULL"), 0);

  const Json receipt = fee_ok("recordMonthlyPayment", input);
  EXPECT_EQ(receipt["remaining_minor"], 0);
  // The fee sent with the payment becomes the student's own rate from the paid month on, with a
  // fixed audit reason that the caller does not supply.
  EXPECT_EQ(rows("SELECT reason,effective_month FROM fee_rate_audit WHERE student_id=?", {newcomer}),
            (Json::array({{{"effective_month", "2026-03"}, {"reason", "Initial student monthly fee"}}})));
  EXPECT_EQ(count("fee_charges WHERE student_id='" + newcomer + "'"), 1);

  // The same call again answers the first receipt and writes nothing.
  const long long audits = count("fee_audit");
  // By now the month is fully paid and the rate exists, so only a lookup of the stored request can
  // give this answer.
  EXPECT_EQ(fee_ok("recordMonthlyPayment", input), receipt);
  EXPECT_EQ(count("fee_payments"), 1);
  EXPECT_EQ(count("fee_audit"), audits);
  input["amountMinor"] = 4000;
  // The changed amount is reported as a reused request, not as an overpayment, although the
  // balance is already 0.
  EXPECT_EQ(fee_refused("recordMonthlyPayment", input), "CONFLICT: Payment request already used.");
}

// monthlyFeeMinor is the fee the payer was shown. 4500 differs from the real 5000, and 5000.0 is
// refused too, because only a JSON integer counts as a match.
TEST_F(PaymentTest, MonthlyPaymentRefusesAChangedFee) {
  for (const Json& shown : {Json(4500), Json(5000.0)}) {
    Json input = monthly("changed");
    input["monthlyFeeMinor"] = shown;
    EXPECT_EQ(fee_refused("recordMonthlyPayment", input), "CONFLICT: Monthly fee changed. Refresh before paying.");
  }
  EXPECT_EQ(count("fee_payments"), 0);
  Json input = monthly("same");
  input["monthlyFeeMinor"] = 5000;
  EXPECT_EQ(fee_ok("recordMonthlyPayment", input)["remaining_minor"], 0);
  // A new identifier is a new payment, and with 5000 of 5000 already paid there is no balance left
  // for it.
  EXPECT_EQ(fee_refused("recordMonthlyPayment", monthly("again")),
            "VALIDATION: Payment must be positive and cannot exceed the balance.");
}

TEST_F(PaymentTest, MonthlyRetryIsRecognisedWithBlanksAroundTheRequestId) {
  // The retry of a request whose identifier has blanks around it must find the stored payment
  // before it looks at the fee again, even when the fee has changed in between.
  Json input = monthly("  spaced  ");
  input["monthlyFeeMinor"] = 5000;
  const Json receipt = fee_ok("recordMonthlyPayment", input);
  // The input still carries a fee of 5000 while the charge now says 4000. If the lookup trimmed
  // the identifier it would miss the stored row, and the retry would end in a changed-fee
  // conflict.
  exec("UPDATE fee_charges SET amount_minor=4000");
  EXPECT_EQ(fee_ok("recordMonthlyPayment", input), receipt);
  EXPECT_EQ(count("fee_payments"), 1);
  EXPECT_EQ(rows("SELECT request_id FROM fee_payments")[0]["request_id"], "  spaced  ");
}

TEST_F(PaymentTest, MonthlyPaymentChecksTheMonth) {
  Json before_start = monthly("early");
  // A month this early is treated like a backdated payment: staff are refused outright, and the
  // owner has to give a reason.
  before_start["month"] = "2025-12";
  before_start["monthlyFeeMinor"] = 5000;
  before_start["currency"] = "LKR";
  become_staff();
  EXPECT_EQ(fee_refused("recordMonthlyPayment", before_start),
            "FORBIDDEN: Only the owner can correct fees or backdate payments.");
  sign_in("owner@example.com");
  EXPECT_EQ(fee_refused("recordMonthlyPayment", before_start), "VALIDATION: Reason is required.");
  before_start["reason"] = "Paid before billing began";
  EXPECT_EQ(fee_ok("recordMonthlyPayment", before_start)["month"], "2025-12");

  Json outside = monthly("after");
  const std::string ended = add_student("Kasun");
  // The enrolment ends in February, so March falls outside it although the student and class do
  // belong together.
  enroll(ended, class_, "2026-01", "2026-02");
  outside["studentId"] = ended;
  outside["month"] = "2026-03";
  EXPECT_EQ(fee_refused("recordMonthlyPayment", outside), "VALIDATION: This month is outside the enrollment period.");
  EXPECT_EQ(
      fee_refused("recordMonthlyPayment",
                  {{"studentId", ended}, {"classId", add_class("Art", 10)}, {"month", "2026-03"}, {"requestId", "x"}}),
      "VALIDATION: Student has no enrollment in this class.");
  // March is still outside this enrolment, yet the missing requestId is what gets reported. The
  // identifier is therefore checked after the enrolment is found but before the month is held
  // against its period.
  EXPECT_EQ(fee_refused("recordMonthlyPayment", {{"studentId", ended}, {"classId", class_}, {"month", "2026-03"}}),
            "VALIDATION: requestId is required.");
}

TEST_F(PaymentTest, BackdatedMonthlyPaymentByStaffIsRefused) {
  Json input = monthly("staff-back");
  input["receivedOn"] = "2026-03-01";
  // A reason is given on purpose: it does not make up for the missing owner role.
  input["reason"] = "Forgot to enter it";
  become_staff();
  EXPECT_EQ(fee_refused("recordMonthlyPayment", input),
            "FORBIDDEN: Only the owner can correct fees or backdate payments.");
  EXPECT_EQ(count("fee_payments"), 0);
}

// Whatever else an input gets wrong, it is refused for the first fault in the order the payment
// operations have always checked: the input's own members first, then what the database says of
// the student, the month and its fee, then the payment's members around the charge they meet.
TEST_F(PaymentTest, AnInputWithSeveralFaultsIsRefusedForTheFirstInCheckingOrder) {
  const std::string unpriced = add_class("Art", -1, "");
  enroll(student_, unpriced, "2026-03");
  const std::string elsewhere = add_class("Music", 10);
  // The staff account has to exist before the loop below signs in as staff for the rows that ask
  // for it.
  add_staff();
  const Json none = "(none)";  // a change to this value removes the member
  const std::string long_reason(501, 'y');
  // changes is laid over a valid input for the operation, and answer is the full refusal text
  // expected. The staff flag is for rows where the owner check has to be the one that fails.
  struct Case {
    const char* what;
    const char* operation;
    Json changes;
    std::string answer;
    bool staff = false;
  };
  // Most rows carry two faults and expect the one checked first: with an empty classId and the
  // month "bad", the answer is about classId. A null reason appears twice with different answers:
  // for the early month it counts as no reason, while in the payment's own members it is a wrong
  // type. The fee of 18'000'000'000'000'000'000 fits an unsigned 64-bit integer but not a signed
  // one, and must still be answered as a changed fee. When checks are reordered, these rows show
  // which answers change.
  const std::vector<Case> cases = {
      {"size before every member", "recordMonthlyPayment",
       {{"studentId", none}, {"note", std::string(kLargestPaymentInput, 'n')}},
       "VALIDATION: Payment details are too large."},
      {"studentId before classId", "recordMonthlyPayment", {{"studentId", "  "}, {"classId", none}},
       "VALIDATION: studentId is required."},
      {"classId before month", "recordMonthlyPayment", {{"classId", ""}, {"month", "bad"}},
       "VALIDATION: classId is required."},
      {"month length before its form", "recordMonthlyPayment", {{"month", std::string(501, '2')}},
       "VALIDATION: month must be at most 500 characters."},
      {"month form before the enrolment", "recordMonthlyPayment",
       {{"month", "2026-13"}, {"classId", elsewhere}},
       "VALIDATION: Choose a valid month."},
      {"enrolment before requestId", "recordMonthlyPayment", {{"classId", elsewhere}, {"requestId", none}},
       "VALIDATION: Student has no enrollment in this class."},
      {"requestId before the payment members", "recordMonthlyPayment", {{"requestId", " "}, {"amountMinor", "x"}},
       "VALIDATION: requestId is required."},
      {"owner gate before the reason", "recordMonthlyPayment", {{"month", "2025-12"}, {"reason", long_reason}},
       "FORBIDDEN: Only the owner can correct fees or backdate payments.", true},
      {"a reason of the wrong type is no reason", "recordMonthlyPayment",
       {{"month", "2025-12"}, {"reason", nullptr}}, "VALIDATION: Reason is required."},
      {"a reason too long before the month", "recordMonthlyPayment", {{"month", "2025-12"}, {"reason", long_reason}},
       "VALIDATION: Reason must be at most 500 characters."},
      {"no fee before no currency", "recordMonthlyPayment", {{"classId", unpriced}},
       "VALIDATION: Enter the full monthly fee."},
      {"a fee with a fraction is no fee", "recordMonthlyPayment",
       {{"classId", unpriced}, {"monthlyFeeMinor", 5000.0}, {"currency", "LKR"}},
       "VALIDATION: Enter the full monthly fee."},
      {"currency before the payment members", "recordMonthlyPayment",
       {{"classId", unpriced}, {"monthlyFeeMinor", 5000}, {"amountMinor", "x"}}, "VALIDATION: currency is required."},
      {"an unknown currency", "recordMonthlyPayment",
       {{"classId", unpriced}, {"monthlyFeeMinor", 5000}, {"currency", "ZZZ"}}, "VALIDATION: Choose a valid currency."},
      {"a negative fee", "recordMonthlyPayment",
       {{"classId", unpriced}, {"monthlyFeeMinor", -1}, {"currency", "LKR"}}, "VALIDATION: Invalid amount."},
      {"a changed fee before the payment members", "recordMonthlyPayment",
       {{"monthlyFeeMinor", 4500}, {"amountMinor", "x"}}, "CONFLICT: Monthly fee changed. Refresh before paying."},
      {"a fee past 64 bits is a changed fee", "recordMonthlyPayment",
       {{"monthlyFeeMinor", std::uint64_t{18'000'000'000'000'000'000u}}},
       "CONFLICT: Monthly fee changed. Refresh before paying."},
      {"member types in member order", "recordMonthlyPayment", {{"amountMinor", "5000"}, {"method", 5}},
       "VALIDATION: invalid type: string \"5000\", expected i64"},
      {"a null reason is a wrong type here", "recordMonthlyPayment", {{"reason", nullptr}},
       "VALIDATION: invalid type: null, expected a string"},
      {"types before missing members", "recordMonthlyPayment", {{"amountMinor", none}, {"receivedOn", 3}},
       "VALIDATION: invalid type: integer `3`, expected a string"},
      {"missing members in member order", "recordMonthlyPayment", {{"amountMinor", none}, {"method", none}},
       "VALIDATION: missing field `amountMinor`"},
      {"Request ID length before the reason", "recordMonthlyPayment",
       {{"requestId", std::string(121, 'r')}, {"reason", long_reason}},
       "VALIDATION: Request ID must be at most 120 characters."},
      {"balance before the method", "recordMonthlyPayment", {{"amountMinor", 6000}, {"method", "card"}},
       "VALIDATION: Payment must be positive and cannot exceed the balance."},
      {"method before the reference", "recordMonthlyPayment",
       {{"method", "card"}, {"reference", std::string(201, 'x')}}, "VALIDATION: Choose a payment method."},
      {"reference before the date", "recordMonthlyPayment",
       {{"reference", std::string(201, 'x')}, {"receivedOn", "2026-02-30"}},
       "VALIDATION: Reference must be at most 200 characters."},
      {"a date that is none", "recordMonthlyPayment", {{"receivedOn", "2026-02-30"}}, "VALIDATION: Invalid date."},
      {"a date to come", "recordMonthlyPayment", {{"receivedOn", "2026-03-05"}},
       "VALIDATION: Received date cannot be in the future."},
      {"a back date needs the owner", "recordMonthlyPayment", {{"receivedOn", "2026-03-01"}},
       "FORBIDDEN: Only the owner can correct fees or backdate payments.", true},
      {"and a reason", "recordMonthlyPayment", {{"receivedOn", "2026-03-01"}, {"reason", " "}},
       "VALIDATION: Reason is required."},
      {"payment: size first", "recordPayment", {{"chargeId", none}, {"note", std::string(kLargestPaymentInput, 'n')}},
       "VALIDATION: Payment details are too large."},
      {"payment: types in member order", "recordPayment", {{"requestId", 5}, {"chargeId", none}},
       "VALIDATION: invalid type: integer `5`, expected a string"},
      {"payment: missing members", "recordPayment", {{"chargeId", none}, {"requestId", none}},
       "VALIDATION: missing field `chargeId`"},
      {"payment: Request ID before the charge", "recordPayment", {{"requestId", " "}, {"chargeId", "nope"}},
       "VALIDATION: Request ID is required."},
      {"payment: reason before the charge", "recordPayment", {{"reason", long_reason}, {"chargeId", "nope"}},
       "VALIDATION: Reason must be at most 500 characters."},
      {"payment: charge before the amount", "recordPayment", {{"chargeId", "nope"}, {"amountMinor", -5}},
       "NOT_FOUND: Charge not found."},
      {"payment: method before the reference", "recordPayment",
       {{"method", "card"}, {"reference", std::string(201, 'x')}}, "VALIDATION: Choose a payment method."},
      {"payment: back date without a reason", "recordPayment", {{"receivedOn", "2026-03-03"}},
       "VALIDATION: Reason is required."},
  };
  for (const Case& c : cases) {
    const bool monthly_payment = std::string(c.operation) == "recordMonthlyPayment";
    // All rows can share the identifier "order", because a refused request is not stored and so
    // cannot conflict with the next one.
    Json input = monthly_payment ? monthly("order") : payment(1000, "order");
    for (const auto& [name, value] : c.changes.items()) {
      // Erasing is kept apart from assigning because an absent member and a null one get different
      // answers.
      if (value == none) {
        input.erase(name);
      } else {
        input[name] = value;
      }
    }
    if (c.staff) sign_in("staff@example.com");
    EXPECT_EQ(fee_refused(c.operation, input), c.answer) << c.what;
    // Signs the owner back in, so that later rows are not refused for the role instead of for
    // their own faults.
    if (c.staff) sign_in("owner@example.com");
  }
  EXPECT_EQ(count("fee_payments"), 0);
  // Several rows send a new fee and then fail on the currency or the amount. No student rate may
  // remain from them.
  EXPECT_EQ(count("fee_rates WHERE student_id IS NOT NULL"), 0);
}

// ---- a payment killed half-way ----

// Kills its own process when the Nth statement of the connection starts running.
int kill_at_statement(unsigned, void* context, void*, void*) {
  // The context is the countdown owned by pay_in_child. Starting at 3, it reaches 0 as the third
  // statement starts. SIGKILL cannot be caught, so no destructor or rollback code runs, and
  // recovery is left to the next opening of the database.
  long* remaining = static_cast<long*>(context);
  if (--*remaining == 0) ::kill(::getpid(), SIGKILL);
  return 0;
}

// Adds the child process and the check made after it; the payment inputs and the billed March
// charge come from PaymentTest.
class PaymentCrashTest : public PaymentTest {
 protected:
  // Records the request in a child process with its own start of the program, killed when the
  // Nth statement of the operation starts (never, for 0). Answers whether the child was killed.
  bool pay_in_child(const std::string& method, const Json& input, long kill_at) {
    // The parent lets go of its state before forking, because an open SQLite connection must not
    // be carried into a child process. The child opens the same data folder for itself, and
    // restart() reopens it for the parent afterwards.
    state_.reset();
    const pid_t child = ::fork();
    if (child == 0) {
      SetupOptions options;
      options.data_folder = dir_.path() / "data";
      options.clock = clock_;
      auto state = setup_application(options);
      // The child leaves through _exit so that it does not return into the test runner it was
      // copied from. The codes 2, 3 and 4 tell a failed setup, a failed lock and a refused
      // operation apart.
      if (!state) ::_exit(2);
      auto repository = lock_repository(**state);
      if (!repository) ::_exit(3);
      long remaining = kill_at;
      // The trace is installed after setup, so the count begins with the statements of the
      // operation itself. The counter can live on the stack because the child ends within this
      // block.
      if (kill_at > 0) sqlite3_trace_v2((*repository)->db(), SQLITE_TRACE_STMT, kill_at_statement, &remaining);
      auto answer = route_fee_operation(**repository, method, input);
      ::_exit(answer ? 0 : 4);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    restart();
    if (WIFSIGNALED(status)) return true;
    // A child that was not killed must have succeeded. Without this check, a failed setup would
    // look like a run that simply stored nothing.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    return false;
  }

  // The payment, its receipt and its audit row are all there, or none of them.
  void expect_all_or_nothing(bool expect_present) {
    // This reads through the reopened database, so it sees what a restarted program would find
    // after the kill.
    const Json stored = rows("SELECT receipt_json FROM fee_payments");
    const long long audits = count("fee_audit WHERE action='payment'");
    // Absence is accepted only when the caller does not expect a payment. If a row is there, it is
    // checked in full whatever was passed.
    if (!expect_present && stored.empty()) {
      EXPECT_EQ(audits, 0);
      return;
    }
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(audits, 1);
    // The stored receipt has to parse and be complete, since this text is what a retry depends on.
    // Both operations pay 5000 here, so one amount serves for both.
    const Json receipt = Json::parse(stored[0]["receipt_json"].get<std::string>());
    EXPECT_EQ(receipt["amount_minor"], 5000);
    EXPECT_TRUE(receipt["qr"].is_string());
  }
};

// Each round kills the child one statement later than the round before, until the payment
// survives. A kill can also land after the commit, in which case the payment is present and must
// be whole.
TEST_F(PaymentCrashTest, KilledAtAnyStatementLeavesThePaymentWholeOrAbsent) {
  for (const char* method : {"recordPayment", "recordMonthlyPayment"}) {
    const Json input = std::string(method) == "recordPayment" ? payment(5000, "crash") : monthly("crash");
    bool killed = true;
    long kill_at = 1;
    for (; killed; ++kill_at) {
      killed = pay_in_child(method, input, kill_at);
      const bool stored = count("fee_payments") == 1;
      expect_all_or_nothing(stored);
      if (stored) break;  // committed before the kill: the rest would only replay
      // Ends the test if 200 attempts do not store a payment, instead of looping for ever.
      ASSERT_LT(kill_at, 200) << "the payment never completed";
    }
    // The break skips the increment, so kill_at is the attempt that stored the payment. A value of
    // 4 means that kills at statements 1, 2 and 3 each left nothing behind.
    EXPECT_GT(kill_at, 3) << method << " was never killed half-way";
    // Once stored, the same request from another start replays it and pays nothing more.
    pay_in_child(method, input, 0);
    expect_all_or_nothing(true);
    // Both operations use the identifier "crash" and pay the same March charge, so the rows are
    // removed before the next one runs. Otherwise it would meet a used identifier and a fully paid
    // charge.
    exec("DELETE FROM fee_audit WHERE action='payment'");
    exec("DELETE FROM fee_payments");
  }
}

}  // namespace
}  // namespace quill::testing
