// Printing: the page's own paper and margins handed to GTK's print operation, through the
// dialog or, under --print-to, straight into a PDF file.
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "shell/paper.h"
#include "shell/shell_internal.h"

namespace quill::shell {
namespace {

// The page's own paper for what it is about to print, read from its print style rules: the
// unnamed page as the cascade leaves it, then a named page that a shown element asks for.
constexpr const char* kPaperScript = R"JS((() => {
  const printing = (list) => !list || list.length === 0 || /\b(print|all)\b/i.test(list.mediaText);
  const pages = new Map();
  const wanted = [];
  const visit = (rules) => {
    for (const rule of Array.from(rules)) {
      if (rule.type === CSSRule.MEDIA_RULE) {
        if (printing(rule.media)) visit(rule.cssRules);
      } else if (rule.type === CSSRule.PAGE_RULE) {
        const name = (rule.selectorText || '').replace(/^@page/i, '').trim();
        const entry = pages.get(name) || {};
        for (const key of ['size', 'margin-top', 'margin-right', 'margin-bottom', 'margin-left']) {
          const value = rule.style.getPropertyValue(key);
          if (value) entry[key] = value.trim();
        }
        pages.set(name, entry);
      } else if (rule.type === CSSRule.STYLE_RULE) {
        const page = rule.style.getPropertyValue('page');
        if (page && page !== 'auto') {
          try { if (document.querySelector(rule.selectorText)) wanted.push(page.trim()); } catch (e) {}
        }
      } else if (rule.cssRules) {
        visit(rule.cssRules);
      }
    }
  };
  for (const sheet of Array.from(document.styleSheets)) {
    if (sheet.disabled || !printing(sheet.media)) continue;
    try { visit(sheet.cssRules); } catch (e) {}
  }
  const named = wanted.map((name) => pages.get(name)).filter(Boolean).pop();
  // What the printout is, for the file name "Print to File" offers.
  const shown = (selector) => {
    const e = document.querySelector(selector);
    return e && e.getClientRects().length > 0 ? e.textContent.replace(/\s+/g, ' ').trim() : '';
  };
  const card = shown('#print-card .card-name');
  const receipt = shown('.receipt-dialog .receipt-number') || shown('.receipt-host .receipt-number');
  const report = shown('.academic-report h2');
  const name = card ? 'Card ' + card : receipt ? 'Receipt ' + receipt : report;
  return JSON.stringify(Object.assign({}, pages.get('') || {}, named || {}, { name }));
})())JS";

GtkPageSetup* page_setup_for(const Paper& paper) {
  GtkPageSetup* setup = gtk_page_setup_new();
  GtkPaperSize* size = paper.a4 && !(paper.width_mm > paper.height_mm)
                           ? gtk_paper_size_new(GTK_PAPER_NAME_A4)
                           : gtk_paper_size_new_custom("quillstead-page", "Page", paper.width_mm, paper.height_mm, GTK_UNIT_MM);
  gtk_page_setup_set_orientation(setup, GTK_PAGE_ORIENTATION_PORTRAIT);
  gtk_page_setup_set_paper_size(setup, size);
  gtk_paper_size_free(size);
  gtk_page_setup_set_top_margin(setup, paper.margins_mm[0], GTK_UNIT_MM);
  gtk_page_setup_set_right_margin(setup, paper.margins_mm[1], GTK_UNIT_MM);
  gtk_page_setup_set_bottom_margin(setup, paper.margins_mm[2], GTK_UNIT_MM);
  gtk_page_setup_set_left_margin(setup, paper.margins_mm[3], GTK_UNIT_MM);
  return setup;
}

// On the main thread: prints the view's page on PAPER, through the dialog or, under --print-to,
// straight into a PDF file of that folder.
void print_on(Printing& printing, WebKitWebView* view, const std::optional<Paper>& paper, const std::string& name) {
  WebKitPrintOperation* operation = webkit_print_operation_new(view);
  if (paper) {
    GtkPageSetup* setup = page_setup_for(*paper);
    webkit_print_operation_set_page_setup(operation, setup);
    g_object_unref(setup);
  }
  if (printing.print_to) {
    const int number = ++printing.printed;
    const std::filesystem::path partial = *printing.print_to / ("print-" + std::to_string(number) + ".pdf.part");
    GtkPrintSettings* settings = gtk_print_settings_new();
    gtk_print_settings_set_printer(settings, "Print to File");
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
    gchar* uri = g_filename_to_uri(partial.c_str(), nullptr, nullptr);
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
    g_free(uri);
    webkit_print_operation_set_print_settings(operation, settings);
    g_object_unref(settings);
    // The file takes its final name once it is complete, so a reader never sees half of it.
    auto* finished_name = new std::filesystem::path(partial);
    g_signal_connect_data(operation, "finished", G_CALLBACK(+[](WebKitPrintOperation* done, gpointer data) {
                            const auto* file = static_cast<std::filesystem::path*>(data);
                            std::error_code ignored;
                            std::filesystem::rename(*file, std::filesystem::path(*file).replace_extension(), ignored);
                            g_object_unref(done);
                          }), finished_name, +[](gpointer data, GClosure*) { delete static_cast<std::filesystem::path*>(data); },
                          G_CONNECT_DEFAULT);
    webkit_print_operation_print(operation);
    return;
  }
  // The last printer and its choices are offered again; "Print to File" offers a file named for
  // what is printed, in the user's documents folder.
  GtkPrintSettings* settings = printing.print_settings != nullptr ? gtk_print_settings_copy(printing.print_settings)
                                                                  : gtk_print_settings_new();
  const std::filesystem::path folder = documents_folder();
  gchar* uri = g_filename_to_uri((folder / printout_file_name(name)).c_str(), nullptr, nullptr);
  if (uri != nullptr) gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
  g_free(uri);
  if (gtk_print_settings_get(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT) == nullptr) {
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
  }
  webkit_print_operation_set_print_settings(operation, settings);
  g_object_unref(settings);
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  const auto response =
      webkit_print_operation_run_dialog(operation, gtk_widget_is_toplevel(top) ? GTK_WINDOW(top) : nullptr);
  if (response == WEBKIT_PRINT_OPERATION_RESPONSE_PRINT) {
    // Paper and margins are the printout's own, so only the printer's choices are kept.
    if (GtkPrintSettings* chosen = webkit_print_operation_get_print_settings(operation); chosen != nullptr) {
      if (printing.print_settings != nullptr) g_object_unref(printing.print_settings);
      printing.print_settings = gtk_print_settings_copy(chosen);
      for (const char* key : {GTK_PRINT_SETTINGS_PAPER_FORMAT, GTK_PRINT_SETTINGS_PAPER_WIDTH,
                              GTK_PRINT_SETTINGS_PAPER_HEIGHT, GTK_PRINT_SETTINGS_ORIENTATION}) {
        gtk_print_settings_unset(printing.print_settings, key);
      }
    }
    // Printing goes on after the dialog; the operation lives until it has finished.
    g_signal_connect(operation, "finished", G_CALLBACK(+[](WebKitPrintOperation* done, gpointer) {
                       g_object_unref(done);
                     }), nullptr);
  } else {
    g_object_unref(operation);
  }
}

}  // namespace

// On the main thread: reads the page's paper, then prints; the caller has its answer at once.
void start_print(Shell& shell) {
  webkit_web_view_evaluate_javascript(
      WEBKIT_WEB_VIEW(shell.view), kPaperScript, -1, nullptr, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        auto* view = WEBKIT_WEB_VIEW(source);
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(view, result, nullptr);
        std::optional<Paper> paper;
        std::string name;
        if (value != nullptr && jsc_value_is_string(value)) {
          char* text = jsc_value_to_string(value);
          paper = read_paper(text);
          const Json rules = Json::parse(text, nullptr, false);
          if (rules.is_object() && rules.contains("name") && rules["name"].is_string()) name = rules["name"].get<std::string>();
          g_free(text);
        }
        if (value != nullptr) g_object_unref(value);
        print_on(*static_cast<Printing*>(data), view, paper, name);
      },
      &shell.printing);
}

}  // namespace quill::shell
