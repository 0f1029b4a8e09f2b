#pragma once
// CSnapView: the settings window, the right pane of the main window. Until the
// property pages exist it is a pane of fixed width that names the monitor loaded
// into it and keeps the index of the page that would be active.

#include <QWidget>

class QLabel;

namespace ospreon::console {

class CSnapView : public QWidget
{
    Q_OBJECT

public:
    explicit CSnapView(QWidget* parent = nullptr);

    // The width of the page set; the frame lays its panes out around it.
    int sheetWidth() const;

    void showMonitor(const QString& name);
    QString shownMonitor() const;

    int activePageIndex() const { return m_activePage; }
    void setActivePage(int index) { m_activePage = index; }

private:
    QLabel* m_title;
    QLabel* m_name;
    int m_activePage = 0;
};

} // namespace ospreon::console
