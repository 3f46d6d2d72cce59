#pragma once

#include <QObject>
#include <QSet>
#include <QPointer>
#include <QTransform>
#include <QWidget>

#include <optional>

class QVariantAnimation;

// One shimmer clock for a subtree: a value running from 0 to 1 every 1.6 s, repeating, created
// at first use, ended with the scope. Every placeholder below the scope's root reads this clock,
// so all of them sweep in step with one animation. The clock runs while a placeholder under it
// is shown and rests while none is, so a settled page does not wake up for nothing.
class DashShimmerScope : public QObject {
    Q_OBJECT
public:
    static constexpr int kCycleMs = 1600;

    // Makes `root` a scope (once; a second call returns the same scope). The scope is a child of
    // the root and ends with it.
    static DashShimmerScope *install(QWidget *root);
    // The scope at `widget` or nearest above it; null when none encloses it.
    static DashShimmerScope *of(const QWidget *widget);

    // The clock, created on first use; running while a placeholder holds it.
    QVariantAnimation *clock();
    qreal value() const;
    bool hasClock() const { return m_clock != nullptr; }
    // A placeholder shown under this scope holds the clock running; hidden or gone, it lets go.
    void hold(const QObject *viewer);
    void release(const QObject *viewer);
    int viewers() const { return int(m_viewers.size()); }

private:
    explicit DashShimmerScope(QWidget *root);
    void settle();
    QVariantAnimation *m_clock = nullptr;
    QSet<const QObject *> m_viewers;
};

// The gradient transform of the sweep for a box and the clock value: the bright band crosses the
// box from left to right once per cycle.
QTransform dashSweep(const QRectF &bounds, qreal t);

// A placeholder box whose highlight sweeps across it under the nearest scope's clock; outside any
// scope it makes a scope of its own. A missing width or height takes what the layout gives; a
// width factor paints that share of the width, from the left.
class ShimmerBlock : public QWidget {
    Q_OBJECT
public:
    struct Options {
        std::optional<int> width{};
        std::optional<int> height{};
        qreal radius = 4;
        std::optional<qreal> widthFactor{};
    };
    explicit ShimmerBlock(const Options &options, QWidget *parent = nullptr);
    ~ShimmerBlock() override;

    // The scope whose clock this block reads (null until the block is shown).
    DashShimmerScope *scope() const { return m_scope; }
    // Whether the block runs a clock of its own (no scope encloses it).
    bool ownsScope() const { return m_scope && m_scope->parent() == this; }
    const Options &options() const { return m_options; }
    // The painted box within the widget.
    QRectF blockRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool event(QEvent *event) override;

private:
    void attach();

    Options m_options;
    QPointer<DashShimmerScope> m_scope;
    QMetaObject::Connection m_tick;
};

// A block of fixed size.
ShimmerBlock *dashSkeleton(std::optional<int> width, int height, qreal radius, QWidget *parent = nullptr);

// A column of `rows` blocks 36 high, 12 apart, with a short title block above when asked.
class DashCardSkeleton : public QWidget {
    Q_OBJECT
public:
    DashCardSkeleton(int rows, bool withTitle, QWidget *parent = nullptr);
};

// The loading body of a tile: a card skeleton without a title, in the body's inset.
class DashLoading : public QWidget {
    Q_OBJECT
public:
    explicit DashLoading(int rows, QWidget *parent = nullptr);
    int rows() const { return m_rows; }

private:
    int m_rows;
};

// A plain card in the tiles' surface and border (rounded 12).
class DashCard : public QWidget {
    Q_OBJECT
public:
    explicit DashCard(QWidget *parent = nullptr, qreal radius = 12);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_radius;
};

// The placeholder of the whole grid during the first load: the KPI cards (3 a row when narrow,
// else all in one row), the chart card and three cards below (stacked when narrow).
class DashLoadingLayout : public QWidget {
    Q_OBJECT
public:
    DashLoadingLayout(int kpiCount, bool narrow, QWidget *parent = nullptr);
    // The KPI placeholder rows: how many cards each row shows (slots past the count stay empty).
    static QList<int> kpiRows(int kpiCount, bool narrow);
    int kpiPerRow() const { return m_perRow; }

private:
    int m_perRow = 0;
};
