#pragma once
// Building pages in code: a label that names its control (as the label's text, for
// screen readers, and as the buddy its mnemonic focuses), and group boxes that hold
// exactly their controls in a grid of their own.

#include <QString>

class QGridLayout;
class QGroupBox;
class QLabel;
class QWidget;

namespace ospreon::ui {

// A label with `text` for `control`: the control's accessible name becomes the
// label's plain text ("&Interval" -> "Interval") unless it already has one.
QLabel* LabelFor(QWidget* control, const QString& text, QWidget* parent);

// One row of `grid`: the label for `control` in column 0, `control` in column 1.
void AddLabelledRow(QGridLayout* grid, int row, QWidget* control, const QString& text,
                    QWidget* parent);

// Names `control` for screen readers by `text` without its mnemonic marks.
void NameControl(QWidget* control, const QString& text);

// A group box titled `title` with a grid layout inside; the grid is returned in
// `grid` for the caller to fill.
QGroupBox* MakeGroup(const QString& title, QWidget* parent, QGridLayout*& grid);

} // namespace ospreon::ui
