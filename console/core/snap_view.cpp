/*
 * A right-hand pane with a bold title above a selectable, word-wrapping label naming the monitor,
 * both held to the top by a stretch. The name label's text is the only copy of the name:
 * showMonitor writes it and shownMonitor reads it back.
 */
#include "console/core/snap_view.h"

#include <QLabel>
#include <QVBoxLayout>

namespace ospreon::console {

namespace {

constexpr int kSheetWidth = 380;

} // namespace

CSnapView::CSnapView(QWidget* parent)
    : QWidget(parent), m_title(new QLabel(tr("Monitor settings"), this)), m_name(new QLabel(this))
{
    setAccessibleName(tr("Settings window"));
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_name->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_name->setWordWrap(true);
    m_name->setAccessibleName(tr("Monitor"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_title);
    layout->addWidget(m_name);
    layout->addStretch();
    setMinimumWidth(10);
}

// A constant, whatever size the pane actually has.
int CSnapView::sheetWidth() const
{
    return kSheetWidth;
}

void CSnapView::showMonitor(const QString& name)
{
    m_name->setText(name);
}

QString CSnapView::shownMonitor() const
{
    return m_name->text();
}

} // namespace ospreon::console
