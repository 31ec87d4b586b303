#pragma once
// The institute's billing clock and enrolment spans: the billing zone and start month (one row
// written when billing began), the month check every fee operation applies, and the months for
// which a student owes a class's fee. Everything here only reads.
#include <chrono>
#include <expected>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include <date/date.h>

#include "db/repository.h"
#include "db/sql.h"

namespace quill {

// A (class id, month) pair that must have a monthly charge; ordered by class id, then month.
using BillableMonth = std::pair<std::string, std::string>;

// The local date and time of the instant in the billing zone; "Invalid billing timezone." when
// the stored zone is not a known zone name.
[[nodiscard]] std::expected<date::local_time<std::chrono::system_clock::duration>, std::string> to_billing_time(
    const Repository& repository, std::chrono::system_clock::time_point instant);

// "%Y-%m" of the instant's local date in the billing zone.
[[nodiscard]] std::expected<std::string, std::string> current_billing_month(const Repository& repository,
                                                              std::chrono::system_clock::time_point instant);

// The stored zone name, unchecked; the caller turns a failure into its text.
[[nodiscard]] std::expected<std::string, DbError> billing_time_zone(const Repository& repository);

// The month before which no enrolment is ever billed.
[[nodiscard]] std::expected<std::string, std::string> billing_start_month(const Repository& repository);

// The first day of a month written exactly "%Y-%m", or "VALIDATION: Choose a valid month.".
[[nodiscard]] std::expected<date::year_month_day, std::string> parse_month(std::string_view text);

// Whether some billing period of the student in the class covers the month.
[[nodiscard]] std::expected<bool, std::string> period_covers_month(const Repository& repository, std::string_view student_id,
                                                     std::string_view class_id, std::string_view month);

// The rule of which months a billing period bills, in SQL, so that the walk over one student and
// the walk over every student read the same rule. kBillingMonths is a WITH RECURSIVE table
// months(month) of every month from the billing start (?1) up to the current month (?2), empty when
// billing starts later; period_covers is the condition that the month `month` (an SQL expression)
// lies within the billing period named p.
inline constexpr std::string_view kBillingMonths =
    "months(month) AS (SELECT ?1 WHERE ?1<=?2 "
    "UNION ALL SELECT CASE WHEN substr(month,6,2)='12' THEN printf('%04d-01',substr(month,1,4)+1) "
    "ELSE substr(month,1,5)||printf('%02d',substr(month,6,2)+1) END FROM months WHERE month<?2)";
std::string period_covers(std::string_view month);

// Every month of every enrolment span of the student from the billing start month up to the
// current month, plus every month that already has a charge of the student.
[[nodiscard]] std::expected<std::set<BillableMonth>, std::string> billable_months(const Repository& repository,
                                                                    std::string_view student_id,
                                                                    std::string_view current_month);

}  // namespace quill
