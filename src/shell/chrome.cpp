// The window's chrome: the frameless window's resize edges, its icon, the background it shows
// before the page paints, and the answers held for a maximise.
#include <string>

#include "shell/shell_internal.h"

namespace quill::shell {
namespace {

// The mark the program carries (the sign-in result page's icon) is the window's icon too.
const unsigned char kWindowIcon[] = {
#include "security/callback_logo.inc"
};

}  // namespace

void set_window_icon(GtkWindow* window) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  if (gdk_pixbuf_loader_write(loader, kWindowIcon, sizeof kWindowIcon, nullptr) != FALSE &&
      gdk_pixbuf_loader_close(loader, nullptr) != FALSE) {
    if (GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader); icon != nullptr) gtk_window_set_icon(window, icon);
  } else {
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
}

// The frameless window's edges and corners: thin areas over the page's border that show the
// resize cursors and start a resize from a press. They step aside while the window is maximised.
void add_resize_edges(Shell& shell, GtkOverlay* overlay) {
  constexpr int kEdge = 5;
  constexpr int kCorner = 14;
  struct Edge {
    GdkWindowEdge edge;
    GtkAlign horizontal;
    GtkAlign vertical;
    int width;
    int height;
    const char* cursor;
  };
  // Edges first, corners after, so a corner sits above the two edges it joins.
  const Edge edges[] = {
      {GDK_WINDOW_EDGE_NORTH, GTK_ALIGN_FILL, GTK_ALIGN_START, -1, kEdge, "n-resize"},
      {GDK_WINDOW_EDGE_SOUTH, GTK_ALIGN_FILL, GTK_ALIGN_END, -1, kEdge, "s-resize"},
      {GDK_WINDOW_EDGE_WEST, GTK_ALIGN_START, GTK_ALIGN_FILL, kEdge, -1, "w-resize"},
      {GDK_WINDOW_EDGE_EAST, GTK_ALIGN_END, GTK_ALIGN_FILL, kEdge, -1, "e-resize"},
      {GDK_WINDOW_EDGE_NORTH_WEST, GTK_ALIGN_START, GTK_ALIGN_START, kCorner, kCorner, "nw-resize"},
      {GDK_WINDOW_EDGE_NORTH_EAST, GTK_ALIGN_END, GTK_ALIGN_START, kCorner, kCorner, "ne-resize"},
      {GDK_WINDOW_EDGE_SOUTH_WEST, GTK_ALIGN_START, GTK_ALIGN_END, kCorner, kCorner, "sw-resize"},
      {GDK_WINDOW_EDGE_SOUTH_EAST, GTK_ALIGN_END, GTK_ALIGN_END, kCorner, kCorner, "se-resize"},
  };
  for (const Edge& edge : edges) {
    GtkWidget* area = gtk_event_box_new();
    gtk_event_box_set_visible_window(GTK_EVENT_BOX(area), FALSE);
    gtk_widget_set_halign(area, edge.horizontal);
    gtk_widget_set_valign(area, edge.vertical);
    gtk_widget_set_size_request(area, edge.width, edge.height);
    g_object_set_data(G_OBJECT(area), "quillstead-edge", GINT_TO_POINTER(static_cast<int>(edge.edge)));
    g_object_set_data_full(G_OBJECT(area), "quillstead-cursor", g_strdup(edge.cursor), g_free);
    g_signal_connect(area, "realize", G_CALLBACK(+[](GtkWidget* widget, gpointer) {
                       GdkWindow* surface = gtk_widget_get_window(widget);
                       auto* name = static_cast<const char*>(g_object_get_data(G_OBJECT(widget), "quillstead-cursor"));
                       GdkCursor* cursor = gdk_cursor_new_from_name(gtk_widget_get_display(widget), name);
                       if (surface != nullptr && cursor != nullptr) gdk_window_set_cursor(surface, cursor);
                       if (cursor != nullptr) g_object_unref(cursor);
                     }), nullptr);
    g_signal_connect(area, "button-press-event", G_CALLBACK(+[](GtkWidget* widget, GdkEventButton* event, gpointer data) -> gboolean {
                       auto* shell = static_cast<Shell*>(data);
                       if (event->type != GDK_BUTTON_PRESS || event->button != 1 || shell->window == nullptr) return FALSE;
                       const auto side = static_cast<GdkWindowEdge>(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(widget), "quillstead-edge")));
                       gtk_window_begin_resize_drag(shell->window, side, static_cast<gint>(event->button),
                                                    static_cast<gint>(event->x_root), static_cast<gint>(event->y_root), event->time);
                       return TRUE;
                     }), &shell);
    gtk_overlay_add_overlay(overlay, area);
    shell.chrome.resize_edges.push_back(area);
  }
}

namespace {

// Replies held for a maximise or restore are answered with the status as it now stands.
void answer_maximize_waiters(Chrome& chrome) {
  if (chrome.maximize_fallback != 0) {
    g_source_remove(chrome.maximize_fallback);
    chrome.maximize_fallback = 0;
  }
  auto waiters = std::move(chrome.maximize_waiters);
  chrome.maximize_waiters.clear();
  for (auto& waiter : waiters) waiter();
}

}  // namespace

void await_maximize(Chrome& chrome, std::function<void()> waiter) {
  chrome.maximize_waiters.push_back(std::move(waiter));
  if (chrome.maximize_fallback != 0) return;
  chrome.maximize_fallback = g_timeout_add(1000, +[](gpointer data) -> gboolean {
    auto* chrome = static_cast<Chrome*>(data);
    chrome->maximize_fallback = 0;
    answer_maximize_waiters(*chrome);
    return G_SOURCE_REMOVE;
  }, &chrome);
}

gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto* chrome = static_cast<Chrome*>(data);
  const bool maximized = (event->new_window_state & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN)) != 0;
  for (GtkWidget* edge : chrome->resize_edges) gtk_widget_set_visible(edge, !maximized);
  if ((event->changed_mask & GDK_WINDOW_STATE_MAXIMIZED) != 0) answer_maximize_waiters(*chrome);
  return FALSE;
}

// The page's background in the theme it last showed (or, never told, the one WebKit will give
// it), painted by the view until the page's own first paint, so the window never flashes the
// other theme's colour. Painted again when the page changes theme, for the page loaded after a
// crash.
void paint_theme_background(const Shell& shell) {
  if (shell.window == nullptr || shell.view == nullptr) return;
  // --page-bg of the light and dark themes (web/src/app/theme.css).
  const char* background = dark_look(shell.look) ? "#1e232d" : "#eaf0f7";
  GdkRGBA colour{};
  gdk_rgba_parse(&colour, background);
  webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(shell.view), &colour);
  // The window itself too, for the frames before the view first draws; one rule, replaced.
  GtkStyleContext* style = gtk_widget_get_style_context(GTK_WIDGET(shell.window));
  constexpr const char* kRuleKey = "quillstead-background";
  if (auto* old = static_cast<GtkStyleProvider*>(g_object_get_data(G_OBJECT(shell.window), kRuleKey)); old != nullptr) {
    gtk_style_context_remove_provider(style, old);
  }
  GtkCssProvider* css = gtk_css_provider_new();
  const std::string rule = std::string("window { background-color: ") + background + "; }";
  if (gtk_css_provider_load_from_data(css, rule.c_str(), -1, nullptr) != FALSE) {
    gtk_style_context_add_provider(style, GTK_STYLE_PROVIDER(css), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  g_object_set_data_full(G_OBJECT(shell.window), kRuleKey, css, g_object_unref);
}

}  // namespace quill::shell
