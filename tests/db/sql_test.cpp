// Row queries, row-to-JSON typing, rows written straight to JSON text, the two families of error texts, record lookup and the
// transaction guard, on a real database file.
#include <gtest/gtest.h>

#include "core/reply_text.h"
#include "db/database_file.h"
#include "db/rows_reply.h"
#include "db/sql.h"
#include "support/page_reply.h"
#include "support/temp_dir.h"

namespace quill {
namespace {

// Each test gets a fresh file with three students whose n rises with their id, and an empty
// parents table, so any parent_id other than NULL breaks the foreign key.
class Sql : public ::testing::Test {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so the tests can use db without
  // checking it again.
  void SetUp() override {
    auto opened = open_connection(temp.path() / "t.sqlite");
    ASSERT_TRUE(opened.has_value());
    db = std::move(*opened);
    ASSERT_TRUE(execute_script(db.get(),
                               "PRAGMA foreign_keys=ON;"
                               "CREATE TABLE parents(id TEXT PRIMARY KEY);"
                               "CREATE TABLE students(id TEXT PRIMARY KEY,name TEXT NOT NULL UNIQUE,n INTEGER CHECK(n>=0),"
                               "parent_id TEXT REFERENCES parents(id));"
                               "INSERT INTO students(id,name,n) VALUES('s1','Amal',1),('s2','Kamal',2),('s3','Nimal',3);")
                    .has_value());
  }
  // Declared before db and therefore destroyed after it, so the connection is closed before the
  // temp folder object goes.
  testing::TempDir temp;
  SqliteHandle db;
};

TEST_F(Sql, ValuesAreTypedByTheirStorageClassInTheRow) {
  struct Case {
    const char* expression;
    Json expected;
  };
  // 9e999 overflows to infinity, which JSON cannot express, so it becomes null, as blobs do. Bytes
  // that are not valid UTF-8 turn into U+FFFD, written EF BF BD: the cut-off E2 82 gives one
  // replacement, while C0 AF gives two and ED A0 80 three, because no prefix of those could begin
  // a valid character. The literal before "b" is split because the hex escape would otherwise
  // swallow the letter.
  const Case cases[] = {
      {"-5", -5},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"1.5", 1.5},
      {"9e999", nullptr},
      {"-9e999", nullptr},
      {"'text'", "text"},
      {"''", ""},
      {"'සිංහල'", "සිංහල"},
      {"CAST(x'FF' AS TEXT)", "\xEF\xBF\xBD"},
      {"CAST(x'61FF62' AS TEXT)", "a\xEF\xBF\xBD" "b"},
      {"CAST(x'E282' AS TEXT)", "\xEF\xBF\xBD"},                          // cut-off sequence: one replacement
      {"CAST(x'C0AF' AS TEXT)", "\xEF\xBF\xBD\xEF\xBF\xBD"},              // overlong form
      {"CAST(x'EDA080' AS TEXT)", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"CAST(x'F09F9880' AS TEXT)", "\xF0\x9F\x98\x80"},
      {"x'0102'", nullptr},
      {"NULL", nullptr},
  };
  for (const Case& c : cases) {
    auto rows = query_rows(db.get(), std::string("SELECT ") + c.expression + " AS v");
    ASSERT_TRUE(rows.has_value()) << c.expression << ": " << rows.error();
    ASSERT_EQ(rows->size(), 1u);
    const Json& value = (*rows)[0]["v"];
    EXPECT_EQ(value, c.expected) << c.expression;
    // 2 == 2.0 in JSON comparison, so the kind is checked as well.
    EXPECT_EQ(value.type(), c.expected.type()) << c.expression;
  }
}

TEST_F(Sql, RowsAreKeyedByColumnNameInStatementOrder) {
  auto rows = query_rows(db.get(), "SELECT * FROM students ORDER BY n DESC");
  ASSERT_TRUE(rows.has_value());
  ASSERT_EQ(rows->size(), 3u);
  // A NULL column stays in the object as null; it is not left out.
  EXPECT_EQ((*rows)[0], (Json{{"id", "s3"}, {"name", "Nimal"}, {"n", 3}, {"parent_id", nullptr}}));
  EXPECT_EQ((*rows)[2]["id"], "s1");
  // The statement gives id, name, n, parent_id, but the JSON object sorts its members by name, so
  // n comes before name in the text.
  EXPECT_EQ((*rows)[0].dump(), R"({"id":"s3","n":3,"name":"Nimal","parent_id":null})");

  auto same_name = query_rows(db.get(), "SELECT 1 AS a, 2 AS a");
  ASSERT_TRUE(same_name.has_value());
  // Two columns with one name collapse into one member, and the later column's value wins.
  EXPECT_EQ((*same_name)[0], (Json{{"a", 2}}));

  auto none = query_rows(db.get(), "SELECT * FROM students WHERE id=?", {std::string("nobody")});
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->empty());
}

// The text a list answers with, and the text the same rows make as objects dumped.
std::string written(sqlite3* db, const std::string& sql, const SqlParams& params = {}) {
  // A failure is recorded without ending the test and answered with an empty text. dumped does the
  // same, so two failing calls compare equal but the test still fails through these expectations.
  auto reply = query_rows_reply(db, sql, params);
  EXPECT_TRUE(reply.has_value()) << sql << ": " << (reply ? "" : reply.error());
  if (!reply) return {};
  EXPECT_TRUE(is_json_text_reply(*reply)) << sql;
  return testing::page_text(*reply);
}

// The reference side of the comparison: the rows are built as JSON objects first and then
// serialised as one array.
std::string dumped(sqlite3* db, const std::string& sql, const SqlParams& params = {}) {
  auto rows = query_rows(db, sql, params);
  EXPECT_TRUE(rows.has_value()) << sql << ": " << (rows ? "" : rows.error());
  return rows ? Json(std::move(*rows)).dump() : std::string();
}

TEST_F(Sql, RowsWrittenAsTextAreTheBytesTheirObjectsDumpTo) {
  // Several values are less plain than they look. 9007199254740993.0 is 2^53+1, which a double
  // cannot hold, so it reads back as 9007199254740992. 0.0/0.0 is NULL in SQLite. The text
  // starting with char(0) has a NUL byte inside, so its length must come from the engine and not
  // from a terminator. char(8232) is the line separator U+2028 and char(65279) the byte order
  // mark.
  const char* const values[] = {
      "0", "-1", "9223372036854775807", "-9223372036854775808",
      // Reals: whole, tiny, huge, the shortest round trip, signed zero, what is not finite.
      "75.0", "-0.0", "0.1", "1e-7", "1.5e300", "1.7976931348623157e308", "4.9e-324", "2.2250738585072014e-308",
      "9007199254740993.0", "123456789.125", "9e999", "-9e999", "0.0/0.0",
      // Texts: empty, Sinhala and emoji, every escaped byte, DEL unescaped, a slash as it stands.
      "''", "'සිංහල 😀 é'", "'\"quoted\" back\\slash /'", "char(1)||char(8)||char(9)||char(10)||char(12)||char(13)||char(31)",
      "char(0)||'after nul'", "char(127)", "'line' || char(10) || 'break'", "char(8232)||char(65279)",
      // Texts that are not well-formed UTF-8 are repaired as the row objects repair them.
      "CAST(x'FF' AS TEXT)", "CAST(x'61FF62' AS TEXT)", "CAST(x'EDA080' AS TEXT)", "CAST(x'C0AF' AS TEXT)",
      "NULL", "x'0102'", "zeroblob(3)",
  };
  for (const char* value : values) {
    SCOPED_TRACE(value);
    const std::string sql = std::string("SELECT ") + value + " AS v";
    // No expected text is spelled out: the two ways of producing the list must agree byte for
    // byte, while the next test fixes some results literally.
    EXPECT_EQ(written(db.get(), sql), dumped(db.get(), sql));
  }
}

TEST_F(Sql, RowTextKeepsTheObjectsMemberOrderAndRepeatedNames) {
  struct Case {
    const char* sql;
    const char* text;
  };
  // In the first case the bytes decide the order: the empty name, then Z (5A), a (61), "a b" as
  // the longer of two with the same start, z (7A) and é, whose first byte is C3.
  const Case cases[] = {
      // Members in byte order of their names, whatever the statement's order.
      {"SELECT 1 AS z,2 AS a,3 AS Z,4 AS é,5 AS \"a b\",6 AS \"\"", R"([{"":6,"Z":3,"a":2,"a b":5,"z":1,"é":4}])"},
      // A name given twice keeps only the later column, in the earlier's place in the order.
      {"SELECT 1 AS v,2 AS w,3 AS v", R"([{"v":3,"w":2}])"},
      // Names that need escaping.
      {"SELECT 1 AS \"q\"\"uote\",2 AS \"back\\slash\"", R"([{"back\\slash":2,"q\"uote":1}])"},
      {"SELECT * FROM students WHERE id='none'", "[]"},
      {"SELECT id,n,parent_id FROM students ORDER BY id",
       R"([{"id":"s1","n":1,"parent_id":null},{"id":"s2","n":2,"parent_id":null},{"id":"s3","n":3,"parent_id":null}])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(written(db.get(), c.sql), c.text);
    // The literal above and the dumped objects must both match, so neither path can change its
    // format alone.
    EXPECT_EQ(written(db.get(), c.sql), dumped(db.get(), c.sql));
  }
}

TEST_F(Sql, ALongListOfEveryColumnTypeIsWrittenWhole) {
  // Well over one block of text, with every kind of value in every row.
  ASSERT_TRUE(execute_script(db.get(),
                             "CREATE TABLE mixed(id INTEGER PRIMARY KEY,name TEXT,score REAL,photo BLOB,note TEXT);"
                             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<30000) "
                             "INSERT INTO mixed SELECT i,'Student \"' || i || '\" සිංහල',i/7.0,"
                             "CASE WHEN i%3=0 THEN x'00FF' END,CASE WHEN i%2=0 THEN char(10)||i END FROM n;")
                  .has_value());
  // The condition keeps all 30000 rows and is there to send a bound parameter through the text
  // path too.
  const std::string sql = "SELECT * FROM mixed WHERE id>=? ORDER BY id";
  const std::string text = written(db.get(), sql, {std::int64_t{1}});
  // 2 << 20 is 2,097,152 bytes, which 30000 rows pass at about 70 bytes each. The check guards the
  // test itself: a shorter list might never leave the first block.
  EXPECT_GT(text.size(), std::size_t{2} << 20);
  EXPECT_EQ(text, dumped(db.get(), sql, {std::int64_t{1}}));
  // Parsing shows that the text is one well-formed array and that no row was lost or doubled where
  // blocks meet.
  EXPECT_EQ(Json::parse(text).size(), 30000u);
}

TEST_F(Sql, RowTextFailsInTheWordsOfTheRowQuery) {
  // The failures come at different stages: an unknown table while preparing, a second statement in
  // the text, a parameter left unbound, and an overflow while stepping. In the last one two rows
  // have already been read, so text already written must give way to the error.
  const char* const statements[] = {
      "SELECT * FROM missing",
      "SELECT 1; SELECT 2",
      "SELECT * FROM students WHERE id=?",
      "SELECT CASE WHEN n=3 THEN abs(-9223372036854775807-1) ELSE n END FROM students ORDER BY n",
  };
  for (const char* sql : statements) {
    SCOPED_TRACE(sql);
    auto reply = query_rows_reply(db.get(), sql);
    auto rows = query_rows(db.get(), sql);
    ASSERT_FALSE(reply.has_value());
    ASSERT_FALSE(rows.has_value());
    EXPECT_EQ(reply.error(), rows.error());
  }
}

TEST_F(Sql, ParametersBindInListOrder) {
  // One value of each kind that can be bound. The quote in x'y needs no escaping because the value
  // never becomes part of the SQL. The blob is passed twice, once to show that it arrives as a
  // blob and not as text, once to show its length of 3 bytes.
  auto rows = query_rows(db.get(), "SELECT ? AS a, ? AS b, ? AS c, ? AS d, typeof(?) AS e, length(?) AS f",
                         {nullptr, std::int64_t{-7}, 2.5, std::string("x'y"), Blob{{1, 2, 3}}, Blob{{1, 2, 3}}});
  ASSERT_TRUE(rows.has_value()) << rows.error();
  // Each alias stands for one position, so a shifted or swapped binding would show up under the
  // wrong name.
  EXPECT_EQ((*rows)[0], (Json{{"a", nullptr}, {"b", -7}, {"c", 2.5}, {"d", "x'y"}, {"e", "blob"}, {"f", 3}}));

  auto by_two = query_rows(db.get(), "SELECT id FROM students WHERE name=? AND id<>?",
                           {std::string("Amal"), std::string("s2")});
  ASSERT_TRUE(by_two.has_value());
  EXPECT_EQ(by_two->size(), 1u);
}

TEST_F(Sql, OneStatementPerCallAndExactlyItsParameters) {
  struct Case {
    const char* sql;
    SqlParams params;
  };
  // The first two begin with a valid insert that must not run before the rest of the text is
  // refused. The last matters because SQLite treats an unbound parameter as NULL and a TEXT
  // primary key accepts NULL, so without a check of the count a row would quietly be added.
  const Case refused[] = {
      {"INSERT INTO parents VALUES('p1'); INSERT INTO parents VALUES('p2')", {}},
      {"INSERT INTO parents VALUES('p1'); nonsense", {}},
      {"INSERT INTO parents VALUES(?)", {std::string("p1"), std::string("p2")}},
      {"INSERT INTO parents VALUES(?)", {}},
  };
  for (const Case& c : refused) {
    auto rows = query_rows(db.get(), c.sql, c.params);
    ASSERT_FALSE(rows.has_value()) << c.sql;
    EXPECT_TRUE(rows.error().starts_with("Database operation failed: ")) << rows.error();
  }
  // Nothing ran.
  EXPECT_TRUE(query_rows(db.get(), "SELECT * FROM parents")->empty());

  // What follows the semicolon is only blanks and comments, which do not count as a second
  // statement.
  auto trailing = query_rows(db.get(), "SELECT 1 AS a;  -- a note\n /* another */ ");
  ASSERT_TRUE(trailing.has_value()) << trailing.error();
  EXPECT_EQ((*trailing)[0]["a"], 1);
}

TEST_F(Sql, AFailureWhileSteppingAnswersNoRows) {
  // The third row overflows after two rows were already read.
  auto rows = query_rows(db.get(), "SELECT CASE WHEN n=3 THEN abs(-9223372036854775807-1) ELSE n END AS v FROM students ORDER BY n");
  // abs of the smallest 64-bit integer has no positive counterpart, so the engine reports an
  // overflow. The caller gets the error alone and not the two rows read before it.
  ASSERT_FALSE(rows.has_value());
  EXPECT_EQ(rows.error(), "Database operation failed: integer overflow");
}

TEST_F(Sql, ErrorTextsFollowTheEnginesResultCode) {
  struct Case {
    const char* sql;
    // Chooses the family of texts expected: one fixed sentence for constraint violations, the
    // engine's own words for the rest.
    bool constraint;
    const char* message;  // the engine's words, for the other failures
  };
  // Each of the five inserts breaks a single rule, named beside it, so every kind of constraint is
  // shown to lead to the same sentence. The two queries fail while being prepared.
  const Case cases[] = {
      {"INSERT INTO students(id,name) VALUES('s9','Amal')", true, nullptr},            // unique
      {"INSERT INTO students(id,name) VALUES('s1','Sunil')", true, nullptr},           // primary key
      {"INSERT INTO students(id,name) VALUES('s9',NULL)", true, nullptr},              // not null
      {"INSERT INTO students(id,name,n) VALUES('s9','Sunil',-1)", true, nullptr},      // check
      {"INSERT INTO students(id,name,parent_id) VALUES('s9','Sunil','p9')", true, nullptr},  // foreign key
      {"SELECT * FROM missing", false, "no such table: missing"},
      {"SELECT nope FROM students", false, "no such column: nope"},
  };
  for (const Case& c : cases) {
    auto failed = execute(db.get(), c.sql);
    ASSERT_FALSE(failed.has_value()) << c.sql;
    ::testing::internal::CaptureStderr();
    // Standard error is captured around this call alone, because it is the one that may write the
    // engine's words there.
    const std::string coded = academic_db_error(failed.error());
    const std::string written = ::testing::internal::GetCapturedStderr();
    if (c.constraint) {
      // A constraint violation is something the user can act on, so both functions give the same
      // sentence, one with a CONFLICT code in front, and nothing goes to standard error.
      EXPECT_EQ(db_error_message(failed.error()), "A matching record already exists or a related record is missing.") << c.sql;
      EXPECT_EQ(coded, "CONFLICT: A matching record already exists or a related record is missing.") << c.sql;
      EXPECT_EQ(written, "") << c.sql;
    } else {
      EXPECT_EQ(db_error_message(failed.error()), std::string("Database operation failed: ") + c.message);
      // The coded text hides the engine's words and they go to standard error instead, whereas
      // db_error_message includes them in its answer.
      EXPECT_EQ(coded, "DATABASE: Database operation failed. Please retry.");
      EXPECT_EQ(written, std::string("Academic database operation failed: ") + c.message + "\n");
    }
  }
}

TEST_F(Sql, BusyDatabaseIsAPlainFailure) {
  auto other = open_connection(temp.path() / "t.sqlite");
  ASSERT_TRUE(other.has_value());
  ASSERT_TRUE(execute_script(other->get(), "BEGIN EXCLUSIVE").has_value());
  // With no waiting time the query fails at once instead of retrying until the busy timeout runs
  // out.
  sqlite3_busy_timeout(db.get(), 0);
  auto rows = query_rows(db.get(), "SELECT * FROM students");
  ASSERT_FALSE(rows.has_value());
  // Being locked out is no constraint violation, so the text carries the engine's words and does
  // not speak of a matching record.
  EXPECT_EQ(rows.error(), "Database operation failed: database is locked");
}

TEST_F(Sql, LoadRecordAnswersTheRowOrNotFound) {
  auto found = load_record(db.get(), "students", "s2");
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ((*found)["name"], "Kamal");
  auto missing = load_record(db.get(), "students", "s9");
  ASSERT_FALSE(missing.has_value());
  // A missing row is an error with its own code here, unlike query_rows, which answers an empty
  // list.
  EXPECT_EQ(missing.error(), "NOT_FOUND: Record no longer exists.");
}

// Every caller of load_record is a coded operation: a read that fails on a healthy disk answers
// the coded words, the engine's own going to standard error.
TEST_F(Sql, ALoadRecordThatFailsAnswersTheCodedWords) {
  auto other = open_connection(temp.path() / "t.sqlite");
  ASSERT_TRUE(other.has_value());
  struct Case {
    const char* name;
    const char* table;
    // before causes the trouble and after undoes it, so the cases can share one database in
    // sequence. Plain function pointers suffice because none of the lambdas captures anything.
    void (*before)(sqlite3* db, sqlite3* other);
    const char* engine_words;
    void (*after)(sqlite3* db, sqlite3* other);
  };
  const Case cases[] = {
      {"a table that is not there", "teachers", [](sqlite3*, sqlite3*) {}, "no such table: teachers",
       [](sqlite3*, sqlite3*) {}},
      {"a table another connection renamed", "students",
       [](sqlite3*, sqlite3* other) { ASSERT_TRUE(execute_script(other, "ALTER TABLE students RENAME TO pupils")); },
       "no such table: students",
       [](sqlite3*, sqlite3* other) { ASSERT_TRUE(execute_script(other, "ALTER TABLE pupils RENAME TO students")); }},
      {"a database another connection holds alone", "students",
       [](sqlite3* db, sqlite3* other) {
         ASSERT_TRUE(execute_script(other, "BEGIN EXCLUSIVE"));
         // Without this the read would wait for the lock until the timeout before failing; after
         // puts the usual timeout back.
         sqlite3_busy_timeout(db, 0);
       },
       "database is locked",
       [](sqlite3* db, sqlite3* other) {
         ASSERT_TRUE(execute_script(other, "ROLLBACK"));
         sqlite3_busy_timeout(db, kBusyTimeoutMs);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An ASSERT inside the lambda returns from the lambda alone. This wrapper turns such a failure
    // into the end of the test.
    ASSERT_NO_FATAL_FAILURE(c.before(db.get(), other->get()));
    ::testing::internal::CaptureStderr();
    auto failed = load_record(db.get(), c.table, "s1");
    // Capturing ends before the first assertion, so a failure that returns early does not leave
    // standard error redirected.
    const std::string written = ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), "DATABASE: Database operation failed. Please retry.");
    EXPECT_EQ(written, std::string("Academic database operation failed: ") + c.engine_words + "\n");
    // Must run before the final read, which needs the table under its old name and the lock
    // released.
    ASSERT_NO_FATAL_FAILURE(c.after(db.get(), other->get()));
    // The same read answers the row once the trouble is gone.
    if (std::string(c.table) == "students") {
      EXPECT_TRUE(load_record(db.get(), "students", "s1").has_value());
    }
  }
}

// The same text runs from a kept, prepared statement: it must see a changed table, come back
// usable after a failure, hold no read open between calls, and let its connection close.
TEST_F(Sql, KeptStatementsBehaveAsFreshOnes) {
  const std::string select = "SELECT * FROM students WHERE id=?";
  // This first run prepares the text that is used again after the table has changed.
  ASSERT_TRUE(query_rows(db.get(), select, {std::string("s1")}).has_value());
  ASSERT_TRUE(execute_script(db.get(), "ALTER TABLE students ADD COLUMN email TEXT NOT NULL DEFAULT 'x@y'").has_value());
  auto widened = query_rows(db.get(), select, {std::string("s1")});
  ASSERT_TRUE(widened.has_value());
  // The * has to be expanded anew: a statement still holding the old column list would answer
  // without email.
  EXPECT_EQ((*widened)[0]["email"], "x@y");

  const std::string insert = "INSERT INTO students(id,name,n) VALUES(?,?,?)";
  // The name "Amal" is taken, so the insert fails while running and not while being prepared.
  auto refused = execute(db.get(), insert, {std::string("s9"), std::string("Amal"), std::int64_t{9}});
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(refused.error().is_constraint());
  // One value for three parameters. Together with the refusal above, this gives the next call two
  // different failures to recover from with the same text.
  auto wrong_count = execute(db.get(), insert, {std::string("s9")});
  ASSERT_FALSE(wrong_count.has_value());
  // The result is the number of rows changed. It also shows that no values from the failed calls
  // are left over, since "Sunil" is accepted under the same id.
  EXPECT_EQ(execute(db.get(), insert, {std::string("s9"), std::string("Sunil"), std::int64_t{9}}), 1);

  // A kept statement is reset: no read stays open, so another connection can write and be seen.
  EXPECT_NE(sqlite3_get_autocommit(db.get()), 0);
  {
    auto other = open_connection(temp.path() / "t.sqlite");
    ASSERT_TRUE(other.has_value());
    // In rollback-journal mode a read left open on db would hold a shared lock and keep this
    // update from committing.
    ASSERT_TRUE(execute(other->get(), "UPDATE students SET n=40 WHERE id='s1'").has_value());
  }
  EXPECT_EQ((*query_rows(db.get(), select, {std::string("s1")}))[0]["n"], 40);

  // Closing the connection finalises what it kept: the file can be reopened and written at once.
  db.reset();
  auto reopened = open_connection(temp.path() / "t.sqlite");
  ASSERT_TRUE(reopened.has_value());
  // One row deleted means the insert made through the closed connection had been committed.
  EXPECT_EQ(execute(reopened->get(), "DELETE FROM students WHERE id='s9'"), 1);
  EXPECT_EQ(execute_script(reopened->get(), "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; COMMIT;").has_value(), true);
}

TEST(JsonHelpers, IdIsTakenOnlyFromAStringMember) {
  // The blanks around the id are kept; nothing is trimmed.
  EXPECT_EQ(json_id(Json{{"id", "  abc  "}}), std::optional<std::string>("  abc  "));
  EXPECT_EQ(json_id(Json{{"id", 12}}), std::nullopt);
  EXPECT_EQ(json_id(Json{{"other", "x"}}), std::nullopt);
  // Values that are not objects at all, such as a bare string or null, give no id instead of an
  // error.
  EXPECT_EQ(json_id(Json("id")), std::nullopt);
  EXPECT_EQ(json_id(Json()), std::nullopt);
  EXPECT_EQ(json_string("a\"b"), Json("a\"b"));
}

TEST_F(Sql, TransactionRollsBackUnlessCommitted) {
  {
    // Nothing commits this one, so leaving the block has to undo the insert.
    auto transaction = Transaction::begin(db.get());
    ASSERT_TRUE(transaction.has_value());
    ASSERT_TRUE(execute(db.get(), "INSERT INTO parents VALUES('p1')").has_value());
  }
  // Non-zero means autocommit is on, so no transaction is open on the connection.
  EXPECT_NE(sqlite3_get_autocommit(db.get()), 0);
  EXPECT_TRUE(query_rows(db.get(), "SELECT * FROM parents")->empty());
  {
    auto transaction = Transaction::begin(db.get(), Transaction::Kind::Deferred);
    ASSERT_TRUE(transaction.has_value());
    ASSERT_TRUE(execute(db.get(), "INSERT INTO parents VALUES('p2')").has_value());
    ASSERT_TRUE(transaction->commit().has_value());
  }
  // Exactly one row: p2 was committed, and p1 did not come back with it.
  EXPECT_EQ(query_rows(db.get(), "SELECT * FROM parents")->size(), 1u);
}

TEST_F(Sql, FailedCommitLeavesNoTransactionOpen) {
  // In rollback-journal mode a reader keeps COMMIT from taking the exclusive lock.
  auto reader = open_connection(temp.path() / "t.sqlite");
  ASSERT_TRUE(reader.has_value());
  // Makes the COMMIT fail at once instead of waiting for the reader.
  sqlite3_busy_timeout(db.get(), 0);
  auto transaction = Transaction::begin(db.get());
  ASSERT_TRUE(transaction.has_value());
  ASSERT_TRUE(execute(db.get(), "INSERT INTO parents VALUES('p1')").has_value());
  // BEGIN alone takes no lock; the SELECT takes a shared one, and the open transaction holds it.
  // This works although db has already written, because a pending writer still lets readers in
  // until it commits.
  ASSERT_TRUE(execute_script(reader->get(), "BEGIN; SELECT count(*) FROM students;").has_value());

  auto committed = transaction->commit();
  ASSERT_FALSE(committed.has_value());
  // The low byte is the primary result code, so the check also holds if the engine reports an
  // extended form of SQLITE_BUSY.
  EXPECT_EQ(committed.error().code & 0xff, SQLITE_BUSY);
  // SQLite leaves the transaction open when COMMIT fails as busy, so commit itself has to roll
  // back. Otherwise the connection would go on holding its lock and the next begin would fail.
  EXPECT_NE(sqlite3_get_autocommit(db.get()), 0);

  // The reader lets go first, so the empty table below comes from the rollback and the last commit
  // finds nothing in its way.
  ASSERT_TRUE(execute_script(reader->get(), "COMMIT").has_value());
  EXPECT_TRUE(query_rows(db.get(), "SELECT * FROM parents")->empty());
  // The connection takes new transactions as usual.
  auto next = Transaction::begin(db.get());
  ASSERT_TRUE(next.has_value());
  ASSERT_TRUE(execute(db.get(), "INSERT INTO parents VALUES('p2')").has_value());
  EXPECT_TRUE(next->commit().has_value());
}

}  // namespace
}  // namespace quill
