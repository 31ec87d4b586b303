#pragma once
// Check-in by showing the student card to the camera: the page sends one frame, the card's QR code
// or Code 128 barcode is read from it (academic/frame_reader), and the code is checked in like a
// typed one (without the PIN, since the card itself was shown).
#include <expected>
#include <string>

#include "core/result.h"
#include "db/repository.h"

namespace quill {

// checkInCamera's input read once where it enters: the card code its frame holds (or the frame's
// refusal), and the members the check-in itself reads, without the frame.
struct CameraCheckInRequest {
  std::expected<std::string, std::string> card_code;
  Json check_in;  // the input's other members; `cardCode` is set from the frame when it was read
};

// Reads the frame (the slow part; no database) and the input's other members. The router runs it
// before the repository lock where it can, and hands the request to check_in_by_camera.
CameraCheckInRequest read_camera_check_in(const Json& input);

// checkInCamera: {classId, date?, frame}; `frame` is a PNG, JPEG or WebP picture in standard base64.
[[nodiscard]] OpResult check_in_by_camera(Repository& repository, const Json& input);
[[nodiscard]] OpResult check_in_by_camera(Repository& repository, const CameraCheckInRequest& request);

}  // namespace quill
