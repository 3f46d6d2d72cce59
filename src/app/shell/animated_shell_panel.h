#pragma once

#include <QPointer>
#include <QWidget>

class QVariantAnimation;

// A rail that opens and closes without reflowing its content: the content is laid out once at
// the full width, anchored left, and the panel's width animates over it (280 ms), clipping it.
// A closed panel hides its content once the closing animation has ended.
class AnimatedShellPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAnimationMs = 280;

    explicit AnimatedShellPanel(QWidget *parent = nullptr);

    // Takes ownership of the content.
    void setContent(QWidget *content);
    QWidget *content() const { return m_content; }

    // The width to show (0 when closed) and the width the content is laid out at. Without
    // `animate` the width follows at once.
    void setTarget(qreal width, qreal fullWidth, bool animate);

    qreal targetWidth() const { return m_target; }
    qreal shownWidth() const { return m_shown; }
    // Whether the content is still shown (open, or closing).
    bool holdsContent() const { return m_content && !m_content->isHidden(); }

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyWidth(qreal width);
    void layoutContent();
    void onAnimationFinished();

    QPointer<QWidget> m_content;
    QVariantAnimation *m_animation = nullptr;
    qreal m_target = 0;
    qreal m_shown = 0;
    qreal m_retainedFullWidth = 0;
};
