// The page's alerts and confirmations in the program's own modal box over the main window,
// titled with the window's title, instead of WebKit's box titled with the page's address.
//
// Under automation WebDriver reads and answers a box only through WebKit's own one (it asks the
// view whether that box is running), so there WebKit's box is made as well, kept out of sight,
// and whichever of the two is answered first answers and closes the other. That exists for the
// window tests alone, so only a build with tests has it.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "shell/shell_internal.h"

namespace quill::shell {
namespace {

struct OpenDialog {
  WebKitScriptDialog* dialog = nullptr;
  GtkWidget* box = nullptr;        // the program's box
  GtkWidget* automated = nullptr;  // WebKit's hidden box, under automation
  bool answered = false;
  int holders = 0;  // signal handlers that still point here
};

void finish(OpenDialog* open) {
  if (open->box != nullptr) {
    GtkWidget* box = std::exchange(open->box, nullptr);
    gtk_widget_destroy(box);
  }
  if (open->automated != nullptr) {
    GtkWidget* automated = std::exchange(open->automated, nullptr);
    gtk_widget_destroy(automated);
  }
}

void on_box_response(GtkDialog*, gint response, gpointer data) {
  auto* open = static_cast<OpenDialog*>(data);
  if (open->answered) return;
  open->answered = true;
  if (webkit_script_dialog_get_dialog_type(open->dialog) == WEBKIT_SCRIPT_DIALOG_CONFIRM) {
    webkit_script_dialog_confirm_set_confirmed(open->dialog, response == GTK_RESPONSE_OK ? TRUE : FALSE);
  }
  webkit_script_dialog_close(open->dialog);
  finish(open);
}

#ifdef QUILLSTEAD_TEST_HOOKS
// WebDriver answered WebKit's box, which has already answered the page.
void on_automated_gone(GtkWidget*, gpointer data) {
  auto* open = static_cast<OpenDialog*>(data);
  open->automated = nullptr;
  if (open->answered) return;
  open->answered = true;
  finish(open);
}
#endif

void forget(gpointer data, GClosure*) {
  auto* open = static_cast<OpenDialog*>(data);
  if (--open->holders > 0) return;
  webkit_script_dialog_unref(open->dialog);
  delete open;
}

#ifdef QUILLSTEAD_TEST_HOOKS
std::vector<GtkWidget*> children_of(WebKitWebView* view) {
  std::vector<GtkWidget*> children;
  gtk_container_forall(GTK_CONTAINER(view), +[](GtkWidget* child, gpointer data) {
    static_cast<std::vector<GtkWidget*>*>(data)->push_back(child);
  }, &children);
  return children;
}

// WebKit's own box for this dialog, which its handler adds to the view as a child: the one child
// that was not there before. Should WebKit ever draw it otherwise, the box would stand over the
// page and be answered apart from the program's; the program stops loudly instead, and every
// test that answers a box fails with it.
GtkWidget* make_webkit_box(WebKitWebView* view, WebKitScriptDialog* dialog) {
  const std::vector<GtkWidget*> before = children_of(view);
  auto* base = static_cast<WebKitWebViewClass*>(g_type_class_peek(WEBKIT_TYPE_WEB_VIEW));
  if (base == nullptr || base->script_dialog == nullptr) g_error("automation: the web view has no script dialog handler");
  base->script_dialog(view, dialog);
  GtkWidget* added = nullptr;
  int count = 0;
  for (GtkWidget* child : children_of(view)) {
    if (std::find(before.begin(), before.end(), child) != before.end()) continue;
    added = child;
    ++count;
  }
  if (count != 1) g_error("automation: WebKit's script dialog box was not found among the view's children (%d new)", count);
  return added;
}
#endif

gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
  if (shell->window == nullptr || (type != WEBKIT_SCRIPT_DIALOG_ALERT && type != WEBKIT_SCRIPT_DIALOG_CONFIRM)) {
    return FALSE;
  }
  auto* open = new OpenDialog{webkit_script_dialog_ref(dialog)};
#ifdef QUILLSTEAD_TEST_HOOKS
  if (shell->automation) {
    open->automated = make_webkit_box(view, dialog);
    gtk_widget_set_child_visible(open->automated, FALSE);
    ++open->holders;
    g_signal_connect_data(open->automated, "destroy", G_CALLBACK(on_automated_gone), open, forget, G_CONNECT_DEFAULT);
  }
#else
  (void)view;
#endif
  const bool confirm = type == WEBKIT_SCRIPT_DIALOG_CONFIRM;
  GtkWidget* box = gtk_message_dialog_new(shell->window, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                          confirm ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO, GTK_BUTTONS_NONE, "%s",
                                          webkit_script_dialog_get_message(dialog));
  // The page's question is in the page's language; so are its answers.
  if (confirm) gtk_dialog_add_button(GTK_DIALOG(box), look_text(shell->look, LookText::Cancel), GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(box), look_text(shell->look, LookText::Ok), GTK_RESPONSE_OK);
  speak_page_language(box, shell->look);
  open->box = box;
  gtk_window_set_title(GTK_WINDOW(box), gtk_window_get_title(shell->window));
  // Every question the page asks has a yes that loses something (unsaved marks, the program
  // restarted for an update) or changes what others see (an exam taken off the list): Enter, and
  // the focus the box opens with, take the answer that keeps things as they are.
  gtk_dialog_set_default_response(GTK_DIALOG(box), confirm ? GTK_RESPONSE_CANCEL : GTK_RESPONSE_OK);
  // Escape answers the box as closed, which is a cancel.
  g_signal_connect_data(box, "response", G_CALLBACK(on_box_response), open, nullptr, G_CONNECT_DEFAULT);
  ++open->holders;
  g_signal_connect_data(box, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                          auto* open = static_cast<OpenDialog*>(data);
                          open->box = nullptr;
                          // The window went with its box unanswered: the page's question ends as cancelled.
                          if (!open->answered) {
                            open->answered = true;
                            webkit_script_dialog_close(open->dialog);
                            finish(open);
                          }
                        }), open, forget, G_CONNECT_DEFAULT);
  gtk_widget_show(box);
  // The ring on the answer with the focus shows from the start which one Enter gives.
  gtk_window_set_focus_visible(GTK_WINDOW(box), TRUE);
  return TRUE;
}

}  // namespace

void connect_script_dialogs(Shell& shell, GtkWidget* view) {
  g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), &shell);
}

}  // namespace quill::shell
