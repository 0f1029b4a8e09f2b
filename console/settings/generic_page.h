#pragma once
// CUdfMonitor: the type page of every type without a page of its own. Its rows are
// built from the record's parameter list: the "Monitor_Parameter" row labelled with
// the "DisplayName" value, then one row per "Ext_" key labelled with the rest of
// the key, in the list's order.

#include <vector>

#include "console/settings/type_page.h"

class QGridLayout;
class QLabel;
class QLineEdit;

namespace ospreon::settings {

// One row of the generic page: the record key it edits, its label and its value.
struct GenericRow
{
    QString key;
    QString label;
    QString value;
    bool operator==(const GenericRow&) const = default;
};

// The rows of `record`, in its parameter list's order.
std::vector<GenericRow> GenericRows(IUser* record);

class CUdfMonitor : public TypePage
{
    Q_OBJECT

public:
    explicit CUdfMonitor(QWidget* parent = nullptr);

    // Creates the rows from `record`.
    void BuildFromRecord(IUser* record);
    // Writes every row into `record`, the unchanged ones too.
    bool WriteToRecord(IUser* record, RecordFaults& faults);

    bool LoadFromRecord(IUser* record) override;
    std::optional<QString> parameter() const override;
    void SaveToRecord(IUser* record, RecordFaults& faults) override;
    bool writesParameter() const override { return true; }

    const std::vector<QLineEdit*>& rowEdits() const { return m_edits; }
    const std::vector<QLabel*>& rowLabels() const { return m_labels; }

protected:
    void DoDataExchange(ui::DataExchange&) override {}

private:
    QGridLayout* m_rows;
    std::vector<QLabel*> m_labels;
    std::vector<QLineEdit*> m_edits;
    std::vector<QString> m_keys;
};

} // namespace ospreon::settings
