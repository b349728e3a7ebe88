/*
 * Builds the daily brief's widget tree for one entry: a card of header, summary and footer when
 * the entry holds a brief, otherwise a centred prompt. Which parts show, the summary's size and
 * line count, the formatted texts and the link come from DailyBriefViewModel. This file only
 * arranges widgets with the shared drawing helpers.
 */
#include "NimbaroWidgets/views/DailyBriefView.hpp"

#include <gtkmm.h>

#include "Nimbaro/shared/Palette.hpp"
#include "Nimbaro/shared/SignalColor.hpp"
#include "NimbaroWidgets/DailyBriefViewModel.hpp"
#include "NimbaroWidgets/views/WidgetDrawing.hpp"

namespace nb {

namespace {

using Model = DailyBriefViewModel;
using namespace widget_drawing;

constexpr auto V = Gtk::Orientation::VERTICAL;
constexpr auto H = Gtk::Orientation::HORIZONTAL;

// Ticker and optional company name go on the left, the signal badge over the score on the right,
// and both stacks are aligned to the top of the row.
Gtk::Widget* cardHeader(const DailyBrief& brief) {
  auto* line = firstBaselineRow(6);
  auto* leading = stack(V, 1, Gtk::Align::START);
  leading->set_valign(Gtk::Align::START);
  leading->append(*text(brief.ticker, {18, Pango::Weight::BOLD, true}, Palette::textPrimary(), 1));
  if (Model::showsCompanyName(brief)) {
    leading->append(
        *text(*brief.companyName, {9, Pango::Weight::NORMAL, false}, Palette::textSecondary(), 1));
  }
  line->append(*leading);
  line->append(*flexibleSpacer(H));
  // The badge and the score share this one colour, derived from the signal.
  const Color color = signalColor(brief.signal);
  auto* trailing = stack(V, 2, Gtk::Align::END);
  trailing->set_valign(Gtk::Align::START);
  trailing->append(*badge(brief.signal, color, 9, 5, 2, 3));
  auto* score = text(Model::scoreText(brief.score), {14, Pango::Weight::BOLD, true}, color, 1);
  score->set_halign(Gtk::Align::END);
  // Right-aligns the digits inside the label as well as the label within its stack.
  score->set_xalign(1);
  trailing->append(*score);
  line->append(*trailing);
  return line;
}

Gtk::Widget* cardFooter(const DailyBrief& brief, WidgetFamily family) {
  auto* line = stack(H, 6, Gtk::Align::CENTER);
  // No locale or time zone is passed here, so footerText uses its defaults.
  line->append(*text(Model::footerText(brief.generatedAt), {8, Pango::Weight::MEDIUM, false},
                     Palette::textSecondary(), 1));
  line->append(*flexibleSpacer(H));
  if (Model::showsReadMore(family)) {
    line->append(
        *text("Read full analysis →", {9, Pango::Weight::MEDIUM, false}, Palette::accent(), 1));
  }
  return line;
}

Gtk::Widget* briefCard(const DailyBrief& brief, WidgetFamily family) {
  auto* column = stack(V, 8, Gtk::Align::START);
  column->append(*cardHeader(brief));
  column->append(
      *text(brief.summary,
            {static_cast<double>(Model::summaryFontSize(family)), Pango::Weight::NORMAL, false},
            Palette::textPrimary(), Model::summaryMaxLines(family)));
  column->append(*flexibleSpacer(V, 0));
  column->append(*cardFooter(brief, family));
  return column;
}

Gtk::Widget* emptyState() {
  auto* column = stack(V, 6, Gtk::Align::CENTER);
  column->set_hexpand(true);
  column->set_vexpand(true);
  column->set_valign(Gtk::Align::CENTER);
  column->set_halign(Gtk::Align::CENTER);
  column->append(*symbol("sparkles", 24, Palette::accent()));
  auto* title = text("Daily Brief", {11, Pango::Weight::SEMIBOLD, false}, std::nullopt, 1);
  title->set_xalign(0.5);
  column->append(*title);
  auto* hint = text("Open Nimbaro to set a ticker — the morning brief will appear here.",
                    {9, Pango::Weight::NORMAL, false}, Palette::textSecondary());
  // Centres each wrapped line as well as the block as a whole.
  hint->set_justify(Gtk::Justification::CENTER);
  hint->set_xalign(0.5);
  hint->set_margin_start(8);
  hint->set_margin_end(8);
  column->append(*hint);
  return column;
}

}  // namespace

WidgetContent DailyBriefView::make(const DailyBriefEntry& entry, WidgetFamily family) {
  // The empty state takes no family because it looks the same in medium and large; its link still
  // comes from the model, which sends it to the dashboard.
  Gtk::Widget* content = entry.brief ? briefCard(*entry.brief, family) : emptyState();
  return WidgetContent{content, Model::widgetURL(entry)};
}

}  // namespace nb
