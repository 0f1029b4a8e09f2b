#pragma once
// The one way the console asks the user something: message boxes with exact text,
// caption, icon and buttons, and the file and folder dialogs. The console talks to
// the current Prompter; the program installs WidgetPrompter, tests install a
// recording double that answers from a script.

#include <optional>

#include <QString>

namespace ospreon::ui {

enum class MessageIcon
{
    None,
    Information,
    Warning,
    Error,
    Question
};
enum class MessageButtons
{
    Ok,
    OkCancel,
    YesNo,
    YesNoCancel,
    RetryCancel,
    AbortRetryIgnore
};
// The answers keep the framework's numbers (1 = OK ... 7 = No), so code that
// compares them reads as the algorithms are written.
enum class Answer
{
    Ok = 1,
    Cancel = 2,
    Abort = 3,
    Retry = 4,
    Ignore = 5,
    Yes = 6,
    No = 7
};

inline const QString kProgramCaption = QStringLiteral("Ospreon");

struct MessageRequest
{
    QString text;
    QString caption = kProgramCaption;
    MessageIcon icon = MessageIcon::None;
    MessageButtons buttons = MessageButtons::Ok;
    // Below the text, smaller: the details of what the text says (a cause, a remedy).
    QString informative = QString();
};

struct FileRequest
{
    enum class Mode
    {
        Open,
        Save
    };
    Mode mode = Mode::Open;
    QString title;  // empty: the toolkit's "Open" / "Save As"
    QString filter; // as the framework writes it: "Monitor Files|*.Mnt|All Files (*.*)|*.*|"
    QString defaultExtension; // without the dot; appended on save when the name has none
    QString defaultName;      // the name proposed in the dialog
    QString folder;           // the folder the dialog opens in; empty: the toolkit's choice
    bool overwritePrompt = false;
    bool hideReadOnly = false;
};

struct FolderRequest
{
    QString title;
    QString folder;
};

// A text shown whole in a modal viewer with a "&Close" button, `caption` its title.
struct TextRequest
{
    QString caption;
    QString text;
};

class Prompter
{
public:
    virtual ~Prompter() = default;
    virtual Answer message(const MessageRequest& request) = 0;
    // The chosen path, or nullopt when the user cancelled.
    virtual std::optional<QString> fileName(const FileRequest& request) = 0;
    virtual std::optional<QString> folderName(const FolderRequest& request) = 0;
    // Returns when the viewer is closed.
    virtual void showText(const TextRequest& request) = 0;
};

// The prompter in force: the one installed last, else a WidgetPrompter.
Prompter& CurrentPrompter();
// Installs `prompter` (not owned) until the returned guard ends; guards nest.
class ScopedPrompter
{
public:
    explicit ScopedPrompter(Prompter& prompter);
    ~ScopedPrompter();
    ScopedPrompter(const ScopedPrompter&) = delete;
    ScopedPrompter& operator=(const ScopedPrompter&) = delete;

private:
    Prompter* m_previous;
};

// Shorthand for CurrentPrompter().message(...).
Answer MessageBox(const QString& text, MessageIcon icon = MessageIcon::None,
                  MessageButtons buttons = MessageButtons::Ok,
                  const QString& caption = kProgramCaption);
// The same with details below the text.
Answer MessageBoxWithDetails(const QString& text, const QString& informative,
                             MessageIcon icon = MessageIcon::None);

// "Monitor Files|*.Mnt|All Files (*.*)|*.*|" -> "Monitor Files (*.Mnt);;All Files (*.*)":
// a description that already ends with its pattern in parentheses keeps it once.
QString QtFilterFromFramework(const QString& filter);

// Message boxes and dialogs on screen: QMessageBox and QFileDialog, parented to the
// active window, every button and field with its accessible name.
class WidgetPrompter : public Prompter
{
public:
    Answer message(const MessageRequest& request) override;
    std::optional<QString> fileName(const FileRequest& request) override;
    std::optional<QString> folderName(const FolderRequest& request) override;
    void showText(const TextRequest& request) override;
};

} // namespace ospreon::ui
