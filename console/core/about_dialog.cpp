/*
 * Builds the About box: the logo on the left; the name, the version and a grid of support links on
 * the right; an OK button below; and a layout that fixes the dialog's size. Each link shows its
 * address shortened and opens the full address in the browser when activated.
 */
#include "console/core/about_dialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "console/controls/animated_logo.h"
#include "console/controls/hyper_link.h"
#include "console/core/ospreon_app.h"
#include "web/open_in_browser.h"

namespace ospreon::console {

namespace {

controls::CHyperLink* Link(const char* address, const char* id, QWidget* parent)
{
    QString text = QString::fromLatin1(address);
    text.remove(QStringLiteral("https://"));
    if (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    auto* link = new controls::CHyperLink(text, QString::fromLatin1(address), parent);
    link->setObjectName(QLatin1String(id));
    QObject::connect(link, &controls::CHyperLink::activated, link,
                     [](const QString& target) { (void)web::OpenInBrowser(target.toStdString()); });
    return link;
}

} // namespace

CAboutDlg::CAboutDlg(QWidget* parent)
    // A box of fixed size: a title and a close button, nothing to minimize or maximize.
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setWindowTitle(QStringLiteral("About Ospreon (2000/12/12)"));
    setObjectName(QStringLiteral("dialog-100"));

    auto* logo = new controls::CAnimatedLogo(2, this);
    logo->setObjectName(QStringLiteral("logo-1054"));

    auto* name = new QLabel(QStringLiteral("Ospreon"), this);
    QFont large = name->font();
    // The name is bold, at 1.6 times the dialog's font size.
    large.setPointSizeF(large.pointSizeF() * 1.6);
    large.setBold(true);
    name->setFont(large);
    auto* version = new QLabel(QStringLiteral("Version 2.0.0"), this);

    auto* links = new QGridLayout;
    links->setHorizontalSpacing(12);
    links->addWidget(new QLabel(QStringLiteral("Product support:"), this), 0, 0);
    links->addWidget(Link(kHomePage, "link-1000", this), 0, 1);
    links->addWidget(new QLabel(QStringLiteral("Technique support:"), this), 1, 0);
    links->addWidget(Link(kHomePage, "link-1002", this), 1, 1);
    // Column 1 takes the extra width, so the links line up at the left after their labels.
    links->setColumnStretch(1, 1);

    auto* text = new QVBoxLayout;
    text->setSpacing(4);
    text->addWidget(name);
    text->addWidget(version);
    text->addSpacing(10);
    text->addLayout(links);

    auto* top = new QHBoxLayout;
    top->setSpacing(18);
    top->addWidget(logo, 0, Qt::AlignTop);
    // Only the text column stretches; the logo keeps its own width and sits at the top.
    top->addLayout(text, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setText(QStringLiteral("OK"));
    // Enter closes the box, also from a link: the links open on Space or a click.
    ok->setDefault(true);
    ok->setFocus();
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 18, 18, 12);
    layout->setSpacing(14);
    layout->addLayout(top);
    layout->addWidget(buttons);
    // SetFixedSize makes the dialog take the layout's size hint and stops it being resized, in
    // keeping with the fixed-size window hint.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

} // namespace ospreon::console
