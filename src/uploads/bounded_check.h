#pragma once
// The file checks of an upload run in a separate process of our own (the checker program, beside
// the running one), held to a memory and a processor-time limit and a wall-clock deadline: a
// hostile PDF or picture can cost the checker its life, never the application its memory or its
// responsiveness. What exceeds the memory or the processor-time bound is refused with the
// invalid-file text of its kind; a check that ran out of wall-clock time says so, since on a busy
// machine that is no verdict on the file. A file is never checked without these bounds: when the
// checker cannot be started, it is refused.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "uploads/file_checks.h"

namespace quill {

inline constexpr std::string_view kCheckerProgramName = "quillstead-check";
// The checker of PDFs alone. Its processor-time bound counts from its first instruction, and the
// image codec brings a hundred libraries whose loading and relocation cost more than the reading
// of a small document; without them a PDF's check costs about what the reader's own check does.
inline constexpr std::string_view kPdfCheckerProgramName = "quillstead-check-pdf";
inline constexpr unsigned long kCheckerMemoryBytes = 1024UL * 1024 * 1024;
inline constexpr unsigned kCheckerCpuSeconds = 20;
inline constexpr int kCheckerDeadlineMs = 60'000;
// Reading a real document of the largest size takes a fraction of a second of processor time,
// so only files built to make the reader work (a cross-reference to rebuild, a stream that
// inflates without end) reach the processor-time bound. The wall clock counts the checker's start
// and every wait for a processor as well, which on a busy machine can be many times the work: it
// is six times the processor-time bound, there only to end a checker that no longer works at all.
inline constexpr unsigned kPdfCheckerCpuSeconds = 5;
inline constexpr int kPdfCheckerDeadlineMs = 30'000;

// AddressSanitizer reserves terabytes of address space for its shadow memory at start-up, so a
// sanitizer build's checker cannot start under an address-space bound: there the memory bound is
// left off, and only the processor-time limit and the deadline hold.
#if defined(QUILLSTEAD_SANITIZE) || defined(__SANITIZE_ADDRESS__)
inline constexpr bool kCheckerBoundsMemory = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kCheckerBoundsMemory = false;
#else
inline constexpr bool kCheckerBoundsMemory = true;
#endif
#else
inline constexpr bool kCheckerBoundsMemory = true;
#endif

struct CheckerLimits {
  unsigned long memory_bytes = kCheckerMemoryBytes;  // address space of the checker
  unsigned cpu_seconds = kCheckerCpuSeconds;
  int deadline_ms = kCheckerDeadlineMs;  // wall clock, waiting included
  std::filesystem::path program;  // the checker program; the one beside the running program when empty
};

// The bounds a file of this kind is checked under: the PDF's own for "pdf", the defaults else.
CheckerLimits checker_limits_for(std::string_view kind);

// How the checker program's run ended.
enum class CheckerEnd {
  Answered,           // the checker gave its verdict
  NotStarted,         // the checker program is missing or could not be started
  PastDeadline,       // still working at the wall-clock deadline, and ended
  PastProcessorTime,  // ended by its processor-time limit
  PastMemory,         // ran out of the memory it may have
  BrokeOff,           // ended otherwise without a verdict
};

// The PDF check (kind "pdf") or the image checks with their thumbnail (any other kind) of a decoded
// file, in the checker program under the bounds of its kind.
[[nodiscard]] std::expected<CheckedUpload, std::string> check_file_bounded(Bytes file, std::string_view kind);
// The same under the given bounds; `ended`, when given, tells how the checker's run ended.
[[nodiscard]] std::expected<CheckedUpload, std::string> check_file_bounded(Bytes file, std::string_view kind,
                                                             const CheckerLimits& limits,
                                                             CheckerEnd* ended = nullptr);

// The checker program's whole work: reads the kind and its limits (one line), limits itself, reads
// the file from
// standard input until its end, and writes the answer to standard output. Answers the exit status.
// `check` is the work on the file: check_file_here for every kind, or check_pdf_here.
using FileCheck = std::expected<CheckedUpload, std::string> (*)(Bytes file, std::string_view kind);
int run_file_checker(FileCheck check);

}  // namespace quill
