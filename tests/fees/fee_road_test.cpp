// The fee and receipt operations as the page reaches them: a student added and enrolled through
// the router in January, billed, paid and looked up again in March.
#include <gtest/gtest.h>

#include "db/settings.h"
#include "fee_fixture.h"
#include "security/owner_gate.h"

namespace quill::testing {
namespace {

using namespace std::chrono;

// Bills, pays and looks up one student's fees through the router, with the enrolment made under a
// January clock and the rest under the March one. Each step builds on the charges and the receipt
// left by the steps before it. The session turns from owner to staff part way, so the order of the
// calls matters.
class FeeRoadTest : public FeeFixture {};

TEST_F(FeeRoadTest, EnrolledInJanuaryIsBilledThreeMonthsInMarchAndPaysOnce) {
  const auto march = clock_->now();
  // The enrolment takes its first month from the clock, so it has to be made before March is put
  // back; the three months expected below depend on it.
  clock_->set_now(sys_days{year{2026} / 1 / 10} + hours(5));
  const std::string klass = add_class("Physics", 2000, "LKR", "2026-01");
  const std::string student = ok("addStudent", {{"name", "Amaya"}})["id"].get<std::string>();
  ok("enroll", {{"studentId", student}, {"classId", klass}});
  clock_->set_now(march);

  const Json billing = ok("studentBilling", {{"studentId", student}});
  ASSERT_EQ(billing["months"].size(), 3u);
  // January, February and March at 2000 each make 6000.
  EXPECT_EQ(billing["balances"], (Json{{"LKR", 6000}}));
  EXPECT_EQ(ok("studentBilling", {{"studentId", student}})["months"], billing["months"]);
  EXPECT_EQ(count("fee_charges"), 3);

  const Json input = {{"studentId", student}, {"classId", klass}, {"month", "2026-01"},     {"requestId", "jan-1"},
                      {"amountMinor", 2000},  {"method", "cash"}, {"monthlyFeeMinor", 2000}};
  const Json receipt = ok("recordMonthlyPayment", input);
  EXPECT_EQ(receipt["late"], true);
  // The repeated requestId jan-1 answers the receipt already made instead of taking a second 2000.
  EXPECT_EQ(ok("recordMonthlyPayment", Json::parse(input.dump())), receipt);
  EXPECT_EQ(count("fee_payments"), 1);
  EXPECT_EQ(ok("billingDues", {{"classId", klass}, {"month", "2026-01"}}), Json::array());

  EXPECT_EQ(ok("getReceipt", {{"id", receipt["id"]}}), receipt);
  EXPECT_EQ(ok("lookupReceipt", {{"code", receipt["qr"]}}), receipt);
  become_staff();
  EXPECT_EQ(ok("lookupReceipt", {{"code", receipt["receipt_number"]}}), receipt);
  EXPECT_EQ(ok("listPayments", {{"studentId", student}}).size(), 1u);
  EXPECT_EQ(refused("getReceiptDesign"), kOwnerOnly);
  EXPECT_EQ(refused("saveReceiptDesign", {{"instituteName", "Ulvara"}}), kOwnerOnly);
  // The refused save must leave no template row behind.
  EXPECT_EQ(count("receipt_templates"), 0);
  EXPECT_EQ(refused("voidPayment", {{"id", receipt["id"]}}), "VALIDATION: Payment voiding is no longer available.");
  EXPECT_EQ(count("fee_payments WHERE voided=0"), 1);
}

}  // namespace
}  // namespace quill::testing
