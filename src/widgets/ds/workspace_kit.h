#pragma once

#include "src/design/text_style.h"
#include "src/widgets/ds/campaign_palette.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <limits>
#include <memory>

class DsText;
class QLineEdit;
class QPainter;
template <typename T> class Animated;

// The views of the data-dense workspace pages (organisation overview, knowledge, reports,
// settings search), coloured from the campaign palette of the theme in effect.

// One figure of a KPI strip.
struct WorkspaceKpi {
    QString label;
    QString value;
    QString delta;     // empty: none
    bool good = false; // the delta is favourable
};

enum class WorkspaceButtonKind { ink, outline, ghost };

// A 30-high search input; its owner hears every edit through onChanged.
class WorkspaceSearchField : public QWidget {
    Q_OBJECT
public:
    static constexpr int fill = std::numeric_limits<int>::max(); // a width that fills the parent

    WorkspaceSearchField(const QString &hint, std::function<void(const QString &)> onChanged, int width = 240,
                         QWidget *parent = nullptr);
    ~WorkspaceSearchField() override;
    QLineEdit *input() const { return m_input; }
    bool isFocused() const;
    QColor borderColor() const; // the border for the current focus

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void refresh(bool animate);
    QLineEdit *m_input;
    std::unique_ptr<Animated<QColor>> m_border;
    std::unique_ptr<Animated<qreal>> m_halo;
};

// A surface card with radius 12 and a 1 px border. With a tap action it is active under the
// pointer: the hover border, and with `lift` a 1 px rise and the pop shadow (120 ms). It is then
// a Tab stop too: Return or Space taps it, the menu key or Shift+F10 calls onMenu, and the focus
// ring shows while it has the keyboard.
class WorkspaceCard : public QWidget {
    Q_OBJECT
public:
    struct Options {
        std::function<void()> onTap{};
        std::function<void()> onMenu{};
        bool lift = false;
        std::optional<QColor> borderColor{};
        QMargins insets{16, 16, 16, 16};
    };
    WorkspaceCard(QWidget *child, Options options, QWidget *parent = nullptr);
    ~WorkspaceCard() override;

    bool isActive() const { return m_hovered && bool(m_options.onTap); }
    QColor borderColor() const;
    qreal liftOffset() const; // the rise shown right now (0..1)

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void refresh();
    Options m_options;
    bool m_hovered = false;
    QPointer<QWidget> m_shadow;
    std::unique_ptr<Animated<qreal>> m_lift;
    std::unique_ptr<Animated<QColor>> m_border;
};

// A page header: title and subtitle on the left, actions on the right, rules above and below.
class WorkspaceHeader : public QWidget {
    Q_OBJECT
public:
    WorkspaceHeader(const QString &title, const QString &subtitle, const QList<QWidget *> &actions = {},
                    bool bottomRule = false, QWidget *parent = nullptr);

    QString title() const;
    QString subtitle() const;
    void setTitle(const QString &title);
    void setSubtitle(const QString &subtitle);
    // A subtitle that must be read whole (a rule of the page) wraps onto up to `lines` lines
    // where the actions leave it too little width, instead of being cut.
    void setSubtitleMaxLines(int lines);
    DsText *subtitleText() const { return m_subtitle; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_bottomRule;
    DsText *m_title = nullptr;
    DsText *m_subtitle = nullptr;
};

// A small chip: outlined (surface, hairline border, ink) or filled (soft fill, muted).
class WorkspaceChip : public QWidget {
    Q_OBJECT
public:
    WorkspaceChip(const QString &label, const QString &icon = {}, bool outlined = false, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TextStyle textStyle() const;
    QString m_label;
    QString m_icon;
    bool m_outlined;
};

// A 28-high button in one of three kinds; half opaque and inert without an action.
class WorkspaceSmallButton : public QAbstractButton {
    Q_OBJECT
public:
    struct Colors {
        QColor fill, label, icon, border, hoverFill;
    };
    static Colors colors(const CampaignPalette &palette, WorkspaceButtonKind kind);

    WorkspaceSmallButton(const QString &label, const QString &icon, std::function<void()> action,
                         WorkspaceButtonKind kind = WorkspaceButtonKind::outline, QWidget *parent = nullptr);
    ~WorkspaceSmallButton() override;
    void setAction(std::function<void()> action);
    qreal opacity() const { return m_action ? 1.0 : 0.5; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    std::function<void()> m_action;
    QString m_icon;
    WorkspaceButtonKind m_kind;
    std::unique_ptr<Animated<qreal>> m_hover;
};

// A row of equal cells of figures with 1 px rules between them.
class WorkspaceKpiStrip : public QWidget {
    Q_OBJECT
public:
    WorkspaceKpiStrip(const QList<WorkspaceKpi> &figures, bool compact = false, QWidget *parent = nullptr);
    // The shown delta labels per cell (null where a figure has no delta).
    QList<DsText *> deltaLabels() const { return m_deltas; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<QWidget *> m_cells;
    QList<DsText *> m_deltas;
};

// A pill: a 5 × 5 dot and a label in the foreground colour, on the background colour.
class StatusPill : public QWidget {
    Q_OBJECT
public:
    StatusPill(const QString &label, const QColor &foreground, const QColor &background, QWidget *parent = nullptr);
    QSize sizeHint() const override;

    // The pill's look, for views that paint many of them themselves.
    static QSize sizeFor(const QString &label);
    static void paint(QPainter &p, const QRectF &box, const QString &label, const QColor &foreground,
                      const QColor &background);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_label;
    QColor m_foreground;
    QColor m_background;
};
