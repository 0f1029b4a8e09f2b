/*
 * Builds the Notification page: the mode radio buttons, the e-mail rows, three pager rows and the
 * alarm sound group. The page's NotifySettings holds the values. DoDataExchange moves them between
 * the controls and the fields, ExchangeWithRecord moves them between the fields and the record,
 * and OnSetActive redraws the controls from the fields. The mode and the sound file reach the
 * fields at once, from toggle and text-change signals, without waiting for an exchange.
 */
#include "console/settings/notify_page.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "console/ui/page_form.h"
#include "console/ui/prompter.h"
#include "console/ui/wait_cursor.h"
#include "platform/os/sound.h"

namespace ospreon::settings {

namespace {

const char kVoiceFilter[] = "Voice Files|*.mid;*.wav;*.ra;*.mp3|All Files (*.*)|*.*|";

} // namespace

CUdfPage_Notify::CUdfPage_Notify(QWidget* parent)
    : ui::PropertyPage(QStringLiteral("Notification"), parent),
      m_byEmail(new QRadioButton(QStringLiteral("By &Email"), this)),
      m_byPager(new QRadioButton(QStringLiteral("By Pager Or &Phone"), this)),
      m_email(new QLineEdit(this)), m_server(new QLineEdit(this)), m_subject(new QLineEdit(this)),
      m_sound(new QLineEdit(this))
{
    // The edits cap typing at the same limits that DoDataExchange checks with DDV_MaxChars.
    m_server->setMaxLength(NotifySettings::kMailServerLimit);
    m_subject->setMaxLength(NotifySettings::kSubjectLimit);
    ui::NameControl(m_byEmail, m_byEmail->text());
    ui::NameControl(m_byPager, m_byPager->text());

    auto* mail = new QGridLayout;
    ui::AddLabelledRow(mail, 0, m_email, QStringLiteral("Email Address:"), this);
    ui::AddLabelledRow(mail, 1, m_server, QStringLiteral("SMTP Server:"), this);
    ui::AddLabelledRow(mail, 2, m_subject, QStringLiteral("Subject:"), this);
    mail->setColumnStretch(1, 1);

    auto* pager = new QGridLayout;
    pager->addWidget(new QLabel(QStringLiteral("Call Number:"), this), 0, 0);
    pager->addWidget(new QLabel(QStringLiteral("Short Message:"), this), 0, 1);
    // Three rows, one for each entry of m_calls, m_messages and PagerRows; grid row 0 holds the
    // headings, so the edits start at row 1.
    for (int row = 0; row < 3; ++row) {
        m_calls[row] = new QLineEdit(this);
        m_messages[row] = new QLineEdit(this);
        ui::NameControl(m_calls[row], QStringLiteral("Call Number %1").arg(row + 1));
        ui::NameControl(m_messages[row], QStringLiteral("Short Message %1").arg(row + 1));
        pager->addWidget(m_calls[row], row + 1, 0);
        pager->addWidget(m_messages[row], row + 1, 1);
    }
    // The message column gets three fifths of the extra width and the number column two fifths.
    pager->setColumnStretch(0, 2);
    pager->setColumnStretch(1, 3);

    // MakeGroup fills soundGrid with the group's layout, so soundGrid can be used only after that
    // call.
    QGridLayout* soundGrid = nullptr;
    QGroupBox* sound = ui::MakeGroup(QStringLiteral("Alarm Sound"), this, soundGrid);
    auto* preview = new QPushButton(QStringLiteral("&Preview"), sound);
    auto* select = new QPushButton(QStringLiteral("&Select File"), sound);
    ui::NameControl(m_sound, QStringLiteral("Alarm sound file"));
    // Reparented into the group box so the edit sits inside its frame with the two buttons.
    m_sound->setParent(sound);
    // The edit spans all three columns; the buttons take columns 1 and 2 of the next row, and the
    // stretch on column 0 pushes them right.
    soundGrid->addWidget(m_sound, 0, 0, 1, 3);
    soundGrid->addWidget(preview, 1, 1);
    soundGrid->addWidget(select, 1, 2);
    soundGrid->setColumnStretch(0, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_byEmail);
    layout->addLayout(mail);
    layout->addSpacing(6);
    layout->addWidget(m_byPager);
    layout->addLayout(pager);
    layout->addSpacing(6);
    layout->addWidget(sound);
    layout->addStretch();
    layout->addLayout(makePageButtons(QStringLiteral("&Test Notify")));

    // Toggled, not clicked: a screen reader's action toggles a button without a click.
    connect(m_byEmail, &QRadioButton::toggled, this, [this](bool on) {
        // The button switched off sends false and is ignored, so one change of mode calls
        // OnModeClicked once.
        if (on)
            OnModeClicked(NotifySettings::Email);
    });
    connect(m_byPager, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            OnModeClicked(NotifySettings::Pager);
    });
    // Every change of the edit, including one made by ChooseFileInto, reaches the field at once,
    // so a save or OnSetActive sees it without an exchange.
    connect(m_sound, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_fields.soundFile = text; });
    connect(preview, &QPushButton::clicked, this, [this] { OnPreview(); });
    connect(select, &QPushButton::clicked, this, [this] { OnSelectFile(); });
    watchEdits(this);
}

void CUdfPage_Notify::DoDataExchange(ui::DataExchange& dx)
{
    ui::DDX_Text(dx, m_email, m_fields.email);
    // Each call pairs one control with one field; each DDV_MaxChars follows its DDX_Text, so it
    // checks the value just exchanged.
    ui::DDX_Text(dx, m_calls[0], m_fields.pager[0].number);
    ui::DDX_Text(dx, m_messages[0], m_fields.pager[0].message);
    ui::DDX_Text(dx, m_server, m_fields.mailServer);
    ui::DDV_MaxChars(dx, m_server, m_fields.mailServer, NotifySettings::kMailServerLimit);
    ui::DDX_Text(dx, m_subject, m_fields.subject);
    ui::DDV_MaxChars(dx, m_subject, m_fields.subject, NotifySettings::kSubjectLimit);
    ui::DDX_Text(dx, m_sound, m_fields.soundFile);
    ui::DDX_Text(dx, m_messages[1], m_fields.pager[1].message);
    ui::DDX_Text(dx, m_messages[2], m_fields.pager[2].message);
    ui::DDX_Text(dx, m_calls[1], m_fields.pager[1].number);
    ui::DDX_Text(dx, m_calls[2], m_fields.pager[2].number);
}

bool CUdfPage_Notify::ExchangeWithRecord(IUser* record, bool save, RecordFaults* faults)
{
    // Loading reports only its own result; saving needs a fault list, so a local one is used and
    // dropped when the caller gives none.
    if (!save)
        return m_fields.load(record);
    RecordFaults local;
    return m_fields.save(record, faults ? *faults : local);
}

void CUdfPage_Notify::OnSetActive()
{
    // In the wizard this page offers only Back and Next.
    if (wizardMode())
        SetWizardButtons(ui::WizardBack | ui::WizardNext);
    // Any mode other than Pager shows as e-mail.
    QRadioButton* mode = m_fields.mode == NotifySettings::Pager ? m_byPager : m_byEmail;
    {
        // The page shows its field; no toggle signal is an edit here.
        const QSignalBlocker email(m_byEmail), pager(m_byPager);
        mode->setChecked(true);
    }
    // The base step runs after the radio is set and before UpdateData(false) writes the fields
    // into the edits.
    ui::PropertyPage::OnSetActive();
    (void)UpdateData(false);
    // Set again after the exchange; the textChanged handler writes the same text back, so the
    // field is unchanged.
    m_sound->setText(m_fields.soundFile);
}

void CUdfPage_Notify::OnModeClicked(int mode)
{
    // The button's state is read rather than assumed: if the named button is not checked, 1 - mode
    // picks the other one, e.g. Email 0 gives Pager 1.
    const bool checked =
        mode == NotifySettings::Email ? m_byEmail->isChecked() : m_byPager->isChecked();
    m_fields.mode = checked ? mode : 1 - mode;
    // Redraws the page from the fields, with the radios' signals blocked, so this does not call
    // back into OnModeClicked.
    OnSetActive();
}

void CUdfPage_Notify::OnSelectFile()
{
    // The edit's change puts the name into the field.
    (void)ChooseFileInto(m_sound, QString::fromLatin1(kVoiceFilter));
}

void CUdfPage_Notify::OnPreview()
{
    const QString file = m_sound->text();
    // Nothing plays for an empty name.
    if (file.isEmpty())
        return;
    // The wait cursor stays while PlaySoundFile runs and goes when wait leaves scope.
    ui::WaitCursor wait;
    // A file the player cannot play gives the default sound instead.
    if (!os::PlaySoundFile(file.toStdString(), os::SoundWait::ToEnd))
        os::Beep();
}

} // namespace ospreon::settings
