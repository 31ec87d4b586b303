#include "uploads/image_check.h"

#include <glib.h>
#include <vips/vips8>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace quill {
namespace {

constexpr std::string_view kChooseImage = "INVALID_IMAGE: Choose a JPEG, PNG or WebP image.";
constexpr std::string_view kOtherFormat = "INVALID_IMAGE: Choose JPEG, PNG or WebP.";
constexpr std::string_view kInvalidWebp = "INVALID_IMAGE: Invalid WebP.";
constexpr std::string_view kInvalidPng = "INVALID_IMAGE: Invalid PNG.";
constexpr std::string_view kAnimated = "INVALID_IMAGE: Animated images are unsupported.";
constexpr std::string_view kCannotDecode = "INVALID_IMAGE: Cannot decode image.";
constexpr std::string_view kTooManyPixels = "INVALID_IMAGE: Image exceeds 20 megapixels.";
constexpr std::string_view kOverLimits = "INVALID_IMAGE: Image exceeds decoding limits.";
constexpr std::string_view kBadMetadata = "INVALID_IMAGE: Invalid image metadata.";
constexpr std::string_view kCannotEncode = "Unable to encode image.";

std::unexpected<std::string> fail(std::string_view text) { return std::unexpected(std::string(text)); }

enum class Format { kPng, kJpeg, kWebp, kOther, kUnknown };

// -1 matches any byte.
struct Signature {
  std::vector<int> bytes;
  Format format;
};

bool starts_with(std::span<const std::uint8_t> file, const std::vector<int>& pattern) {
  if (file.size() < pattern.size()) return false;
  for (std::size_t at = 0; at < pattern.size(); ++at) {
    if (pattern[at] >= 0 && file[at] != static_cast<std::uint8_t>(pattern[at])) return false;
  }
  return true;
}

// The format is decided by these leading bytes alone, first match wins; no decoder is asked to
// guess, so a file is only ever handed to the decoder of the format it claims to be.
Format recognise(std::span<const std::uint8_t> file) {
  static const std::vector<Signature> kSignatures{
      {{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, Format::kPng},
      {{0xFF, 0xD8, 0xFF}, Format::kJpeg},
      {{'G', 'I', 'F', '8', '9', 'a'}, Format::kOther},
      {{'G', 'I', 'F', '8', '7', 'a'}, Format::kOther},
      {{'R', 'I', 'F', 'F', -1, -1, -1, -1, 'W', 'E', 'B', 'P'}, Format::kWebp},
      {{'M', 'M', 0x00, '*'}, Format::kOther},
      {{'I', 'I', '*', 0x00}, Format::kOther},
      {{'D', 'D', 'S', ' '}, Format::kOther},
      {{'B', 'M'}, Format::kOther},
      {{0x00, 0x00, 0x01, 0x00}, Format::kOther},
      {{'#', '?', 'R', 'A', 'D', 'I', 'A', 'N', 'C', 'E'}, Format::kOther},
      {{0x00, 0x00, -1, -1, 'f', 't', 'y', 'p', 'a', 'v', 'i', 'f'}, Format::kOther},
      {{0x76, 0x2F, 0x31, 0x01}, Format::kOther},
      {{'q', 'o', 'i', 'f'}, Format::kOther},
      {{'P', '1'}, Format::kOther},
      {{'P', '2'}, Format::kOther},
      {{'P', '3'}, Format::kOther},
      {{'P', '4'}, Format::kOther},
      {{'P', '5'}, Format::kOther},
      {{'P', '6'}, Format::kOther},
      {{'P', '7'}, Format::kOther},
      {{'f', 'a', 'r', 'b', 'f', 'e', 'l', 'd'}, Format::kOther},
  };
  for (const Signature& signature : kSignatures) {
    if (starts_with(file, signature.bytes)) return signature.format;
  }
  return Format::kUnknown;
}

std::uint32_t read_be32(std::span<const std::uint8_t> file, std::size_t at) {
  return (std::uint32_t{file[at]} << 24) | (std::uint32_t{file[at + 1]} << 16) |
         (std::uint32_t{file[at + 2]} << 8) | std::uint32_t{file[at + 3]};
}

// Bytes a zlib stream inflates to, counted without keeping them; stops once `budget` is passed.
std::uint64_t inflated_size(std::span<const std::uint8_t> stream, std::uint64_t budget) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return 0;
  std::vector<Bytef> scratch(64 * 1024);
  z.next_in = const_cast<Bytef*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  std::uint64_t produced = 0;
  while (produced <= budget) {
    z.next_out = scratch.data();
    z.avail_out = static_cast<uInt>(scratch.size());
    const int status = inflate(&z, Z_NO_FLUSH);
    produced += scratch.size() - z.avail_out;
    if (status != Z_OK) break;  // end of stream, corrupt data or input exhausted
  }
  inflateEnd(&z);
  return produced;
}

// Where the compressed payload of a metadata chunk starts, or none when it carries none.
std::optional<std::size_t> compressed_payload(std::string_view type, std::span<const std::uint8_t> data) {
  auto after_nul = [&](std::size_t from) -> std::optional<std::size_t> {
    for (std::size_t at = from; at < data.size(); ++at) {
      if (data[at] == 0) return at + 1;
    }
    return std::nullopt;
  };
  if (type == "zTXt" || type == "iCCP") {
    // keyword, NUL, compression method, stream
    auto method = after_nul(0);
    if (!method || *method + 1 > data.size()) return std::nullopt;
    return *method + 1;
  }
  if (type == "iTXt") {
    // keyword, NUL, compression flag, method, language, NUL, translated keyword, NUL, text
    auto flag = after_nul(0);
    if (!flag || *flag + 2 > data.size() || data[*flag] != 1) return std::nullopt;
    auto translated = after_nul(*flag + 2);
    if (!translated) return std::nullopt;
    return after_nul(*translated);
  }
  return std::nullopt;
}

struct PngScan {
  bool readable = false;         // well-formed chunks up to the first IDAT
  bool animated = false;         // an animation control chunk before the first IDAT
  bool metadata_too_large = false;
  // The colour chunks before the first IDAT: the gAMA value (the encoding exponent times
  // 100,000), and whether an sRGB or iCCP chunk says more than gAMA does.
  std::optional<std::uint32_t> gamma;
  bool colour_stated = false;
  // The coding-independent code points of a cICP chunk before the first IDAT: colour primaries,
  // transfer function, matrix coefficients and the full-range flag.
  std::optional<std::array<std::uint8_t, 4>> cicp;
};

// Walks the chunks once before the PNG decoder sees the file. The decoder inflates every text and
// colour-profile chunk while it reads the header, with no bound of its own that holds up: a few
// megabytes of such chunks can demand gigabytes. Their inflated total is held to the decoding
// memory limit instead.
PngScan scan_png(std::span<const std::uint8_t> file) {
  PngScan scan;
  std::uint64_t metadata = 0;
  bool seen_idat = false;
  std::size_t at = 8;
  while (at + 12 <= file.size()) {
    const std::uint32_t length = read_be32(file, at);
    if (length > 0x7FFF'FFFFu || file.size() - at - 12 < length) break;
    const std::string_view type(reinterpret_cast<const char*>(file.data() + at + 4), 4);
    const auto data = file.subspan(at + 8, length);
    if (!seen_idat && type == "gAMA" && length == 4) scan.gamma = read_be32(data, 0);
    if (!seen_idat && (type == "sRGB" || type == "iCCP")) scan.colour_stated = true;
    if (!seen_idat && type == "cICP" && length == 4 && !scan.cicp) scan.cicp = {data[0], data[1], data[2], data[3]};
    if (type == "IDAT" && !seen_idat) {
      seen_idat = true;
      scan.readable = true;
    } else if (type == "acTL" && !seen_idat) {
      scan.animated = true;
    } else if (auto payload = compressed_payload(type, data)) {
      metadata += inflated_size(data.subspan(*payload), kDecodeMemoryLimit - metadata);
      if (metadata > kDecodeMemoryLimit) {
        scan.metadata_too_large = true;
        break;
      }
    } else if (type == "IEND") {
      break;
    }
    at += 12 + std::size_t{length};
  }
  return scan;
}

bool webp_declares_animation(std::span<const std::uint8_t> file) {
  // RIFF header (12 bytes), then an extended-format chunk whose flags byte has the animation bit.
  return file.size() >= 21 && starts_with(file.subspan(12), {'V', 'P', '8', 'X'}) && (file[20] & 0x02) != 0;
}


struct BlobUnref {
  void operator()(VipsBlob* blob) const noexcept { vips_area_unref(VIPS_AREA(blob)); }
};
using BlobHandle = std::unique_ptr<VipsBlob, BlobUnref>;

// Reads the header only: pixels are decoded later, once the size checks have passed.
std::optional<vips::VImage> open_decoder(Format format, std::span<const std::uint8_t> file) {
  BlobHandle blob(vips_blob_new(nullptr, file.data(), file.size()));
  auto options = [] {
    return vips::VImage::option()
        ->set("access", VIPS_ACCESS_SEQUENTIAL)
        ->set("fail_on", VIPS_FAIL_ON_TRUNCATED);
  };
  try {
    switch (format) {
      case Format::kPng:
        return vips::VImage::pngload_buffer(blob.get(), options());
      case Format::kJpeg:
        return vips::VImage::jpegload_buffer(blob.get(), options());
      case Format::kWebp:
        return vips::VImage::webpload_buffer(blob.get(), options());
      default:
        return std::nullopt;
    }
  } catch (const vips::VError&) {
    vips_error_clear();
    return std::nullopt;
  }
}

int page_count(const vips::VImage& image) {
  if (image.get_typeof("n-pages") == 0) return 1;
  try {
    return image.get_int("n-pages");
  } catch (const vips::VError&) {
    vips_error_clear();
    return 1;
  }
}

// round(w * r) with halves away from zero, never below one pixel.
int fitted(int length, double ratio) {
  return static_cast<int>(std::max(1.0, std::round(static_cast<double>(length) * ratio)));
}

// Whether the colour engine can read the profile for the relative colorimetric intent: it needs
// that intent's own device-to-PCS table (A2B1), or the matrix and curves of an RGB profile (the
// curve of a grey one), which serve every intent. Profiles made of tables for the perceptual
// intent alone (as the XYB profiles of newer JPEG encoders are) cannot, and the engine then reads
// the pixels as if there were no profile at all.
bool reads_relative(std::span<const std::uint8_t> profile) {
  constexpr std::size_t kHeader = 128;
  if (profile.size() < kHeader + 4) return false;
  const std::uint32_t count = read_be32(profile, kHeader);
  if (count > (profile.size() - kHeader - 4) / 12) return false;
  auto has = [&](std::string_view tag) {
    for (std::uint32_t at = 0; at < count; ++at) {
      if (std::string_view(reinterpret_cast<const char*>(profile.data() + kHeader + 4 + 12 * at), 4) == tag) return true;
    }
    return false;
  };
  if (has("A2B1")) return true;
  const std::string_view space(reinterpret_cast<const char*>(profile.data() + 16), 4);
  if (space == "RGB ") {
    return has("rXYZ") && has("gXYZ") && has("bXYZ") && has("rTRC") && has("gTRC") && has("bTRC");
  }
  return space == "GRAY" && has("kTRC");
}

// The picture converted by its own profile, with the relative colorimetric intent where the
// profile has it and the perceptual one, which every profile has, where it has not (as the
// browser's colour engine falls back). None when the profile cannot be used.
std::optional<vips::VImage> through_profile(const vips::VImage& decoded) {
  const void* data = nullptr;
  std::size_t length = 0;
  if (vips_image_get_blob(decoded.get_image(), VIPS_META_ICC_NAME, &data, &length) != 0) {
    vips_error_clear();
    return std::nullopt;
  }
  const bool relative = reads_relative({static_cast<const std::uint8_t*>(data), length});
  try {
    const bool sixteen = decoded.format() == VIPS_FORMAT_USHORT;
    vips::VImage converted = decoded.icc_transform(
        "srgb", vips::VImage::option()
                    ->set("embedded", true)
                    ->set("intent", relative ? VIPS_INTENT_RELATIVE : VIPS_INTENT_PERCEPTUAL)
                    ->set("depth", sixteen ? 16 : 8));
    if (sixteen && converted.format() != VIPS_FORMAT_USHORT) converted = converted.cast(VIPS_FORMAT_USHORT);
    if (!sixteen && converted.format() != VIPS_FORMAT_UCHAR) converted = converted.cast(VIPS_FORMAT_UCHAR);
    return converted.copy_memory();
  } catch (const vips::VError&) {
    vips_error_clear();
    return std::nullopt;
  }
}

// The colour bands and the alpha band of a picture (no alpha: the picture and none).
std::pair<vips::VImage, std::optional<vips::VImage>> split_alpha(const vips::VImage& image) {
  if (!image.has_alpha()) return {image, std::nullopt};
  return {image.extract_band(0, vips::VImage::option()->set("n", image.bands() - 1)),
          image.extract_band(image.bands() - 1)};
}

vips::VImage joined(const vips::VImage& colour, const std::optional<vips::VImage>& alpha,
                    VipsInterpretation interpretation) {
  vips::VImage whole = alpha ? colour.bandjoin(*alpha) : colour;
  return whole.copy(vips::VImage::option()->set("interpretation", interpretation));
}

double full_scale(const vips::VImage& image) { return image.format() == VIPS_FORMAT_USHORT ? 65535.0 : 255.0; }

// A PNG's samples under a gAMA chunk that is not the sRGB one (about 1/2.2) are shown by the
// browser as its PNG decoder corrects them for a display of gamma 2.2: each colour sample s of
// the full scale becomes s^(1 / (gamma x 2.2)). As there, a gamma within 5% of the display's
// is left alone, and so is a zero gamma.
vips::VImage gamma_corrected(const vips::VImage& decoded, std::uint32_t gamma) {
  const double product = gamma / 100'000.0 * 2.2;
  if (gamma == 0 || std::abs(product - 1.0) < 0.05) return decoded;
  const VipsBandFormat format = decoded.format();
  if (format != VIPS_FORMAT_UCHAR && format != VIPS_FORMAT_USHORT) return decoded;
  const double full = full_scale(decoded);
  auto [colour, alpha] = split_alpha(decoded);
  vips::VImage corrected = ((colour / full).pow(1.0 / product) * full).rint().cast(format);
  return joined(corrected, alpha, decoded.interpretation());
}

// The colour primaries a cICP chunk may name that browsers honour, with their chromaticities
// (x, y of red, green and blue); all three share the D65 white point of sRGB.
struct Primaries {
  std::uint8_t code;
  std::array<double, 6> xy;
};
constexpr std::array<Primaries, 3> kPrimaries{{
    {1, {0.640, 0.330, 0.300, 0.600, 0.150, 0.060}},   // BT.709, the primaries of sRGB
    {9, {0.708, 0.292, 0.170, 0.797, 0.131, 0.046}},   // BT.2020
    {12, {0.680, 0.320, 0.265, 0.690, 0.150, 0.060}},  // Display P3 (SMPTE EG 432-1)
}};
constexpr std::uint8_t kTransferSrgb = 13;
constexpr std::uint8_t kTransferLinear = 8;

using Matrix = std::array<std::array<double, 3>, 3>;

Matrix inverse(const Matrix& m) {
  const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                     m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  Matrix r{};
  r[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
  r[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
  r[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
  r[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
  r[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
  r[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
  r[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
  r[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
  r[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
  return r;
}

Matrix product(const Matrix& a, const Matrix& b) {
  Matrix r{};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      for (int k = 0; k < 3; ++k) r[i][j] += a[i][k] * b[k][j];
    }
  }
  return r;
}

// The linear RGB to XYZ matrix of the primaries under the D65 white (the standard derivation:
// each primary's XYZ column scaled so that equal RGB is the white).
Matrix to_xyz(const std::array<double, 6>& xy) {
  constexpr double kWhiteX = 0.3127;
  constexpr double kWhiteY = 0.3290;
  Matrix m{};
  for (int c = 0; c < 3; ++c) {
    const double x = xy[2 * c];
    const double y = xy[2 * c + 1];
    m[0][c] = x / y;
    m[1][c] = 1.0;
    m[2][c] = (1.0 - x - y) / y;
  }
  const Matrix m_inverse = inverse(m);
  const std::array<double, 3> white{kWhiteX / kWhiteY, 1.0, (1.0 - kWhiteX - kWhiteY) / kWhiteY};
  for (int c = 0; c < 3; ++c) {
    double scale = 0;
    for (int k = 0; k < 3; ++k) scale += m_inverse[c][k] * white[k];
    for (int r = 0; r < 3; ++r) m[r][c] *= scale;
  }
  return m;
}

double srgb_to_linear(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }

// A PNG whose cICP chunk names primaries and a transfer function is shown by the browser in those
// colours, before any profile or gamma the file also carries. The samples are made linear, taken
// from their primaries to sRGB's with the standard matrices, clipped to the sRGB gamut and encoded
// with the sRGB curve. Only full-range RGB with the primaries and the sRGB or linear transfer of
// the table above is converted; any other cICP chunk is left to the rest of the colour handling,
// as before. None when the chunk is not one of those.
std::optional<vips::VImage> through_cicp(const vips::VImage& decoded, const std::array<std::uint8_t, 4>& cicp) {
  const VipsBandFormat format = decoded.format();
  if (cicp[2] != 0 || cicp[3] != 1 || decoded.bands() < 3) return std::nullopt;
  if (format != VIPS_FORMAT_UCHAR && format != VIPS_FORMAT_USHORT) return std::nullopt;
  if (cicp[1] != kTransferSrgb && cicp[1] != kTransferLinear) return std::nullopt;
  const auto primaries = std::find_if(kPrimaries.begin(), kPrimaries.end(),
                                      [&](const Primaries& p) { return p.code == cicp[0]; });
  if (primaries == kPrimaries.end()) return std::nullopt;
  if (primaries->code == 1 && cicp[1] == kTransferSrgb) return decoded;  // sRGB itself

  const double full = full_scale(decoded);
  const auto levels = static_cast<int>(full) + 1;
  std::vector<double> curve(static_cast<std::size_t>(levels));
  for (int at = 0; at < levels; ++at) {
    const double v = at / full;
    curve[static_cast<std::size_t>(at)] = cicp[1] == kTransferSrgb ? srgb_to_linear(v) : v;
  }
  const Matrix to_srgb = product(inverse(to_xyz(kPrimaries[0].xy)), to_xyz(primaries->xy));
  const vips::VImage table = vips::VImage::new_from_memory(curve.data(), curve.size() * sizeof(double), levels, 1, 1,
                                                           VIPS_FORMAT_DOUBLE);
  const vips::VImage matrix = vips::VImage::new_matrixv(3, 3, to_srgb[0][0], to_srgb[0][1], to_srgb[0][2],
                                                        to_srgb[1][0], to_srgb[1][1], to_srgb[1][2], to_srgb[2][0],
                                                        to_srgb[2][1], to_srgb[2][2]);
  auto [colour, alpha] = split_alpha(decoded);
  vips::VImage linear = colour.extract_band(0, vips::VImage::option()->set("n", 3)).maplut(table).recomb(matrix);
  linear = (linear < 0.0).ifthenelse(0.0, linear);
  linear = (linear > 1.0).ifthenelse(1.0, linear);
  const vips::VImage encoded =
      (linear <= 0.0031308).ifthenelse(linear * 12.92, linear.pow(1.0 / 2.4) * 1.055 - 0.055);
  vips::VImage shown = (encoded * full).rint().cast(format);
  return joined(shown, alpha, decoded.interpretation()).copy_memory();
}

// CMYK without a profile is shown by the browser with the plain conversion of its JPEG decoder,
// each colour the share of paper its ink and the black leave uncovered:
// R = (255 - C) x (255 - K) / 255, and so for G (M) and B (Y).
vips::VImage plain_cmyk(const vips::VImage& decoded) {
  vips::VImage uncovered = 255.0 - decoded.extract_band(0, vips::VImage::option()->set("n", 3));
  vips::VImage paper = 255.0 - decoded.extract_band(3);
  return (uncovered * paper / 255.0)
      .rint()
      .cast(VIPS_FORMAT_UCHAR)
      .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

// The picture in sRGB, as the browser shows the file: the stored PNG keeps no profile and no
// gamma, and its numbers are read as sRGB. So a colour profile of the picture's own (Adobe RGB,
// Display P3, a printer's CMYK, an XYB profile) or the colours a PNG's cICP chunk names are
// applied, CMYK without one is converted as the browser converts it, and a PNG's gamma other than
// sRGB's is corrected. Grey pictures and
// profiles the colour engine cannot use are left as decoded.
vips::VImage as_shown(const vips::VImage& decoded, std::optional<std::uint32_t> png_gamma,
                      const std::optional<std::array<std::uint8_t, 4>>& png_cicp) {
  const VipsInterpretation space = decoded.interpretation();
  const bool rgb = space == VIPS_INTERPRETATION_sRGB || space == VIPS_INTERPRETATION_RGB16 ||
                   space == VIPS_INTERPRETATION_RGB;
  const bool cmyk = space == VIPS_INTERPRETATION_CMYK && decoded.bands() == 4 && decoded.format() == VIPS_FORMAT_UCHAR;
  const bool profiled = decoded.get_typeof(VIPS_META_ICC_NAME) != 0;
  try {
    if (png_cicp && rgb) {
      if (auto converted = through_cicp(decoded, *png_cicp)) return *converted;
    }
    if (profiled && ((rgb && decoded.bands() >= 3) || cmyk)) {
      if (auto converted = through_profile(decoded)) return *converted;
    }
    if (cmyk && !profiled) return plain_cmyk(decoded);
    if (png_gamma && !profiled) return gamma_corrected(decoded, *png_gamma);
  } catch (const vips::VError&) {
    vips_error_clear();
  }
  return decoded;
}

// Stored pictures have eight bits a sample: that is all a screen or a receipt printer shows, and a
// 16-bit upload kept at 16 bits would make a stored picture and its thumbnail several times larger
// than the file the user chose.
vips::VImage eight_bit(const vips::VImage& picture) {
  if (picture.format() != VIPS_FORMAT_USHORT) return picture;
  const VipsInterpretation interpretation = picture.bands() >= 3 ? VIPS_INTERPRETATION_sRGB : VIPS_INTERPRETATION_B_W;
  return (picture / 257.0).rint().cast(VIPS_FORMAT_UCHAR).copy(
      vips::VImage::option()->set("interpretation", interpretation));
}

std::expected<Bytes, std::string> upright_png(vips::VImage decoded, std::uint32_t side) {
  try {
    vips::VImage upright = decoded.autorot();
    const int width = upright.width();
    const int height = upright.height();
    const double ratio = std::min(static_cast<double>(side) / width, static_cast<double>(side) / height);
    const int new_width = fitted(width, ratio);
    const int new_height = fitted(height, ratio);
    // Colours are averaged weighted by their alpha: a fully transparent pixel's colour (often
    // black) is no colour at all, and averaged plainly it darkens every edge it borders.
    const bool alpha = upright.has_alpha();
    const VipsBandFormat format = upright.format();
    const VipsInterpretation interpretation = upright.interpretation();
    auto weighted = [&] { return vips::VImage::option()->set("max_alpha", full_scale(upright)); };
    vips::VImage scaled = (alpha ? upright.premultiply(weighted()) : upright)
                              .resize(static_cast<double>(new_width) / width,
                                      vips::VImage::option()
                                          ->set("vscale", static_cast<double>(new_height) / height)
                                          ->set("kernel", VIPS_KERNEL_LINEAR));
    if (alpha) {
      scaled = scaled.unpremultiply(weighted()).rint().cast(format).copy(
          vips::VImage::option()->set("interpretation", interpretation));
    }
    if (scaled.width() != new_width || scaled.height() != new_height) {
      // The resampler rounds its own way; the stored size is fixed, so settle the last pixel.
      scaled = scaled.gravity(VIPS_COMPASS_DIRECTION_NORTH_WEST, new_width, new_height,
                              vips::VImage::option()->set("extend", VIPS_EXTEND_COPY));
    }
    VipsBlob* raw = eight_bit(scaled).pngsave_buffer(vips::VImage::option()->set("strip", true));
    BlobHandle png(raw);
    std::size_t length = 0;
    const auto* bytes = static_cast<const std::uint8_t*>(vips_blob_get(png.get(), &length));
    return Bytes(bytes, bytes + length);
  } catch (const vips::VError&) {
    vips_error_clear();
    return fail(kCannotEncode);
  }
}

void ignore_log(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

}  // namespace

bool image_codec_ready() {
  static const bool ready = [] {
    if (VIPS_INIT("quillstead") != 0) return false;
    // Only the loaders that are fuzzed and meant for files from strangers stay reachable.
    vips_block_untrusted_set(TRUE);
    // A cached loader would keep the caller's buffer address as its key; a later upload that
    // happens to land at the same address could be answered from the earlier one.
    vips_cache_set_max(0);
    // A refused upload is answered as its text; the codec's warnings must not reach stderr.
    g_log_set_handler("VIPS", static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE),
                      ignore_log, nullptr);
    return true;
  }();
  return ready;
}

bool png_metadata_within_limits(std::span<const std::uint8_t> file) { return !scan_png(file).metadata_too_large; }

std::expected<Bytes, std::string> check_image(std::span<const std::uint8_t> file, std::uint32_t side) {
  if (file.size() > kLargestImageFile) return fail("FILE_TOO_LARGE: Images must be at most 5 MB.");
  return fit_image(file, side);
}

std::expected<Bytes, std::string> fit_image(std::span<const std::uint8_t> file, std::uint32_t side) {
  const Format format = recognise(file);
  if (format == Format::kUnknown) return fail(kChooseImage);
  if (format == Format::kOther) return fail(kOtherFormat);
  if (!image_codec_ready()) return fail(kCannotDecode);

  std::optional<vips::VImage> image;
  std::optional<std::uint32_t> png_gamma;
  std::optional<std::array<std::uint8_t, 4>> png_cicp;
  if (format == Format::kPng) {
    const PngScan scan = scan_png(file);
    if (!scan.colour_stated) png_gamma = scan.gamma;
    png_cicp = scan.cicp;
    if (scan.metadata_too_large) return fail(kOverLimits);
    if (!scan.readable) return fail(kInvalidPng);
    image = open_decoder(format, file);
    if (!image) return fail(kInvalidPng);
    // This codec counts an animated PNG as one page; the control chunk is what tells.
    if (scan.animated || page_count(*image) > 1) return fail(kAnimated);
  } else if (format == Format::kWebp) {
    image = open_decoder(format, file);
    if (!image) return fail(kInvalidWebp);
    if (webp_declares_animation(file) || page_count(*image) > 1) return fail(kAnimated);
  } else {
    image = open_decoder(format, file);
    if (!image) return fail(kCannotDecode);
  }

  const auto width = static_cast<std::uint64_t>(image->width());
  const auto height = static_cast<std::uint64_t>(image->height());
  if (width * height > kLargestPicturePixels) return fail(kTooManyPixels);
  const auto sample_bytes = static_cast<std::uint64_t>(vips_format_sizeof(image->format()));
  if (width * height * static_cast<std::uint64_t>(image->bands()) * sample_bytes > kDecodeMemoryLimit) {
    return fail(kOverLimits);
  }

  if (image->get_typeof(VIPS_META_ORIENTATION) != 0) {
    try {
      (void)image->get_int(VIPS_META_ORIENTATION);
    } catch (const vips::VError&) {
      vips_error_clear();
      return fail(kBadMetadata);
    }
  }

  vips::VImage decoded;
  try {
    decoded = image->copy_memory();
  } catch (const vips::VError&) {
    vips_error_clear();
    return fail(kCannotDecode);
  }
  image.reset();
  return upright_png(as_shown(decoded, png_gamma, png_cicp), side);
}

}  // namespace quill
