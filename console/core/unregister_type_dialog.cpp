/*
 * A dialog that lists the service's monitor types and removes the selected one through a callback
 * supplied by the caller. The list is refilled from client::MonitorTypes each time the program
 * shows the dialog. The UnRegister button tries the removal, and so do Esc and the close box
 * through reject. An entry leaves the list only when the callback reports success.
 */
#include "console/core/unregister_type_dialog.h"

#include <string>
#include <utility>
#include <vector>

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "service/client/service_client.h"

namespace ospreon::console {

CUnregisterTypeDlg::CUnregisterTypeDlg(RemoveType removeType, QWidget* parent)
    : QDialog(parent), m_removeType(std::move(removeType))
{
    setObjectName(QStringLiteral("dialog-182"));
    setWindowTitle(QStringLiteral("Select Monitor Type To Remove"));
    setAccessibleName(windowTitle());

    m_types = new QListWidget(this);
    m_types->setObjectName(QStringLiteral("list-1050"));
    m_types->setAccessibleName(QStringLiteral("Monitor types"));
    m_types->setSortingEnabled(true);
    m_types->setSelectionMode(QAbstractItemView::SingleSelection);

    auto* close = new QPushButton(QStringLiteral("&Close"), this);
    close->setObjectName(QStringLiteral("button-1"));
    close->setAccessibleName(QStringLiteral("Close"));
    // Enter closes the dialog; UnRegister is kept from becoming the default button when it has
    // focus.
    close->setDefault(true);
    auto* remove = new QPushButton(QStringLiteral("&UnRegister"), this);
    remove->setObjectName(QStringLiteral("button-2"));
    remove->setAccessibleName(QStringLiteral("UnRegister"));
    remove->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(remove, &QPushButton::clicked, this, &CUnregisterTypeDlg::OnUnregister);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(close);
    buttons->addWidget(remove);
    buttons->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_types, 1);
    layout->addLayout(buttons);
    resize(360, 220);
}

void CUnregisterTypeDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous shows come from the window system, such as restoring a minimised window. Only a
    // show by the program fetches the types again.
    if (!event->spontaneous())
        fillTypes();
}

void CUnregisterTypeDlg::fillTypes()
{
    m_types->clear();
    // A catalogue that cannot be read leaves the list empty.
    Result<std::vector<std::string>> types = client::MonitorTypes();
    if (!types)
        return;
    for (const std::string& type : *types)
        m_types->addItem(QString::fromStdString(type));
    if (m_types->count() > 0)
        m_types->setCurrentRow(0, QItemSelectionModel::NoUpdate);
}

void CUnregisterTypeDlg::OnUnregister()
{
    QListWidgetItem* selected = m_types->selectedItems().value(0);
    if (!selected)
        return;
    const QString typeName = selected->text();
    // Sorting moves rows, so the row is looked up from the item at the moment of removal. A
    // missing callback or a false result leaves the entry in place.
    if (m_removeType && m_removeType(typeName))
        delete m_types->takeItem(m_types->row(selected));
}

void CUnregisterTypeDlg::reject()
{
    // The removal button has the cancel role: the dialog stays open.
    OnUnregister();
}

} // namespace ospreon::console
