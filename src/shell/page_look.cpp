// The page's look as the shell needs it before (or without) the page: the theme and language the
// page last showed. The page keeps its choices in its own device storage, whose files are
// WebKit's private format; what it puts on its root element (`data-theme`, `lang`, set before
// its first paint from those choices) is what it shows. A script of the shell's own watches those
// two attributes and tells the shell, which keeps them in a small file of the page's private
// folder, so the next start paints the window in the page's theme from its first frame, and the
// program's own boxes and the page shown after repeated crashes speak the page's language.
#include <glib/gstdio.h>

#include <iterator>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/whole_file.h"
#include "shell/shell_internal.h"

namespace quill::shell {
namespace {

constexpr const char* kLookChannel = "quillsteadLook";

// Tells the shell the root element's theme and language each time either changes. It watches
// from the document's start, so the values the page's first script puts there are told at once.
constexpr const char* kLookScript =
    "(function () {"
    "  var handlers = window.webkit && window.webkit.messageHandlers;"
    "  var channel = handlers && handlers.quillsteadLook;"
    "  var root = document.documentElement;"
    "  if (!channel || !root) return;"
    "  var told = null;"
    "  var tell = function () {"
    "    var look = (root.getAttribute('data-theme') || '') + '\\n' + (root.getAttribute('lang') || '');"
    "    if (look === told) return;"
    "    told = look;"
    "    channel.postMessage(look).catch(function () {});"
    "  };"
    "  new MutationObserver(tell).observe(root, {attributes: true, attributeFilter: ['data-theme', 'lang']});"
    "  tell();"
    "})();";

[[nodiscard]] bool known_theme(std::string_view theme) { return theme == "light" || theme == "dark"; }
[[nodiscard]] bool known_language(std::string_view language) { return language == "en" || language == "si" || language == "ta"; }

// "THEME\nLANGUAGE", as the script tells it and as the file keeps it; a part not known is left
// as it was.
void take_look(PageLook& look, std::string_view text) {
  const auto split = text.find('\n');
  const std::string_view theme = text.substr(0, split);
  const std::string_view language = split == std::string_view::npos ? std::string_view() : text.substr(split + 1);
  if (known_theme(theme)) look.theme = theme;
  if (known_language(language)) look.language = language;
}

gboolean on_look(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  // Nothing to answer but that it arrived.
  JSCValue* answer = jsc_value_new_null(jsc_value_get_context(value));
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  auto* shell = static_cast<Shell*>(data);
  if (!jsc_value_is_string(value)) return TRUE;
  gchar* text = jsc_value_to_string(value);
  PageLook look = shell->look;
  take_look(look, text);
  g_free(text);
  if (look.theme == shell->look.theme && look.language == shell->look.language) return TRUE;
  const bool new_theme = look.theme != shell->look.theme;
  shell->look = look;
  if (new_theme) {
    paint_theme_background(*shell);
    follow_page_theme(*shell);
  }
  if (shell->look_file.empty()) return TRUE;
  // Written whole beside the old file and renamed over it, so a crash never leaves half a file.
  const std::string kept = look.theme + "\n" + look.language + "\n";
  if (auto kept_whole = write_file_whole(shell->look_file, kept, 0600, 0600); !kept_whole) {
    // The window starts in the system's theme next time; nothing else depends on the file.
    g_warning("the page's look was not kept: %s", std::system_category().message(kept_whole.error()).c_str());
  }
  return TRUE;
}

}  // namespace

PageLook read_page_look(const std::filesystem::path& file) {
  PageLook look;
  gchar* text = nullptr;
  gsize length = 0;
  if (g_file_get_contents(file.c_str(), &text, &length, nullptr) == FALSE) return look;
  std::string_view kept(text, length);
  if (!kept.empty() && kept.back() == '\n') kept.remove_suffix(1);
  take_look(look, kept);
  g_free(text);
  return look;
}

void watch_page_look(Shell& shell, WebKitUserContentManager* content) {
  WebKitUserScript* script = webkit_user_script_new(kLookScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kLookChannel, nullptr);
  g_signal_connect(content, "script-message-with-reply-received::quillsteadLook", G_CALLBACK(on_look), &shell);
}

namespace {

// GTK's own theme, as the computer's setting or the environment gives it: its name without a
// variant, and whether GTK draws it dark.
struct GtkTheme {
  std::string name;
  bool dark = false;
};

GtkTheme gtk_theme() {
  GtkSettings* settings = gtk_settings_get_default();
  gboolean prefer_dark = FALSE;
  gchar* theme_name = nullptr;
  if (settings != nullptr) {
    g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &theme_name, nullptr);
  }
  // GTK_THEME overrides the setting's theme name, as in "Adwaita-dark" or "Adwaita:dark".
  const char* forced = g_getenv("GTK_THEME");
  std::string name = forced != nullptr && *forced != '\0' ? forced : theme_name != nullptr ? theme_name : "Adwaita";
  g_free(theme_name);
  GtkTheme theme{.name = name, .dark = prefer_dark != FALSE};
  if (const auto variant = name.find(':'); variant != std::string::npos) {
    theme.dark = theme.dark || name.substr(variant + 1) == "dark";
    theme.name = name.substr(0, variant);
  }
  constexpr std::string_view kDark = "-dark";
  if (theme.name.size() > kDark.size() && theme.name.ends_with(kDark)) {
    theme.dark = true;
    theme.name.resize(theme.name.size() - kDark.size());
  }
  return theme;
}

}  // namespace

bool dark_look(const PageLook& look) {
  if (!look.theme.empty()) return look.theme == "dark";
  // Never told: the page follows the computer's setting, which WebKit takes from GTK's.
  return gtk_theme().dark;
}

void follow_page_theme(Shell& shell) {
  GdkScreen* screen = gdk_screen_get_default();
  if (screen == nullptr) return;
  // The page may show a theme of its own choosing; WebKit's colour scheme for the page stays on
  // GTK's settings, which are left alone, so the page's "system" choice keeps following them.
  const GtkTheme own = gtk_theme();
  const bool dark = dark_look(shell.look);
  GtkStyleProvider* wanted = nullptr;
  if (dark != own.dark) wanted = GTK_STYLE_PROVIDER(gtk_css_provider_get_named(own.name.c_str(), dark ? "dark" : nullptr));
  if (wanted == shell.theme_variant) return;
  if (shell.theme_variant != nullptr) gtk_style_context_remove_provider_for_screen(screen, shell.theme_variant);
  // Just above the theme (which GTK adds with the settings' priority), below the program's and
  // the user's own rules. The provider is GTK's cached one, never freed.
  if (wanted != nullptr) gtk_style_context_add_provider_for_screen(screen, wanted, GTK_STYLE_PROVIDER_PRIORITY_SETTINGS + 1);
  shell.theme_variant = wanted;
}

const char* look_text(const PageLook& look, LookText which) {
  // The page's own wordings where its tables have the same text.
  struct Wordings {
    const char* en;
    const char* si;
    const char* ta;
  };
  static constexpr Wordings kTexts[] = {
      {"Cancel", "අවලංගු කරන්න", "ரத்து செய்யவும்"},
      {"OK", "හරි", "சரி"},
      {"Window controls", "කවුළු පාලන", "சாளரக் கட்டுப்பாடுகள்"},
      {"Minimize window", "කවුළුව කුඩා කරන්න", "சாளரத்தைச் சிறிதாக்கவும்"},
      {"Maximize window", "කවුළුව විශාල කරන්න", "சாளரத்தைப் பெரிதாக்கவும்"},
      {"Restore window", "කවුළුව ප්‍රතිසාධනය කරන්න", "சாளரத்தை மீட்டமைக்கவும்"},
      {"Close window", "කවුළුව වසන්න", "சாளரத்தை மூடவும்"},
      {"The page keeps stopping", "පිටුව දිගින් දිගටම නතර වේ", "பக்கம் தொடர்ந்து நின்றுவிடுகிறது"},
      {"The page stopped unexpectedly several times in a row, so it was not loaded again.",
       "පිටුව පිළිවෙළින් කිහිප වතාවක් අනපේක්ෂිත ලෙස නතර වූ බැවින් එය නැවත පූරණය නොකෙරිණි.",
       "பக்கம் தொடர்ச்சியாகப் பலமுறை எதிர்பாராமல் நின்றதால், அது மீண்டும் ஏற்றப்படவில்லை."},
      {"Everything that was saved is kept. Close this window and start the program again.",
       "සුරැකූ සියල්ල එලෙසම පවතී. මෙම කවුළුව වසා වැඩසටහන යළි ආරම්භ කරන්න.",
       "சேமிக்கப்பட்ட அனைத்தும் அப்படியே உள்ளன. இந்தச் சாளரத்தை மூடி, நிரலை மீண்டும் தொடங்கவும்."},
  };
  static_assert(std::size(kTexts) == static_cast<std::size_t>(LookText::StoppedWhatNow) + 1, "a wording for each text");
  const Wordings& texts = kTexts[static_cast<int>(which)];
  if (look.language == "si") return texts.si;
  if (look.language == "ta") return texts.ta;
  return texts.en;
}

// GTK lays text out in the language of the process's locale. Under a locale of neither script,
// fontconfig's fallback may take a Tamil letter from a font of another script that also holds it
// and the letter's vowel sign or virama from a Tamil font; shaped apart, the sign is drawn on a
// dotted circle. Told the language, Pango asks for fonts of that language first and keeps each
// cluster in one font, as WebKit does for the page, whose root element carries the language.
void speak_page_language(GtkWidget* widget, const PageLook& look) {
  if (widget == nullptr || look.language.empty()) return;
  if (GTK_IS_LABEL(widget)) {
    PangoAttrList* kept = gtk_label_get_attributes(GTK_LABEL(widget));
    PangoAttrList* attributes = kept != nullptr ? pango_attr_list_copy(kept) : pango_attr_list_new();
    pango_attr_list_change(attributes, pango_attr_language_new(pango_language_from_string(look.language.c_str())));
    gtk_label_set_attributes(GTK_LABEL(widget), attributes);
    pango_attr_list_unref(attributes);
    return;
  }
  if (!GTK_IS_CONTAINER(widget)) return;
  gtk_container_forall(GTK_CONTAINER(widget), +[](GtkWidget* child, gpointer data) {
    speak_page_language(child, *static_cast<const PageLook*>(data));
  }, const_cast<PageLook*>(&look));
}

}  // namespace quill::shell
