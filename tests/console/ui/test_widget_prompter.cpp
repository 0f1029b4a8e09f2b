// The on-screen prompter, driven offscreen: a timer finds the dialog among the
// top-level widgets, reads it and answers it as a user would.

#include <gtest/gtest.h>

#include <functional>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "console/ui/prompter.h"
#include "tests/support/qt_print.h"
#include "tests/support/temp_home.h"

namespace ospreon::ui {
namespace {

// Calls `act` with the first visible top-level T once one shows up.
template <class T> void WhenShown(std::function<void(T*)> act)
{
    // The timer has no parent and deletes itself through deleteLater after acting. It keeps firing
    // inside the modal dialog's own event loop, which starts only after WhenShown returns.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        // Polling is needed because the dialog appears only within the blocking prompter call made
        // after this setup.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* found = qobject_cast<T*>(widget);
            if (found && found->isVisible()) {
                // Stopping before act keeps a second timeout from running act again while the
                // click or reject is still being handled.
                timer->stop();
                timer->deleteLater();
                act(found);
                return;
            }
        }
    });
    // Every 10 ms until a matching visible widget is found.
    timer->start(10);
}

// With no RecordingPrompter alive, the prompter in force is the on-screen WidgetPrompter.
TEST(WidgetPrompter, IsInForceWhenNoneIsInstalled)
{
    EXPECT_NE(dynamic_cast<WidgetPrompter*>(&CurrentPrompter()), nullptr);
}

// Each case maps a framework icon and button set to a QMessageBox icon and standard buttons. It
// then clicks one button, or rejects the box, and checks the Answer. In the Question case,
// rejecting a Yes/No box gives No.
TEST(WidgetPrompter, MessageBoxShowsTheRequestAndAnswersTheClickedButton)
{
    const struct
    {
        MessageIcon icon;
        MessageButtons buttons;
        QMessageBox::Icon qtIcon;
        QMessageBox::StandardButtons qtButtons;
        QMessageBox::StandardButton first;
        QMessageBox::StandardButton click; // NoButton: closed with Escape
        Answer answer;
    } cases[] = {
        {MessageIcon::None, MessageButtons::Ok, QMessageBox::NoIcon, QMessageBox::Ok,
         QMessageBox::Ok, QMessageBox::Ok, Answer::Ok},
        {MessageIcon::Information, MessageButtons::OkCancel, QMessageBox::Information,
         QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok, QMessageBox::Cancel,
         Answer::Cancel},
        {MessageIcon::Warning, MessageButtons::YesNoCancel, QMessageBox::Warning,
         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes,
         QMessageBox::No, Answer::No},
        {MessageIcon::Question, MessageButtons::YesNo, QMessageBox::Question,
         QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, QMessageBox::NoButton, Answer::No},
        {MessageIcon::Error, MessageButtons::RetryCancel, QMessageBox::Critical,
         QMessageBox::Retry | QMessageBox::Cancel, QMessageBox::Retry, QMessageBox::Retry,
         Answer::Retry},
        {MessageIcon::Error, MessageButtons::AbortRetryIgnore, QMessageBox::Critical,
         QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore, QMessageBox::Abort,
         QMessageBox::Ignore, Answer::Ignore},
    };
    for (const auto& c : cases) {
        // Cases are told apart in failures by their button set as a number.
        SCOPED_TRACE(static_cast<int>(c.buttons));
        QString title, text, firstButtonName;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
        // Everything is captured inside the callback, because the box no longer exists once
        // message returns.
        WhenShown<QMessageBox>([&](QMessageBox* box) {
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            buttons = box->standardButtons();
            QAbstractButton* first = box->defaultButton();
            defaultButton = box->standardButton(first);
            // The accessible name is read because the visible button text may carry an & mnemonic
            // mark.
            firstButtonName = first ? first->accessibleName() : QString();
            if (c.click == QMessageBox::NoButton)
                box->reject();
            else
                box->button(c.click)->click();
        });
        // message blocks in the dialog's event loop until the timer callback answers it.
        WidgetPrompter prompter;
        const Answer answer =
            prompter.message({"Some components are not registered!", "Ospreon", c.icon, c.buttons});
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(title, "Ospreon");
        EXPECT_EQ(text, "Some components are not registered!");
        EXPECT_EQ(icon, c.qtIcon);
        EXPECT_EQ(buttons, c.qtButtons);
        // The first button is the default and is named without its mnemonic mark.
        EXPECT_EQ(defaultButton, c.first);
        EXPECT_FALSE(firstButtonName.isEmpty());
        EXPECT_FALSE(firstButtonName.contains('&')) << firstButtonName.toStdString();
    }
}

// In Save mode, accepting the dialog with the pre-filled name "backup" returns "backup.Mnt" in the
// given folder. The framework filter reaches the dialog as two Qt name filters.
TEST(WidgetPrompter, SaveDialogTakesTheFilterAndAppendsTheDefaultExtension)
{
    test::TempDir dir;
    const QString folder = QString::fromStdString(dir.path().string());
    QStringList filters;
    QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
    WhenShown<QFileDialog>([&](QFileDialog* dialog) {
        filters = dialog->nameFilters();
        mode = dialog->acceptMode();
        static_cast<QDialog*>(dialog)->accept(); // as the Save button does
    });
    FileRequest request;
    request.mode = FileRequest::Mode::Save;
    request.filter = "Monitor Files|*.Mnt|All Files (*.*)|*.*|";
    request.defaultExtension = "Mnt";
    request.defaultName = "backup";
    request.folder = folder;
    request.overwritePrompt = true;
    const std::optional<QString> chosen = WidgetPrompter().fileName(request);
    EXPECT_EQ(chosen, QDir(folder).filePath("backup.Mnt"));
    EXPECT_EQ(filters, QStringList({"Monitor Files (*.Mnt)", "All Files (*.*)"}));
    EXPECT_EQ(mode, QFileDialog::AcceptSave);

    // Rejecting the dialog gives nullopt; here the same request is reused in Open mode.
    WhenShown<QFileDialog>([](QFileDialog* dialog) { dialog->reject(); });
    request.mode = FileRequest::Mode::Open;
    EXPECT_EQ(WidgetPrompter().fileName(request), std::nullopt);
}

} // namespace
} // namespace ospreon::ui
