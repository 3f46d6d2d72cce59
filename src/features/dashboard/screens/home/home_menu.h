#pragma once

#include "src/core/ads/ad_platform.h"
#include "src/features/dashboard/widgets/dash_controls.h"

#include <QWidget>

#include <functional>
#include <optional>

// A menu of the home page: a frameless popup window holding a framed panel. A click outside it or
// Escape closes it; choosing a row closes it only when the row's action does. Deleted on close.
class HomePopup : public QWidget {
    Q_OBJECT
public:
    // Opens `content` under `anchor`, 4 pixels below it, its left edge at the anchor's (or its
    // right edge at the anchor's right with `alignRight`), kept on the anchor's screen.
    // Kept inside the anchor's window: above the anchor when there is more room there, and as tall
    // as the room allows (its rows scroll) when neither side holds it all.
    static HomePopup *open(QWidget *anchor, QWidget *content, bool alignRight = false, QPoint offset = QPoint(0, 4));
    QWidget *content() const { return m_content; }
    // Where a popup of `size` goes for an anchor at `anchor` inside `area` (global coordinates).
    static QRect placement(const QRect &anchor, QSize size, const QRect &area, bool alignRight, QPoint offset);

signals:
    void closed();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    HomePopup(QWidget *anchor, QWidget *content);
    QWidget *m_content;
};

// One row of a home menu: an optional tick box (or tick mark), an optional platform logo, the
// label and, while hovered, an optional trailing link ("Only"). Hovered rows take a tint;
// disabled rows (no action) show muted text and the plain pointer.
class HomeMenuRow : public DashControl {
    Q_OBJECT
public:
    enum class Mark { none, tick, checkbox };
    struct Options {
        Mark mark = Mark::none;
        bool ticked = false;
        std::optional<AdPlatform> platform{};
        int height = 28;
        qreal textSize = 13;
        QString trailingLabel{};            // shown while hovered, when it has an action
        std::function<void()> trailingAction{};
    };
    HomeMenuRow(const QString &label, Action action, const Options &options, QWidget *parent = nullptr);

    QString label() const { return m_label; }
    bool isTicked() const { return m_options.ticked; }
    void setTicked(bool ticked);
    bool offersTrailing() const { return bool(m_options.trailingAction) && !m_options.trailingLabel.isEmpty(); }
    void setTrailing(const QString &label, std::function<void()> action);
    // The trailing link's box (empty when the row offers none).
    QRectF trailingRect() const;
    // Runs the trailing link's action, as a click on it does.
    bool tapTrailing();

    QSize naturalSize() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_label;
    Options m_options;
};
