// Classes against a real database: what addClass, updateClass, assignInstructor and listClasses
// answer and store, the order in which input faults are reported, and the hall rules.
#include <gtest/gtest.h>

#include <functional>

#include "academic/class_fixture.h"
#include "academic/classes.h"
#include "academic/halls.h"
#include "platform/time_zone.h"

namespace quill::testing {
namespace {

// Adds one subject and one active teacher of it to the base fixture, which is the least a class
// needs to be accepted. Tests start from valid_input and change just the part they are about.
class Classes : public InstituteFixture {
 protected:
  void SetUp() override {
    // The base has to run first: add_subject and add_teacher write through the lock it takes.
    InstituteFixture::SetUp();
    maths_ = add_subject("Mathematics");
    teacher_ = add_teacher("Tara Teacher", {maths_});
  }

  // Uses no hall by default, so several classes made from it can share weekday 1 at 09:00 without
  // a clash.
  Json valid_input(const std::string& name = "Algebra", Json sessions = Json::array({session(1, "09:00", "10:00")})) {
    return class_input(name, maths_, teacher_, "Asia/Colombo", std::move(sessions));
  }

  // Saves as a new class (the false argument) and returns the stored row. A refusal is recorded as
  // a failure and gives a null Json, which is why some tests check is_object() before reading
  // fields.
  Json add(const Json& input) {
    auto saved = save_class(repo(), input, false);
    EXPECT_TRUE(saved.has_value()) << saved.error();
    return saved.value_or(Json());
  }

  std::string add_error(const Json& input) {
    auto saved = save_class(repo(), input, false);
    // The streamed message is evaluated only when the expectation fails, which is when saved does
    // hold a row, so dereferencing it here is valid.
    EXPECT_FALSE(saved.has_value()) << saved->dump();
    return saved.has_value() ? std::string() : saved.error();
  }

  std::string maths_;
  std::string teacher_;
};

TEST_F(Classes, InputFaultsAreAnsweredInTheirOrderBeforeAnythingIsRead) {
  // One fault: change edits a fresh valid input in place, and answer is the complete error text,
  // compared exactly.
  struct Case {
    const char* what;
    std::function<void(Json&)> change;
    std::string answer;
  };
  // The first cases fail while the JSON is turned into typed fields, the later ones in the rules
  // on the values. Weekday shows the difference: 300 does not fit a u8 (at most 255) and gets a
  // type error, whereas 0 and 8 fit and are answered as invalid weekdays. The case with two faults
  // pins the order, since the class type is reported and the blank name is not. Limits are probed
  // one past the edge: 121 characters, 2001 characters and 1'000'000'000'001. The lower-case
  // currency has no fee beside it, so a currency is checked even alone.
  const std::vector<Case> cases = {
      {"name missing", [](Json& in) { in.erase("name"); }, "VALIDATION: missing field `name`"},
      {"name null", [](Json& in) { in["name"] = nullptr; }, "VALIDATION: invalid type: null, expected a string"},
      {"weekday 300", [](Json& in) { in["schedules"][0]["weekday"] = 300; },
       "VALIDATION: invalid value: integer `300`, expected u8"},
      {"negative fee", [](Json& in) { in["feeMinor"] = -1; }, "VALIDATION: invalid value: integer `-1`, expected u64"},
      {"fractional fee", [](Json& in) { in["feeMinor"] = 1.5; },
       "VALIDATION: invalid type: floating point `1.5`, expected u64"},
      {"class type and name both bad", [](Json& in) { in["classType"] = "Online"; in["name"] = " "; },
       "VALIDATION: Select physical or online."},
      {"plain http link", [](Json& in) { in["classType"] = "online"; in["meetingUrl"] = "http://meet.example.com/x"; },
       "VALIDATION: Enter an HTTPS meeting link."},
      {"link with a user", [](Json& in) { in["classType"] = "online"; in["meetingUrl"] = "https://ann@meet.example.com"; },
       "VALIDATION: Enter an HTTPS meeting link."},
      {"link with a password",
       [](Json& in) { in["classType"] = "online"; in["meetingUrl"] = "https://:secret@meet.example.com"; },
       "VALIDATION: Enter an HTTPS meeting link."},
      {"link without a host", [](Json& in) { in["classType"] = "online"; in["meetingUrl"] = "https://"; },
       "VALIDATION: Enter an HTTPS meeting link."},
      {"mail link", [](Json& in) { in["classType"] = "online"; in["meetingUrl"] = "mailto:class@example.com"; },
       "VALIDATION: Enter an HTTPS meeting link."},
      {"relative link", [](Json& in) { in["classType"] = "online"; in["meetingUrl"] = "meet.example.com/x"; },
       "VALIDATION: Enter an HTTPS meeting link."},
      {"fee without currency", [](Json& in) { in["feeMinor"] = 100; }, "VALIDATION: Choose a valid currency."},
      {"fee over the largest amount",
       [](Json& in) { in["feeMinor"] = 1'000'000'000'001; in["feeCurrency"] = "LKR"; }, "VALIDATION: Invalid amount."},
      {"lower-case currency", [](Json& in) { in["feeCurrency"] = "lkr"; }, "VALIDATION: Choose a valid currency."},
      {"blank name", [](Json& in) { in["name"] = " \t"; }, "VALIDATION: Class name is required."},
      {"long name", [](Json& in) { in["name"] = std::string(121, 'x'); },
       "VALIDATION: Class name must be at most 120 characters."},
      {"long description", [](Json& in) { in["description"] = std::string(2001, 'x'); },
       "VALIDATION: Description must be at most 2000 characters."},
      {"zone in the wrong case", [](Json& in) { in["timeZone"] = "asia/colombo"; },
       "VALIDATION: Select an explicit IANA time zone."},
      // Names the system's zone folder holds that follow whatever zone the computer is set to.
      {"the computer's zone link", [](Json& in) { in["timeZone"] = "localtime"; },
       "VALIDATION: Select an explicit IANA time zone."},
      {"the zone rules link", [](Json& in) { in["timeZone"] = "posixrules"; },
       "VALIDATION: Select an explicit IANA time zone."},
      {"no sessions", [](Json& in) { in["schedules"] = Json::array(); }, "VALIDATION: Select at least one weekday."},
      {"weekday 0", [](Json& in) { in["schedules"][0]["weekday"] = 0; }, "VALIDATION: Invalid weekday."},
      {"weekday 8", [](Json& in) { in["schedules"][0]["weekday"] = 8; }, "VALIDATION: Invalid weekday."},
      {"one-digit hour", [](Json& in) { in["schedules"][0]["startTime"] = "9:00"; }, "VALIDATION: Select a valid time."},
      {"hour 24", [](Json& in) { in["schedules"][0]["endTime"] = "24:00"; }, "VALIDATION: Select a valid time."},
      {"seconds", [](Json& in) { in["schedules"][0]["endTime"] = "10:00:00"; }, "VALIDATION: Select a valid time."},
      {"empty session", [](Json& in) { in["schedules"][0]["endTime"] = "09:00"; },
       "VALIDATION: End time must be after start time on the same day."},
      {"two sessions on one weekday",
       [](Json& in) { in["schedules"].push_back(InstituteFixture::session(1, "14:00", "15:00")); },
       "VALIDATION: Only one session per weekday is supported."},
  };
  // The input is rebuilt for each case so that one fault cannot carry over into the next, and
  // c.what names the case in a failure.
  for (const Case& c : cases) {
    Json input = valid_input();
    c.change(input);
    EXPECT_EQ(add_error(input), c.answer) << c.what;
  }
  // Checked once after the loop: a single refused input that had left a class or a fee rate behind
  // would show up here.
  EXPECT_EQ(count("classes"), 0);
  EXPECT_EQ(count("fee_rates"), 0);
}

TEST_F(Classes, UpdateOfAnUnknownClassIsNotFoundOnlyAfterTheInputChecks) {
  // The same unknown id is sent twice. With an empty timetable the answer is about the timetable;
  // only with a valid input does the missing record come to light, so validation runs before the
  // lookup.
  Json input = valid_input();
  input["id"] = "no-such-class";
  input["schedules"] = Json::array();
  EXPECT_EQ(save_class(repo(), input, true).error(), "VALIDATION: Select at least one weekday.");
  input = valid_input();
  input["id"] = "no-such-class";
  EXPECT_EQ(save_class(repo(), input, true).error(), "NOT_FOUND: Record no longer exists.");
}

TEST_F(Classes, AddStoresTheWholeClassWithItsTimetableAndAClassRate) {
  // The input is chosen so that the save has to alter it: the name and description are padded with
  // spaces, a physical class carries a link, and weekday 3 is listed before weekday 1.
  Json input = valid_input("  Algebra  ", Json::array({session(3, "16:00", "17:30"), session(1, "09:00", "10:00")}));
  input["description"] = "  Weekly algebra  ";
  input["meetingUrl"] = "https://meet.example.com/dropped";
  input["feeMinor"] = 250000;
  input["feeCurrency"] = "LKR";
  const Json row = add(input);
  ASSERT_TRUE(row.is_object());
  EXPECT_EQ(row["name"], "Algebra");
  EXPECT_EQ(row["description"], "Weekly algebra");
  EXPECT_EQ(row["class_type"], "physical");
  EXPECT_EQ(row["meeting_url"], "");  // a physical class keeps no link
  EXPECT_EQ(row["fee_minor"], 250000);
  EXPECT_EQ(row["fee_currency"], "LKR");
  EXPECT_EQ(row["time_zone"], "Asia/Colombo");
  // Exact because the clock is pinned to 06:00 UTC on 15 January 2026; both stamps come out equal
  // on a new class.
  EXPECT_EQ(row["created_at"], "2026-01-15T06:00:00+00:00");
  EXPECT_EQ(row["updated_at"], row["created_at"]);
  // The input says nothing about attendance, so these three are the values a new class starts
  // with.
  EXPECT_EQ(row["attendance_enabled"], 0);
  EXPECT_EQ(row["opens_before"], 15);
  EXPECT_EQ(row["closes_after"], 30);

  // The order comes from the query, so sessions[0] is weekday 1 although it was second in the
  // input.
  const Rows sessions = rows("SELECT weekday,start_time,end_time,hall_id FROM class_schedules WHERE class_id=? "
                             "ORDER BY weekday", {row["id"].get<std::string>()});
  ASSERT_EQ(sessions.size(), 2u);
  EXPECT_EQ(sessions[0], (Json{{"weekday", 1}, {"start_time", "09:00"}, {"end_time", "10:00"}, {"hall_id", nullptr}}));
  EXPECT_EQ(sessions[1]["start_time"], "16:00");

  // A null student_id makes this the rate of the class and not of one student. A new class's rate
  // starts in the current billing month: 06:00 UTC is 11:30 in Colombo on the same day, hence
  // 2026-01. A later fee change starts a month after the current one instead.
  const Rows rates = rows("SELECT * FROM fee_rates");
  ASSERT_EQ(rates.size(), 1u);
  EXPECT_EQ(rates[0]["class_id"], row["id"]);
  EXPECT_EQ(rates[0]["student_id"], nullptr);
  EXPECT_EQ(rates[0]["effective_month"], "2026-01");
  EXPECT_EQ(rates[0]["amount_minor"], 250000);
  // The rate leaves one audit row. Its before_json is an empty list as the class had no earlier
  // rate, and created_by is the id in the session, here the owner's.
  const Rows audit = rows("SELECT reason,before_json,after_json,created_by FROM fee_rate_audit");
  ASSERT_EQ(audit.size(), 1u);
  EXPECT_EQ(audit[0]["reason"], "Class default fee");
  EXPECT_EQ(audit[0]["before_json"], "[]");
  EXPECT_EQ(audit[0]["after_json"], R"({"amount_minor":250000,"currency":"LKR"})");
  EXPECT_EQ(audit[0]["created_by"], owner_id_);
}

TEST_F(Classes, FeeEdgesAndACurrencyWithoutAFee) {
  Json input = valid_input("Largest");
  // The largest amount accepted; one more is refused in the table of input faults above.
  input["feeMinor"] = 1'000'000'000'000;
  input["feeCurrency"] = "JPY";
  EXPECT_EQ(add(input)["fee_minor"], 1'000'000'000'000);

  // An explicit null fee is allowed with a currency. It still writes a rate row, with a null
  // amount, so a rate row does not by itself mean that a fee is set.
  input = valid_input("Currency only", Json::array({session(2, "09:00", "10:00")}));
  input["feeCurrency"] = "USD";
  input["feeMinor"] = nullptr;
  const Json row = add(input);
  EXPECT_EQ(row["fee_minor"], nullptr);
  EXPECT_EQ(row["fee_currency"], "USD");
  const Rows rate = rows("SELECT amount_minor,currency FROM fee_rates WHERE class_id=?", {row["id"].get<std::string>()});
  ASSERT_EQ(rate.size(), 1u);
  EXPECT_EQ(rate[0], (Json{{"amount_minor", nullptr}, {"currency", "USD"}}));
}

TEST_F(Classes, OnlineClassesDropTheirHallsAndKeepTheLinkAsTyped) {
  // This hall would be refused to a physical class because it is inactive, and its zone differs
  // from the class's as well. The online save succeeds, so the hall rules are not applied to it.
  const std::string closed_hall = add_hall("Old Hall", "Europe/London", false);
  Json input = valid_input("Remote", Json::array({session(2, "18:00", "19:00", closed_hall)}));
  input["classType"] = "online";
  // The upper-case scheme passes the HTTPS check, and the stored link keeps the case of every
  // letter.
  input["meetingUrl"] = "HTTPS://Meet.Example.com/Room?id=7";
  const Json row = add(input);
  EXPECT_EQ(row["class_type"], "online");
  EXPECT_EQ(row["meeting_url"], "HTTPS://Meet.Example.com/Room?id=7");
  // Just one class with one session exists at this point, so the query needs no filter.
  EXPECT_EQ(rows("SELECT hall_id FROM class_schedules")[0]["hall_id"], nullptr);

  // A link is checked when one is given but is not required: an online class without one is stored
  // with an empty link.
  input = valid_input("No link yet", Json::array({session(3, "18:00", "19:00")}));
  input["classType"] = "online";
  EXPECT_EQ(add(input)["meeting_url"], "");
}

TEST_F(Classes, HallRules) {
  const std::string hall = add_hall("Main Hall", "Asia/Colombo");
  // Holds the hall on weekday 2 from 09:00 to 10:00; the sessions below are measured against it.
  const Json morning = add(valid_input("Morning", Json::array({session(2, "09:00", "10:00", hall)})));
  // Taken after the first class, so the total at the end counts just the two accepted saves,
  // "Touching" and "Other day". The four refused ones must add nothing.
  const auto classes_before = count("classes");

  // A session that begins when another ends shares the hall.
  add(valid_input("Touching", Json::array({session(2, "10:00", "11:00", hall)})));
  // One minute of overlap is a clash, named by this hall, this weekday and the other session.
  EXPECT_EQ(add_error(valid_input("Overlap", Json::array({session(2, "08:30", "09:01", hall)}))),
            "HALL_CONFLICT: Main Hall \u00B7 day 2 \u00B7 09:00\u201310:00 \u00B7 Morning");
  // Another weekday or another hall is free.
  add(valid_input("Other day", Json::array({session(4, "09:00", "10:00", hall)})));

  // Paris and Berlin clocks normally show the same time, yet the save is refused: the rule
  // compares zone names, not offsets.
  const std::string paris = add_hall("Paris Room", "Europe/Paris");
  EXPECT_EQ(add_error(class_input("Berlin time", maths_, teacher_, "Europe/Berlin",
                                  Json::array({session(1, "09:00", "10:00", paris)}))),
            "HALL_TIMEZONE: Paris Room uses Europe/Paris. Select matching class times.");
  const std::string closed = add_hall("Closed Hall", "Asia/Colombo", false);
  EXPECT_EQ(add_error(valid_input("Closed", Json::array({session(1, "09:00", "10:00", closed)}))),
            "HALL_INACTIVE: Select an active hall.");
  EXPECT_EQ(add_error(valid_input("Ghost", Json::array({session(1, "09:00", "10:00", std::string("no-hall"))}))),
            "NOT_FOUND: Record no longer exists.");
  EXPECT_EQ(count("classes"), classes_before + 2);

  // Saving a class again with its own times does not clash with itself.
  Json again = valid_input("Morning", Json::array({session(2, "09:00", "10:00", hall)}));
  // With the id and the update flag set, the class's own stored session at 09:00 to 10:00 has to
  // be left out of the clash search, or no class in a hall could be saved twice.
  again["id"] = morning["id"];
  auto saved = save_class(repo(), again, true);
  ASSERT_TRUE(saved.has_value()) << saved.error();
}

// The browser names the computer's zone "UTC" or "Asia/Calcutta" where the zone files say
// "Etc/UTC" or "Asia/Kolkata"; whichever the page sends, the class is stored under the database's
// own name, so it matches its hall's zone, and an online class edited into a physical one keeps it.
TEST_F(Classes, AZoneAliasIsStoredUnderTheDatabaseName) {
  // If the lookup returns "UTC" unchanged, there is no alias to resolve and the expected names
  // below could not come out, so the test is skipped, not failed.
  if (canonical_time_zone_name("UTC") == "UTC") GTEST_SKIP() << "this computer ships no zone links";
  // Inserted under the database's own name, because add_hall does not resolve aliases.
  const std::string hall = add_hall("Main Hall", "Etc/UTC");
  Json online = class_input("Remote", maths_, teacher_, "UTC", Json::array({session(1, "09:00", "10:00")}));
  online["classType"] = "online";
  online["meetingUrl"] = "https://meet.example.com/r";
  const Json row = add(online);
  EXPECT_EQ(row["time_zone"], "Etc/UTC");

  // Turns the online class into a physical one: classType is left out, which means physical, and
  // the session now names a hall. It passes because the class's zone and the hall's are the same
  // name.
  Json physical = class_input("Remote", maths_, teacher_, "Etc/UTC", Json::array({session(1, "09:00", "10:00", hall)}));
  physical["id"] = row["id"];
  auto edited = save_class(repo(), physical, true);
  ASSERT_TRUE(edited.has_value()) << edited.error();
  EXPECT_EQ((*edited)["time_zone"], "Etc/UTC");

  // The alias itself is the same zone as the hall's.
  const Json aliased = add(class_input("Aliased", maths_, teacher_, "UTC", Json::array({session(2, "09:00", "10:00", hall)})));
  EXPECT_EQ(aliased["time_zone"], "Etc/UTC");
  // The same check with another pair: the class is sent as "Asia/Calcutta", the hall holds
  // "Asia/Kolkata", and they match once the alias is resolved.
  const std::string kolkata = add_hall("Kolkata Room", "Asia/Kolkata");
  EXPECT_EQ(add(class_input("Calcutta", maths_, teacher_, "Asia/Calcutta",
                            Json::array({session(3, "09:00", "10:00", kolkata)})))["time_zone"],
            "Asia/Kolkata");
  // A really different zone is still refused.
  EXPECT_EQ(add_error(class_input("Colombo", maths_, teacher_, "Asia/Colombo",
                                  Json::array({session(4, "09:00", "10:00", kolkata)}))),
            "HALL_TIMEZONE: Kolkata Room uses Asia/Kolkata. Select matching class times.");
}

TEST_F(Classes, AHallInUseCannotBeDeactivatedUntilItsClassMovesOnline) {
  const std::string hall = add_hall("Main Hall", "Asia/Colombo");
  Json input = valid_input("Holder", Json::array({session(1, "09:00", "10:00", hall)}));
  const Json row = add(input);
  // Refused while a stored session still points at the hall.
  EXPECT_EQ(set_hall_active(repo(), Json{{"id", hall}, {"active", false}}).error(),
            "HALL_IN_USE: Reassign or unassign this hall\u2019s sessions first.");
  // The input still names the hall in its session. Saving it as online clears the stored hall_id,
  // and that is what frees the hall for the next call.
  input["id"] = row["id"];
  input["classType"] = "online";
  ASSERT_TRUE(save_class(repo(), input, true).has_value());
  auto closed = set_hall_active(repo(), Json{{"id", hall}, {"active", false}});
  ASSERT_TRUE(closed.has_value()) << closed.error();
  // Once inactive, the hall is refused to the next save that names it.
  input["classType"] = "physical";
  EXPECT_EQ(save_class(repo(), input, true).error(), "HALL_INACTIVE: Select an active hall.");
}

TEST_F(Classes, AClashNamesTheClassWithTheSmallestId) {
  const std::string hall = add_hall("Main Hall", "Asia/Colombo");
  add(valid_input("First", Json::array({session(5, "09:00", "10:00", hall)})));
  add(valid_input("Second", Json::array({session(5, "10:00", "11:00", hall)})));
  // Ids are random, so which of the two classes has the smaller one changes from run to run. The
  // wide session, 08:00 to 12:00, overlaps both, and the expected text is built from the order the
  // database gives.
  const Rows by_id = rows("SELECT name FROM classes ORDER BY id LIMIT 1");
  EXPECT_EQ(add_error(valid_input("Wide", Json::array({session(5, "08:00", "12:00", hall)}))),
            "HALL_CONFLICT: Main Hall \u00B7 day 5 \u00B7 " +
                std::string(by_id[0]["name"] == "First" ? "09:00\u201310:00 \u00B7 First" : "10:00\u201311:00 \u00B7 Second"));
}

TEST_F(Classes, AnEmptyHallIdIsASessionWithoutAHall) {
  // An empty hallId is not looked up as a hall; otherwise this save would be answered with
  // NOT_FOUND, as an unknown hall id is.
  const Json row = add(valid_input("Anywhere", Json::array({session(1, "09:00", "10:00", std::string())})));
  ASSERT_TRUE(row.is_object());
  EXPECT_EQ(rows("SELECT hall_id FROM class_schedules WHERE class_id=?", {row["id"].get<std::string>()})[0]["hall_id"],
            nullptr);
}

TEST_F(Classes, AFailedUpdateLeavesTheOldClassWhole) {
  const std::string hall = add_hall("Main Hall", "Asia/Colombo");
  // Occupies the hall on weekday 1 from 09:00 to 10:00, so that the update below has something to
  // run into.
  add(valid_input("Holder", Json::array({session(1, "09:00", "10:00", hall)})));
  Json input = valid_input("Mover", Json::array({session(3, "09:00", "10:00")}));
  input["feeMinor"] = 1000;
  input["feeCurrency"] = "LKR";
  const Json original = add(input);

  // The new name and the weekday 3 session are valid; the clash is in the second session, where
  // 09:30 to 10:30 overlaps the holder's 09:00 to 10:00. A save that wrote as it went would
  // already have changed something by then.
  Json changed = valid_input("Renamed", Json::array({session(3, "11:00", "12:00"), session(1, "09:30", "10:30", hall)}));
  changed["id"] = original["id"];
  // The fee is repeated unchanged so that the rules for changing a fee play no part in the result.
  changed["feeMinor"] = 1000;
  changed["feeCurrency"] = "LKR";
  EXPECT_TRUE(save_class(repo(), changed, true).error().starts_with("HALL_CONFLICT: "));
  // The class row and the timetable are both read back, since an update touches both tables and
  // neither may keep a part of the refused one.
  EXPECT_EQ(rows("SELECT name FROM classes WHERE id=?", {original["id"].get<std::string>()})[0]["name"], "Mover");
  EXPECT_EQ(rows("SELECT start_time FROM class_schedules WHERE class_id=?", {original["id"].get<std::string>()}),
            (Rows{Json{{"start_time", "09:00"}}}));
}

TEST_F(Classes, InstructorMustBeAnActiveTeacherOfTheSubject) {
  const std::string physics = add_subject("Physics");
  // Three ways to be ineligible follow: active but teaching another subject, teaching the subject
  // but inactive, and a subject id that does not exist. All get the same answer, so an unknown
  // subject is not reported as a missing record.
  const std::string physicist = add_teacher("Paul Physics", {physics});
  const std::string retired = add_teacher("Rita Retired", {maths_}, false);
  const std::string ineligible = "INELIGIBLE_TEACHER: Select an active teacher assigned to this subject.";
  EXPECT_EQ(add_error(class_input("A", maths_, physicist, "Asia/Colombo", Json::array({session(1, "09:00", "10:00")}))),
            ineligible);
  EXPECT_EQ(add_error(class_input("B", maths_, retired, "Asia/Colombo", Json::array({session(1, "09:00", "10:00")}))),
            ineligible);
  EXPECT_EQ(add_error(class_input("C", "no-subject", teacher_, "Asia/Colombo",
                                  Json::array({session(1, "09:00", "10:00")}))),
            ineligible);

  const Json row = add(valid_input());
  const std::string colleague = add_teacher("Colin Colleague", {maths_});
  // Moves the clock a day past creation, so updated_at shows that the assignment stamped the row.
  set_now(utc(2026, 1, 16, 8));
  auto assigned = assign_instructor(repo(), Json{{"classId", row["id"]}, {"instructorId", colleague}});
  ASSERT_TRUE(assigned.has_value()) << assigned.error();
  EXPECT_EQ((*assigned)["instructor_id"], colleague);
  EXPECT_EQ((*assigned)["updated_at"], "2026-01-16T08:00:00+00:00");
  EXPECT_EQ(assign_instructor(repo(), Json{{"classId", row["id"]}, {"instructorId", physicist}}).error(), ineligible);
  // The teacher here is an eligible one for maths, so the answer can only be about the unknown
  // class.
  EXPECT_EQ(assign_instructor(repo(), Json{{"classId", "nope"}, {"instructorId", colleague}}).error(),
            "NOT_FOUND: Record no longer exists.");
  EXPECT_EQ(assign_instructor(repo(), Json{{"classId", row["id"]}}).error(), "VALIDATION: missing field `instructorId`");

  // A class from before subjects existed can never get an instructor until it is saved whole.
  sql("INSERT INTO classes(id,name,created_at) VALUES('legacy','Legacy','')");
  // The row has no subject, so even an active teacher matches nothing and is refused.
  EXPECT_EQ(assign_instructor(repo(), Json{{"classId", "legacy"}, {"instructorId", teacher_}}).error(), ineligible);
}

TEST_F(Classes, ChangingAnExistingClassFeeIsTheOwnersAndStartsNextBillingMonth) {
  Json input = valid_input();
  input["feeMinor"] = 1000;
  input["feeCurrency"] = "LKR";
  const Json row = add(input);
  input["id"] = row["id"];

  // Staff may save a class whose fee stays the same. The first save changes just the name, and the
  // rate count staying at 1 shows that no new rate was written.
  sign_in_as_staff();
  input["name"] = "Algebra I";
  auto same = save_class(repo(), input, true);  // same fee and currency: no rate, no owner needed
  ASSERT_TRUE(same.has_value()) << same.error();
  EXPECT_EQ(count("fee_rates"), 1);

  // The amount stays at 1000; a different currency alone counts as a fee change and needs the
  // owner.
  input["feeCurrency"] = "USD";
  EXPECT_EQ(save_class(repo(), input, true).error(), "FORBIDDEN: Only the owner can correct fees or backdate payments.");
  // The name comes from the accepted staff save and the currency is still the first one, so the
  // refused save changed nothing.
  EXPECT_EQ(rows("SELECT fee_currency,name FROM classes")[0],
            (Json{{"fee_currency", "LKR"}, {"name", "Algebra I"}}));

  sign_in(owner_id_, "owner");
  // 2026-01-31 20:00 UTC is already February in the billing zone (Asia/Colombo).
  set_now(utc(2026, 1, 31, 20));
  // At 20:00 UTC it is 01:30 on 1 February in Colombo (UTC+5:30). The current billing month is
  // therefore February and the new rate starts in March; counting in UTC would have given 2026-02.
  auto changed = save_class(repo(), input, true);
  ASSERT_TRUE(changed.has_value()) << changed.error();
  EXPECT_EQ((*changed)["fee_currency"], "USD");
  // The old rate stays as rates[0], from 2026-01, and the change adds a second row, so earlier
  // months keep the fee they had.
  const Rows rates = rows("SELECT effective_month,amount_minor,currency FROM fee_rates ORDER BY effective_month");
  ASSERT_EQ(rates.size(), 2u);
  EXPECT_EQ(rates[1], (Json{{"amount_minor", 1000}, {"currency", "USD"}, {"effective_month", "2026-03"}}));
}

TEST_F(Classes, ListClassesOrdersByNameAndMarksClassesThatNeedSetup) {
  // With no classes the answer is an empty array, not null.
  auto empty = list_classes(repo());
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(*empty, Json::array());

  const std::string hall = add_hall("Main Hall", "Asia/Colombo");
  // Added before "Alpha" and with weekday 5 before weekday 2, so neither the list nor a class's
  // timetable can pass by keeping the order of insertion.
  add(valid_input("beta", Json::array({session(5, "09:00", "10:00"), session(2, "13:00", "14:00", hall)})));
  add(valid_input("Alpha"));
  // Inserted directly because save_class would refuse a class without a subject, an instructor or
  // sessions.
  sql("INSERT INTO classes(id,name,created_at) VALUES('legacy','gamma','')");

  auto listed = list_classes(repo());
  ASSERT_TRUE(listed.has_value()) << listed.error();
  ASSERT_EQ(listed->size(), 3u);
  EXPECT_EQ((*listed)[0]["name"], "Alpha");
  EXPECT_EQ((*listed)[1]["name"], "beta");
  EXPECT_EQ((*listed)[2]["name"], "gamma");
  EXPECT_EQ((*listed)[1]["subject_name"], "Mathematics");
  EXPECT_EQ((*listed)[1]["instructor_name"], "Tara Teacher");
  // The active flag comes back as the number 1, whereas needs_setup is a JSON boolean.
  EXPECT_EQ((*listed)[1]["instructor_active"], 1);
  EXPECT_EQ((*listed)[1]["needs_setup"], false);
  // Sessions are listed under the key names the input uses (startTime, hallId), unlike the class's
  // own snake_case columns, and a session without a hall carries an explicit null. The hall's id
  // is random, so it is joined into the expected text.
  EXPECT_EQ((*listed)[1]["schedules"],
            Json::parse(R"([{"endTime":"14:00","hallId":")" + hall +
                        R"(","startTime":"13:00","weekday":2},{"endTime":"10:00","hallId":null,"startTime":"09:00","weekday":5}])"));
  // The incomplete class is still listed: its timetable is an empty array and its instructor's
  // name null, so a caller has to allow for both.
  EXPECT_EQ((*listed)[2]["needs_setup"], true);
  EXPECT_EQ((*listed)[2]["schedules"], Json::array());
  EXPECT_EQ((*listed)[2]["instructor_name"], nullptr);
}

}  // namespace
}  // namespace quill::testing
