// The platform's file dialogs, run over the one window.
#include <optional>

#include "shell/shell_internal.h"

namespace quill::shell {

// On the main thread.
std::optional<SaveChoice> run_save_dialog(Shell& shell, const SaveDialogRequest& request) {
  if (shell.window == nullptr) return std::nullopt;
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(request.title.c_str(), shell.window,
                                                             GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  gtk_file_chooser_set_current_name(chooser, request.default_name.c_str());
  GtkFileFilter* filter = gtk_file_filter_new();
  gtk_file_filter_set_name(filter, request.filter_name.c_str());
  gtk_file_filter_add_pattern(filter, ("*." + request.filter_extension).c_str());
  gtk_file_chooser_add_filter(chooser, filter);
  std::optional<SaveChoice> choice;
  if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    choice = SaveChoice{};
    if (GFile* file = gtk_file_chooser_get_file(chooser); file != nullptr) {
      if (char* path = g_file_get_path(file); path != nullptr) {
        choice->path = std::filesystem::path(path);
        g_free(path);
      }
      g_object_unref(file);
    }
  }
  g_object_unref(dialog);
  return choice;
}

}  // namespace quill::shell
