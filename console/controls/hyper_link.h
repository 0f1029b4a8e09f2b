#pragma once
// CHyperLink: a static text that acts as a link: drawn in the link colour and
// underlined, a pointing-hand cursor over it, reachable with Tab. A click, Enter
// or Space emits `activated` with its address; what opens it is the owner's choice.

#include <QLabel>
#include <QString>

namespace ospreon::controls {

class CHyperLink : public QLabel
{
    Q_OBJECT

public:
    CHyperLink(const QString& text, const QString& address, QWidget* parent = nullptr);

    QString address() const { return m_address; }

signals:
    void activated(const QString& address);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_address;
};

} // namespace ospreon::controls
