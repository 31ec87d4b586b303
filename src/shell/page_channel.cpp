// The page's channel to the native side: each script message is one command, answered on the
// main thread in the envelope the page's invoke script unwraps.
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "bridge/command_json.h"
#include "core/operation_names.h"
#include "core/reply_text.h"
#include "shell/shell_internal.h"

namespace quill::shell {
namespace {

// One pending reply to the page; delivered on the main thread.
struct PendingReply {
  Shell* shell;
  WebKitScriptMessageReply* reply;
  JSCContext* js;
  std::string payload;
  bool app_info = false;  // the start-up probe stops at the page's appInfo reply
};

// A part of a long reply reaches the page as {part, token, index, count}: the text, the token its
// invoke script sends back for the part after it, this part's place and how many there are. A
// whole reply is a plain string.
JSCValue* part_value(JSCContext* js, const ReplyParts::Part& part) {
  JSCValue* object = jsc_value_new_object(js, nullptr, nullptr);
  JSCValue* text = jsc_value_new_string(js, part.text.c_str());
  JSCValue* token = jsc_value_new_string(js, part.token.c_str());
  JSCValue* index = jsc_value_new_number(js, static_cast<double>(part.index));
  JSCValue* count = jsc_value_new_number(js, static_cast<double>(part.count));
  jsc_value_object_set_property(object, "part", text);
  jsc_value_object_set_property(object, "token", token);
  jsc_value_object_set_property(object, "index", index);
  jsc_value_object_set_property(object, "count", count);
  for (JSCValue* member : {text, token, index, count}) g_object_unref(member);
  return object;
}

void return_value(WebKitScriptMessageReply* reply, JSCValue* value) {
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
}

gboolean deliver_reply(gpointer data) {
  std::unique_ptr<PendingReply> pending(static_cast<PendingReply*>(data));
  auto& parts = pending->shell->reply_parts;
  const auto bytes = pending->payload.size();
  bool in_parts = false;
  if (parts.needs_parts(bytes)) {
    const auto first = parts.start(std::move(pending->payload));
    in_parts = first.count > 1;
    return_value(pending->reply, in_parts ? part_value(pending->js, first) : jsc_value_new_string(pending->js, first.text.c_str()));
  } else {
    return_value(pending->reply, jsc_value_new_string(pending->js, pending->payload.c_str()));
  }
  webkit_script_message_reply_unref(pending->reply);
  g_object_unref(pending->js);
  if (kStartupProbe && pending->app_info) {
    const auto elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - kProcessStart);
    std::printf("app-info-reply-ms %.1f\n", elapsed.count());
    std::fflush(stdout);
    g_application_quit(g_application_get_default());
  }
  // A list of megabytes leaves its freed blocks in the arena of the pool thread that built it;
  // handing them back once the page has the text keeps a day of saves from growing the program.
  // A reply in parts is handed back after its last part.
  pending.reset();
  if (!in_parts) release_reply_memory(bytes);
  return G_SOURCE_REMOVE;
}

void drop_pending(PendingReply* pending) {
  webkit_script_message_reply_unref(pending->reply);
  g_object_unref(pending->js);
  delete pending;
}

// The page asks for each later part of a long reply by the reply's token and the part's place;
// anything but the next part of a kept reply is refused.
void answer_reply_part(Shell& shell, const Json& args, WebKitScriptMessageReply* reply, JSCContext* js) {
  const Json token = args.is_object() ? args.value("token", Json()) : Json();
  const Json index = args.is_object() ? args.value("index", Json()) : Json();
  std::size_t released = 0;
  const auto part = token.is_string() && index.is_number_unsigned()
                        ? shell.reply_parts.next(token.get<std::string>(), index.get<std::size_t>(), &released)
                        : std::nullopt;
  if (part) {
    return_value(reply, part_value(js, *part));
  } else {
    return_value(reply, jsc_value_new_string(js, reply_envelope(error_result(std::string(kReplyGone))).c_str()));
  }
  release_reply_memory(released);
}

// The parts of replies a page was reading go with it when the view loads a page again (a reload,
// the recovery after a crash), not two minutes later: that page will never ask for them.
void watch_page_loads(Shell& shell) {
  if (shell.view == nullptr || g_object_get_data(G_OBJECT(shell.view), "quillstead-reply-parts") != nullptr) return;
  g_object_set_data(G_OBJECT(shell.view), "quillstead-reply-parts", &shell);
  g_signal_connect(shell.view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                     if (event != WEBKIT_LOAD_COMMITTED) return;
                     release_reply_memory(static_cast<Shell*>(data)->reply_parts.clear());
                   }), &shell);
}

// The page's invoke script unwraps {"ok":…} / {"error":…} so a failure rejects with the plain text.
// The result is written into the envelope's text as it stands: wrapping it in a JSON object first
// would copy the whole tree, tens of megabytes for a large report.
std::string envelope(const OpResult& result) { return reply_envelope(result); }

}  // namespace

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  watch_page_loads(*shell);
  auto* pending = new PendingReply{shell, webkit_script_message_reply_ref(reply),
                                   JSC_CONTEXT(g_object_ref(jsc_value_get_context(value))), {}};
  auto answer = [pending](const OpResult& result) {
    pending->payload = envelope(result);
    g_idle_add(deliver_reply, pending);
  };
  char* text = jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
  bool too_deep = false;
  const Json message = parse_command_json(text != nullptr ? text : "", &too_deep);
  g_free(text);
  if (too_deep) {
    answer(error_result(std::string(kCommandTooDeep)));
    return TRUE;
  }
  if (!message.is_object() || !message.contains("command") || !message["command"].is_string()) {
    answer(error_result("malformed command message"));
    return TRUE;
  }
  const std::string command = message["command"].get<std::string>();
  const Json args = message.contains("args") ? message["args"] : Json::object();
  if (command == kReplyPartCommand) {
    drop_pending(pending);
    answer_reply_part(*shell, args, reply, jsc_value_get_context(value));
    return TRUE;
  }
  pending->app_info = command == "institute_call" && args.is_object() && args.value("method", Json()) == operation::kAppInfo;
  if (!shell->bridge) {
    answer(error_result(std::string(kStateUnavailable)));
    return TRUE;
  }
  // A maximise or restore is answered once the window manager has applied it, so the page's
  // button shows the new state at once; a manager that ignores the request gets a second's grace.
  if (command == "window_chrome" && args.is_object() && args.value("action", Json()) == "toggleMaximize" &&
      shell->window != nullptr) {
    const bool before = gtk_window_is_maximized(shell->window) != FALSE;
    const bool handled =
        handle_command(*shell->bridge, *shell->window_control, command, args, [shell, before, answer](const OpResult& result) {
          if (!result || shell->window == nullptr || (gtk_window_is_maximized(shell->window) != FALSE) != before ||
              !result->is_object() || !result->value("resizable", false)) {
            answer(result);
            return;
          }
          await_maximize(shell->chrome, [shell, answer] { answer(window_chrome(*shell->window_control, "status")); });
        });
    if (!handled) answer(error_result("command " + command + " not found"));
    return TRUE;
  }
  if (!handle_command(*shell->bridge, *shell->window_control, command, args, answer)) {
    answer(error_result("command " + command + " not found"));
  }
  return TRUE;
}


}  // namespace quill::shell
