#pragma once

#include "src/features/reports/models/report_generate_request.h"
#include "src/features/reports/widgets/report_dialog.h"

#include <QCoroTask>

class BriskoButton;
class DsText;
class ReportMonthGrid;

// The custom range picker of the generate dialog: one month at a time, the first click picks
// the start and the second the end (an earlier day swaps them); only the pickable days answer.
class ReportRangePicker : public ReportDialog {
    Q_OBJECT
public:
    ReportRangePicker(ReportDayRange initial, ReportDayRange pickable, QWidget *host);

    // Opens the picker; the chosen range, or none when cancelled.
    static QCoro::Task<std::optional<ReportDayRange>> pick(QWidget *host, ReportDayRange initial, ReportDayRange pickable);

    const ReportDayRange &range() const { return m_range; }
    bool pickingEnd() const { return m_pickingEnd; }
    QDate shownMonth() const;
    // A click on a day (what the month grid calls).
    void clickDay(const QDate &day);
    void showMonth(int offset);
    BriskoButton *chooseButton() const { return m_choose; }

signals:
    void finished(bool chosen);

private:
    void refresh();

    ReportDayRange m_range;
    ReportDayRange m_pickable;
    bool m_pickingEnd = false;
    ReportMonthGrid *m_grid;
    DsText *m_month;
    DsText *m_summary;
    BriskoButton *m_choose;
};
