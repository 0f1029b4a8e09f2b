/*
 * Builds the generic type page's rows from the record's parameter list and writes them back.
 * GenericRows reads the list once into key, label and value triples. BuildFromRecord then adds a
 * label and an edit for each triple and keeps their keys in parallel vectors by index, which
 * parameter and WriteToRecord walk later.
 */
#include "console/settings/generic_page.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "console/ui/page_form.h"
#include "platform/com/bstr.h"
#include "platform/com/variant.h"

namespace ospreon::settings {

namespace {

// Keys and written values are cut to this many characters.
constexpr qsizetype kKeyLimit = 1023;

// The value at `index` of the parameter list as text; empty when it cannot be read.
QString ValueAt(IUser* record, LONG index)
{
    com::Variant value;
    std::string text;
    // A failed get or a failed conversion gives empty text rather than stopping the caller.
    if (FAILED(record->get_UserInfo(index, value.put())) || FAILED(value.ToString(text)))
        return QString();
    return QString::fromStdString(text);
}

} // namespace

std::vector<GenericRow> GenericRows(IUser* record)
{
    std::vector<GenericRow> rows;
    LONG count = 0;
    // If the list count cannot be read there are no rows at all; a name that cannot be read skips
    // only that index.
    if (FAILED(record->get_InfoNumber(&count)))
        return rows;
    std::vector<GenericRow> extensions;
    std::optional<GenericRow> parameter;
    for (LONG i = 0; i < count; ++i) {
        com::Bstr name;
        if (FAILED(record->get_InfoName(i, name.put())))
            continue;
        const QString key = QString::fromStdString(name.utf8());
        if (key == QLatin1String("DisplayName")) {
            // The row is labelled with the DisplayName value and filled from the stored
            // "Monitor_Parameter". A later DisplayName replaces an earlier one.
            parameter = GenericRow{QStringLiteral("Monitor_Parameter"), ValueAt(record, i),
                                   ReadText(record, "Monitor_Parameter").value_or(QString())};
        } else if (key.startsWith(QLatin1String("Ext_"))) {
            // The label drops the "Ext_" prefix, so "Ext_Port" gives "Port"; the value comes from
            // the list entry itself.
            extensions.push_back({key.left(kKeyLimit), key.mid(4), ValueAt(record, i)});
        }
    }
    // The parameter's row comes first, wherever "DisplayName" is in the list.
    if (parameter)
        rows.push_back(*parameter);
    rows.insert(rows.end(), extensions.begin(), extensions.end());
    return rows;
}

CUdfMonitor::CUdfMonitor(QWidget* parent) : TypePage(QString(), parent), m_rows(new QGridLayout)
{
    auto* title = new QLabel(QStringLiteral("monitor parameter setting"), this);
    title->setAlignment(Qt::AlignHCenter);
    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setLayout(m_rows);
    m_rows->setColumnStretch(0, 3);
    m_rows->setColumnStretch(1, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(frame);
    layout->addStretch();
    layout->addLayout(makePageButtons(QStringLiteral("&Test Monitor")));
}

void CUdfMonitor::BuildFromRecord(IUser* record)
{
    const std::vector<GenericRow> rows = GenericRows(record);
    QWidget* frame = m_rows->parentWidget();
    for (const GenericRow& row : rows) {
        auto* edit = new QLineEdit(row.value, frame);
        QLabel* label = ui::LabelFor(edit, row.label, frame);
        label->setAlignment(Qt::AlignCenter);
        // Row numbers continue from the rows already added, so a second call appends below the
        // first set.
        const int at = static_cast<int>(m_edits.size());
        m_rows->addWidget(label, at, 0);
        m_rows->addWidget(edit, at, 1);
        m_labels.push_back(label);
        m_edits.push_back(edit);
        m_keys.push_back(row.key);
        // textEdited fires only on user edits, so building the rows does not mark the page
        // modified.
        connect(edit, &QLineEdit::textEdited, this, [this] { SetModified(true); });
    }
}

bool CUdfMonitor::LoadFromRecord(IUser* record)
{
    BuildFromRecord(record);
    return true;
}

std::optional<QString> CUdfMonitor::parameter() const
{
    // The first "Monitor_Parameter" row wins; without such a row the result is nullopt.
    for (size_t i = 0; i < m_keys.size(); ++i) {
        if (m_keys[i] == QLatin1String("Monitor_Parameter"))
            return m_edits[i]->text().left(kKeyLimit);
    }
    return std::nullopt;
}

bool CUdfMonitor::WriteToRecord(IUser* record, RecordFaults& faults)
{
    // Returns true even when puts fail; those failures are in faults.
    for (size_t i = 0; i < m_edits.size(); ++i)
        (void)PutText(record, m_keys[i].toUtf8().constData(), m_edits[i]->text().left(kKeyLimit),
                      faults);
    return true;
}

void CUdfMonitor::SaveToRecord(IUser* record, RecordFaults& faults)
{
    (void)WriteToRecord(record, faults);
}

} // namespace ospreon::settings
