#pragma once
// CCopySettingsDlg: "Copy settings from ...", the monitor whose settings a new one
// of the same type starts with, chosen from a sorted drop-down list.

#include <QDialog>
#include <QString>
#include <QStringList>

class QComboBox;

namespace ospreon::creation {

// The names of `names` that begin with `prefix`, letter case ignored.
QStringList CopyCandidates(const QStringList& names, const QString& prefix);

class CCopySettingsDlg : public QDialog
{
    Q_OBJECT

public:
    // `names` are the list's record names; those of `prefix`'s type are offered.
    CCopySettingsDlg(const QString& prefix, const QStringList& names, QWidget* parent = nullptr);

    QComboBox* choices() const { return m_choices; }
    // The name chosen on OK; empty before.
    QString chosenName() const { return m_chosen; }

    void accept() override;

private:
    QComboBox* m_choices;
    QString m_chosen;
};

} // namespace ospreon::creation
