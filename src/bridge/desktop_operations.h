#pragma once
// The operations that reach the desktop: backup and the academic CSV through a save dialog, a
// stored PDF proof opened with the system, and printing the main window's page.
#include <memory>
#include <optional>
#include <string>

#include "app_state.h"
#include "bridge/database_backup.h"
#include "bridge/desktop_host.h"

namespace quill {

struct DesktopContext {
  std::shared_ptr<AppState> state;
  std::shared_ptr<DesktopHost> host;
  Dispatcher dispatcher;
  BackupRoutines backup;
  BlockingRunner run_blocking;
};

// "backup": the chosen path as a JSON string, or null when the dialog was cancelled.
[[nodiscard]] OpResult back_up_database(const DesktopContext& context, const Json& input);
// "openAttachment": true once the proof is written to its preview file and handed to the opener.
[[nodiscard]] OpResult open_attachment(const DesktopContext& context, const Json& input);
// "exportAcademicCsv": the written path as a JSON string, or null when the dialog was cancelled.
[[nodiscard]] OpResult export_academic_csv(const DesktopContext& context, const Json& input);
// "printCard", "printReceipt", "printAcademicReport": true once the print request is handed over.
[[nodiscard]] OpResult print_main_window(const DesktopContext& context, const std::string& method, const Json& input);

}  // namespace quill
