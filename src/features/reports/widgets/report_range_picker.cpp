/*
 * A dialog in which the reader picks a range of days from a month calendar. ReportMonthGrid only
 * draws and finds the day under the mouse; it passes clicks to ReportRangePicker, which owns the
 * range and the shown month and writes the range back to the grid in refresh(). A range takes two
 * clicks, and it cannot be accepted between them. pick() wraps the whole exchange in a coroutine
 * that yields the range, or nothing when the dialog is cancelled or goes away.
 */
#include "src/features/reports/widgets/report_range_picker.h"

#include "src/core/async/signal_or_gone.h"
#include "src/design/brisko_button.h"
#include "src/design/brisko_type.h"
#include "src/design/theme/app_theme.h"
#include "src/widgets/ds/campaign_palette.h"
#include "src/widgets/ds/ds_icon_button.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/ds_text.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

// Seven columns of days under their initials, six weeks from the Monday on or before the 1st.
class ReportMonthGrid : public QWidget {
public:
    static constexpr int kCell = 40;

    ReportMonthGrid(ReportRangePicker *picker, QWidget *parent) : QWidget(parent), m_picker(picker)
    {
        setFixedSize(7 * kCell, 7 * 28 + 6 * (kCell - 28));
        // Without tracking, move events arrive only while a button is held, and the hover outline
        // would not follow the mouse.
        setMouseTracking(true);
        setCursor(Qt::PointingHandCursor);
    }

    // Must be the 1st of a month: firstShown() counts back from its weekday.
    QDate month;
    ReportDayRange range;
    // Here it only dims days and withholds the hover outline; clickDay() is what refuses a day
    // outside it.
    ReportDayRange pickable;

    // QDate numbers Monday 1 to Sunday 7. A 1st on a Wednesday steps back 2 days, one on a Monday
    // none. At most 6 days lead in, so 42 cells hold even a month of 31.
    QDate firstShown() const { return month.addDays(1 - month.dayOfWeek()); }
    // Index 9 is column 2 of row 1, at x 80 and y 62; the 28 on top is the strip of initials.
    QRect cellRect(int index) const { return QRect((index % 7) * kCell, 28 + (index / 7) * 34, kCell, 34); }
    QDate dayAt(const QPoint &pos) const
    {
        for (int i = 0; i < 42; ++i) {
            if (cellRect(i).contains(pos))
                return firstShown().addDays(i);
        }
        // A point on the initials or below the last week gives an invalid date, which callers must
        // check for.
        return {};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const CampaignPalette palette = CampaignPalette::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        static const char *const initials[] = {"Mo", "Tu", "We", "Th", "Fr", "Sa", "Su"};
        for (int c = 0; c < 7; ++c)
            ds::drawLine(p, QRectF(c * kCell, 0, kCell, 24), BriskoType::sans(600, 11), palette.faint(), QLatin1String(initials[c]),
                         Qt::AlignHCenter);
        for (int i = 0; i < 42; ++i) {
            const QDate day = firstShown().addDays(i);
            const QRectF cell = QRectF(cellRect(i)).adjusted(2, 2, -2, -2);
            // Comparing month numbers is enough, as six weeks cannot reach the same month of
            // another year.
            const bool inMonth = day.month() == month.month();
            const bool enabled = day >= pickable.start && day <= pickable.end;
            const bool edge = day == range.start || day == range.end;
            // An invalid QDate sorts before every valid one, so without the check an unset start
            // would count as earlier than any day.
            const bool inside = range.start.isValid() && range.end.isValid() && day > range.start && day < range.end;
            if (inside) {
                p.setPen(Qt::NoPen);
                p.setBrush(palette.selected());
                p.drawRoundedRect(cell, 6, 6);
            }
            if (edge) {
                p.setPen(Qt::NoPen);
                p.setBrush(palette.accent());
                p.drawRoundedRect(cell, 6, 6);
            } else if (day == m_hovered && enabled) {
                p.setPen(QPen(palette.hairline(), 1));
                p.setBrush(Qt::NoBrush);
                p.drawRoundedRect(cell, 6, 6);
            }
            // The order matters: an end of the range stays white on the accent even when it is not
            // pickable, and being out of reach outweighs being in the month.
            const QColor colour = edge ? QColor(Qt::white) : !enabled ? palette.faint().lighter(130) : inMonth ? palette.ink() : palette.faint();
            ds::drawLine(p, cell, BriskoType::sans(edge ? 700 : 500, 12.5), colour, QString::number(day.day()), Qt::AlignHCenter);
        }
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        const QDate day = dayAt(event->position().toPoint());
        // Repaints only when the mouse enters another cell, not on every move.
        if (day != m_hovered) {
            m_hovered = day;
            update();
        }
    }
    void leaveEvent(QEvent *) override
    {
        m_hovered = QDate();
        update();
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        const QDate day = dayAt(event->position().toPoint());
        if (day.isValid())
            m_picker->clickDay(day);
    }

private:
    ReportRangePicker *m_picker;
    QDate m_hovered;
};

ReportRangePicker::ReportRangePicker(ReportDayRange initial, ReportDayRange pickable, QWidget *host)
    : ReportDialog({.title = QStringLiteral("Choose start and end dates"), .width = 7 * ReportMonthGrid::kCell + 8}, host)
    , m_range(initial)
    , m_pickable(pickable)
{
    auto *header = new QHBoxLayout;
    auto *previous = new DsIconButton(QStringLiteral("chevron-left"), 16, QStringLiteral("Previous month"));
    auto *next = new DsIconButton(QStringLiteral("chevron-right"), 16, QStringLiteral("Next month"));
    m_month = new DsText(QString(), [](const Theme &t) { return t.text.titleSmall; });
    m_month->setAlignment(Qt::AlignCenter);
    header->addWidget(previous);
    header->addWidget(m_month, 1);
    header->addWidget(next);
    body()->addLayout(header);
    body()->addSpacing(6);
    m_grid = new ReportMonthGrid(this, nullptr);
    m_grid->pickable = pickable;
    // Opens on the month where the initial range ends.
    m_grid->month = QDate(initial.end.year(), initial.end.month(), 1);
    body()->addWidget(m_grid, 0, Qt::AlignHCenter);
    body()->addSpacing(8);
    m_summary = new DsText(QString(), [](const Theme &t) { return t.text.bodySmall.withColor(t.colors.mutedText); });
    body()->addWidget(m_summary);
    connect(previous, &QAbstractButton::clicked, this, [this] { showMonth(-1); });
    connect(next, &QAbstractButton::clicked, this, [this] { showMonth(1); });
    addAction(QStringLiteral("Cancel"), false, [this] {
        // Emitted before close(), so the wait in pick() gets its answer before the dialog starts
        // to go away.
        emit finished(false);
        close();
    });
    m_choose = addAction(QStringLiteral("Choose"), true, [this] {
        // Holds back a half-picked range here too, besides the button being disabled by refresh().
        if (m_pickingEnd)
            return;
        emit finished(true);
        close();
    });
    // Comes last because it writes to the grid, both texts and the Choose button, which must all
    // exist.
    refresh();
}

QDate ReportRangePicker::shownMonth() const
{
    return m_grid->month;
}

void ReportRangePicker::showMonth(int offset)
{
    const QDate target = m_grid->month.addMonths(offset);
    // The limits are firsts of months so that the clamped result is one too: with days pickable
    // from the 10th, clamping to that day itself would shift the grid's month to the 10th. The
    // pickable start must not be after its end, as std::clamp needs ordered bounds.
    const QDate first(m_pickable.start.year(), m_pickable.start.month(), 1);
    const QDate last(m_pickable.end.year(), m_pickable.end.month(), 1);
    m_grid->month = std::clamp(target, first, last);
    refresh();
}

void ReportRangePicker::clickDay(const QDate &day)
{
    if (day < m_pickable.start || day > m_pickable.end)
        return;
    // The first click makes a range of one day and waits for the second; a click after a finished
    // range starts over.
    if (!m_pickingEnd) {
        m_range = {day, day};
        m_pickingEnd = true;
    } else {
        // The second day may be the earlier one: the 20th, then the 12th, gives 12 to 20. The same
        // day twice gives a range of one day.
        m_range = day < m_range.start ? ReportDayRange{day, m_range.start} : ReportDayRange{m_range.start, day};
        m_pickingEnd = false;
    }
    refresh();
}

void ReportRangePicker::refresh()
{
    m_grid->range = m_range;
    m_grid->update();
    m_month->setText(QLocale().toString(m_grid->month, QStringLiteral("MMMM yyyy")));
    m_summary->setText(m_pickingEnd ? QStringLiteral("Now pick the last day.")
                                    : reportDateText(m_range.start) + QStringLiteral(" – ") + reportDateText(m_range.end));
    m_choose->setEnabled(!m_pickingEnd);
}

QCoro::Task<std::optional<ReportDayRange>> ReportRangePicker::pick(QWidget *host, ReportDayRange initial, ReportDayRange pickable)
{
    // A guarded pointer, since the dialog may be destroyed while the coroutine is suspended.
    QPointer<ReportRangePicker> picker = new ReportRangePicker(initial, pickable, host);
    picker->openWith(picker->chooseButton());
    auto finished = signalOrGone(picker.data(), &ReportRangePicker::finished);
    const std::optional<bool> chosen = co_await finished;
    // No value means the dialog went away unanswered, false means Cancel. The pointer is tested as
    // well because range() is read from the dialog itself.
    if (!chosen || !*chosen || !picker)
        co_return std::nullopt;
    co_return picker->range();
}
