#pragma once

#include <QColor>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

namespace item_keys { class SegmentCursor; }
class DashFitRow;
class DashIconButton;
class DashLink;

// The column-span switch of a tile in edit mode: "S", "M", "L", "XL" for 4, 6, 8 and 12 of the
// grid's 12 columns; the current span's option is raised. Every tap calls back, also on the
// current option. One Tab stop: Left, Right, Home and End move the ring over the options,
// Return or Space chooses the one under it.
class DashSizeSwitch : public QWidget {
    Q_OBJECT
public:
    static const QList<int> &spans();  // 4, 6, 8, 12
    static QString labelOf(int span);  // "S", "M", "L", "XL"

    DashSizeSwitch(int span, std::function<void(int)> onSpan, QWidget *parent = nullptr);
    int span() const { return m_span; }
    // The option raised, or -1 for a span outside the four.
    int raisedIndex() const;
    QRectF optionRect(int index) const;
    void tapOption(int index);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;

private:
    int optionAt(const QPointF &pos) const;
    int m_span;
    std::function<void(int)> m_onSpan;
    item_keys::SegmentCursor *m_keys;
};

// The chrome of a dashboard tile: a card (rounded 12, one-pixel border, the surface) with a
// header row (icon, title, subtitle, then the header actions or a link) above the tile's body.
// In edit mode the header shows a drag handle and, at the right, the span switch and a remove
// button instead of the actions and the link.
class DashFrame : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString icon{};
        QString title{};
        QString subtitle{};
        std::optional<QColor> iconColor{};
        QList<QWidget *> actions{};   // the frame takes them
        QString linkLabel{};
        std::function<void()> linkAction{};
        bool editing = false;
        int span = 6;
        std::function<void(int)> onSpan{};
        std::function<void()> onRemove{};
    };
    DashFrame(Options options, QWidget *body, QWidget *parent = nullptr);

    QWidget *body() const { return m_body; }
    // Replaces the body (the old one is deleted).
    void setBody(QWidget *body);
    void setTitle(const QString &title);
    void setSubtitle(const QString &subtitle);
    QString title() const { return m_options.title; }
    QString subtitle() const { return m_options.subtitle; }

    DashFitRow *actionsRow() const { return m_actions; }
    DashLink *link() const { return m_link; }
    DashSizeSwitch *sizeSwitch() const { return m_switch; }
    DashIconButton *removeButton() const { return m_remove; }
    bool isEditing() const { return m_options.editing; }

    // The width the header actions may take in a header row of `headerWidth`: 0.65 of it.
    static int actionsWidthFor(int headerWidth) { return int(0.65 * headerWidth); }
    // The title's and the subtitle's boxes in the header (for tests of the ellipsis split).
    QRectF titleRect() const;
    QRectF subtitleRect() const;
    // The widths of the title and the subtitle (8 apart) in `room`: each at its natural width when
    // both fit; else the one that needs less than its share (3 parts the title's, 2 the
    // subtitle's) keeps its width and the other takes the rest; else 3 to 2.
    static std::pair<qreal, qreal> splitTitleRow(qreal room, qreal title, std::optional<qreal> subtitle);

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    static constexpr int kHeaderHeight = 28 + 10 + 10;
    void layoutHeader();
    qreal leadingWidth() const;
    qreal trailingLeft() const;

    Options m_options;
    QPointer<QWidget> m_body;
    DashFitRow *m_actions = nullptr;
    DashLink *m_link = nullptr;
    DashSizeSwitch *m_switch = nullptr;
    DashIconButton *m_remove = nullptr;
};
