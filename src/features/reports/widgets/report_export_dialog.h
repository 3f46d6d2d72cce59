#pragma once

#include "src/features/reports/models/report.h"
#include "src/features/reports/widgets/report_dialog.h"

#include <QCoroTask>
#include <QUrl>

#include <functional>
#include <optional>

class BriskoBusyLabel;
class BriskoButton;
class BriskoTextField;
class DsText;
class QPrinter;

// How the share and e-mail dialogs reach the system: notices, the save dialog and the print
// dialog. Each defaults to the system's own; tests replace them.
struct ReportExportServices {
    using NoticeShower = std::function<void(QWidget *anchor, const QString &text, int ms)>;
    NoticeShower notice{};
    // The path to save a PDF named `fileName` at; none when cancelled.
    std::function<QCoro::Task<std::optional<QString>>(QWidget *host, QString fileName)> chooseSavePath{};
    // Asks where and how to print; true when the printer is set up and printing may go on.
    std::function<QCoro::Task<bool>(QWidget *host, QPrinter *printer)> confirmPrint{};
};

// "Share report": the PDF printed or saved, a prepared e-mail, or the Markdown on the clipboard.
class ReportExportDialog : public ReportDialog {
    Q_OBJECT
public:
    ReportExportDialog(std::optional<QString> clientName, Report report, ReportExportServices services, QWidget *host);

    // Opens the dialog; completes when it has closed (its action may still run on).
    static QCoro::Task<> show(QWidget *host, std::optional<QString> clientName, Report report, ReportExportServices services);

    // The stem of the PDF's file name: lower case letters, digits, "-" and "_"; a run of any other
    // characters becomes one "_"; "brisko_report" for an empty title.
    static QString safeFileName(const QString &title);

    // The entries, as their clicks run them.
    void exportPdf(bool share);
    void email();
    void copyMarkdown(bool clientReady);
    QWidget *entry(const QString &title) const;

signals:
    void finished();

private:
    QWidget *addEntry(const QString &icon, const QString &title, const QString &subtitle, std::function<void()> onTap);
    void finish();

    std::optional<QString> m_clientName;
    Report m_report;
    ReportExportServices m_services;
    QPointer<QWidget> m_host;
    QList<std::pair<QString, QWidget *>> m_entries;
};

// The PDF export: "Preparing PDF…", then the print dialog or the save dialog; a failure shows
// "Could not create PDF: " and its text. `host` anchors the notices.
QCoro::Task<> runReportPdfExport(QPointer<QWidget> host, std::optional<QString> clientName, Report report, bool share,
                                 ReportExportServices services);

// "Copy client-ready Markdown" / "Copy full Markdown": the Markdown written on a worker, then put
// on the clipboard with its notice, unless `host` has gone meanwhile (then nothing happens).
QCoro::Task<> runReportMarkdownCopy(QPointer<QWidget> host, Report report, bool clientReady, ReportExportServices services);

// "Email report": the client's address, a subject and a note, opened in the mail program as a
// short plain-text summary of the report.
class ReportEmailDialog : public ReportDialog {
    Q_OBJECT
public:
    static constexpr int kBodyLimit = 1800;

    ReportEmailDialog(std::optional<QString> clientName, Report report, ReportExportServices services, QWidget *host);

    static QCoro::Task<> show(QWidget *host, std::optional<QString> clientName, Report report, ReportExportServices services);

    // The plain-text summary, with the note first when there is one.
    static QString buildBody(const Report &report, const QString &note);
    // The body cut at 1 800 characters (never inside a surrogate pair), then "\n\n…".
    static QString limitBody(const QString &body);
    // mailto:<to>?subject=…&body=…, every reserved character and blank percent-encoded.
    static QUrl mailtoUrl(const QString &to, const QString &subject, const QString &body);

    void send();
    BriskoTextField *toField() const { return m_to; }
    BriskoTextField *subjectField() const { return m_subject; }
    BriskoTextField *noteField() const { return m_note; }
    BriskoButton *openButton() const { return m_open; }
    // The kit's busy label shown on "Open email" in place of its text while the mail program is asked.
    BriskoBusyLabel *openingLabel() const { return m_opening; }
    BriskoButton *cancelButton() const { return m_cancel; }
    QString shownError() const;
    // The line under the fields once the message went to the mail program (empty before).
    QString shownNotice() const;
    bool busy() const { return m_busy; }

signals:
    void finished();

protected:
    // Whether the address, the subject or the note differs from what the dialog opened with.
    bool holdsEdits() const override;
    bool dismissible() const override { return !m_busy; }

private:
    void refresh();
    QCoro::Task<> runSend(QUrl url);

    Report m_report;
    ReportExportServices m_services;
    BriskoTextField *m_to;
    BriskoTextField *m_subject;
    BriskoTextField *m_note;
    DsText *m_error;
    DsText *m_notice;
    BriskoButton *m_cancel;
    BriskoButton *m_open;
    BriskoBusyLabel *m_opening;
    QString m_openedSubject;
    bool m_busy = false;
};
