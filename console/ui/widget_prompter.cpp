/*
 * Carries out the console's prompts with Qt widgets, each shown modally over the active window:
 * message boxes built from a list of button and answer pairs that also maps the click back, Qt's
 * own file and folder dialogs, and a plain-text viewer. A cancelled or closed dialog yields
 * nullopt or, for a message, the answer ClosedAnswer picks.
 */
#include "console/ui/command_router.h"
#include "console/ui/prompter.h"

#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QTextBrowser>
#include <QTextDocument>
#include <QVBoxLayout>

namespace ospreon::ui {

namespace {

// None, and any value outside the listed ones, shows no icon.
QMessageBox::Icon QtIcon(MessageIcon icon)
{
    switch (icon) {
    case MessageIcon::Information:
        return QMessageBox::Information;
    case MessageIcon::Warning:
        return QMessageBox::Warning;
    case MessageIcon::Error:
        return QMessageBox::Critical;
    case MessageIcon::Question:
        return QMessageBox::Question;
    case MessageIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// A standard button and the Answer it returns; message() uses one list both to build the box and
// to map the click back.
struct ButtonAnswer
{
    QMessageBox::StandardButton button;
    Answer answer;
};

// The buttons in the order they are offered; the first is the default.
std::vector<ButtonAnswer> QtButtons(MessageButtons buttons)
{
    switch (buttons) {
    case MessageButtons::Ok:
        return {{QMessageBox::Ok, Answer::Ok}};
    case MessageButtons::OkCancel:
        return {{QMessageBox::Ok, Answer::Ok}, {QMessageBox::Cancel, Answer::Cancel}};
    case MessageButtons::YesNo:
        return {{QMessageBox::Yes, Answer::Yes}, {QMessageBox::No, Answer::No}};
    case MessageButtons::YesNoCancel:
        return {{QMessageBox::Yes, Answer::Yes},
                {QMessageBox::No, Answer::No},
                {QMessageBox::Cancel, Answer::Cancel}};
    case MessageButtons::RetryCancel:
        return {{QMessageBox::Retry, Answer::Retry}, {QMessageBox::Cancel, Answer::Cancel}};
    case MessageButtons::AbortRetryIgnore:
        return {{QMessageBox::Abort, Answer::Abort},
                {QMessageBox::Retry, Answer::Retry},
                {QMessageBox::Ignore, Answer::Ignore}};
    }
    // Reached only by a value outside the listed sets; every path returns at least one pair, so
    // callers may use front().
    return {{QMessageBox::Ok, Answer::Ok}};
}

// What a box closed without a button (Escape, the window's close) answers:
// Cancel where offered, else No, else the only or first button.
Answer ClosedAnswer(const std::vector<ButtonAnswer>& offered)
{
    // Cancel is sought before No: YesNoCancel closes as Cancel, YesNo as No, AbortRetryIgnore as
    // Abort.
    for (Answer wanted : {Answer::Cancel, Answer::No}) {
        for (const ButtonAnswer& b : offered) {
            if (b.answer == wanted) {
                return wanted;
            }
        }
    }
    return offered.front().answer;
}

} // namespace

Answer WidgetPrompter::message(const MessageRequest& request)
{
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(request.caption);
    box.setText(request.text);
    // Plain text, so the main text is never parsed as markup.
    box.setTextFormat(Qt::PlainText);
    box.setIcon(QtIcon(request.icon));
    box.setAccessibleName(request.caption);
    box.setAccessibleDescription(request.text);
    if (!request.informative.isEmpty()) {
        // A reason may hold "<": shown as it is, never taken for markup.
        box.setInformativeText(
            Qt::mightBeRichText(request.informative)
                ? QStringLiteral("<p>%1</p>").arg(request.informative.toHtmlEscaped())
                : request.informative);
        // So a screen reader hears the reason along with the main text.
        box.setAccessibleDescription(request.text + QLatin1Char(' ') + request.informative);
    }

    const std::vector<ButtonAnswer> offered = QtButtons(request.buttons);
    QMessageBox::StandardButtons buttons;
    for (const ButtonAnswer& b : offered) {
        buttons |= b.button;
    }
    box.setStandardButtons(buttons);
    // Enter picks the first offered button: Ok, Yes, Retry or Abort.
    box.setDefaultButton(offered.front().button);
    for (const ButtonAnswer& b : offered) {
        QAbstractButton* widget = box.button(b.button);
        widget->setAccessibleName(PlainText(widget->text()));
    }

    box.exec();
    // With no button recorded as clicked, standardButton gives NoButton, which matches no pair, so
    // ClosedAnswer decides.
    const QMessageBox::StandardButton clicked = box.standardButton(box.clickedButton());
    for (const ButtonAnswer& b : offered) {
        if (b.button == clicked) {
            return b.answer;
        }
    }
    return ClosedAnswer(offered);
}

std::optional<QString> WidgetPrompter::fileName(const FileRequest& request)
{
    QFileDialog dialog(QApplication::activeWindow());
    // Qt's own dialog on every desktop: the same fields, names and behaviour everywhere.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    const bool save = request.mode == FileRequest::Mode::Save;
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Save takes a name that need not exist yet; Open takes only an existing file.
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!request.title.isEmpty()) {
        dialog.setWindowTitle(request.title);
    }
    if (!request.folder.isEmpty()) {
        dialog.setDirectory(request.folder);
    }
    const QString filter = QtFilterFromFramework(request.filter);
    if (!filter.isEmpty()) {
        dialog.setNameFilter(filter);
    }
    // Set even when empty; Qt appends a non-empty suffix to a typed name that lacks one.
    dialog.setDefaultSuffix(request.defaultExtension);
    if (!request.defaultName.isEmpty()) {
        dialog.selectFile(request.defaultName);
    }
    // Inverted: overwritePrompt true leaves Qt's overwrite confirmation on.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.overwritePrompt);
    // hideReadOnly: Qt's dialog has no "open as read-only" box to hide.
    dialog.setAccessibleName(dialog.windowTitle());

    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    const QStringList chosen = dialog.selectedFiles();
    // Accepted with nothing selected still counts as no choice; of several files, only the first
    // is returned.
    if (chosen.isEmpty()) {
        return std::nullopt;
    }
    return chosen.front();
}

std::optional<QString> WidgetPrompter::folderName(const FolderRequest& request)
{
    const QString chosen = QFileDialog::getExistingDirectory(
        QApplication::activeWindow(), request.title, request.folder,
        QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    // Cancel returns an empty string, so an empty result means no folder.
    if (chosen.isEmpty()) {
        return std::nullopt;
    }
    return chosen;
}

void WidgetPrompter::showText(const TextRequest& request)
{
    QDialog viewer(QApplication::activeWindow());
    viewer.setWindowTitle(request.caption);
    viewer.setAccessibleName(request.caption);
    // Children of `viewer`, so they go with it when the function returns.
    auto* text = new QTextBrowser(&viewer);
    text->setPlainText(request.text);
    text->setAccessibleName(QStringLiteral("Content"));
    auto* close = new QPushButton(QStringLiteral("&Close"), &viewer);
    close->setAccessibleName(QStringLiteral("Close"));
    // Enter closes the viewer.
    close->setDefault(true);
    QObject::connect(close, &QPushButton::clicked, &viewer, &QDialog::accept);
    auto* layout = new QVBoxLayout(&viewer);
    layout->addWidget(text);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(close);
    layout->addLayout(buttons);
    viewer.resize(640, 480);
    viewer.exec();
}

} // namespace ospreon::ui
