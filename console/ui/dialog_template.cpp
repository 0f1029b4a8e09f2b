/*
 * Builds a page's widgets from a DialogTemplate and finds them again by id. MakeControl turns each
 * ControlSpec into one unparented widget of its kind. The constructor then walks the specs in
 * order: it holds a label back until it sees whether a field follows, puts consecutive radio
 * buttons in one group, and switches to a new form layout inside each Group box. Each control with
 * a nonzero id gets the object name "control-<id>", which control(id) looks up later; with
 * duplicate ids only one of those controls is reachable.
 */
#include "console/ui/dialog_template.h"

#include "console/ui/command_router.h"

#include <limits>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace ospreon::ui {

namespace {

// Controls that take input and so are named by the label before them.
bool IsField(ControlKind kind)
{
    // Labels, check boxes, radio buttons, push buttons and groups carry their own caption, so only
    // these kinds take their name from a label before them.
    switch (kind) {
    case ControlKind::Edit:
    case ControlKind::MultiEdit:
    case ControlKind::Password:
    case ControlKind::Combo:
    case ControlKind::ComboEdit:
    case ControlKind::Spin:
    case ControlKind::List:
        return true;
    default:
        return false;
    }
}

QWidget* MakeControl(const ControlSpec& spec)
{
    switch (spec.kind) {
    case ControlKind::Label:
        return new QLabel(spec.caption);
    case ControlKind::Edit:
        return new QLineEdit;
    case ControlKind::MultiEdit:
        return new QPlainTextEdit;
    case ControlKind::Password: {
        auto* edit = new QLineEdit;
        edit->setEchoMode(QLineEdit::Password);
        return edit;
    }
    case ControlKind::Check:
        return new QCheckBox(spec.caption);
    case ControlKind::Radio:
        return new QRadioButton(spec.caption);
    case ControlKind::Button:
        return new QPushButton(spec.caption);
    case ControlKind::Combo:
        return new QComboBox;
    case ControlKind::ComboEdit: {
        auto* combo = new QComboBox;
        combo->setEditable(true);
        return combo;
    }
    case ControlKind::Spin: {
        auto* spin = new QSpinBox;
        // Opened to the full int range, so the box accepts any value an int field holds.
        spin->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
        return spin;
    }
    case ControlKind::Group:
        return new QGroupBox(spec.caption);
    case ControlKind::List:
        return new QListWidget;
    }
    // Reached only for a kind outside the enum; a plain empty widget keeps the caller from ever
    // receiving null.
    return new QWidget;
}

} // namespace

// Rows in the template's order: a label followed by a field makes one row (the
// label is the field's buddy and names it); any other control takes a row of its
// own. A Group frames the controls after it, up to the next Group.
TemplateWidget::TemplateWidget(const DialogTemplate& layout, QWidget* parent)
    : QWidget(parent), m_template(layout)
{
    setWindowTitle(layout.caption);
    setAccessibleName(PlainText(layout.caption));
    auto* outer = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    outer->addLayout(form);

    // radios stays non-null only across an unbroken run of Radio specs, so each run becomes one
    // exclusive QButtonGroup; any other spec, even a label, ends the run.
    QButtonGroup* radios = nullptr;
    QLabel* pendingLabel = nullptr;
    for (const ControlSpec& spec : layout.controls) {
        QWidget* control = MakeControl(spec);
        if (spec.id != 0) {
            control->setObjectName(QStringLiteral("control-%1").arg(spec.id));
        }
        if (spec.kind == ControlKind::Radio) {
            if (!radios) {
                radios = new QButtonGroup(this);
            }
            // The cast holds because MakeControl returns a QRadioButton for every Radio spec.
            radios->addButton(static_cast<QRadioButton*>(control));
        } else {
            radios = nullptr;
        }

        // Example: Label "&Port" followed by Edit id 12 makes one row; the edit is named "Port"
        // and the label's mnemonic moves the focus to it.
        if (pendingLabel && IsField(spec.kind)) {
            control->setAccessibleName(PlainText(pendingLabel->text()));
            pendingLabel->setBuddy(control);
            form->addRow(pendingLabel, control);
            pendingLabel = nullptr;
            continue;
        }
        if (pendingLabel) {
            // Not a field's label: its "&" marks are no mnemonic.
            pendingLabel->setText(PlainText(pendingLabel->text()));
            form->addRow(pendingLabel);
            pendingLabel = nullptr;
        }
        if (spec.kind == ControlKind::Label) {
            pendingLabel = static_cast<QLabel*>(control);
            continue;
        }
        // Fields were already named by their label above; other controls speak their own caption
        // without mnemonic marks.
        if (!IsField(spec.kind)) {
            control->setAccessibleName(PlainText(spec.caption));
        }
        // From here on, rows go into the group's own form, so everything up to the next Group sits
        // inside this frame. The outer form keeps only what came before the first Group.
        if (spec.kind == ControlKind::Group) {
            form = new QFormLayout(control);
            outer->addWidget(control);
            continue;
        }
        form->addRow(control);
    }
    // A label that ends the template has no field after it and becomes a plain row.
    if (pendingLabel) {
        pendingLabel->setText(PlainText(pendingLabel->text()));
        form->addRow(pendingLabel);
    }
    // The stretch pushes the rows and groups to the top when the widget is taller than they need.
    outer->addStretch();
}

QWidget* TemplateWidget::control(int id) const
{
    // Anonymous controls get no object name, so id 0 is answered with null without a search.
    if (id == 0) {
        return nullptr;
    }
    // findChild searches all descendants, so controls inside Group boxes are found too.
    return findChild<QWidget*>(QStringLiteral("control-%1").arg(id));
}

} // namespace ospreon::ui
