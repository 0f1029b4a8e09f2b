#pragma once
// CUdfPage_Web: the type page of the web monitors: the page's URL, how to tell it
// is the right page (a string it contains, its size or the sum of its bytes), the
// site's credentials, and "Check", which fetches the page now and fills in its
// size and sum.

#include "console/settings/type_page.h"
#include "console/settings/type_settings.h"

class QLineEdit;
class QRadioButton;

namespace ospreon::settings {

class CUdfPage_Web : public SettingsTypePage<WebSettings>
{
    Q_OBJECT

public:
    explicit CUdfPage_Web(QWidget* parent = nullptr);

    std::optional<QString> parameter() const override { return m_fields.url; }

    void OnSetActive() override;
    // "Check": fetches the URL off the window's thread and shows the page.
    void OnCheck();

    QLineEdit* urlEdit() const { return m_url; }
    QLineEdit* sizeEdit() const { return m_size; }
    QLineEdit* flagEdit() const { return m_flag; }
    QLineEdit* sumEdit() const { return m_sum; }
    QRadioButton* choiceButton(int choice) const;

protected:
    void DoDataExchange(ui::DataExchange& dx) override;

private:
    void showChoice();

    QLineEdit* m_url;
    QRadioButton* m_byFlag;
    QRadioButton* m_bySize;
    QRadioButton* m_bySum;
    QLineEdit* m_size;
    QLineEdit* m_flag;
    QLineEdit* m_sum;
    QLineEdit* m_user;
    QLineEdit* m_password;
};

} // namespace ospreon::settings
