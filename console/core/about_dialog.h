#pragma once
// CAboutDlg: the About box: the moving logo, the product's name and version, and
// links to the project's pages, which open in the browser for ".htm" files.

#include <QDialog>

namespace ospreon::console {

class CAboutDlg : public QDialog
{
    Q_OBJECT

public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};

} // namespace ospreon::console
