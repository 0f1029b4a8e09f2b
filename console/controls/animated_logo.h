#pragma once
// CAnimatedLogo: the console's moving logo, a radar scope whose beam sweeps over
// an osprey, drawn in a 39 x 20 design scaled to the widget's size. The frames
// advance on a timer of the GUI thread while the logo is shown; nothing is drawn
// from another thread.

#include <QBasicTimer>
#include <QWidget>

namespace ospreon::controls {

class CAnimatedLogo : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWidth = 39;
    static constexpr int kHeight = 20;
    static constexpr int kFrameCount = 48;
    static constexpr int kFrameMs = 80;

    // `scale` 1 gives the 39 x 20 logo, 2 twice that.
    explicit CAnimatedLogo(int scale = 1, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    int frame() const { return m_frame; }
    bool isPlaying() const { return m_timer.isActive(); }
    // Shows frame `frame` (modulo the frame count).
    void setFrame(int frame);

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int m_scale;
    int m_frame = 0;
    QBasicTimer m_timer;
};

} // namespace ospreon::controls
