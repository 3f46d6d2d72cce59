/*
 * Turns a usage summary into a ring with a percentage, a delayed hover card and a popover opened
 * by a tap. The helpers at the top choose the binding window and derive percentage, level and
 * wording, so that the views agree on them. setInputs decides when to load; load stores the result
 * and calls refresh, which pushes it into the ring and the text. The hover card and the popover
 * work on copies taken when they open, so a later load does not change one already showing. Until
 * a first load succeeds, the button is hidden and neither view can open.
 */
#include "src/features/agent/widgets/composer_usage.h"

#include "src/design/brisko_type.h"
#include "src/design/theme/active_theme.h"
#include "src/design/theme/app_theme.h"
#include "src/features/agent/widgets/composer_controls.h"
#include "src/widgets/ds/agent/agent_chat_tokens.h"
#include "src/widgets/ds/composer_popover.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/ds_text.h"
#include "src/widgets/ds/popover_panel.h"
#include "src/widgets/ds/window_blending.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace usage_display {

// Works on a fraction, so 0.25 gives 25. A use of 0.002 rounds to 0 and is lifted to 1, while
// 0.996 rounds up to 100 although levelOf still calls it a warning.
int usagePercent(double fraction)
{
    // NaN and infinity count as no use; they must be caught before the clamp, which does not turn
    // NaN into a number.
    const double f = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    if (f == 0)
        return 0;
    return std::max(1, int(std::round(f * 100)));
}

Level levelOf(const AiUsageWindow &w)
{
    // Either sign is enough: the fraction has reached 1, or a window with a real limit has no
    // message left. The limit test keeps a window with limit 0 from counting as exhausted merely
    // because its remaining count is 0 too.
    if (w.usedFraction >= 1 || (w.limitMessages > 0 && w.remainingMessages < 1))
        return Level::exhausted;
    if (w.usedFraction >= 0.8)
        return Level::warning;
    return Level::normal;
}

QColor levelColor(Level level, const AgentChatTokens &t, const QColor &normal)
{
    switch (level) {
    case Level::exhausted: return t.bad;
    case Level::warning: return t.warn;
    case Level::normal: break;
    }
    // Reached through the break for the normal level; the caller supplies this colour because the
    // ring, the bars and the texts each rest on a different one.
    return normal;
}

QString fmt(qint64 value)
{
    const bool negative = value < 0;
    // The sign is cut from the text rather than by negating the value, since the lowest qint64 has
    // no positive counterpart.
    const QString digits = negative ? QString::number(value).mid(1) : QString::number(value);
    QString out;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        out += digits.at(i);
        // The count of digits from this one to the end, itself included. A comma follows when a
        // multiple of three remains after it: in 1234567 that is after the 1 (left 7) and the 4
        // (left 4), and the last digit (left 1) is excluded.
        const qsizetype left = digits.size() - i;
        if (left > 1 && left % 3 == 1)
            out += u',';
    }
    return negative ? u'-' + out : out;
}

QString lowerFirst(const QString &text)
{
    if (text.isEmpty())
        return text;
    return text.left(1).toLower() + text.mid(1);
}

bool bindsDay(const AiUsageSummary &s) { return s.binding == QLatin1String("day"); }

// Returns a reference into the summary passed in, so that summary must outlive every use of the
// result.
const AiUsageWindow &bindingWindow(const AiUsageSummary &s) { return bindsDay(s) ? s.day : s.month; }

// Always returns two entries, which the hover card reads by index. With 1234 messages left today
// and no own key allowed, the second starts "1,234 messages left today."; with one allowed it
// starts "1,234 messages left before the safety cap."
QStringList hoverLines(const AiUsageSummary &s, const QDateTime &now)
{
    const AiUsageWindow &w = bindingWindow(s);
    const QString period = bindsDay(s) ? QStringLiteral("today") : QStringLiteral("this month");
    QString second = fmt(w.remainingMessages) + QStringLiteral(" messages left");
    second += s.byokAllowed ? QStringLiteral(" before the safety cap") : u' ' + period;
    second += u'.';
    if (w.resetsAt)
        second += u' ' + ai_usage::describeReset(w.resetsAt, now) + u'.';
    // The two spaces before the period are a separator as well as a gap:
    // UsageHoverCard::paintEvent splits the line there to draw its halves in different styles.
    return {QString::number(usagePercent(w.usedFraction)) + QStringLiteral("% used  ") + period, second};
}

} // namespace usage_display

using namespace usage_display;

// ---- UsageRing ----

UsageRing::UsageRing(QWidget *parent) : QWidget(parent) { setFixedSize(12, 12); }

qreal UsageRing::sweepDegrees(double fraction)
{
    const double f = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    // The floor keeps a short arc visible even at no use: 0 gives 14.4 degrees, 0.25 gives 90 and
    // 1 the full circle.
    return 360.0 * std::max(0.04, f);
}

void UsageRing::setFraction(double fraction, const QColor &color)
{
    // Unchanged values are dropped here, so refresh can call this freely without causing repaints.
    if (fraction == m_fraction && color == m_color)
        return;
    m_fraction = fraction;
    m_color = color;
    update();
}

void UsageRing::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2); // 1 px inset plus half the stroke
    p.setPen(QPen(AgentChatTokens::of(this).border, 2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(box);
    p.setPen(QPen(m_color, 2, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. The start
    // of 90 * 16 is therefore the top, and the minus sign makes the arc run clockwise; a quarter
    // used spans -1440.
    p.drawArc(box, 90 * 16, -int(std::round(sweepDegrees(m_fraction) * 16)));
}

// ---- UsagePopover ----

namespace {

// The style is passed as a function of the theme, not as a finished value, so colours are looked
// up from whichever theme the label hands in.
DsText *line(const QString &text, std::function<TextStyle(const Theme &)> style, QWidget *parent)
{
    return new DsText(text, std::move(style), parent);
}

// A flat bar whose fill takes the colour of its own window's level. The month and the day can thus
// differ in colour, whichever of them binds.
class UsageBar : public QWidget {
public:
    UsageBar(const AiUsageWindow &window, QWidget *parent) : QWidget(parent), m_window(window) { setFixedHeight(4); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AgentChatTokens &t = AgentChatTokens::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(t.surfaceMuted);
        p.drawRoundedRect(QRectF(rect()), 2, 2);
        // At least 1.5 % is filled, so an unused window still shows a trace: 3 px on a bar 200 px
        // wide.
        const double f = std::max(0.015, std::clamp(m_window.usedFraction, 0.0, 1.0));
        p.setBrush(levelColor(levelOf(m_window), t, t.text));
        p.drawRoundedRect(QRectF(0, 0, width() * f, height()), 2, 2);
    }

private:
    AiUsageWindow m_window;
};

TextStyle faint(const Theme &t, qreal size = 11.5) { return BriskoType::sans(400, size, {.color = AgentChatTokens::of(t).textFaint}); }

// Builds a bar with a line of text below it: the label, then an optional monospaced tail for
// figures, and at the far right the reset time if the window has one.
QWidget *barSection(const QString &label, const QString &monoTail, const AiUsageWindow &w, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);
    column->addWidget(new UsageBar(w, box));
    auto *row = new QHBoxLayout;
    row->setSpacing(0);
    row->addWidget(line(label, [](const Theme &t) { return faint(t); }, box));
    if (!monoTail.isEmpty())
        row->addWidget(line(monoTail, [](const Theme &t) {
            return BriskoType::mono(11.5, {.color = AgentChatTokens::of(t).textFaint});
        }, box));
    row->addStretch(1);
    // The reset text is written to open a sentence, as hoverLines uses it; here it stands at the
    // end of a row, hence the lower-case first letter.
    if (w.resetsAt)
        row->addWidget(line(lowerFirst(ai_usage::describeReset(w.resetsAt)), [](const Theme &t) { return faint(t); }, box));
    column->addLayout(row);
    return box;
}

} // namespace

// Builds its labels once from the summary and has no way to update them; new numbers need a new
// UsagePopover. The headline follows the binding window, while both bars are shown in either case.
UsagePopover::UsagePopover(const AiUsageSummary &s, QWidget *parent) : QWidget(parent), m_summary(s)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const AiUsageWindow &w = bindingWindow(s);
    const Level level = levelOf(w);

    auto *headline = new QWidget(this);
    auto *h = new QVBoxLayout(headline);
    h->setContentsMargins(14, 12, 14, 10);
    h->setSpacing(2);
    h->addWidget(line((s.byokAllowed ? QStringLiteral("Safety cap") : QStringLiteral("Messages")) + QStringLiteral(" · ")
                          + (bindsDay(s) ? QStringLiteral("today") : QStringLiteral("this month")),
                      [](const Theme &t) { return faint(t); }, headline));
    auto *numbers = new QHBoxLayout;
    numbers->setSpacing(6);
    // The level is captured by value and only its colour is looked up in the style function, so
    // the figure keeps its level under another theme.
    numbers->addWidget(line(fmt(w.remainingMessages), [level](const Theme &t) {
        const AgentChatTokens &k = AgentChatTokens::of(t);
        return BriskoType::mono(20, {.color = levelColor(level, k, k.text), .weight = 600, .letterSpacing = -0.6});
    }, headline), 0, Qt::AlignBottom);
    numbers->addWidget(line(QStringLiteral("of ") + fmt(w.limitMessages) + QStringLiteral(" left"), [](const Theme &t) {
        return BriskoType::sans(400, 12, {.color = AgentChatTokens::of(t).textMuted});
    }, headline), 1, Qt::AlignBottom);
    h->addLayout(numbers);
    column->addWidget(headline);

    auto *bars = new QWidget(this);
    auto *b = new QVBoxLayout(bars);
    b->setContentsMargins(14, 0, 14, 12);
    b->setSpacing(10);
    b->addWidget(barSection(QStringLiteral("Month"), {}, s.month, bars));
    b->addWidget(barSection(QStringLiteral("Today · "),
                            fmt(s.day.remainingMessages) + QStringLiteral(" of ") + fmt(s.day.limitMessages) + QStringLiteral(" left"),
                            s.day, bars));
    column->addWidget(bars);

    if (s.byokAllowed) {
        // Paints the divider and the key icon itself, since neither is a child widget. The layout
        // knows nothing of them and has to leave them room.
        struct KeyLine : QWidget {
            using QWidget::QWidget;
            void paintEvent(QPaintEvent *) override
            {
                const AgentChatTokens &t = AgentChatTokens::of(this);
                QPainter p(this);
                p.fillRect(QRectF(0, 0, width(), 1), t.divider);
                ds::drawIcon(p, QRectF(14, 0, 12, height()), QStringLiteral("key-round"), 12, t.textFaint);
            }
        };
        auto *key = new KeyLine(this);
        auto *k = new QHBoxLayout(key);
        // The left margin clears the painted icon: 14 to its edge, 12 for its width and 8 as a
        // gap, so text starts at 34. It must change together with the icon's rectangle in
        // paintEvent.
        k->setContentsMargins(14 + 12 + 8, 9, 14, 9);
        k->setSpacing(0);
        if (s.byokActive) {
            k->addWidget(line(QStringLiteral("Billed to your key "), [](const Theme &t) {
                return BriskoType::sans(400, 11.5, {.color = AgentChatTokens::of(t).textMuted});
            }, key));
            // Four dots stand in when the summary carries no last digits of the key.
            k->addWidget(line(QStringLiteral("··") + s.byokKeyLast4.value_or(QStringLiteral("••••")), [](const Theme &t) {
                return BriskoType::mono(11.5, {.color = AgentChatTokens::of(t).textMuted});
            }, key));
            k->addStretch(1);
        } else {
            k->addWidget(line(QStringLiteral("No key yet — add one in Settings → AI provider"), [](const Theme &t) {
                return BriskoType::sans(400, 11.5, {.color = AgentChatTokens::of(t).bad});
            }, key), 1);
        }
        column->addWidget(key);
    }
}

// ---- UsageHoverCard ----

namespace {

constexpr int kCardInsetX = 12;
constexpr int kCardInsetY = 10;
constexpr int kCardRadius = 8;
constexpr int kCardLineGap = 6;
constexpr int kCardAnchorGap = 6;

TextStyle cardFigures(const AgentChatTokens &t) { return BriskoType::mono(14, {.color = t.onInk, .weight = 600}); }
TextStyle cardPeriod(const AgentChatTokens &t) { return BriskoType::sans(400, 11.5, {.color = ThemeTokens::fade(t.onInk, 0.7)}); }

} // namespace

UsageHoverCard::UsageHoverCard(QWidget *owner)
    : QWidget(owner, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput)
{
    // The margins come from a callback that asks shadowRoom anew, because the shadow's extent
    // belongs to the theme.
    ds::prepareSeeThroughWindow(this, kCardRadius, [this] {
        const int room = shadowRoom();
        return QMargins(room, room, room, room);
    });
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_detail = new DsText(QString(), [](const Theme &theme) {
        const AgentChatTokens &t = AgentChatTokens::of(theme);
        return BriskoType::sans(400, 11.5, {.color = ThemeTokens::fade(t.onInk, 0.75), .height = 1.45});
    }, this);
    m_detail->setMaxLines(4);
    ds::repaintOnThemeChange(this);
}

int UsageHoverCard::shadowRoom() const { return int(shadowExtent(AgentChatTokens::of(this).shadowRaised)); }

// Figures and period share one line, so the taller of their line boxes sets its height. sizeHint,
// layoutDetail and paintEvent all rely on this value to keep the painted headline clear of the
// detail text.
int UsageHoverCard::headlineHeight() const
{
    const AgentChatTokens &t = AgentChatTokens::of(this);
    return int(std::max(ds::lineBoxHeight(cardFigures(t)), ds::lineBoxHeight(cardPeriod(t))));
}

QSize UsageHoverCard::sizeHint() const
{
    const int room = shadowRoom();
    // The window is larger than the visible box by the shadow room on both sides. With a room of
    // 20 the width is 216 + 24 + 40 = 280.
    return {contentWidth + 2 * kCardInsetX + 2 * room,
            headlineHeight() + kCardLineGap + m_detail->heightForWidth(contentWidth) + 2 * kCardInsetY + 2 * room};
}

QRect UsageHoverCard::box() const
{
    const int room = shadowRoom();
    return rect().adjusted(room, room, -room, -room);
}

void UsageHoverCard::layoutDetail()
{
    const QRect b = box();
    m_detail->setGeometry(b.left() + kCardInsetX, b.top() + kCardInsetY + headlineHeight() + kCardLineGap, contentWidth,
                          m_detail->heightForWidth(contentWidth));
}

void UsageHoverCard::setSummary(const AiUsageSummary &summary)
{
    m_lines = hoverLines(summary);
    // The text has to be set before the resize, because sizeHint asks the label for its height at
    // the fixed content width. The first line has no label; paintEvent draws it.
    m_detail->setText(m_lines.at(1));
    resize(sizeHint());
    layoutDetail();
    update();
}

void UsageHoverCard::showAbove(const QWidget *anchor)
{
    // Measured again although setSummary has done so, since the shadow room and the text heights
    // depend on the theme in effect now.
    resize(sizeHint());
    layoutDetail();
    const int room = shadowRoom();
    const QRect a(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    const QSize boxSize = size() - QSize(2 * room, 2 * room);
    // QRect::right() is the last pixel inside, hence the + 1. For an anchor at x 500, y 700 and 60
    // wide, a box of 240 by 80 gets its left edge at 560 - 240 = 320 and its top at 700 - 6 - 80 =
    // 614.
    QRect b(QPoint(a.right() + 1 - boxSize.width(), a.top() - kCardAnchorGap - boxSize.height()), boxSize);
    // Kept on the screen the button is on: below the button when there is no room above it.
    if (const QScreen *screen = anchor->screen(); screen && screen->availableGeometry().contains(a.center())) {
        const QRect area = screen->availableGeometry();
        if (b.top() < area.top())
            b.moveTop(a.bottom() + 1 + kCardAnchorGap);
        // The inner max keeps the upper bound from falling below the lower one, which std::clamp
        // does not allow; a box wider than the screen then starts at its left edge.
        b.moveLeft(std::clamp(b.left(), area.left(), std::max(area.left(), area.right() + 1 - b.width())));
    }
    // Up to here the position is that of the visible box; the window begins one shadow room
    // further up and left.
    move(b.topLeft() - QPoint(room, room));
    show();
}

void UsageHoverCard::paintEvent(QPaintEvent *)
{
    const AgentChatTokens &t = AgentChatTokens::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF b = box();
    paintBoxShadows(p, b, kCardRadius, t.shadowRaised);
    p.setPen(Qt::NoPen);
    p.setBrush(t.text);
    p.drawRoundedRect(b, kCardRadius, kCardRadius);
    if (m_lines.isEmpty())
        return;

    // "25% used" in figures, then "  today" smaller and fainter on the same baseline.
    const QString &headline = m_lines.at(0);
    // For "25% used  today" the split is 8. Without a separator indexOf gives -1, the split
    // becomes 0 and the whole line is drawn in the period style.
    const qsizetype split = std::max<qsizetype>(0, headline.indexOf(QStringLiteral("  ")));
    const TextStyle figures = cardFigures(t);
    const TextStyle period = cardPeriod(t);
    const QFontMetricsF fm(figures.font());
    const qreal top = b.top() + kCardInsetY;
    // Centres the figures' ascent and descent within the headline: with a height of 20, ascent 13
    // and descent 4 the baseline lies 1.5 + 13 = 14.5 below the top.
    const qreal baseline = top + (headlineHeight() - (fm.ascent() + fm.descent())) / 2 + fm.ascent();
    p.setRenderHint(QPainter::TextAntialiasing);
    qreal x = b.left() + kCardInsetX;
    const QString used = headline.left(split);
    p.setFont(figures.font());
    p.setPen(*figures.color);
    p.drawText(QPointF(x, baseline), used);
    x += fm.horizontalAdvance(used);
    p.setFont(period.font());
    p.setPen(*period.color);
    // The rest still begins with the two spaces, which form the gap after the figures.
    p.drawText(QPointF(x, baseline), headline.mid(split));
}

// ---- ComposerUsageButton ----

ComposerUsageButton::ComposerUsageButton(Fetch fetch, QWidget *parent) : QWidget(parent), m_fetch(std::move(fetch))
{
    m_button = new ComposerTextButton(QString(), this);
    auto *label = new QWidget;
    auto *row = new QHBoxLayout(label);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    m_ring = new UsageRing(label);
    row->addWidget(m_ring);
    m_percent = new DsText(QString(), [](const Theme &t) { return BriskoType::mono(10.5, {.color = AgentChatTokens::of(t).textFaint}); }, label);
    row->addWidget(m_percent);
    m_button->setLabelWidget(label);
    m_button->setOnTap([this] { toggle(); });
    // The hover summary: 300 ms after the pointer enters, gone when it leaves or the button is pressed.
    m_hoverCard = new UsageHoverCard(this);
    m_hoverDelay = new QTimer(this);
    m_hoverDelay->setSingleShot(true);
    m_hoverDelay->setInterval(300);
    connect(m_hoverDelay, &QTimer::timeout, this, &ComposerUsageButton::showHoverCard);
    // Enter, Leave and presses go to the inner button rather than to this wrapper, so they are
    // watched through a filter.
    m_button->installEventFilter(this);
    // The ring's level colour comes from the theme in effect.
    connect(&ActiveTheme::instance(), &ActiveTheme::changed, this, &ComposerUsageButton::refresh);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_button);
    refresh();
}

ComposerUsageButton::~ComposerUsageButton()
{
    // The popover is shared, so letting go of the pointer alone would not guarantee that it
    // closes.
    if (m_popover)
        m_popover->close();
}

QSize ComposerUsageButton::sizeHint() const { return m_summary ? m_button->sizeHint() : QSize(0, 0); }

void ComposerUsageButton::setInputs(const QString &projectId, bool busy)
{
    // The first call counts as a change even if the id equals the initial empty one, so it always
    // starts a load.
    const bool projectChanged = !m_started || projectId != m_projectId;
    const bool sendEnded = m_busy && !busy;
    // The new state is stored before loading, as the coroutine begins to run within the call
    // itself.
    m_started = true;
    m_projectId = projectId;
    m_busy = busy;
    if (projectChanged || sendEnded)
        load(projectId);
}

// The id is taken by value because the coroutine can go on after the caller's string is gone.
// setInputs does not wait for the result.
QCoro::Task<> ComposerUsageButton::load(QString projectId)
{
    if (!m_fetch)
        co_return;
    // Counts loads started, including those that fail later.
    ++m_loads;
    QPointer self(this);
    try {
        auto fetching = m_fetch(projectId);
        AiUsageSummary summary = co_await std::move(fetching);
        // The widget may have been destroyed during the wait, so no member may be touched before
        // this check.
        if (!self)
            co_return;
        m_summary = summary;
        refresh();
    } catch (const std::exception &e) {
        // Ignored: the button keeps what it showed.
        qInfo().noquote() << "[agent] the usage summary did not load:" << QString::fromUtf8(e.what());
    }
}

QString ComposerUsageButton::percentText() const
{
    return m_summary ? QString::number(usagePercent(bindingWindow(*m_summary).usedFraction)) + u'%' : QString();
}

void ComposerUsageButton::refresh()
{
    setVisible(m_summary.has_value());
    if (!m_summary) {
        updateGeometry();
        return;
    }
    const AiUsageWindow &w = bindingWindow(*m_summary);
    const Level level = levelOf(w);
    const AgentChatTokens &t = AgentChatTokens::of(this);
    // The ring receives a finished colour rather than a style function, which is why a theme
    // change has to run refresh again.
    m_ring->setFraction(w.usedFraction, levelColor(level, t, t.textMuted));
    m_percent->setText(percentText());
    // At the normal level the text keeps the button's own colour, which deepens on hover.
    m_percent->setStyleFn([level, button = QPointer<ComposerTextButton>(m_button)](const Theme &theme) {
        const AgentChatTokens &k = AgentChatTokens::of(theme);
        const bool hovered = button && !button->isInert() && button->isHovered();
        return BriskoType::mono(10.5, {.color = levelColor(level, k, hovered ? k.textMuted : k.textFaint)});
    });
    updateGeometry();
}

bool ComposerUsageButton::eventFilter(QObject *watched, QEvent *event)
{
    // Only starts or cancels the hover card and then passes the event on, so the button still
    // handles its own hover and taps.
    if (watched == m_button) {
        switch (event->type()) {
        case QEvent::Enter:
            if (m_summary && !isPopoverOpen())
                m_hoverDelay->start();
            break;
        case QEvent::Leave:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::Hide:
            hideHoverCard();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The card shows the numbers of the moment it opens.
void ComposerUsageButton::showHoverCard()
{
    // Checked again because 300 ms have passed since the pointer entered: the popover may have
    // opened or the button been hidden meanwhile.
    if (!m_summary || !m_button->isVisible() || isPopoverOpen())
        return;
    m_hoverCard->setSummary(*m_summary);
    m_hoverCard->showAbove(m_button);
}

void ComposerUsageButton::hideHoverCard()
{
    // Stopping the timer matters as much as hiding the card; a pending timeout would otherwise
    // bring it up after the pointer has left.
    m_hoverDelay->stop();
    m_hoverCard->hide();
}

// The pointer can remain set after the popover has closed, so being open is asked of the popover
// itself.
bool ComposerUsageButton::isPopoverOpen() const { return m_popover && m_popover->isOpen(); }

void ComposerUsageButton::toggle()
{
    hideHoverCard();
    if (!m_summary)
        return;
    if (isPopoverOpen()) {
        m_popover->close();
        return;
    }
    // A copy for the builder function, independent of m_summary, which a load may replace while
    // the popover is open.
    const AiUsageSummary held = *m_summary;
    m_popover = ComposerPopover::open(m_button, [held](QWidget *parent, ComposerPopover::CloseFn) {
        return new PopoverPanel(new UsagePopover(held), QMargins(0, 0, 0, 0), parent);
    }, 300, {.alignRight = true});
}
