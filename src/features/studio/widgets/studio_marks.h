#pragma once

#include "src/core/ads/ad_platform.h"
#include "src/design/text_style.h"
#include "src/features/studio/models/studio_enums.h"
#include "src/widgets/ds/ds_animation.h"
#include "src/widgets/ds/hatch_painter.h"

#include <QColor>
#include <QPixmap>
#include <QSizeF>
#include <QWidget>

#include <functional>
#include <optional>

class QVariantAnimation;

// Makes the studio's painted controls known to assistive technology (tap surfaces with a
// callback as buttons, switches as check boxes). Called by the controls themselves.
void installStudioAccessibility();

// A repeating 0→1 clock for a widget's decorative motion: runs while the widget is shown,
// stops when it is hidden and ends with it. Each tick repaints the widget.
class StudioLoop : public QObject {
    Q_OBJECT
public:
    StudioLoop(QWidget *owner, int periodMs);
    qreal value() const;
    bool isRunning() const;
    // Off: the clock stays at 0 and never ticks.
    void setEnabled(bool enabled);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void sync();
    QWidget *m_owner;
    QVariantAnimation *m_animation;
    bool m_enabled = true;
};

// Where a picture of `natural` size goes when it covers `box` (scaled to cover it, cut to it),
// placed by an alignment of -1..1 per axis (centred by default).
QRectF studioCoverRect(const QSizeF &natural, const QRectF &box, const QPointF &alignment = {});
// Readies a painter for a picture in a box: smooth scaling, clipped to the box's rounded outline.
void beginPictureBox(QPainter &painter, const QRectF &box, qreal radius);
// A picture cover-fit into a box, clipped to a rounded rectangle (in the box's coordinates; none:
// the box itself), drawn once at the box's size in device pixels and transparent outside the
// corners: painting it again is a plain copy, with no scaling and no clip.
QImage studioRoundedFace(const QImage &picture, const QSizeF &box, qreal radius, qreal devicePixelRatio,
                         std::optional<QRectF> rounded = std::nullopt);

// A ring with a quarter arc, turned by `turns` (0..1) of a full turn.
void paintStudioSpinner(QPainter &painter, const QRectF &box, qreal stroke, const QColor &arc,
                        const QColor &track, qreal turns);

// The studio's spinner: a ring (`faint`) with a quarter arc (`ink`), stroke 1.6, one turn
// every 800 ms while shown. Other colours where it sits on a fixed dark ground (video).
class StudioSpinner : public QWidget {
    Q_OBJECT
public:
    explicit StudioSpinner(int side = 14, QWidget *parent = nullptr);
    void setColours(std::optional<QColor> arc, std::optional<QColor> track);
    bool isTurning() const { return m_loop->isRunning(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    StudioLoop *m_loop;
    std::optional<QColor> m_arc;
    std::optional<QColor> m_track;
};

// The hatched placeholder: a HatchPainter over the box with an optional centred child.
class Hatch : public QWidget {
    Q_OBJECT
public:
    struct Props {
        qreal stripeWidth = 10;
        std::optional<QColor> base{};    // default `hatchBase`
        std::optional<QColor> stripe{};  // default `hatchStripe`
    };
    explicit Hatch(Props props, QWidget *child = nullptr, QWidget *parent = nullptr);
    QWidget *child() const { return m_child; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Props m_props;
    QWidget *m_child;
};

// The placeholder of an output still generating: a blurred hatch (stripe 10, `hatchBase` and
// `shimmerStripe`, Gaussian sigma 7, opacity 0.8) and, unless motion is reduced, a light band
// sweeping from right to left every 1600 ms.
class GeneratingShimmer : public QWidget {
    Q_OBJECT
public:
    static constexpr int periodMs = 1600;
    explicit GeneratingShimmer(QWidget *parent = nullptr);
    bool isSweeping() const { return m_loop->isRunning(); }

    // The band's gradient end points for a box at clock value t (0..1).
    static std::pair<QPointF, QPointF> bandLine(const QRectF &box, qreal t);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    StudioLoop *m_loop;
};

// An unfilled box of a ratio's shape: border 1.3 px, radius 1.5, centred in a square box.
class RatioGlyph : public QWidget {
    Q_OBJECT
public:
    RatioGlyph(StudioRatio ratio, qreal box, std::optional<QColor> stroke = {}, QWidget *parent = nullptr);
    void setRatio(StudioRatio ratio);

    // The glyph's size in a square box: the long side is the box, the short side moves in half
    // pixels and never falls under 4.
    static QSizeF sizeFor(StudioRatio ratio, qreal box);
    // Paints the glyph centred on `centre`.
    static void paint(QPainter &painter, const QPointF &centre, StudioRatio ratio, qreal box, const QColor &stroke);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    StudioRatio m_ratio;
    qreal m_box;
    std::optional<QColor> m_stroke; // default `ink`
};

// A platform's logo at a square size; it takes no clicks.
class StudioPlatformLogo : public QWidget {
    Q_OBJECT
public:
    StudioPlatformLogo(AdPlatform platform, int size, QWidget *parent = nullptr);
    AdPlatform platform() const { return m_platform; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AdPlatform m_platform;
    int m_size;
};

// The ring over a tile's art (radius 8): 1 px `line`, or 2 px `ink` when the tile is the one
// selected or shown. It takes no clicks; lay it over the art at the art's size.
class StudioTileRing : public QWidget {
    Q_OBJECT
public:
    explicit StudioTileRing(bool selected = false, QWidget *parent = nullptr);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_selected;
};

// A 14 × 14 check box (radius 4, border 1.5): ticked is `accent` with a white check glyph, not
// ticked a `faint` border. It takes no clicks; the row around it does.
class StudioCheck : public QWidget {
    Q_OBJECT
public:
    explicit StudioCheck(bool ticked = false, QWidget *parent = nullptr);
    void setTicked(bool ticked);
    bool isTicked() const { return m_ticked; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_ticked;
    Animated<qreal> m_t{this, 120, QEasingCurve::Linear};
};

// A 28 × 16 switch: `accent` on, `lineStrong` off, a white 12 px knob. A click asks for the
// opposite value through `onChanged`; the switch changes only when its owner sets the value.
class StudioSwitch : public QWidget {
    Q_OBJECT
public:
    StudioSwitch(bool value, std::function<void(bool)> onChanged, const QString &label, QWidget *parent = nullptr);
    void setValue(bool value);
    bool value() const { return m_value; }
    // Asks the owner for the opposite value (a click, the keyboard, accessibility).
    void requestToggle();
    QSize sizeHint() const override { return {28, 16}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool m_value;
    bool m_pressed = false;
    std::function<void(bool)> m_onChanged;
    Animated<qreal> m_knob{this, 120};
    Animated<qreal> m_colour{this, 120, QEasingCurve::Linear};
};

// A small monospaced label on a fill (radius 5, padding 7 × 3).
class StudioTag : public QWidget {
    Q_OBJECT
public:
    struct Props {
        QString text{};
        std::optional<QColor> fill{};   // default `surface`
        std::optional<QColor> color{};  // default `ink`
        qreal fontSize = 10;
        int weight = 600;
    };
    explicit StudioTag(Props props, QWidget *parent = nullptr);
    void setProps(Props props);
    const Props &props() const { return m_props; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Props m_props;
};

// An eyebrow: mono 10.5, weight 600, `muted`, letter spacing 1.05. Callers pass upper case.
class StudioEyebrow : public QWidget {
    Q_OBJECT
public:
    explicit StudioEyebrow(const QString &text, QWidget *parent = nullptr);
    void setText(const QString &text);
    QString text() const { return m_text; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    static TextStyle style(const QColor &muted);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
};

// A row of an eyebrow taking the free width and a trailing element at the right.
class StudioSectionHead : public QWidget {
    Q_OBJECT
public:
    StudioSectionHead(const QString &title, QWidget *trailing = nullptr, QWidget *parent = nullptr);
    StudioEyebrow *eyebrow() const { return m_eyebrow; }

private:
    StudioEyebrow *m_eyebrow;
};

// A text cut to at most `maxLines` (wrapping only above one line) that fades its last line out
// into `fadeColor` when, and only when, it does not fit.
class StudioFadeText : public QWidget {
    Q_OBJECT
public:
    StudioFadeText(const QString &text, const TextStyle &style, const QColor &fadeColor, int maxLines = 1,
                   QWidget *parent = nullptr);
    void setText(const QString &text);
    void setFadeColor(const QColor &color);
    QString text() const { return m_text; }

    // Whether the text overflows at the widget's current width.
    bool fades() const { return layoutAt(width()).overflows; }
    // The fade's width for an available width: 35 % kept within 28..64.
    static qreal fadeWidth(qreal availableWidth);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Layout {
        qreal height = 0;
        qreal lastLineHeight = 0;
        bool overflows = false;
    };
    Layout layoutAt(qreal width) const;

    QString m_text;
    TextStyle m_style;
    QColor m_fade;
    int m_maxLines;
};
