// The floor of the start-up benchmark: the least a WebKitGTK program does to show a window, load
// one page and answer one message from it, registered as a single-instance application on the
// session bus first as the program must be (a second start hands over to the first). Prints "app-info-reply-ms N" when the answer is handed
// back, measured from process start as the real program measures it, then quits.
//   startup_floor_window                 an inline page with one line of text, whose script
//                                        sends the message at once
//   startup_floor_window --page FILE     a built page opened from FILE (the React floor), which
//                                        sends the message once it has drawn itself
//   startup_floor_window --first-paint   the inline page, quitting once its first frame with the
//                                        text is painted ("first-paint-ms N", taken by the same
//                                        probe as the program's)
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstring>
#include <cstdio>

#include "shell/first_paint_probe.h"

namespace {

const auto kProcessStart = std::chrono::steady_clock::now();

constexpr const char* kPage =
    "<!doctype html><html><head><meta charset=\"UTF-8\"><title>Floor</title></head><body><h1>Floor</h1><div id=\"root\"></div>"
    "<script>window.webkit.messageHandlers.floor.postMessage('{\"command\":\"appInfo\"}')"
    ".then(function(text){document.getElementById('root').textContent=text;});</script></body></html>";

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
  JSCValue* answer = jsc_value_new_string(jsc_value_get_context(value), "{\"ok\":{\"name\":\"Floor\"}}");
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  const auto elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - kProcessStart);
  std::printf("app-info-reply-ms %.1f\n", elapsed.count());
  std::fflush(stdout);
  g_application_quit(g_application_get_default());
  return TRUE;
}

struct Start {
  int argc;
  char** argv;
};

void on_activate(GtkApplication* app, gpointer data) {
  const auto* start = static_cast<const Start*>(data);
  const int argc = start->argc;
  char** argv = start->argv;
  GtkWidget* window = gtk_application_window_new(app);
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "floor", nullptr);
  const bool first_paint = argc == 2 && std::strcmp(argv[1], "--first-paint") == 0;
  if (first_paint) {
    quill::shell::add_first_paint_probe(content, kProcessStart, +[] { g_application_quit(g_application_get_default()); });
  } else {
    g_signal_connect(content, "script-message-with-reply-received::floor", G_CALLBACK(on_message), nullptr);
  }
  WebKitWebContext* web_context = webkit_web_context_new_ephemeral();
  GtkWidget* view =
      GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context, "user-content-manager", content, nullptr));
  g_object_unref(content);
  g_object_unref(web_context);
  gtk_container_add(GTK_CONTAINER(window), view);
  if (argc == 3 && std::strcmp(argv[1], "--page") == 0) {
    // A built page loads its module script from beside it.
    webkit_settings_set_allow_file_access_from_file_urls(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)), TRUE);
    gchar* uri = g_filename_to_uri(argv[2], nullptr, nullptr);
    if (uri == nullptr) {
      g_application_quit(G_APPLICATION(app));
      return;
    }
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri);
    g_free(uri);
  } else {
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), kPage, "about:blank");
  }
  gtk_widget_show_all(window);
}

}  // namespace

int main(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv)) return 1;
  // The same registration as the program's: a name of its own on the session bus, taken before
  // the window is made.
  GtkApplication* app = gtk_application_new("app.ulvara.institute.startupfloor", G_APPLICATION_DEFAULT_FLAGS);
  Start start{argc, argv};
  g_signal_connect(app, "activate", G_CALLBACK(on_activate), &start);
  char* program[] = {argv[0], nullptr};
  const int status = g_application_run(G_APPLICATION(app), 1, program);
  g_object_unref(app);
  return status;
}
