#pragma once

#include "src/features/agent/models/agent_action.h"
#include "src/features/reports/models/report.h"
#include "src/features/reports/screens/reports_context.h"

#include "cloud/firestore.h"

#include <QCoroTask>
#include <QWidget>

#include <memory>
#include <optional>

class ComposerPopover;
class DsIconButton;
class QScrollArea;
class ScrollPlace;
class QTimer;
class QVBoxLayout;
class WorkspaceSmallButton;

// "today, 09:05", "yesterday, 18:40", "Mar 7", "Mar 7, 2025".
QString reportWhenText(const QDateTime &time, const QDateTime &now);
// "Writing your Weekly Report. Reading 2 platforms."
QString reportWritingText(const Report &report);

// One report, followed live with its proposed actions: the writing placeholder while the agent
// writes it, else its header and the article under it. Embedded (the wide reports page) it has
// the toolbar of the report's commands; pushed (a narrow window) a bar with Back and Export PDF.
class ReportView : public QWidget {
    Q_OBJECT
public:
    ReportView(ReportsContext &context, QString projectId, Report report, bool embedded, QWidget *parent = nullptr);
    ~ReportView() override;

    // What the article reads.
    const QString &projectId() const { return m_projectId; }
    const Report &report() const { return m_report; }
    bool embedded() const { return m_embedded; }
    // The report's actions, oldest first; none while the first list is awaited.
    const std::optional<QList<AgentAction>> &actions() const { return m_actions; }
    // The actions stream failed and is being opened again; a list already held stays.
    bool actionsFailed() const { return m_actionsFailed; }
    // The header offers "Restore original": the report was edited by hand, an AI version is
    // stored and the article is there to restore it.
    bool offersRestore() const;
    bool clientView() const { return m_clientView; }
    bool editing() const { return m_editing; }
    const std::optional<QString> &projectName() const { return m_projectName; }
    ReportsContext &context() const { return m_context; }

    // The commands.
    void startEditing();
    // Leaves editing mode (cancel, a successful save or restore); unsaved edits are dropped.
    void stopEditing();
    // The edit in progress: what was typed so far (kept beyond this view), else the report's own
    // narrative and metrics.
    ReportEditDraft editDraft() const;
    void keepEditDraft(ReportEditDraft draft);
    void toggleClientView();
    void regenerate();
    void exportPdf();
    void emailClient();
    void confirmDelete();
    void toggleMoreMenu();

    // The shown controls, for tests (null when not shown).
    WorkspaceSmallButton *editButton() const { return m_edit; }
    WorkspaceSmallButton *regenerateButton() const { return m_regenerate; }
    WorkspaceSmallButton *clientViewButton() const { return m_client; }
    WorkspaceSmallButton *emailButton() const { return m_email; }
    WorkspaceSmallButton *exportButton() const { return m_export; }
    DsIconButton *moreButton() const { return m_more; }
    DsIconButton *backButton() const { return m_back; }
    DsIconButton *pushedExportButton() const { return m_pushedExport; }
    bool showsWritingPlaceholder() const { return m_writing; }
    QWidget *body() const { return m_body; }
    // The reader's place in the body, which a view of the same report made again takes on.
    ScrollPlace *scrollPlace() const { return m_place; }
    // Where the keyboard goes in the view when the control that had it has no like: the body.
    QWidget *keyboardHome() const;
    // The More menu's "Delete report" is enabled: not while editing, nor while the report is
    // still being written.
    bool canDeleteFromMenu() const;

signals:
    // The article's input changed (the report, its actions or the view's flags).
    void changed();
    // Which input changed: a new report snapshot, a new actions list (or the stream's state), or
    // the view's mode (client view, editing).
    void reportChanged();
    void actionsChanged();
    void modeChanged();
    // The header's "Restore original".
    void restoreRequested();
    // A pushed view asks to be closed (Back, or its report was deleted).
    void closeRequested();

private:
    void subscribe();
    void watchActions();
    // Whether the keyboard is in the view; keeps it on `target` (the page's first control when
    // null) after a change of mode rebuilt what had it.
    bool holdsKeyboard() const;
    void keepKeyboardOn(QWidget *target);
    void setReport(const Report &report);
    void actionsStreamFailed();
    void replaceHeader();
    void showTop();
    void rebuildBars();
    void rebuildBody();
    QWidget *buildHeader(QWidget *parent);
    QWidget *buildWriting(QWidget *parent);
    QCoro::Task<> loadProjectName();
    QCoro::Task<> runRegenerate();
    QCoro::Task<> runDelete();
    QCoro::Task<> runExport();
    QCoro::Task<> runEmail();

    ReportsContext &m_context;
    QString m_projectId;
    Report m_report;
    bool m_embedded;
    std::optional<QList<AgentAction>> m_actions;
    std::optional<QString> m_projectName;
    bool m_clientView = false;
    bool m_editing = false;
    bool m_writing = false;

    cloud::ListenerRegistration m_reportStream;
    cloud::ListenerRegistration m_actionsStream;

    QWidget *m_bar = nullptr;
    QVBoxLayout *m_column;
    QScrollArea *m_scroll;
    QWidget *m_body = nullptr;
    QVBoxLayout *m_bodyColumn = nullptr;
    QWidget *m_header = nullptr;
    bool m_actionsFailed = false;
    ScrollPlace *m_place;
    int m_actionsRetries = 0;
    QTimer *m_actionsRetry;
    WorkspaceSmallButton *m_edit = nullptr;
    WorkspaceSmallButton *m_regenerate = nullptr;
    WorkspaceSmallButton *m_client = nullptr;
    WorkspaceSmallButton *m_email = nullptr;
    WorkspaceSmallButton *m_export = nullptr;
    DsIconButton *m_more = nullptr;
    DsIconButton *m_back = nullptr;
    DsIconButton *m_pushedExport = nullptr;
    std::shared_ptr<ComposerPopover> m_menu;
};
