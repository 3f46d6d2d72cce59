#pragma once

#include "src/app/shell/chrome_geometry.h"
#include "src/app/shell/pending_count.h"

#include <QList>
#include <QRectF>
#include <QString>
#include <QWidget>

class DsIconButton;
class DsText;
class PendingCount;
class QPainter;
class ShellScope;
class WindowButtons;
struct Theme;

// The texts and measures of the chrome bar that do not need a widget.
namespace chrome_bar {

inline constexpr int kHeight = 38;
inline constexpr int kActionSize = 28;

// "Show clients (Ctrl+\)" while the rail is hidden, "Hide clients (Ctrl+\)" while shown.
QString railToggleTooltip(bool railVisible);
QString searchTooltip();
// "Hide agent (Ctrl+.)" while the dock is open, "Show agent (Ctrl+.)" while closed.
QString dockToggleTooltip(bool dockOpen);
QString bellTooltip();
QString feedbackTooltip();
// The read-out while the client rail is dragged: "HIDDEN · RELEASE TO HIDE", "248PX",
// "200PX · MIN", "420PX · MAX".
QString railWidthLabel(bool railVisible, qreal railWidth);
// The space between the search action and the breadcrumb, so that the breadcrumb starts just
// right of a shown client rail: the leading inset less the 6 + 2 × 28 before it, at least 10.
qreal breadcrumbGap(qreal leadingInset);

// Widths given to the breadcrumb's two names in `width`: the organisation takes up to one
// share and the project up to two shares of what the chevrons and the section label leave.
struct BreadcrumbWidths {
    qreal organisation = 0;
    qreal project = 0;
};
BreadcrumbWidths breadcrumbWidths(qreal width, qreal organisationText, qreal projectText, qreal fixed, bool hasProject);

} // namespace chrome_bar

// Paints, beneath the chrome bar, the continuation of the columns below it: the client rail
// (with its right border while shown), the section rail's transparent column and the sub-rail.
class ChromeBackdrop {
public:
    struct Column {
        QRectF rect;
        bool rightBorder = false;
    };
    // The filled columns, left to right, of a bar `height` high.
    static QList<Column> columns(const ChromeGeometry &geometry, qreal height);
    static void paint(QPainter &painter, const ChromeGeometry &geometry, qreal height, const Theme &theme);
};

// The 38-pixel strip across the top of the desktop shell, which is also the window's title bar:
// its empty space moves the window. Left to right: the client-rail toggle, search, the
// breadcrumb, the rail-width read-out while the rail is dragged, then feedback, the approvals
// bell of the selected client, the agent-dock toggle, sign-out and the window buttons. It keeps
// nothing of its own and follows the shell controller and the scope.
class ChromeBar : public QWidget {
    Q_OBJECT
public:
    ChromeBar(ShellScope &scope, PendingCountWatch pendingWatch, QWidget *parent = nullptr);

    DsIconButton *railToggle() const { return m_railToggle; }
    DsIconButton *searchAction() const { return m_search; }
    DsIconButton *feedbackAction() const { return m_feedback; }
    DsIconButton *bell() const;
    DsIconButton *dockToggle() const { return m_dockToggle; }
    WindowButtons *windowButtons() const { return m_windowButtons; }
    QWidget *breadcrumb() const;
    // "Acme Agency › Northwind › Campaigns", or the organisation's name alone.
    QString breadcrumbText() const;
    DsText *railWidthReadout() const { return m_readout; }
    QWidget *breadcrumbSpacer() const { return m_gap; }
    // Whether the bell shows its dot (some action of the selected client is pending).
    bool bellDotShown() const;
    int pendingCount() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    class Breadcrumb;
    class Bell;

    void refresh();

    ShellScope &m_scope;
    PendingCount *m_pending = nullptr;
    DsIconButton *m_railToggle = nullptr;
    DsIconButton *m_search = nullptr;
    QWidget *m_gap = nullptr;
    Breadcrumb *m_breadcrumb = nullptr;
    DsText *m_readout = nullptr;
    DsIconButton *m_feedback = nullptr;
    Bell *m_bell = nullptr; // a DsIconButton
    DsIconButton *m_dockToggle = nullptr;
    WindowButtons *m_windowButtons = nullptr;
};
