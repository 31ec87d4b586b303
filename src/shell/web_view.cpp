// The web view's wiring: the embedded page served from the program's own scheme, what the page
// may and may not do (navigate away, open windows, use devices), crash recovery and automation.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/reply_text.h"
#include "shell/first_paint_probe.h"
#include "shell/shell_internal.h"

namespace quill::shell {
namespace {

constexpr std::size_t kCrashesBeforeGivingUp = 3;
constexpr auto kCrashWindow = std::chrono::minutes(2);
constexpr const char* kStoppedPath = "/stopped";

// Shown in place of the page once it keeps stopping: in the page's language and theme, with a
// title bar of its own (the window has no other) that moves the window and closes it.
std::string stopped_page(const Shell& shell) {
  const PageLook& look = shell.look;
  const bool dark = dark_look(look);
  const std::string title(shell.context->config.window.title);
  const auto text = [&look](LookText which) { return std::string(look_text(look, which)); };
  const std::string maximize = text(LookText::MaximizeWindow);
  const std::string restore = text(LookText::RestoreWindow);
  // The title bar works the window through the page's own channel, as the page's does: a press on
  // its empty space moves the window, a double click maximises or restores it.
  const std::string script =
      "(function () {"
      "  var resize = document.querySelector('button[data-action=toggleMaximize]');"
      "  var show = function (status) {"
      "    if (!status || typeof status !== 'object') return;"
      "    var label = status.maximized ? resize.dataset.restore : resize.dataset.maximize;"
      "    resize.setAttribute('aria-label', label);"
      "    resize.title = label;"
      "    resize.disabled = status.resizable === false;"
      "  };"
      "  var act = function (action) {"
      "    var invoke = window.__QUILLSTEAD_INVOKE__;"
      "    if (typeof invoke === 'function') invoke('window_chrome', {action: action}).then(show, function () {});"
      "  };"
      "  document.querySelector('.bar').addEventListener('mousedown', function (event) {"
      "    if (event.button !== 0 || event.target.closest('button')) return;"
      "    event.preventDefault();"
      "    act(event.detail === 2 ? 'toggleMaximize' : 'drag');"
      "  });"
      "  document.querySelectorAll('button[data-action]').forEach(function (button) {"
      "    button.addEventListener('click', function () { act(button.dataset.action); });"
      "  });"
      "  window.addEventListener('resize', function () { act('status'); });"
      "  act('status');"
      "})();";
  const auto button = [](const std::string& action, const std::string& label, const char* shape, const std::string& extra) {
    return "<button type=\"button\" data-action=\"" + action + "\" aria-label=\"" + label + "\" title=\"" + label + "\"" +
           extra + ">" + shape + "</button>";
  };
  return std::string("<!doctype html>\n<html lang=\"") + look.language + "\" data-theme=\"" + (dark ? "dark" : "light") +
         "\"><head><meta charset=\"utf-8\"><title>" + title + "</title><style>"
         ":root{--page-bg:#eaf0f7;--text:#192d48;--bar:#dde6f1;--hover:#cfdae8;color-scheme:light}"
         "[data-theme=dark]{--page-bg:#1e232d;--text:#edf3fc;--bar:#252d38;--hover:#323c4a;color-scheme:dark}"
         "body{font:16px/1.5 sans-serif;margin:0;display:flex;flex-direction:column;min-height:100vh;"
         "background:var(--page-bg);color:var(--text)}"
         ".bar{display:flex;align-items:center;height:40px;padding-left:14px;background:var(--bar);user-select:none;cursor:default}"
         ".bar span{flex:1;font-size:.9rem}"
         ".bar button{width:46px;height:40px;border:0;background:none;color:inherit;font:inherit;font-size:1.1rem}"
         ".bar button:hover,.bar button:focus-visible{background:var(--hover)}"
         ".bar button[data-action=close]:hover{background:#c42b1c;color:#fff}"
         "main{flex:1;display:grid;place-items:center}main div{max-width:34rem;padding:2rem}h1{font-size:1.4rem}"
         "</style></head><body><header class=\"bar\"><span>" + title + "</span>"
         "<div class=\"window-controls\" role=\"group\" aria-label=\"" + text(LookText::WindowControls) + "\">" +
         button("minimize", text(LookText::MinimizeWindow), "&#x2013;", "") +
         button("toggleMaximize", maximize, "&#x25A1;", " data-maximize=\"" + maximize + "\" data-restore=\"" + restore + "\"") +
         button("close", text(LookText::CloseWindow), "&#x2715;", "") + "</div></header>"
         "<main><div><h1>" + text(LookText::StoppedHeading) + "</h1><p>" + text(LookText::StoppedWhy) + "</p><p>" +
         text(LookText::StoppedWhatNow) + "</p></div></main><script>" + script + "</script></body></html>";
}

void serve_stopped_page(WebKitURISchemeRequest* request, const Shell& shell) {
  GBytes* page = nullptr;
  {
    std::string text = stopped_page(shell);
    const gsize length = text.size();
    page = g_bytes_new(text.data(), length);
  }
  GInputStream* stream = g_memory_input_stream_new_from_bytes(page);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(g_bytes_get_size(page)), "text/html");
  g_object_unref(stream);
  g_bytes_unref(page);
}

void serve_asset(WebKitURISchemeRequest* request, gpointer data) {
  const auto* shell = static_cast<Shell*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  if (shell->crashes.stopped && g_strcmp0(path, kStoppedPath) == 0) return serve_stopped_page(request, *shell);
  auto asset = lookup_asset(*shell->context, path != nullptr ? path : "", kIpcSources);
  if (!asset) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const gsize length = asset->body.size();
  GBytes* bytes = g_bytes_new(asset->body.data(), length);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(length));
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  webkit_uri_scheme_response_set_content_type(response, asset->content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", asset->content_type.c_str());
  if (asset->content_security_policy) {
    soup_message_headers_append(headers, "Content-Security-Policy", asset->content_security_policy->c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string target = uri != nullptr ? uri : "";
    const std::string own = std::string(kOrigin) + "/";
    if (target.rfind(own, 0) != 0) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  return FALSE;
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  // The camera is the one device the page may use (card scanning); nothing else is granted.
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    if (webkit_user_media_permission_is_for_video_device(media) && !webkit_user_media_permission_is_for_audio_device(media)) {
      webkit_permission_request_allow(request);
      return TRUE;
    }
  }
  webkit_permission_request_deny(request);
  return TRUE;
}

// The right-click menu offers no navigation: going back or reloading would throw away what is
// typed and leave the page. What is left (editing in text fields, copying a selection) stays.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
  std::vector<WebKitContextMenuItem*> dropped;
  for (GList* each = webkit_context_menu_get_items(menu); each != nullptr; each = each->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(each->data);
    switch (webkit_context_menu_item_get_stock_action(item)) {
      case WEBKIT_CONTEXT_MENU_ACTION_GO_BACK:
      case WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD:
      case WEBKIT_CONTEXT_MENU_ACTION_STOP:
      case WEBKIT_CONTEXT_MENU_ACTION_RELOAD:
      case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK:
      case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW:
      case WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW:
      case WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW:
      case WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW:
      case WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW:
        dropped.push_back(item);
        break;
      default:
        break;
    }
  }
  for (WebKitContextMenuItem* item : dropped) webkit_context_menu_remove(menu, item);
  // Separators left at either end or next to each other go too.
  bool previous_separator = true;
  std::vector<WebKitContextMenuItem*> separators;
  for (GList* each = webkit_context_menu_get_items(menu); each != nullptr; each = each->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(each->data);
    const bool separator = webkit_context_menu_item_is_separator(item) != FALSE;
    if (separator && (previous_separator || each->next == nullptr)) separators.push_back(item);
    previous_separator = separator;
  }
  for (WebKitContextMenuItem* item : separators) webkit_context_menu_remove(menu, item);
  // An empty menu is not shown at all.
  return webkit_context_menu_get_n_items(menu) == 0 ? TRUE : FALSE;
}

// Counts one unasked end of the content process; true when there have been too many lately and
// the plain page is to be shown instead.
[[nodiscard]] bool count_crash(Crashes& crashes) {
  const auto now = std::chrono::steady_clock::now();
  std::erase_if(crashes.times, [now](auto when) { return now - when > kCrashWindow; });
  crashes.times.push_back(now);
  if (crashes.times.size() < kCrashesBeforeGivingUp) return false;
  crashes.stopped = true;
  return true;
}

// The content process ended without being asked: the page is loaded again in a new one and
// says so; the native side and its data carry on as they were. A page that ends its process
// again and again would be loaded for ever, so past a few ends in a short time the window shows
// a plain page that says what happened instead.
void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  auto* shell = static_cast<Shell*>(data);
  const bool giving_up = count_crash(shell->crashes);
  // A question the page was asking before closing has gone with it, and so has any reply it was
  // reading in parts.
  shell->closing.asking = false;
  release_reply_memory(shell->reply_parts.clear());
  const std::string origin = std::string(kOrigin) + "/";
  if (giving_up) {
    webkit_web_view_load_uri(view, (std::string(kOrigin) + kStoppedPath).c_str());
    return;
  }
  const std::string page = origin + std::string(shell->context->config.window.page) + "?recovered=1";
  webkit_web_view_load_uri(view, page.c_str());
}

// The page's answer to whether the window may close: it asks about unsaved work itself, in its
// own words, and answers false when the user chose to stay.
constexpr const char* kMayCloseScript =
    "typeof window.quillsteadMayClose === 'function' ? window.quillsteadMayClose() !== false : true";

// WebDriver's session asks for a browsing context: it is the one window's own view.
void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, std::string(shell->context->config.product_name).c_str());
  unsigned major = 0;
  unsigned minor = 0;
  unsigned micro = 0;
  std::sscanf(std::string(shell->context->config.version).c_str(), "%u.%u.%u", &major, &minor, &micro);
  webkit_application_info_set_version(info, static_cast<guint64>(major), static_cast<guint64>(minor),
                                      static_cast<guint64>(micro));
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(+[](WebKitAutomationSession*, gpointer data) -> WebKitWebView* {
                     auto* shell = static_cast<Shell*>(data);
                     return shell->view != nullptr ? WEBKIT_WEB_VIEW(shell->view) : nullptr;
                   }), shell);
}

}  // namespace

gboolean on_delete_window(GtkWidget*, GdkEvent*, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  if (shell->closing.confirmed || shell->view == nullptr) return FALSE;
  auto* view = WEBKIT_WEB_VIEW(shell->view);
  // A page that no longer answers cannot ask, and must not keep the window open.
  if (webkit_web_view_get_is_web_process_responsive(view) == FALSE) return FALSE;
  if (shell->closing.asking) return TRUE;
  shell->closing.asking = true;
  webkit_web_view_evaluate_javascript(
      view, kMayCloseScript, -1, nullptr, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        auto* shell = static_cast<Shell*>(data);
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        // A page that fails to answer (gone, or broken) does not keep the window open either.
        const bool stay = value != nullptr && jsc_value_is_boolean(value) && jsc_value_to_boolean(value) == FALSE;
        if (value != nullptr) g_object_unref(value);
        if (!shell->closing.asking) return;  // the page went while it was asking
        shell->closing.asking = false;
        if (stay || shell->window == nullptr) return;
        shell->closing.confirmed = true;
        gtk_window_close(shell->window);
      },
      shell);
  return TRUE;
}

GtkWidget* create_view(Shell& shell) {
  // The page's device storage survives restarts in its own private folder of the user's data.
  const std::string storage = (shell.web_storage / "data").string();
  const std::string cache = (shell.web_storage / "cache").string();
  WebKitWebsiteDataManager* data_manager = webkit_website_data_manager_new(
      "base-data-directory", storage.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  WebKitWebContext* web_context = webkit_web_context_new_with_website_data_manager(data_manager);
  g_object_unref(data_manager);
  if (shell.automation) {
    webkit_web_context_set_automation_allowed(web_context, TRUE);
    g_signal_connect(web_context, "automation-started", G_CALLBACK(on_automation_started), &shell);
  }
  webkit_web_context_register_uri_scheme(web_context, kScheme, serve_asset, &shell, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  for (std::string_view source : shell.context->assets.shell_scripts) {
    const std::string text(source);
    WebKitUserScript* script = webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  }
  // The probe also reports the page's first paint; as "first-paint" it quits there.
  if (kStartupProbe) {
    const bool quit = std::string_view(std::getenv("QUILLSTEAD_STARTUP_PROBE")) == "first-paint";
    add_first_paint_probe(content, kProcessStart, quit ? +[] { g_application_quit(g_application_get_default()); } : nullptr);
  }
  watch_page_look(shell, content);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kChannel, nullptr);
  g_signal_connect(content, "script-message-with-reply-received::quillstead", G_CALLBACK(on_script_message), &shell);

  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context, "user-content-manager",
                                            content, "is-controlled-by-automation", shell.automation ? TRUE : FALSE,
                                            nullptr));
  g_object_unref(content);
  g_object_unref(web_context);

  WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view));
  webkit_settings_set_enable_media_stream(settings, TRUE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
#ifdef NDEBUG
  webkit_settings_set_enable_developer_extras(settings, FALSE);
#else
  webkit_settings_set_enable_developer_extras(settings, TRUE);
#endif
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
  g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), nullptr);
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
  // The view asks to close when its WebDriver session ends: that is the one window closing.
  g_signal_connect(view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer data) {
                     auto* shell = static_cast<Shell*>(data);
                     shell->closing.confirmed = true;
                     if (shell->window != nullptr) gtk_window_close(shell->window);
                   }), &shell);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), &shell);
  connect_script_dialogs(shell, view);
  connect_file_choosers(view);
  // The title bar's drag starts from the press that is still held on the view.
  g_signal_connect(view, "button-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventButton* event, gpointer data) -> gboolean {
                     auto* shell = static_cast<Shell*>(data);
                     if (shell->window_control) shell->window_control->pressed(*event);
                     return FALSE;
                   }), &shell);
  g_signal_connect(view, "button-release-event", G_CALLBACK(+[](GtkWidget*, GdkEventButton* event, gpointer data) -> gboolean {
                     auto* shell = static_cast<Shell*>(data);
                     if (shell->window_control) shell->window_control->released(*event);
                     return FALSE;
                   }), &shell);
  return view;
}

}  // namespace quill::shell
