// The camera reader measured against an independent one: student cards drawn into camera frames
// under the conditions of a front desk (card size in the frame, turned, tilted, out of focus,
// compressed, lit from one side), each frame read by read_card_code and by zbarimg. In every group of
// conditions the reader must read at least as many frames as zbarimg and never a wrong code.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vips/vips8>
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "academic/frame_reader.h"
#include "uploads/image_check.h"

extern char** environ;

namespace quill {
namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

enum class Symbology { Code128, Qr };

const char* name_of(Symbology symbology) { return symbology == Symbology::Qr ? "QR" : "Code 128"; }

// How the card sits in one frame. A tilt shortens the far side of the card by that fraction, as a
// card leaning away from the camera does; `darkest` is the light at the far end of the code.
struct Condition {
  double turn = 0;
  double tilt_across = 0;
  double tilt_along = 0;
  double blur = 0;
  int jpeg_quality = 0;  // 0: PNG, as the page sends
  double darkest = 1.0;
};

struct Group {
  const char* name;
  std::vector<Condition> conditions;
};

const std::vector<Group>& groups() {
  static const std::vector<Group> all = {
      {"held straight", {{}, {.turn = 2}, {.turn = -4}, {.turn = 180}, {.turn = 177}}},
      {"turned", {{.turn = 8}, {.turn = -15}, {.turn = 30}, {.turn = 45}, {.turn = 90}}},
      {"out of focus", {{.blur = 0.7}, {.blur = 1.0}, {.blur = 1.4}, {.blur = 1.8}, {.blur = 2.4}}},
      {"tilted",
       {{.tilt_across = 0.15},
        {.tilt_across = 0.3},
        {.tilt_along = 0.15},
        {.tilt_along = 0.3},
        {.tilt_across = 0.2, .tilt_along = 0.2}}},
      {"compressed",
       {{.jpeg_quality = 85}, {.jpeg_quality = 60}, {.jpeg_quality = 40}, {.jpeg_quality = 25}, {.jpeg_quality = 15}}},
      {"lit from one side",
       {{.darkest = 0.6}, {.darkest = 0.4}, {.darkest = 0.25}, {.darkest = 0.15}, {.darkest = 0.08}}},
      {"everything at once",
       {{.turn = 4, .blur = 1.0, .jpeg_quality = 60, .darkest = 0.5},
        {.tilt_across = 0.2, .blur = 0.8, .jpeg_quality = 40},
        {.turn = 10, .darkest = 0.3},
        {.turn = -6, .tilt_along = 0.15, .jpeg_quality = 50, .darkest = 0.4},
        {.blur = 1.4, .jpeg_quality = 70, .darkest = 0.3}}},
  };
  return all;
}

// Frame sizes a camera sends; the card fills the same share of each, so the code's modules grow
// with the frame.
struct FrameSize {
  int width;
  int height;
};
constexpr std::array<FrameSize, 3> kFrameSizes = {{{640, 480}, {960, 720}, {1280, 960}}};

constexpr double kInk = 35;
constexpr double kPaper = 222;
constexpr double kDesk = 96;

// A card code as the students' cards carry it: 24 upper-case hexadecimal characters.
std::string card_code(std::mt19937& random) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string code;
  for (int i = 0; i < 24; ++i) code.push_back(kDigits[random() & 0x0f]);
  return code;
}

// The student card as printed, one byte of brightness per module of the code: white card, a grey
// band across the top, lines of text, and the code with the quiet zone its renderer leaves. The
// card is 85 x 54 mm; a barcode spans most of its width, a QR code sits in its left column.
struct PrintedCard {
  std::vector<std::uint8_t> pixels;
  int width = 0;
  int height = 0;
  int code_left = 0;  // where the symbol starts, in modules
  int code_width = 0;
};

PrintedCard printed(Symbology symbology, const std::string& code) {
  const auto ink = static_cast<std::uint8_t>(kInk);
  const bool qr = symbology == Symbology::Qr;
  const ZXing::BitMatrix symbol =
      qr ? ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode).setEccLevel(3).setMargin(0).encode(code, 0, 0)
         : ZXing::MultiFormatWriter(ZXing::BarcodeFormat::Code128).setMargin(0).encode(code, 0, 1);
  // Bars 35 modules tall: 70 px at the card's 2 px a module.
  const int symbol_height = qr ? symbol.height() : 35;
  PrintedCard card;
  card.code_width = symbol.width();
  card.width = qr ? symbol.width() * 13 / 4 : symbol.width() * 5 / 4;
  card.height = card.width * 54 / 85;
  card.pixels.assign(static_cast<std::size_t>(card.width) * card.height, static_cast<std::uint8_t>(kPaper));
  const auto fill = [&](int left, int top, int width, int height, std::uint8_t value) {
    for (int y = std::max(0, top); y < std::min(card.height, top + height); ++y) {
      for (int x = std::max(0, left); x < std::min(card.width, left + width); ++x) {
        card.pixels[static_cast<std::size_t>(y) * card.width + x] = value;
      }
    }
  };
  fill(0, 0, card.width, card.height * 18 / 100, 120);
  const int text_left = qr ? card.width * 45 / 100 : card.width / 10;
  const int line = std::max(2, card.height / 25);
  for (int i = 0; i < (qr ? 4 : 2); ++i) {
    fill(text_left, card.height * 28 / 100 + i * 3 * line, card.width * (i % 2 ? 30 : 45) / 100, line, ink);
  }
  card.code_left = qr ? card.width * 8 / 100 : (card.width - symbol.width()) / 2;
  const int code_top = qr ? card.height * 26 / 100 : card.height * 52 / 100;
  for (int y = 0; y < symbol_height; ++y) {
    for (int x = 0; x < symbol.width(); ++x) {
      if (symbol.get(x, qr ? y : 0)) fill(card.code_left + x, code_top + y, 1, 1, ink);
    }
  }
  return card;
}

// The projective map taking the four points `from` onto `to`: h[0..7] of
// u = (h0 x + h1 y + h2) / (h6 x + h7 y + 1), v = (h3 x + h4 y + h5) / (h6 x + h7 y + 1).
std::array<double, 8> homography(const std::array<std::array<double, 2>, 4>& from,
                                 const std::array<std::array<double, 2>, 4>& to) {
  std::array<std::array<double, 9>, 8> rows{};
  for (int i = 0; i < 4; ++i) {
    const double x = from[i][0], y = from[i][1], u = to[i][0], v = to[i][1];
    rows[2 * i] = {x, y, 1, 0, 0, 0, -x * u, -y * u, u};
    rows[2 * i + 1] = {0, 0, 0, x, y, 1, -x * v, -y * v, v};
  }
  for (int column = 0; column < 8; ++column) {
    int pivot = column;
    for (int r = column + 1; r < 8; ++r) {
      if (std::abs(rows[r][column]) > std::abs(rows[pivot][column])) pivot = r;
    }
    std::swap(rows[column], rows[pivot]);
    for (int r = 0; r < 8; ++r) {
      if (r == column) continue;
      const double factor = rows[r][column] / rows[column][column];
      for (int c = column; c < 9; ++c) rows[r][c] -= factor * rows[column][c];
    }
  }
  std::array<double, 8> h{};
  for (int i = 0; i < 8; ++i) h[i] = rows[i][8] / rows[i][i];
  return h;
}

Bytes take_blob(VipsBlob* blob) {
  std::size_t length = 0;
  const auto* data = static_cast<const std::uint8_t*>(vips_blob_get(blob, &length));
  Bytes bytes(data, data + length);
  vips_area_unref(VIPS_AREA(blob));
  return bytes;
}

// The card photographed: the printed code drawn finely, carried into the frame through the
// condition's projective map, lit, blurred, given sensor noise and encoded.
Bytes camera_frame(Symbology symbology, const std::string& code, FrameSize size, const Condition& condition,
                   int seed) {
  const PrintedCard card = printed(symbology, code);
  // The code's width in the frame: a barcode card held to fill most of the picture, a QR code smaller.
  const double code_pixels = size.width * (symbology == Symbology::Code128 ? 0.7 : 0.18);
  const double pixels_per_module = code_pixels / card.code_width;
  // Drawn at least twice as finely as the frame samples it, then smoothed to the frame's pixel size.
  const int fine = std::max(4, static_cast<int>(std::ceil(2 * pixels_per_module)));
  vips::VImage drawn = vips::VImage::new_from_memory(const_cast<std::uint8_t*>(card.pixels.data()),
                                                     card.pixels.size(), card.width, card.height, 1, VIPS_FORMAT_UCHAR)
                           .copy_memory()
                           .zoom(fine, fine)
                           .cast(VIPS_FORMAT_FLOAT);
  // Held in memory: the map below reads it in no particular order.
  drawn = drawn.gaussblur(0.45 * fine / pixels_per_module).copy_memory();

  // The card's corners in the frame: centred, tilted, then turned.
  const double half_w = card.width * pixels_per_module / 2;
  const double half_h = card.height * pixels_per_module / 2;
  std::array<std::array<double, 2>, 4> corners = {{{-half_w, -half_h}, {half_w, -half_h}, {half_w, half_h},
                                                   {-half_w, half_h}}};
  for (auto& corner : corners) {
    if (corner[0] > 0) corner[1] *= 1 - condition.tilt_along;
    if (corner[1] < 0) corner[0] *= 1 - condition.tilt_across;
  }
  const double angle = condition.turn * M_PI / 180;
  std::array<std::array<double, 2>, 4> placed{};
  for (int i = 0; i < 4; ++i) {
    placed[i] = {size.width / 2.0 + corners[i][0] * std::cos(angle) - corners[i][1] * std::sin(angle),
                 size.height / 2.0 + corners[i][0] * std::sin(angle) + corners[i][1] * std::cos(angle)};
  }
  const double fw = drawn.width(), fh = drawn.height();
  const auto h = homography(placed, {{{0, 0}, {fw, 0}, {fw, fh}, {0, fh}}});

  const vips::VImage xy = vips::VImage::xyz(size.width, size.height).cast(VIPS_FORMAT_FLOAT);
  const vips::VImage x = xy[0] + 0.5, y = xy[1] + 0.5;
  const vips::VImage w = x * h[6] + y * h[7] + 1.0;
  const vips::VImage index =
      (((x * h[0] + y * h[1] + h[2]) / w) - 0.5).bandjoin(((x * h[3] + y * h[4] + h[5]) / w) - 0.5).copy_memory();
  const vips::VImage u = index[0] + 0.5, v = index[1] + 0.5;
  const vips::VImage card_in_frame =
      drawn.mapim(index, vips::VImage::option()->set("interpolate", vips::VInterpolate::new_from_name("bilinear")));
  const vips::VImage covered = (u >= 0.0) & (u < fw) & (v >= 0.0) & (v < fh);
  vips::VImage frame = covered.ifthenelse(card_in_frame, kDesk);

  // The lamp's light falls off along the code, from its first bar to its last.
  if (condition.darkest < 1.0) {
    const double start = card.code_left * fine, length = card.code_width * fine;
    const vips::VImage along = (u - start) / length;
    const vips::VImage clamped = (along < 0.0).ifthenelse(0.0, (along > 1.0).ifthenelse(1.0, along));
    frame = frame * (1.0 - clamped * (1.0 - condition.darkest));
  }
  if (condition.blur > 0) frame = frame.gaussblur(condition.blur);
  const auto noise = vips::VImage::option()->set("sigma", 3.0)->set("mean", 0.0)->set("seed", seed);
  frame = frame + vips::VImage::gaussnoise(size.width, size.height, noise);
  frame = (frame < 0.0).ifthenelse(0.0, (frame > 255.0).ifthenelse(255.0, frame)).cast(VIPS_FORMAT_UCHAR);
  frame = frame.copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_B_W));
  if (condition.jpeg_quality > 0) {
    return take_blob(frame.jpegsave_buffer(vips::VImage::option()->set("Q", condition.jpeg_quality)));
  }
  return take_blob(frame.pngsave_buffer(vips::VImage::option()->set("compression", 1)));
}

struct Frame {
  std::string group;
  Symbology symbology;
  FrameSize size;
  std::string code;
  Bytes bytes;
  bool jpeg;
  fs::path file;
};

// The frames are drawn four at a time; each one's code and noise are fixed beforehand, so the
// corpus is the same on every run.
std::vector<Frame> corpus() {
  std::mt19937 random(20261214);
  std::vector<Frame> frames;
  std::vector<const Condition*> conditions;
  for (const Group& group : groups()) {
    for (const Symbology symbology : {Symbology::Code128, Symbology::Qr}) {
      for (const FrameSize size : kFrameSizes) {
        for (const Condition& condition : group.conditions) {
          frames.push_back({group.name, symbology, size, card_code(random), {}, condition.jpeg_quality > 0, {}});
          conditions.push_back(&condition);
        }
      }
    }
  }
  std::vector<std::thread> drawers;
  for (std::size_t first = 0; first < 4; ++first) {
    drawers.emplace_back([&, first] {
      for (std::size_t i = first; i < frames.size(); i += 4) {
        frames[i].bytes = camera_frame(frames[i].symbology, frames[i].code, frames[i].size, *conditions[i],
                                       static_cast<int>(i) + 1);
      }
    });
  }
  for (auto& drawer : drawers) drawer.join();
  return frames;
}

// The text of every symbol zbarimg finds in each file, from one run over many files: its XML names
// the file of each symbol. The arguments are fixed; only the corpus's own file names are passed.
std::map<std::string, std::vector<std::string>> zbar_reads(const std::vector<fs::path>& files,
                                                            const fs::path& output) {
  std::vector<std::string> arguments = {"zbarimg", "--xml", "--nodbus"};
  for (const auto& file : files) arguments.push_back(file.string());
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "zbarimg", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  std::map<std::string, std::vector<std::string>> reads;
  if (spawned != 0) {
    ADD_FAILURE() << "zbarimg did not start";
    return reads;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // 4: some file held no symbol; anything else but 0 is zbarimg failing, not a comparison.
  if (!WIFEXITED(status) || (WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 4)) {
    ADD_FAILURE() << "zbarimg failed on the frames (status " << status << ")";
  }
  std::ifstream in(output);
  const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // <source href='FILE'> ... <data><![CDATA[TEXT]]></data> ... </source>
  std::size_t at = 0;
  std::string source;
  while (true) {
    const std::size_t next_source = xml.find("<source href='", at);
    const std::size_t next_data = xml.find("<data", at);
    if (next_source == std::string::npos && next_data == std::string::npos) break;
    if (next_source != std::string::npos && (next_data == std::string::npos || next_source < next_data)) {
      const std::size_t begin = next_source + 14;
      source = xml.substr(begin, xml.find('\'', begin) - begin);
      at = begin;
      continue;
    }
    const std::size_t cdata = xml.find("<![CDATA[", next_data);
    const std::size_t end = xml.find("]]>", cdata);
    if (cdata == std::string::npos || end == std::string::npos) break;
    reads[source].push_back(xml.substr(cdata + 9, end - cdata - 9));
    at = end;
  }
  return reads;
}

bool zbarimg_present() {
  const char* path = std::getenv("PATH");
  std::string paths = path ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= paths.size()) {
    const std::size_t end = std::min(paths.find(':', start), paths.size());
    const fs::path candidate = fs::path(paths.substr(start, end - start)) / "zbarimg";
    if (access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

struct Tally {
  int frames = 0;
  int native = 0;
  int zbar = 0;
};

TEST(CardCodeReading, ReadsCameraFramesAtLeastAsWellAsZbarimgAndNeverWrongly) {
  if (!zbarimg_present()) {
    GTEST_SKIP() << "zbarimg is not installed (Debian package zbar-tools): no independent reader to compare with";
  }
  ASSERT_TRUE(image_codec_ready());
  std::vector<Frame> frames = corpus();

  const fs::path folder = fs::path(::testing::TempDir()) / ("card-frames-" + std::to_string(getpid()));
  fs::create_directories(folder);
  std::vector<fs::path> files;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    frames[i].file = folder / (std::to_string(i) + (frames[i].jpeg ? ".jpg" : ".png"));
    std::ofstream(frames[i].file, std::ios::binary)
        .write(reinterpret_cast<const char*>(frames[i].bytes.data()),
               static_cast<std::streamsize>(frames[i].bytes.size()));
    files.push_back(frames[i].file);
  }
  // zbarimg in four runs side by side, done before the reader starts so that its times are its own.
  std::vector<std::map<std::string, std::vector<std::string>>> zbar_parts(4);
  std::vector<std::thread> runs;
  for (std::size_t part = 0; part < zbar_parts.size(); ++part) {
    std::vector<fs::path> share;
    for (std::size_t i = part; i < files.size(); i += zbar_parts.size()) share.push_back(files[i]);
    runs.emplace_back([&, part, share] {
      zbar_parts[part] = zbar_reads(share, folder / ("zbar-" + std::to_string(part) + ".xml"));
    });
  }
  for (auto& run : runs) run.join();

  std::map<std::pair<std::string, Symbology>, Tally> tallies;
  std::map<int, std::pair<double, double>> time_by_width;  // total and longest milliseconds
  std::vector<bool> native_read(frames.size());
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const Frame& frame = frames[i];
    const auto started = std::chrono::steady_clock::now();
    const auto text = read_card_code(frame.bytes);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    auto& [total, longest] = time_by_width[frame.size.width];
    total += ms;
    longest = std::max(longest, ms);
    if (text) {
      EXPECT_EQ(*text, frame.code) << "a wrong code read from a " << name_of(frame.symbology) << " frame ("
                                   << frame.group << ", " << frame.size.width << " px): " << frame.file;
      native_read[i] = *text == frame.code;
    } else {
      EXPECT_EQ(text.error(), "SCAN_NOT_FOUND: No readable QR or barcode in the frame.");
    }
  }
  std::map<std::string, std::vector<std::string>> zbar;
  for (auto& part : zbar_parts) zbar.merge(part);

  for (std::size_t i = 0; i < frames.size(); ++i) {
    const Frame& frame = frames[i];
    Tally& tally = tallies[{frame.group, frame.symbology}];
    ++tally.frames;
    tally.native += native_read[i] ? 1 : 0;
    const auto& texts = zbar[frame.file.string()];
    const bool zbar_read = std::find(texts.begin(), texts.end(), frame.code) != texts.end();
    tally.zbar += zbar_read ? 1 : 0;
    if (zbar_read && !native_read[i]) {
      std::printf("read by zbarimg only: %s (%s, %s, %d px)\n", frame.file.c_str(), frame.group.c_str(),
                  name_of(frame.symbology), frame.size.width);
    }
  }

  std::printf("%-20s %-9s %7s %9s %9s\n", "conditions", "symbol", "frames", "reader", "zbarimg");
  Tally all_code128, all_qr;
  for (const Group& group : groups()) {
    for (const Symbology symbology : {Symbology::Code128, Symbology::Qr}) {
      const Tally& tally = tallies[{group.name, symbology}];
      std::printf("%-20s %-9s %7d %9d %9d\n", group.name, name_of(symbology), tally.frames, tally.native, tally.zbar);
      Tally& all = symbology == Symbology::Qr ? all_qr : all_code128;
      all.frames += tally.frames;
      all.native += tally.native;
      all.zbar += tally.zbar;
      EXPECT_GE(tally.native, tally.zbar) << name_of(symbology) << " frames " << group.name
                                          << ": the reader read fewer than zbarimg";
    }
  }
  std::printf("%-20s %-9s %7d %9d %9d\n", "all", "Code 128", all_code128.frames, all_code128.native, all_code128.zbar);
  std::printf("%-20s %-9s %7d %9d %9d\n", "all", "QR", all_qr.frames, all_qr.native, all_qr.zbar);
  EXPECT_GT(all_code128.zbar + all_qr.zbar, 0) << "zbarimg read no frame at all: nothing was compared";
  for (const auto& [width, times] : time_by_width) {
    const int count = static_cast<int>(frames.size() / kFrameSizes.size());
    std::printf("reader time at %d px wide: %.1f ms a frame on average, %.1f ms at most\n", width,
                times.first / count, times.second);
  }
  // The frames stay for a look when the reader fell short.
  if (!::testing::Test::HasFailure()) fs::remove_all(folder);
}

}  // namespace
}  // namespace quill
