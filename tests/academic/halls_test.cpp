// Halls through the router: the zone fixed at creation, names, and deactivation while in use.
#include <gtest/gtest.h>

#include "academic/records_fixture.h"
#include "platform/time_zone.h"

namespace quill {
namespace {

// Refusals are compared as whole strings, so the curly apostrophe (U+2019) has to match the
// router's text exactly.
constexpr const char* kInUse = "HALL_IN_USE: Reassign or unassign this hall\u2019s sessions first.";

// The records fixture has already signed the owner in, so each test only has to choose a zone
// before it saves halls.
class HallsTest : public testing::RecordsFixture {
 protected:
  // Writes the setting straight into the table, past the router, which lets a test store zones
  // that a hall cannot be created with. OR REPLACE lets one test call it repeatedly. A failed
  // ASSERT leaves only this helper, not the test that called it.
  void set_institute_zone(const std::string& zone) {
    ASSERT_TRUE(execute(db(), "INSERT OR REPLACE INTO settings(key,value) VALUES('time_zone',?)", {zone}).has_value());
  }
  // The values are given by position, so a change to the columns of class_schedules has to be
  // followed here.
  void schedule(const std::string& klass, const std::string& hall, int weekday = 1) {
    ASSERT_TRUE(execute(db(), "INSERT INTO class_schedules VALUES(?,?,'08:00','09:00',?)",
                        {klass, std::int64_t{weekday}, hall})
                    .has_value());
  }
};

TEST_F(HallsTest, ANewHallTakesTheInstituteZoneAndKeepsIt) {
  set_institute_zone("Asia/Colombo");
  // Each text carries space at a different end, so the comparison below shows all three being
  // trimmed.
  Json hall = ok("saveHall", {{"name", " Main hall "}, {"location", " Floor 1"}, {"description", "Big\n"}});
  // The whole object is compared, so an added or missing member fails too. The id cannot be
  // foreseen and is taken from the answer itself.
  EXPECT_EQ(hall, (Json{{"active", 1}, {"description", "Big"}, {"id", hall["id"]}, {"location", "Floor 1"},
                        {"name", "Main hall"}, {"time_zone", "Asia/Colombo"}}));

  // A later change of the setting leaves the hall where it was, even when the new one is unusable.
  set_institute_zone("Not/AZone");
  // The edit succeeds while the setting is unusable, because the zone is chosen only when a hall
  // is created.
  Json edited = ok("saveHall", {{"id", hall["id"]}, {"name", "MAIN HALL"}});
  EXPECT_EQ(edited["time_zone"], "Asia/Colombo");
  EXPECT_EQ(edited["name"], "MAIN HALL");
  // The edit sent no location, and the stored "Floor 1" is cleared: a save replaces the fields it
  // is not sent.
  EXPECT_EQ(edited["location"], "");
  EXPECT_EQ(refused("saveHall", {{"name", "Annex"}}), "VALIDATION: Configure a valid institute timezone.");
  set_institute_zone("");
  EXPECT_EQ(refused("saveHall", {{"name", "Annex"}}), "VALIDATION: Configure a valid institute timezone.");
  // Zone names are matched with regard to case: "Asia/Colombo" was accepted above, its lower-case
  // form is not.
  set_institute_zone("asia/colombo");
  EXPECT_EQ(refused("saveHall", {{"name", "Annex"}}), "VALIDATION: Configure a valid institute timezone.");
  // Links in the system's zone folder that follow the computer's own setting are not zones.
  for (const char* link : {"localtime", "posixrules"}) {
    set_institute_zone(link);
    EXPECT_EQ(refused("saveHall", {{"name", "Annex"}}), "VALIDATION: Configure a valid institute timezone.") << link;
  }
  // One creation, one edit and several refusals leave a single row, so neither the edit nor a
  // refusal added a hall.
  EXPECT_EQ(count("halls"), 1);
}

TEST_F(HallsTest, TheSystemZoneIsStoredByItsName) {
  const auto own = system_time_zone_name();
  ASSERT_TRUE(own.has_value());
  // No setting at all means "system" too.
  ASSERT_TRUE(execute(db(), "DELETE FROM settings WHERE key='time_zone'").has_value());
  // The stored value is the zone's actual name, not the word "system", so the hall does not depend
  // on the setting afterwards.
  EXPECT_EQ(ok("saveHall", {{"name", "A"}})["time_zone"], *own);
  set_institute_zone("system");
  EXPECT_EQ(ok("saveHall", {{"name", "B"}})["time_zone"], *own);
}

TEST_F(HallsTest, AZoneAliasIsStoredUnderTheDatabaseName) {
  // Without links in the zone database "UTC" comes back unchanged, and the "Etc/UTC" expected
  // below could not be met.
  if (canonical_time_zone_name("UTC") == "UTC") GTEST_SKIP() << "this computer ships no zone links";
  set_institute_zone("Asia/Calcutta");
  EXPECT_EQ(ok("saveHall", {{"name", "A"}})["time_zone"], "Asia/Kolkata");
  set_institute_zone("UTC");
  EXPECT_EQ(ok("saveHall", {{"name", "B"}})["time_zone"], "Etc/UTC");
  // The computer's own zone is told by the database's name as well.
  const auto own = system_time_zone_name();
  ASSERT_TRUE(own.has_value());
  // A name that is already canonical maps to itself.
  EXPECT_EQ(canonical_time_zone_name(*own), *own);
  EXPECT_EQ(canonical_time_zone_name("Asia/Colombo"), "Asia/Colombo");
  // An unknown name is handed back as it came, so a result from this function does not prove that
  // the zone exists.
  EXPECT_EQ(canonical_time_zone_name("Not/AZone"), "Not/AZone");
}

TEST_F(HallsTest, MembersOfTheWrongTypeCountAsEmpty) {
  set_institute_zone("UTC");
  // An id that is a number or empty creates; a name that is not text is a missing name.
  Json first = ok("saveHall", {{"id", 5}, {"name", "One"}, {"location", 3}});
  // The number 3 sent as the location was stored as empty text, not as "3" and not refused.
  EXPECT_EQ(first["location"], "");
  ok("saveHall", {{"id", ""}, {"name", "Two"}});
  // Had either id been taken as a reference, the save would have been refused or would have edited
  // a hall; two rows show two creations.
  EXPECT_EQ(count("halls"), 2);
  EXPECT_EQ(refused("saveHall", {{"name", 7}}), "VALIDATION: Hall name is required.");
  EXPECT_EQ(refused("saveHall", nullptr), "VALIDATION: Hall name is required.");
  EXPECT_EQ(refused("saveHall", {{"id", "missing"}, {"name", "Three"}}), "NOT_FOUND: Record no longer exists.");
  // Each length here is one past its limit: 121 for 120, 2001 for 2000 and 241 for 240.
  EXPECT_EQ(refused("saveHall", {{"name", std::string(121, 'n')}}), "VALIDATION: Hall name must be at most 120 characters.");
  EXPECT_EQ(refused("saveHall", {{"name", "n"}, {"description", std::string(2001, 'd')}}),
            "VALIDATION: Description must be at most 2000 characters.");
  EXPECT_EQ(refused("saveHall", {{"name", "n"}, {"location", std::string(241, 'l')}}),
            "VALIDATION: Location must be at most 240 characters.");
  const std::string conflict = "CONFLICT: A matching record already exists or a related record is missing.";
  // Names are unique without regard to case, for a new hall ("ONE" against "One") and for a rename
  // ("two" against "Two").
  EXPECT_EQ(refused("saveHall", {{"name", "ONE"}}), conflict);
  EXPECT_EQ(refused("saveHall", {{"id", first["id"]}, {"name", "two"}}), conflict);
}

TEST_F(HallsTest, AHallInUseCannotBeDeactivatedUntilItsSessionsMove) {
  set_institute_zone("UTC");
  const std::string hall = ok("saveHall", {{"name", "Main"}})["id"];
  const std::string klass = add_class("Grade 6");

  // Both members are wrong here, and the answer shows that the record is looked up before the
  // status is checked.
  EXPECT_EQ(refused("setHallActive", {{"id", "nope"}, {"active", "maybe"}}), "NOT_FOUND: Record no longer exists.");
  // Only a JSON boolean is a status; the text "false", the number 0 and null are refused, not
  // converted.
  for (const Json& active : {Json("false"), Json(0), Json(nullptr)}) {
    EXPECT_EQ(refused("setHallActive", {{"id", hall}, {"active", active}}), "VALIDATION: Choose a hall status.");
  }
  EXPECT_EQ(refused("setHallActive", {{"id", hall}}), "VALIDATION: Choose a hall status.");

  schedule(klass, hall);
  EXPECT_EQ(refused("setHallActive", {{"id", hall}, {"active", false}}), kInUse);
  // The refusal left the stored flag as it was.
  EXPECT_EQ(row("halls", hall)["active"], 1);
  // Activating an active hall succeeds whatever uses it.
  EXPECT_EQ(ok("setHallActive", {{"id", hall}, {"active", true}})["active"], 1);

  // Clears the hall from every session, which is what the refusal asked for, so the same call now
  // succeeds.
  ASSERT_TRUE(execute(db(), "UPDATE class_schedules SET hall_id=NULL").has_value());
  EXPECT_EQ(ok("setHallActive", {{"id", hall}, {"active", false}})["active"], 0);
  // Deactivating an inactive hall succeeds as well, so a repeated request does no harm.
  EXPECT_EQ(ok("setHallActive", {{"id", hall}, {"active", false}})["active"], 0);
  Json listed = ok("listHalls");
  // An inactive hall stays in the list, where it can be found and activated again.
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["active"], 0);
  EXPECT_EQ(ok("setHallActive", {{"id", hall}, {"active", true}})["active"], 1);
}

TEST_F(HallsTest, ListingIsByNameWithoutRegardToCase) {
  set_institute_zone("UTC");
  // Saved out of order and in mixed case: plain byte order would give Alpha, Gamma, beta.
  for (const char* name : {"beta", "Alpha", "Gamma"}) ok("saveHall", {{"name", name}});
  Json listed = ok("listHalls");
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[0]["name"], "Alpha");
  EXPECT_EQ(listed[1]["name"], "beta");
  EXPECT_EQ(listed[2]["name"], "Gamma");
}

}  // namespace
}  // namespace quill
