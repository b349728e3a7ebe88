#pragma once

namespace Gtk {
class Widget;
}

namespace nb {

// The brand colours for the service panes' symbols and error texts, as CSS classes
// "nb-bullish" and "nb-bearish" (installed once per display).
void installPaneColors();

// Shows or hides a form row by the widget it holds (the row itself, so no empty row is left).
void setRowVisible(Gtk::Widget& content, bool visible);

}  // namespace nb
