// The frame reader's list of looks against the readers' table (data/camera_reader.json, "looks"),
// which the page's camera reader is held to as well: a look added, dropped or moved on one side
// only would let the page send a frame the check-in then refuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "academic/frame_reader.h"
#include "core/result.h"

namespace quill {
namespace {

TEST(FrameLooks, TheReaderTakesTheTablesLooksInItsOrder) {
  std::ifstream in(std::filesystem::path(QUILLSTEAD_SOURCE_DIR) / "data/camera_reader.json");
  const Json table = Json::parse(in);
  std::vector<std::string> listed;
  for (const Json& look : table.at("looks")) {
    listed.push_back(look.at("name").get<std::string>());
    EXPECT_FALSE(look.at("gate").get<std::string>().empty()) << listed.back();
  }
  // Each name once: a look is found by its name on either side.
  EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()).size(), listed.size());

  std::vector<std::string> taken;
  for (const std::string_view name : frame_look_names()) taken.emplace_back(name);
  EXPECT_EQ(taken, listed);
}

}  // namespace
}  // namespace quill
