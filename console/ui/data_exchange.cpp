#include "console/ui/data_exchange.h"

#include "console/ui/prompter.h"

#include <limits>
#include <optional>
#include <type_traits>

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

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

// Reads the field into the value when saving, writes the value into it when
// loading; nothing once the exchange has failed.
template <class Read, class Write> void Exchange(const DataExchange& dx, Read read, Write write)
{
    if (dx.failed()) {
        return;
    }
    if (dx.saving()) {
        read();
    } else {
        write();
    }
}

// An integer field of type T: a number T cannot hold fails; for an unsigned T a
// negative number has a message of its own (it would otherwise wrap around).
template <class T> void ExchangeInteger(DataExchange& dx, QLineEdit* field, T& value)
{
    if (dx.failed()) {
        return;
    }
    if (!dx.saving()) {
        field->setText(QString::number(value));
        return;
    }
    const std::optional<long long> parsed = ParseInteger(field->text());
    if (!parsed || *parsed > static_cast<long long>(std::numeric_limits<T>::max())) {
        dx.Fail(field, QStringLiteral("Please enter an integer."));
        return;
    }
    if (*parsed < static_cast<long long>(std::numeric_limits<T>::min())) {
        dx.Fail(field, std::is_signed_v<T> ? QStringLiteral("Please enter an integer.")
                                           : QStringLiteral("Please enter a positive integer."));
        return;
    }
    value = static_cast<T>(*parsed);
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
    Exchange(
        dx, [&] { value = field->text(); }, [&] { field->setText(value); });
}

void DDX_Text(DataExchange& dx, QLineEdit* field, int& value)
{
    ExchangeInteger(dx, field, value);
}

void DDX_Text(DataExchange& dx, QLineEdit* field, unsigned& value)
{
    ExchangeInteger(dx, field, value);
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
    Exchange(
        dx, [&] { value = box->isChecked(); }, [&] { box->setChecked(value); });
}

void DDX_Text(DataExchange& dx, QPlainTextEdit* field, QString& value)
{
    Exchange(
        dx, [&] { value = field->toPlainText(); }, [&] { field->setPlainText(value); });
}

void DDX_Radio(DataExchange& dx, std::initializer_list<QAbstractButton*> buttons, int& index)
{
    Exchange(
        dx,
        [&] {
            index = -1;
            int i = 0;
            for (QAbstractButton* button : buttons) {
                if (button->isChecked()) {
                    index = i;
                    break;
                }
                ++i;
            }
        },
        [&] {
            // An exclusive button cannot be cleared by itself: checking one clears the
            // others, and none checked needs the exclusivity lifted for a moment.
            int i = 0;
            for (QAbstractButton* button : buttons) {
                const bool exclusive = button->autoExclusive();
                button->setAutoExclusive(false);
                button->setChecked(i++ == index);
                button->setAutoExclusive(exclusive);
            }
        });
}

void DDX_CBIndex(DataExchange& dx, QComboBox* box, int& index)
{
    Exchange(
        dx, [&] { index = box->currentIndex(); }, [&] { box->setCurrentIndex(index); });
}

// An editable box shows the text; a list selects the entry that has it.
void DDX_CBString(DataExchange& dx, QComboBox* box, QString& value)
{
    Exchange(
        dx, [&] { value = box->currentText(); }, [&] { box->setCurrentText(value); });
}

} // namespace ospreon::ui
