/*
 * Gives a label link behaviour. The constructor sets the cursor, Tab focus, tooltip, accessible
 * texts, link colour and underline once. The event handlers turn a left click released inside the
 * label, or Return, Enter or Space, into `activated` with the stored address, and pass any other
 * release or key on to QLabel.
 */
#include "console/controls/hyper_link.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

namespace ospreon::controls {

CHyperLink::CHyperLink(const QString& text, const QString& address, QWidget* parent)
    : QLabel(text, parent), m_address(address)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setToolTip(address);
    setAccessibleName(text);
    setAccessibleDescription(address);
    QPalette colours = palette();
    // WindowText takes the palette's Link colour, so the label's plain text is drawn in the link
    // colour.
    colours.setColor(QPalette::WindowText, colours.color(QPalette::Link));
    setPalette(colours);
    QFont underlined = font();
    underlined.setUnderline(true);
    setFont(underlined);
}

void CHyperLink::mouseReleaseEvent(QMouseEvent* event)
{
    // A press that is dragged off the label and released outside it opens nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit activated(m_address);
        return;
    }
    QLabel::mouseReleaseEvent(event);
}

void CHyperLink::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        emit activated(m_address);
        return;
    default:
        QLabel::keyPressEvent(event);
    }
}

// A focused link shows the style's focus frame, as a focused button does.
void CHyperLink::paintEvent(QPaintEvent* event)
{
    QLabel::paintEvent(event);
    if (!hasFocus())
        return;
    // The frame is painted after the label's own contents, so it lies on top of the text.
    QStylePainter painter(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.rect = contentsRect();
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, option);
}

} // namespace ospreon::controls
