#include "bridge/desktop_operations.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "core/utf8.h"
#include "db/settings.h"
#include "db/sql.h"
#include "platform/base64.h"
#include "platform/fd_write.h"
#include "platform/uuid.h"
#include "platform/whole_file.h"
#include "security/accounts.h"
#include "security/owner_gate.h"

namespace quill {
namespace {

constexpr std::string_view kNotAPath = "URL is not a valid path";
constexpr std::string_view kAttachmentFailure = "DATABASE: Database operation failed. Please retry.";

const SaveDialogRequest kBackupDialog{"Back up institute data", "institute-backup.sqlite", "SQLite database", "sqlite"};
const SaveDialogRequest kCsvDialog{"Export academic report", "academic-report.csv", "CSV", "csv"};

// Runs one check (require_session or require_owner) with the repository lock held and releases
// the lock at once; answers the refusal, if any.
[[nodiscard]] std::optional<std::string> check_under_lock(AppState& state,
                                            std::expected<void, std::string> (*check)(const Repository&)) {
  auto repository = lock_repository(state);
  if (!repository) return repository.error();
  if (auto passed = check(**repository); !passed) return passed.error();
  return std::nullopt;
}

std::unexpected<std::string> system_failure(int error) {
  return std::unexpected(std::system_category().message(error));
}

// Writes into what is there, for a target that is no regular file (a device, a pipe): renaming a
// file over it would replace the device rather than write to it.
[[nodiscard]] std::expected<void, std::string> write_in_place(const std::filesystem::path& target, std::string_view bytes) {
  const int fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return system_failure(errno);
  const bool written = write_all(fd, bytes);
  const int error = errno;
  if (::close(fd) != 0 && written) return system_failure(errno);
  if (!written) return system_failure(error);
  return {};
}

// Creates or replaces the file with exactly these bytes, all or nothing: the bytes go to a file
// beside it that is flushed and then renamed over it, so a failure part-way (a full disk, say)
// leaves an earlier file whole and no partial file behind. A replaced file keeps its mode; a new
// one gets the usual mode under the umask. A private file is its owner's alone, even when it
// replaces one that was not. A symbolic link is written through, as it would be in place.
[[nodiscard]] std::expected<void, std::string> write_file(const std::filesystem::path& path, std::string_view bytes,
                                            bool private_file = false) {
  std::filesystem::path target = path;
  std::error_code error;
  if (std::filesystem::is_symlink(path, error)) {
    target = std::filesystem::weakly_canonical(path, error);  // a link to no file yet makes that file
    if (error) return std::unexpected(error.message());
  }
  struct stat existing {};
  const bool replacing = ::stat(target.c_str(), &existing) == 0;
  if (replacing && S_ISDIR(existing.st_mode)) return system_failure(EISDIR);
  if (replacing && !S_ISREG(existing.st_mode)) return write_in_place(target, bytes);
  std::optional<mode_t> mode;
  if (private_file) {
    mode = 0600;
  } else if (replacing) {
    mode = existing.st_mode & 07777;
  }
  if (auto written = write_file_whole(target, bytes, private_file ? 0600 : 0666, mode); !written) {
    return system_failure(written.error());
  }
  return {};
}


}  // namespace

OpResult back_up_database(const DesktopContext& context, const Json& /*input*/) {
  if (auto refused = check_under_lock(*context.state, require_session)) return error_result(*refused);
  const auto choice = context.host->save_dialog(kBackupDialog);
  if (!choice) return Json(nullptr);
  if (!choice->path) return error_result(std::string(kNotAPath));
  return context.run_blocking("run_backup_task", [repository = context.state->repository, path = *choice->path,
                                                  backup = context.backup]() -> OpResult {
    return backup.run_backup_task(repository, path);
  });
}

OpResult open_attachment(const DesktopContext& context, const Json& input) {
  const Json request_base = input.is_null() ? Json::object() : input;
  const auto id = json_id(request_base).value_or("");
  const auto canonical = canonical_uuid(id);
  if (!canonical) return error_result("Invalid proof ID.");
  // Ids are stored in their canonical form, so that is the form looked up.
  Json request = request_base;
  request["id"] = *canonical;

  OpResult attachment = [&]() -> OpResult {
    auto repository = lock_repository(*context.state);
    if (!repository) return error_result(repository.error());
    OpResult found = context.dispatcher(**repository, "getAttachment", request);
    if (!found && found.error() == kAttachmentFailure) {
      auto rows = query_rows((*repository)->db(), "SELECT 1 FROM attachments WHERE id=?", {*canonical});
      if (rows && rows->empty()) return error_result("NOT_FOUND: Record no longer exists.");
    }
    return found;
  }();
  if (!attachment) return attachment;

  const auto member_text = [&attachment](const char* name) -> std::optional<std::string> {
    if (!attachment->is_object()) return std::nullopt;
    const auto found = attachment->find(name);
    if (found == attachment->end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
  };
  if (member_text("mime") != std::optional<std::string>("application/pdf")) {
    return error_result("Only PDF proofs can be opened.");
  }
  auto bytes = decode_standard_base64(member_text("data").value_or(""));
  if (!bytes) return error_result(bytes.error());

  auto local = context.host->local_data_folder();
  if (!local) return error_result(local.error());
  const std::filesystem::path folder = *local / "qualification-previews";
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return error_result(error.message());
  // Proofs are personal documents: the folder and every preview are the user's alone.
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace,
                               error);
  if (error) return error_result(error.message());
  const std::filesystem::path preview = folder / (*canonical + ".pdf");
  if (auto written = write_file(preview, *bytes, true); !written) return error_result(written.error());
  if (auto opened = context.host->open_with_system(preview); !opened) return error_result(opened.error());
  return Json(true);
}

OpResult export_academic_csv(const DesktopContext& context, const Json& input) {
  OpResult report = [&]() -> OpResult {
    auto repository = lock_repository(*context.state);
    if (!repository) return error_result(repository.error());
    return context.dispatcher(**repository, "academicCsv", input);
  }();
  if (!report) return report;

  const auto choice = context.host->save_dialog(kCsvDialog);
  if (!choice) return Json(nullptr);
  // The role may have changed while the dialog was open.
  if (auto refused = check_under_lock(*context.state, require_owner)) return error_result(*refused);
  if (!choice->path) return error_result(std::string(kNotAPath));
  if (!report->is_string()) return error_result("Invalid report.");
  if (auto written = write_file(*choice->path, report->get_ref<const std::string&>()); !written) {
    return error_result(written.error());
  }
  return Json(lossy_utf8(choice->path->string()));
}

OpResult print_main_window(const DesktopContext& context, const std::string& method, const Json& /*input*/) {
  const auto refused =
      method == "printAcademicReport" ? check_under_lock(*context.state, require_owner)
                                      : check_under_lock(*context.state, require_session);
  if (refused) return error_result(*refused);
  if (!context.host->has_main_window()) return error_result("Window unavailable.");
  if (auto printed = context.host->print_main_window(); !printed) return error_result(printed.error());
  return Json(true);
}

}  // namespace quill
