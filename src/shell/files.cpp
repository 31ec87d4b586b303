// The platform's file dialogs, run over the one window.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "shell/shell_internal.h"

namespace quill::shell {

// Puts up GTK's native choosers for two jobs: answering a page's upload field and asking where to
// save an export. The upload path is asynchronous: the signal handler shows the dialog and
// returns, and the response callback later gives WebKit the chosen paths or a cancel. The save
// path blocks until the user answers and hands the choice back to its caller. Saving starts in the
// documents folder, or in the home folder when that one is unset or not a directory.
std::filesystem::path documents_folder() {
  if (const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS); documents != nullptr) {
    std::error_code error;
    // With an error code passed in, a folder that cannot be examined counts as not a directory
    // instead of throwing.
    if (std::filesystem::is_directory(documents, error)) return documents;
  }
  return g_get_home_dir();
}

namespace {

// An upload field's chooser offers what the field accepts (its accept attribute), with every
// file still one choice away; WebKit's own chooser would offer every file.
gboolean on_run_file_chooser(WebKitWebView* view, WebKitFileChooserRequest* request, gpointer) {
  const gchar* const* types = webkit_file_chooser_request_get_mime_types(request);
  // FALSE leaves the request to WebKit's default handler, so a field that names no types still
  // gets a chooser.
  if (types == nullptr || types[0] == nullptr) return FALSE;
  const bool many = webkit_file_chooser_request_get_select_multiple(request) != FALSE;
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(many ? "Select Files" : "Select File",
                                                             gtk_widget_is_toplevel(top) ? GTK_WINDOW(top) : nullptr,
                                                             GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, many ? TRUE : FALSE);
  GtkFileFilter* accepted = gtk_file_filter_new();
  std::string name;
  // The filter's name grows with the loop: image/jpeg then application/pdf gives "JPEG, PDF". A
  // type without a label here, such as text/plain, adds no pattern and appears under its MIME
  // name.
  for (const gchar* const* type = types; *type != nullptr; ++type) {
    gtk_file_filter_add_mime_type(accepted, *type);
    // The file's name as well, for a chooser that cannot read the content's type.
    const std::string_view mime(*type);
    const char* patterns[4] = {};
    const char* label = nullptr;
    if (mime == "image/jpeg") {
      // Glob patterns match case exactly, so each letter is given in both cases and PHOTO.JPG is
      // offered too.
      patterns[0] = "*.[jJ][pP][gG]";
      patterns[1] = "*.[jJ][pP][eE][gG]";
      label = "JPEG";
    } else if (mime == "image/png") {
      patterns[0] = "*.[pP][nN][gG]";
      label = "PNG";
    } else if (mime == "image/webp") {
      patterns[0] = "*.[wW][eE][bB][pP]";
      label = "WebP";
    } else if (mime == "application/pdf") {
      patterns[0] = "*.[pP][dD][fF]";
      label = "PDF";
    }
    for (const char* pattern : patterns) {
      if (pattern != nullptr) gtk_file_filter_add_pattern(accepted, pattern);
    }
    if (!name.empty()) name += ", ";
    name += label != nullptr ? label : *type;
  }
  gtk_file_filter_set_name(accepted, name.c_str());
  gtk_file_chooser_add_filter(chooser, accepted);
  GtkFileFilter* everything = gtk_file_filter_new();
  gtk_file_filter_set_name(everything, "All files");
  gtk_file_filter_add_pattern(everything, "*");
  gtk_file_chooser_add_filter(chooser, everything);
  gtk_file_chooser_set_filter(chooser, accepted);

  // The handler returns before the user answers, so the request needs a reference of its own until
  // the response callback drops it.
  g_object_ref(request);
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkNativeDialog* native, gint response, gpointer data) {
                     auto* request = WEBKIT_FILE_CHOOSER_REQUEST(data);
                     if (response == GTK_RESPONSE_ACCEPT) {
                       GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(native));
                       std::vector<const gchar*> chosen;
                       // The vector only borrows the list's strings and ends with the null WebKit
                       // expects, so the list is freed after the call that reads them.
                       for (GSList* each = files; each != nullptr; each = each->next) {
                         chosen.push_back(static_cast<const gchar*>(each->data));
                       }
                       chosen.push_back(nullptr);
                       webkit_file_chooser_request_select_files(request, chosen.data());
                       g_slist_free_full(files, g_free);
                     } else {
                       // Any other response, closing the dialog included, must still finish the
                       // request.
                       webkit_file_chooser_request_cancel(request);
                     }
                     g_object_unref(request);
                     g_object_unref(native);
                   }), request);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  return TRUE;
}

}  // namespace

void connect_file_choosers(GtkWidget* view) {
  g_signal_connect(view, "run-file-chooser", G_CALLBACK(on_run_file_chooser), nullptr);
}

// On the main thread.
std::optional<SaveChoice> run_save_dialog(Shell& shell, const SaveDialogRequest& request) {
  // An empty result also stands for a dialog the user dismissed.
  if (shell.window == nullptr) return std::nullopt;
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(request.title.c_str(), shell.window,
                                                             GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  // The program's own folder (where it happened to be started) is no place for an export.
  gtk_file_chooser_set_current_folder(chooser, documents_folder().c_str());
  gtk_file_chooser_set_current_name(chooser, request.default_name.c_str());
  GtkFileFilter* filter = gtk_file_filter_new();
  gtk_file_filter_set_name(filter, request.filter_name.c_str());
  // An extension is given without its dot: "csv" becomes "*.csv".
  gtk_file_filter_add_pattern(filter, ("*." + request.filter_extension).c_str());
  gtk_file_chooser_add_filter(chooser, filter);
  std::optional<SaveChoice> choice;
  // This runs a nested main loop, so other events are handled while the dialog is open.
  if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    choice = SaveChoice{};
    // A chosen place with no local path still returns a choice, with its path left as it was
    // created, unlike a cancel.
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
