#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class QVariantAnimation;

// A rail that opens and closes without reflowing its content: the content is laid out once at
// the full width, anchored left, and the panel's width animates over it (280 ms), clipping it.
// A closed panel drops its content once the closing animation has ended; opening builds it anew.
class AnimatedShellPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAnimationMs = 280;
    // Makes the content, a child of `parent`.
    using ContentFactory = std::function<QWidget *(QWidget *parent)>;

    explicit AnimatedShellPanel(QWidget *parent = nullptr);

    // What the panel shows while open; built at once when the panel is open.
    void setContentFactory(ContentFactory factory);
    // The content built last; none while the panel is closed.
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
    void buildContent();
    void layoutContent();
    void onAnimationFinished();

    ContentFactory m_factory;
    QPointer<QWidget> m_content;
    QVariantAnimation *m_animation = nullptr;
    qreal m_target = 0;
    qreal m_shown = 0;
    qreal m_retainedFullWidth = 0;
};
