/*
 * Builds and paints the strip along the top of the desktop shell, along with the plain functions
 * for its tooltips and measures. Its state comes from outside: a change in the shell controller or
 * the scope runs refresh, which reads both afresh and hands the results to the child widgets,
 * while clicks go the other way, to the controller, the scope or the feedback opener. The pending
 * count also arrives between refreshes, through PendingCount, and then moves the bell's dot. The
 * background is worked out at paint time from the scope's geometry, as a short list of filled
 * columns.
 */
#include "src/app/shell/chrome_bar.h"

#include "src/app/shell/shell_context.h"
#include "src/app/shell/shell_controller.h"
#include "src/app/shell/shell_registry.h"
#include "src/app/shell/shell_scope.h"
#include "src/core/platform/desktop_window.h"
#include "src/core/platform/host_platform.h"
#include "src/design/brisko_button.h"
#include "src/design/brisko_type.h"
#include "src/design/theme/app_theme.h"
#include "src/widgets/ds/ds_icon_button.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/ds_text.h"
#include "src/widgets/ds/window_title_bar.h"

#include <QHBoxLayout>
#include <QPainter>

#include <cmath>

namespace chrome_bar {

QString railToggleTooltip(bool railVisible)
{
    return (railVisible ? QStringLiteral("Hide clients (") : QStringLiteral("Show clients ("))
        + HostPlatform::shortcut(QStringLiteral("\\")) + QLatin1Char(')');
}

QString searchTooltip()
{
    return QStringLiteral("Search (") + HostPlatform::shortcut(QStringLiteral("K")) + QLatin1Char(')');
}

QString dockToggleTooltip(bool dockOpen)
{
    return (dockOpen ? QStringLiteral("Hide agent (") : QStringLiteral("Show agent ("))
        + HostPlatform::shortcut(QStringLiteral(".")) + QLatin1Char(')');
}

QString bellTooltip()
{
    return QStringLiteral("Approvals (") + HostPlatform::shortcut(QStringLiteral("A"), true) + QLatin1Char(')');
}

QString feedbackTooltip()
{
    return QStringLiteral("Feedback · report a bug · request a feature");
}

QString railWidthLabel(bool railVisible, qreal railWidth)
{
    if (!railVisible)
        return QStringLiteral("HIDDEN · RELEASE TO HIDE");
    // Rounded before it is compared, so the suffix agrees with the number shown: 200.4 reads
    // "200PX · MIN" and 419.6 reads "420PX · MAX".
    const int w = int(std::lround(railWidth));
    QString label = QString::number(w) + QStringLiteral("PX");
    if (w <= 200)
        label += QStringLiteral(" · MIN");
    else if (w >= 420)
        label += QStringLiteral(" · MAX");
    return label;
}

qreal breadcrumbGap(qreal leadingInset)
{
    // An inset of 258 leaves 258 - 6 - 56 = 196. An inset of 44 would give -18 and is raised to
    // 10.
    return std::max<qreal>(10, leadingInset - 6 - 2 * kActionSize);
}

BreadcrumbWidths breadcrumbWidths(qreal width, qreal organisationText, qreal projectText, qreal fixed, bool hasProject)
{
    // Without a project neither chevrons nor section are drawn, so `fixed` is ignored and the
    // organisation may take the whole width. The floor of 0 keeps a bar narrower than its fixed
    // parts from yielding negative widths.
    const qreal free = std::max<qreal>(0, width - (hasProject ? fixed : 0));
    if (!hasProject)
        return {std::min(organisationText, free), 0};
    // The shares are caps, and room one name leaves is not passed to the other. With a width of
    // 400 and 100 fixed, 300 is free: the organisation gets at most 100 and the project at most
    // 200, even beside an organisation only 40 wide.
    return {std::min(organisationText, free / 3), std::min(projectText, free * 2 / 3)};
}

} // namespace chrome_bar

QList<ChromeBackdrop::Column> ChromeBackdrop::columns(const ChromeGeometry &g, qreal height)
{
    QList<Column> out;
    // A rail narrower than the leading reserve, as railShown tells, is still filled but gets no
    // border.
    if (g.railWidth > 0)
        out.append({QRectF(0, 0, g.railWidth, height), g.railShown});
    // The stretch from railWidth to workAreaLeft gets no column, which is what leaves the section
    // rail's part unfilled. A sub-rail of no width adds nothing.
    if (g.contentLeft - g.workAreaLeft > 0)
        out.append({QRectF(g.workAreaLeft, 0, g.contentLeft - g.workAreaLeft, height), false});
    return out;
}

void ChromeBackdrop::paint(QPainter &painter, const ChromeGeometry &geometry, qreal height, const Theme &theme)
{
    // A scheme may leave the container and outline colours unset, so each has a basic colour to
    // fall back on.
    const QColor fill = theme.scheme.surfaceContainerLow.isValid() ? theme.scheme.surfaceContainerLow : theme.scheme.surface;
    const QColor border = theme.scheme.outlineVariant.isValid() ? theme.scheme.outlineVariant : theme.scheme.onBackground;
    for (const Column &column : columns(geometry, height)) {
        painter.fillRect(column.rect, fill);
        // QRectF::right() is x plus width, so the line covers the column's own last pixel: for a
        // rail of 248 it runs from 247 to 248 and adds nothing to the width.
        if (column.rightBorder)
            painter.fillRect(QRectF(column.rect.right() - 1, 0, 1, height), border);
    }
}

namespace {

DsIconButton *iconAction(const QString &icon, const QString &tooltip, QWidget *parent)
{
    auto *button = new DsIconButton(icon, 15, tooltip, parent);
    button->setBoxSize(QSize(chrome_bar::kActionSize, chrome_bar::kActionSize));
    // Given as a function of the theme rather than as a colour, so the button is not tied to the
    // theme in force when it was made.
    button->setIconColor([](const Theme &t) { return t.scheme.onSurfaceVariant; });
    return button;
}

QColor mutedColor(const Theme &t)
{
    return t.scheme.onSurfaceVariant.isValid() ? t.scheme.onSurfaceVariant : t.scheme.onSurface;
}

} // namespace

// Organisation › project › section, cut to fit: the organisation's name takes up to one share
// of the free width and the project's up to two. Clicking it does nothing.
class ChromeBar::Breadcrumb : public QWidget {
public:
    explicit Breadcrumb(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("chrome-breadcrumb"));
        // Presses go to the row beneath as if the breadcrumb were not there, so its area drags the
        // window too.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        ds::repaintOnThemeChange(this);
    }

    // Called by each refresh, whatever changed, so it repaints only when one of the three parts
    // differs.
    void set(const QString &organisation, const std::optional<QString> &project, const QString &section)
    {
        if (organisation == m_organisation && project == m_project && section == m_section)
            return;
        m_organisation = organisation;
        m_project = project;
        m_section = section;
        update();
    }

    // The text as it reads, for tests and accessibility.
    QString text() const
    {
        return m_project ? m_organisation + QStringLiteral(" › ") + *m_project + QStringLiteral(" › ") + m_section
                         : m_organisation;
    }

    // A minimum width of 0 lets the layout squeeze the breadcrumb while the actions keep their
    // size.
    QSize minimumSizeHint() const override { return QSize(0, chrome_bar::kActionSize); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        //  [organisation …]  ›  [project …]  ›  [section]
        //   1 share            5+13+5  2 shares        fixed
        const Theme &t = AppTheme::of(this);
        const TextStyle organisationStyle = t.text.labelMedium.withWeight(600);
        const TextStyle boldStyle = t.text.labelMedium.withWeight(700);
        const QColor muted = mutedColor(t);
        constexpr qreal chevron = 5 + 13 + 5;
        // Text widths are rounded up, so that a name given its natural width is not cut for want
        // of a fraction of a pixel.
        const qreal sectionWidth = m_project ? std::ceil(ds::textSize(boldStyle, m_section).width()) : 0;
        const auto widths = chrome_bar::breadcrumbWidths(
            width(), std::ceil(ds::textSize(organisationStyle, m_organisation).width()),
            m_project ? std::ceil(ds::textSize(boldStyle, *m_project).width()) : 0, 2 * chevron + sectionWidth,
            m_project.has_value());

        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        qreal x = 0;
        const qreal h = height();
        ds::drawLine(p, QRectF(x, 0, widths.organisation, h), organisationStyle, muted, m_organisation);
        x += widths.organisation;
        if (!m_project)
            return;
        // Draws at the current x, then moves x on by the full 23, so the calls have to alternate
        // with the names in reading order.
        const auto drawChevron = [&] {
            ds::drawIcon(p, QRectF(x + 5, 0, 13, h), QStringLiteral("chevron-right"), 13, muted);
            x += chevron;
        };
        drawChevron();
        ds::drawLine(p, QRectF(x, 0, widths.project, h), boldStyle, t.scheme.onSurface, *m_project);
        x += widths.project;
        drawChevron();
        // The section gets whatever is left rather than its measured width, and 0 once x has
        // passed the right edge.
        ds::drawLine(p, QRectF(x, 0, std::max<qreal>(0, width() - x), h), boldStyle, t.scheme.onSurface, m_section);
    }

private:
    QString m_organisation;
    std::optional<QString> m_project;
    QString m_section;
};

// The approvals bell: a dot over it while the selected client has a pending action. It shows
// no number and opens no menu.
class ChromeBar::Bell : public DsIconButton {
public:
    explicit Bell(QWidget *parent) : DsIconButton(QStringLiteral("bell"), 15, chrome_bar::bellTooltip(), parent)
    {
        setObjectName(QStringLiteral("chrome-bell"));
        setBoxSize(QSize(chrome_bar::kActionSize, chrome_bar::kActionSize));
        setIconColor([](const Theme &t) { return t.scheme.onSurfaceVariant; });
    }

    // Reached both from refresh and from a change of the count. Setting the value it already has
    // costs no repaint.
    void setDot(bool dot)
    {
        if (dot == m_dot)
            return;
        m_dot = dot;
        update();
    }
    bool dot() const { return m_dot; }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        // The button paints first, so that the dot lies over the icon.
        DsIconButton::paintEvent(event);
        if (!m_dot)
            return;
        // A 7 × 7 circle, 5 from the top and 6 from the right: a 1.5 ring in the bar's colour
        // around the primary dot.
        const Theme &t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF circle(width() - 6 - 7, 5, 7, 7);
        p.setPen(Qt::NoPen);
        // The same choice of colour as the fill in ChromeBackdrop::paint. The two have to change
        // together, or the ring stops blending into the bar.
        p.setBrush(t.scheme.surfaceContainerLow.isValid() ? t.scheme.surfaceContainerLow : t.scheme.surface);
        p.drawEllipse(circle);
        p.setBrush(t.scheme.primary);
        // Taking 1.5 from each side of the 7 leaves a dot 4 across.
        p.drawEllipse(circle.adjusted(1.5, 1.5, -1.5, -1.5));
    }

private:
    bool m_dot = false;
};

ChromeBar::ChromeBar(ShellScope &scope, PendingCountWatch pendingWatch, QWidget *parent)
    : QWidget(parent)
    , m_scope(scope)
{
    setObjectName(QStringLiteral("chrome-bar"));
    setFixedHeight(chrome_bar::kHeight);
    ds::repaintOnThemeChange(this);
    ShellContext &context = scope.context();
    ShellController &shell = context.shell;
    // Made before the bell, whose dot is connected to it, and before the first refresh, which
    // gives it its project.
    m_pending = new PendingCount(std::move(pendingWatch), this);

    // The whole row lies in the window's drag area: presses that no control takes move the
    // window, and a double click there toggles maximise.
    auto *row = new QWidget;
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(DesktopWindow::dragArea(row));

    auto *layout = new QHBoxLayout(row);
    // The 6 on the left and the spacing of 0 are counted in breadcrumbGap. Changing them here
    // alone would shift the breadcrumb away from the rail's edge.
    layout->setContentsMargins(6, 0, 0, 0);
    layout->setSpacing(0);

    m_railToggle = iconAction(QStringLiteral("panel-left-close"), QString(), row);
    m_railToggle->setObjectName(QStringLiteral("chrome-rail-toggle"));
    connect(m_railToggle, &QAbstractButton::clicked, &shell, &ShellController::toggleClientRail);
    m_search = iconAction(QStringLiteral("search"), chrome_bar::searchTooltip(), row);
    m_search->setObjectName(QStringLiteral("chrome-search"));
    connect(m_search, &QAbstractButton::clicked, this, [this] { m_scope.openPalette(false); });
    // An empty widget rather than layout spacing, because refresh changes its width as the rail
    // moves.
    m_gap = new QWidget(row);
    m_gap->setObjectName(QStringLiteral("chrome-breadcrumb-gap"));
    m_breadcrumb = new Breadcrumb(row);
    m_readout = new DsText(QString(), [](const Theme &t) {
        TextStyle style = t.eyebrow;
        style.letterSpacing = 0.6;
        return style;
    }, row);
    m_readout->setObjectName(QStringLiteral("chrome-rail-width"));

    layout->addWidget(m_railToggle, 0, Qt::AlignVCenter);
    layout->addWidget(m_search, 0, Qt::AlignVCenter);
    layout->addWidget(m_gap);
    // The only item with a stretch factor: it takes the spare width and so pushes what follows to
    // the right end.
    layout->addWidget(m_breadcrumb, 1);
    layout->addSpacing(8);
    layout->addWidget(m_readout, 0, Qt::AlignVCenter);
    layout->addSpacing(8);

    // Without a registered opener there is no button, and feedbackAction() returns null.
    if (const auto &openFeedback = context.registry.feedbackOpener()) {
        m_feedback = iconAction(QStringLiteral("message-square-warning"), chrome_bar::feedbackTooltip(), row);
        m_feedback->setObjectName(QStringLiteral("chrome-feedback"));
        // The opener is captured by copy, so the button keeps its own.
        connect(m_feedback, &QAbstractButton::clicked, this, [this, openFeedback] { openFeedback(this); });
        layout->addWidget(m_feedback, 0, Qt::AlignVCenter);
    }
    m_bell = new Bell(row);
    // With the controller as context object, the connection ends when the controller it captures
    // is destroyed.
    connect(m_bell, &QAbstractButton::clicked, &shell, [&shell] { shell.setDockTab(DockTab::approvals); });
    connect(m_pending, &PendingCount::countChanged, m_bell, [this](int count) { m_bell->setDot(count > 0); });
    layout->addWidget(m_bell, 0, Qt::AlignVCenter);
    m_dockToggle = iconAction(QStringLiteral("panel-right-open"), QString(), row);
    m_dockToggle->setObjectName(QStringLiteral("chrome-dock-toggle"));
    connect(m_dockToggle, &QAbstractButton::clicked, &shell, &ShellController::toggleDock);
    layout->addWidget(m_dockToggle, 0, Qt::AlignVCenter);

    m_windowButtons = new WindowButtons(chrome_bar::kActionSize, row);
    layout->addWidget(m_windowButtons, 0, Qt::AlignVCenter);
    layout->addSpacing(4);

    connect(&shell, &ShellController::changed, this, &ChromeBar::refresh);
    connect(&scope, &ShellScope::changed, this, &ChromeBar::refresh);
    // Has to come last: refresh uses the children without null checks, and it supplies the
    // tooltips, texts and visibility left open above.
    refresh();
}

bool ChromeBar::bellDotShown() const
{
    // isHidden() tells whether the bell itself was hidden by refresh, not whether the window is on
    // screen. The flag alone would not do, as it says nothing about the bell being on show.
    return !m_bell->isHidden() && m_bell->dot();
}

QString ChromeBar::breadcrumbText() const
{
    return m_breadcrumb->text();
}

// Defined here and not in the header because turning the pointer into a QWidget needs the complete
// class; the same holds for bell().
QWidget *ChromeBar::breadcrumb() const
{
    return m_breadcrumb;
}

DsIconButton *ChromeBar::bell() const
{
    return m_bell;
}

int ChromeBar::pendingCount() const
{
    return m_pending->count();
}

void ChromeBar::refresh()
{
    const ShellController &shell = m_scope.context().shell;
    const bool railVisible = shell.clientRailVisible();
    m_railToggle->setIconName(railVisible ? QStringLiteral("panel-left-close") : QStringLiteral("panel-left-open"));
    m_railToggle->setToolTip(chrome_bar::railToggleTooltip(railVisible));

    const ChromeGeometry geometry = m_scope.chromeGeometry();
    // The gap is a widget, so its width has to be a whole number of pixels.
    m_gap->setFixedWidth(int(std::round(chrome_bar::breadcrumbGap(geometry.leadingInset))));

    const std::optional<Project> project = m_scope.selectedProject();
    // The section is passed even without a project; the breadcrumb then shows the organisation
    // alone.
    m_breadcrumb->set(m_scope.organisation().name, project ? std::optional(project->name) : std::nullopt,
                      displayLabel(shell.section()));

    m_readout->setVisible(shell.clientRailDragging());
    // The text is renewed only during a drag. Afterwards the hidden read-out keeps its last one,
    // which the next drag replaces.
    if (shell.clientRailDragging())
        m_readout->setText(chrome_bar::railWidthLabel(railVisible, shell.clientRailWidth()));

    // The project is set before the count is read below, so that the dot is decided after the
    // switch to another client.
    m_pending->setProject(project ? std::optional(project->id) : std::nullopt);
    m_bell->setVisible(project.has_value());
    m_bell->setDot(m_pending->count() > 0);

    const bool dockOpen = shell.dockOpen();
    m_dockToggle->setIconName(dockOpen ? QStringLiteral("panel-right-close") : QStringLiteral("panel-right-open"));
    m_dockToggle->setToolTip(chrome_bar::dockToggleTooltip(dockOpen));
    // The columns behind the children may have moved although no child changed, so the bar itself
    // is repainted each time.
    update();
}

void ChromeBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The geometry is asked for at each paint rather than stored, so there is no copy to keep in
    // step.
    ChromeBackdrop::paint(p, m_scope.chromeGeometry(), height(), AppTheme::of(this));
}
