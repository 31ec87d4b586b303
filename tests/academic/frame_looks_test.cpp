// The frame reader's list of looks against the readers' table (data/camera_reader.json, "looks"),
// which the page's camera reader is held to as well: a look added, dropped or moved on one side
// only would let the page send a frame the check-in then refuses. And the evidence that gates the
// looks for a QR code's corners, counted on grey frames (tests/fixtures/corner-counts) as the page's
// reader is held to count it too.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <vips/vips8>

#include "academic/frame_reader.h"
#include "academic/qr_corners.h"
#include "core/result.h"
#include "uploads/image_check.h"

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

// The looks inside each picture, against the table's "pictureLooks": every name in its order, and
// those the table says this reader takes elsewhere (its "elsewhere" entry for the core) kept in the
// list but not taken there, and no other.
TEST(FrameLooks, EachPictureGetsTheTablesLooksInItsOrder) {
  std::ifstream in(std::filesystem::path(QUILLSTEAD_SOURCE_DIR) / "data/camera_reader.json");
  const Json table = Json::parse(in);
  std::vector<std::string> listed;
  std::vector<std::string> elsewhere;
  for (const Json& look : table.at("pictureLooks")) {
    listed.push_back(look.at("name").get<std::string>());
    EXPECT_FALSE(look.at("gate").get<std::string>().empty()) << listed.back();
    if (look.contains("elsewhere") && look.at("elsewhere").contains("core")) elsewhere.push_back(listed.back());
  }
  EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()).size(), listed.size());

  std::vector<std::string> taken;
  std::vector<std::string> not_here;
  for (const PictureLook& look : picture_looks()) {
    taken.emplace_back(look.name);
    if (!look.taken_here) not_here.emplace_back(look.name);
  }
  EXPECT_EQ(taken, listed);
  EXPECT_EQ(not_here, elsewhere);
}

TEST(FrameLooks, FinderPatternsAreCountedAsThePageCountsThem) {
  ASSERT_TRUE(image_codec_ready());
  const auto folder = std::filesystem::path(QUILLSTEAD_SOURCE_DIR) / "tests/fixtures/corner-counts";
  std::ifstream in(folder / "counts.json");
  const Json table = Json::parse(in);
  for (const Json& frame : table.at("frames")) {
    const auto file = frame.at("file").get<std::string>();
    SCOPED_TRACE(file);
    const vips::VImage picture = vips::VImage::new_from_file((folder / file).c_str());
    ASSERT_EQ(picture.bands(), 1);
    std::size_t length = 0;
    const std::unique_ptr<void, decltype(&g_free)> levels(picture.write_to_memory(&length), &g_free);
    const auto counts = count_finder_patterns({static_cast<const std::uint8_t*>(levels.get()), length},
                                              picture.width(), picture.height());
    EXPECT_EQ(counts.plain, frame.at("plain").get<std::size_t>());
    EXPECT_EQ(counts.negative, frame.at("negative").get<std::size_t>());
    EXPECT_EQ(counts_show_qr_corners(counts.plain, counts.negative), frame.at("showsCorners").get<bool>());
    EXPECT_EQ(counts_show_one_code(counts.plain_one_code, counts.negative), frame.at("oneCode").get<bool>());
  }
}

}  // namespace
}  // namespace quill
