/*
 * Answers one page of a directory listing. The request picks an entry in a fixed table, and that
 * entry's own name, not the request's text, goes into the SQL. Page size, search and status are
 * checked before the first query; the matching rows are then counted, the page number is fitted to
 * that count, and the page is read. Teachers and classes get further members from extra queries
 * for each row. A failure at any step replaces the whole answer with an error result.
 */
#include "db/directory.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "core/input_text.h"
#include "core/json_integer.h"
#include "db/field_checks.h"
#include "db/sql.h"

namespace quill {
namespace {

struct Directory {
  std::string_view entity;  // also the table name
  // A view of one of the arrays below, which live as long as the program. The first size is the
  // default when the request gives none.
  std::span<const std::int64_t> page_sizes;
  // Whether the status filter applies. It needs an "active" column in the table.
  bool has_status;
};

constexpr std::array<std::int64_t, 4> kCommonSizes{5, 10, 20, 50};
constexpr std::array<std::int64_t, 5> kTeacherSizes{4, 5, 10, 20, 50};
constexpr std::array<std::int64_t, 4> kClassSizes{4, 8, 12, 24};

constexpr std::array<Directory, 5> kDirectories{{
    {"students", kCommonSizes, true},
    {"teachers", kTeacherSizes, true},
    {"subjects", kCommonSizes, false},
    {"classes", kClassSizes, false},
    {"halls", kCommonSizes, true},
}};

// A missing or non-string id gives empty text, which the callers bind as the query's parameter.
std::string id_of(const Json& item) {
  const auto it = item.find("id");
  return it != item.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A member that holds null counts as absent, just like a missing one.
[[nodiscard]] bool present(const Json& item, std::string_view key) {
  const auto it = item.find(key);
  return it != item.end() && !it->is_null();
}

// "%text%" for LIKE, with a backslash as the escape character.
std::string like_pattern(std::string_view text) {
  std::string pattern = "%";
  pattern.reserve(text.size() + 2);
  for (const char c : text) {
    // Each special character gets a backslash in front: 50%_a becomes %50\%\_a%. Going byte by
    // byte is sound in UTF-8, where no byte of a longer character equals one of these three.
    if (c == '%' || c == '_' || c == '\\') pattern.push_back('\\');
    pattern.push_back(c);
  }
  pattern.push_back('%');
  return pattern;
}

// A teacher's qualification rows with the name and size of each proof document.
[[nodiscard]] std::expected<void, std::string> add_qualifications(sqlite3* db, Json& teacher) {
  // The left join keeps a qualification that has no proof document; its proof_name and proof_size
  // are then null.
  auto rows = query_rows(db,
                         "SELECT q.*,a.name AS proof_name,length(a.content) AS proof_size FROM teacher_qualifications q "
                         "LEFT JOIN attachments a ON a.id=q.proof_id WHERE teacher_id=? ORDER BY q.rowid",
                         {id_of(teacher)});
  if (!rows) return std::unexpected(rows.error());
  teacher["qualifications"] = Json(std::move(*rows));
  return {};
}

[[nodiscard]] std::expected<void, std::string> add_teacher_extras(sqlite3* db, Json& teacher) {
  if (auto added = add_qualifications(db, teacher); !added) return added;
  auto rows = query_rows(db, "SELECT subject_id FROM teacher_subjects WHERE teacher_id=? ORDER BY subject_id",
                         {id_of(teacher)});
  if (!rows) return std::unexpected(rows.error());
  Json subject_ids = Json::array();
  // The rows are flattened into a plain array of ids, in the query's order.
  for (const Json& row : *rows) subject_ids.push_back(row.value("subject_id", Json(nullptr)));
  teacher["subject_ids"] = std::move(subject_ids);
  return {};
}

[[nodiscard]] std::expected<void, std::string> add_class_extras(sqlite3* db, Json& item) {
  const std::string id = id_of(item);
  // Left joins keep the class's row when its subject or instructor is not set, so the names come
  // back as null instead of the row going missing.
  auto names = query_rows(db,
                          "SELECT s.name AS subject_name,t.name AS instructor_name,t.active AS instructor_active "
                          "FROM classes c LEFT JOIN subjects s ON s.id=c.subject_id LEFT JOIN teachers t ON "
                          "t.id=c.instructor_id WHERE c.id=?",
                          {id});
  if (!names) return std::unexpected(names.error());
  auto schedules = query_rows(db,
                              "SELECT weekday,start_time AS startTime,end_time AS endTime,hall_id AS hallId FROM "
                              "class_schedules WHERE class_id=? ORDER BY weekday",
                              {id});
  if (!schedules) return std::unexpected(schedules.error());
  // This must run before the schedules are moved into the item below. A class with a subject, an
  // instructor and a time zone but no schedule row still needs setup.
  item["needs_setup"] = !(present(item, "subject_id") && present(item, "instructor_id") &&
                          present(item, "time_zone") && !schedules->empty());
  item["schedules"] = Json(std::move(*schedules));
  if (!names->empty()) {
    for (const auto& [key, value] : names->front().items()) item[key] = value;
  }
  return {};
}

}  // namespace

OpResult query_directory(Repository& repository, const Json& input) {
  sqlite3* db = repository.db();
  const Directory* directory = nullptr;
  // Input that is not an object leaves the directory unset and is refused below, so the later
  // lookups work on an object.
  if (input.is_object()) {
    const auto entity = input.find("entity");
    if (entity != input.end() && entity->is_string()) {
      const auto& name = entity->get_ref<const std::string&>();
      for (const Directory& candidate : kDirectories) {
        if (candidate.entity == name) directory = &candidate;
      }
    }
  }
  if (directory == nullptr) return error_result("VALIDATION: Unknown directory.");

  const std::int64_t page_size = int64_member(input, "pageSize").value_or(directory->page_sizes.front());
  // Only listed sizes pass, so the page count below never divides by zero and a page holds at most
  // 50 rows.
  if (std::find(directory->page_sizes.begin(), directory->page_sizes.end(), page_size) == directory->page_sizes.end()) {
    return error_result("VALIDATION: Invalid page size.");
  }
  auto search = validate_text(string_member(input, "search"), "Search", 120, false);
  if (!search) return error_result(search.error());
  const auto status_member = input.find("status");
  // A missing or non-string status means "all", while an unknown word is refused.
  const std::string status =
      status_member != input.end() && status_member->is_string() ? status_member->get<std::string>() : "all";
  if (status != "all" && status != "active" && status != "inactive") return error_result("VALIDATION: Invalid status.");

  const std::string table(directory->entity);
  // An empty search keeps every row, so it adds no filter; otherwise LIKE folds ASCII case exactly
  // as lower() does, and the search's own %, _ and backslash are escaped to stand for themselves.
  std::string condition;
  // Values are bound by position, so they are added in the order of their placeholders: search,
  // status, then limit and offset.
  SqlParams params;
  if (!search->empty()) {
    condition = " WHERE name LIKE ? ESCAPE '\\'";
    params.emplace_back(like_pattern(*search));
  }
  // Subjects and classes ignore a valid status instead of refusing it.
  if (directory->has_status && status != "all") {
    condition += condition.empty() ? " WHERE active=?" : " AND active=?";
    params.emplace_back(std::int64_t{status == "active" ? 1 : 0});
  }

  // The count uses the same condition and parameters as the page query, so the total describes the
  // filtered list.
  auto counted = query_rows_raw(db, "SELECT count(*) FROM " + table + condition, params);
  if (!counted) return error_result(academic_db_error(counted.error()));
  const Json& count_value = counted->empty() ? Json() : counted->front().begin().value();
  const std::int64_t total = count_value.is_number_integer() ? count_value.get<std::int64_t>() : 0;

  // Division rounded up: 21 rows at 10 a page give (21 + 9) / 10 = 3 pages. An empty list still
  // has one page, which keeps the clamp's range valid.
  const std::int64_t pages = std::max<std::int64_t>(1, (total + page_size - 1) / page_size);
  // A page out of range is moved to the nearest one, so with 3 pages, 9 becomes 3 and 0 becomes 1.
  // The answer reports the page really used.
  const std::int64_t page = std::clamp<std::int64_t>(int64_member(input, "page").value_or(1), 1, pages);

  // The offset is skipped inside the (name, id) index, which also holds the status and rowid, so
  // only the page's own rows are read from the table.
  SqlParams page_params = params;
  page_params.emplace_back(page_size);
  // Page 3 at 10 a page skips 20 rows.
  page_params.emplace_back((page - 1) * page_size);
  // The outer query sorts again because a join does not promise to keep the subquery's order. The
  // id settles equal names, so the order is the same for each page.
  auto rows = query_rows(db,
                         "SELECT t.* FROM (SELECT rowid AS r FROM " + table + condition +
                             " ORDER BY name COLLATE NOCASE,id LIMIT ? OFFSET ?) AS p JOIN " + table +
                             " AS t ON t.rowid=p.r ORDER BY t.name COLLATE NOCASE,t.id",
                         page_params);
  if (!rows) return error_result(rows.error());

  for (Json& item : *rows) {
    // Starts as a success, so rows of the other directories pass the check below.
    std::expected<void, std::string> added;
    if (directory->entity == "teachers") added = add_teacher_extras(db, item);
    if (directory->entity == "classes") added = add_class_extras(db, item);
    if (!added) return error_result(added.error());
  }
  return Json{{"items", Json(std::move(*rows))}, {"page", page}, {"pageSize", page_size}, {"total", total}};
}

}  // namespace quill
