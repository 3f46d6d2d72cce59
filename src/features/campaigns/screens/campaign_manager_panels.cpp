/*
 * Draws the views that sit over and around the campaign table: a centred message for when there is
 * nothing to list, a floating bar of actions for a selection, and a drawer that holds one panel.
 * The message takes its content from constructor arguments, and user actions leave through
 * callbacks. The bar and the drawer share one pattern: an animation moves m_progress from 0 to 1,
 * and place() turns that progress into a geometry. Layout changes go through the same place(), so
 * a resize during an entrance keeps the current offset.
 */
#include "src/features/campaigns/screens/campaign_manager_bars.h"

#include "src/design/brisko_button.h"
#include "src/design/brisko_type.h"
#include "src/design/platform_visuals.h"
#include "src/design/theme/active_theme.h"
#include "src/design/theme/theme_tokens.h"
#include "src/features/campaigns/screens/campaign_manager_bar_parts.h"
#include "src/features/campaigns/screens/campaign_manager_state.h"
#include "src/widgets/ds/arrival_guard.h"
#include "src/widgets/ds/box_shadow.h"
#include "src/widgets/ds/brisko_badge.h"
#include "src/widgets/ds/campaign_controls.h"
#include "src/widgets/ds/campaign_format.h"
#include "src/widgets/ds/campaign_palette.h"
#include "src/widgets/ds/ds_animation.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/ds_text.h"
#include "src/widgets/ds/workspace_kit.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace campaign_bars;

// The views over and around the table: the empty state, the floating bulk bar and the drawer
// the inspector slides in with.

// ---- _EmptyCampaigns ---------------------------------------------------------------------------------

namespace {

class IconTile : public QWidget {
public:
    explicit IconTile(QWidget *parent) : QWidget(parent) { setFixedSize(44, 44); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const CampaignPalette palette = CampaignPalette::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(palette.hairline(), 1));
        p.setBrush(palette.softFill());
        // The half-pixel inset centres the 1 px pen on whole pixels: on the 44 px tile the outline
        // runs from 0.5 to 43.5, so it stays crisp and is not cut at the edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        ds::drawIcon(p, QRectF(rect()), QStringLiteral("megaphone"), 20, palette.muted());
    }
};

} // namespace

// Whether adIntegrations is empty decides the main button: sync when there are accounts, connect
// when there are none. syncing matters only in the first case. A missing syncAll or connect makes
// its click do nothing, while a missing newCampaign leaves that button out altogether.
CampaignEmptyState::CampaignEmptyState(const QList<Integration> &adIntegrations, bool syncing, std::function<void()> syncAll,
                                       std::function<void()> connect, std::function<void()> newCampaign, QWidget *parent)
    : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 24);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content grows to fill the viewport, which lets the stretches at both ends of the column
    // centre it. When the viewport is too short, the content scrolls instead.
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);
    auto *content = new QWidget(scroll);
    content->setAutoFillBackground(false);
    scroll->setWidget(content);
    auto *column = new QVBoxLayout(content);
    column->setSpacing(10);
    column->addStretch(1);
    column->addWidget(new IconTile(content), 0, Qt::AlignHCenter);
    column->addSpacing(4);
    column->addWidget(text(QStringLiteral("No campaigns yet"), [](const CampaignPalette &p) { return BriskoType::sans(700, 17, {.color = p.ink()}); },
                           content),
                      0, Qt::AlignHCenter);
    auto *body = text(campaign_manager::emptyStateBody(!adIntegrations.isEmpty()),
                      [](const CampaignPalette &p) { return BriskoType::sans(400, 13, {.color = p.muted(), .height = 1.5}); }, content);
    body->setMaxLines(4);
    body->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    body->setMaximumWidth(420);
    body->setMinimumWidth(260);
    column->addWidget(body, 0, Qt::AlignHCenter);
    column->addSpacing(6);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    if (!adIntegrations.isEmpty()) {
        m_button = new BriskoButton(content, syncing ? QStringLiteral("Syncing…") : campaign_manager::emptyStateSyncLabel(int(adIntegrations.size())),
                                    ButtonVariant::Secondary);
        m_button->setIconName(syncing ? QString() : QStringLiteral("refresh-cw"));
        m_button->setEnabled(!syncing);
        // The call is qualified because the constructor's connect parameter hides
        // QObject::connect. The lambda copies the callback, since the parameter is gone by the
        // time of a click.
        QObject::connect(m_button, &QAbstractButton::clicked, m_button, [syncAll] {
            if (syncAll)
                syncAll();
        });
    } else {
        m_button = new BriskoButton(content, QStringLiteral("Connect an account"), ButtonVariant::Secondary);
        QObject::connect(m_button, &QAbstractButton::clicked, m_button, [connect] {
            if (connect)
                connect();
        });
    }
    buttons->addWidget(m_button);
    if (newCampaign) {
        m_newCampaign = new BriskoButton(content, QStringLiteral("New campaign"), ButtonVariant::Primary);
        m_newCampaign->setIconName(QStringLiteral("plus"));
        QObject::connect(m_newCampaign, &QAbstractButton::clicked, m_newCampaign, [newCampaign] { newCampaign(); });
        buttons->addWidget(m_newCampaign);
    }
    buttons->addStretch(1);
    column->addLayout(buttons);
    column->addSpacing(6);

    QList<AdPlatform> platforms;
    // One logo per platform, in order of first appearance. Two accounts on one platform and one on
    // another give two logos here, while the sync label above is given the account count, 3.
    for (const Integration &integration : adIntegrations) {
        if (!platforms.contains(integration.platform))
            platforms << integration.platform;
    }
    auto *line = new QHBoxLayout;
    line->setSpacing(6);
    line->addStretch(1);
    for (AdPlatform platform : platforms)
        line->addWidget(new Logo(platform, 14, content), 0, Qt::AlignVCenter);
    line->addWidget(text(campaign_manager::connectedLine(platforms),
                         [](const CampaignPalette &p) { return BriskoType::sans(500, 12.5, {.color = p.muted()}); }, content),
                    0, Qt::AlignVCenter);
    // Offered with or without accounts; without any, it runs the same callback as the main button.
    auto *manage = new CampaignHoverButton(
        text(QStringLiteral("Manage connections"), [](const CampaignPalette &p) { return BriskoType::sans(600, 12.5, {.color = p.accent()}); },
             nullptr),
        [connect] {
            if (connect)
                connect();
        },
        {.height = 26, .padding = 6, .radius = 6}, content);
    line->addWidget(manage, 0, Qt::AlignVCenter);
    line->addStretch(1);
    column->addLayout(line);
    column->addStretch(1);
}

// ---- _BulkBar ----------------------------------------------------------------------------------------

namespace {
QList<BoxShadow> liftOf(const QWidget *w)
{
    return CampaignPalette::of(w).lift();
}
} // namespace

CampaignBulkBar::CampaignBulkBar(Actions actions, QWidget *parent)
    : QWidget(parent)
{
    // The widget is larger than the visible bar by the shadow's reach on every side, because a
    // child cannot paint outside itself. With a reach of 20 the margins become 34, 26, 26 and 26.
    // Whoever positions the bar has to count that rim.
    const int extent = int(std::ceil(shadowExtent(liftOf(this))));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(extent + 14, extent + 6, extent + 6, extent + 6);
    row->setSpacing(4);
    m_label = text(QString(), [](const CampaignPalette &p) { return BriskoType::mono(12, {.color = p.ink(), .weight = 600}); }, this);
    row->addWidget(m_label);
    row->addSpacing(6);
    // Paints nothing itself and just holds room in the row; paintEvent draws the visible line from
    // the label's geometry.
    auto *divider = new QWidget(this);
    divider->setFixedSize(1, 18);
    divider->setAutoFillBackground(false);
    divider->setAttribute(Qt::WA_StyledBackground, false);
    row->addWidget(divider);
    row->addSpacing(4);
    const auto add = [&](QWidget *child, std::function<void()> tap, CampaignHoverButton::Options options) {
        auto *button = new CampaignHoverButton(child, std::move(tap), options, this);
        m_buttons << button;
        row->addWidget(button);
    };
    // Each action once for a double press: a second "Turn on" would send the whole selection again.
    const auto once = [this](std::function<void()> act, const QString &which) {
        // An empty action stays empty instead of becoming a guarded wrapper around nothing.
        return act ? press_gate::guarded(this, std::move(act), which) : std::function<void()>();
    };
    add(new CampaignIconLabel(QStringLiteral("pause"), QStringLiteral("Pause")), once(actions.pause, QStringLiteral("pause")), {.height = 28});
    add(new CampaignIconLabel(QStringLiteral("play"), QStringLiteral("Turn on")), once(actions.turnOn, QStringLiteral("turn-on")), {.height = 28});
    const CampaignPalette palette = CampaignPalette::of(this);
    add(new CampaignIconLabel(QStringLiteral("sparkles"), QStringLiteral("Ask agent"), palette.accent()),
        once(actions.askAgent, QStringLiteral("ask-agent")), {.height = 28, .hoverColor = palette.agentBg()});
    auto *close = closeButton(QStringLiteral("Clear selection"), actions.clear, this, 28);
    m_buttons << close;
    row->addWidget(close);
    m_entrance = new QVariantAnimation(this);
    m_entrance->setDuration(180);
    m_entrance->setEasingCurve(ds::cubic(0.2, 0, 0.2, 1));
    m_entrance->setStartValue(0.0);
    m_entrance->setEndValue(1.0);
    // Starts opaque, so a bar shown without playEntrance() is still visible. Unlike the drawer's
    // fade, this effect stays installed after the entrance.
    auto *fade = new QGraphicsOpacityEffect(this);
    fade->setOpacity(1);
    setGraphicsEffect(fade);
    connect(m_entrance, &QVariantAnimation::valueChanged, this, [this, fade](const QVariant &v) {
        m_progress = v.toReal();
        fade->setOpacity(m_progress);
        place();
    });
    ds::repaintOnThemeChange(this);
}

// The bar's width follows the text, so going from 9 to 10 can widen it. m_rest is not updated
// here, and the next place() applies its old size again, so a new count calls for a new resting
// rectangle.
void CampaignBulkBar::setCount(int count)
{
    m_count = count;
    m_label->setText(QString::number(count) + QStringLiteral(" selected"));
    adjustSize();
}

// Takes the final position, not the animated one. During an entrance the current offset is added
// on top, so a relayout does not make the bar jump to its end.
void CampaignBulkBar::setRestingGeometry(const QRect &rest)
{
    m_rest = rest;
    place();
}

void CampaignBulkBar::place()
{
    // Until a rectangle with a positive width and height has been set, the bar is left where it
    // is. The offset shrinks with progress: 8 px below rest at 0, 4 px at 0.5, none at 1.
    if (m_rest.isValid())
        setGeometry(m_rest.translated(0, int(std::round(8 * (1 - m_progress)))));
}

void CampaignBulkBar::playEntrance()
{
    m_progress = 0;
    // Starting an animation that is already running has no effect, so it is stopped first to
    // replay from the beginning.
    m_entrance->stop();
    m_entrance->start();
}

void CampaignBulkBar::paintEvent(QPaintEvent *)
{
    const CampaignPalette palette = CampaignPalette::of(this);
    const QList<BoxShadow> lift = palette.lift();
    const qreal extent = std::ceil(shadowExtent(lift));
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Strips the shadow's rim again, leaving the rectangle that the layout margins were built
    // around.
    const QRectF box = QRectF(rect()).adjusted(extent, extent, -extent, -extent);
    paintBoxShadows(p, box, 12, lift);
    p.setPen(QPen(palette.hairline(), 1));
    p.setBrush(palette.surface());
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    // The divider after the count.
    const QRect label = m_label->geometry();
    // right() is the label's last pixel column, so a label ending at 100 puts the line at 107 with
    // six clear pixels between. It is 18 px tall, centred on the box.
    p.fillRect(QRectF(label.right() + 7, box.center().y() - 9, 1, 18), palette.softDivider());
}

// ---- _DrawerIn ---------------------------------------------------------------------------------------

CampaignDrawer::CampaignDrawer(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_entrance = new QVariantAnimation(this);
    m_entrance->setDuration(280);
    m_entrance->setEasingCurve(ds::cubic(0.16, 1, 0.3, 1));
    m_entrance->setStartValue(0.0);
    m_entrance->setEndValue(1.0);
    connect(m_entrance, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_progress = v.toReal();
        place();
    });
    // The fade ends with its effect removed: the resting panel never goes through an
    // off-screen layer that could leave it translucent.
    connect(m_entrance, &QVariantAnimation::finished, this, [this] {
        // Removing the effect deletes it, which also ends the opacity connection made for it in
        // setPanel(). A later entrance therefore installs a new one.
        if (m_panel)
            m_panel->setGraphicsEffect(nullptr);
    });
}

// Takes over the panel: it becomes a child of the drawer and is deleted when another panel or null
// replaces it, so callers must not keep using the old pointer. Null empties the drawer but does
// not hide it.
void CampaignDrawer::setPanel(QWidget *panel)
{
    // Without this return, passing the current panel again would hide it and schedule its
    // deletion.
    if (m_panel == panel)
        return;
    // Worked out before m_panel is overwritten. A hidden drawer does not count as replacing, so
    // its next panel slides in even if an old one was still held.
    const bool replacing = m_panel && isVisible();
    if (m_panel) {
        m_panel->hide();
        // Deletion waits for the event loop, so a handler of the old panel that led to this call
        // can still return into it.
        m_panel->deleteLater();
    }
    m_panel = panel;
    if (!panel) {
        m_entrance->stop();
        return;
    }
    // Reparenting hides a widget, which is why both paths below call show().
    panel->setParent(this);
    if (replacing) {
        // Another row's panel in the place of a shown one: no second entrance.
        m_entrance->stop();
        // The previous entrance may have been cut short, so progress is set to its end; otherwise
        // the new panel would stay partly shifted.
        m_progress = 1;
        place();
        panel->show();
        return;
    }
    auto *fade = new QGraphicsOpacityEffect(panel);
    panel->setGraphicsEffect(fade);
    // The effect is the connection's context, so the link ends when the effect is deleted and
    // cannot reach a dead object.
    connect(m_entrance, &QVariantAnimation::valueChanged, fade, [fade](const QVariant &v) { fade->setOpacity(v.toReal()); });
    // Offset and opacity are set before show(), so the panel does not flash at its resting place
    // before the first animation step.
    m_progress = 0;
    fade->setOpacity(0);
    place();
    panel->show();
    m_entrance->stop();
    m_entrance->start();
}

void CampaignDrawer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

void CampaignDrawer::place()
{
    if (!m_panel)
        return;
    // Starts 16 px to the right, is at 8 px when progress is 0.5 and ends at 0. The size stays
    // that of the drawer, so the overhanging right edge is clipped during the slide.
    m_panel->setGeometry(int(std::round(16 * (1 - m_progress))), 0, width(), height());
}
