/*
 * Lays out a rail at the left and a body in the remaining width, and tells the shell controller
 * how wide the rail came out. A resize computes the shown width, places both children and queues a
 * report; painting draws the rail's ground from the same stored width. The widget's address is the
 * key under which the width is reported and later released.
 */
#include "src/app/shell/sub_rail_scaffold.h"

#include "src/app/shell/chrome_geometry.h"
#include "src/app/shell/shell_controller.h"
#include "src/design/theme/active_theme.h"
#include "src/design/theme/app_theme.h"

#include <QPainter>
#include <QResizeEvent>
#include <QTimer>

#include <cmath>

SubRailScaffold::SubRailScaffold(QWidget *rail, QWidget *body, qreal railWidth, ShellController *shell, QWidget *parent)
    : QWidget(parent)
    , m_rail(rail)
    , m_body(body)
    , m_railWidth(railWidth)
    , m_shell(shell)
{
    m_rail->setParent(this);
    m_body->setParent(this);
    connect(&ActiveTheme::instance(), &ActiveTheme::changed, this, qOverload<>(&QWidget::update));
}

SubRailScaffold::~SubRailScaffold()
{
    // Released after this turn: a page that replaced this one and reported its own rail first
    // keeps its width, since the controller only releases for the recorded owner.
    if (m_shell) {
        QPointer<ShellController> shell = m_shell;
        // Only an address to compare: the object is gone when the call runs, so it must not be
        // dereferenced.
        const void *owner = this;
        QTimer::singleShot(0, shell, [shell, owner] {
            if (shell)
                shell->releaseSubRail(owner);
        });
    }
}

void SubRailScaffold::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_shownRailWidth = shell_geometry::subRailWidthFor(width(), m_railWidth);
    const int rail = int(std::round(m_shownRailWidth));
    // One pixel narrower than the rail's share, which keeps the divider uncovered: at 240 the
    // child fills 0 to 238 and the line is painted at 239.
    m_rail->setGeometry(0, 0, rail - 1, height());
    m_body->setGeometry(rail, 0, std::max(0, width() - rail), height());
    scheduleReport();
}

void SubRailScaffold::paintEvent(QPaintEvent *)
{
    const Theme &theme = AppTheme::of(this);
    QPainter p(this);
    const int rail = int(std::round(m_shownRailWidth));
    p.fillRect(QRect(0, 0, rail, height()), theme.scheme.surfaceContainerLow);
    p.fillRect(QRect(rail - 1, 0, 1, height()), theme.scheme.outlineVariant);
}

void SubRailScaffold::scheduleReport()
{
    // Several resizes in one turn share one report, which reads the width when it runs and so
    // sends the latest.
    if (m_reportScheduled || !m_shell)
        return;
    m_reportScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_reportScheduled = false;
        if (m_shell && isVisible())
            m_shell->setSubRailWidth(this, m_shownRailWidth);
    });
}
