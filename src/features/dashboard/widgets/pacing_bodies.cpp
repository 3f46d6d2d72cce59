/*
 * Builds the contents of the budget-pacing tile and the goals tile out of small painted widgets.
 * Both bodies hold a DashData; setData replaces it and rebuild() empties the layout and fills it
 * again, so a child widget lives only until the next rebuild. The figures come from buildPacing
 * and buildGoals, and the code here turns them into texts, bar fractions and tones. Colours are
 * passed on as functions of DashTokens or read while painting, so no widget stores a fixed colour.
 */
#include "src/features/dashboard/widgets/pacing_bodies.h"

#include "src/design/brisko_type.h"
#include "src/design/platform_visuals.h"
#include "src/features/dashboard/widgets/dash_controls.h"
#include "src/features/dashboard/widgets/dash_host.h"
#include "src/features/dashboard/widgets/dash_kit.h"
#include "src/features/dashboard/widgets/dash_painters.h"
#include "src/features/dashboard/widgets/dash_tokens.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/ds_text.h"
#include "src/widgets/ds/focus_handover.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// How far a platform's used share may lie from linear pace before its bar turns amber, as a
// fraction: 0.06 is 6 points. The deviation text in PacingBody::rebuild has the same limit written
// as 6, so the two must change together.
constexpr double kTolerance = 0.06;

// Takes the dark flag and not the tokens, so that the static PaceBar::colorOf can use it as well
// as the widgets.
QColor amber(bool dark)
{
    return dark ? QColor(0xF5, 0xB5, 0x4A) : QColor(0xB4, 0x6A, 0x00);
}

// A chip of the pacing status.
class StatusChip : public QWidget {
public:
    // The width is measured once, from the text rounded up plus 8 pixels on each side, so the text
    // must not change afterwards; rebuild() makes a new chip instead. The height of 20 matches the
    // corner radius of 10, which gives round ends.
    explicit StatusChip(const QString &text, QWidget *parent = nullptr) : QWidget(parent), m_text(text)
    {
        setFixedSize(int(std::ceil(ds::textSize(style(), text).width())) + 16, 20);
        setAccessibleName(text);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const DashTokens t = DashTokens::of(this);
        QColor fg = t.softInk();
        QColor bg = t.hoverFill();
        // The status text itself selects the colours, so these two strings must stay equal to what
        // Pacing::status() returns. Any other status falls through to amber, and "NO BUDGET" keeps
        // the soft defaults set above.
        if (m_text == QLatin1String("ON PACE")) {
            fg = t.toneForeground(DashTokens::Tone::good);
            bg = t.toneBackground(DashTokens::Tone::good);
        } else if (m_text != QLatin1String("NO BUDGET")) {
            fg = amber(t.dark);
            // The background starts as a copy of the amber and only then gets its alpha, so the
            // text stays opaque on a 12% tint of its own colour.
            bg = fg;
            bg.setAlphaF(0.12);
        }
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(bg);
        p.drawRoundedRect(QRectF(rect()), 10, 10);
        ds::drawLine(p, QRectF(rect()), style(), fg, m_text, Qt::AlignHCenter);
    }

private:
    static TextStyle style() { return BriskoType::mono(10, {.weight = 600, .letterSpacing = 0.8}); }
    QString m_text;
};

// The hairline between goal rows.
class Hairline : public QWidget {
public:
    Hairline() { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), DashTokens::of(this).grid()); }
};

// A platform's logo in a fixed square.
class LogoBox : public QWidget {
public:
    LogoBox(AdPlatform platform, int size, QWidget *parent = nullptr) : QWidget(parent), m_platform(platform), m_size(size)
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

// The style closure captures everything by value because it outlives this call, and it asks
// `color` again for whatever tokens it is handed.
DsText *text(const QString &value, qreal size, int weight, std::function<QColor(const DashTokens &)> color, bool mono = false)
{
    return dashText(value, [=](const DashTokens &t) {
        return mono ? dashMono(color(t), size, weight) : BriskoType::sans(weight, size, {.color = color(t)});
    });
}

// Shortens a label for the 96-pixel name column: a trailing " Ads" is cut, its space included, and
// other labels stay whole.
QString platformName(AdPlatform p)
{
    QString name = label(p);
    if (name.endsWith(QLatin1String(" Ads")))
        name.chop(4);
    return name;
}

} // namespace

// Fill and marker are clamped to 0..1, so a budget used to 130% draws as a full bar and fill()
// returns 1. The size of an overrun has to be shown elsewhere, as deviationText does from the
// unclamped share.
PaceBar::PaceBar(double fill, std::optional<double> marker, int thickness, Tone tone, QWidget *parent)
    : QWidget(parent), m_fill(std::clamp(fill, 0.0, 1.0)), m_thickness(thickness), m_tone(tone)
{
    if (marker)
        m_marker = std::clamp(*marker, 0.0, 1.0);
    // The extra 8 pixels let the marker stand out 4 above and 4 below the track; a thickness of 8
    // gives a widget 16 high.
    setFixedHeight(thickness + 8);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// The 120 is only a preferred width, since the horizontal policy is Expanding. The height must
// agree with the fixed height set in the constructor.
QSize PaceBar::sizeHint() const
{
    return QSize(120, m_thickness + 8);
}

QColor PaceBar::colorOf(Tone tone, bool dark)
{
    const DashTokens t = DashTokens::forDark(dark);
    // There is no default case, so a compiler can warn when a tone is added; the return below the
    // switch covers values outside the enum.
    switch (tone) {
    case Tone::ink: return t.strongInk();
    case Tone::amber: return amber(dark);
    case Tone::green: return t.good();
    }
    return t.strongInk();
}

void PaceBar::paintEvent(QPaintEvent *)
{
    const DashTokens t = DashTokens::of(this);
    QPainter p(this);
    paintPace(p, size(), m_fill, m_marker, m_thickness, colorOf(m_tone, t.dark), t.track(), t.strongInk());
}

// ---- pacing --------------------------------------------------------------------------------------

PacingBody::PacingBody(DashData data, std::function<void()> editGoals, std::function<QDate()> today, QWidget *parent)
    : QWidget(parent), m_data(std::move(data)), m_editGoals(std::move(editGoals)), m_today(std::move(today))
{
    // The layout has to exist before rebuild() runs, because rebuild() fetches it with layout()
    // and casts it to QVBoxLayout without a check.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 4, 16, 16);
    column->setSpacing(8);
    rebuild();
}

void PacingBody::setData(DashData data)
{
    m_data = std::move(data);
    rebuild();
}

QString PacingBody::deviationText(double used, double linear)
{
    // Both arguments are fractions of a budget, and the result is their difference in points: 0.45
    // used against 0.50 linear gives "−5%". The sign is taken before rounding, so −0.4 points
    // reads "−0%", and an exact match reads "+0%".
    const double d = (used - linear) * 100;
    return (d >= 0 ? QStringLiteral("+") : QStringLiteral("\u2212")) + QString::number(std::round(std::abs(d)), 'f', 0) + QLatin1Char('%');
}

void PacingBody::rebuild()
{
    focus_handover::Handover handover(this); // the keyboard on a row stays on its like
    auto *column = static_cast<QVBoxLayout *>(layout());
    focus_handover::clearLayout(column);
    // The old link was in the layout just cleared. Resetting the pointer here covers the early
    // return and the case with a budget, where no link is made.
    m_link = nullptr;
    // Without a view, the pacing and budget line are reset too, so the accessors do not report the
    // previous data. The placeholder gets the full tile, hence the zero margins, which the normal
    // path must set back.
    if (!m_data.view) {
        m_pacing.reset();
        m_budgetLine.clear();
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(dashPending(m_data, 4));
        return;
    }
    column->setContentsMargins(16, 4, 16, 16);
    const HomeDashboardController &c = *m_data.controller;
    // The unfiltered series is passed along only while a platform filter is active; without a
    // filter, or when that series has no value, buildPacing gets a null pointer. The local copy
    // keeps the pointer valid during the call.
    const std::optional<HomeSeries> whole = c.platformFilter().isEmpty() ? std::nullopt : c.series().value;
    const Pacing pacing = buildPacing(*m_data.view, m_data.campaigns, c.config().monthlyBudget, whole ? &*whole : nullptr);
    m_pacing = pacing;
    // The month is named after the last day of the series. An empty series falls back to
    // `m_today`, and to the system date if no such function was given.
    const QDate monthDate = m_data.view->dates.isEmpty() ? (m_today ? m_today() : QDate::currentDate()) : m_data.view->dates.last();
    // The C locale gives English month names on every system, to match the English sentence around
    // them.
    const QString month = QLocale::c().toString(monthDate, QStringLiteral("MMMM"));
    // When the pacing spans all platforms, its amounts belong to the unfiltered series, so that
    // series' currency is used and not the filtered view's.
    const QString currency = pacing.allPlatforms && whole ? whole->currency : m_data.view->currency;
    const auto money = [&](double v) { return format(DashMetric::spend, v, {.currency = currency}); };

    auto *top = new QHBoxLayout;
    top->setSpacing(8);
    auto *left = new QVBoxLayout;
    left->setSpacing(2);
    left->addWidget(text(money(pacing.spent), 24, 600, [](const DashTokens &t) { return t.strongInk(); }, true));
    // Without a budget the line becomes a link that opens the goal editor, and the stretch after
    // it keeps the link from filling the row.
    if (!pacing.monthlyBudget) {
        m_budgetLine = QStringLiteral("Set a ") + month + QStringLiteral(" budget");
        m_link = new DashLink(m_budgetLine, m_editGoals);
        auto *linkRow = new QHBoxLayout;
        linkRow->addWidget(m_link);
        linkRow->addStretch();
        left->addLayout(linkRow);
    } else {
        m_budgetLine = QStringLiteral("of ") + money(*pacing.monthlyBudget) + QLatin1Char(' ') + month + QStringLiteral(" budget");
        if (pacing.fromDailyBudgets)
            m_budgetLine += QStringLiteral(" (from daily budgets)");
        if (pacing.allPlatforms)
            m_budgetLine += QStringLiteral(" · all platforms");
        auto *line = text(m_budgetLine, 12, 400, [](const DashTokens &t) { return t.softInk(); });
        line->setMaxLines(2);
        left->addWidget(line);
    }
    top->addLayout(left, 1);
    auto *right = new QVBoxLayout;
    right->setSpacing(4);
    auto *chipRow = new QHBoxLayout;
    chipRow->addStretch();
    chipRow->addWidget(new StatusChip(pacing.status()));
    right->addLayout(chipRow);
    auto *projected = text(QStringLiteral("Projected ") + money(pacing.projected()), 11.5, 400, [](const DashTokens &t) { return t.muted(); });
    projected->setAlignment(Qt::AlignRight);
    right->addWidget(projected);
    right->addStretch();
    top->addLayout(right);
    column->addLayout(top);

    // Without a budget used() is empty and the bar stays at 0, but the marker is still drawn. The
    // platform rows below use the same linear() value, so their markers stand at the same share.
    column->addWidget(new PaceBar(pacing.used().value_or(0), pacing.linear(), 8, PaceBar::Tone::ink));
    column->addWidget(text(QStringLiteral("Day ") + QString::number(pacing.day) + QStringLiteral(" / ") + QString::number(pacing.daysInMonth) +
                               QStringLiteral(" · marker shows linear pace"),
                           11, 400, [](const DashTokens &t) { return t.muted(); }));
    for (const PlatformPace &pp : pacing.platforms) {
        // Platforms without a share of the budget get no row, as there is nothing to measure their
        // spend against.
        if (!pp.budget)
            continue;
        const double used = pp.used().value_or(0);
        // Deviation counts in both directions. With 0.58 used and 0.50 linear the gap is 0.08,
        // above 0.06, so the bar is amber and the text reads "+8%"; 0.53 stays in ink.
        const bool off = std::abs(used - pacing.linear()) > kTolerance;
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        auto *name = new QWidget;
        // Each row is a layout of its own, so only the fixed widths of the name (96) and the
        // deviation (54) keep the bars aligned from row to row.
        name->setFixedWidth(96);
        auto *nameRow = new QHBoxLayout(name);
        nameRow->setContentsMargins(0, 0, 0, 0);
        nameRow->setSpacing(6);
        nameRow->addWidget(new LogoBox(pp.platform, 13));
        nameRow->addWidget(text(platformName(pp.platform), 12, 500, [](const DashTokens &t) { return t.strongInk(); }), 1);
        row->addWidget(name);
        row->addWidget(new PaceBar(used, pacing.linear(), 6, off ? PaceBar::Tone::amber : PaceBar::Tone::ink), 1);
        const double d = std::abs((used - pacing.linear()) * 100);
        auto *dev = text(deviationText(used, pacing.linear()), 11.5, 500,
                         [d](const DashTokens &t) { return d > 6 ? amber(t.dark) : t.muted(); }, true);
        dev->setFixedWidth(54);
        dev->setAlignment(Qt::AlignRight);
        row->addWidget(dev);
        column->addLayout(row);
    }
}

// ---- goals ---------------------------------------------------------------------------------------

GoalsBody::GoalsBody(DashData data, std::function<void()> editGoals, QWidget *parent)
    : QWidget(parent), m_data(std::move(data)), m_editGoals(std::move(editGoals))
{
    // As in PacingBody, the layout must be in place before rebuild() casts it.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 4, 16, 14);
    column->setSpacing(10);
    rebuild();
}

void GoalsBody::setData(DashData data)
{
    m_data = std::move(data);
    rebuild();
}

void GoalsBody::rebuild()
{
    focus_handover::Handover handover(this); // the keyboard on a row stays on its like
    auto *column = static_cast<QVBoxLayout *>(layout());
    focus_handover::clearLayout(column);
    // Cleared ahead of the early returns, so progress() is empty whenever no goal rows are shown.
    m_progress.clear();
    if (!m_data.view) {
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(dashPending(m_data, 4));
        return;
    }
    const DashboardConfig &config = m_data.controller->config();
    if (config.goals.isEmpty()) {
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(new DashEmpty(QStringLiteral("Set monthly targets for ROAS, CPA, conversions or revenue to track them here."),
                                        QStringLiteral("target"), QStringLiteral("Set goals"), m_editGoals));
        return;
    }
    // The pending and empty states set the margins to zero, so they have to be restored for the
    // rows.
    column->setContentsMargins(16, 4, 16, 14);
    m_progress = buildGoals(*m_data.view, config.goals);
    const DashFormatOptions money{.currency = m_data.view->currency};
    bool first = true;
    for (const GoalProgress &g : std::as_const(m_progress)) {
        // The line goes in before each row but the first, so none ends up at the top or bottom.
        if (!first) {
            column->addWidget(new Hairline);
        }
        first = false;
        auto *head = new QHBoxLayout;
        head->setSpacing(6);
        head->addWidget(text(label(g.goal.metric), 12.5, 600, [](const DashTokens &t) { return t.strongInk(); }), 1);
        head->addWidget(text(format(g.goal.metric, g.value, money), 12.5, 600, [](const DashTokens &t) { return t.strongInk(); }, true));
        head->addWidget(text(QStringLiteral("/ ") + format(g.goal.metric, g.goal.target, money), 12, 400,
                             [](const DashTokens &t) { return t.muted(); }, true));
        column->addLayout(head);
        // These defaults stay for a goal that has a pace mark and is neither ahead, at risk nor
        // behind.
        PaceBar::Tone tone = PaceBar::Tone::ink;
        QString icon = QStringLiteral("minus");
        std::function<QColor(const DashTokens &)> color = [](const DashTokens &t) { return t.muted(); };
        // The order of the tests matters. At risk and behind win whether or not there is a pace
        // mark; ahead gets the green check but keeps an ink bar; the green bar is left for the
        // remaining goals without a pace mark.
        if (g.state == GoalState::atRisk || g.state == GoalState::behind) {
            tone = PaceBar::Tone::amber;
            icon = QStringLiteral("triangle-alert");
            color = [](const DashTokens &t) { return amber(t.dark); };
        } else if (g.state == GoalState::ahead) {
            icon = QStringLiteral("check");
            color = [](const DashTokens &t) { return t.good(); };
        } else if (!g.paceMark) {
            tone = PaceBar::Tone::green;
            icon = QStringLiteral("check");
            color = [](const DashTokens &t) { return t.good(); };
        }
        column->addWidget(new PaceBar(g.fraction, g.paceMark, 6, tone));
        auto *status = new QHBoxLayout;
        status->setSpacing(5);
        // Icon and note share one colour function, so they cannot differ in tone.
        status->addWidget(new DashIcon(icon, 12, color));
        status->addWidget(text(g.note, 11.5, 500, color), 1);
        column->addLayout(status);
    }
}
