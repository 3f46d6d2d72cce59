#pragma once

#include <QWidget>

#include <functional>

class BriskoButton;

struct BriskoEmptyStateOptions {
    QString icon{};           // an icon name
    QString title{};
    QString message{};
    QString actionLabel{};    // a button only together with onAction
    std::function<void()> onAction{};
    int maxWidth = 380;
};

// A centred block for an empty list: an icon tile, a title, a message and an optional button.
class BriskoEmptyState : public QWidget {
    Q_OBJECT
public:
    explicit BriskoEmptyState(const BriskoEmptyStateOptions &options, QWidget *parent = nullptr);
    BriskoButton *actionButton() const { return m_button; }

private:
    BriskoButton *m_button = nullptr;
};

// A box filled with a shimmer that slides from the middle out over the left edge every 1.3 s.
class BriskoSkeleton : public QWidget {
    Q_OBJECT
public:
    BriskoSkeleton(int width, int height, qreal radius, QWidget *parent = nullptr);

    // The gradient's ends in pixels for the animation value t (0..1) and a box width.
    static std::pair<qreal, qreal> gradientSpan(qreal t, qreal width);
    qreal phase() const { return m_t; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_radius;
    qreal m_t = 0;
};
