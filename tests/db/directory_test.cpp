// The paged directory query as the page calls it: queryDirectory through the router.
#include <gtest/gtest.h>

#include <algorithm>

#include "db/sql.h"
#include "support/router_fixture.h"

namespace quill {
namespace {

// Each test signs up an owner, fills an otherwise empty directory with rows written straight into
// the database, then sends queryDirectory requests and compares the answers. Writing rows by SQL
// lets a test set up states such as an inactive teacher or a class without sessions directly. The
// requests cover page clamping, page sizes, filters, the order of refusals and the nested data of
// teachers and classes. One test recomputes pages with a plain query and compares the two answers
// as text, and the last removes a table to see how a database failure is answered.
class DirectoryTest : public testing::RouterFixture {
 protected:
  void SetUp() override { sign_up_owner(); }

  // The card code is derived from the id, so distinct ids give distinct cards. A failed ASSERT
  // here leaves only this helper, and the calling test runs on.
  void add_student(const std::string& id, const std::string& name, int active = 1) {
    ASSERT_TRUE(execute(db(),
                        "INSERT INTO students(id,name,card_code,created_at,active) VALUES(?,?,?,'2026-01-01T00:00:00+00:00',?)",
                        {id, name, "CARD-" + id, std::int64_t{active}})
                    .has_value());
  }
  Json page(Json input) { return ok("queryDirectory", input); }
  // Keeps the served order, so comparing the result with a list checks the sorting as well as the
  // content.
  std::vector<std::string> names(const Json& answer) {
    std::vector<std::string> out;
    for (const Json& item : answer["items"]) out.push_back(item["name"]);
    return out;
  }
};

// Comparing the dumped text also pins that items is an empty array and not null. Page 7 of an
// empty directory is answered as page 1, since even zero rows count as one page.
TEST_F(DirectoryTest, AnEmptyDirectoryAnswersPageOneOfTheDefaultSize) {
  EXPECT_EQ(page({{"entity", "students"}}).dump(), R"({"items":[],"page":1,"pageSize":5,"total":0})");
  EXPECT_EQ(page({{"entity", "teachers"}}).dump(), R"({"items":[],"page":1,"pageSize":4,"total":0})");
  EXPECT_EQ(page({{"entity", "classes"}, {"page", 7}}).dump(), R"({"items":[],"page":1,"pageSize":4,"total":0})");
}

TEST_F(DirectoryTest, PagesAreClampedAndSortedByNameThenId) {
  for (int i = 1; i <= 12; ++i) add_student("id" + std::to_string(100 + i), "Student " + std::string(1, char('A' + i - 1)));
  add_student("id001", "student c");  // same name but for case: NOCASE ties go by id
  // A null page means the key is left out of the request. Thirteen rows at five a page make three
  // pages, so 99 is served as 3, while 0 and -4 become 1. The text "2" and the floating-point 2.0
  // are not taken as page numbers and give page 1.
  const struct {
    Json page;
    std::int64_t served;
  } cases[] = {{nullptr, 1}, {0, 1}, {-4, 1}, {2, 2}, {3, 3}, {99, 3}, {"2", 1}, {2.0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page.dump());
    Json input{{"entity", "students"}};
    if (!c.page.is_null()) input["page"] = c.page;
    const Json answer = page(input);
    EXPECT_EQ(answer["page"], c.served);
    EXPECT_EQ(answer["total"], 13);
    EXPECT_EQ(answer["pageSize"], 5);
  }
  // "student c" has id001 and "Student C" has id103, so the lower-case one comes first. Page 3
  // then holds the remaining rows 11 to 13.
  EXPECT_EQ(names(page({{"entity", "students"}})),
            (std::vector<std::string>{"Student A", "Student B", "student c", "Student C", "Student D"}));
  EXPECT_EQ(names(page({{"entity", "students"}, {"page", 3}})), (std::vector<std::string>{"Student J", "Student K", "Student L"}));
  const Json first = page({{"entity", "students"}})["items"][0];
  EXPECT_EQ(first["card_code"], "CARD-id101");
  EXPECT_EQ(first["photo_id"], nullptr);
  EXPECT_EQ(first["active"], 1);
}

// An integer outside the entity's own list is refused: 4 suits teachers but not students, 50 suits
// teachers but not classes. A value that is not an integer, such as 10.0 or "10", falls back to
// the default instead, and so does 18446744073709551615, which is too large for a signed 64-bit
// integer.
TEST_F(DirectoryTest, PageSizesBelongToTheirEntity) {
  const struct {
    const char* entity;
    Json size;
    std::int64_t used;  // 0: refused
  } cases[] = {
      {"students", 10, 10},  {"students", 4, 0},  {"students", 10.0, 5}, {"students", "10", 5},
      {"teachers", 4, 4},    {"teachers", 50, 50}, {"classes", 24, 24},  {"classes", 50, 0},
      {"halls", 20, 20},     {"subjects", 8, 0},   {"students", Json(18446744073709551615ull), 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.entity) + " " + c.size.dump());
    // Uses call and not page because some rows of the table expect a refusal, and both outcomes
    // are examined here.
    auto answer = call("queryDirectory", {{"entity", c.entity}, {"pageSize", c.size}});
    if (c.used == 0) {
      ASSERT_FALSE(answer.has_value());
      EXPECT_EQ(answer.error(), "VALIDATION: Invalid page size.");
    } else {
      ASSERT_TRUE(answer.has_value()) << answer.error();
      EXPECT_EQ((*answer)["pageSize"], c.used);
    }
  }
}

// Several inputs break two rules at once to show which is reported: entity first, then page size,
// then search length, then status. Entity and status are case-sensitive, and an empty status is
// refused even for subjects, which have no active flag.
TEST_F(DirectoryTest, RefusalsComeInTheOrderOfTheChecks) {
  const struct {
    Json input;
    const char* text;
  } cases[] = {
      {nullptr, "VALIDATION: Unknown directory."},
      {Json::array({"students"}), "VALIDATION: Unknown directory."},
      {Json{{"entity", "Students"}}, "VALIDATION: Unknown directory."},
      {Json{{"entity", "users"}}, "VALIDATION: Unknown directory."},
      {Json{{"entity", "students"}, {"pageSize", 7}, {"status", "Active"}}, "VALIDATION: Invalid page size."},
      {Json{{"entity", "students"}, {"search", std::string(121, 's')}, {"status", "x"}},
       "VALIDATION: Search must be at most 120 characters."},
      {Json{{"entity", "students"}, {"status", "Active"}}, "VALIDATION: Invalid status."},
      {Json{{"entity", "subjects"}, {"status", ""}}, "VALIDATION: Invalid status."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input.dump());
    EXPECT_EQ(refused("queryDirectory", c.input), c.text);
  }
  // The length limit applies after trimming: 120 letters with two spaces at each end are 124
  // characters and must still be accepted.
  page({{"entity", "students"}, {"search", "  " + std::string(120, 's') + "  "}});
}

TEST_F(DirectoryTest, StatusAndSearchFilter) {
  add_student("a", "Amal Perera");
  add_student("b", "Nimal Perera", 0);
  add_student("c", "100% Kumar");
  add_student("d", "Kasun_Silva");
  // Search text is trimmed, ignores case and is taken literally: "%" finds only "100% Kumar", and
  // "a%" finds nothing, though as a wildcard it would match several names. Blank text and the
  // number 5 act as no search, so all four rows count.
  const struct {
    Json input;
    std::int64_t total;
  } cases[] = {
      {Json{{"status", "active"}}, 3},
      {Json{{"status", "inactive"}}, 1},
      {Json{{"search", "  PERERA "}}, 2},
      {Json{{"search", "perera"}, {"status", "inactive"}}, 1},
      {Json{{"search", " \t "}}, 4},
      {Json{{"search", "%"}}, 1},
      {Json{{"search", "_"}}, 1},
      {Json{{"search", "a%"}}, 0},
      {Json{{"search", 5}}, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input.dump());
    Json input = c.input;
    input["entity"] = "students";
    EXPECT_EQ(page(input)["total"], c.total);
  }
  // Subjects have no active flag: a valid status is accepted and ignored.
  ASSERT_TRUE(execute(db(), "INSERT INTO subjects VALUES('m','Maths','','t','t')").has_value());
  EXPECT_EQ(page({{"entity", "subjects"}, {"status", "inactive"}})["total"], 1);
}

TEST_F(DirectoryTest, TeachersCarryQualificationsAndSubjects) {
  ASSERT_TRUE(execute_script(db(), R"sql(
    INSERT INTO teachers(id,name,email,phone,created_at,updated_at) VALUES('t1','Tara','','','t','t');
    INSERT INTO teachers(id,name,email,phone,created_at,updated_at) VALUES('t2','Uma','','','t','t');
    INSERT INTO subjects VALUES('s2','Science','','t','t');
    INSERT INTO subjects VALUES('s1','Maths','','t','t');
    INSERT INTO teacher_subjects VALUES('t1','s2');
    INSERT INTO teacher_subjects VALUES('t1','s1');
    INSERT INTO attachments VALUES('p1','degree.pdf','application/pdf',x'2550444631',NULL,'t');
    INSERT INTO teacher_qualifications VALUES('q2','t1','MSc','Colombo',2022,'',NULL);
    INSERT INTO teacher_qualifications VALUES('q1','t1','BSc','Kandy',NULL,'n','p1');
  )sql").has_value());
  // Tara was linked to s2 before s1, yet s1 must come first. Her qualifications are not in id
  // order: q2 with its year precedes q1, which has none. The proof size of 5 is the byte length of
  // the ten-digit hex blob, and a qualification without a proof carries nulls.
  const Json items = page({{"entity", "teachers"}})["items"];
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0]["subject_ids"], Json::array({"s1", "s2"}));
  EXPECT_EQ(items[0]["qualifications"].dump(),
            R"([{"completion_year":2022,"id":"q2","institution":"Colombo","notes":"","proof_id":null,"proof_name":null,"proof_size":null,"teacher_id":"t1","title":"MSc"},{"completion_year":null,"id":"q1","institution":"Kandy","notes":"n","proof_id":"p1","proof_name":"degree.pdf","proof_size":5,"teacher_id":"t1","title":"BSc"}])");
  // A teacher with nothing linked gets empty arrays, not null or absent keys.
  EXPECT_EQ(items[1]["subject_ids"], Json::array());
  EXPECT_EQ(items[1]["qualifications"], Json::array());
}

TEST_F(DirectoryTest, ClassesCarryTheirSetupState) {
  ASSERT_TRUE(execute_script(db(), R"sql(
    INSERT INTO teachers(id,name,email,phone,created_at,updated_at,active) VALUES('t1','Tara','','','t','t',0);
    INSERT INTO subjects VALUES('s1','Maths','','t','t');
    INSERT INTO halls(id,name,time_zone) VALUES('h1','Main','UTC');
    INSERT INTO classes(id,name,created_at,subject_id,instructor_id,time_zone) VALUES('c1','A ready class','t','s1','t1','Asia/Colombo');
    INSERT INTO classes(id,name,created_at,subject_id,instructor_id,time_zone) VALUES('c2','B no sessions','t','s1','t1','Asia/Colombo');
    INSERT INTO classes(id,name,created_at) VALUES('c3','C bare','t');
    INSERT INTO class_schedules VALUES('c1',3,'10:00','11:00',NULL);
    INSERT INTO class_schedules VALUES('c1',1,'08:00','09:30','h1');
  )sql").has_value());
  // The names start with A, B and C so that items 0 to 2 are c1 to c3. Only c1 has sessions, and
  // its inactive teacher does not make it need setup. Its sessions come back by weekday, 1 before
  // 3, although they were inserted the other way round.
  const Json items = page({{"entity", "classes"}})["items"];
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0]["needs_setup"], false);
  EXPECT_EQ(items[0]["schedules"].dump(),
            R"([{"endTime":"09:30","hallId":"h1","startTime":"08:00","weekday":1},{"endTime":"11:00","hallId":null,"startTime":"10:00","weekday":3}])");
  EXPECT_EQ(items[0]["subject_name"], "Maths");
  EXPECT_EQ(items[0]["instructor_name"], "Tara");
  EXPECT_EQ(items[0]["instructor_active"], 0);
  EXPECT_EQ(items[1]["needs_setup"], true);
  EXPECT_EQ(items[2]["needs_setup"], true);
  EXPECT_EQ(items[2]["subject_name"], nullptr);
  EXPECT_EQ(items[2]["instructor_name"], nullptr);
  EXPECT_EQ(items[2]["schedules"], Json::array());
}

// The plain reading of a page: every row filtered by instr(lower(name),lower(search)) and sorted
// in full. The served page must hold exactly these rows, whatever the indexes and LIKE do.
TEST_F(DirectoryTest, PagesMatchTheUnindexedReadingForEveryFilterAndOffset) {
  // The list mixes names equal but for case, the LIKE characters % and _, backslashes and letters
  // outside ASCII, where a LIKE search and the plain reading could easily differ.
  const char* names[] = {"Amal Perera", "amal perera", "AMAL PERERA", "Nimal 100% Perera", "Kasun_Silva", "Kasun Silva",
                         "Back\\slash Fernando", "Dilini \\_ Jay", "Ravi", "රවී පෙරේරා", "Zoë Perera", "zoe perera",
                         "100 Percent", "_under", "%lead", "Tharushi"};
  int n = 0;
  for (const char* name : names) {
    // Ids compare as text, so the three spellings of Amal Perera, with s100, s99 and s98, must
    // come out as s100, s98, s99.
    const std::string id = "s" + std::to_string(100 - n);  // ids against the name order, so ties go by id
    add_student(id, name, n % 3 == 0 ? 0 : 1);
    // The number appended to subject and hall names makes them differ even when case is ignored,
    // so ties by id arise only among students.
    ASSERT_TRUE(execute(db(), "INSERT INTO subjects(id,name,description,created_at,updated_at) VALUES(?,?,'','t','t')",
                        {id, std::string(name) + " " + std::to_string(n % 5)})
                    .has_value());
    ASSERT_TRUE(execute(db(), "INSERT INTO halls(id,name,time_zone,active) VALUES(?,?,'UTC',?)",
                        {id, std::string(name) + " " + std::to_string(n), std::int64_t{n % 4 == 0 ? 0 : 1}})
                    .has_value());
    ++n;
  }
  const char* entities[] = {"students", "subjects", "halls"};
  const char* statuses[] = {"all", "active", "inactive"};
  // Searching students for "100%" must find only "Nimal 100% Perera"; with % as a wildcard, "100
  // Percent" would match too.
  const char* searches[] = {"", "perera", "PERERA", "%", "_", "\\", "\\_", "100%", "a_s", "amal perera", "රවී", "ë", "zz"};
  for (const char* entity : entities) {
    for (const char* status : statuses) {
      for (const char* search : searches) {
        for (const std::int64_t page_number : {1, 2, 4}) {
          const std::string table(entity);
          const bool has_status = table != "subjects";
          std::string condition = " WHERE instr(lower(name),lower(?))>0";
          SqlParams params{std::string(search)};
          if (has_status && std::string(status) != "all") {
            // The status placeholder follows the search placeholder in the text, so its value must
            // be appended after the search value.
            condition += " AND active=?";
            params.emplace_back(std::int64_t{std::string(status) == "active" ? 1 : 0});
          }
          auto all = query_rows(db(), "SELECT * FROM " + table + condition + " ORDER BY name COLLATE NOCASE,id", params);
          ASSERT_TRUE(all.has_value());
          const std::int64_t total = static_cast<std::int64_t>(all->size());
          // Rounds up, with at least one page: 16 rows give (16+4)/5 = 4, 10 give 2, and 0 gives
          // 1. The 5 is the default size of all three entities, as the request below names none.
          const std::int64_t pages = std::max<std::int64_t>(1, (total + 4) / 5);
          const std::int64_t served = std::clamp<std::int64_t>(page_number, 1, pages);
          Json items = Json::array();
          // Page 4 of 16 rows runs from index 15 up to 16, a single row. With no rows the loop is
          // skipped and items stays an empty array.
          for (std::int64_t i = (served - 1) * 5; i < std::min(total, served * 5); ++i) items.push_back((*all)[i]);
          const Json expected{{"items", items}, {"page", served}, {"pageSize", 5}, {"total", total}};

          SCOPED_TRACE(table + " " + status + " [" + search + "] page " + std::to_string(page_number));
          // Comparing whole dumps also checks every column and value type of each row, not just
          // which rows are served.
          EXPECT_EQ(page({{"entity", entity}, {"status", status}, {"search", search}, {"page", page_number}}).dump(),
                    expected.dump());
        }
      }
    }
  }
}

// With the table gone SQLite reports an error, and the caller must get this fixed text, not
// SQLite's own message naming the table.
TEST_F(DirectoryTest, AFailingCountAnswersTheCodedDatabaseText) {
  ASSERT_TRUE(execute_script(db(), "DROP TABLE halls;").has_value());
  EXPECT_EQ(refused("queryDirectory", {{"entity", "halls"}}), "DATABASE: Database operation failed. Please retry.");
}

}  // namespace
}  // namespace quill
