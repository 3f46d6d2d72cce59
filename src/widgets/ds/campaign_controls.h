#pragma once

#include "src/widgets/ds/ds_animation.h"

#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The small controls of the campaign screens (and the settings' analytics switch). None of them
// changes its own value: a tap or a key asks the owner through a callback, and the owner sets the
// new value. Every one but the icon label takes the keyboard focus and answers Space.

// The compact switch: a 26 × 15 track with an 11-pixel knob. A tap (or Space while focused)
// calls onChanged with the opposite value. Without onChanged it is disabled: taps do nothing and
// the pointer shows "not allowed", but the tooltip still shows.
class CampaignToggle : public QAbstractButton {
    Q_OBJECT
public:
    CampaignToggle(bool value, std::function<void(bool)> onChanged, const QString &tooltip = {},
                   QWidget *parent = nullptr);

    bool value() const { return m_value; }
    void setValue(bool value);
    void setOnChanged(std::function<void(bool)> onChanged);
    bool isInteractive() const { return bool(m_onChanged); }

    QSize sizeHint() const override { return {26, 15}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void nextCheckState() override {}

private:
    void refreshState();
    bool m_value;
    std::function<void(bool)> m_onChanged;
    Animated<qreal> m_knob{this, ds::hoverMs}; // 0 left (off) … 1 right (on)
};

// A 14 × 14 checkbox with a mixed state. Filled with the ink colour when ticked or mixed; the
// glyph is a check mark unless only `mixed` is set (then a minus). Every tap (or Space) calls
// onTap; what a tap means is the owner's business.
class CampaignCheck : public QAbstractButton {
    Q_OBJECT
public:
    CampaignCheck(bool value, bool mixed, std::function<void()> onTap, const QString &label,
                  QWidget *parent = nullptr);

    bool value() const { return m_value; }
    bool mixed() const { return m_mixed; }
    void setState(bool value, bool mixed);
    void setOnTap(std::function<void()> onTap) { m_onTap = std::move(onTap); }
    // The glyph a filled box shows: "check", "minus", or empty for an empty box.
    QString glyphName() const;

    QSize sizeHint() const override { return {14, 14}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void nextCheckState() override {}

private:
    void refreshState(bool animate);
    bool m_value;
    bool m_mixed;
    std::function<void()> m_onTap;
    Animated<qreal> m_filled{this, ds::hoverMs}; // 0 empty … 1 filled
};

// One segment of a CampaignTrack: the value it selects, its text and an optional count shown
// after the text in small muted mono.
struct CampaignTrackItem {
    QVariant value;
    QString label;
    std::optional<int> count;
};

// A row of segments in a rounded, tinted container; the segment whose value equals `value` is
// raised. A tap on any segment (the selected one too) calls onChanged with its value. With the
// focus, Left and Right choose the neighbouring segment and Space or Enter the selected one.
class CampaignTrack : public QWidget {
    Q_OBJECT
public:
    CampaignTrack(QList<CampaignTrackItem> items, QVariant value, std::function<void(const QVariant &)> onChanged,
                  bool mono = false, qreal height = 30, QWidget *parent = nullptr);

    QVariant value() const { return m_value; }
    void setValue(const QVariant &value);
    const QList<CampaignTrackItem> &items() const { return m_items; }
    // New labels and counts for the segments, in place: the keyboard, the pointer and the raised
    // segment stay. A different number of segments starts the raised one again without motion.
    void setItems(QList<CampaignTrackItem> items);
    // The index of the raised segment; -1 when the value matches no item.
    int selectedIndex() const;
    // The segments' rectangles in the widget.
    QList<QRectF> segmentRects() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    qreal segmentWidth(int index) const;
    void refreshRaised(bool animate);
    void tap(int index);

    QList<CampaignTrackItem> m_items;
    QVariant m_value;
    std::function<void(const QVariant &)> m_onChanged;
    bool m_mono;
    qreal m_height;
    std::vector<std::unique_ptr<Animated<qreal>>> m_raised; // 0 flat … 1 raised, per segment
};

// A CampaignTrack over values of one type (an enum, a preset).
template <typename T>
class CampaignTrackOf : public CampaignTrack {
public:
    struct Item {
        T value;
        QString label;
        std::optional<int> count;
    };

    CampaignTrackOf(const QList<Item> &items, T value, std::function<void(T)> onChanged, bool mono = false,
                    qreal height = 30, QWidget *parent = nullptr)
        : CampaignTrack(toItems(items), QVariant::fromValue(value),
                        [onChanged](const QVariant &v) {
                            if (onChanged)
                                onChanged(v.value<T>());
                        },
                        mono, height, parent)
    {
    }

    void setTypedValue(T value) { setValue(QVariant::fromValue(value)); }
    void setTypedItems(const QList<Item> &items) { setItems(toItems(items)); }

private:
    static QList<CampaignTrackItem> toItems(const QList<Item> &items)
    {
        QList<CampaignTrackItem> out;
        for (const Item &item : items)
            out.append({QVariant::fromValue(item.value), item.label, item.count});
        return out;
    }
};

// A box of a given height, horizontal padding and corner radius around one child, lit with
// `hoverColor` (else the palette's hover fill) while the pointer is over it. A tap, Space or
// Enter calls onTap; the click cursor shows whether or not there is one.
class CampaignHoverButton : public QAbstractButton {
    Q_OBJECT
public:
    struct Options {
        qreal height = 26;
        int padding = 8; // left and right
        std::optional<QColor> hoverColor{};
        qreal radius = 7;
        QString tooltip{};
    };

    CampaignHoverButton(QWidget *child, std::function<void()> onTap, const Options &options, QWidget *parent = nullptr);

    bool isHovered() const { return m_hovered; }
    QWidget *child() const { return m_child; }
    // The fill under the pointer (drawn while hovered).
    QColor hoverFill() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeChild();
    QWidget *m_child;
    std::function<void()> m_onTap;
    Options m_options;
    bool m_hovered = false;
    Animated<qreal> m_lit{this, ds::hoverMs}; // 0 transparent … 1 the hover fill
};

// An icon (13 px) followed, 6 px on, by a label (12.5, medium), as wide as both. With a colour
// both take it; otherwise the icon is muted and the label in the ink colour.
class CampaignIconLabel : public QWidget {
    Q_OBJECT
public:
    CampaignIconLabel(const QString &iconName, const QString &label, std::optional<QColor> color = std::nullopt,
                      QWidget *parent = nullptr);

    QString label() const { return m_label; }
    void setLabel(const QString &label);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_icon;
    QString m_label;
    std::optional<QColor> m_color;
};
