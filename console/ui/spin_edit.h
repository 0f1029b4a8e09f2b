#pragma once
// SpinEdit: a number edit with its up/down arrows. The arrows change the edit's
// text as the pages' spin bars do, not within a range: up makes v+1 of a number v
// other than 0 and 1 of 0 or of text that is not a number; down makes v-1 of a
// number above 1 and 1 of anything else. What is typed is not checked here; the
// page's data exchange refuses what is not an integer.

#include <QAbstractSpinBox>

class QLineEdit;

namespace ospreon::ui {

// The text after one step up (`up`) or down from `text`.
QString SpinStep(const QString& text, bool up);

class SpinEdit : public QAbstractSpinBox
{
    Q_OBJECT

public:
    explicit SpinEdit(QWidget* parent = nullptr);

    // The edit part, for the data exchange.
    QLineEdit* edit() const { return lineEdit(); }

    void stepBy(int steps) override;
    // Room for seven digits beside the arrows.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    QValidator::State validate(QString& input, int& pos) const override;

protected:
    StepEnabled stepEnabled() const override;
};

} // namespace ospreon::ui
