/*
 * Small helpers for pages built in code: they create labels tied to their controls and group boxes
 * with their own grid, naming each for screen readers without mnemonic marks.
 */
#include "console/ui/page_form.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>

#include "console/ui/command_router.h"

namespace ospreon::ui {

void NameControl(QWidget* control, const QString& text)
{
    control->setAccessibleName(PlainText(text).trimmed());
}

QLabel* LabelFor(QWidget* control, const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setBuddy(control);
    // A long caption wraps rather than widen the page; a short one stays on its line.
    label->setWordWrap(text.size() > 40);
    // A name given earlier, for example by NameControl, wins over the label's text.
    if (control->accessibleName().isEmpty())
        NameControl(control, text);
    return label;
}

void AddLabelledRow(QGridLayout* grid, int row, QWidget* control, const QString& text,
                    QWidget* parent)
{
    grid->addWidget(LabelFor(control, text, parent), row, 0);
    grid->addWidget(control, row, 1);
}

QGroupBox* MakeGroup(const QString& title, QWidget* parent, QGridLayout*& grid)
{
    auto* group = new QGroupBox(title, parent);
    NameControl(group, title);
    // The grid is parented to the group box, so the caller's rows land inside the frame.
    grid = new QGridLayout(group);
    return group;
}

} // namespace ospreon::ui
