#pragma once
// Pictures made on the fly with the codec itself, so no binary file sits in the repository.
#include <vips/vips8>
#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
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
