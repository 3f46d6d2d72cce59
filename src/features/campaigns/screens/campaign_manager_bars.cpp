/*
 * Lays out the campaign page's top bar and the strip that asks for a reconnect. Page state comes
 * in through the two show() methods, and presses and typing go out through callbacks handed over
 * at construction. In the header, resizing, a new hint and show() lead to applyWidth(), which sets
 * the search box's width and decides whether the sync age is visible. The hand-painted button and
 * sync label measure their text in the style they paint with, so their sizeHint() and paintEvent()
 * have to change together. The strip stores its two texts plain and renders them again when the
 * theme changes.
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
#include "src/widgets/ds/item_keys.h"
#include "src/widgets/ds/workspace_kit.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

using namespace campaign_bars;

// The page's header (title, period, search, last sync, actions) and the reconnect strip.

namespace {

// A compact secondary button, 28 high, with a platform's logo before its label.
class LogoButton : public QAbstractButton {
public:
    LogoButton(const QString &label, QWidget *parent) : QAbstractButton(parent)
    {
        setText(label);
        setCursor(Qt::PointingHandCursor);
        // Tab reaches the button but a mouse click does not focus it, so clicking leaves the
        // keyboard where it was and brings up no focus ring.
        setFocusPolicy(Qt::TabFocus);
    }
    void setPlatform(std::optional<AdPlatform> platform)
    {
        m_platform = platform;
        // The logo adds 18 to the width, so the layout has to ask for the size again; a repaint
        // alone would leave the label in the old space.
        updateGeometry();
        update();
    }
    QSize sizeHint() const override
    {
        // 12 on the left, 18 for a logo (12 plus a gap of 6), the text rounded up, 12 on the
        // right. A text 60.3 wide with a logo gives 12 + 18 + 61 + 12 = 103.
        return {12 + (m_platform ? 18 : 0) + int(std::ceil(ds::textSize(style(), text()).width())) + 12, 28};
    }

protected:
    void enterEvent(QEnterEvent *) override { m_hovered = true; update(); }
    void leaveEvent(QEvent *) override { m_hovered = false; update(); }
    void paintEvent(QPaintEvent *) override
    {
        const CampaignPalette palette = CampaignPalette::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(palette.hairline(), 1));
        p.setBrush(m_hovered || isDown() ? palette.hover() : palette.surface());
        // The half-pixel inset centres the 1 wide pen inside the edge pixels; on the bare rect,
        // half the outline would fall outside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        qreal x = 12;
        if (m_platform) {
            p.drawPixmap(QPointF(x, (height() - 12) / 2.0), PlatformVisuals::logo(*m_platform, 12, devicePixelRatioF()));
            x += 18;
        }
        // Ends 8 from the right edge where sizeHint() reserved 12, so the text gets 4 more than
        // its measured width. At 103 wide with a logo that is 103 - 30 - 8 = 65 for a text of 61.
        ds::drawLine(p, QRectF(x, 0, width() - x - 8, height()), style(), palette.ink(), text());
        if (hasFocus())
            item_keys::paintFocusRing(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, this);
    }

private:
    TextStyle style() const { return BriskoType::sans(600, 12.5, {.color = CampaignPalette::of(this).ink()}); }
    std::optional<AdPlatform> m_platform;
    bool m_hovered = false;
};


} // namespace


// ---- _SyncedAgo ------------------------------------------------------------------------------------

CampaignSyncedAgo::CampaignSyncedAgo(QDateTime syncedAt, Clock clock, QWidget *parent)
    : QWidget(parent)
    , m_syncedAt(std::move(syncedAt))
    , m_clock(std::move(clock))
{
    setToolTip(QStringLiteral("Last synced from the ad platforms"));
    // The age grows without any call to this widget, so a timer refreshes it every 30 seconds. The
    // geometry is refreshed too, because a longer age needs a wider label.
    m_tick.setInterval(30'000);
    connect(&m_tick, &QTimer::timeout, this, [this] {
        updateGeometry();
        update();
    });
    m_tick.start();
    // Fixed in both directions, the label gets the size from sizeHint(), so whatever changes the
    // text must also call updateGeometry().
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CampaignSyncedAgo::setSyncedAt(const QDateTime &at)
{
    // The header passes the time on in each show() that has one, so an unchanged time is dropped
    // here without a new layout or repaint.
    if (at == m_syncedAt)
        return;
    m_syncedAt = at;
    updateGeometry();
    update();
}

QString CampaignSyncedAgo::text() const
{
    // A clock passed at construction replaces the system time, which makes the age reproducible;
    // an empty one falls back to the current time.
    const QDateTime now = m_clock ? m_clock() : QDateTime::currentDateTime();
    // The milliseconds are multiplied by 1000, so ago() receives microseconds: 90 seconds are
    // 90,000 ms and go in as 90,000,000.
    return QStringLiteral("SYNCED ") + campaign_manager::ago(m_syncedAt.msecsTo(now) * 1000);
}

namespace {
TextStyle syncedStyle(const CampaignPalette &palette)
{
    return BriskoType::mono(10.5, {.color = palette.muted(), .weight = 600, .letterSpacing = 0.6});
}
} // namespace

QSize CampaignSyncedAgo::sizeHint() const
{
    // A dot of 6, a gap of 6, the text rounded up and 2 spare. paintEvent() starts the text at 12,
    // the sum of the first two, so these numbers must move together.
    return {6 + 6 + int(std::ceil(ds::textSize(syncedStyle(CampaignPalette::of(this)), text()).width())) + 2, 20};
}

void CampaignSyncedAgo::paintEvent(QPaintEvent *)
{
    const CampaignPalette palette = CampaignPalette::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(palette.ok());
    p.drawEllipse(QRectF(0, (height() - 6) / 2.0, 6, 6));
    ds::drawLine(p, QRectF(12, 0, width() - 12, height()), syncedStyle(palette), palette.muted(), text());
}

// ---- _SearchField ----------------------------------------------------------------------------------

namespace {

// The "/" key badge at the search field's right end.
class KeyBadge : public QWidget {
public:
    explicit KeyBadge(QWidget *parent) : QWidget(parent)
    {
        setFixedSize(18, 18);
        // The badge lies on top of the search field, so clicks have to pass through it to reach
        // what is beneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const CampaignPalette palette = CampaignPalette::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(palette.hairline(), 1));
        p.setBrush(palette.softFill());
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        ds::drawLine(p, QRectF(rect()), BriskoType::mono(11, {.weight = 600}), palette.muted(), QStringLiteral("/"), Qt::AlignHCenter);
    }
};

constexpr int kHaloSpread = 3; // the search field keeps room for its focus halo on every side

} // namespace

CampaignSearchField::CampaignSearchField(std::function<void(const QString &)> onChanged, QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_field = new WorkspaceSearchField(QString(), std::move(onChanged), 150, this);
    row->addWidget(m_field);
    m_badge = new KeyBadge(m_field);
    m_field->input()->installEventFilter(this);
    // The badge depends on the text as well as the focus. This signal covers text set or cleared
    // by code, and the event filter covers the focus.
    connect(m_field->input(), &QLineEdit::textChanged, this, [this] { refreshBadge(); });
    m_widthAnimation = new QVariantAnimation(this);
    m_widthAnimation->setDuration(ds::hoverMs);
    m_widthAnimation->setEasingCurve(ds::standardCurve());
    connect(m_widthAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_field->setFixedWidth(v.toInt() + 2 * kHaloSpread);
        refreshBadge();
    });
    // Has to follow the creation of the badge and the animation, since setFieldWidth() uses both
    // even when it sets the width at once.
    setFieldWidth(150);
    refreshBadge();
}

QLineEdit *CampaignSearchField::input() const
{
    return m_field->input();
}

void CampaignSearchField::setHint(const QString &hint)
{
    m_field->input()->setPlaceholderText(hint);
}

// The width is that of the visible box; the field itself is made 2 * 3 wider for the halo, so 220
// becomes 226. m_width holds the target and not the current width, so repeated calls during a
// resize do not restart a running animation. The first width, or one set while hidden, applies at
// once.
void CampaignSearchField::setFieldWidth(int width)
{
    if (width == m_width)
        return;
    const int from = m_width;
    m_width = width;
    if (from == 0 || !isVisible()) {
        m_widthAnimation->stop();
        m_field->setFixedWidth(width + 2 * kHaloSpread);
        refreshBadge();
        return;
    }
    m_widthAnimation->stop();
    // Starts from where the field is now, not from the previous target, so a reversal midway does
    // not jump: at a field width of 196 on the way to 220, going back to 150 starts from 196 - 6 =
    // 190.
    m_widthAnimation->setStartValue(m_field->width() - 2 * kHaloSpread);
    m_widthAnimation->setEndValue(width);
    m_widthAnimation->start();
}

int CampaignSearchField::widthForHint() const
{
    // The box's insets around the editor (icon on the left), the editor's own inner margins and
    // the room the key badge takes from the text.
    constexpr int iconSide = 10 + 14 + 8, endSide = 10, editorMargins = 2 * 2 + 2;
    const QLineEdit *editor = m_field->input();
    const int text = int(std::ceil(editor->fontMetrics().horizontalAdvance(editor->placeholderText())));
    // The parts besides the text add up to 32 + 6 + 18 + 2 + 10 = 68, so a hint 100 wide asks for
    // 168. The badge counts even while hidden, which keeps the result the same with and without
    // focus.
    return iconSide + text + editorMargins + m_badge->width() + 2 + endSide;
}

bool CampaignSearchField::showsKeyBadge() const
{
    return !m_field->input()->hasFocus() && m_field->input()->text().isEmpty();
}

void CampaignSearchField::refreshBadge()
{
    const bool shown = showsKeyBadge();
    m_badge->setVisible(shown);
    // The badge is placed by hand and not by a layout, so each change of width has to come back
    // here. In a field 156 wide it sits at 156 - 3 - 8 - 18 = 127.
    m_badge->move(m_field->width() - kHaloSpread - 8 - m_badge->width(), (m_field->height() - m_badge->height()) / 2);
    // Keeps the hint from running under the badge. Once the badge hides, the margin returns to 0
    // and typed text has the full width.
    m_field->input()->setTextMargins(0, 0, shown ? m_badge->width() + 2 : 0, 0);
}

bool CampaignSearchField::eventFilter(QObject *watched, QEvent *event)
{
    // The focus events are only observed: they go on to the editor below. hasFocus() already gives
    // the new answer when they arrive.
    if (watched == m_field->input() && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        refreshBadge();
    // Escape clears a search, and leaves an empty field.
    if (watched == m_field->input() && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        if (!m_field->input()->text().isEmpty())
            m_field->input()->clear();
        else
            m_field->input()->clearFocus();
        // Consumes the key, so one Escape does one thing: with text present it clears and keeps
        // the focus, and a second press leaves the field. Passed on, it could also trigger a
        // handler further up.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- _Header -----------------------------------------------------------------------------------------

CampaignManagerHeader::CampaignManagerHeader(Actions actions, CampaignSyncedAgo::Clock clock, QWidget *parent)
    : QWidget(parent)
    , m_actions(std::move(actions))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(20, 14, 20, 12);
    row->setSpacing(10);

    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(text(QStringLiteral("Campaigns"), [](const CampaignPalette &p) { return BriskoType::sans(700, 19, {.color = p.ink()}); }, this));
    m_subtitle = text(QString(), [](const CampaignPalette &p) { return BriskoType::sans(500, 12.5, {.color = p.muted()}); }, this);
    titles->addWidget(m_subtitle);
    auto *titleBox = new QWidget(this);
    titleBox->setLayout(titles);
    titles->setContentsMargins(0, 0, 0, 0);
    // The width of the title and subtitle is ignored, so a long subtitle cannot push the controls
    // out of the row. The box takes the space left over, down to 80.
    titleBox->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    titleBox->setMinimumWidth(80);
    row->addWidget(titleBox, 1);

    using Track = CampaignTrackOf<CampaignDatePreset>;
    m_presets = new Track({{CampaignDatePreset::today, QStringLiteral("TODAY"), std::nullopt},
                           {CampaignDatePreset::last7d, QStringLiteral("7D"), std::nullopt},
                           {CampaignDatePreset::last14d, QStringLiteral("14D"), std::nullopt},
                           {CampaignDatePreset::last30d, QStringLiteral("30D"), std::nullopt}},
                          CampaignDatePreset::last7d,
                          [this](CampaignDatePreset preset) {
                              if (m_actions.presetChanged)
                                  m_actions.presetChanged(preset);
                          },
                          true, 28, this);
    row->addWidget(m_presets, 0, Qt::AlignVCenter);

    m_search = new CampaignSearchField([this](const QString &t) {
        if (m_actions.searchChanged)
            m_actions.searchChanged(t);
    }, this);
    row->addWidget(m_search, 0, Qt::AlignVCenter);

    m_ago = new CampaignSyncedAgo(QDateTime(), std::move(clock), this);
    // There is no sync time yet; applyWidth() shows the label once show() has brought one and the
    // header is wide enough.
    m_ago->hide();
    row->addWidget(m_ago, 0, Qt::AlignVCenter);

    m_sync = new BriskoButton(this, QStringLiteral("Sync"), ButtonVariant::Secondary);
    m_sync->setIconName(QStringLiteral("refresh-cw"));
    // One press, one sync: a sync refused at once gives the button back before the rest of a
    // double click comes.
    connect(m_sync, &QAbstractButton::clicked, this, [this] {
        // The action is checked first, so the gate is not taken for a press that has nothing to
        // run.
        if (m_actions.sync && press_gate::take(m_sync))
            m_actions.sync();
    });
    // The layout sits on the button itself, which centres the busy label over it. show() empties
    // the button's own text and icon while that label is visible, so the two do not overlap.
    auto *busyRow = new QHBoxLayout(m_sync);
    busyRow->setContentsMargins(0, 0, 0, 0);
    m_syncing = new BriskoBusyLabel(QStringLiteral("Syncing…"), m_sync);
    busyRow->addWidget(m_syncing, 0, Qt::AlignCenter);
    m_syncing->hide();
    row->addWidget(m_sync, 0, Qt::AlignVCenter);
    // The button exists only if its action was given at construction, which is why its click
    // handler calls the action without a check. Code that uses m_newCampaign must allow for a
    // header without it.
    if (m_actions.newCampaign) {
        m_newCampaign = new BriskoButton(this, QStringLiteral("New campaign"), ButtonVariant::Primary);
        m_newCampaign->setIconName(QStringLiteral("plus"));
        connect(m_newCampaign, &QAbstractButton::clicked, this, [this] { m_actions.newCampaign(); });
        row->addWidget(m_newCampaign, 0, Qt::AlignVCenter);
    }
    applyWidth();
}

void CampaignManagerHeader::show(const QString &subtitle, CampaignDatePreset preset, const QString &hint, bool syncing,
                                 const std::optional<QDateTime> &syncedAt)
{
    m_subtitle->setText(subtitle);
    m_presets->setTypedValue(preset);
    if (hint != m_search->input()->placeholderText()) {
        m_search->setHint(hint);
        applyWidth(); // the narrow width follows the hint
    }
    if (syncing != m_syncing->isVisible()) {
        if (syncing) {
            // Has to run before the text and icon are cleared below, as the size hint would then
            // no longer count them. A button of 78 and a busy label of 70 give max(78, 70 + 28) =
            // 98, so the button does not shrink when syncing starts.
            m_sync->setMinimumWidth(std::max(m_sync->sizeHint().width(), m_syncing->sizeHint().width() + 28));
            m_sync->setText(QString());
            m_sync->setIconName(QString());
            m_syncing->setColor(m_sync->buttonStyle().foreground);
        } else {
            m_sync->setText(QStringLiteral("Sync"));
            m_sync->setIconName(QStringLiteral("refresh-cw"));
            // Lifts the minimum set for the busy label, so the button can return to its normal
            // width.
            m_sync->setMinimumWidth(0);
        }
        m_syncing->setVisible(syncing);
        m_sync->setEnabled(!syncing);
    }
    // Stored as an optional because applyWidth() needs to know whether a time exists. Without one,
    // m_ago keeps its previous time but the call below hides it.
    m_syncedAt = syncedAt;
    if (syncedAt)
        m_ago->setSyncedAt(*syncedAt);
    applyWidth();
}

QString CampaignManagerHeader::subtitle() const
{
    return m_subtitle->text();
}

void CampaignManagerHeader::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyWidth();
}

// The one place that weighs width against content. It tests the space inside the margins: a header
// 1000 wide counts as 1000 - 20 - 20 = 960. It is cheap to call on each resize, since
// setFieldWidth() returns early for an unchanged target.
void CampaignManagerHeader::applyWidth()
{
    const QMargins margins = layout()->contentsMargins();
    const bool wide = isWide(width() - margins.left() - margins.right());
    // Narrow, the box keeps 150 unless its hint ("Search campaigns") needs a little more.
    m_search->setFieldWidth(wide ? 220 : std::max(150, m_search->widthForHint()));
    m_ago->setVisible(wide && m_syncedAt.has_value());
}

// ---- _ReconnectStrip ---------------------------------------------------------------------------------

CampaignReconnectStrip::CampaignReconnectStrip(std::function<void()> reconnect, std::function<void()> dismiss, QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(20, 8, 14, 8);
    row->setSpacing(10);
    row->addWidget(new Glyph(QStringLiteral("triangle-alert"), 14, [](const CampaignPalette &p) { return p.warn(); }, this),
                   0, Qt::AlignVCenter);
    m_text = new QLabel(this);
    m_text->setWordWrap(true);
    m_text->setTextFormat(Qt::RichText);
    // With its width ignored, the text wraps in the space the buttons leave instead of forcing the
    // strip wider.
    m_text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_text, 1, Qt::AlignVCenter);
    auto *button = new LogoButton(QStringLiteral("Reconnect"), this);
    m_reconnect = button;
    connect(m_reconnect, &QAbstractButton::clicked, this, [reconnect = std::move(reconnect)] {
        if (reconnect)
            reconnect();
    });
    row->addWidget(m_reconnect, 0, Qt::AlignVCenter);
    auto *close = closeButton(QStringLiteral("Dismiss"), std::move(dismiss), this);
    m_dismiss = close;
    row->addWidget(close, 0, Qt::AlignVCenter);
    // The colours are written into the rich text as fixed values, so a theme change has to build
    // that text again; a repaint would keep the old ones.
    connect(&ActiveTheme::instance(), &ActiveTheme::changed, this, [this] { restyle(); });
}

void CampaignReconnectStrip::show(const QList<AdPlatform> &platforms, int affected)
{
    m_lead = campaign_manager::reconnectLead(platforms);
    m_detail = campaign_manager::reconnectDetail(int(platforms.size()), affected);
    // The cast relies on the constructor having stored a LogoButton in m_reconnect. With several
    // platforms the button carries the first one's logo, and with an empty list it has none.
    static_cast<LogoButton *>(m_reconnect)->setPlatform(platforms.isEmpty() ? std::nullopt : std::optional(platforms.first()));
    restyle();
}

void CampaignReconnectStrip::restyle()
{
    // The platforms in semi-bold ink, the rest muted; at most two lines.
    const CampaignPalette palette = CampaignPalette::of(this);
    const TextStyle style = BriskoType::sans(500, 12.5, {.height = 1.35});
    m_text->setFont(style.font());
    // The texts are escaped because the label reads them as HTML: "A & B" goes in as "A &amp; B".
    // One arg() call fills the four places together, so a "%3" inside a text is not taken for a
    // placeholder.
    m_text->setText(QStringLiteral("<span style=\"color:%1;font-weight:600\">%2</span><span style=\"color:%3\">%4</span>")
                        .arg(palette.ink().name(), m_lead.toHtmlEscaped(), palette.muted().name(), m_detail.toHtmlEscaped()));
    // The cap depends on the style, so it is set along with the font. A line height of 17 gives 34
    // + 2 = 36.
    m_text->setMaximumHeight(int(std::ceil(style.lineHeight() * 2)) + 2);
}

QString CampaignReconnectStrip::text() const
{
    // The plain texts, without markup or escaping. They are joined with nothing between, as in the
    // label, so a space between them has to come from the parts themselves.
    return m_lead + m_detail;
}

void CampaignReconnectStrip::paintEvent(QPaintEvent *)
{
    const CampaignPalette palette = CampaignPalette::of(this);
    QPainter p(this);
    p.fillRect(rect(), palette.warnBg());
    // The hairlines are drawn after the fill, which would otherwise cover them. They take the
    // first and last pixel rows of the strip.
    p.fillRect(QRect(0, 0, width(), 1), palette.hairline());
    p.fillRect(QRect(0, height() - 1, width(), 1), palette.hairline());
}

