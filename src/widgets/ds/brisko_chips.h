#pragma once

#include "src/widgets/ds/item_keys.h"

#include "src/core/ads/ad_platform.h"

#include <QAbstractButton>
#include <QVariant>

#include <functional>

// A chip with a platform's logo and label. With `multi` it is a filter chip (several may be
// selected; a selected one shows a check mark), otherwise a choice chip. A tap calls onSelected
// whatever the selection; the owner decides what changes.
class BriskoPlatformChip : public QAbstractButton {
    Q_OBJECT
public:
    BriskoPlatformChip(AdPlatform platform, bool selected, std::function<void()> onSelected, bool multi = false,
                       QWidget *parent = nullptr);

    AdPlatform platform() const { return m_platform; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    AdPlatform m_platform;
    bool m_selected;
    bool m_multi;
    bool m_hovered = false;
};

struct BriskoSegment {
    QVariant value;
    QString label;
};

// A switch of labelled segments. The segment whose value equals `value` is drawn selected; a tap
// on any segment, the selected one too, calls onChanged with its value. From the keyboard it is
// one Tab stop: Left, Right, Home and End move the focus ring between the segments (it starts on
// the selected one), Return, Enter or Space chooses the ringed one.
class BriskoSegmented : public QWidget {
    Q_OBJECT
public:
    BriskoSegmented(const QList<BriskoSegment> &segments, const QVariant &value,
                    std::function<void(const QVariant &)> onChanged, QWidget *parent = nullptr);

    void setValue(const QVariant &value);
    QVariant value() const { return m_value; }
    // The segments' rectangles in the widget.
    QList<QRectF> segmentRects() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // The segment the focus ring is on while the switch has the keyboard, else -1.
    int keyboardSegment() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QList<BriskoSegment> m_segments;
    QVariant m_value;
    std::function<void(const QVariant &)> m_onChanged;
    item_keys::SegmentCursor *m_keys;
};
