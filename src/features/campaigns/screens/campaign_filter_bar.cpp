/*
 * Builds one horizontal row: a track of three levels, up to two crumbs for the drilled campaign
 * and ad set, and the platform chips with "All" in front. show() is the way in: it derives the
 * chip states from the inputs, sums up the crumbs and chips in a shape string, and either passes
 * new values to the widgets it has or calls rebuild(). Presses travel the other way, through the
 * callbacks in m_actions, and a chip's choice changes when show() brings new inputs. The
 * constructor makes only an empty layout, so show() has to run once before the row holds anything.
 */
#include "src/features/campaigns/screens/campaign_manager_bars.h"

#include "src/design/brisko_button.h"
#include "src/design/brisko_type.h"
#include "src/design/platform_visuals.h"
#include "src/design/theme/active_theme.h"
#include "src/design/theme/theme_tokens.h"
#include "src/features/campaigns/screens/campaign_manager_bar_parts.h"
#include "src/features/campaigns/screens/campaign_manager_state.h"
#include "src/widgets/ds/box_shadow.h"
#include "src/widgets/ds/brisko_badge.h"
#include "src/widgets/ds/campaign_controls.h"
#include "src/widgets/ds/campaign_format.h"
#include "src/widgets/ds/campaign_palette.h"
#include "src/widgets/ds/ds_animation.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/ds_text.h"
#include "src/widgets/ds/focus_handover.h"
#include "src/widgets/ds/item_keys.h"
#include "src/widgets/ds/workspace_kit.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace campaign_bars;

// The filter bar: the level switch, the drill crumbs and the platform chips.

namespace {

// A row that scrolls sideways: as wide as its content when there is room, narrower when not.
class SideScroll : public QScrollArea {
public:
    explicit SideScroll(QWidget *parent) : QScrollArea(parent)
    {
        // Only its chips take the keyboard: a click on one (they take none from the mouse) leaves
        // the keyboard where it was instead of on this row.
        setFocusPolicy(Qt::NoFocus);
        setFrameShape(QFrame::NoFrame);
        // Both bars stay hidden, but the horizontal one still keeps the range and value that
        // updateFades() reads and that scrolling moves.
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        viewport()->setAutoFillBackground(false);
        // Preferred lets a layout squeeze the row below the width of its content, down to the 60
        // pixels of minimumSizeHint(); Fixed holds the height to the hint.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // The range can change when the content or the viewport changes its width, without any
        // scrolling, so the fades are worked out here too.
        connect(horizontalScrollBar(), &QScrollBar::rangeChanged, this, [this] { updateFades(); });
    }
    // This is the size the content has now, not the size it would like, so the content must have
    // had adjustSize() before it is handed over. Without content the hint is an invalid size.
    QSize sizeHint() const override { return widget() ? widget()->size() : QSize(); }
    QSize minimumSizeHint() const override { return {60, widget() ? widget()->height() : 0}; }

    // The content fades into the page at a side where more of it is hidden, so a chip cut at
    // the edge reads as scrolled rather than broken.
    void updateFades()
    {
        const QScrollBar *bar = horizontalScrollBar();
        // A value above the minimum means something is hidden on the left, one below the maximum
        // something on the right. With a range of 0 to 80, a value of 80 fades the left side only
        // and 30 fades both.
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
    // An overlay over the whole scroll area, which paints a gradient at each side that setSides()
    // turned on and nothing in between.
    class Fades : public QWidget {
    public:
        explicit Fades(QWidget *parent) : QWidget(parent)
        {
            // The overlay lies on top of the chips and spans the row; without this it would take
            // the clicks and the hovering meant for them.
            setAttribute(Qt::WA_TransparentForMouseEvents);
            setAttribute(Qt::WA_NoSystemBackground);
        }
        void setSides(bool left, bool right)
        {
            // Scrolling calls this at each step, so only a change of side leads to a repaint. With
            // both sides off paintEvent() draws nothing.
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
            // The page's colour at alpha 0, so along the gradient only the opacity changes, not
            // the hue.
            QColor clear = page;
            clear.setAlpha(0);
            QPainter p(this);
            // The fade takes at most a third of the row, so the middle third stays clear even with
            // both sides on: at 60 pixels wide each fade is 20 instead of 24.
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
    // Made before the constructor's body runs, so the slot connected there finds it. It is a child
    // of the scroll area, not of the scrolled content, and therefore stays in place while the
    // chips move.
    Fades *m_fades = new Fades(this);
};

// Each platform chip's last look, by its label: the bar is made anew on every change, and a chip
// whose choice changed moves from the look the one before it showed.
QHash<QString, bool> &chipLooks()
{
    // One table for the whole process: it outlives the chips and is shared by all bars, with the
    // label as the only key. Entries are overwritten, not removed.
    static QHash<QString, bool> looks;
    return looks;
}

// A platform chip of the filter bar: 26 high, the logo, the label and a warning dot. Its fill,
// border and label colour change over 120 ms.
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
        // m_onPress is read at the moment of the click, so setChip() can replace it without
        // connecting again.
        connect(this, &QAbstractButton::clicked, this, [this] {
            if (m_onPress)
                m_onPress();
        });
        setFixedSize(sizeHint());
        // The old look must be read before the new one is stored. A label not met before falls
        // back to its own choice and so shows no change. For a chip that was not chosen and is
        // now, the look starts at 0 here and showEvent() sends it to 1.
        const bool was = chipLooks().value(chip.label, chip.selected);
        chipLooks().insert(chip.label, chip.selected);
        m_look.jumpTo(was ? 1.0 : 0.0);
        m_hover.jumpTo(0.0);
    }

    // The chip's new state, in place: its hover, press and keyboard stay with it.
    void setChip(const CampaignFilterBar::ChipState &chip, std::function<void()> onPress)
    {
        // Read before the move on the next line, because a function that has been moved from no
        // longer tells whether it held anything.
        const bool pressable = bool(onPress);
        m_onPress = std::move(onPress);
        setToolTip(chip.tooltip);
        setCursor(pressable ? Qt::PointingHandCursor : Qt::ArrowCursor);
        if (pressable != isEnabled())
            setEnabled(pressable);
        // The pointer may still rest on a chip that has just become unpressable, and no leave
        // event need come to end the hover.
        if (!pressable)
            m_hover.setTarget(0.0);
        // The choice counts here because it changes the label's weight and so its width; a warning
        // adds 11 pixels. A new tooltip alone needs no new size.
        const bool lookChanged = chip.selected != m_chip.selected || chip.warning != m_chip.warning || chip.label != m_chip.label;
        // Has to come before sizeHint() below, which measures m_chip and would otherwise give the
        // width of the old state.
        m_chip = chip;
        chipLooks().insert(chip.label, chip.selected);
        m_look.setTarget(chip.selected ? 1.0 : 0.0);
        if (lookChanged) {
            setText(chip.label);
            setFixedSize(sizeHint());
        }
        update();
    }

    QSize sizeHint() const override
    {
        const TextStyle style = labelStyle(CampaignPalette::of(this));
        // The sum must match the steps of paintEvent(). With a logo, a warning and a label 40 wide
        // it is 10 + 40 + 10 + 18 + 11 = 89: the label starts at 28 and ends at 68, the dot takes
        // 74 to 79, and 10 pixels remain on the right.
        int w = 10 + int(std::ceil(ds::textSize(style, m_chip.label).width())) + 10;
        if (m_chip.platform)
            w += 12 + 6;
        if (m_chip.warning)
            w += 5 + 6;
        return {w, 26};
    }

protected:
    void enterEvent(QEnterEvent *) override { m_hover.setTarget(m_onPress ? 1.0 : 0.0); }
    void leaveEvent(QEvent *) override { m_hover.setTarget(0.0); }
    void showEvent(QShowEvent *event) override
    {
        QAbstractButton::showEvent(event);
        // The constructor only jumped to the look of the chip before, so the change to the present
        // choice starts when the chip is shown.
        m_look.setTarget(m_chip.selected ? 1.0 : 0.0);
    }

    void paintEvent(QPaintEvent *) override
    {
        const CampaignPalette palette = CampaignPalette::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (!m_onPress)
            p.setOpacity(0.4);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const qreal chosen = m_look.value();
        QColor clear = palette.hover();
        clear.setAlpha(0);
        QColor border = palette.hairline();
        border.setAlphaF(border.alphaF() * chosen);
        p.setPen(chosen > 0 ? QPen(border, 1) : Qt::NoPen);
        // The hover fill comes first and is then blended towards the surface by how far the chip
        // is chosen. At a look of 0.25 the surface has a quarter of the way and the border a
        // quarter of its opacity; on a fully chosen chip the hover no longer shows.
        p.setBrush(ds::blend(ds::blend(clear, palette.hover(), m_hover.value()), palette.surface(), chosen));
        p.drawRoundedRect(box, 8, 8);
        qreal x = 10;
        if (m_chip.platform) {
            p.drawPixmap(QPointF(x, (height() - 12) / 2.0), PlatformVisuals::logo(*m_chip.platform, 12, devicePixelRatioF()));
            x += 12 + 6;
        }
        const TextStyle style = labelStyle(palette);
        // The same measure as in sizeHint(), so the dot after the label lands inside the width
        // that was fixed from it.
        const qreal textWidth = std::ceil(ds::textSize(style, m_chip.label).width());
        ds::drawLine(p, QRectF(x, 0, textWidth + 1, height()), style, ds::blend(palette.muted(), palette.ink(), chosen), m_chip.label);
        x += textWidth + 6;
        if (m_chip.warning) {
            p.setPen(Qt::NoPen);
            p.setBrush(palette.warn());
            p.drawEllipse(QRectF(x, (height() - 5) / 2.0, 5, 5));
        }
        if (hasFocus())
            item_keys::paintFocusRing(p, box, 8, this);
    }

private:
    TextStyle labelStyle(const CampaignPalette &palette) const
    {
        // The weight follows the choice at once while the colours take their time, so the fixed
        // width and the painted label agree during the whole change. The colour given here is
        // replaced by the blended one when the label is drawn.
        return m_chip.selected ? BriskoType::sans(600, 12.5, {.color = palette.ink()})
                               : BriskoType::sans(500, 12.5, {.color = palette.muted()});
    }

    CampaignFilterBar::ChipState m_chip;
    std::function<void()> m_onPress;
    Animated<qreal> m_look{this, ds::hoverMs};  // 1 chosen, 0 not
    Animated<qreal> m_hover{this, ds::hoverMs}; // 1 under the pointer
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
        // The name takes the room that the logo and the clear button leave. Under the pill's cap
        // of 220 it is the part that gives way, as its own minimum is only 24.
        inner->addWidget(name, 1);
        auto *close = closeButton(QStringLiteral("Clear"), std::move(clear), pill, 20);
        inner->addWidget(close);
        pill->setFixedHeight(26);
        pill->setMaximumWidth(220);
        row->addWidget(pill);
        // The name goes in before the clear button, so each crumb adds two entries to the caller's
        // list in that order.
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
            // The full label stays readable here when the painted line had to be cut.
            setToolTip(label);
            setCursor(m_press ? Qt::PointingHandCursor : Qt::ArrowCursor);
            // An empty action makes the label a disabled button, as for the ad set crumb, which
            // rebuild() gives no press.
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
        // Hides QWidget::style() inside this class: a call of style() here yields the text style,
        // not the widget style.
        TextStyle style() const { return BriskoType::sans(600, 12.5, {.color = CampaignPalette::of(this).ink()}); }
        std::function<void()> m_press;
    };
};


} // namespace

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
    // "All" has no platform, is chosen exactly when no filter is set, and can be pressed whatever
    // the counts are.
    out << ChipState{std::nullopt, QStringLiteral("All"), !inputs.platformFilter, true, false, QString()};
    for (AdPlatform platform : campaign_manager::adPlatforms()) {
        const int n = int(std::count_if(inputs.campaigns.begin(), inputs.campaigns.end(),
                                        [platform](const Campaign &c) { return c.platform == platform; }));
        ChipState chip;
        chip.platform = platform;
        chip.label = CampaignFormat::platformShort(platform);
        chip.selected = inputs.platformFilter == platform;
        // A chosen platform stays pressable with no campaigns left, so the active filter does not
        // turn into a disabled chip. An unchosen one with n = 0 is disabled.
        chip.pressable = n > 0 || chip.selected;
        chip.warning = inputs.reconnectPlatforms.contains(platform);
        // A connected platform tells its count, "1 campaign" or "3 campaigns"; one that is not
        // connected says so instead, even if campaigns of it are in the list.
        chip.tooltip = inputs.connectedPlatforms.contains(platform)
            ? QString(chip.label + QStringLiteral(" · ") + QString::number(n) + QStringLiteral(" campaign") + (n == 1 ? QString() : QStringLiteral("s")))
            : QString(chip.label + QStringLiteral(" isn’t connected"));
        out << chip;
    }
    return out;
}

namespace {

// What the bar is built of: the crumbs and the chips, not their counts or choices.
QString shapeOf(const CampaignFilterBar::Inputs &inputs, const QList<CampaignFilterBar::ChipState> &chips)
{
    // The text is compared for equality and not taken apart again. A campaign with id 7, name
    // "Spring" and platform value 0 gives "campaign:7/Spring/0". The name belongs in it because a
    // Crumb cannot change its label: a renamed campaign needs a new one.
    QStringList parts;
    if (inputs.drilledCampaign)
        parts << QStringLiteral("campaign:") + inputs.drilledCampaign->id + u'/' + inputs.drilledCampaign->name + u'/'
                + QString::number(int(inputs.drilledCampaign->platform));
    if (inputs.drilledAdSet)
        parts << QStringLiteral("adset:") + inputs.drilledAdSet->id + u'/' + inputs.drilledAdSet->name + u'/'
                + QString::number(int(inputs.drilledAdSet->platform));
    for (const CampaignFilterBar::ChipState &chip : chips)
        parts << QStringLiteral("chip:") + (chip.platform ? QString::number(int(*chip.platform)) : QStringLiteral("all")) + u'/' + chip.label;
    return parts.join(u'\n');
}

QList<CampaignTrackOf<CampaignEntityLevel>::Item> levelItems(const CampaignFilterBar::Inputs &inputs)
{
    QList<CampaignTrackOf<CampaignEntityLevel>::Item> levels;
    for (CampaignEntityLevel level : {CampaignEntityLevel::campaigns, CampaignEntityLevel::adSets, CampaignEntityLevel::ads})
        levels.append({level, campaign_manager::levelLabel(level, inputs.platformFilter), inputs.levelCounts[size_t(level)]});
    return levels;
}

} // namespace

QWidget *CampaignFilterBar::levelTrack() const
{
    // Each rebuild() puts a new track here, so a pointer kept from before one no longer names the
    // track of this bar.
    return m_levels;
}

std::function<void()> CampaignFilterBar::pressFor(const ChipState &chip)
{
    // The empty function is what makes PlatformChip disable itself and paint faded.
    if (!chip.pressable)
        return {};
    // Copied out because `chip` refers to a list that lives only as long as the call of show(),
    // while the press comes later. No value stands for "All".
    const std::optional<AdPlatform> platform = chip.platform;
    return [this, platform] {
        if (m_actions.platform)
            m_actions.platform(platform);
    };
}

void CampaignFilterBar::show(const Inputs &inputs)
{
    // Counts stream in while the reader works the bar: when only counts, choices and warnings
    // changed, the same level track and chips take them, and the pointer, a press and the
    // keyboard stay where they are. The bar is built again only when its crumbs or chips change.
    const QList<ChipState> chipStates = chips(inputs);
    const QString shape = shapeOf(inputs, chipStates);
    // The size check guards the indexing below. The shape lists the chips in order, so with equal
    // shapes index i is the same platform in both lists, and the cast holds because rebuild() puts
    // nothing but PlatformChip into m_chipButtons.
    if (m_levels && shape == m_shape && m_chipButtons.size() == chipStates.size()) {
        m_levels->setTypedItems(levelItems(inputs));
        m_levels->setTypedValue(inputs.level);
        for (qsizetype i = 0; i < chipStates.size(); ++i)
            static_cast<PlatformChip *>(m_chipButtons.at(i))->setChip(chipStates.at(i), pressFor(chipStates.at(i)));
        // A chip may have just changed its fixed width, and the scroll area does not resize its
        // content by itself. The cap must follow, or a wider chip would be scrolled out of sight
        // although the bar has room.
        if (QWidget *box = m_chipScroll->widget()) {
            box->adjustSize();
            m_chipScroll->setMaximumWidth(box->width());
        }
        ++m_updatesInPlace;
        return;
    }
    m_shape = shape;
    rebuild(inputs, chipStates);
}

void CampaignFilterBar::rebuild(const Inputs &inputs, const QList<ChipState> &chipStates)
{
    // The level, chip or crumb chosen by keys is made again here: the keyboard goes on to it (or
    // to its neighbour, when it went), not to nothing.
    focus_handover::Handover handover(this);
    focus_handover::clearLayout(m_row);
    // The lists hold plain pointers to the widgets of the row just cleared, so they are emptied
    // before new ones are added.
    m_chipButtons.clear();
    m_crumbButtons.clear();

    auto *track = new CampaignTrackOf<CampaignEntityLevel>(levelItems(inputs), inputs.level, [this](CampaignEntityLevel level) {
        if (m_actions.level)
            m_actions.level(level);
    }, false, 30, this);
    m_levels = track;
    focus_handover::setKey(track, QStringLiteral("levels"));
    m_row->addWidget(track, 0, Qt::AlignVCenter);

    if (inputs.drilledCampaign) {
        auto *crumbs = new QWidget(this);
        auto *crumbRow = new QHBoxLayout(crumbs);
        crumbRow->setContentsMargins(0, 0, 0, 0);
        crumbRow->setSpacing(6);
        crumbRow->addWidget(new Crumb(inputs.drilledCampaign->platform, inputs.drilledCampaign->name, m_actions.campaignCrumb,
                                      m_actions.clearCampaign, m_crumbButtons, crumbs));
        // The ad set crumb appears only behind a campaign crumb. It gets no press action, just the
        // one to clear it.
        if (inputs.drilledAdSet)
            crumbRow->addWidget(new Crumb(inputs.drilledAdSet->platform, inputs.drilledAdSet->name, {}, m_actions.clearAdSet,
                                          m_crumbButtons, crumbs));
        // The box must have its final size before SideScroll takes it, since the hint, the height
        // and the limits below are all read from it.
        crumbs->adjustSize();
        auto *scroll = new SideScroll(this);
        scroll->setWidget(crumbs);
        scroll->setFixedHeight(crumbs->height());
        // Never wider than its content, so spare room goes to the stretch. With the minimum below,
        // crumbs 400 wide may shrink to 250, while crumbs 180 wide keep 180.
        scroll->setMaximumWidth(crumbs->width());
        // The crumbs keep room for a whole pill; the chips give way first.
        scroll->setMinimumWidth(std::min(crumbs->width(), 250));
        m_crumbs = scroll;
        focus_handover::setKey(scroll, QStringLiteral("crumbs"));
        focus_handover::setGroup(scroll, QStringLiteral("crumbs"));
        m_row->addWidget(scroll, 0, Qt::AlignVCenter);
    } else {
        m_crumbs = nullptr;
    }

    // The chips, aligned right, scrolled from their right end when the bar is narrow.
    auto *chipsBox = new QWidget(this);
    auto *chipRow = new QHBoxLayout(chipsBox);
    chipRow->setContentsMargins(0, 0, 0, 0);
    chipRow->setSpacing(4);
    for (const ChipState &chip : chipStates) {
        auto *button = new PlatformChip(chip, pressFor(chip), chipsBox);
        chipRow->addWidget(button);
        // Same order as chipStates; show() relies on it when it updates by index.
        m_chipButtons << button;
    }
    chipsBox->adjustSize();
    m_chipScroll = new SideScroll(this);
    m_chipScroll->setWidget(chipsBox);
    m_chipScroll->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_chipScroll->setFixedHeight(chipsBox->height());
    m_chipScroll->setMaximumWidth(chipsBox->width());
    focus_handover::setKey(m_chipScroll, QStringLiteral("chips"));
    focus_handover::setGroup(m_chipScroll, QStringLiteral("chips"));
    QScrollBar *bar = m_chipScroll->horizontalScrollBar();
    // Each change of the range jumps to the right end, for example to 80 when the range becomes 0
    // to 80. The jump passes through scrollContentsBy(), which brings the fades up to date. The
    // bar is also the connection's context, so the connection ends with it.
    connect(bar, &QScrollBar::rangeChanged, bar, [bar](int, int max) { bar->setValue(max); });
    m_row->addStretch(1);
    m_row->addWidget(m_chipScroll, 0, Qt::AlignVCenter);
}

