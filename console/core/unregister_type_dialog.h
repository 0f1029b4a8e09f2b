#pragma once
// CUnregisterTypeDlg: "Select Monitor Type To Remove". Lists the monitor types the
// service knows each time it shows (sorted); "&UnRegister" removes the selected one
// through the frame and takes it off the list, the dialog staying open for the
// next; "&Close" ends it. The removal button carries the dialog's cancel role, so Esc
// and the window's close box remove the selected type too and leave the dialog
// open; with nothing selected they do nothing.

#include <functional>

#include <QDialog>

class QListWidget;
class QPushButton;

namespace ospreon::console {

class CUnregisterTypeDlg : public QDialog
{
    Q_OBJECT

public:
    // `removeType` removes the type named; true when it did, so the entry goes.
    using RemoveType = std::function<bool(const QString& typeName)>;

    explicit CUnregisterTypeDlg(RemoveType removeType, QWidget* parent = nullptr);

    QListWidget* typeList() const { return m_types; }

    // The UnRegister step on the selected entry.
    void OnUnregister();
    // Esc and the close box.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void fillTypes();

    RemoveType m_removeType;
    QListWidget* m_types = nullptr;
};

} // namespace ospreon::console
