/*
 * Lists stored charges by adding a filter and an order to the shared charge query, without working
 * out any status.
 */
#include "fees/charge_list.h"

#include <string>

#include "core/input_text.h"
#include "db/sql.h"
#include "fees/charges.h"

namespace quill {

OpResult list_charges(Repository& repository, const Json& input) {
  const std::string student_id = string_member(input, "studentId");
  const std::string class_id = string_member(input, "classId");
  const std::string month = string_member(input, "month");
  // Each filter value is bound twice, once for the test that can switch the filter off and once
  // for the comparison, so the six values must follow the placeholders' order.
  auto rows = query_rows(repository.db(),
                         charge_query(" WHERE (?='' OR q.student_id=?) AND (?='' OR q.class_id=?) AND (?='' OR "
                                      "q.month=?) GROUP BY q.id ORDER BY q.month DESC,s.name,q.id"),
                         {student_id, student_id, class_id, class_id, month, month});
  if (!rows) return error_result(rows.error());
  return rows_array(std::move(*rows));
}

}  // namespace quill
