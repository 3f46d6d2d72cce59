#pragma once

#include "src/features/reports/models/report.h"
#include "src/features/reports/screens/report_list.h"
#include "src/features/reports/screens/report_view.h"
#include "src/features/reports/screens/reports_context.h"
#include "src/widgets/ds/scroll_place.h"

#include "cloud/firestore.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <utility>

class BriskoButton;
class ComposerPopover;
class DsText;
class QStackedLayout;
class ReportChip;
class ReportGeneratingBar;

// The reports section of one client: the user's reports, live, grouped by month and narrowed by
// a filter, with a New menu to generate one; on a window 760 wide or more the selected report
// beside the list, below that the list alone and a report pushed as a page of its own.
class ReportsPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWideFrom = 760;
    static constexpr int kWideListFrom = 1000;

    ReportsPage(ReportsContext &context, QString projectId, QWidget *parent = nullptr);
    ~ReportsPage() override;

    // The list panel's width at a page width, 0 for the narrow layout's full width.
    static int listWidth(int pageWidth);
    // The report shown beside the list: the selected one, else the newest ready one, else the
    // newest.
    static const Report *pickShown(const QList<Report> &reports, const std::optional<QString> &selectedId);

    const QString &projectId() const { return m_projectId; }
    const QList<Report> &reports() const { return m_reports; }
    ReportFilter filter() const { return m_filter; }
    void setFilter(ReportFilter filter);
    bool isWide() const;
    bool showsEmptyState() const;
    bool showsStreamError() const { return m_streamFailed; }
    QString filterEmptyText() const; // empty when the filtered list has rows
    ReportListView *listView() const { return m_list; }
    ReportView *embeddedView() const { return m_embedded; }
    ReportView *pushedView() const { return m_pushed; }
    BriskoButton *newButton() const { return m_new; }
    BriskoButton *emptyStateButton() const;
    ReportGeneratingBar *generatingBar() const { return m_bar; }
    QWidget *listPanel() const { return m_panel; }

    // The page's flows.
    void generate(ReportType type = ReportType::weekly);
    void deleteReport(const Report &report);
    void open(const Report &report);
    void toggleNewMenu();
    void closePushed();

signals:
    void reportsChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void subscribe();
    void refresh();
    void showShownReport();
    void dropEmbedded();
    // The place of a view that goes, for a view of the same report made next.
    void keepPlace(ReportView *view);
    void holdKeyboard(ReportView *view);
    void giveKeyboardBack(ReportView *view);
    void takeKeptPlace(ReportView *view);
    QCoro::Task<> runGenerate(ReportType type);
    QCoro::Task<> runDelete(Report report);

    ReportsContext &m_context;
    QString m_projectId;
    ReportFilter m_filter = ReportFilter::all;
    QList<Report> m_reports;
    bool m_streamFailed = false;
    cloud::ListenerRegistration m_stream;

    QStackedLayout *m_stack;
    QWidget *m_main;
    QWidget *m_empty = nullptr;
    QWidget *m_panel;
    QWidget *m_rule;
    QList<ReportChip *> m_chips;
    ReportListView *m_list;
    DsText *m_filterEmpty;
    BriskoButton *m_new;
    QWidget *m_right;
    ReportGeneratingBar *m_bar;
    ReportGeneratingBar *m_emptyBar = nullptr;
    ReportView *m_embedded = nullptr;
    QPointer<ReportView> m_pushed;
    std::shared_ptr<ComposerPopover> m_menu;
    std::optional<std::pair<QString, ScrollPlace::Place>> m_keptPlace;
    // The control that had the keyboard in a view dropped with the layout (its path below the
    // view), and whether the list holds the keyboard until a view of the same report is made again.
    std::optional<std::pair<QString, QStringList>> m_keptKeyboard;
    bool m_listHoldsKeyboard = false;
};

// The 2-pixel indeterminate bar shown while a generation runs; it takes no height otherwise and
// grows or shrinks over 120 ms.
class ReportGeneratingBar : public QWidget {
    Q_OBJECT
public:
    explicit ReportGeneratingBar(ReportController &controller, QWidget *parent = nullptr);
    ~ReportGeneratingBar() override;
    bool running() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void follow();

    ReportController &m_controller;
    class Motion;
    std::unique_ptr<Motion> m_motion;
};
