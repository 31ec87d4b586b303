// The start-up benchmark's first-paint figure, taken the same way in the program and in its
// floor window: the page's own paint timing says when the first frame with something on it
// (text or an image, not just the background) was painted, and this prints that moment as
// "first-paint-ms N", measured from `start` (the process start).
//
// WebKitGTK has no first-paint signal, so a script observes the "first-contentful-paint" entry
// and posts how long ago it was; the native side takes that from its own clock. The message's
// trip adds to the figure, never takes from it.
#pragma once

#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>

namespace quill::shell {

inline constexpr const char* kFirstPaintScript =
    "var firstPaintHandler = window.webkit.messageHandlers.firstPaint;"
    "new PerformanceObserver(function (list, observer) {"
    "  var entry = list.getEntries().find(function (e) { return e.name === 'first-contentful-paint'; });"
    "  if (!entry) return;"
    "  observer.disconnect();"
    "  firstPaintHandler.postMessage(performance.now() - entry.startTime);"
    "}).observe({type: 'paint', buffered: true});";

struct FirstPaintProbe {
  std::chrono::steady_clock::time_point start;
  void (*reported)();
};

inline FirstPaintProbe& first_paint_probe() {
  static FirstPaintProbe probe{};
  return probe;
}

inline gboolean on_first_paint(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
  const double ago = jsc_value_is_number(value) ? jsc_value_to_double(value) : 0.0;
  const auto now = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - first_paint_probe().start);
  std::printf("first-paint-ms %.1f\n", now.count() - ago);
  std::fflush(stdout);
  JSCValue* answer = jsc_value_new_null(jsc_value_get_context(value));
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  if (first_paint_probe().reported != nullptr) first_paint_probe().reported();
  return TRUE;
}

// Adds the probe to a view's content manager before the page loads; `reported` runs after the
// line is printed (the benchmark's first-paint runs quit there).
inline void add_first_paint_probe(WebKitUserContentManager* content, std::chrono::steady_clock::time_point start,
                                  void (*reported)()) {
  first_paint_probe() = FirstPaintProbe{start, reported};
  WebKitUserScript* script = webkit_user_script_new(kFirstPaintScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "firstPaint", nullptr);
  g_signal_connect(content, "script-message-with-reply-received::firstPaint", G_CALLBACK(on_first_paint), nullptr);
}

}  // namespace quill::shell
