/*
 * Builds the dashboard's header: name and meta line, range, compare switch, platform filter, edit
 * and more buttons, plus the two menus that hang from them. State lives in the controller: a press
 * calls a setter there, and the widgets here show the result once setData or the filter menu's
 * refresh reads it back. setData stores the data that the button callbacks use later, so until its
 * first call those callbacks do nothing with the controller. One routine, place, both measures and
 * positions the children, so the height reported to the parent layout matches the arrangement
 * applied on resize.
 */
#include "src/features/dashboard/screens/home/home_header.h"

#include "src/design/brisko_type.h"
#include "src/design/platform_visuals.h"
#include "src/features/dashboard/screens/home/home_layout.h"
#include "src/features/dashboard/screens/home/home_menu.h"
#include "src/features/dashboard/widgets/dash_controls.h"
#include "src/features/dashboard/widgets/dash_kit.h"
#include "src/features/dashboard/widgets/dash_tokens.h"
#include "src/widgets/ds/brisko_chips.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/ds_text.h"

#include <QEasingCurve>
#include <QPainter>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace {

// From this width up the title and the controls share one row; at 1079 the controls already move
// below the title.
constexpr int kWideHeader = 1080;
constexpr int kPadX = 24;
constexpr int kPadTop = 18;
constexpr int kPadBottom = 14;

// The logos of the shown platforms before the filter's label: 16-pixel circles at 12-pixel steps.
class FilterLogos : public QWidget {
public:
    // Mouse events pass through to the filter button that carries the logos, so a press on a logo
    // still counts as a press on the button.
    explicit FilterLogos(QWidget *parent = nullptr) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
    void setPlatforms(const QList<AdPlatform> &platforms)
    {
        m_platforms = platforms;
        // The first circle takes 16 pixels and each further one adds 12, so three platforms need
        // 16 + 24 = 40. The empty list is handled apart because the formula would give 4 instead
        // of 0.
        setFixedSize(platforms.isEmpty() ? 0 : 16 + 12 * int(platforms.size() - 1), 16);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const DashTokens t = DashTokens::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        qreal x = 0;
        for (AdPlatform platform : std::as_const(m_platforms)) {
            // Neighbouring circles overlap by 4 pixels. The outline in the surface colour keeps
            // them apart, with each later circle lying over the one before.
            p.setPen(QPen(t.surface(), 1.5));
            p.setBrush(t.surface());
            p.drawEllipse(QRectF(x, 0, 16, 16));
            // A 10-pixel logo in a 16-pixel circle leaves 3 pixels on each side. The device pixel
            // ratio is passed so the pixmap suits the screen's scale.
            p.drawPixmap(QPointF(x + 3, 3), PlatformVisuals::logo(platform, 10, devicePixelRatioF()));
            x += 12;
        }
    }

private:
    QList<AdPlatform> m_platforms;
};

} // namespace

// ---- the compare switch ------------------------------------------------------------------------

CompareSwitch::CompareSwitch(bool on, QWidget *parent) : QWidget(parent), m_on(on), m_knob(on ? 1 : 0)
{
    // The knob starts at its end position, so a new switch appears settled without an animation.
    // The switch ignores the mouse: the button holding it takes the press, and setOn follows with
    // the controller's state.
    setFixedSize(24, 14);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_anim = new QVariantAnimation(this);
    m_anim->setDuration(120);
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.2, 0.0), QPointF(0.4, 1.0), QPointF(1, 1));
    m_anim->setEasingCurve(curve);
    connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_knob = v.toReal();
        update();
    });
}

// An unchanged value returns early, so repeated calls from setData do not restart a running
// animation. A change starts from the knob's current position rather than from 0 or 1, so
// reversing halfway does not make it jump.
void CompareSwitch::setOn(bool on)
{
    if (on == m_on)
        return;
    m_on = on;
    m_anim->stop();
    m_anim->setStartValue(m_knob);
    m_anim->setEndValue(on ? 1.0 : 0.0);
    m_anim->start();
}

void CompareSwitch::paintEvent(QPaintEvent *)
{
    const DashTokens t = DashTokens::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor off = t.idlePinBorder();
    QColor on = t.s1();
    // Each channel is mixed by the knob's position: 0 gives the off colour, 1 the on colour, and
    // 0.5 the middle of the two.
    QColor fill(int(off.red() + (on.red() - off.red()) * m_knob), int(off.green() + (on.green() - off.green()) * m_knob),
                int(off.blue() + (on.blue() - off.blue()) * m_knob));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), 7, 7);
    p.setBrush(Qt::white);
    // The knob's left edge runs from 2 to 12. With a diameter of 10 in a width of 24, that leaves
    // a 2-pixel margin at either end.
    p.drawEllipse(QRectF(2 + m_knob * 10, 2, 10, 10));
}

// ---- the filter menu ---------------------------------------------------------------------------

PlatformFilterMenu::PlatformFilterMenu(HomeDashboardController &controller, QList<AdPlatform> available, QWidget *parent)
    : QWidget(parent), m_controller(controller), m_available(std::move(available))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    HomeDashboardController *c = &m_controller;
    const QList<AdPlatform> available_ = m_available;
    for (AdPlatform p : m_available) {
        // The filter is read from the controller at the moment of the press, not when the row is
        // built, so several toggles in the open menu build on each other.
        auto *row = new HomeMenuRow(label(p), [c, available_, p] { c->setPlatformFilter(home::filterToggled(c->platformFilter(), available_, p)); },
                                    {.mark = HomeMenuRow::Mark::checkbox, .platform = p, .height = 28, .textSize = 13});
        row->setObjectName(QStringLiteral("filter-") + label(p));
        m_rows.append(row);
        column->addWidget(row);
    }
    auto *divider = new QWidget;
    divider->setFixedHeight(9);
    column->addWidget(divider);
    m_showAll = new HomeMenuRow(QStringLiteral("Show all"), {}, {.height = 28, .textSize = 13});
    column->addWidget(m_showAll);
    setMinimumWidth(220);
    // The menu stays in step with the controller while open: each change signal updates ticks,
    // "Only" links and "Show all" without rebuilding the rows.
    connect(&m_controller, &HomeDashboardController::changed, this, &PlatformFilterMenu::refresh);
    refresh();
}

// Relies on m_rows and m_available having the same order and length, as the constructor fills one
// from the other. The set of available platforms is fixed for the menu's life.
void PlatformFilterMenu::refresh()
{
    HomeDashboardController *c = &m_controller;
    const QSet<AdPlatform> filter = c->platformFilter();
    for (int i = 0; i < m_rows.size(); ++i) {
        const AdPlatform p = m_available.at(i);
        m_rows.at(i)->setTicked(home::filterTicks(filter, p));
        const QList<AdPlatform> available = m_available;
        if (home::offersOnly(filter, m_available, p))
            m_rows.at(i)->setTrailing(QStringLiteral("Only"), [c, available, p] { c->setPlatformFilter(home::onlyFilter(available, p)); });
        else
            m_rows.at(i)->setTrailing(QString(), {});
    }
    // An empty filter means that nothing is filtered out, so "Show all" gets an empty action then;
    // otherwise it clears the filter.
    m_showAll->setAction(filter.isEmpty() ? DashControl::Action() : DashControl::Action([c] { c->setPlatformFilter({}); }));
    m_showAll->update();
}

// ---- the header --------------------------------------------------------------------------------

HomeHeader::HomeHeader(std::function<void()> openSettings, QWidget *parent) : QWidget(parent), m_openSettings(std::move(openSettings))
{
    setObjectName(QStringLiteral("home-header"));
    // The height-for-width flag makes a parent layout ask heightForWidth, which is needed because
    // the controls take more rows as the header narrows.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_title = dashText(QString(), [](const DashTokens &t) { return BriskoType::sans(700, 22, {.color = t.strongInk()}); }, 1, this);
    m_meta = dashText(QString(), [](const DashTokens &t) { return BriskoType::sans(400, 13, {.color = t.softInk()}); }, 1, this);
    m_range = new BriskoSegmented({{7, QStringLiteral("7D")}, {30, QStringLiteral("30D")}, {90, QStringLiteral("90D")}}, 30,
                                  [this](const QVariant &v) {
                                      if (m_data.controller)
                                          m_data.controller->setRange(v.toInt());
                                  },
                                  this);
    m_range->setObjectName(QStringLiteral("home-range"));
    m_compare = new DashButton(QStringLiteral("vs previous period"), [this] {
        if (m_data.controller)
            m_data.controller->toggleCompare();
    }, {.height = 30}, this);
    m_switch = new CompareSwitch(true);
    m_compare->setLeading(m_switch);
    // Created without an action; setData supplies one when there are platforms to filter by.
    m_filter = new DashButton(QStringLiteral("All platforms"), {}, {.height = 30}, this);
    m_logos = new FilterLogos;
    m_filter->setLeading(m_logos);
    auto *chevron = new DashIcon(QStringLiteral("chevron-down"), 11, [](const DashTokens &t) { return t.softInk(); });
    chevron->setBox(QSize(12, 12));
    m_filter->setTrailing(chevron);
    m_edit = new DashButton(QStringLiteral("Edit dashboard"), [this] {
        if (m_data.controller)
            m_data.controller->setEditing(true);
    }, {.icon = QStringLiteral("pencil"), .height = 30}, this);
    m_more = new DashIconButton(QStringLiteral("ellipsis"), [this] { toggleMoreMenu(); }, {.toolTip = QStringLiteral("More"), .size = 30}, this);
}

// The order here is the left-to-right order in which place lays the controls out.
QList<QWidget *> HomeHeader::controls() const
{
    return {m_range, m_compare, m_filter, m_edit, m_more};
}

// The data must carry a controller, since it is dereferenced at once.
void HomeHeader::setData(const QString &name, const QString &description, const DashData &data)
{
    m_data = data;
    HomeDashboardController &c = *data.controller;
    m_title->setText(name);
    m_meta->setText(home::metaLine(description, c.series().value, data.campaigns));
    m_range->setValue(c.range());
    m_switch->setOn(c.compare());
    const QList<AdPlatform> available = home::filterPlatforms(c.series().value);
    static_cast<FilterLogos *>(m_logos)->setPlatforms(home::shownPlatforms(c.platformFilter(), available));
    m_filter->setLeading(m_logos);
    m_filter->setLabel(home::filterLabel(c.platformFilter(), available));
    m_filter->setAction(available.isEmpty() ? DashControl::Action() : DashControl::Action([this] { toggleFilterMenu(); }));
    if (m_filterMenu && available.isEmpty())
        m_filterMenu->close();
    // New labels and logos change the buttons' widths, while the header's own size may stay the
    // same and bring no resize event. So the children are placed here directly, and updateGeometry
    // lets the parent ask for the height again.
    for (QWidget *w : controls())
        w->adjustSize();
    place(width(), true);
    updateGeometry();
}

// Returns the opened popup, or null when the call closed an open one or there is nothing to
// filter.
HomePopup *HomeHeader::toggleFilterMenu()
{
    if (m_filterMenu) {
        m_filterMenu->close();
        return nullptr;
    }
    if (!m_data.controller)
        return nullptr;
    const QList<AdPlatform> available = home::filterPlatforms(m_data.controller->series().value);
    if (available.isEmpty())
        return nullptr;
    auto *list = new PlatformFilterMenu(*m_data.controller, available);
    m_filterList = list;
    m_filterMenu = HomePopup::open(m_filter, list);
    m_filterMenu->setObjectName(QStringLiteral("platform-filter-menu"));
    return m_filterMenu;
}

HomePopup *HomeHeader::toggleMoreMenu()
{
    if (m_moreMenu) {
        m_moreMenu->close();
        return nullptr;
    }
    auto *list = new QWidget;
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The row actions reach the header through a guarded pointer, so they can tell when it has
    // been destroyed.
    QPointer<HomeHeader> self(this);
    HomeDashboardController *c = m_data.controller;
    // The label is computed when the menu opens. Without a controller the row still appears, but
    // pressing it only closes the menu.
    auto *refresh = new HomeMenuRow(home::refreshLabel(c ? c->series().value : std::nullopt), [self, c] {
        if (self && self->m_moreMenu)
            self->m_moreMenu->close();
        if (c)
            c->load(true);
    }, {.height = 48});
    refresh->setObjectName(QStringLiteral("more-refresh"));
    column->addWidget(refresh);
    auto *settings = new HomeMenuRow(QStringLiteral("Project settings"), [self] {
        if (!self)
            return;
        if (self->m_moreMenu)
            self->m_moreMenu->close();
        if (self->m_openSettings)
            self->m_openSettings();
    }, {.height = 48});
    settings->setObjectName(QStringLiteral("more-settings"));
    column->addWidget(settings);
    list->setMinimumWidth(220);
    m_moreMenu = HomePopup::open(m_more, list, true);
    m_moreMenu->setObjectName(QStringLiteral("home-more-menu"));
    return m_moreMenu;
}

// Returns the height needed at the given width, and moves the children only when apply is true.
// Both modes must follow the same arithmetic, or the header would get a height that does not fit
// its contents.
int HomeHeader::place(int width, bool apply)
{
    const int inner = std::max(0, width - 2 * kPadX);
    const int titleH = int(std::ceil(m_title->sizeHint().height()));
    const int metaH = int(std::ceil(m_meta->sizeHint().height()));
    const int titleBlock = titleH + 2 + metaH;
    const QList<QWidget *> all = controls();
    int controlsWidth = 0;
    int controlsHeight = 0;
    for (QWidget *w : all) {
        controlsWidth += w->sizeHint().width();
        controlsHeight = std::max(controlsHeight, w->sizeHint().height());
    }
    controlsWidth += 12 * int(all.size() - 1);
    if (width >= kWideHeader) {
        const int rowH = std::max(titleBlock, controlsHeight);
        if (apply) {
            const int titleWidth = std::max(0, inner - controlsWidth - 24);
            // Title block and controls share a bottom edge. With a title block of 45 and controls
            // of 30, the row is 45 high and the controls start 15 pixels lower than the title.
            m_title->setGeometry(kPadX, kPadTop + rowH - titleBlock, titleWidth, titleH);
            m_meta->setGeometry(kPadX, kPadTop + rowH - metaH, titleWidth, metaH);
            int x = kPadX + inner - controlsWidth;
            for (QWidget *w : all) {
                const QSize s = w->sizeHint();
                w->setGeometry(x, kPadTop + rowH - s.height(), s.width(), s.height());
                x += s.width() + 12;
            }
        }
        return kPadTop + rowH + kPadBottom;
    }
    if (apply) {
        m_title->setGeometry(kPadX, kPadTop, inner, titleH);
        m_meta->setGeometry(kPadX, kPadTop + titleH + 2, inner, metaH);
    }
    int x = 0;
    int y = kPadTop + titleBlock + 12;
    int runHeight = 0;
    for (QWidget *w : all) {
        const QSize s = w->sizeHint();
        // Wraps before a control that would cross the right edge. With 352 pixels available and x
        // at 300, a control of 60 goes to the next line. The x > 0 test keeps a control wider than
        // the whole line from leaving an empty line before it.
        if (x > 0 && x + s.width() > inner) {
            x = 0;
            y += runHeight + 8;
            runHeight = 0;
        }
        if (apply)
            w->setGeometry(kPadX + x, y, s.width(), s.height());
        x += s.width() + 10;
        runHeight = std::max(runHeight, s.height());
    }
    return y + runHeight + kPadBottom;
}

int HomeHeader::heightForWidth(int width) const
{
    // The cast is needed because place is not const; with apply false it only measures and moves
    // nothing.
    return const_cast<HomeHeader *>(this)->place(width, false);
}

QSize HomeHeader::sizeHint() const
{
    // Before the header has a width, the height is taken for 1080, where the one-row arrangement
    // applies.
    return QSize(1080, heightForWidth(width() > 0 ? width() : 1080));
}

QSize HomeHeader::minimumSizeHint() const
{
    return QSize(200, heightForWidth(width() > 0 ? width() : 1080));
}

void HomeHeader::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place(width(), true);
}
