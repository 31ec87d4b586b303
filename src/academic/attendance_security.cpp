/*
 * Splits a camera check-in into reading the frame and recording the attendance. The first step
 * yields a card code or keeps the refusal as a value beside the other members. The second answers
 * that refusal or calls record_check_in with the clock's current time and the keyboard flag off,
 * so no typed-code audit row is added.
 */
#include "academic/attendance_security.h"

#include "academic/attendance.h"
#include "academic/frame_reader.h"

namespace quill {
namespace {

const std::string* frame_text(const Json& input) {
  if (!input.is_object()) return nullptr;
  const auto frame = input.find("frame");
  if (frame == input.end() || !frame->is_string()) return nullptr;
  return &frame->get_ref<const std::string&>();
}

}  // namespace

CameraCheckInRequest read_camera_check_in(const Json& input) {
  const std::string* text = frame_text(input);
  if (text == nullptr) {
    return {std::unexpected(std::string("VALIDATION: A captured frame is required.")), Json::object()};
  }
  CameraCheckInRequest request{read_frame_text(*text), Json::object()};
  // The check-in reads its own members only; the frame, up to 4 MB of text, is not copied into it.
  for (auto member = input.begin(); member != input.end(); ++member) {
    if (member.key() != "frame") request.check_in[member.key()] = member.value();
  }
  // Set after the copy, so a cardCode sent by the page is replaced by the one on the card.
  if (request.card_code) request.check_in["cardCode"] = *request.card_code;
  return request;
}

OpResult check_in_by_camera(Repository& repository, const CameraCheckInRequest& request) {
  if (!request.card_code) return error_result(request.card_code.error());
  return record_check_in(repository, request.check_in, repository.clock->now(), false);
}

OpResult check_in_by_camera(Repository& repository, const Json& input) {
  return check_in_by_camera(repository, read_camera_check_in(input));
}

}  // namespace quill
