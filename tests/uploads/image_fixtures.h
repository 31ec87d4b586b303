#pragma once
// Pictures made on the fly with the codec itself, so no binary file sits in the repository.
#include <vips/vips8>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "uploads/image_check.h"

namespace quill::testing {

inline void start_codec() {
  static const bool started = VIPS_INIT("quillstead-test") == 0;
  if (!started) throw std::runtime_error("libvips did not start");
}

inline Bytes take_blob(VipsBlob* blob) {
  std::size_t length = 0;
  const auto* data = static_cast<const std::uint8_t*>(vips_blob_get(blob, &length));
  Bytes bytes(data, data + length);
  vips_area_unref(VIPS_AREA(blob));
  return bytes;
}

// A picture with some texture: a horizontal ramp in every band.
inline vips::VImage picture(int width, int height, int bands = 3) {
  start_codec();
  vips::VImage ramp = vips::VImage::xyz(width, height)[0] * (255.0 / std::max(1, width - 1));
  std::vector<vips::VImage> planes(static_cast<std::size_t>(bands), ramp);
  vips::VImage image = vips::VImage::bandjoin(planes).cast(VIPS_FORMAT_UCHAR);
  return image.copy(vips::VImage::option()->set(
      "interpretation", bands <= 2 ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_sRGB));
}

// Pages of differing content stacked top to bottom: what the codec saves as an animation.
inline vips::VImage frames(int width, int page_height, int pages) {
  start_codec();
  vips::VImage ramp = (vips::VImage::xyz(width, page_height * pages)[1] * (255.0 / (page_height * pages)))
                          .cast(VIPS_FORMAT_UCHAR);
  vips::VImage image = vips::VImage::bandjoin({ramp, ramp, ramp})
                           .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
  image.set("page-height", page_height);
  return image;
}

inline Bytes png_of(const vips::VImage& image) {
  return take_blob(image.pngsave_buffer(vips::VImage::option()->set("compression", 1)));
}
inline Bytes jpeg_of(const vips::VImage& image) { return take_blob(image.jpegsave_buffer()); }
inline Bytes webp_of(const vips::VImage& image) { return take_blob(image.webpsave_buffer()); }

inline std::uint32_t png_crc(std::string_view type, const Bytes& data) {
  uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(type.data()), 4);
  return static_cast<std::uint32_t>(crc32(crc, data.data(), static_cast<uInt>(data.size())));
}

inline void append_be32(Bytes& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

inline Bytes png_chunk(std::string_view type, const Bytes& data) {
  Bytes chunk;
  append_be32(chunk, static_cast<std::uint32_t>(data.size()));
  chunk.insert(chunk.end(), type.begin(), type.end());
  chunk.insert(chunk.end(), data.begin(), data.end());
  append_be32(chunk, png_crc(type, data));
  return chunk;
}

// Puts a chunk into a PNG right after IHDR (before = true) or right before IEND.
inline Bytes with_chunk(Bytes png, const Bytes& chunk, bool before_image_data) {
  const std::size_t at = before_image_data ? 8 + 25 : png.size() - 12;
  png.insert(png.begin() + static_cast<std::ptrdiff_t>(at), chunk.begin(), chunk.end());
  return png;
}

// The animation control chunk of an animated PNG: two frames, looping forever.
inline Bytes animation_control() {
  Bytes data;
  append_be32(data, 2);
  append_be32(data, 0);
  return png_chunk("acTL", data);
}

// A compressed text chunk whose text inflates to `inflated` bytes of spaces.
inline Bytes compressed_text(std::size_t inflated) {
  Bytes data{'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 0};
  z_stream z{};
  deflateInit(&z, 9);
  std::vector<Bytef> input(1 << 20, ' ');
  std::vector<Bytef> output(1 << 16);
  std::size_t left = inflated;
  int flush = Z_NO_FLUSH;
  do {
    const std::size_t piece = std::min(left, input.size());
    left -= piece;
    flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    z.next_in = input.data();
    z.avail_in = static_cast<uInt>(piece);
    do {
      z.next_out = output.data();
      z.avail_out = static_cast<uInt>(output.size());
      deflate(&z, flush);
      data.insert(data.end(), output.data(), output.data() + (output.size() - z.avail_out));
    } while (z.avail_out == 0);
  } while (flush != Z_FINISH);
  deflateEnd(&z);
  return png_chunk("zTXt", data);
}

inline void append_be16(Bytes& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value));
}

inline void append_s15f16(Bytes& out, double value) {
  append_be32(out, static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(value * 65536.0))));
}

inline void append_text(Bytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

// An RGB display profile (ICC version 4) whose only device-to-PCS table is the one for the
// perceptual intent: a lutAToB table of gamma curves, a matrix that mixes the channels, and
// identity curves, with no table for the colorimetric intents and no matrix-and-curve tags. That
// is how the XYB profiles that newer JPEG encoders embed are built; no tool here writes one, so
// it is written byte by byte. Its matrix turns the device's first channel into green, its second
// into blue and its third into red, so numbers read without the profile come out far off.
inline Bytes perceptual_only_profile() {
  // sRGB primaries, adapted to D50, as PCS XYZ in the encoding range of 1 + 32767/32768.
  const double srgb[3][3] = {
      {0.4360747, 0.3850649, 0.1430804}, {0.2225045, 0.7168786, 0.0606169}, {0.0139322, 0.0971045, 0.7141733}};
  const double range = 1.0 + 32767.0 / 32768.0;
  Bytes table;
  append_text(table, "mAB ");
  append_be32(table, 0);
  table.insert(table.end(), {3, 3, 0, 0});
  // Offsets of the B curves, the matrix, the M curves, the CLUT (none) and the A curves (none).
  append_be32(table, 32);
  append_be32(table, 32 + 36);
  append_be32(table, 32 + 36 + 48);
  append_be32(table, 0);
  append_be32(table, 0);
  for (int curve = 0; curve < 3; ++curve) {  // identity
    append_text(table, "curv");
    append_be32(table, 0);
    append_be32(table, 0);
  }
  const int source[3] = {2, 0, 1};  // the device channel that drives red, green and blue
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      double sum = 0;
      for (int primary = 0; primary < 3; ++primary) {
        if (source[primary] == column) sum += srgb[row][primary];
      }
      append_s15f16(table, sum / range);
    }
  }
  for (int offset = 0; offset < 3; ++offset) append_s15f16(table, 0);
  for (int curve = 0; curve < 3; ++curve) {  // gamma 2.2, each padded to four bytes
    append_text(table, "curv");
    append_be32(table, 0);
    append_be32(table, 1);
    append_be16(table, 0x0233);
    append_be16(table, 0);
  }

  Bytes white;
  append_text(white, "XYZ ");
  append_be32(white, 0);
  append_s15f16(white, 0.9642);
  append_s15f16(white, 1.0);
  append_s15f16(white, 0.8249);

  const std::u16string name = u"Perceptual table only";
  Bytes description;
  append_text(description, "mluc");
  append_be32(description, 0);
  append_be32(description, 1);
  append_be32(description, 12);
  append_text(description, "enUS");
  append_be32(description, static_cast<std::uint32_t>(name.size() * 2));
  append_be32(description, 28);
  for (char16_t unit : name) append_be16(description, static_cast<std::uint16_t>(unit));
  while (description.size() % 4 != 0) description.push_back(0);

  const std::vector<std::pair<std::string_view, const Bytes*>> tags = {
      {"desc", &description}, {"wtpt", &white}, {"A2B0", &table}};
  Bytes header(128, 0);
  Bytes directory;
  append_be32(directory, static_cast<std::uint32_t>(tags.size()));
  std::uint32_t offset = 128 + 4 + 12 * static_cast<std::uint32_t>(tags.size());
  Bytes bodies;
  for (const auto& [signature, body] : tags) {
    append_text(directory, signature);
    append_be32(directory, offset + static_cast<std::uint32_t>(bodies.size()));
    append_be32(directory, static_cast<std::uint32_t>(body->size()));
    bodies.insert(bodies.end(), body->begin(), body->end());
  }
  Bytes profile = header;
  profile.insert(profile.end(), directory.begin(), directory.end());
  profile.insert(profile.end(), bodies.begin(), bodies.end());
  Bytes fields;
  append_be32(fields, static_cast<std::uint32_t>(profile.size()));
  append_be32(fields, 0);           // preferred colour engine
  append_be32(fields, 0x04300000);  // version 4.3
  append_text(fields, "mntrRGB XYZ ");
  std::copy(fields.begin(), fields.end(), profile.begin());
  const std::string_view signature = "acsp";
  std::copy(signature.begin(), signature.end(), profile.begin() + 36);
  Bytes illuminant;
  append_s15f16(illuminant, 0.9642);
  append_s15f16(illuminant, 1.0);
  append_s15f16(illuminant, 0.8249);
  std::copy(illuminant.begin(), illuminant.end(), profile.begin() + 68);
  return profile;
}

struct Decoded {
  int width = 0;
  int height = 0;
  int bands = 0;
  VipsBandFormat format = VIPS_FORMAT_NOTSET;
  vips::VImage image;
};

// Reads back what check_image answered; it must be a PNG.
inline Decoded read_png(const Bytes& png) {
  start_codec();
  if (png.size() < 8 || png[0] != 0x89 || png[1] != 'P') throw std::runtime_error("not a PNG");
  VipsBlob* blob = vips_blob_copy(png.data(), png.size());
  vips::VImage image = vips::VImage::pngload_buffer(blob).copy_memory();
  vips_area_unref(VIPS_AREA(blob));
  return {image.width(), image.height(), image.bands(), image.format(), image};
}

}  // namespace quill::testing
