#include "academic/attendance_security.h"

#include <ZXing/ReadBarcode.h>
#include <glib.h>
#include <sodium.h>
#include <vips/vips8>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "academic/attendance.h"
#include "core/prepared_work.h"
#include "uploads/image_check.h"

namespace quill {
namespace {

constexpr std::string_view kPreparedFrameTag = "camera-frame";

// The decoding limit applied to every frame, as for any picture from outside.
constexpr std::uint64_t kFrameDecodeMemoryLimit = 512ULL * 1024 * 1024;

enum class FrameKind { Png, Jpeg, Webp, Unknown };

FrameKind recognise(std::span<const std::uint8_t> bytes) {
  const auto starts = [&](std::initializer_list<int> pattern) {
    if (bytes.size() < pattern.size()) return false;
    std::size_t at = 0;
    for (int expected : pattern) {
      if (expected >= 0 && bytes[at] != static_cast<std::uint8_t>(expected)) return false;
      ++at;
    }
    return true;
  };
  if (starts({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})) return FrameKind::Png;
  if (starts({0xFF, 0xD8, 0xFF})) return FrameKind::Jpeg;
  if (starts({'R', 'I', 'F', 'F', -1, -1, -1, -1, 'W', 'E', 'B', 'P'})) return FrameKind::Webp;
  return FrameKind::Unknown;
}


struct BlobUnref {
  void operator()(VipsBlob* blob) const noexcept { vips_area_unref(VIPS_AREA(blob)); }
};

// Reads the header only; the pixels are decoded once the size checks have passed.
std::optional<vips::VImage> open_decoder(FrameKind kind, std::span<const std::uint8_t> bytes) {
  std::unique_ptr<VipsBlob, BlobUnref> blob(vips_blob_new(nullptr, bytes.data(), bytes.size()));
  try {
    auto options = vips::VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL);
    switch (kind) {
      case FrameKind::Png:
        return vips::VImage::pngload_buffer(blob.get(), options);
      case FrameKind::Jpeg:
        return vips::VImage::jpegload_buffer(blob.get(), options);
      case FrameKind::Webp:
        return vips::VImage::webpload_buffer(blob.get(), options);
      case FrameKind::Unknown:
        break;
    }
  } catch (const vips::VError&) {
    vips_error_clear();
  }
  return std::nullopt;
}

// One byte of luminance per pixel, transparent parts shown over white as a printed card would be.
std::optional<std::vector<std::uint8_t>> luminance(const vips::VImage& header) {
  try {
    vips::VImage image = header;
    if (image.has_alpha()) {
      image = image.flatten(vips::VImage::option()->set("background", std::vector<double>{255.0}));
    }
    image = image.colourspace(VIPS_INTERPRETATION_B_W);
    if (image.bands() > 1) image = image.extract_band(0);
    // Sixteen-bit pictures keep their range through the conversion; bring them to eight bits.
    if (image.format() == VIPS_FORMAT_USHORT) image = image / 256.0;
    image = image.cast(VIPS_FORMAT_UCHAR);
    std::size_t length = 0;
    void* memory = image.write_to_memory(&length);
    std::vector<std::uint8_t> pixels(static_cast<std::uint8_t*>(memory), static_cast<std::uint8_t*>(memory) + length);
    g_free(memory);
    if (pixels.size() != static_cast<std::size_t>(header.width()) * static_cast<std::size_t>(header.height())) {
      return std::nullopt;
    }
    return pixels;
  } catch (const vips::VError&) {
    vips_error_clear();
    return std::nullopt;
  }
}

// One byte per pixel, as the reader takes it.
std::optional<std::vector<std::uint8_t>> bytes_of(const vips::VImage& image) {
  const vips::VImage grey = image.cast(VIPS_FORMAT_UCHAR);
  std::size_t length = 0;
  void* memory = grey.write_to_memory(&length);
  std::vector<std::uint8_t> out(static_cast<std::uint8_t*>(memory), static_cast<std::uint8_t*>(memory) + length);
  g_free(memory);
  if (out.size() != static_cast<std::size_t>(grey.width()) * static_cast<std::size_t>(grey.height())) return std::nullopt;
  return out;
}

// The picture with its lighting evened out: each pixel divided by the mean brightness around it, so
// that bars and spaces keep their contrast where a lamp's light falls off along the card. Blurred
// over a span much wider than a bar, the mean follows the light and not the code; it is taken on a
// quarter-size copy, since light changes slowly and the full-size blur costs many times more.
vips::VImage evened_light(const vips::VImage& image) {
  const int width = image.width();
  const int height = image.height();
  const double sigma = std::max(4.0, std::max(width, height) / 40.0);
  const vips::VImage level = image.cast(VIPS_FORMAT_FLOAT);
  const vips::VImage small = level.shrink(4, 4).gaussblur(sigma / 4);
  const vips::VImage light =
      small
          .resize(static_cast<double>(width) / small.width(),
                  vips::VImage::option()->set("vscale", static_cast<double>(height) / small.height()))
          .embed(0, 0, width, height, vips::VImage::option()->set("extend", VIPS_EXTEND_COPY));
  return level / (light + 1.0) * 128.0;
}

struct Picture {
  std::vector<std::uint8_t> pixels;
  int width = 0;
  int height = 0;
};

ZXing::Result read_picture(const Picture& picture, const ZXing::DecodeHints& hints) {
  const ZXing::ImageView view(picture.pixels.data(), picture.width, picture.height, ZXing::ImageFormat::Lum);
  return ZXing::ReadBarcode(view, hints);
}

// A second look under evened-out light, for codes that uneven lighting hid from the first.
std::optional<Picture> evened_picture(const vips::VImage& image) {
  try {
    auto pixels = bytes_of(evened_light(image));
    if (!pixels) return std::nullopt;
    return Picture{std::move(*pixels), image.width(), image.height()};
  } catch (const vips::VError&) {
    vips_error_clear();
    return std::nullopt;
  }
}

// A barcode's bars seen as a camera sees them across a card: under two pixels a bar in a small
// frame, noisy where the light is dim. The barcode reader measures each row's bars in whole pixels,
// so the picture is enlarged first (bars of one or two pixels lose their widths to rounding), the
// light evened out, and each column averaged over a few rows, along the bars of a barcode held
// level, which leaves the bars' widths and takes out the sensor's noise.
std::optional<Picture> level_barcode_picture(const vips::VImage& image) {
  try {
    const double enlarge = std::clamp(1280.0 / std::max(image.width(), image.height()), 1.0, 2.0);
    const vips::VImage enlarged = enlarge > 1.01 ? image.resize(enlarge) : image;
    std::array<double, 9> rows{};
    rows.fill(1.0 / rows.size());
    const vips::VImage along_bars = vips::VImage::new_matrix(1, static_cast<int>(rows.size()), rows.data(),
                                                             static_cast<int>(rows.size()));
    auto pixels = bytes_of(evened_light(enlarged).conv(along_bars));
    if (!pixels) return std::nullopt;
    return Picture{std::move(*pixels), enlarged.width(), enlarged.height()};
  } catch (const vips::VError&) {
    vips_error_clear();
    return std::nullopt;
  }
}

}  // namespace

std::expected<std::string, std::string> read_card_code(std::span<const std::uint8_t> picture) {
  const FrameKind kind = recognise(picture);
  if (kind == FrameKind::Unknown || !image_codec_ready()) return std::unexpected(std::string("Invalid frame."));
  if (kind == FrameKind::Png && !png_metadata_within_limits(picture)) {
    return std::unexpected(std::string("Frame exceeds decoding limits."));
  }
  auto header = open_decoder(kind, picture);
  if (!header) return std::unexpected(std::string("Invalid frame."));
  const auto width = static_cast<std::uint64_t>(header->width());
  const auto height = static_cast<std::uint64_t>(header->height());
  if (width * height > kLargestFramePixels) {
    return std::unexpected(std::string("VALIDATION: Camera frame exceeds two megapixels."));
  }
  const auto sample_bytes = static_cast<std::uint64_t>(vips_format_sizeof(header->format()));
  if (width * height * static_cast<std::uint64_t>(header->bands()) * sample_bytes > kFrameDecodeMemoryLimit) {
    return std::unexpected(std::string("Frame exceeds decoding limits."));
  }
  auto pixels = luminance(*header);
  if (!pixels) return std::unexpected(std::string("Cannot decode frame."));

  const Picture frame{std::move(*pixels), static_cast<int>(width), static_cast<int>(height)};
  // Every symbology the reader knows, searched as thoroughly as it can.
  const auto hints = ZXing::DecodeHints().setTryHarder(true).setTryRotate(true);
  ZXing::Result found = read_picture(frame, hints);
  if (found.isValid()) return found.text();
  const vips::VImage image = vips::VImage::new_from_memory(const_cast<std::uint8_t*>(frame.pixels.data()),
                                                           frame.pixels.size(), frame.width, frame.height, 1,
                                                           VIPS_FORMAT_UCHAR);
  if (auto evened = evened_picture(image)) found = read_picture(*evened, hints);
  if (found.isValid()) return found.text();
  // The card's barcode under the conditions that defeat the first looks; searched level only, as
  // the rows were averaged along the bars of a level barcode (an upright one was searched above).
  if (auto level = level_barcode_picture(image)) {
    found = read_picture(*level, ZXing::DecodeHints()
                                     .setTryHarder(true)
                                     .setTryRotate(false)
                                     .setFormats(ZXing::BarcodeFormat::Code128));
  }
  if (!found.isValid()) return std::unexpected(std::string("SCAN_NOT_FOUND: No readable QR or barcode in the frame."));
  return found.text();
}

std::expected<std::string, std::string> read_frame_text(std::string_view text) {
  if (text.size() > kLargestFrameText) return std::unexpected(std::string("VALIDATION: Camera frame is too large."));
  std::vector<std::uint8_t> picture(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  // The whole text must be consumed: no white space, no data-URL prefix, padding as the standard
  // prescribes and no stray bits after the last byte.
  if (sodium_base642bin(picture.data(), picture.size(), text.data(), text.size(), nullptr, &length, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0) {
    return std::unexpected(std::string("VALIDATION: Invalid camera frame."));
  }
  picture.resize(length);
  return read_card_code(picture);
}

void prepare_frame_reading(const Json& input) {
  const auto frame = input.is_object() ? input.find("frame") : input.end();
  if (!input.is_object() || frame == input.end() || !frame->is_string()) return;
  const std::string& text = frame->get_ref<const std::string&>();
  prepared_work().put(kPreparedFrameTag, text, read_frame_text(text));
}

OpResult check_in_by_camera(Repository& repository, const Json& input) {
  const auto frame = input.is_object() ? input.find("frame") : input.end();
  if (!input.is_object() || frame == input.end() || !frame->is_string()) {
    return error_result("VALIDATION: A captured frame is required.");
  }
  const std::string& text = frame->get_ref<const std::string&>();
  auto code = prepared_or<std::expected<std::string, std::string>>(kPreparedFrameTag, text,
                                                                   [&] { return read_frame_text(text); });
  if (!code) return error_result(code.error());

  Json check_in = input;
  check_in["cardCode"] = std::move(*code);
  return record_check_in(repository, check_in, repository.clock->now(), false);
}

}  // namespace quill
