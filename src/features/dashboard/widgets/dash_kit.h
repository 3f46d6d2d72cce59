#pragma once

#include "src/design/text_style.h"
#include "src/features/dashboard/widgets/dash_controls.h"
#include "src/features/dashboard/widgets/dash_tokens.h"

#include <QColor>
#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class DashLink;
class DsText;

// The change against the previous period as a small pill: "+12.5%" with an arrow, tinted good or
// bad when the change goes the metric's better or worse way by at least 0.05 points, neutral for
// smaller changes and for a metric without a better way; "—" without a change.
class DeltaPill : public QWidget {
    Q_OBJECT
public:
    DeltaPill(std::optional<double> delta, int direction, QWidget *parent = nullptr);
    void setDelta(std::optional<double> delta, int direction);

    static DashTokens::Tone tone(std::optional<double> delta, int direction);
    // "+12.5%", "−12.3%" (the minus sign), "—".
    static QString text(std::optional<double> delta);
    // "arrow-up", "arrow-down", or empty without a change.
    static QString arrow(std::optional<double> delta);

    DashTokens::Tone tone() const { return tone(m_delta, m_direction); }
    QString text() const { return text(m_delta); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<double> m_delta;
    int m_direction = 0;
};

// Points of a sparkline over a box: one a day across the full width, missing days left out
// (the line runs straight across them), scaled between the smallest and largest present value
// with 2 pixels clear at top and bottom. Fewer than two present values give no points.
QList<QPointF> dashSparkPoints(const QList<std::optional<double>> &values, const QSizeF &box);

// A sparkline of daily values (missing days skipped): in the accent with the accent fill under
// it, or faint without a fill; as wide as it is given, `height` high. The colours follow the
// brightness in effect.
class DashSparkline : public QWidget {
    Q_OBJECT
public:
    enum class Look { accent, faint };
    DashSparkline(QList<std::optional<double>> values, Look look, int height, QWidget *parent = nullptr);
    void setValues(QList<std::optional<double>> values);
    void setLook(Look look);
    const QList<std::optional<double>> &values() const { return m_values; }
    Look look() const { return m_look; }
    QColor lineColor() const;
    std::optional<QColor> fillColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<std::optional<double>> m_values;
    Look m_look;
};

// A small upper-case label: monospaced with proportional figures, semibold, spaced 1.05, muted
// unless given a colour. Callers pass upper-case text.
class Eyebrow : public QWidget {
    Q_OBJECT
public:
    Eyebrow(const QString &text, qreal size, std::optional<QColor> color = std::nullopt, QWidget *parent = nullptr);
    void setText(const QString &text);
    QString text() const { return m_text; }
    static TextStyle style(qreal size);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(0, sizeHint().height()); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    qreal m_size;
    std::optional<QColor> m_color;
};

// The hatched placeholder with a short text in the middle (monospaced 9.5, muted).
class HatchBox : public QWidget {
    Q_OBJECT
public:
    explicit HatchBox(const QString &text, QWidget *parent = nullptr);
    QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
};

// The line a tile shows in place of content: an icon, the message and, when given, a link.
class DashEmpty : public QWidget {
    Q_OBJECT
public:
    DashEmpty(const QString &message, const QString &icon, const QString &linkLabel = {},
              std::function<void()> linkAction = {}, QWidget *parent = nullptr);
    QString message() const { return m_message; }
    QString icon() const { return m_icon; }
    DashLink *link() const { return m_link; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    TextStyle messageStyle() const;
    qreal messageWidth(int width) const;

    QString m_message;
    QString m_icon;
    DashLink *m_link = nullptr;
};

// A row of dashboard controls at their natural width that shrinks them all by one factor
// (never enlarges them) when the row is given less than that width. Every DashScalable child
// shrinks (controls and composite views such as the chart's legend and buttons); any other view
// keeps its size. A control whose content changes (a longer label, another legend entry) has
// the row fitted again, and the row asks its parent for the width it now wants.
class DashFitRow : public QWidget {
    Q_OBJECT
public:
    explicit DashFitRow(QWidget *parent = nullptr, int spacing = 6);
    void addControl(QWidget *control);
    const QList<QWidget *> &controls() const { return m_controls; }
    // The width of the controls at scale 1.
    int naturalWidth() const;
    qreal currentScale() const { return m_scale; }
    // The most width the row takes (infinite by default).
    void setMaxWidth(int width);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(0, sizeHint().height()); }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    void place();

    QList<QWidget *> m_controls;
    int m_spacing;
    int m_maxWidth = QWIDGETSIZE_MAX;
    qreal m_scale = 1;
};

// The monospaced style of the bodies at a size, weight and colour.
TextStyle dashMono(const QColor &color, qreal size, int weight = 400);

// A line (or, with maxLines above 1, wrapped lines) of text whose style follows the dashboard's
// tokens for the brightness in effect.
DsText *dashText(const QString &text, std::function<TextStyle(const DashTokens &)> style, int maxLines = 1,
                 QWidget *parent = nullptr);

// One glyph of the icon font in a colour of the dashboard's tokens, centred in its box (as wide as
// the glyph and at least 16 high unless given); inside a shrinking button it shrinks with it.
class DashIcon : public QWidget, public DashScalable {
    Q_OBJECT
public:
    DashIcon(const QString &icon, qreal size, std::function<QColor(const DashTokens &)> color, QWidget *parent = nullptr);
    QString icon() const { return m_icon; }
    // The box at scale 1.
    void setBox(const QSize &box);

    QSize naturalSize() const override { return m_box; }
    void setScale(qreal scale) override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_icon;
    qreal m_size;
    std::function<QColor(const DashTokens &)> m_color;
    QSize m_box;
    qreal m_scale = 1;
};
