#pragma once

#include "src/features/reports/models/report.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QListView>
#include <QStyledItemDelegate>

#include <functional>
#include <optional>

// The reports page's filters, in the order of their chips.
enum class ReportFilter { all, weekly, monthly, audits };
const QList<ReportFilter> &allReportFilters();
QString label(ReportFilter filter);
bool matches(ReportFilter filter, const Report &report);
// "No weekly reports yet." — the text of a filter that leaves nothing.
QString emptyFilterText(ReportFilter filter);

// The icon of a report type (the New menu's and the tiles').
QString reportTypeIcon(ReportType type);
// "Writing…", "Failed · <first line>", else the type's label and the period.
QString reportStatusLine(const Report &report);

// The month head of a report generated at `generatedAt`, seen at `now`: "This month", the month's
// name this year, else the month and the year.
QString reportMonthLabel(const QDateTime &generatedAt, const QDateTime &now);

// One entry of the list: a month head, or a report (an index into the shown reports).
struct ReportListEntry {
    bool head = false;
    QString label;   // a head's month
    int report = -1; // a row's report
    bool operator==(const ReportListEntry &) const = default;
};
// The entries of reports that are newest first: a head before every change of month.
QList<ReportListEntry> reportListEntries(const QList<Report> &reports, const QDateTime &now);

// The reports of the list as rows of a model, each entry a head or a report.
class ReportListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { IsHeadRole = Qt::UserRole + 1, ReportIdRole };

    explicit ReportListModel(QObject *parent = nullptr);

    // Rebuilds the entries for `now`; a list that only changes reports in place (a status, a
    // title) keeps the rows and repaints the changed ones.
    void setReports(const QList<Report> &reports, const QDateTime &now);
    const QList<Report> &reports() const { return m_reports; }
    const QList<ReportListEntry> &entries() const { return m_entries; }
    // The report of a row; null for a head.
    const Report *reportAt(int row) const;
    int rowOf(const QString &reportId) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    QList<Report> m_reports;
    QList<ReportListEntry> m_entries;
};

// Paints the heads and the report tiles.
class ReportListDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kHeadHeight = 30;
    static constexpr int kRowHeight = 56;

    explicit ReportListDelegate(QObject *parent = nullptr);

    // What the view tells the delegate about one paint.
    int hoveredRow = -1;
    QString selectedId;
    qreal spinnerAngle = 0;

    // Where a tile's delete button sits.
    static QRect deleteButtonRect(const QRect &tile);
    static QRect editedMarkRect(const QRect &tile);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

// The virtualised list of the reports page: painted rows, hover, a delete button on the hovered
// tile of a report that can be deleted, right-click delete, and a spinner on reports being
// written. From the keyboard: the arrows move between the rows, Return or Space opens one, the
// menu key or Shift+F10 deletes as a right click does.
class ReportListView : public QListView {
    Q_OBJECT
public:
    explicit ReportListView(QWidget *parent = nullptr);

    ReportListModel *listModel() const { return m_model; }
    ReportListDelegate *delegate() const { return m_delegate; }
    void setReports(const QList<Report> &reports, const QDateTime &now);
    void setSelectedId(const QString &id);

signals:
    void openRequested(const Report &report);
    void deleteRequested(const Report &report);

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    void setHoveredRow(int row);
    void updateSpinner();

    ReportListModel *m_model;
    ReportListDelegate *m_delegate;
    QTimer *m_spinner;
};
