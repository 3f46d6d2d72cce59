#include "src/features/campaigns/screens/campaign_manager_bars.h"

#include "src/design/brisko_button.h"
#include "src/design/brisko_type.h"
#include "src/design/platform_visuals.h"
#include "src/design/theme/active_theme.h"
#include "src/design/theme/theme_tokens.h"
#include "src/features/campaigns/screens/campaign_manager_state.h"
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

namespace {

DsText *text(const QString &content, std::function<TextStyle(const CampaignPalette &)> style, QWidget *parent)
{
    auto *label = new DsText(content, {}, parent);
    label->setStyleFn([label, style](const Theme &) { return style(CampaignPalette::of(label)); });
    return label;
}

// A platform's logo at a size, redrawn for the screen's pixel ratio.
class Logo : public QWidget {
public:
    Logo(AdPlatform platform, int size, QWidget *parent) : QWidget(parent), m_platform(platform), m_size(size)
    {
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.drawPixmap(0, 0, PlatformVisuals::logo(m_platform, m_size, devicePixelRatioF()));
    }

private:
    AdPlatform m_platform;
    int m_size;
};

// An icon glyph in a palette colour.
class Glyph : public QWidget {
public:
    Glyph(QString name, int size, std::function<QColor(const CampaignPalette &)> color, QWidget *parent)
        : QWidget(parent), m_name(std::move(name)), m_size(size), m_color(std::move(color))
    {
        setFixedSize(sizeHint());
    }
    QSize sizeHint() const override { return {m_size + 2, m_size + 2}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        ds::drawIcon(p, QRectF(rect()), m_name, m_size, m_color(CampaignPalette::of(this)));
    }

private:
    QString m_name;
    int m_size;
    std::function<QColor(const CampaignPalette &)> m_color;
};

CampaignHoverButton *closeButton(const QString &tooltip, std::function<void()> onTap, QWidget *parent, qreal height = 24)
{
    auto *icon = new Glyph(QStringLiteral("x"), 12, [](const CampaignPalette &p) { return p.muted(); }, nullptr);
    return new CampaignHoverButton(icon, std::move(onTap), {.height = height, .padding = 5, .radius = 6, .tooltip = tooltip}, parent);
}

void clearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        else if (QLayout *inner = item->layout())
            clearLayout(inner);
        delete item;
    }
}

// A row that scrolls sideways: as wide as its content when there is room, narrower when not.
class SideScroll : public QScrollArea {
public:
    explicit SideScroll(QWidget *parent) : QScrollArea(parent)
    {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        viewport()->setAutoFillBackground(false);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        connect(horizontalScrollBar(), &QScrollBar::rangeChanged, this, [this] { updateFades(); });
    }
    QSize sizeHint() const override { return widget() ? widget()->size() : QSize(); }
    QSize minimumSizeHint() const override { return {60, widget() ? widget()->height() : 0}; }

    // The content fades into the page at a side where more of it is hidden, so a chip cut at
    // the edge reads as scrolled rather than broken.
    void updateFades()
    {
        const QScrollBar *bar = horizontalScrollBar();
        m_fades->setSides(bar->value() > bar->minimum(), bar->value() < bar->maximum());
        m_fades->setGeometry(rect());
        m_fades->raise();
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QScrollArea::resizeEvent(event);
        updateFades();
    }
    void scrollContentsBy(int dx, int dy) override
    {
        QScrollArea::scrollContentsBy(dx, dy);
        updateFades();
    }

private:
    class Fades : public QWidget {
    public:
        explicit Fades(QWidget *parent) : QWidget(parent)
        {
            setAttribute(Qt::WA_TransparentForMouseEvents);
            setAttribute(Qt::WA_NoSystemBackground);
        }
        void setSides(bool left, bool right)
        {
            if (left == m_left && right == m_right)
                return;
            m_left = left;
            m_right = right;
            setVisible(left || right);
            update();
        }

    protected:
        void paintEvent(QPaintEvent *) override
        {
            // The bar has no fill of its own: the page's colour shows behind it.
            const QColor page = palette().color(QPalette::Window);
            QColor clear = page;
            clear.setAlpha(0);
            QPainter p(this);
            const qreal w = std::min<qreal>(kFade, width() / 3.0);
            if (m_left) {
                QLinearGradient g(0, 0, w, 0);
                g.setColorAt(0, page);
                g.setColorAt(1, clear);
                p.fillRect(QRectF(0, 0, w, height()), g);
            }
            if (m_right) {
                QLinearGradient g(width() - w, 0, width(), 0);
                g.setColorAt(0, clear);
                g.setColorAt(1, page);
                p.fillRect(QRectF(width() - w, 0, w, height()), g);
            }
        }

    private:
        bool m_left = false;
        bool m_right = false;
    };

    static constexpr qreal kFade = 24;
    Fades *m_fades = new Fades(this);
};

// A platform chip of the filter bar: 26 high, the logo, the label and a warning dot.
class PlatformChip : public QAbstractButton {
public:
    PlatformChip(const CampaignFilterBar::ChipState &chip, std::function<void()> onPress, QWidget *parent)
        : QAbstractButton(parent), m_chip(chip), m_onPress(std::move(onPress))
    {
        setFocusPolicy(Qt::TabFocus);
        setText(chip.label);
        setToolTip(chip.tooltip);
        setEnabled(bool(m_onPress));
        setCursor(m_onPress ? Qt::PointingHandCursor : Qt::ArrowCursor);
        connect(this, &QAbstractButton::clicked, this, [this] {
            if (m_onPress)
                m_onPress();
        });
        setFixedSize(sizeHint());
    }

    QSize sizeHint() const override
    {
        const TextStyle style = labelStyle(CampaignPalette::of(this));
        int w = 10 + int(std::ceil(ds::textSize(style, m_chip.label).width())) + 10;
        if (m_chip.platform)
            w += 12 + 6;
        if (m_chip.warning)
            w += 5 + 6;
        return {w, 26};
    }

protected:
    void enterEvent(QEnterEvent *) override { m_hovered = true; update(); }
    void leaveEvent(QEvent *) override { m_hovered = false; update(); }

    void paintEvent(QPaintEvent *) override
    {
        const CampaignPalette palette = CampaignPalette::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (!m_onPress)
            p.setOpacity(0.4);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (m_chip.selected) {
            p.setPen(QPen(palette.hairline(), 1));
            p.setBrush(palette.surface());
            p.drawRoundedRect(box, 8, 8);
        } else if (m_hovered && m_onPress) {
            p.setPen(Qt::NoPen);
            p.setBrush(palette.hover());
            p.drawRoundedRect(box, 8, 8);
        }
        qreal x = 10;
        if (m_chip.platform) {
            p.drawPixmap(QPointF(x, (height() - 12) / 2.0), PlatformVisuals::logo(*m_chip.platform, 12, devicePixelRatioF()));
            x += 12 + 6;
        }
        const TextStyle style = labelStyle(palette);
        const qreal textWidth = std::ceil(ds::textSize(style, m_chip.label).width());
        ds::drawLine(p, QRectF(x, 0, textWidth + 1, height()), style, *style.color, m_chip.label);
        x += textWidth + 6;
        if (m_chip.warning) {
            p.setPen(Qt::NoPen);
            p.setBrush(palette.warn());
            p.drawEllipse(QRectF(x, (height() - 5) / 2.0, 5, 5));
        }
    }

private:
    TextStyle labelStyle(const CampaignPalette &palette) const
    {
        return m_chip.selected ? BriskoType::sans(600, 12.5, {.color = palette.ink()})
                               : BriskoType::sans(500, 12.5, {.color = palette.muted()});
    }

    CampaignFilterBar::ChipState m_chip;
    std::function<void()> m_onPress;
    bool m_hovered = false;
};

// The pill of a drill crumb: logo, label (pressable when it has an action) and a clear button.
class Crumb : public QWidget {
public:
    Crumb(AdPlatform platform, const QString &label, std::function<void()> press, std::function<void()> clear,
          QList<QAbstractButton *> &buttons, QWidget *parent)
        : QWidget(parent)
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        row->addWidget(new Glyph(QStringLiteral("chevron-right"), 12, [](const CampaignPalette &p) { return p.faint(); }, this));
        auto *pill = new Pill(this);
        auto *inner = new QHBoxLayout(pill);
        inner->setContentsMargins(9, 0, 3, 0);
        inner->setSpacing(6);
        inner->addWidget(new Logo(platform, 12, pill));
        auto *name = new QPushButtonLike(label, std::move(press), pill);
        inner->addWidget(name, 1);
        auto *close = closeButton(QStringLiteral("Clear"), std::move(clear), pill, 20);
        inner->addWidget(close);
        pill->setFixedHeight(26);
        pill->setMaximumWidth(220);
        row->addWidget(pill);
        buttons << name << close;
    }

private:
    class Pill : public QWidget {
    public:
        using QWidget::QWidget;

    protected:
        void paintEvent(QPaintEvent *) override
        {
            const CampaignPalette palette = CampaignPalette::of(this);
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(palette.hairline(), 1));
            p.setBrush(palette.softFill());
            p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 13, 13);
        }
    };

    // The crumb's label: one line with an ellipsis, a hand pointer when it can be pressed.
    class QPushButtonLike : public QAbstractButton {
    public:
        QPushButtonLike(const QString &label, std::function<void()> press, QWidget *parent)
            : QAbstractButton(parent), m_press(std::move(press))
        {
            setText(label);
            setToolTip(label);
            setCursor(m_press ? Qt::PointingHandCursor : Qt::ArrowCursor);
            setEnabled(bool(m_press));
            connect(this, &QAbstractButton::clicked, this, [this] {
                if (m_press)
                    m_press();
            });
            setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        }
        QSize sizeHint() const override
        {
            return {int(std::ceil(ds::textSize(style(), text()).width())) + 2, 24};
        }
        QSize minimumSizeHint() const override { return {24, 24}; }

    protected:
        void paintEvent(QPaintEvent *) override
        {
            QPainter p(this);
            ds::drawLine(p, QRectF(rect()), style(), *style().color, text());
        }

    private:
        TextStyle style() const { return BriskoType::sans(600, 12.5, {.color = CampaignPalette::of(this).ink()}); }
        std::function<void()> m_press;
    };
};

// A compact secondary button, 28 high, with a platform's logo before its label.
class LogoButton : public QAbstractButton {
public:
    LogoButton(const QString &label, QWidget *parent) : QAbstractButton(parent)
    {
        setText(label);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
    }
    void setPlatform(std::optional<AdPlatform> platform)
    {
        m_platform = platform;
        updateGeometry();
        update();
    }
    QSize sizeHint() const override
    {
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
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        qreal x = 12;
        if (m_platform) {
            p.drawPixmap(QPointF(x, (height() - 12) / 2.0), PlatformVisuals::logo(*m_platform, 12, devicePixelRatioF()));
            x += 18;
        }
        ds::drawLine(p, QRectF(x, 0, width() - x - 8, height()), style(), palette.ink(), text());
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
    m_tick.setInterval(30'000);
    connect(&m_tick, &QTimer::timeout, this, [this] {
        updateGeometry();
        update();
    });
    m_tick.start();
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CampaignSyncedAgo::setSyncedAt(const QDateTime &at)
{
    if (at == m_syncedAt)
        return;
    m_syncedAt = at;
    updateGeometry();
    update();
}

QString CampaignSyncedAgo::text() const
{
    const QDateTime now = m_clock ? m_clock() : QDateTime::currentDateTime();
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
    connect(m_field->input(), &QLineEdit::textChanged, this, [this] { refreshBadge(); });
    m_widthAnimation = new QVariantAnimation(this);
    m_widthAnimation->setDuration(ds::hoverMs);
    m_widthAnimation->setEasingCurve(ds::standardCurve());
    connect(m_widthAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_field->setFixedWidth(v.toInt() + 2 * kHaloSpread);
        refreshBadge();
    });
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
    m_widthAnimation->setStartValue(m_field->width() - 2 * kHaloSpread);
    m_widthAnimation->setEndValue(width);
    m_widthAnimation->start();
}

bool CampaignSearchField::showsKeyBadge() const
{
    return !m_field->input()->hasFocus() && m_field->input()->text().isEmpty();
}

void CampaignSearchField::refreshBadge()
{
    const bool shown = showsKeyBadge();
    m_badge->setVisible(shown);
    m_badge->move(m_field->width() - kHaloSpread - 8 - m_badge->width(), (m_field->height() - m_badge->height()) / 2);
    m_field->input()->setTextMargins(0, 0, shown ? m_badge->width() + 2 : 0, 0);
}

bool CampaignSearchField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field->input() && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        refreshBadge();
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
    m_ago->hide();
    row->addWidget(m_ago, 0, Qt::AlignVCenter);

    m_sync = new BriskoButton(this, QStringLiteral("Sync"), ButtonVariant::Secondary);
    m_sync->setIconName(QStringLiteral("refresh-cw"));
    connect(m_sync, &QAbstractButton::clicked, this, [this] {
        if (m_actions.sync)
            m_actions.sync();
    });
    auto *busyRow = new QHBoxLayout(m_sync);
    busyRow->setContentsMargins(0, 0, 0, 0);
    m_syncing = new BriskoBusyLabel(QStringLiteral("Syncing…"), m_sync);
    busyRow->addWidget(m_syncing, 0, Qt::AlignCenter);
    m_syncing->hide();
    row->addWidget(m_sync, 0, Qt::AlignVCenter);
    // "New campaign" waits for the create-campaign wizard.
    applyWidth();
}

void CampaignManagerHeader::show(const QString &subtitle, CampaignDatePreset preset, const QString &hint, bool syncing,
                                 const std::optional<QDateTime> &syncedAt)
{
    m_subtitle->setText(subtitle);
    m_presets->setTypedValue(preset);
    m_search->setHint(hint);
    if (syncing != m_syncing->isVisible()) {
        if (syncing) {
            m_sync->setMinimumWidth(std::max(m_sync->sizeHint().width(), m_syncing->sizeHint().width() + 28));
            m_sync->setText(QString());
            m_sync->setIconName(QString());
            m_syncing->setColor(m_sync->buttonStyle().foreground);
        } else {
            m_sync->setText(QStringLiteral("Sync"));
            m_sync->setIconName(QStringLiteral("refresh-cw"));
            m_sync->setMinimumWidth(0);
        }
        m_syncing->setVisible(syncing);
        m_sync->setEnabled(!syncing);
    }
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

void CampaignManagerHeader::applyWidth()
{
    const QMargins margins = layout()->contentsMargins();
    const bool wide = isWide(width() - margins.left() - margins.right());
    m_search->setFieldWidth(wide ? 220 : 150);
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
    connect(&ActiveTheme::instance(), &ActiveTheme::changed, this, [this] { restyle(); });
}

void CampaignReconnectStrip::show(const QList<AdPlatform> &platforms, int affected)
{
    m_lead = campaign_manager::reconnectLead(platforms);
    m_detail = campaign_manager::reconnectDetail(int(platforms.size()), affected);
    static_cast<LogoButton *>(m_reconnect)->setPlatform(platforms.isEmpty() ? std::nullopt : std::optional(platforms.first()));
    restyle();
}

void CampaignReconnectStrip::restyle()
{
    // The platforms in semi-bold ink, the rest muted; at most two lines.
    const CampaignPalette palette = CampaignPalette::of(this);
    const TextStyle style = BriskoType::sans(500, 12.5, {.height = 1.35});
    m_text->setFont(style.font());
    m_text->setText(QStringLiteral("<span style=\"color:%1;font-weight:600\">%2</span><span style=\"color:%3\">%4</span>")
                        .arg(palette.ink().name(), m_lead.toHtmlEscaped(), palette.muted().name(), m_detail.toHtmlEscaped()));
    m_text->setMaximumHeight(int(std::ceil(style.lineHeight() * 2)) + 2);
}

QString CampaignReconnectStrip::text() const
{
    return m_lead + m_detail;
}

void CampaignReconnectStrip::paintEvent(QPaintEvent *)
{
    const CampaignPalette palette = CampaignPalette::of(this);
    QPainter p(this);
    p.fillRect(rect(), palette.warnBg());
    p.fillRect(QRect(0, 0, width(), 1), palette.hairline());
    p.fillRect(QRect(0, height() - 1, width(), 1), palette.hairline());
}

// ---- _FilterBar --------------------------------------------------------------------------------------

CampaignFilterBar::CampaignFilterBar(Actions actions, QWidget *parent)
    : QWidget(parent)
    , m_actions(std::move(actions))
{
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(20, 8, 20, 8);
    m_row->setSpacing(10);
}

QList<CampaignFilterBar::ChipState> CampaignFilterBar::chips(const Inputs &inputs)
{
    QList<ChipState> out;
    out << ChipState{std::nullopt, QStringLiteral("All"), !inputs.platformFilter, true, false, QString()};
    for (AdPlatform platform : campaign_manager::adPlatforms()) {
        const int n = int(std::count_if(inputs.campaigns.begin(), inputs.campaigns.end(),
                                        [platform](const Campaign &c) { return c.platform == platform; }));
        ChipState chip;
        chip.platform = platform;
        chip.label = CampaignFormat::platformShort(platform);
        chip.selected = inputs.platformFilter == platform;
        chip.pressable = n > 0 || chip.selected;
        chip.warning = inputs.reconnectPlatforms.contains(platform);
        chip.tooltip = inputs.connectedPlatforms.contains(platform)
            ? QString(chip.label + QStringLiteral(" · ") + QString::number(n) + QStringLiteral(" campaign") + (n == 1 ? QString() : QStringLiteral("s")))
            : QString(chip.label + QStringLiteral(" isn’t connected"));
        out << chip;
    }
    return out;
}

void CampaignFilterBar::show(const Inputs &inputs)
{
    clearLayout(m_row);
    m_chipButtons.clear();
    m_crumbButtons.clear();

    using Track = CampaignTrackOf<CampaignEntityLevel>;
    QList<Track::Item> levels;
    for (CampaignEntityLevel level : {CampaignEntityLevel::campaigns, CampaignEntityLevel::adSets, CampaignEntityLevel::ads})
        levels.append({level, campaign_manager::levelLabel(level, inputs.platformFilter), inputs.levelCounts[size_t(level)]});
    auto *track = new Track(levels, inputs.level, [this](CampaignEntityLevel level) {
        if (m_actions.level)
            m_actions.level(level);
    }, false, 30, this);
    m_levels = track;
    m_row->addWidget(track, 0, Qt::AlignVCenter);

    if (inputs.drilledCampaign) {
        auto *crumbs = new QWidget(this);
        auto *crumbRow = new QHBoxLayout(crumbs);
        crumbRow->setContentsMargins(0, 0, 0, 0);
        crumbRow->setSpacing(6);
        crumbRow->addWidget(new Crumb(inputs.drilledCampaign->platform, inputs.drilledCampaign->name, m_actions.campaignCrumb,
                                      m_actions.clearCampaign, m_crumbButtons, crumbs));
        if (inputs.drilledAdSet)
            crumbRow->addWidget(new Crumb(inputs.drilledAdSet->platform, inputs.drilledAdSet->name, {}, m_actions.clearAdSet,
                                          m_crumbButtons, crumbs));
        crumbs->adjustSize();
        auto *scroll = new SideScroll(this);
        scroll->setWidget(crumbs);
        scroll->setFixedHeight(crumbs->height());
        scroll->setMaximumWidth(crumbs->width());
        // The crumbs keep room for a whole pill; the chips give way first.
        scroll->setMinimumWidth(std::min(crumbs->width(), 250));
        m_crumbs = scroll;
        m_row->addWidget(scroll, 0, Qt::AlignVCenter);
    } else {
        m_crumbs = nullptr;
    }

    // The chips, aligned right, scrolled from their right end when the bar is narrow.
    auto *chipsBox = new QWidget(this);
    auto *chipRow = new QHBoxLayout(chipsBox);
    chipRow->setContentsMargins(0, 0, 0, 0);
    chipRow->setSpacing(4);
    for (const ChipState &chip : chips(inputs)) {
        std::function<void()> press;
        if (chip.pressable) {
            const std::optional<AdPlatform> platform = chip.platform;
            press = [this, platform] {
                if (m_actions.platform)
                    m_actions.platform(platform);
            };
        }
        auto *button = new PlatformChip(chip, std::move(press), chipsBox);
        chipRow->addWidget(button);
        m_chipButtons << button;
    }
    chipsBox->adjustSize();
    m_chipScroll = new SideScroll(this);
    m_chipScroll->setWidget(chipsBox);
    m_chipScroll->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_chipScroll->setFixedHeight(chipsBox->height());
    m_chipScroll->setMaximumWidth(chipsBox->width());
    QScrollBar *bar = m_chipScroll->horizontalScrollBar();
    connect(bar, &QScrollBar::rangeChanged, bar, [bar](int, int max) { bar->setValue(max); });
    m_row->addStretch(1);
    m_row->addWidget(m_chipScroll, 0, Qt::AlignVCenter);
}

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
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        ds::drawIcon(p, QRectF(rect()), QStringLiteral("megaphone"), 20, palette.muted());
    }
};

} // namespace

CampaignEmptyState::CampaignEmptyState(const QList<Integration> &adIntegrations, bool syncing, std::function<void()> syncAll,
                                       std::function<void()> connect, QWidget *parent)
    : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 24);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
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
    // "New campaign" waits for the create-campaign wizard.
    buttons->addStretch(1);
    column->addLayout(buttons);
    column->addSpacing(6);

    QList<AdPlatform> platforms;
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
    const int extent = int(std::ceil(shadowExtent(liftOf(this))));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(extent + 14, extent + 6, extent + 6, extent + 6);
    row->setSpacing(4);
    m_label = text(QString(), [](const CampaignPalette &p) { return BriskoType::mono(12, {.color = p.ink(), .weight = 600}); }, this);
    row->addWidget(m_label);
    row->addSpacing(6);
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
    add(new CampaignIconLabel(QStringLiteral("pause"), QStringLiteral("Pause")), actions.pause, {.height = 28});
    add(new CampaignIconLabel(QStringLiteral("play"), QStringLiteral("Turn on")), actions.turnOn, {.height = 28});
    const CampaignPalette palette = CampaignPalette::of(this);
    add(new CampaignIconLabel(QStringLiteral("sparkles"), QStringLiteral("Ask agent"), palette.accent()), actions.askAgent,
        {.height = 28, .hoverColor = palette.agentBg()});
    auto *close = closeButton(QStringLiteral("Clear selection"), actions.clear, this, 28);
    m_buttons << close;
    row->addWidget(close);
    m_entrance = new QVariantAnimation(this);
    m_entrance->setDuration(180);
    m_entrance->setEasingCurve(ds::cubic(0.2, 0, 0.2, 1));
    m_entrance->setStartValue(0.0);
    m_entrance->setEndValue(1.0);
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

void CampaignBulkBar::setCount(int count)
{
    m_count = count;
    m_label->setText(QString::number(count) + QStringLiteral(" selected"));
    adjustSize();
}

void CampaignBulkBar::setRestingGeometry(const QRect &rest)
{
    m_rest = rest;
    place();
}

void CampaignBulkBar::place()
{
    if (m_rest.isValid())
        setGeometry(m_rest.translated(0, int(std::round(8 * (1 - m_progress)))));
}

void CampaignBulkBar::playEntrance()
{
    m_progress = 0;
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
    const QRectF box = QRectF(rect()).adjusted(extent, extent, -extent, -extent);
    paintBoxShadows(p, box, 12, lift);
    p.setPen(QPen(palette.hairline(), 1));
    p.setBrush(palette.surface());
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    // The divider after the count.
    const QRect label = m_label->geometry();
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
}

void CampaignDrawer::setPanel(QWidget *panel)
{
    if (m_panel == panel)
        return;
    if (m_panel)
        m_panel->deleteLater();
    m_panel = panel;
    if (!panel) {
        m_entrance->stop();
        return;
    }
    panel->setParent(this);
    auto *fade = new QGraphicsOpacityEffect(panel);
    panel->setGraphicsEffect(fade);
    connect(m_entrance, &QVariantAnimation::valueChanged, fade, [fade](const QVariant &v) { fade->setOpacity(v.toReal()); });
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
    m_panel->setGeometry(int(std::round(16 * (1 - m_progress))), 0, width(), height());
}
