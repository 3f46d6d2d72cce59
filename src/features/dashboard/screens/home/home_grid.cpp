/*
 * Lays the dashboard's widgets out as tiles in rows and turns dragging, key presses and the tiles'
 * edit controls into new dashboard configurations. HomeGrid::setState is the way in: it compares a
 * text signature of the layout with the last one and either rebuilds the tiles or passes them
 * fresh data, then places them. A tile creates its content on its first refresh and reports drags
 * and moves to the grid through signals. Edits don't rearrange the tiles directly; they hand a
 * changed copy of the configuration to the save or commit action, and the tiles follow when the
 * grid next sees a different signature. A separate bar offers reset, add and done.
 */
#include "src/features/dashboard/screens/home/home_grid.h"

#include "src/design/brisko_type.h"
#include "src/features/dashboard/models/widget_prompt.h"
#include "src/features/dashboard/screens/home/home_chart_panel.h"
#include "src/features/dashboard/screens/home/home_menu.h"
#include "src/features/dashboard/widgets/approval_rows.h"
#include "src/features/dashboard/widgets/change_rows.h"
#include "src/features/dashboard/widgets/creatives_body.h"
#include "src/features/dashboard/widgets/dash_controls.h"
#include "src/features/dashboard/widgets/dash_frame.h"
#include "src/features/dashboard/widgets/dash_kit.h"
#include "src/features/dashboard/widgets/dash_painters.h"
#include "src/features/dashboard/widgets/dash_tokens.h"
#include "src/features/dashboard/widgets/insights_body.h"
#include "src/features/dashboard/widgets/kpi_bodies.h"
#include "src/features/dashboard/widgets/pacing_bodies.h"
#include "src/features/dashboard/widgets/platform_bodies.h"
#include "src/widgets/ds/arrival_guard.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/ds_text.h"
#include "src/widgets/ds/item_keys.h"
#include "src/widgets/ds/focus_handover.h"
#include "src/widgets/ds/focus_spot.h"
#include "src/widgets/ds/page_focus.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kHeader = 48; // the frame's header row

// Swallows nothing: presses over a tile's body in edit mode reach the tile, not the body.
class DragCatcher : public QWidget {
public:
    using QWidget::QWidget;
};

// The add tile: a dashed outline, a plus, "Add widget" and the plain-words hint.
class AddTile : public DashControl {
public:
    explicit AddTile(Action action, QWidget *parent = nullptr) : DashControl(parent)
    {
        setAction(std::move(action));
        setObjectName(QStringLiteral("add-widget-tile"));
        setAccessibleName(QStringLiteral("Add widget"));
        // The same 160 px that placeRows reserves for this tile, so a row holding nothing else is
        // just as high as the tile needs.
        setMinimumHeight(160);
        ds::repaintOnThemeChange(this);
    }
    QSize naturalSize() const override { return QSize(200, 160); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const DashTokens t = DashTokens::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (isHovered()) {
            p.setPen(Qt::NoPen);
            p.setBrush(t.hoverFill());
            p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12, 12);
        }
        paintDashedBorder(p, size(), isHovered() ? t.softInk() : t.idlePinBorder());
        // The contents are placed around the middle, so they stay centred when the row stretches
        // the tile. At 160 px the icon covers 46 to 70, the title 74 to 94 and the hint 94 to 112.
        const qreal mid = height() / 2.0;
        ds::drawIcon(p, QRectF(width() / 2.0 - 12, mid - 34, 24, 24), QStringLiteral("plus"), 20, t.strongInk());
        ds::drawLine(p, QRectF(8, mid - 6, width() - 16, 20), BriskoType::sans(600, 13), t.strongInk(), QStringLiteral("Add widget"),
                     Qt::AlignHCenter);
        ds::drawLine(p, QRectF(8, mid + 14, width() - 16, 18), BriskoType::sans(400, 12), t.muted(),
                     QStringLiteral("or describe one in plain words"), Qt::AlignHCenter);
    }
};

// The outlines of the tiles in edit mode, the drop target's stronger one and the focus ring of
// the tile that has the keyboard, over the grid.
class Outlines : public QWidget {
public:
    // Lies on top of the tiles, so it has to let the mouse through or it would block them.
    explicit Outlines(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
    // The rectangles are in the grid's coordinates. They can be painted unchanged because the grid
    // gives this widget its own full area.
    QList<QRect> boxes;
    std::optional<QRect> target;
    std::optional<QRect> focused;

protected:
    void paintEvent(QPaintEvent *) override
    {
        const DashTokens t = DashTokens::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(t.idlePinBorder(), 1));
        for (const QRect &b : std::as_const(boxes))
            p.drawRoundedRect(QRectF(b).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        if (target) {
            p.setPen(QPen(t.strongInk(), 2));
            // A 2 px pen reaches 1 px to either side of its path, so the path is moved in by 1 px
            // to keep the stroke inside the tile.
            p.drawRoundedRect(QRectF(*target).adjusted(1, 1, -1, -1), 12, 12);
        }
        // Drawn last, so the focus ring stays visible where it meets the other outlines.
        if (focused)
            item_keys::paintFocusRing(p, QRectF(*focused).adjusted(1, 1, -1, -1), 12, this);
    }
};

// The card that follows the pointer during a drag: the tile's icon and title.
class DragCard : public QWidget {
public:
    DragCard(const QString &icon, const QString &title, QWidget *parent) : QWidget(parent), m_icon(icon), m_title(title)
    {
        // The card is moved about near the pointer and must not take mouse events from what lies
        // below it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(260, 44);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const DashTokens t = DashTokens::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(0.9);
        p.setPen(QPen(t.idlePinBorder(), 1));
        p.setBrush(t.surface());
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        ds::drawIcon(p, QRectF(12, 12, 20, 20), m_icon, 15, t.softInk());
        // The text starts after the icon at 40 px and is 260 - 52 = 208 px wide, which leaves 12
        // px on the right.
        ds::drawLine(p, QRectF(40, 0, width() - 52, height()), BriskoType::sans(600, 13), t.strongInk(), m_title);
    }

private:
    QString m_icon;
    QString m_title;
};

// A signature of what forces new tiles: the widgets' order, ids, types, spans and metrics, the
// edit mode and the narrow layout. Widget a with a span of 8 and no metric gives its id, its type,
// 8 and an empty field, followed by #e while editing. Loaded figures are not part of it, so new
// data alone only refreshes the tiles.
QString structureOf(const QList<DashWidget> &widgets, bool editing, bool narrow)
{
    QStringList parts;
    for (const DashWidget &w : widgets)
        parts << w.id + QLatin1Char('|') + toWire(w.type) + QLatin1Char('|') + QString::number(w.span) + QLatin1Char('|') +
                     (w.metric ? toWire(*w.metric) : QString());
    return parts.join(QLatin1Char(';')) + (editing ? QStringLiteral("#e") : QString()) + (narrow ? QStringLiteral("#n") : QString());
}

} // namespace

// ---- a tile ------------------------------------------------------------------------------------

HomeTile::HomeTile(DashWidget widget, int span, const HomeGridActions &actions, QWidget *parent)
    : QWidget(parent), m_widget(std::move(widget)), m_span(span), m_actions(actions)
{
    // No content is made here: build needs the title and icon that the first refresh works out.
    // Until then the tile reports a height of 0.
    setObjectName(QStringLiteral("tile-") + m_widget.id);
}

// The key-figures tile has no frame and carries its own button; the others use the frame's. The
// result is null for a key-figures tile outside edit mode and before the content is built.
QWidget *HomeTile::removeButton() const
{
    if (m_kpiRemove)
        return m_kpiRemove;
    return m_frame ? reinterpret_cast<QWidget *>(m_frame->removeButton()) : nullptr;
}

// Creates the content, once per tile, on the first refresh. refresh has to fill m_meta beforehand.
// The edit mode is fixed at this point, since a change of it alters the grid's signature and
// brings new tiles.
void HomeTile::build(const DashData &data, const std::optional<QList<AgentAction>> &pending, bool editing)
{
    HomeDashboardController *c = data.controller;
    const QString id = m_widget.id;
    const QString title = m_meta.title;
    QPointer<HomeTile> self(this);
    // The tiles after it close up under the pointer: the grid's guard keeps the rest of a
    // double-click from removing the tile that took its place.
    const auto remove = removal_guard::guarded(parentWidget(), [self, c, id, title] {
        if (!self)
            return;
        // Starts from the configuration as it is at the time of the click, not of the build, and
        // takes this widget out by its id, so other changes made in between are kept.
        DashboardConfig next = c->config();
        next.widgets.removeIf([&id](const DashWidget &w) { return w.id == id; });
        if (self->m_actions.commit)
            self->m_actions.commit(next, QStringLiteral("Removed ") + self->m_meta.title);
    });
    const DashWidget widget = m_widget;
    // The widget is captured as it was at build time. Choosing the span it already has does
    // nothing, and a different span changes the signature, so the next tile captures the new one.
    const auto resize = [self, c, widget](int span) {
        if (!self || span == widget.span)
            return;
        DashboardConfig next = c->config();
        for (DashWidget &w : next.widgets) {
            // The entry is replaced in place, with the same id, type and metric, so the tile keeps
            // its position in the order.
            if (w.id == widget.id)
                w = DashWidget{widget.id, widget.type, span, widget.metric};
        }
        if (self->m_actions.save)
            self->m_actions.save(next, QString());
    };
    // The key figures stand without a frame, so in edit mode they get a small row of their own
    // with the size switch and the remove button, the controls that a frame provides for the other
    // types.
    if (m_widget.type == DashWidgetType::kpis) {
        auto *column = new QWidget(this);
        auto *box = new QVBoxLayout(column);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(4);
        if (editing) {
            auto *row = new QHBoxLayout;
            row->setSpacing(4);
            row->addStretch();
            m_sizeSwitch = new DashSizeSwitch(m_widget.span, resize);
            row->addWidget(m_sizeSwitch, 0, Qt::AlignVCenter);
            auto *x = new DashIconButton(QStringLiteral("x"), remove, {.toolTip = QStringLiteral("Remove widget"), .size = 26, .danger = true});
            m_kpiRemove = x;
            row->addWidget(x);
            box->addLayout(row);
        }
        // The callback checks the QPointer first, so it does nothing once the tile is gone.
        m_strip = new KpiStrip(data, [self] { if (self) self->toggleChecklist(); }, 6);
        box->addWidget(m_strip);
        m_body = m_strip;
        m_content = column;
    } else {
        QList<QWidget *> headerActions;
        QWidget *body = nullptr;
        std::function<void()> link;
        // Picks the body and, for some types, the header link's action. refresh casts the body
        // back by the same type, so a case changed here needs its counterpart there.
        switch (m_widget.type) {
        case DashWidgetType::chart: {
            // In edit mode the header holds the edit controls instead.
            if (!editing) {
                auto *controls = new HomeChartControls(data);
                m_controls = controls;
                headerActions << controls;
            }
            body = new HomeChartBody(data, m_actions.onChartEvent);
            break;
        }
        case DashWidgetType::insights:
            body = new InsightsBody(data, m_actions.onInsight, m_actions.host);
            link = m_actions.openAgent;
            break;
        case DashWidgetType::approvals:
            body = new ApprovalsBody(pending, data.projectId, m_actions.host);
            link = m_actions.host.openApprovals;
            break;
        case DashWidgetType::changes:
            // Depends on m_span, the span the grid packed the tile with, not on the saved one:
            // below 8 columns it passes 7, otherwise 10.
            body = new ChangesBody(c->changes(), m_span < 8 ? 7 : 10, m_actions.host.now);
            link = m_actions.showAllChanges;
            break;
        case DashWidgetType::platforms: body = new PlatformsBody(data); break;
        case DashWidgetType::pacing:
            body = new PacingBody(data, m_actions.editGoals, m_actions.today);
            link = m_actions.editGoals;
            break;
        case DashWidgetType::goals:
            body = new GoalsBody(data, m_actions.editGoals);
            link = m_actions.editGoals;
            break;
        case DashWidgetType::creatives:
            body = new CreativesBody(c->creatives());
            link = m_actions.openStudio;
            break;
        // A widget saved without a metric falls back to spend here and in the series tile, and to
        // roas in the breakdown.
        case DashWidgetType::metric: body = new MetricBody(data, m_widget.metric.value_or(DashMetric::spend), false); break;
        case DashWidgetType::series: body = new MetricBody(data, m_widget.metric.value_or(DashMetric::spend), true); break;
        case DashWidgetType::breakdown: body = new BreakdownBody(data, m_widget.metric.value_or(DashMetric::roas)); break;
        case DashWidgetType::kpis: break;
        }
        DashFrame::Options o;
        o.icon = m_meta.icon;
        o.title = m_meta.title;
        o.subtitle = m_meta.subtitle;
        if (m_meta.agentAccent)
            o.iconColor = DashTokens::of(this).anomaly();
        o.actions = headerActions;
        o.linkLabel = m_meta.actionLabel;
        o.linkAction = link;
        o.editing = editing;
        // The switch shows the saved span, even where the grid has packed the tile with another
        // one.
        o.span = m_widget.span;
        o.onSpan = resize;
        o.onRemove = remove;
        m_frame = new DashFrame(std::move(o), body, this);
        m_sizeSwitch = m_frame->sizeSwitch();
        // A tile stretched to its row's height keeps its body at the top.
        if (auto *column = qobject_cast<QVBoxLayout *>(m_frame->layout()))
            column->addStretch(1);
        m_body = body;
        m_content = m_frame;
    }
    // A child added to a parent that is visible already stays hidden until it is shown.
    m_content->show();
    if (editing) {
        // A Tab stop whose ring the grid draws over the tiles; Ctrl+arrows move it.
        setFocusPolicy(Qt::TabFocus);
        // Its presence also marks the tile as being edited: the key and mouse handlers check this
        // pointer before they start a move or a drag.
        m_catcher = new DragCatcher(this);
        // Over the body's controls while the tile is edited: the keyboard goes to the tile.
        focus_handover::coversControls(m_catcher);
        m_catcher->setCursor(Qt::OpenHandCursor);
        m_catcher->show();
        // Raised above the content, or the body's controls would get the presses meant for
        // dragging.
        m_catcher->raise();
    }
}

// Takes in new data and builds the content on the first call. The data is kept because the metrics
// checklist, opened later by a click, reads it.
void HomeTile::refresh(const DashData &data, const std::optional<QList<AgentAction>> &pending, bool editing, int width)
{
    m_data = data;
    // Has to come before build, which reads the title and the icon from it. A pending list that is
    // absent counts as 0, and without a today action the system's date is used.
    m_meta = home::tileMeta(m_widget, data, pending ? int(pending->size()) : 0, m_actions.today ? m_actions.today() : QDate::currentDate());
    if (!m_content) {
        m_editing = editing;
        build(data, pending, editing);
    }
    HomeDashboardController *c = data.controller;
    if (m_strip) {
        // The number of columns follows the width the grid passes in, as the tile itself may not
        // have been laid out yet.
        m_strip->setColumns(KpiStrip::columnsFor(width));
        m_strip->setData(data);
    }
    if (m_frame) {
        m_frame->setTitle(m_meta.title);
        m_frame->setSubtitle(m_meta.subtitle);
    }
    setAccessibleName(m_meta.title);
    // The casts are unchecked. They hold because build created the body from this same widget
    // type.
    switch (m_widget.type) {
    case DashWidgetType::chart:
        if (m_controls)
            static_cast<HomeChartControls *>(m_controls.data())->setData(data);
        static_cast<HomeChartBody *>(m_body)->setData(data);
        break;
    case DashWidgetType::insights: static_cast<InsightsBody *>(m_body)->setData(data); break;
    case DashWidgetType::approvals: static_cast<ApprovalsBody *>(m_body)->setPending(pending); break;
    case DashWidgetType::changes:
        static_cast<ChangesBody *>(m_body)->setHistory(c->changes());
        // Without a loaded history the link gets an empty action; it is set again as soon as there
        // is a value.
        if (m_frame && m_frame->link())
            m_frame->link()->setAction(c->changes().value ? DashControl::Action(m_actions.showAllChanges) : DashControl::Action());
        break;
    case DashWidgetType::platforms: static_cast<PlatformsBody *>(m_body)->setData(data); break;
    case DashWidgetType::pacing: static_cast<PacingBody *>(m_body)->setData(data); break;
    case DashWidgetType::goals: static_cast<GoalsBody *>(m_body)->setData(data); break;
    case DashWidgetType::creatives: static_cast<CreativesBody *>(m_body)->setLoad(c->creatives()); break;
    case DashWidgetType::metric:
    case DashWidgetType::series: static_cast<MetricBody *>(m_body)->setData(data); break;
    case DashWidgetType::breakdown: static_cast<BreakdownBody *>(m_body)->setData(data); break;
    case DashWidgetType::kpis: break;
    }
    // New data can change the content's height, so the layout above is asked to measure the tile
    // again.
    updateGeometry();
}

// Closes the checklist if it is open, otherwise opens it at the strip's customise button, or at
// the tile itself when there is no such button. Tiles without a strip return null.
HomePopup *HomeTile::toggleChecklist()
{
    if (m_checklist) {
        m_checklist->close();
        return nullptr;
    }
    if (!m_strip || !m_data.controller)
        return nullptr;
    auto *list = new MetricsChecklist(m_data, suggestedMetrics(m_data.campaigns), m_actions.host);
    QWidget *anchor = reinterpret_cast<QWidget *>(m_strip->customiseButton());
    m_checklist = HomePopup::open(anchor ? anchor : this, list, false, QPoint(-200, 4));
    m_checklist->setObjectName(QStringLiteral("key-metrics-menu"));
    return m_checklist;
}

// Asks for the height at the given width where the content supports that, and takes its size hint
// otherwise. The grid builds its row heights from this.
int HomeTile::heightForWidth(int width) const
{
    if (!m_content)
        return 0;
    return m_content->hasHeightForWidth() ? m_content->heightForWidth(width) : m_content->sizeHint().height();
}

QSize HomeTile::sizeHint() const
{
    return m_content ? m_content->sizeHint() : QSize(0, 0);
}

void HomeTile::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The tile has no layout of its own, so the content is sized by hand to fill it.
    if (m_content)
        m_content->setGeometry(rect());
    placeCatcher();
}

void HomeTile::placeCatcher()
{
    if (!m_catcher)
        return;
    // Leaves the top strip free, so that the size switch and the remove button stay clickable. A
    // framed tile 200 px high gets a catcher from 48 down, 152 high. On the key-figures tile the
    // strip is 30 px: the 26 px button and 4 px of spacing.
    if (m_frame)
        m_catcher->setGeometry(0, kHeader, width(), std::max(0, height() - kHeader));
    else
        m_catcher->setGeometry(0, m_kpiRemove ? 30 : 0, width(), std::max(0, height() - (m_kpiRemove ? 30 : 0)));
    m_catcher->raise();
}

bool HomeTile::event(QEvent *event)
{
    // With no layout on the tile, a change of the content's size hint arrives as this event.
    // updateGeometry passes it up, and the grid gets a layout request in turn.
    if (event->type() == QEvent::LayoutRequest)
        updateGeometry();
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
        emit focusChanged();
    return QWidget::event(event);
}

void HomeTile::keyPressEvent(QKeyEvent *event)
{
    // Arrow keys can carry the keypad flag, on macOS as a matter of course. Without removing it
    // the comparison with plain Ctrl would fail there.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (m_catcher && modifiers == Qt::ControlModifier) {
        switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Up:
            // Up and left both mean one place earlier in the widget order, down and right one
            // place later; the rows don't come into it.
            emit moveRequested(m_widget.id, -1);
            return;
        case Qt::Key_Right:
        case Qt::Key_Down:
            emit moveRequested(m_widget.id, 1);
            return;
        default:
            break;
        }
    }
    QWidget::keyPressEvent(event);
}

void HomeTile::mousePressEvent(QMouseEvent *event)
{
    if (m_catcher && event->button() == Qt::LeftButton) {
        // Only notes where the press began. A drag starts once the pointer has moved far enough,
        // so a plain click moves nothing.
        m_pressAt = event->globalPosition().toPoint();
        m_dragging = false;
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void HomeTile::mouseMoveEvent(QMouseEvent *event)
{
    // Without a noted press, or with the left button up, the move is no concern of the drag.
    if (!m_pressAt || !(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const QPoint at = event->globalPosition().toPoint();
    // Counts the horizontal and vertical distance together: with a start distance of 10, a move of
    // 6 and 5 makes 11 and begins the drag. Global positions are used, as the grid maps them into
    // its own coordinates.
    if (!m_dragging && (at - *m_pressAt).manhattanLength() >= QApplication::startDragDistance()) {
        m_dragging = true;
        emit dragStarted(m_widget.id, at);
    }
    // The move that starts the drag is reported here as well, right after dragStarted.
    if (m_dragging)
        emit dragMoved(at);
    event->accept();
}

void HomeTile::mouseReleaseEvent(QMouseEvent *event)
{
    // The state is cleared before dragEnded is sent and nothing of the tile is touched after it,
    // since the drop can lead to a new layout in which this tile is replaced.
    const bool dragging = m_dragging;
    m_pressAt.reset();
    m_dragging = false;
    if (dragging) {
        event->accept();
        emit dragEnded(event->globalPosition().toPoint());
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

// ---- the grid ----------------------------------------------------------------------------------

HomeGrid::HomeGrid(HomeGridActions actions, QWidget *parent) : QWidget(parent), m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("home-grid"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Tells the surrounding layout to ask heightForWidth, because the tiles' heights and the
    // packing of the rows depend on the width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    auto *outlines = new Outlines(this);
    outlines->hide();
    m_outlines = outlines;
}

// Looks a tile up by its widget's id and returns null when there is none, so callers have to
// check.
HomeTile *HomeGrid::tileFor(const QString &id) const
{
    for (HomeTile *t : m_tiles) {
        if (t->widget().id == id)
            return t;
    }
    return nullptr;
}

// Expects data with a controller, which it uses without a check. An unchanged signature keeps the
// tiles and so their popups and focus; a changed one replaces them all.
void HomeGrid::setState(const DashData &data, const std::optional<QList<AgentAction>> &pending)
{
    m_data = data;
    m_pending = pending;
    const bool editing = data.controller->editing();
    const QString structure = structureOf(data.controller->config().widgets, editing, isNarrow());
    if (structure != m_structure)
        rebuild();
    else {
        // A tile that has not been laid out yet has no width, so the width its span would get is
        // used instead.
        for (HomeTile *t : std::as_const(m_tiles))
            t->refresh(m_data, m_pending, editing, t->width() > 0 ? t->width() : home::tileWidth(width(), t->span()));
    }
    // Runs in both cases: new data can change the tiles' heights, and new tiles have no position
    // yet.
    place();
}

void HomeGrid::rebuild()
{
    const bool editing = m_data.controller->editing();
    // Stored at the start, so a later setState or resize compares with the layout being built
    // here.
    m_structure = structureOf(m_data.controller->config().widgets, editing, isNarrow());
    // The keyboard on a tile, its span switch or a control inside it stays with that tile across
    // the rebuild a resize, a move or the narrow layout makes (tiles are known by their widget's id).
    focus_handover::Handover handover(this);
    // A drag in progress ends here without a drop, because the tile it began on is about to be
    // replaced.
    m_dragged.reset();
    m_target.reset();
    if (m_dragCard) {
        m_dragCard->deleteLater();
        m_dragCard = nullptr;
    }
    for (HomeTile *t : std::as_const(m_tiles))
        focus_handover::retire(t); // the control that changed the layout may be inside
    m_tiles.clear();
    if (m_addTile) {
        focus_handover::retire(m_addTile);
        m_addTile = nullptr;
    }
    m_rows = home::packRows(m_data.controller->config().widgets, isNarrow(), editing);
    // Before the first layout the grid has no width; 1240 is the value sizeHint assumes too.
    const int w = width() > 0 ? width() : 1240;
    for (const home::GridRow &row : std::as_const(m_rows)) {
        for (const home::GridTile &cell : row.tiles) {
            // Tiles are created in the order of the packed rows. placeRows relies on this and
            // matches tiles to cells by their running number.
            auto *tile = new HomeTile(cell.widget, cell.span, m_actions, this);
            focus_handover::setKey(tile, cell.widget.id);
            connect(tile, &HomeTile::dragStarted, this, &HomeGrid::startDrag);
            connect(tile, &HomeTile::dragMoved, this, &HomeGrid::moveDrag);
            connect(tile, &HomeTile::dragEnded, this, &HomeGrid::endDrag);
            connect(tile, &HomeTile::moveRequested, this, &HomeGrid::moveTile);
            connect(tile, &HomeTile::focusChanged, this, &HomeGrid::updateFocusLook);
            // The first refresh builds the content, so it has to come before the tile is shown.
            tile->refresh(m_data, m_pending, editing, home::tileWidth(w, cell.span));
            tile->show();
            m_tiles.append(tile);
        }
    }
    if (editing) {
        m_addTile = new AddTile(m_actions.openPicker, this);
        m_addTile->show();
    }
    m_outlines->setVisible(editing);
    // New children are put on top of their older siblings, so the outlines have to be raised again
    // after the tiles are made.
    m_outlines->raise();
    updateGeometry();
    // Last, since the focus can only be handed to the new tiles once they exist and are shown.
    handover.land();
}

// Measures the rows for a width and, with apply set, also moves the tiles. Because heightForWidth
// and place share this walk, the height promised to the layout matches the one used. m_rows is
// replaced in both modes.
int HomeGrid::placeRows(int width, bool apply)
{
    // The narrow layout is chosen by the width passed in, which during a measurement can differ
    // from the grid's present width.
    m_rows = home::packRows(m_data.controller ? m_data.controller->config().widgets : QList<DashWidget>(), width < home::kNarrowWidth,
                            m_addTile != nullptr);
    int y = 0;
    int index = 0;
    QList<QRect> boxes;
    for (const home::GridRow &row : std::as_const(m_rows)) {
        int column = 0;
        int rowHeight = 0;
        // True when the tiles keep their own heights: for a lone cell here, and further down for a
        // row with key figures or a chart. In other rows the tiles are stretched to the tallest.
        bool keepOwn = row.tiles.size() + (row.addSpan ? 1 : 0) == 1;
        QList<std::pair<HomeTile *, QRect>> cells;
        for (const home::GridTile &cell : row.tiles) {
            HomeTile *tile = index < m_tiles.size() ? m_tiles.at(index) : nullptr;
            ++index;
            // A cell without a tile is passed over, since the rows are packed from the current
            // configuration and the tiles may still be those of an earlier one.
            if (!tile)
                continue;
            if (cell.widget.type == DashWidgetType::kpis || cell.widget.type == DashWidgetType::chart)
                keepOwn = true;
            // Adding one gap to the width makes the columns repeat evenly. With a width of 1240
            // and a gap of, say, 20, a cell starting at the halfway column begins at 1260 / 2 =
            // 630.
            const int x = (width + home::kGap) * column / home::kColumns;
            const int w = home::tileWidth(width, cell.span);
            const int h = tile->heightForWidth(w);
            rowHeight = std::max(rowHeight, h);
            cells.append({tile, QRect(x, y, w, h)});
            column += cell.span;
        }
        if (row.addSpan && m_addTile) {
            const int x = (width + home::kGap) * column / home::kColumns;
            const int w = home::tileWidth(width, row.addSpan);
            // The add tile counts with its fixed 160 px, so it can raise the height of a row of
            // short tiles.
            rowHeight = std::max(rowHeight, 160);
            if (apply)
                m_addTile->setGeometry(x, y, w, keepOwn ? 160 : rowHeight);
        }
        if (apply) {
            for (auto &[tile, box] : cells) {
                // Possible only after the loop over the cells, when the tallest one is known.
                if (!keepOwn)
                    box.setHeight(rowHeight);
                tile->setGeometry(box);
                boxes.append(box);
            }
            if (row.addSpan && m_addTile && !keepOwn)
                m_addTile->setGeometry(m_addTile->x(), y, m_addTile->width(), rowHeight);
        }
        // A gap follows each row, the last one included, and is taken off again in the return
        // value.
        y += rowHeight + home::kGap;
    }
    if (apply) {
        auto *outlines = static_cast<Outlines *>(m_outlines);
        outlines->boxes = boxes;
        outlines->setGeometry(rect());
        outlines->raise();
        // The outlines were just raised over the tiles, so the drag card has to go above them
        // again. The focus ring is then moved to the focused tile's new box.
        if (m_dragCard)
            m_dragCard->raise();
        updateFocusLook();
    }
    // Two rows of 100 and 200 px give 300 plus one gap. Without rows the difference is negative,
    // so the result is held at 0.
    return std::max(0, y - home::kGap);
}

// Applies the layout at the current width. The flag stops a nested call, which moving the tiles
// can set off through their layout requests.
void HomeGrid::place()
{
    if (m_placing || !m_data.controller)
        return;
    m_placing = true;
    const int h = placeRows(width(), true);
    m_placing = false;
    // The rows need another height than the grid has, so the parent layout is asked to measure
    // again.
    if (h != height())
        updateGeometry();
    updateDragLook();
}

int HomeGrid::heightForWidth(int width) const
{
    if (!m_data.controller)
        return 0;
    // Measuring moves no widget but does refill m_rows, hence the cast.
    return const_cast<HomeGrid *>(this)->placeRows(width, false);
}

QSize HomeGrid::sizeHint() const
{
    return QSize(1240, heightForWidth(width() > 0 ? width() : 1240));
}

void HomeGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (!m_data.controller)
        return;
    // Crossing the narrow width changes the signature, and then the tiles have to be made again,
    // not just moved.
    if (structureOf(m_data.controller->config().widgets, m_data.controller->editing(), isNarrow()) != m_structure)
        rebuild();
    // The strips' column count changes their height, so it is set before place measures the rows.
    for (HomeTile *t : std::as_const(m_tiles)) {
        if (t->strip())
            t->strip()->setColumns(KpiStrip::columnsFor(home::tileWidth(width(), t->span())));
    }
    place();
}

bool HomeGrid::event(QEvent *event)
{
    // Sent when a tile's wanted size has changed. The rows are placed again, and the request is
    // passed on to the layout that holds the grid.
    if (event->type() == QEvent::LayoutRequest) {
        place();
        updateGeometry();
    }
    return QWidget::event(event);
}

// Compares with the tiles' geometry instead of asking for the child at that point, because the
// outlines and the drag card lie above the tiles. A point in a gap gives null.
HomeTile *HomeGrid::tileAt(QPoint globalPos) const
{
    const QPoint local = mapFromGlobal(globalPos);
    for (HomeTile *t : m_tiles) {
        if (t->geometry().contains(local))
            return t;
    }
    return nullptr;
}

// Dims the dragged tile, creates the card that follows the pointer and makes a first move, so the
// card and the drop target are right from the start.
void HomeGrid::startDrag(const QString &id, QPoint globalPos)
{
    m_dragged = id;
    m_target.reset();
    if (HomeTile *t = tileFor(id)) {
        auto *effect = new QGraphicsOpacityEffect(t);
        effect->setOpacity(1.0);
        t->setGraphicsEffect(effect);
        // The animation belongs to the effect, so removing the effect at the end of the drag also
        // ends a fade that is still running.
        auto *fade = new QPropertyAnimation(effect, "opacity", effect);
        fade->setDuration(120);
        fade->setEndValue(0.4);
        fade->start(QAbstractAnimation::DeleteWhenStopped);
        delete m_dragCard;
        m_dragCard = new DragCard(t->meta().icon, t->meta().title, this);
        m_dragCard->show();
    }
    moveDrag(globalPos);
}

void HomeGrid::moveDrag(QPoint globalPos)
{
    if (!m_dragged)
        return;
    HomeTile *over = tileAt(globalPos);
    // The dragged tile can be its own target here; updateDragLook leaves the outline out in that
    // case.
    m_target = over ? std::optional<QString>(over->widget().id) : std::nullopt;
    if (m_dragCard) {
        const QPoint local = mapFromGlobal(globalPos);
        // Offset by 12 px to the right and down, so the pointer's tip and the spot below it stay
        // in view.
        m_dragCard->move(local + QPoint(12, 12));
        m_dragCard->raise();
    }
    updateDragLook();
}

void HomeGrid::endDrag(QPoint globalPos)
{
    if (!m_dragged)
        return;
    // The tile is looked up afresh at the release point instead of trusting the last move. Any
    // tile hit there is passed to drop.
    HomeTile *over = tileAt(globalPos);
    if (over)
        drop(over->widget().id);
    else {
        // Released beside every tile: the drag is cancelled.
        if (HomeTile *t = tileFor(*m_dragged))
            t->setGraphicsEffect(nullptr);
        m_dragged.reset();
        m_target.reset();
        delete m_dragCard;
        m_dragCard = nullptr;
        updateDragLook();
    }
}

// Ends the drag and then saves the new order. The grid's tiles stay where they are; the order
// shown changes with the configuration.
void HomeGrid::drop(const QString &targetId)
{
    // Copied before the reset below, as the id is still needed for the new order. The drag state
    // is cleared before saving, so a rebuild set off by the save finds no drag left.
    const std::optional<QString> dragged = m_dragged;
    if (dragged) {
        if (HomeTile *t = tileFor(*dragged))
            t->setGraphicsEffect(nullptr);
    }
    m_dragged.reset();
    m_target.reset();
    delete m_dragCard;
    m_dragCard = nullptr;
    updateDragLook();
    if (!dragged || !m_data.controller)
        return;
    // An empty result means there is nothing to save.
    const std::optional<QList<DashWidget>> moved = home::dropOnto(m_data.controller->config().widgets, *dragged, targetId);
    if (!moved || !m_actions.save)
        return;
    m_actions.save(m_data.controller->config().copyWith({.widgets = *moved}), QStringLiteral("Could not save: "));
}

// Moves a widget by dropping it onto its neighbour, so the keyboard goes through the same
// reordering as the pointer. With a, b, c and a step of 1 for b, at is 1 and to is 2, and b is
// dropped onto c.
void HomeGrid::moveTile(const QString &id, int step)
{
    if (!m_data.controller || !m_actions.save)
        return;
    const QList<DashWidget> &widgets = m_data.controller->config().widgets;
    qsizetype at = -1;
    for (qsizetype i = 0; i < widgets.size(); ++i) {
        if (widgets.at(i).id == id)
            at = i;
    }
    const qsizetype to = at + step;
    // An unknown id leaves at at -1, and a step of 1 would then make to a valid 0, so at needs its
    // own check. At either end of the list the move is ignored.
    if (at < 0 || to < 0 || to >= widgets.size())
        return;
    const std::optional<QList<DashWidget>> moved = home::dropOnto(widgets, id, widgets.at(to).id);
    if (moved)
        m_actions.save(m_data.controller->config().copyWith({.widgets = *moved}), QStringLiteral("Could not save: "));
}

// Lists the keyboard stops tile by tile: the tile itself if Tab reaches it, then the controls
// outside its body, such as those in the header, then those inside. Both groups keep their reading
// order, and the add tile comes last.
QList<QWidget *> HomeGrid::tabStops() const
{
    QList<QWidget *> stops;
    for (HomeTile *t : m_tiles) {
        if ((t->focusPolicy() & Qt::TabFocus) == Qt::TabFocus)
            stops << t;
        const QList<QWidget *> inside = page_focus::stopsInReadingOrder(t);
        const QWidget *body = t->body();
        // A tile without a body counts all its controls as outside, so none is lost and none is
        // listed twice.
        const auto inBody = [body](const QWidget *w) { return body && (w == body || body->isAncestorOf(w)); };
        for (QWidget *w : inside) {
            if (!inBody(w))
                stops << w;
        }
        for (QWidget *w : inside) {
            if (inBody(w))
                stops << w;
        }
    }
    if (m_addTile)
        stops << m_addTile;
    return stops;
}

// Hands the focused tile's box to the outlines, which draw the ring. Focus on a control inside a
// tile doesn't count, and a repaint happens only when the box has changed.
void HomeGrid::updateFocusLook()
{
    auto *outlines = static_cast<Outlines *>(m_outlines);
    std::optional<QRect> focused;
    for (HomeTile *t : std::as_const(m_tiles)) {
        if (t->hasFocus())
            focused = t->geometry();
    }
    if (outlines->focused != focused) {
        outlines->focused = focused;
        outlines->update();
    }
}

void HomeGrid::updateDragLook()
{
    auto *outlines = static_cast<Outlines *>(m_outlines);
    std::optional<QRect> target;
    // The dragged tile itself is never outlined as a target.
    if (m_dragged && m_target && *m_target != *m_dragged) {
        if (HomeTile *t = tileFor(*m_target))
            target = t->geometry();
    }
    if (outlines->target != target) {
        outlines->target = target;
        outlines->update();
    }
}

// ---- the edit bar ------------------------------------------------------------------------------

namespace {

class EditingBadge : public QWidget {
public:
    // The size is fixed to suit the drawing: the icon's box starts at 8 px, the text at 26, and 4
    // px stay free on the right.
    EditingBadge() { setFixedSize(96, 24); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const DashTokens t = DashTokens::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(t.strongInk());
        p.drawRoundedRect(QRectF(rect()), 6, 6);
        ds::drawIcon(p, QRectF(8, 5, 14, 14), QStringLiteral("pencil"), 12, t.onPrimary());
        ds::drawLine(p, QRectF(26, 0, width() - 30, height()), BriskoType::mono(10.5, {.weight = 600, .letterSpacing = 1.05}), t.onPrimary(),
                     QStringLiteral("EDITING"));
    }
};

} // namespace

HomeEditBar::HomeEditBar(std::function<void()> reset, std::function<void()> add, std::function<void()> done, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("home-edit-bar"));
    setFixedHeight(58);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(24, 0, 24, 0);
    row->setSpacing(12);
    row->addWidget(new EditingBadge);
    auto *hint = dashText(QStringLiteral("Drag to reorder, resize from the header. Saves to this client for every member."),
                          [](const DashTokens &t) { return BriskoType::sans(400, 12.5, {.color = t.softInk()}); });
    // The small minimum lets the hint give way in a narrow bar before the buttons do. Its stretch
    // takes up the spare width and so pushes the buttons to the right.
    hint->setMinimumWidth(40);
    row->addWidget(hint, 1);
    row->addWidget(new DashLink(QStringLiteral("Reset to default"), std::move(reset)));
    row->addWidget(new DashButton(QStringLiteral("Add widget"), std::move(add), {.icon = QStringLiteral("plus"), .primary = true, .height = 34}));
    row->addWidget(new DashButton(QStringLiteral("Done"), std::move(done), {.height = 34}));
}
