#pragma once
// Dialogs and pages described as data, the way resources describe them: a caption
// and controls in tab order, each with its fixed id, kind and caption. TemplateWidget
// makes the widgets in a simple form layout, gives every control its accessible
// name (its caption, or the text of the label before it) and lets code find a
// control by its id, so a page's logic is written against ids as the algorithms are.

#include <vector>

#include <QString>
#include <QWidget>

namespace ospreon::ui {

enum class ControlKind
{
    Label,     // static text
    Edit,      // one-line text field
    MultiEdit, // several lines
    Password,  // text field that hides what is typed
    Check,     // check box
    Radio,     // radio button; a Radio after a non-Radio starts a new group
    Button,    // push button
    Combo,     // drop-down list
    ComboEdit, // editable drop-down
    Spin,      // integer spin box
    Group,     // a framed group caption
    List,      // a list of texts
};

struct ControlSpec
{
    int id = 0; // the resource id; 0 for anonymous labels
    ControlKind kind = ControlKind::Label;
    QString caption;
};

struct DialogTemplate
{
    int id = 0;
    QString caption;
    std::vector<ControlSpec> controls;
};

class TemplateWidget : public QWidget
{
    Q_OBJECT

public:
    explicit TemplateWidget(const DialogTemplate& layout, QWidget* parent = nullptr);

    const DialogTemplate& layoutTemplate() const { return m_template; }
    QWidget* control(int id) const; // null for an unknown id
    template <class T> T* control(int id) const { return qobject_cast<T*>(control(id)); }

private:
    DialogTemplate m_template;
};

} // namespace ospreon::ui
