/*
 * Shows PropertyPages as tabs, each wrapped in a scroll area, and drives their activation hooks.
 * m_pages mirrors the tab order, and m_current is the page last activated. onCurrentChanged asks
 * the leaving page's OnKillActive before calling the new page's OnSetActive. m_switching silences
 * the tab widget's own signals while tabs are inserted, removed or forced back.
 */
#include "console/ui/property_sheet.h"

#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

#include "console/ui/command_router.h"
#include "console/ui/property_page.h"

namespace ospreon::ui {

PropertySheet::PropertySheet(QWidget* parent) : QWidget(parent), m_tabs(new QTabWidget(this))
{
    m_tabs->setAccessibleName(tr("Pages"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tabs);
    connect(m_tabs, &QTabWidget::currentChanged, this, &PropertySheet::onCurrentChanged);
}

void PropertySheet::AddPage(PropertyPage* page)
{
    InsertPage(GetPageCount(), page);
}

void PropertySheet::InsertPage(int index, PropertyPage* page)
{
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setAccessibleName(PlainText(page->caption()));
    scroll->setWidget(page);
    page->show();
    // Signals from the insertion are ignored; any change of the current tab is handled below, once
    // both lists agree.
    m_switching = true;
    m_pages.insert(m_pages.begin() + index, page);
    m_tabs->insertTab(index, scroll, page->caption());
    m_switching = false;
    if (m_tabs->currentIndex() != m_current)
        onCurrentChanged(m_tabs->currentIndex());
}

void PropertySheet::RemovePage(int index)
{
    PropertyPage* page = GetPage(index);
    if (!page)
        return;
    auto* scroll = static_cast<QScrollArea*>(m_tabs->widget(index));
    m_switching = true;
    m_pages.erase(m_pages.begin() + index);
    m_tabs->removeTab(index);
    m_switching = false;
    // The page goes back to its owner, out of sight; the scroll area goes.
    page->hide();
    (void)scroll->takeWidget();
    page->setParent(nullptr);
    delete scroll;
    // With m_current cleared, the tab now current is activated without asking any page to leave.
    m_current = -1;
    if (m_tabs->currentIndex() >= 0)
        onCurrentChanged(m_tabs->currentIndex());
}

PropertyPage* PropertySheet::GetPage(int index) const
{
    if (index < 0 || index >= GetPageCount())
        return nullptr;
    return m_pages[static_cast<size_t>(index)];
}

int PropertySheet::GetPageIndex(const PropertyPage* page) const
{
    for (int i = 0; i < GetPageCount(); ++i) {
        if (m_pages[static_cast<size_t>(i)] == page)
            return i;
    }
    return -1;
}

int PropertySheet::GetActiveIndex() const
{
    return m_tabs->currentIndex();
}

void PropertySheet::SetActivePage(int index)
{
    if (index < 0 || index >= GetPageCount())
        return;
    // When the tab is already current but its page was never activated, setCurrentIndex would emit
    // nothing, so the activation runs directly.
    if (index == m_tabs->currentIndex() && index != m_current)
        onCurrentChanged(index);
    else
        m_tabs->setCurrentIndex(index);
}

void PropertySheet::onCurrentChanged(int index)
{
    if (m_switching || index == m_current)
        return;
    if (PropertyPage* leaving = GetPage(m_current); leaving && !leaving->OnKillActive()) {
        // A value the page refuses keeps the user on it.
        m_switching = true;
        m_tabs->setCurrentIndex(m_current);
        m_switching = false;
        return;
    }
    m_current = index;
    if (PropertyPage* page = GetPage(index)) {
        page->OnSetActive();
        emit pageActivated(index);
    }
}

} // namespace ospreon::ui
