/*
 * Builds the name-only page for plug-in monitor types: one vertical column of label, name edit and
 * note. It exchanges only the name, and typeValues in the header adds nothing.
 */
#include "console/creation/wiz_udf.h"

#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "console/ui/page_form.h"

namespace ospreon::creation {

CWizUDF::CWizUDF(const QString& type, CreationHost& host, QWidget* parent)
    : CreationPage(QStringLiteral("each name must be unique"), type, 20, host, parent)
{
    setDuplicateMessage(
        QStringLiteral("This monitor name already exists, please enter a unique name"));
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(12);
    // Setting the font on the page carries Arial 12 to the label, edit and note the page then
    // holds.
    setFont(font);
    auto* note = new QLabel(
        QStringLiteral("this is later-on plugin,please set the detail setting after add."), this);
    note->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ui::LabelFor(nameEdit(), QStringLiteral("Give a monitor name:"), this));
    layout->addWidget(nameEdit());
    layout->addWidget(note);
    layout->addStretch();
}

void CWizUDF::DoDataExchange(ui::DataExchange& dx)
{
    exchangeName(dx);
}

} // namespace ospreon::creation
