/*
 * A spin box with no numeric value of its own: each arrow press rewrites the line edit's text
 * through SpinStep and reports it as a typed edit, so the page sees steps and typing alike.
 */
#include "console/ui/spin_edit.h"

#include <algorithm>

#include <QLineEdit>

namespace ospreon::ui {

QString SpinStep(const QString& text, bool up)
{
    bool number = false;
    // Trimmed, so " 5 " counts as 5; "-3" steps up to "-2" and down to "1".
    const long long value = text.trimmed().toLongLong(&number);
    if (up)
        return QString::number(number && value != 0 ? value + 1 : 1);
    return QString::number(number && value > 1 ? value - 1 : 1);
}

SpinEdit::SpinEdit(QWidget* parent) : QAbstractSpinBox(parent)
{
    setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    setKeyboardTracking(true);
    setAccelerated(true);
}

void SpinEdit::stepBy(int steps)
{
    QString text = edit()->text();
    // One SpinStep per unit of `steps`: stepBy(-3) on "5" gives 4, then 3, then 2.
    for (int i = 0; i < (steps < 0 ? -steps : steps); ++i)
        text = SpinStep(text, steps > 0);
    edit()->setText(text);
    // A step is an edit by the user, as typing is.
    emit edit()->textEdited(text);
}

QSize SpinEdit::sizeHint() const
{
    QSize hint = QAbstractSpinBox::sizeHint();
    const int digits = fontMetrics().horizontalAdvance(QStringLiteral("0000000"));
    hint.setWidth(std::max(hint.width(), digits + 2 * fontMetrics().height()));
    return hint;
}

QSize SpinEdit::minimumSizeHint() const
{
    return sizeHint();
}

QValidator::State SpinEdit::validate(QString&, int&) const
{
    return QValidator::Acceptable;
}

QAbstractSpinBox::StepEnabled SpinEdit::stepEnabled() const
{
    // Both arrows stay enabled, as there is no range for them to reach.
    return StepUpEnabled | StepDownEnabled;
}

} // namespace ospreon::ui
