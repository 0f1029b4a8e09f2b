#pragma once
// PropertySheet: pages as tabs, without buttons of its own. Selecting a tab leaves
// the page shown (its controls into its fields; a refused value keeps the user
// there) and activates the new one (its fields into its controls). Each page sits
// in a scroll area, so every row of it stays reachable however small the sheet is.

#include <vector>

#include <QWidget>

class QTabWidget;

namespace ospreon::ui {

class PropertyPage;

class PropertySheet : public QWidget
{
    Q_OBJECT

public:
    explicit PropertySheet(QWidget* parent = nullptr);

    // Adds `page` as the last tab; the sheet does not own it (a page lives as long
    // as whoever made it says) but shows it while it is added.
    void AddPage(PropertyPage* page);
    // Inserts `page` as tab `index`.
    void InsertPage(int index, PropertyPage* page);
    // Takes the page of tab `index` out of the sheet (it is hidden, not deleted).
    void RemovePage(int index);
    int GetPageCount() const { return static_cast<int>(m_pages.size()); }
    PropertyPage* GetPage(int index) const;
    int GetPageIndex(const PropertyPage* page) const;

    int GetActiveIndex() const;
    PropertyPage* GetActivePage() const { return GetPage(GetActiveIndex()); }
    // Selects tab `index` as a click on it would, activating its page.
    void SetActivePage(int index);

    QTabWidget* tabControl() const { return m_tabs; }

signals:
    void pageActivated(int index);

private:
    void onCurrentChanged(int index);

    QTabWidget* m_tabs;
    std::vector<PropertyPage*> m_pages;
    int m_current = -1;
    bool m_switching = false;
};

} // namespace ospreon::ui
