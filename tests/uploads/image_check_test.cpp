#include "uploads/image_check.h"

#include "uploads/file_checks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "uploads/image_fixtures.h"

namespace quill {
namespace {

using testing::animation_control;
using testing::compressed_text;
using testing::jpeg_of;
using testing::picture;
using testing::png_of;
using testing::read_png;
using testing::webp_of;
using testing::with_chunk;

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

struct FitCase {
  std::string label;
  std::function<Bytes()> file;
  std::uint32_t side;
  int width;
  int height;
};

TEST(CheckImage, FitsEachFormatIntoTheSquareAndAnswersAPng) {
  const std::vector<FitCase> cases = {
      {"png reduced", [] { return png_of(picture(1000, 500)); }, 512, 512, 256},
      {"jpeg enlarged", [] { return jpeg_of(picture(100, 50)); }, 512, 512, 256},
      {"webp reduced", [] { return webp_of(picture(700, 1400)); }, 512, 256, 512},
      {"one row never becomes zero", [] { return png_of(picture(10000, 1, 1)); }, 512, 512, 1},
      {"one column never becomes zero", [] { return jpeg_of(picture(1, 3000, 1)); }, 512, 1, 512},
      {"square logo", [] { return webp_of(picture(300, 300)); }, 1024, 1024, 1024},
      {"thumbnail", [] { return png_of(picture(512, 256)); }, 96, 96, 48},
      {"a half pixel rounds away from zero", [] { return png_of(picture(8, 4)); }, 5, 5, 3},
      {"rounds to the nearest pixel", [] { return png_of(picture(1500, 1010)); }, 96, 96, 65},
  };
  for (const FitCase& c : cases) {
    SCOPED_TRACE(c.label);
    auto png = check_image(c.file(), c.side);
    ASSERT_TRUE(png.has_value()) << png.error();
    auto decoded = read_png(*png);
    EXPECT_EQ(decoded.width, c.width);
    EXPECT_EQ(decoded.height, c.height);
  }
}

TEST(CheckImage, KeepsTheDecodedBandsAtEightBitsASample) {
  struct LayoutCase {
    std::string label;
    Bytes file;
    int bands;
    VipsBandFormat format;
  };
  const vips::VImage grey = picture(64, 32, 1);
  const vips::VImage grey_alpha = picture(64, 32, 2);
  const vips::VImage rgba = picture(64, 32, 4);
  auto deep = [](const vips::VImage& image, VipsInterpretation interpretation) {
    return (image * 257).cast(VIPS_FORMAT_USHORT).copy(vips::VImage::option()->set("interpretation", interpretation));
  };
  const std::vector<LayoutCase> cases = {
      {"grey jpeg", jpeg_of(grey), 1, VIPS_FORMAT_UCHAR},
      {"grey with alpha png", png_of(grey_alpha), 2, VIPS_FORMAT_UCHAR},
      {"rgba webp", webp_of(rgba), 4, VIPS_FORMAT_UCHAR},
      {"16-bit rgb png", png_of(deep(picture(64, 32), VIPS_INTERPRETATION_RGB16)), 3, VIPS_FORMAT_UCHAR},
      {"16-bit rgba png", png_of(deep(rgba, VIPS_INTERPRETATION_RGB16)), 4, VIPS_FORMAT_UCHAR},
      {"16-bit grey png", png_of(deep(grey, VIPS_INTERPRETATION_GREY16)), 1, VIPS_FORMAT_UCHAR},
      {"16-bit grey with alpha png", png_of(deep(grey_alpha, VIPS_INTERPRETATION_GREY16)), 2, VIPS_FORMAT_UCHAR},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.label);
    auto png = check_image(c.file, 96);
    ASSERT_TRUE(png.has_value()) << png.error();
    auto decoded = read_png(*png);
    EXPECT_EQ(decoded.bands, c.bands);
    EXPECT_EQ(decoded.format, c.format);
  }
}

// Each 16-bit sample is stored as the nearest 8-bit one: the half between v and v + 1 lies at
// v x 257 + 128.5, so v x 257 + 128 stays v and v x 257 + 129 becomes v + 1.
TEST(CheckImage, StoresSixteenBitSamplesAsTheNearestEightBitOnes) {
  const std::vector<double> samples{0, 128, 129, 257 * 100 + 128, 257 * 100 + 129, 65535};
  const std::vector<double> expected{0, 0, 1, 100, 101, 255};
  const int width = static_cast<int>(samples.size());
  const vips::VImage row = vips::VImage::new_from_memory(const_cast<double*>(samples.data()),
                                                         samples.size() * sizeof(double), width, 1, 1,
                                                         VIPS_FORMAT_DOUBLE);
  const vips::VImage deep = row.bandjoin({row, row}).cast(VIPS_FORMAT_USHORT).copy(
      vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_RGB16));
  auto png = check_image(png_of(deep), static_cast<std::uint32_t>(width));
  ASSERT_TRUE(png.has_value()) << png.error();
  const auto decoded = read_png(*png);
  ASSERT_EQ(decoded.format, VIPS_FORMAT_UCHAR);
  ASSERT_EQ(decoded.width, width);
  for (int x = 0; x < width; ++x) {
    SCOPED_TRACE(samples[static_cast<std::size_t>(x)]);
    EXPECT_EQ(decoded.image.getpoint(x, 0)[0], expected[static_cast<std::size_t>(x)]);
  }
}

// libpng's 16-bit test pictures (PngSuite's and its own; see pictures/README.md): a few hundred
// bytes to a few kilobytes each, which a 16-bit re-encode at 1024 pixels made several megabytes.
std::filesystem::path test_picture(const std::string& name) {
  return std::filesystem::path(QUILLSTEAD_SOURCE_DIR) / "tests/uploads/pictures" / name;
}

TEST(CheckImage, SixteenBitPicturesAreStoredAsPhotosAndLogosWithTheirThumbnails) {
  struct Kind {
    std::string kind;
    int side;
    std::size_t largest;  // 8-bit samples at that side with room for the PNG's own bytes
  };
  const std::vector<Kind> kinds{{"photo", 512, 512 * 512 * 4 + 65536}, {"logo", 1024, 1024 * 1024 * 4 + 65536}};
  for (const std::string name : {"basn0g16.png", "basn2c16.png", "basn4a16.png", "basn6a16.png",
                                 "rgb-16-linear.png", "rgb-alpha-16.png"}) {
    std::ifstream in(test_picture(name), std::ios::binary);
    const Bytes file{std::istreambuf_iterator<char>(in), {}};
    ASSERT_FALSE(file.empty()) << name;
    for (const Kind& kind : kinds) {
      SCOPED_TRACE(name + " as a " + kind.kind);
      auto checked = check_file_here(file, kind.kind);
      ASSERT_TRUE(checked.has_value()) << checked.error();
      const auto stored = read_png(checked->content);
      EXPECT_EQ(std::max(stored.width, stored.height), kind.side);
      EXPECT_EQ(stored.format, VIPS_FORMAT_UCHAR);
      EXPECT_LE(checked->content.size(), kind.largest);
      ASSERT_TRUE(checked->thumbnail.has_value());
      const auto thumbnail = read_png(*checked->thumbnail);
      EXPECT_EQ(std::max(thumbnail.width, thumbnail.height), 96);
      EXPECT_EQ(thumbnail.format, VIPS_FORMAT_UCHAR);
      EXPECT_EQ(thumbnail.bands, stored.bands);
    }
  }
}

// The upload's size limit is about the file the user chose; a PNG this program made (the stored
// picture a thumbnail is fitted from) is fitted whatever its size.
TEST(CheckImage, FittingOurOwnPngKnowsNoUploadSizeLimit) {
  // Noise does not compress: a 1500 x 1500 RGBA PNG of it is larger than an upload may be.
  const vips::VImage noise = vips::VImage::gaussnoise(1500, 1500, vips::VImage::option()->set("sigma", 80.0))
                                 .bandjoin({vips::VImage::gaussnoise(1500, 1500, vips::VImage::option()->set("sigma", 80.0)),
                                            vips::VImage::gaussnoise(1500, 1500, vips::VImage::option()->set("sigma", 80.0)),
                                            vips::VImage::gaussnoise(1500, 1500, vips::VImage::option()->set("sigma", 80.0))})
                                 .cast(VIPS_FORMAT_UCHAR)
                                 .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
  const Bytes large = png_of(noise);
  ASSERT_GT(large.size(), kLargestImageFile);
  EXPECT_EQ(check_image(large, 96).error(), "FILE_TOO_LARGE: Images must be at most 5 MB.");
  auto fitted = fit_image(large, 96);
  ASSERT_TRUE(fitted.has_value()) << fitted.error();
  EXPECT_EQ(read_png(*fitted).width, 96);
}

// A PNG with a cICP chunk is shown in the colours the chunk names. Each expected colour is the
// file's colour taken through the standard matrices (linear RGB of the named primaries to XYZ under
// D65 to linear sRGB, e.g. Display P3 to sRGB: 1.2249 -0.2249 0 / -0.0421 1.0421 0 / -0.0196
// -0.0786 1.0983) and the sRGB curve; the Display P3 one is what Chromium shows for that file. A
// chunk the conversion does not cover leaves the colour as it was.
TEST(CheckImage, StoresAPngInTheColoursItsCicpChunkNames) {
  struct Case {
    std::string label;
    Bytes cicp;                     // primaries, transfer, matrix, full range
    std::vector<double> colour;     // the file's samples, 8-bit scale
    std::vector<double> shown;      // the stored samples
    bool sixteen_bits = false;
    bool after_image_data = false;  // the chunk only counts before the image data
    bool linear_gamma = false;      // a gAMA chunk of 1.0 beside it, which cICP overrides
  };
  const std::vector<Case> cases = {
      {"display p3", {12, 13, 0, 1}, {51, 102, 153}, {27, 104, 157}},
      {"display p3, 16 bits", {12, 13, 0, 1}, {51, 102, 153}, {27, 104, 157}, true},
      {"display p3 with alpha", {12, 13, 0, 1}, {51, 102, 153, 128}, {27, 104, 157, 128}},
      {"display p3 red, the gamut clipped", {12, 13, 0, 1}, {255, 0, 0}, {255, 0, 0}},
      {"bt.2020", {9, 13, 0, 1}, {51, 102, 153}, {0, 106, 158}},
      {"bt.709 primaries, linear", {1, 8, 0, 1}, {128, 64, 32}, {188, 137, 99}},
      {"srgb over a gamma of 1.0", {1, 13, 0, 1}, {51, 102, 153}, {51, 102, 153}, false, false, true},
      {"pq transfer, not converted", {9, 16, 0, 1}, {51, 102, 153}, {51, 102, 153}},
      {"narrow range, not converted", {12, 13, 0, 0}, {51, 102, 153}, {51, 102, 153}},
      {"after the image data, no colour of the picture", {12, 13, 0, 1}, {51, 102, 153}, {51, 102, 153}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const int bands = static_cast<int>(c.colour.size());
    vips::VImage image = (vips::VImage::black(8, 8, vips::VImage::option()->set("bands", bands)) + c.colour)
                             .cast(VIPS_FORMAT_UCHAR)
                             .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    if (c.sixteen_bits) {
      image = (image * 257).cast(VIPS_FORMAT_USHORT).copy(
          vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_RGB16));
    }
    Bytes file = with_chunk(png_of(image), testing::png_chunk("cICP", c.cicp), !c.after_image_data);
    if (c.linear_gamma) file = with_chunk(file, testing::png_chunk("gAMA", Bytes{0x00, 0x01, 0x86, 0xA0}), true);
    auto png = check_image(file, 8);
    ASSERT_TRUE(png.has_value()) << png.error();
    const auto stored = read_png(*png);
    ASSERT_EQ(stored.bands, bands);
    ASSERT_EQ(stored.format, VIPS_FORMAT_UCHAR);
    const std::vector<double> pixel = stored.image.getpoint(4, 4);
    for (std::size_t band = 0; band < pixel.size(); ++band) {
      SCOPED_TRACE(band);
      EXPECT_NEAR(pixel[band], c.shown[band], 1.0);
    }
  }
}

// A pure sRGB red converted into Adobe RGB by ImageMagick, with that profile embedded: its numbers
// are about (220,2,0), which only mean pure red together with the profile.
Bytes adobe_rgb_red(const std::string& format) {
  testing::TempDir temp;
  const auto file = temp.path() / ("red." + format);
  const std::string command = "convert -size 16x16 'xc:rgb(255,0,0)' -profile /usr/share/color/icc/sRGB.icc "
                              "-profile /usr/share/color/icc/colord/AdobeRGB1998.icc -quality 100 '" +
                              file.string() + "'";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("convert failed");
  std::ifstream in(file, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

TEST(CheckImage, PicturesWithAProfileAreStoredInSrgb) {
  for (const std::string format : {"jpg", "png"}) {
    SCOPED_TRACE(format);
    const Bytes file = adobe_rgb_red(format);
    auto png = check_image(file, 16);
    ASSERT_TRUE(png.has_value()) << png.error();
    const auto decoded = read_png(*png);
    ASSERT_EQ(decoded.bands, 3);
    const double full = decoded.format == VIPS_FORMAT_USHORT ? 65535.0 : 255.0;
    std::vector<double> pixel = decoded.image.getpoint(8, 8);
    for (double& sample : pixel) sample = sample * 255.0 / full;
    EXPECT_GE(pixel[0], 250);
    EXPECT_LE(pixel[1], 8);
    EXPECT_LE(pixel[2], 8);
    // The stored PNG carries no profile of its own.
    EXPECT_EQ(decoded.image.get_typeof(VIPS_META_ICC_NAME), 0u);
  }
  // Without a profile the numbers are kept as they are.
  auto plain = check_image(png_of(picture(64, 1)), 64);
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(read_png(*plain).image.getpoint(32, 0), picture(64, 1).getpoint(32, 0));
}

std::string shell_quoted(const std::string& text) { return "'" + text + "'"; }

Bytes file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void write_file(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string command_output(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("cannot run " + command);
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, got);
  if (::pclose(pipe) != 0) throw std::runtime_error("failed: " + command);
  return out;
}

// A file made by ImageMagick's convert from `arguments`, written as `name`: its ending picks the
// format, unless a format given before a colon does ("PNG24:plain.png"). {dir} in the arguments
// stands for the folder.
Bytes made_by_imagemagick(const std::string& arguments, const std::string& name) {
  testing::TempDir folder;
  const std::size_t colon = name.find(':');
  const std::string format = colon == std::string::npos ? "" : name.substr(0, colon + 1);
  const std::string file = name.substr(format.size());
  std::string command = "convert " + arguments + " " + shell_quoted(format + (folder.path() / file).string());
  for (std::size_t at; (at = command.find("{dir}")) != std::string::npos;) command.replace(at, 5, folder.path().string());
  // The hand-made profile some fixtures embed is put beside them first.
  write_file(folder.path() / "perceptual-only.icc", testing::perceptual_only_profile());
  if (const auto cmyk = vips::VImage::profile_load("cmyk"); cmyk != nullptr) {
    std::size_t length = 0;
    const auto* data = static_cast<const std::uint8_t*>(vips_blob_get(cmyk, &length));
    write_file(folder.path() / "cmyk.icc", Bytes(data, data + length));
    vips_area_unref(VIPS_AREA(cmyk));
  }
  if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
  return file_bytes(folder.path() / file);
}

struct Mean {
  double red = 0, green = 0, blue = 0, alpha = 255;
};

// The mean colour of ImageMagick's rendering of the file with `rendering` (its options), on a
// scale of 255 whatever the file's depth.
Mean imagemagick_mean(const Bytes& file, const std::string& rendering) {
  testing::TempDir folder;
  const auto path = folder.path() / "picture";
  write_file(path, file);
  const std::string text = command_output(
      "convert " + shell_quoted(path.string()) + " " + rendering +
      " -format '%[fx:mean.r*255] %[fx:mean.g*255] %[fx:mean.b*255] %[fx:mean.a*255]' info:");
  Mean mean;
  if (std::sscanf(text.c_str(), "%lf %lf %lf %lf", &mean.red, &mean.green, &mean.blue, &mean.alpha) != 4) {
    throw std::runtime_error("convert gave " + text);
  }
  // ImageMagick's mean alpha of a picture without alpha is no number: it is opaque.
  if (std::isnan(mean.alpha)) mean.alpha = 255;
  return mean;
}

// The mean colour of a stored PNG, on a scale of 255.
Mean stored_mean(const Bytes& png) {
  const auto decoded = read_png(png);
  const double scale = 255.0 / (decoded.format == VIPS_FORMAT_USHORT ? 65535.0 : 255.0);
  Mean mean;
  mean.red = decoded.image[0].avg() * scale;
  mean.green = decoded.image[1].avg() * scale;
  mean.blue = decoded.image[2].avg() * scale;
  if (decoded.bands == 4) mean.alpha = decoded.image[3].avg() * scale;
  return mean;
}

// The page shows a chosen picture as the browser renders the file; the stored PNG, which carries
// no profile and no gamma, must show the same colours. Each file is judged by ImageMagick's
// rendering of that very file.
TEST(CheckImage, StoresThePictureInTheColoursTheBrowserShows) {
  const std::string srgb = "-profile /usr/share/color/icc/sRGB.icc";
    const std::string without_colour_chunks = "-define png:exclude-chunks=sRGB,cHRM,bKGD,tIME,date,tEXt,zTXt,iCCP ";
  struct Case {
    std::string label;
    std::function<Bytes()> file;
    std::string rendering;  // ImageMagick's options that render the file as the browser shows it
  };
  const std::vector<Case> cases = {
      {"jpeg with a profile that has a perceptual table only",
       [&] {
         return made_by_imagemagick("-size 32x32 'xc:rgb(90,160,60)' -profile {dir}/perceptual-only.icc -quality 95",
                                    "xyb.jpg");
       },
       srgb},
      {"cmyk jpeg without a profile",
       [&] { return made_by_imagemagick("-size 32x32 'xc:rgb(119,112,108)' -colorspace CMYK -quality 95", "plain.jpg"); },
       "-colorspace sRGB"},
      {"cmyk jpeg without a profile, a saturated colour",
       [&] { return made_by_imagemagick("-size 32x32 'xc:rgb(200,40,60)' -colorspace CMYK -quality 95", "red.jpg"); },
       "-colorspace sRGB"},
      {"cmyk jpeg with a printer's profile",
       [&] {
         return made_by_imagemagick(
             "-size 32x32 'xc:rgb(119,112,108)' -profile /usr/share/color/icc/sRGB.icc -profile {dir}/cmyk.icc "
             "-quality 95",
             "printed.jpg");
       },
       "-intent Relative " + srgb},
      // Samples written for a gamma of the file's own: the browser's PNG decoder corrects them for
      // a display of gamma 2.2, which ImageMagick's -gamma does with the product of the two.
      {"png of gamma 1.0",
       [&] {
         return made_by_imagemagick(
             "-size 32x32 'xc:rgb(200,180,160)' -gamma 0.454545 -set gamma 1.0 " + without_colour_chunks, "PNG24:linear.png");
       },
       "-gamma 2.2"},
      {"png of gamma 2.5",
       [&] {
         return made_by_imagemagick(
             "-size 32x32 'xc:rgb(200,180,160)' -gamma 0.181818 -set gamma 2.5 " + without_colour_chunks, "PNG24:steep.png");
       },
       "-gamma 5.5"},
      {"png of gamma 0.7",
       [&] {
         return made_by_imagemagick(
             "-size 32x32 'xc:rgb(71,99,71)' -gamma 0.649351 -set gamma 0.7 " + without_colour_chunks, "PNG24:mild.png");
       },
       "-gamma 1.54"},
      {"16-bit png of gamma 1.0",
       [&] {
         return made_by_imagemagick(
             "-size 32x32 'xc:rgb(200,180,160)' -depth 16 -gamma 0.454545 -set gamma 1.0 " + without_colour_chunks,
             "PNG48:deep.png");
       },
       "-gamma 2.2"},
      {"half-transparent png of gamma 1.0, the alpha as it is",
       [&] {
         return made_by_imagemagick("-size 32x32 'xc:rgba(200,180,160,0.5)' -gamma 0.454545 -set gamma 1.0 " +
                                        without_colour_chunks,
                                    "PNG32:veiled.png");
       },
       "-channel RGB -gamma 2.2"},
      {"png of the sRGB gamma, shown as it is",
       [&] {
         return made_by_imagemagick(
             "-size 32x32 'xc:rgb(200,180,160)' -set gamma 0.45455 " + without_colour_chunks, "PNG24:srgb.png");
       },
       ""},
      {"png of gamma 1.0 that also says sRGB, shown as it is",
       [&] {
         Bytes png = made_by_imagemagick(
             "-size 32x32 'xc:rgb(200,180,160)' -set gamma 1.0 " + without_colour_chunks, "PNG24:stated.png");
         return with_chunk(png, testing::png_chunk("sRGB", Bytes{0}), true);
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Bytes file = c.file();
    const Mean shown = imagemagick_mean(file, c.rendering);
    auto png = check_image(file, 32);
    ASSERT_TRUE(png.has_value()) << png.error();
    const Mean stored = stored_mean(*png);
    EXPECT_NEAR(stored.red, shown.red, 3.0);
    EXPECT_NEAR(stored.green, shown.green, 3.0);
    EXPECT_NEAR(stored.blue, shown.blue, 3.0);
    EXPECT_NEAR(stored.alpha, shown.alpha, 1.0);
  }
}

// Every pixel of a picture with alpha, as raw samples on a scale of 255.
struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<double> samples;  // red, green, blue, alpha
  const double* at(int x, int y) const { return &samples[static_cast<std::size_t>(y * width + x) * 4]; }
};

Pixels rgba_pixels(const Bytes& png) {
  const auto decoded = read_png(png);
  if (decoded.bands != 4) throw std::runtime_error("no alpha");
  const vips::VImage as_double = decoded.image.cast(VIPS_FORMAT_DOUBLE) *
                                 (255.0 / (decoded.format == VIPS_FORMAT_USHORT ? 65535.0 : 255.0));
  std::size_t length = 0;
  void* memory = as_double.write_to_memory(&length);
  Pixels pixels{decoded.width, decoded.height,
                std::vector<double>(static_cast<double*>(memory), static_cast<double*>(memory) + length / sizeof(double))};
  g_free(memory);
  return pixels;
}

// Opaque yellow beside transparent black: a resized edge pixel is partly transparent and still
// yellow. Averaged without weighting by alpha it would take in the black of the transparent
// pixels and print olive on white paper.
TEST(CheckImage, ResizedEdgesKeepTheColourOfWhatIsOpaque) {
  struct Case {
    std::string label;
    std::string format;  // ImageMagick's output format
    int width;
    int height;
    std::uint32_t side;
  };
  const std::vector<Case> cases = {
      {"photo enlarged", "PNG32", 41, 20, 512},
      {"logo enlarged", "PNG32", 41, 20, 1024},
      {"thumbnail reduced", "PNG32", 1001, 40, 96},
      {"photo reduced", "PNG32", 1001, 40, 512},
      {"16-bit logo enlarged", "PNG64", 41, 20, 1024},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The left part, an odd number of columns, opaque yellow; the rest transparent black.
    const Bytes file = made_by_imagemagick("-size " + std::to_string(c.width) + "x" + std::to_string(c.height) +
                                               " 'xc:rgba(0,0,0,0)' -fill 'rgb(255,255,0)' -draw 'rectangle 0,0 " +
                                               std::to_string(c.width / 2) + "," + std::to_string(c.height - 1) + "'",
                                           c.format + ":edge.png");
    const Mean source = imagemagick_mean(file, "");
    ASSERT_LT(source.alpha, 255.0);
    auto png = check_image(file, c.side);
    ASSERT_TRUE(png.has_value()) << png.error();
    const Pixels pixels = rgba_pixels(*png);
    int edge = 0;
    for (int y = 0; y < pixels.height; ++y) {
      for (int x = 0; x < pixels.width; ++x) {
        const double* pixel = pixels.at(x, y);
        if (pixel[3] < 1.0) continue;
        if (pixel[3] < 254.0) ++edge;
        if (pixel[0] < 254.0 || pixel[1] < 254.0 || pixel[2] > 1.0) {
          ADD_FAILURE() << "pixel (" << x << "," << y << ") is (" << pixel[0] << "," << pixel[1] << "," << pixel[2]
                        << ", alpha " << pixel[3] << ")";
          y = pixels.height;
          break;
        }
      }
    }
    EXPECT_GT(edge, 0) << "no partly transparent edge pixel";
  }
}

TEST(CheckImage, TurnsASidewaysPhotoUpright) {
  // 400 x 300, white along the top edge; EXIF orientation 6 means "turn a quarter clockwise".
  vips::VImage top_white = (vips::VImage::xyz(400, 300)[1] < 40).ifthenelse(255, 0).cast(VIPS_FORMAT_UCHAR);
  vips::VImage sideways = vips::VImage::bandjoin({top_white, top_white, top_white})
                              .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
  sideways.set(VIPS_META_ORIENTATION, 6);
  auto png = check_image(jpeg_of(sideways), 512);
  ASSERT_TRUE(png.has_value()) << png.error();
  auto decoded = read_png(*png);
  EXPECT_EQ(decoded.width, 384);
  EXPECT_EQ(decoded.height, 512);
  // The top edge is now the right edge.
  EXPECT_GT(decoded.image(380, 256)[0], 200.0);
  EXPECT_LT(decoded.image(3, 256)[0], 50.0);
  EXPECT_LT(decoded.image(192, 3)[0], 50.0);
  // Nothing in the stored PNG would turn it a second time, so the thumbnail stays upright too.
  EXPECT_EQ(decoded.image.get_typeof(VIPS_META_ORIENTATION), 0u);
  auto thumbnail = check_image(*png, 96);
  ASSERT_TRUE(thumbnail.has_value()) << thumbnail.error();
  EXPECT_EQ(read_png(*thumbnail).width, 72);
}

TEST(CheckImage, AcceptsExactlyTwentyMegapixels) {
  auto png = check_image(png_of(picture(5000, 4000, 1)), 512);
  ASSERT_TRUE(png.has_value()) << png.error();
  EXPECT_EQ(read_png(*png).height, 410);
}

TEST(CheckImage, AnAnimationChunkAfterTheImageDataIsNoAnimation) {
  auto png = check_image(with_chunk(png_of(picture(40, 20)), animation_control(), false), 96);
  ASSERT_TRUE(png.has_value()) << png.error();
}

TEST(CheckImage, ModestCompressedTextIsAccepted) {
  auto png = check_image(with_chunk(png_of(picture(40, 20)), compressed_text(1'000'000), true), 96);
  ASSERT_TRUE(png.has_value()) << png.error();
}

struct RefusalCase {
  std::string label;
  std::function<Bytes()> file;
  std::string text;
};

TEST(CheckImage, RefusesWithTheUserText) {
  const std::string choose_image = "INVALID_IMAGE: Choose a JPEG, PNG or WebP image.";
  const std::string other_format = "INVALID_IMAGE: Choose JPEG, PNG or WebP.";
  const std::string cannot_decode = "INVALID_IMAGE: Cannot decode image.";
  const std::string animated = "INVALID_IMAGE: Animated images are unsupported.";
  const std::vector<RefusalCase> cases = {
      {"one byte over 5 MB, whatever it holds",
       [] {
         Bytes file = png_of(picture(16, 16));
         file.resize(5'242'881, 0);
         return file;
       },
       "FILE_TOO_LARGE: Images must be at most 5 MB."},
      {"empty file", [] { return Bytes{}; }, choose_image},
      {"text", [] { return bytes_of("just some words"); }, choose_image},
      {"pdf", [] { return bytes_of("%PDF-1.7\n%%EOF\n"); }, choose_image},
      {"gif, one frame", [] { return testing::take_blob(picture(8, 8).gifsave_buffer()); }, other_format},
      {"tiff", [] { return testing::take_blob(picture(8, 8).tiffsave_buffer()); }, other_format},
      {"big-endian tiff", [] { return bytes_of(std::string_view("MM\0*", 4)); }, other_format},
      {"bmp", [] { return bytes_of("BM...."); }, other_format},
      {"pnm", [] { return bytes_of("P6\n8 8\n255\n"); }, other_format},
      {"qoi", [] { return bytes_of("qoif...."); }, other_format},
      {"avif", [] { return bytes_of(std::string_view("\0\0\0\x1c" "ftypavif", 12)); }, other_format},
      {"jpeg signature only", [] { return Bytes{0xFF, 0xD8, 0xFF}; }, cannot_decode},
      {"truncated jpeg",
       [] {
         Bytes file = jpeg_of(picture(800, 600));
         file.resize(file.size() / 2);
         return file;
       },
       cannot_decode},
      {"png signature only", [] { return Bytes{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}; },
       "INVALID_IMAGE: Invalid PNG."},
      {"png cut inside its header",
       [] {
         Bytes file = png_of(picture(40, 20));
         file.resize(20);
         return file;
       },
       "INVALID_IMAGE: Invalid PNG."},
      {"webp with a broken header", [] { return bytes_of(std::string_view("RIFF\x20\0\0\0WEBPVP8 junkjunkjunk", 27)); },
       "INVALID_IMAGE: Invalid WebP."},
      {"animated png", [] { return with_chunk(png_of(picture(40, 20)), animation_control(), true); }, animated},
      {"animated webp", [] { return webp_of(testing::frames(32, 32, 3)); }, animated},
      {"animated gif", [] { return testing::take_blob(testing::frames(32, 32, 3).gifsave_buffer()); },
       other_format},
      {"one pixel over 20 megapixels", [] { return png_of(picture(5000, 4001, 1)); },
       "INVALID_IMAGE: Image exceeds 20 megapixels."},
      {"20 megapixels announced by a tiny jpeg",
       [] {
         // A real header for 20,000 x 20,000 with no scan data: refused before any pixel.
         Bytes file = jpeg_of(picture(8, 8));
         for (std::size_t at = 2; at + 9 < file.size(); ++at) {
           if (file[at] == 0xFF && file[at + 1] == 0xC0) {
             file[at + 5] = 0x4E, file[at + 6] = 0x20, file[at + 7] = 0x4E, file[at + 8] = 0x20;
             break;
           }
         }
         return file;
       },
       "INVALID_IMAGE: Image exceeds 20 megapixels."},
      {"compressed text that inflates past the decoding memory",
       [] {
         Bytes png = png_of(picture(40, 20));
         png = with_chunk(png, compressed_text(90'000'000), true);
         return with_chunk(png, compressed_text(90'000'000), true);
       },
       "INVALID_IMAGE: Image exceeds decoding limits."},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.label);
    const Bytes file = c.file();
    ::testing::internal::CaptureStderr();
    auto result = check_image(file, 512);
    const std::string written = ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), c.text);
    EXPECT_EQ(written, "");
  }
}

}  // namespace
}  // namespace quill
