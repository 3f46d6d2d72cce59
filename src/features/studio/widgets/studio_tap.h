#pragma once

#include "src/widgets/ds/ds_animation.h"

#include <QColor>
#include <QImage>
#include <QMargins>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QVariantAnimation;
struct StudioPalette;

// The kit's focus ring on a painted control while it has the keyboard (not from a click):
// drawn over the control's edge, or `outset` pixels around it (then on the control's parent,
// following its place), above whatever is painted there and never in the pointer's way.
class StudioFocusRing : public QObject {
    Q_OBJECT
public:
    StudioFocusRing(QWidget *control, qreal radius, int outset = 0);
    ~StudioFocusRing() override;
    bool isShown() const;
    // The ring drawn now (null before the control first took the keyboard).
    const QWidget *ringView() const { return m_ring; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();

    QWidget *m_control;
    qreal m_radius;
    int m_outset;
    QPointer<QWidget> m_ring;
};

// The studio's tappable surface; every clickable studio surface is one. A box with a radius,
// an optional base fill and border, and the hover fill (default `sunken`) while the pointer is
// over it — only when it has a tap callback. Fill changes move over 120 ms. The whole box takes
// the click, its content included (the content never sees the mouse). Without a callback it
// shows no hover, takes no click and shows the basic cursor unless given another.
class StudioTap : public QWidget {
    Q_OBJECT
public:
    struct Options {
        std::function<void()> onTap{};
        qreal radius = 0;
        std::optional<QColor> hover{};
        std::optional<QColor> base{};
        std::optional<QColor> border{};   // a 1 px border in that colour
        QMargins padding{};
        std::optional<int> height{};
        std::optional<int> width{};
        QString tooltip{};
        std::optional<Qt::CursorShape> cursor{};
    };

    // `content` (may be null) is laid out inside the padding.
    explicit StudioTap(QWidget *content, Options options, QWidget *parent = nullptr);
    explicit StudioTap(Options options, QWidget *parent = nullptr) : StudioTap(nullptr, std::move(options), parent) {}

    void setOnTap(std::function<void()> onTap);
    bool hasTap() const { return bool(m_options.onTap); }
    // The base fill and border move to new values over 120 ms.
    void setBase(std::optional<QColor> base);
    void setBorder(std::optional<QColor> border);
    void setTooltip(const QString &tooltip);
    // The base fill and border chosen from the palette in effect where the tap is shown (a
    // selected chip's fill, say). They are read now, again when the tap is first shown (a tap
    // built before it was placed may sit under a subtree of the other brightness) and when the
    // theme changes; a new look moves over 120 ms like setBase().
    struct Look {
        std::optional<QColor> base{};
        std::optional<QColor> border{};
    };
    using LookFn = std::function<Look(const StudioPalette &)>;
    void setLook(LookFn look);
    const Options &options() const { return m_options; }
    QWidget *content() const { return m_content; }

    // A tap that ticks something (a placement, "Place logo") is a check box to assistive
    // technology, its state read from here; none for a plain button. One of a group of which
    // exactly one is chosen (a style tile) is a radio button.
    enum class CheckKind { box, radio };
    void setChecked(std::optional<bool> checked, CheckKind kind = CheckKind::box);
    std::optional<bool> checked() const { return m_checked; }
    CheckKind checkKind() const { return m_checkKind; }

    bool isHovered() const { return m_hovered; }
    // Does what a click does (keyboard and accessibility); nothing when it takes no taps.
    void activate();
    // Whether a click does something now.
    bool isActive() const { return takesTaps(); }
    // The fill shown now (transparent when none), the hover blend included.
    QColor currentFill() const;
    // Whether the kit's focus ring shows over it (it has the keyboard, not from a click).
    bool showsFocusRing() const;

protected:
    // Whether a click does something now (a subclass may refuse, e.g. while busy).
    virtual bool takesTaps() const { return hasTap(); }
    virtual QColor hoverFill() const;
    // Paints the content of painted subclasses inside the padding.
    virtual void paintContent(QPainter &painter, const QRectF &contentRect) { Q_UNUSED(painter) Q_UNUSED(contentRect) }
    void refreshCursor();

    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void applyLook(bool animate);

    Options m_options;
    LookFn m_look;
    QWidget *m_content = nullptr;
    StudioFocusRing *m_focusRing = nullptr;
    std::optional<bool> m_checked;
    CheckKind m_checkKind = CheckKind::box;
    bool m_hovered = false;
    bool m_pressed = false;
    Animated<qreal> m_hoverT{this, ds::hoverMs};
    Animated<QColor> m_base{this, ds::hoverMs};
    Animated<QColor> m_border{this, ds::hoverMs};
};

// The outlined studio button: radius 8, a 1 px `lineStrong` border, `sunken` on hover. In one
// row: the leading image, the icon (font size + 1, `inkSoft`) and, when the label is not empty,
// 6 px on and the label (weight 500, `ink`).
class StudioOutlineButton : public StudioTap {
    Q_OBJECT
public:
    struct Props {
        QString label{};
        QString icon{};             // an icon-font name
        QImage leading{};           // e.g. a platform logo, drawn at the font size + 3
        std::function<void()> onTap{};
        int height = 30;
        qreal fontSize = 12.5;
        QString tooltip{};
    };
    explicit StudioOutlineButton(Props props, QWidget *parent = nullptr);

    void setLabel(const QString &label);
    const Props &props() const { return m_props; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The horizontal inner spacing for a height: 12 from 30 up, else 10.
    static int paddingFor(int height) { return height >= 30 ? 12 : 10; }

protected:
    void paintContent(QPainter &painter, const QRectF &contentRect) override;

private:
    qreal contentWidth() const;
    Props m_props;
};

// The filled studio button (`inverse` fill, `onInverse` foreground). Disabled — drawn at alpha
// 0.4 (dark) or 0.45 (light) — when it has no callback and is not busy. Busy: takes no taps,
// keeps full colours and shows a 12 px progress ring in place of the icon.
class StudioInkButton : public StudioTap {
    Q_OBJECT
public:
    struct Props {
        QString label{};
        QString icon{};
        std::function<void()> onTap{};
        bool busy = false;
        int height = 34;
        QString tooltip{};
    };
    explicit StudioInkButton(Props props, QWidget *parent = nullptr);

    void setProps(Props props);
    const Props &props() const { return m_props; }
    bool isDimmed() const { return !m_props.onTap && !m_props.busy; }
    QSize sizeHint() const override;

    // The fill and foreground for a palette and state.
    static QColor fillFor(bool dark, const QColor &inverse, bool dimmed);

protected:
    bool takesTaps() const override { return hasTap() && !m_props.busy; }
    QColor hoverFill() const override;
    void paintContent(QPainter &painter, const QRectF &contentRect) override;

private:
    void syncSpinner();
    Props m_props;
    QVariantAnimation *m_spin = nullptr;
};
