#pragma once
// Code 128 rows of the camera reader: a barcode's characters read along the rows of a picture by
// their edge-to-edge widths, where the library's own row reading gives up on them.
#include <ZXing/ReadBarcode.h>

#include <initializer_list>

#include "academic/frame_pictures.h"

namespace quill::camera_reader {

// A Code 128 barcode read along the rows of `pictures`, each character by its edge-to-edge widths
// (see edge_codes), where the library's own row reading gives up on it; rows from the middle out,
// at most 256 of each picture at first, both ways along each. With `every_row_twice`, no row counts
// until a second row of the same picture reads the same values.
[[nodiscard]] ZXing::Result read_rows_by_edges(std::initializer_list<const Picture*> pictures,
                                              bool every_row_twice = false);

}  // namespace quill::camera_reader
