/*
 * Builds two blocks of a report, the budget pacing card and the platform breakdown, each laid out
 * once in its constructor from figures already computed, so new figures need a new widget. The
 * free functions turn a pace or a row's position into colours, bar shares and texts. PaceBar calls
 * them while painting, and the card takes the percentage in its header from the same colour
 * function, which keeps the two alike. The breakdown picks a colour for each row and hands it to
 * both the row's mark and its share bar.
 */
#include "src/features/reports/widgets/report_pacing_sections.h"

#include "src/core/ads/ad_platform.h"
#include "src/design/brisko_type.h"
#include "src/design/platform_visuals.h"
#include "src/design/theme/theme_tokens.h"
#include "src/features/reports/models/report_format.h"
#include "src/features/reports/widgets/report_flow_layout.h"
#include "src/features/reports/widgets/report_section_header.h"
#include "src/widgets/ds/campaign_palette.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/ds_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QColor kOverrun = ThemeTokens::rgb(0xDC3546);

// Handed to reportText as a function, so the colour comes from the palette it is called with and
// is not fixed here.
TextStyle captionStyle(const CampaignPalette &p) { return BriskoType::sans(500, 11.5, {.color = p.muted()}); }
TextStyle figureStyle(const CampaignPalette &p) { return BriskoType::mono(12, {.color = p.ink(), .weight = 600}); }

// The pacing bar: a neutral track, the pace filled from the left and, past the expected spend,
// the overrun laid over the right end.
class PaceBar : public QWidget {
public:
    // The height of 10 is twice the corner radius in paintEvent, which makes the ends half
    // circles. The track colour is read from the palette at paint time, hence the repaint when the
    // theme changes.
    PaceBar(std::optional<double> pace, QWidget *parent) : QWidget(parent), m_pace(pace)
    {
        setFixedHeight(10);
        ds::repaintOnThemeChange(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const qreal fraction = reportPaceFraction(m_pace);
        const QRectF box(rect());
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        QPainterPath track;
        track.addRoundedRect(box, 5, 5);
        // The fills below are plain rectangles; the clip gives them the track's round ends.
        p.setClipPath(track);
        p.fillRect(box, CampaignPalette::of(this).track());
        // The fraction can reach 1.35, so the fill is cut at the full width and the excess is left
        // to the segment below.
        p.fillRect(QRectF(0, 0, box.width() * std::min<qreal>(fraction, 1), box.height()), reportPaceColor(m_pace));
        // A pace of 110 gives a fraction of 1.1 and an overrun of 0.1 / 1.1, about 0.091: on a bar
        // 220 wide the last 20 are tinted. The tint starts past 100, while the fill under it stays
        // green up to 120.
        if (const qreal overrun = reportOverrunShare(fraction); overrun > 0) {
            QColor colour = kOverrun;
            colour.setAlphaF(0.55f);
            p.fillRect(QRectF(box.width() * (1 - overrun), 0, box.width() * overrun, box.height()), colour);
        }
    }

private:
    std::optional<double> m_pace;
};

// The platform's logo, or a dot in the row colour for a platform Brisko does not know.
class PlatformMark : public QWidget {
public:
    // The id is looked up once, here; an id that is not recognised leaves m_platform empty, and
    // only then does paintEvent use the colour.
    PlatformMark(const QString &platform, QColor colour, QWidget *parent)
        : QWidget(parent), m_platform(adPlatformTryFromId(platform)), m_colour(colour)
    {
        setFixedSize(16, 16);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (m_platform) {
            // The screen's pixel ratio is read at each paint, so the logo is asked for again at
            // the right density after a move to another screen.
            p.drawPixmap(0, 0, PlatformVisuals::logo(*m_platform, 16, devicePixelRatioF()));
            return;
        }
        p.setPen(Qt::NoPen);
        p.setBrush(m_colour);
        p.drawEllipse(QRectF(0, 0, 16, 16));
    }

private:
    std::optional<AdPlatform> m_platform;
    QColor m_colour;
};

// A bar 6 high in the row colour, filled to the spend share.
class ShareBar : public QWidget {
public:
    // The percentage becomes a fraction held between 0 and 1: 62.5 fills 0.625 of the width, 140
    // fills it all and a negative share leaves the bare track.
    ShareBar(double sharePct, QColor colour, QWidget *parent) : QWidget(parent), m_share(std::clamp(sharePct / 100, 0.0, 1.0)), m_colour(colour)
    {
        setFixedHeight(6);
        ds::repaintOnThemeChange(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(CampaignPalette::of(this).track());
        p.drawRoundedRect(QRectF(rect()), 3, 3);
        if (m_share > 0) {
            p.setBrush(m_colour);
            p.drawRoundedRect(QRectF(0, 0, width() * m_share, height()), 3, 3);
        }
    }

private:
    double m_share;
    QColor m_colour;
};

// "Label figure": a muted caption and a monospaced figure.
QWidget *labelledFigure(const QString &label, const QString &figure, QWidget *parent)
{
    // The two texts share one widget so that the flow layout in platformRow places them as a
    // single item and cannot part a caption from its figure.
    auto *pair = new QWidget(parent);
    auto *row = new QHBoxLayout(pair);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(reportText(label, captionStyle, pair));
    row->addWidget(reportText(figure, figureStyle, pair));
    return pair;
}

// One row of the breakdown: a line with mark, name, spend and share, the share bar under it, then
// the efficiency figures. The name alone has a stretch, so it takes the spare width and pushes the
// amounts to the right edge.
QWidget *platformRow(const ReportPlatformRollup &rollup, QColor colour, QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("platform-row"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(8);
    auto *line = new QHBoxLayout;
    line->setSpacing(8);
    line->addWidget(new PlatformMark(rollup.platform, colour, box));
    line->addWidget(reportText(ReportFormat::titleCase(rollup.platform),
                               [](const CampaignPalette &p) { return BriskoType::sans(700, 13, {.color = p.ink()}); }, box), 1);
    line->addWidget(reportText(ReportFormat::money(rollup.spend, rollup.currency, 0), figureStyle, box));
    auto *share = reportText(ReportFormat::pct(rollup.spendSharePct),
                             [](const CampaignPalette &p) { return BriskoType::mono(11.5, {.color = p.muted()}); }, box);
    // A fixed width keeps the spend column before it aligned from row to row, however many digits
    // the percentage has.
    share->setFixedWidth(52);
    share->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    line->addWidget(share);
    column->addLayout(line);
    column->addWidget(new ShareBar(rollup.spendSharePct, colour, box));
    auto *figures = new ReportFlowLayout(14);
    figures->addWidget(labelledFigure(QStringLiteral("Conv"), ReportFormat::number(rollup.conversions, 0), box));
    figures->addWidget(labelledFigure(QStringLiteral("CPA"), rollup.cpa ? ReportFormat::money(rollup.cpa, rollup.currency, 2) : QStringLiteral("—"), box));
    figures->addWidget(labelledFigure(QStringLiteral("CTR"), ReportFormat::pct(rollup.ctr), box));
    figures->addWidget(labelledFigure(QStringLiteral("Spend Δ"), ReportFormat::pct(rollup.spendDeltaPct), box));
    figures->addWidget(labelledFigure(QStringLiteral("Entities"), QString::number(rollup.entityCount), box));
    column->addLayout(figures);
    return box;
}

} // namespace

QColor reportPaceColor(std::optional<double> pacePct)
{
    // Tested first because the comparisons below dereference the pace.
    if (!pacePct)
        return ThemeTokens::rgb(0x2B5EF6);
    if (*pacePct < 70)
        return ThemeTokens::rgb(0xC77700);
    if (*pacePct <= 120)
        return ThemeTokens::rgb(0x0F9D6E);
    return ThemeTokens::rgb(0xDC3546);
}

qreal reportPaceFraction(std::optional<double> pacePct)
{
    // The upper bound keeps an extreme pace drawable: 200 and 135 both give 1.35.
    return pacePct ? std::clamp(*pacePct / 100, 0.0, 1.35) : 0.0;
}

qreal reportOverrunShare(qreal paceFraction)
{
    // Also keeps a fraction of 0 away from the division below.
    if (paceFraction <= 1)
        return 0;
    // Past 100 the full bar stands for the whole pace, so the part beyond the expected spend is
    // the excess divided by the pace: 1.25 gives 0.25 / 1.25 = 0.2, which puts the expected spend
    // at 80% of the width. The largest fraction from reportPaceFraction, 1.35, gives about 0.26;
    // the bound of 0.35 takes effect only for fractions above about 1.54.
    return std::clamp((paceFraction - 1) / paceFraction, 0.0, 0.35);
}

QString reportPacingSubtitle(const ReportBudgetPacing &pacing)
{
    const QString window = QString::number(pacing.periodDays) + QStringLiteral("d window");
    if (pacing.activeWithBudget < 1)
        return window;
    return QString::number(pacing.activeWithBudget) + QStringLiteral(" active campaign") + (pacing.activeWithBudget == 1 ? QString() : QStringLiteral("s"))
        + QStringLiteral(" with budget · ") + window;
}

QString reportBudgetLine(const ReportBudgetPacing &pacing)
{
    // Only sums above 0 become parts, so the separator appears only between two of them. With no
    // parts the joined text is empty, which the card takes as a sign to leave the line out.
    QStringList parts;
    if (pacing.dailyBudgetSum > 0)
        parts << QStringLiteral("Daily budgets ") + ReportFormat::money(pacing.dailyBudgetSum, pacing.currency, 0);
    if (pacing.lifetimeBudgetSum > 0)
        parts << QStringLiteral("Lifetime ") + ReportFormat::money(pacing.lifetimeBudgetSum, pacing.currency, 0);
    return parts.join(QStringLiteral(" · "));
}

QColor reportRowColor(qsizetype index)
{
    static const QRgb colours[] = {0x2B5EF6, 0x6B93F9, 0x12B5A6, 0xF5A623, 0x8B5CF6, 0xEC5B8A};
    // The index is raised to 0 before the remainder is taken, since a negative remainder would
    // read before the array. Index 5 takes the last colour, 6 the first again.
    return ThemeTokens::rgb(colours[std::max<qsizetype>(index, 0) % 6]);
}

bool ReportBudgetPacingCard::shows(const ReportBudgetPacing &pacing)
{
    // The constructor does not ask this itself, so whoever builds the card has to. Either amount
    // is enough: a budget with nothing spent yet still shows.
    return pacing.expectedSpend > 0 || pacing.actualSpend > 0;
}

//  Budget pacing                                   +62.5%
//  7 active campaigns with budget · 7d window
//  ┌───────────────────────────────────────────────────┐
//  │ Actual spend                          Expected    │
//  │ $3,120                                  $4,992    │
//  │ [██████████████████░░░░░░░░░░░░░░░░]              │
//  │ Daily budgets $713                                │
//  └───────────────────────────────────────────────────┘
ReportBudgetPacingCard::ReportBudgetPacingCard(const ReportBudgetPacing &pacing, QWidget *parent) : QWidget(parent), m_pacing(pacing)
{
    setObjectName(QStringLiteral("report-pacing"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // Stays null without a pace, and the header is then given no trailing widget.
    QWidget *trailing = nullptr;
    if (pacing.pacePct) {
        // Captured by value below, so the style function does not depend on this local once the
        // constructor has returned.
        const QColor colour = reportPaceColor(pacing.pacePct);
        trailing = reportText(ReportFormat::pct(pacing.pacePct),
                              [colour](const CampaignPalette &) { return BriskoType::sans(700, 15, {.color = colour}); }, this);
    }
    column->addWidget(new ReportSectionHeader(QStringLiteral("Budget pacing"), reportPacingSubtitle(pacing), trailing, this));
    auto *box = new ReportBox(this, false);
    auto *inner = new QWidget(box);
    auto *rows = new QVBoxLayout(inner);
    rows->setContentsMargins(16, 14, 16, 14);
    rows->setSpacing(0);
    auto *figures = new QHBoxLayout;
    // Makes a caption over its value. The labels belong to inner, but the returned layout has no
    // parent until addLayout takes it over, so each result must be added to one.
    const auto figure = [inner](const QString &caption, const QString &value, Qt::Alignment align) {
        auto *layout = new QVBoxLayout;
        layout->setSpacing(2);
        auto *top = reportText(caption, captionStyle, inner);
        auto *bottom = reportText(value, [](const CampaignPalette &p) { return BriskoType::sans(700, 16, {.color = p.ink()}); }, inner);
        top->setAlignment(align | Qt::AlignVCenter);
        bottom->setAlignment(align | Qt::AlignVCenter);
        layout->addWidget(top);
        layout->addWidget(bottom);
        return layout;
    };
    figures->addLayout(figure(QStringLiteral("Actual spend"), ReportFormat::money(pacing.actualSpend, pacing.currency, 0), Qt::AlignLeft), 1);
    figures->addLayout(figure(QStringLiteral("Expected"), ReportFormat::money(pacing.expectedSpend, pacing.currency, 0), Qt::AlignRight), 1);
    rows->addLayout(figures);
    rows->addSpacing(14);
    // Drawn from the pace alone, not from the two amounts above it: without a pace the track stays
    // empty even when money was spent.
    rows->addWidget(new PaceBar(pacing.pacePct, inner));
    // The gap is added together with the line, so a card without budgets ends right after the bar.
    if (const QString budgets = reportBudgetLine(pacing); !budgets.isEmpty()) {
        rows->addSpacing(10);
        rows->addWidget(reportText(budgets, captionStyle, inner));
    }
    box->addRow(inner);
    column->addWidget(box);
}

ReportPlatformBreakdown::ReportPlatformBreakdown(const QList<ReportPlatformRollup> &platforms, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("report-platforms"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    if (platforms.isEmpty()) {
        // Hidden explicitly, so showing the parent later does not bring up an empty block.
        hide();
        return;
    }
    column->addWidget(new ReportSectionHeader(QStringLiteral("Platform breakdown"),
                                              QStringLiteral("Spend share and efficiency across connected channels"), nullptr, this));
    auto *box = new ReportBox(this);
    // Colours follow the position in the list, so reordering the platforms recolours them.
    for (qsizetype i = 0; i < platforms.size(); ++i)
        box->addRow(platformRow(platforms[i], reportRowColor(i), box));
    column->addWidget(box);
}
