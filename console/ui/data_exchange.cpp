#include "console/ui/data_exchange.h"

#include "console/ui/prompter.h"

#include <limits>
#include <optional>

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>

namespace ospreon::ui {

namespace {

bool IsBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// Blanks, an optional sign, at least one digit, blanks; nullopt for anything else
// and for a number beyond 64 bits.
std::optional<long long> ParseInteger(const QString& text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && IsBlank(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    const qsizetype digitsStart = i;
    unsigned long long magnitude = 0;
    constexpr unsigned long long kLimit = 1ULL << 63;
    while (i < n && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9')) {
        if (magnitude > kLimit / 10) {
            return std::nullopt;
        }
        magnitude = magnitude * 10 + static_cast<unsigned>(text[i].unicode() - '0');
        if (magnitude > kLimit) {
            return std::nullopt;
        }
        ++i;
    }
    if (i == digitsStart) {
        return std::nullopt;
    }
    while (i < n && IsBlank(text[i])) {
        ++i;
    }
    if (i != n || (!negative && magnitude == kLimit)) {
        return std::nullopt;
    }
    if (negative) {
        return magnitude == kLimit ? std::numeric_limits<long long>::min()
                                   : -static_cast<long long>(magnitude);
    }
    return static_cast<long long>(magnitude);
}

} // namespace

void DataExchange::Fail(QWidget* field, const QString& message)
{
    if (m_failed) {
        return;
    }
    m_failed = true;
    MessageBox(message, MessageIcon::Warning, MessageButtons::Ok);
    if (field) {
        field->setFocus(Qt::OtherFocusReason);
        if (auto* edit = qobject_cast<QLineEdit*>(field)) {
            edit->selectAll();
        }
    }
}

void DDX_Text(DataExchange& dx, QLineEdit* field, QString& value)
{
    if (dx.failed()) {
        return;
    }
    if (dx.saving()) {
        value = field->text();
    } else {
        field->setText(value);
    }
}

void DDX_Text(DataExchange& dx, QLineEdit* field, int& value)
{
    if (dx.failed()) {
        return;
    }
    if (!dx.saving()) {
        field->setText(QString::number(value));
        return;
    }
    const std::optional<long long> parsed = ParseInteger(field->text());
    if (!parsed || *parsed < std::numeric_limits<int>::min() ||
        *parsed > std::numeric_limits<int>::max()) {
        dx.Fail(field, QStringLiteral("Please enter an integer."));
        return;
    }
    value = static_cast<int>(*parsed);
}

void DDX_Text(DataExchange& dx, QLineEdit* field, unsigned& value)
{
    if (dx.failed()) {
        return;
    }
    if (!dx.saving()) {
        field->setText(QString::number(value));
        return;
    }
    const std::optional<long long> parsed = ParseInteger(field->text());
    if (!parsed || *parsed > std::numeric_limits<unsigned>::max()) {
        dx.Fail(field, QStringLiteral("Please enter an integer."));
        return;
    }
    // A negative number would wrap around to a huge one.
    if (*parsed < 0) {
        dx.Fail(field, QStringLiteral("Please enter a positive integer."));
        return;
    }
    value = static_cast<unsigned>(*parsed);
}

void DDV_MinMaxInt(DataExchange& dx, QLineEdit* field, int value, int min, int max)
{
    if (dx.failed() || !dx.saving() || (value >= min && value <= max)) {
        return;
    }
    dx.Fail(field, QStringLiteral("Please enter an integer between %1 and %2.").arg(min).arg(max));
}

void DDV_MaxChars(DataExchange& dx, QLineEdit* field, const QString& value, int count)
{
    if (dx.failed()) {
        return;
    }
    if (!dx.saving()) {
        field->setMaxLength(count);
        return;
    }
    if (value.size() > count) {
        dx.Fail(field, QStringLiteral("Please enter no more than %1 characters.").arg(count));
    }
}

void DDX_Check(DataExchange& dx, QAbstractButton* box, bool& value)
{
    if (dx.failed()) {
        return;
    }
    if (dx.saving()) {
        value = box->isChecked();
    } else {
        box->setChecked(value);
    }
}

void DDX_CBIndex(DataExchange& dx, QComboBox* box, int& index)
{
    if (dx.failed()) {
        return;
    }
    if (dx.saving()) {
        index = box->currentIndex();
    } else {
        box->setCurrentIndex(index);
    }
}

void DDX_CBString(DataExchange& dx, QComboBox* box, QString& value)
{
    if (dx.failed()) {
        return;
    }
    if (dx.saving()) {
        value = box->currentText();
    } else {
        // An editable box shows the text; a list selects the entry that has it.
        box->setCurrentText(value);
    }
}

} // namespace ospreon::ui
