// One check-in on an institute of 10,000 students and 500 classes (each student in three
// classes, every class meeting daily): the core that both check-ins share, a typed code with the
// security PIN, and a camera frame holding the card's QR code. The repository lock is held as
// the operation router holds it.
#include <benchmark/benchmark.h>
#include <sodium.h>
#include <unistd.h>
#include <vips/vips8>
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "academic/attendance.h"
#include "academic/attendance_security.h"
#include "app_state.h"
#include "bench/support/scratch_institute.h"
#include "db/settings.h"
#include "db/sql.h"
#include "security/crypto.h"
#include "setup.h"

namespace {

using quill::Json;
using namespace std::chrono_literals;

// Sizes that fit together: 10,000 students in three classes each make 30,000 enrolments, which
// over 500 classes is 60 students a class.
constexpr int kStudents = 10'000;
constexpr int kClasses = 500;
constexpr int kClassesPerStudent = 3;
// Hashed by the constructor and sent as typed by BM_CheckInTypedWithPin, so both must use this one
// constant.
constexpr const char* kPin = "482913";

// Pads the number to 24 upper-case hexadecimal digits, so each student has a distinct code of the
// same length: 4242 is 1092 in hexadecimal and gives twenty zeros followed by 1092. The buffer of
// 32 holds the digits and the closing zero byte.
std::string card_of(int student) {
  char text[32];
  std::snprintf(text, sizeof text, "%024X", student);
  return text;
}

std::string class_of(int number) { return "class-" + std::to_string(number); }

using quill::bench::must;

// Fills the scratch institute under one repository lock, held until the constructor ends. The
// clock stands still at 03:20 UTC on 5 January 2026, which is 08:50 in Colombo. Classes start at
// 09:00 and open 15 minutes before, at 08:45, so each check-in falls inside the window however
// long the run takes. Changing the clock, the time zone or the session times means working this
// out again.
class Institute : public quill::bench::ScratchInstitute {
 public:
  Institute()
      : ScratchInstitute("quill-checkin-bench-" + std::to_string(::getpid()),
                         std::make_shared<quill::FixedClock>(std::chrono::sys_days{std::chrono::year{2026} / 1 / 5} +
                                                             3h + 20min)) {
    auto repository = quill::lock_repository(state());
    must(repository.has_value(), "lock");
    quill::Repository& repo = **repository;
    sqlite3* db = repo.db();
    // One transaction around all the rows: outside it SQLite would commit each of the more than
    // 40,000 inserts by itself, and the set-up would be far slower.
    must(quill::execute_script(db, "BEGIN").has_value(), "begin");
    must(quill::execute(db, "INSERT INTO users(id,name,email,password_salt,password_hash,role,created_at) "
                            "VALUES('owner','Owner','owner@example.com','','','owner','')")
             .has_value(),
         "user");
    // The benchmarks call the check-in functions directly with no sign-in before them, so the
    // session is set by hand, with the id and role of the row just inserted.
    repo.session = Json{{"id", "owner"}, {"role", "owner"}};
    must(quill::execute(db, "INSERT INTO subjects(id,name,created_at,updated_at) VALUES('maths','Mathematics','','')")
             .has_value(),
         "subject");
    must(quill::execute(db, "INSERT INTO teachers(id,name,email,phone,created_at,updated_at) VALUES('t','T','','','','')")
             .has_value(),
         "teacher");
    for (int c = 0; c < kClasses; ++c) {
      must(quill::execute(db,
                          "INSERT INTO classes(id,name,created_at,subject_id,instructor_id,time_zone,attendance_enabled,"
                          "opens_before,closes_after) VALUES(?,?,'','maths','t','Asia/Colombo',1,15,30)",
                          {class_of(c), "Class " + std::to_string(c)})
               .has_value(),
           "class");
      // A session on all seven weekdays, so a class meets on whatever day the clock shows; over
      // 500 classes this makes 3,500 rows.
      for (std::int64_t weekday = 1; weekday <= 7; ++weekday) {
        must(quill::execute(db, "INSERT INTO class_schedules(class_id,weekday,start_time,end_time) VALUES(?,?,'09:00','10:00')",
                            {class_of(c), weekday})
                 .has_value(),
             "session");
      }
    }
    for (int s = 0; s < kStudents; ++s) {
      const std::string id = "student-" + std::to_string(s);
      must(quill::execute(db, "INSERT INTO students(id,name,card_code,created_at) VALUES(?,?,?,'')",
                          {id, "Student " + std::to_string(s), card_of(s)})
               .has_value(),
           "student");
      for (int k = 0; k < kClassesPerStudent; ++k) {
        // Steps of 167 keep a student's three classes apart: student 400 goes to classes 400, 67
        // (567 - 500) and 234 (734 - 500). The first, at k = 0, is the student's number modulo
        // 500, and check_in_input relies on that.
        must(quill::execute(db, "INSERT INTO enrollments(student_id,class_id,active,enrolled_at) VALUES(?,?,1,'')",
                            {id, class_of((s + k * 167) % kClasses)})
                 .has_value(),
             "enrolment");
      }
    }
    must(quill::execute_script(db, "COMMIT").has_value(), "commit");
    // A fixed salt gives the same key on every run. The bytes hashed here must be the ones stored
    // below as hexadecimal, or the typed PIN would no longer match.
    const quill::Bytes salt(16, 7);
    auto hash = quill::scrypt_pin(kPin, salt);
    must(hash.has_value(), "pin hash");
    must(quill::set_setting(db, "attendance_pin_hash", quill::hex_lower(*hash)).has_value(), "pin");
    must(quill::set_setting(db, "attendance_pin_salt", quill::hex_lower(salt)).has_value(), "salt");
  }
};

// Built on the first call and then shared by the benchmarks here, so check-ins recorded by one are
// still there for the next. Each benchmark calls it before its timed loop, which keeps the set-up
// out of the figures.
Institute& institute() {
  static Institute instance;
  return instance;
}

// Names the class the student is enrolled in at k = 0: student 4242 checks in to class-242.
Json check_in_input(int student) {
  return Json{{"classId", class_of(student % kClasses)}, {"cardCode", card_of(student)}};
}

// The first pass over the students records new rows; later passes answer duplicates.
void BM_CheckInCore(benchmark::State& state) {
  auto& place = institute();
  // Starts again at 0 whenever the library calls this function, while the institute keeps the rows
  // of earlier calls.
  int student = 0;
  for (auto _ : state) {
    // Taken inside the loop and released as each iteration ends, so the cost of locking is part of
    // the figure.
    auto repository = quill::lock_repository(place.state());
    auto answer = quill::record_check_in(**repository, check_in_input(student), (*repository)->clock->now(), false);
    if (!answer) state.SkipWithError(answer.error().c_str());
    student = (student + 1) % kStudents;
  }
}
BENCHMARK(BM_CheckInCore)->Unit(benchmark::kMicrosecond);

// Dominated by the PIN's scrypt (N = 131072), as it is meant to be.
void BM_CheckInTypedWithPin(benchmark::State& state) {
  auto& place = institute();
  int student = 0;
  for (auto _ : state) {
    auto repository = quill::lock_repository(place.state());
    Json input = check_in_input(student);
    input["pin"] = kPin;
    auto answer = quill::check_in_by_card(**repository, input);
    if (!answer) state.SkipWithError(answer.error().c_str());
    student = (student + 1) % kStudents;
  }
}
// Five iterations, students 0 to 4, keep the run short, as each one derives a key.
BENCHMARK(BM_CheckInTypedWithPin)->Unit(benchmark::kMillisecond)->Iterations(5);

// Draws the text as a black QR code on a white grey-scale frame and returns the frame as a PNG in
// base64. The symbol starts at column 60 and row 40, so a symbol of 240 x 240 needs a frame of at
// least 300 x 280.
std::string qr_frame(const std::string& text, int width, int height) {
  const ZXing::BitMatrix symbol = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode).setMargin(10).encode(text, 240, 240);
  std::vector<std::uint8_t> grey(static_cast<std::size_t>(width) * height, 255);
  for (int y = 0; y < symbol.height(); ++y) {
    for (int x = 0; x < symbol.width(); ++x) {
      if (symbol.get(x, y)) grey[static_cast<std::size_t>(y + 40) * width + x + 60] = 0;
    }
  }
  must(VIPS_INIT("checkin-bench") == 0, "vips");
  // The image reads the pixels from grey without copying them, so grey must outlive it.
  vips::VImage image = vips::VImage::new_from_memory(grey.data(), grey.size(), width, height, 1, VIPS_FORMAT_UCHAR);
  VipsBlob* blob = image.pngsave_buffer();
  std::size_t length = 0;
  const auto* bytes = static_cast<const unsigned char*>(vips_blob_get(blob, &length));
  // The length libsodium gives counts the closing zero byte: three bytes of input ask for 5, of
  // which 4 are text. The resize below drops that last byte.
  std::string encoded(sodium_base64_encoded_len(length, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(encoded.data(), encoded.size(), bytes, length, sodium_base64_VARIANT_ORIGINAL);
  // The bytes belong to the blob, so it is released only after they have been encoded.
  vips_area_unref(VIPS_AREA(blob));
  encoded.resize(encoded.size() - 1);
  return encoded;
}

// A 1280 x 720 frame, the size a laptop camera sends.
void BM_CheckInCameraFrame(benchmark::State& state) {
  auto& place = institute();
  const int student = 4242;
  Json input = check_in_input(student);
  // Drawn and compressed once, before the loop, so only reading the frame is timed. Each iteration
  // gets the same picture, which keeps the image work equal.
  input["frame"] = qr_frame(card_of(student), 1280, 720);
  for (auto _ : state) {
    auto repository = quill::lock_repository(place.state());
    auto answer = quill::check_in_by_camera(**repository, input);
    if (!answer) state.SkipWithError(answer.error().c_str());
  }
}
BENCHMARK(BM_CheckInCameraFrame)->Unit(benchmark::kMillisecond);

}  // namespace
