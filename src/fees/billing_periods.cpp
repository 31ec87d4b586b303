/*
 * Answers which months a student can be billed for and which month it is now in the billing zone.
 * The zone and the start month come from the row of billing_settings with id 1, read through
 * settings_column. An instant is first turned into local time and then cut down to its month,
 * while billable_months spreads the billing periods over a generated list of months and adds those
 * already charged. Months travel as fixed-width "YYYY-MM" text, so plain text comparison, in C++
 * and in SQL, gives calendar order.
 */
#include "fees/billing_periods.h"

#include <date/tz.h>

#include <cstdio>
#include <exception>

#include "core/input_text.h"
#include "platform/time_zone.h"

namespace quill {
namespace {

// The one text column of the billing settings row.
[[nodiscard]] std::expected<std::string, DbError> settings_column(const Repository& repository, std::string_view sql) {
  auto rows = query_rows_raw(repository.db(), sql);
  if (!rows) return std::unexpected(rows.error());
  // A missing settings row is an error, so a successful result holds text that was really stored.
  if (rows->empty()) return std::unexpected(DbError{SQLITE_ERROR, "Query returned no rows"});
  // The first member is taken whatever its name, so the SQL passed in has to select exactly one
  // column.
  const Json& value = rows->front().begin().value();
  if (!value.is_string()) return std::unexpected(DbError{SQLITE_MISMATCH, "billing settings value is not text"});
  return value.get<std::string>();
}

std::string month_text(const date::year_month& month) {
  // Sixteen bytes are enough even for a negative five-digit year; a usual "2024-03" takes eight
  // with its terminator.
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u", static_cast<int>(month.year()), static_cast<unsigned>(month.month()));
  return text;
}

}  // namespace

std::expected<date::local_time<std::chrono::system_clock::duration>, std::string> to_billing_time(
    const Repository& repository, std::chrono::system_clock::time_point instant) {
  auto name = billing_time_zone(repository);
  if (!name) return std::unexpected(academic_db_error(name.error()));
  const date::time_zone* zone = known_zone(*name);
  // known_zone reports an unknown name with a null pointer, which must be caught before the
  // conversion below uses it.
  if (zone == nullptr) return std::unexpected(std::string("Invalid billing timezone."));
  return zone->to_local(instant);
}

std::expected<std::string, std::string> current_billing_month(const Repository& repository,
                                                              std::chrono::system_clock::time_point instant) {
  auto local = to_billing_time(repository, instant);
  if (!local) return std::unexpected(local.error());
  // The cut to whole days follows the conversion to local time, so the local date decides the
  // month: 22:30 UTC on 31 March, in a zone two hours ahead, is 00:30 on 1 April and gives April.
  const date::year_month_day day{date::floor<date::days>(*local)};
  return month_text(day.year() / day.month());
}

std::expected<std::string, DbError> billing_time_zone(const Repository& repository) {
  return settings_column(repository, "SELECT time_zone FROM billing_settings WHERE id=1");
}

std::expected<std::string, std::string> billing_start_month(const Repository& repository) {
  auto month = settings_column(repository, "SELECT start_month FROM billing_settings WHERE id=1");
  if (!month) return std::unexpected(academic_db_error(month.error()));
  return std::move(*month);
}

std::expected<date::year_month_day, std::string> parse_month(std::string_view text) {
  const auto invalid = [] { return std::unexpected(std::string("VALIDATION: Choose a valid month.")); };
  // Four digits, a hyphen and a month 01 to 12 are the only texts that print back identically.
  if (text.size() != 7 || text[4] != '-') return invalid();
  // The digits build the year from the left: "2024" gives 2, 20, 202 and 2024.
  int year = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    if (text[i] < '0' || text[i] > '9') return invalid();
    year = year * 10 + (text[i] - '0');
  }
  if (text[5] < '0' || text[5] > '9' || text[6] < '0' || text[6] > '9') return invalid();
  const unsigned month = static_cast<unsigned>((text[5] - '0') * 10 + (text[6] - '0'));
  const date::year_month_day first{date::year{year}, date::month{month}, date::day{1}};
  // Two digits can still name no month: "2024-00" and "2024-13" get this far and are refused here.
  if (!first.ok()) return invalid();
  return first;
}

// Both ends are inclusive and a NULL end_month leaves the period open: March to May covers March,
// April and May. The argument is spliced into the SQL as it stands, so pass a placeholder or a
// column name, not a month value or outside text.
std::string period_covers(std::string_view month) {
  const std::string at(month);
  return at + ">=p.start_month AND (p.end_month IS NULL OR " + at + "<=p.end_month)";
}

std::expected<bool, std::string> period_covers_month(const Repository& repository, std::string_view student_id,
                                                     std::string_view class_id, std::string_view month) {
  // The condition mentions ?3 twice, and the numbered placeholder lets one bound value serve both
  // places.
  static const std::string sql =
      "SELECT EXISTS(SELECT 1 FROM billing_periods p WHERE p.student_id=?1 AND p.class_id=?2 AND " +
      period_covers("?3") + ") AS covered";
  auto rows =
      query_rows_raw(repository.db(), sql, {std::string(student_id), std::string(class_id), std::string(month)});
  if (!rows) return std::unexpected(academic_db_error(rows.error()));
  if (rows->empty()) return std::unexpected(academic_db_error(DbError{SQLITE_ERROR, "Query returned no rows"}));
  const Json& covered = rows->front()["covered"];
  return covered.is_number_integer() && covered.get<std::int64_t>() == 1;
}

std::expected<std::set<BillableMonth>, std::string> billable_months(const Repository& repository,
                                                                    std::string_view student_id,
                                                                    std::string_view current_month) {
  auto start = billing_start_month(repository);
  if (!start) return std::unexpected(start.error());
  // The periods are walked first (CROSS JOIN): a student has few, and the months are built once.
  static const std::string sql = "WITH RECURSIVE " + std::string(kBillingMonths) +
                                 " SELECT p.class_id,m.month FROM billing_periods p CROSS JOIN months m ON " +
                                 period_covers("m.month") +
                                 " WHERE p.student_id=?3 UNION ALL SELECT class_id,month FROM fee_charges WHERE "
                                 "student_id=?3";
  // The query uses UNION ALL and may return a month twice, from a period and from its charge or
  // from overlapping periods; the set keeps one of each pair.
  std::set<BillableMonth> months;
  // The values fill ?1 to ?3 in this order. With a start of 2024-11 and a current month of
  // 2025-01, the periods are tested against 2024-11, 2024-12 and 2025-01. The part that reads
  // fee_charges has no month limit, so a charge for a later month is included too.
  if (auto read = for_each_row(repository.db(), sql, {*start, std::string(current_month), std::string(student_id)},
                               [&](sqlite3_stmt* row) { months.emplace(column_text(row, 0), column_text(row, 1)); });
      !read) {
    return std::unexpected(db_error_message(read.error()));
  }
  return months;
}

}  // namespace quill
