/*
 * Gives the user ways to hand a report on: print it, save it as a PDF, put its Markdown on the
 * clipboard, or open a mail draft with a short summary. The share dialog only chooses. Each entry
 * copies what it needs out of the dialog, closes it, then starts a coroutine or opens the mail
 * dialog, so the work doesn't depend on the dialog's lifetime. Building, writing, painting and
 * Markdown run on a worker pool, while dialogs, notices and the clipboard stay on the caller's
 * side of each wait. The host is held weakly, because it can disappear during a wait. The mail
 * dialog instead stays open through its own send and shows the outcome in place.
 */
#include "src/features/reports/widgets/report_export_dialog.h"

#include "cloud/value_limits.h"
#include "cloud/work_pools.h"
#include "src/widgets/ds/text_limits.h"

#include "src/core/async/signal_or_gone.h"
#include "src/core/async/take_result.h"
#include "src/core/platform/app_paths.h"
#include "src/core/net/safe_url.h"
#include "src/design/brisko_button.h"
#include "src/design/brisko_type.h"
#include "src/design/theme/app_theme.h"
#include "src/features/reports/export/report_markdown.h"
#include "src/features/reports/export/report_pdf.h"
#include "src/features/reports/models/report_fields.h"
#include "src/features/reports/models/report_format.h"
#include "src/widgets/ds/brisko_badge.h"
#include "src/widgets/ds/brisko_text_field.h"
#include "src/widgets/ds/campaign_palette.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/ds_text.h"
#include "src/widgets/ds/popover_panel.h"
#include "src/widgets/ds/prepared_file_dialog.h"

#include "cloud/coro_wait.h"

#include <QClipboard>
#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QSaveFile>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>

namespace {

// The label is returned without a parent; the layout it is added to adopts it. The colour comes
// from a function of the theme, not from a fixed value, and text beyond three lines is not shown.
DsText *exportNote(const QString &text)
{
    auto *line = new DsText(text, [](const Theme &t) { return t.text.bodySmall.withColor(t.colors.mutedText); });
    line->setMaxLines(3);
    return line;
}

// The entry's icon, title and optional subtitle.
QWidget *entryContent(const QString &icon, const QString &title, const QString &subtitle)
{
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(6, 8, 6, 8);
    row->setSpacing(12);
    auto *glyph = new QWidget(content);
    glyph->setFixedSize(20, 20);
    // Draws the icon from an event filter, so a plain QWidget will do and no widget subclass is
    // needed. Returning true for the paint event ends its handling there; other events pass
    // through. The palette is looked up at each paint, so the ink follows the widget's current
    // one.
    struct Painter : QObject {
        QString name;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() != QEvent::Paint)
                return false;
            auto *w = static_cast<QWidget *>(watched);
            QPainter p(w);
            ds::drawIcon(p, QRectF(w->rect()), name, 17, CampaignPalette::of(w).ink());
            return true;
        }
    };
    auto *painter = new Painter;
    painter->name = icon;
    // Parenting the filter to the widget it watches ties their lifetimes together, so neither can
    // outlast the other.
    painter->setParent(glyph);
    glyph->installEventFilter(painter);
    row->addWidget(glyph, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new DsText(title, [](const Theme &t) { return BriskoType::sans(600, 13.5).withColor(t.scheme.onSurface); }));
    if (!subtitle.isEmpty())
        texts->addWidget(exportNote(subtitle));
    row->addLayout(texts, 1);
    return content;
}

// The system's save dialog, made ahead while the program idled (a new one where none is ready);
// shown on the next turn.
QFileDialog *makeSaveDialog(QWidget *host, const QString &fileName)
{
    const QString folder = AppPaths::userFolder(QStandardPaths::DocumentsLocation);
    QFileDialog *dialog = prepared_file_dialog::take(host, QStringLiteral("Save PDF"), QDir(folder).filePath(fileName),
                                                     QStringLiteral("PDF documents (*.pdf)"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without a suffix gets this one: "june" comes back as "june.pdf".
    dialog->setDefaultSuffix(QStringLiteral("pdf"));
    return dialog;
}

// Answers the chosen path, or nothing when the dialog was cancelled, went away or held no
// selection. The pointer is a QPointer because the dialog can be destroyed during either wait, so
// it is tested again after each one before use.
QCoro::Task<std::optional<QString>> runSaveDialog(QPointer<QFileDialog> dialog)
{
    QCoro::Task<> turn = coro_wait::sleepFor(std::chrono::milliseconds(0));
    co_await std::move(turn);
    if (!dialog)
        co_return std::nullopt;
    // open() returns at once instead of running a nested event loop; the coroutine then waits for
    // the finished signal.
    dialog->open();
    auto finished = signalOrGone(dialog.data(), &QDialog::finished);
    const std::optional<int> result = co_await finished;
    // The order matters: the result and the pointer are tested before the dialog is asked for its
    // files.
    if (!result || *result != QDialog::Accepted || !dialog || dialog->selectedFiles().isEmpty())
        co_return std::nullopt;
    co_return dialog->selectedFiles().first();
}

// The default for services.chooseSavePath. The raw host pointer is used only to make the dialog,
// before the first wait, so it need not stay valid afterwards.
QCoro::Task<std::optional<QString>> systemSavePath(QWidget *host, QString fileName)
{
    QCoro::Task<std::optional<QString>> choosing = runSaveDialog(makeSaveDialog(host, fileName));
    co_return co_await std::move(choosing);
}

// The default for services.confirmPrint. The dialog writes the user's choices into the printer, so
// the caller must keep the printer alive until this task ends. The dialog deletes itself on
// closing, which is why the answer is taken from the signal's value and not read from the dialog
// afterwards.
QCoro::Task<bool> systemPrintDialog(QWidget *host, QPrinter *printer)
{
    QPointer<QPrintDialog> dialog = new QPrintDialog(printer, host ? host->window() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    auto finished = signalOrGone(dialog.data(), &QDialog::finished);
    const std::optional<int> result = co_await finished;
    co_return result && *result == QDialog::Accepted;
}

// Runs `work` on a worker and answers its failure's text, empty when it succeeded. Laying out and
// writing a long report takes most of a second, which the window must not wait for.
QCoro::Task<QString> onWorker(std::function<void()> work)
{
    // The job runs on another thread, so it must own or share what it captures; callers pass
    // copies or shared pointers. Exceptions are turned into text here, and the caller throws again
    // on its own side of the wait.
    QFuture<QString> running = QtConcurrent::run(&cloud::computePool(), [work = std::move(work)]() -> QString {
        try {
            work();
        } catch (const std::exception &e) {
            return QString::fromUtf8(e.what());
        }
        return {};
    });
    QCoro::Task<QString> taking = takeResult(std::move(running));
    co_return co_await std::move(taking);
}

// Writes `bytes` to `path` whole or not at all. Throws std::runtime_error when it cannot.
void saveWhole(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and puts it in place of the target on commit. If
    // opening, a short write or the commit fails, a file already at that path keeps its old
    // content.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error(QStringLiteral("the file could not be saved (%1)").arg(file.errorString()).toStdString());
}

// Does nothing without a notice callback or once the host is gone, so callers can report after a
// wait without checking either.
void notify(const ReportExportServices &services, QWidget *host, const QString &text, int ms = 4000)
{
    if (services.notice && host)
        services.notice(host, text, ms);
}

} // namespace

// ---- share dialog -----------------------------------------------------------------------------

ReportExportDialog::ReportExportDialog(std::optional<QString> clientName, Report report, ReportExportServices services, QWidget *host)
    : ReportDialog({.title = QStringLiteral("Share report"), .width = 420, .barrierCloses = true}, host)
    , m_clientName(std::move(clientName))
    , m_report(std::move(report))
    , m_services(std::move(services))
    , m_host(host)
{
    body()->addWidget(exportNote(QStringLiteral("PDF and email use your edited metrics and narrative when saved.")));
    body()->addSpacing(10);
    // The flag picks the route in runReportPdfExport: false goes to the printer, true to a saved
    // file.
    addEntry(QStringLiteral("printer"), QStringLiteral("Export PDF"), QStringLiteral("Print or save a client-ready PDF"), [this] { exportPdf(false); });
    addEntry(QStringLiteral("share-2"), QStringLiteral("Share PDF"), QStringLiteral("Save a client-ready PDF to attach anywhere"),
             [this] { exportPdf(true); });
    addEntry(QStringLiteral("mail"), QStringLiteral("Email summary"), QStringLiteral("Open mail with a client-ready summary"), [this] { email(); });
    auto *divider = new QWidget;
    divider->setFixedHeight(9);
    // Paints a line one pixel high at y = 4 in the 9 pixel high divider, which leaves four pixels
    // free above and below it.
    struct Rule : QObject {
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() != QEvent::Paint)
                return false;
            auto *w = static_cast<QWidget *>(watched);
            QPainter p(w);
            p.fillRect(QRectF(0, 4, w->width(), 1), CampaignPalette::of(w).softDivider());
            return true;
        }
    };
    auto *rule = new Rule;
    rule->setParent(divider);
    divider->installEventFilter(rule);
    body()->addWidget(divider);
    addEntry(QStringLiteral("copy"), QStringLiteral("Copy client-ready Markdown"), QString(), [this] { copyMarkdown(true); });
    addEntry(QStringLiteral("file-text"), QStringLiteral("Copy full Markdown"), QString(), [this] { copyMarkdown(false); });
    addAction(QStringLiteral("Close"), false, [this] { finish(); });
}

// Adds a tappable row and records it under its title, which is both the object name and the key
// entry() looks for, so titles should stay distinct. The tap is queued, and onTap is skipped if
// the dialog has gone by the time the queued call runs.
QWidget *ReportExportDialog::addEntry(const QString &icon, const QString &title, const QString &subtitle, std::function<void()> onTap)
{
    QPointer self(this);
    auto *row = new PopoverRow(entryContent(icon, title, subtitle), [self, onTap] {
        // After the click has finished: the entry closes the dialog.
        QMetaObject::invokeMethod(self.data(), [self, onTap] {
            if (self)
                onTap();
        }, Qt::QueuedConnection);
    });
    row->setObjectName(title);
    body()->addWidget(row);
    m_entries.append({title, row});
    return row;
}

// Compares titles exactly and answers the first match, or null when there is none.
QWidget *ReportExportDialog::entry(const QString &title) const
{
    for (const auto &[name, widget] : m_entries) {
        if (name == title)
            return widget;
    }
    return nullptr;
}

// The common way out for the entries and the Close button. The open check makes a second call
// harmless, so finished is not emitted twice for one closing by this path.
void ReportExportDialog::finish()
{
    if (!isOpen())
        return;
    emit finished();
    close();
}

// Completes when the dialog has closed or is gone, not when the chosen export is done: the export
// runs as a task of its own that nobody awaits here.
QCoro::Task<> ReportExportDialog::show(QWidget *host, std::optional<QString> clientName, Report report, ReportExportServices services)
{
    QPointer<ReportExportDialog> dialog = new ReportExportDialog(std::move(clientName), std::move(report), std::move(services), host);
    dialog->openWith();
    auto closed = signalOrGone(dialog.data(), &ModalOverlay::closed);
    co_await closed;
}

void ReportExportDialog::exportPdf(bool share)
{
    // The dialog goes first, so its notices show on the screen below.
    QPointer<QWidget> host = m_host;
    // Copies are taken before finish(), since closing may end the dialog and its members with it.
    // The export coroutine takes its parameters by value for the same reason: they must live
    // through its waits.
    const std::optional<QString> client = m_clientName;
    const Report report = m_report;
    const ReportExportServices services = m_services;
    finish();
    runReportPdfExport(host, client, report, share, services);
}

void ReportExportDialog::email()
{
    QPointer<QWidget> host = m_host;
    const std::optional<QString> client = m_clientName;
    const Report report = m_report;
    const ReportExportServices services = m_services;
    finish();
    // Unlike the PDF export, which can go on without a host, the mail dialog needs one to be shown
    // over.
    if (host)
        ReportEmailDialog::show(host, client, report, services);
}

// Follows the same order as the PDF entry: copy the members, close, then start the work.
void ReportExportDialog::copyMarkdown(bool clientReady)
{
    QPointer<QWidget> host = m_host;
    const Report report = m_report;
    const ReportExportServices services = m_services;
    finish();
    runReportMarkdownCopy(host, report, clientReady, services);
}

// Lowercases the title, keeps a–z, 0–9, "-" and "_", and turns each run of other characters into
// one underscore. "Q2 Report: Müller" becomes "q2_report_m_ller": the colon and the blank share
// one underscore, and "ü" gets its own. The fallback name is for an empty title; "!!!" still gives
// "_".
QString ReportExportDialog::safeFileName(const QString &title)
{
    QString out;
    const QString lower = title.toLower();
    for (qsizetype i = 0; i < lower.size(); ++i) {
        const QChar c = lower.at(i);
        // A surrogate pair is one character.
        if (c.isHighSurrogate() && i + 1 < lower.size() && lower.at(i + 1).isLowSurrogate())
            ++i;
        const bool kept = (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-' || c == u'_';
        if (kept && !c.isSurrogate())
            out += c;
        else if (!out.endsWith(u'_'))
            out += u'_';
    }
    return out.isEmpty() ? QStringLiteral("brisko_report") : out;
}

// Runs one export from start to end. With share set, the PDF is built first, then the path is
// asked for, then the file is written; otherwise the printer is confirmed first and painted
// afterwards. Cancelling either dialog ends the task without a notice. If the host goes away, the
// work continues and only the notices stop.
QCoro::Task<> runReportPdfExport(QPointer<QWidget> host, std::optional<QString> clientName, Report report, bool share,
                                 ReportExportServices services)
{
    notify(services, host, QStringLiteral("Preparing PDF…"), 4000);
    const QString fileName = ReportExportDialog::safeFileName(report.title) + QStringLiteral(".pdf");
    QString failure;
    try {
        if (share) {
            // Shared between this coroutine and the two worker jobs. The first job fills it and
            // the second reads it; the wait between them keeps them from touching it at the same
            // time.
            auto bytes = std::make_shared<QByteArray>();
            QCoro::Task<QString> building = onWorker([bytes, report, clientName] { *bytes = buildReportPdf(report, clientName); });
            const QString buildFailure = co_await std::move(building);
            // Failures from the worker arrive as text and are thrown again, so that building,
            // saving and printing all end in the one handler below.
            if (!buildFailure.isEmpty())
                throw std::runtime_error(buildFailure.toStdString());
            std::function<QCoro::Task<std::optional<QString>>(QWidget *, QString)> choose = services.chooseSavePath;
            // A caller may supply its own chooser; the system dialog is used when none is set.
            if (!choose)
                choose = systemSavePath;
            QCoro::Task<std::optional<QString>> choosing = choose(host, fileName);
            const std::optional<QString> path = co_await std::move(choosing);
            if (!path)
                co_return;
            // Writing is on the worker too: the commit waits for the disk (a flush, and the blocks
            // of a file it replaces given back), which under other writers takes a tenth of a
            // second and more.
            QCoro::Task<QString> saving = onWorker([bytes, target = *path] { saveWhole(target, *bytes); });
            const QString saveFailure = co_await std::move(saving);
            if (!saveFailure.isEmpty())
                throw std::runtime_error(saveFailure.toStdString());
            notify(services, host, QStringLiteral("Saved ") + QFileInfo(*path).fileName());
        } else {
            // The confirm step gets a plain pointer while this coroutine holds the printer. The
            // paint job takes a share of its own, so the printer lasts until the worker is done
            // with it.
            auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
            printer->setDocName(fileName);
            printer->setPageSize(QPageSize(QPageSize::A4));
            // Keeps the painter's origin at the corner of the printable area instead of the corner
            // of the paper.
            printer->setFullPage(false);
            std::function<QCoro::Task<bool>(QWidget *, QPrinter *)> confirm = services.confirmPrint;
            if (!confirm)
                confirm = systemPrintDialog;
            QCoro::Task<bool> asking = confirm(host, printer.get());
            const bool go = co_await std::move(asking);
            if (!go)
                co_return;
            // The print dialog proposed the file name; the document itself carries the report's
            // title, as the shared PDF does.
            if (!report.title.isEmpty())
                printer->setDocName(report.title);
            QCoro::Task<QString> printing = onWorker([printer, report, clientName] { ReportPdfDocument(report, clientName).paint(*printer); });
            const QString printFailure = co_await std::move(printing);
            if (!printFailure.isEmpty())
                throw std::runtime_error(printFailure.toStdString());
        }
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    // The log line is written even when the host is gone; the notice needs a host.
    if (!failure.isEmpty()) {
        qWarning().noquote() << "[reports] the PDF export failed:" << failure;
        notify(services, host, QStringLiteral("Could not create PDF: ") + failure);
    }
}

// Copies the report as Markdown, in the client-ready or the full form. The report is moved into
// the worker job, so it must not be read here after that line.
QCoro::Task<> runReportMarkdownCopy(QPointer<QWidget> host, Report report, bool clientReady, ReportExportServices services)
{
    // A report of thousands of table rows takes the better part of a second to write out: it is
    // written on a worker, and reaches the clipboard only while the screen that asked is there.
    QFuture<QString> writing = QtConcurrent::run(&cloud::computePool(), [report = std::move(report), clientReady] { return buildExportMarkdown(report, clientReady); });
    QCoro::Task<QString> taking = takeResult(std::move(writing));
    const QString text = co_await std::move(taking);
    // A short report is written before the click has returned: the clipboard still waits for a
    // later turn, as for a long one.
    QCoro::Task<> turn = coro_wait::sleepFor(std::chrono::milliseconds(0));
    co_await std::move(turn);
    // Without the screen that asked, the clipboard is left alone, so whatever the user has copied
    // since then is not replaced.
    if (!host)
        co_return;
    QGuiApplication::clipboard()->setText(text);
    notify(services, host, clientReady ? QStringLiteral("Client-ready Markdown copied") : QStringLiteral("Full report Markdown copied"));
}

// ---- e-mail dialog ----------------------------------------------------------------------------

ReportEmailDialog::ReportEmailDialog(std::optional<QString> clientName, Report report, ReportExportServices services, QWidget *host)
    : ReportDialog({.title = QStringLiteral("Email report"), .width = 440}, host), m_report(std::move(report)), m_services(std::move(services))
{
    // A client name made of blanks counts as none, and the subject is then the report's title.
    // Otherwise it is the type's label, a dash and the trimmed name, so " Acme " ends the subject
    // as "— Acme".
    const QString client = clientName.value_or(QString()).trimmed();
    const QString subject = client.isEmpty() ? m_report.title : label(m_report.type) + QStringLiteral(" — ") + client;
    // The starting point holdsEdits() compares with, so a subject nobody touched does not count as
    // an edit.
    m_openedSubject = subject;
    body()->addWidget(exportNote(QStringLiteral("Opens your mail app with a client-ready summary. Use Share PDF if you want to attach "
                                               "the full report.")));
    body()->addSpacing(14);
    m_to = new BriskoTextField({.label = QStringLiteral("To"),
                                .hint = QStringLiteral("client@company.com"),
                                .onSubmitted = [this](const QString &) { send(); },
                                .autofocus = true,
                                .prefixIcon = QStringLiteral("mail")});
    text_limits::limit(m_to->editor(), cloud::limits::kMaxEmailList);
    body()->addWidget(m_to);
    body()->addSpacing(12);
    m_subject = new BriskoTextField({.label = QStringLiteral("Subject"), .initialValue = subject});
    text_limits::limit(m_subject->editor(), cloud::limits::kMaxEmailSubject);
    body()->addWidget(m_subject);
    body()->addSpacing(12);
    m_note = new BriskoTextField({.label = QStringLiteral("Personal note (optional)"),
                                  .hint = QStringLiteral("Short intro for the client…"),
                                  .maxLines = 3,
                                  .minLines = 3});
    text_limits::limit(m_note->editor(), cloud::limits::kMaxEmailNote);
    body()->addWidget(m_note);
    // The error and the notice start out empty, and refresh() hides a label whose text is empty.
    m_error = new DsText(QString(), [](const Theme &t) { return t.text.bodySmall.withColor(t.scheme.error); });
    m_error->setMaxLines(3);
    body()->addSpacing(10);
    body()->addWidget(m_error);
    m_notice = exportNote(QString());
    body()->addWidget(m_notice);
    m_cancel = addAction(QStringLiteral("Cancel"), false, [this] {
        // A send in progress cannot be cancelled from here. The button is disabled as well, and
        // this test covers a click that still gets through.
        if (m_busy || !isOpen())
            return;
        emit finished();
        close();
    });
    m_open = addAction(QStringLiteral("Open email"), true, [this] { send(); });
    // The busy label sits in the Open button, whose own text refresh() clears while the label
    // shows.
    m_opening = BriskoBusyLabel::inButton(m_open, QStringLiteral("Opening…"));
    // Must come last, since it uses the labels and buttons created above.
    refresh();
}

QCoro::Task<> ReportEmailDialog::show(QWidget *host, std::optional<QString> clientName, Report report, ReportExportServices services)
{
    QPointer<ReportEmailDialog> dialog = new ReportEmailDialog(std::move(clientName), std::move(report), std::move(services), host);
    dialog->openWith(dialog->toField()->editor());
    auto closed = signalOrGone(dialog.data(), &ModalOverlay::closed);
    co_await closed;
}

// Blanks alone in the address or the note do not count as edits. The subject is compared exactly,
// so even an added blank there does.
bool ReportEmailDialog::holdsEdits() const
{
    return !m_to->text().trimmed().isEmpty() || m_subject->text() != m_openedSubject || !m_note->text().trimmed().isEmpty();
}

// isHidden() reports the label's own hidden flag, so the answer does not depend on whether the
// dialog itself is on screen.
QString ReportEmailDialog::shownError() const
{
    return m_error->isHidden() ? QString() : m_error->text();
}

QString ReportEmailDialog::shownNotice() const
{
    return m_notice->isHidden() ? QString() : m_notice->text();
}

// Brings the labels and buttons in line with the two texts and m_busy. Call it after changing any
// of these; the relayout is needed because showing or hiding a label changes the height of the
// content.
void ReportEmailDialog::refresh()
{
    m_error->setVisible(!m_error->text().isEmpty());
    m_notice->setVisible(!m_notice->text().isEmpty());
    m_cancel->setEnabled(!m_busy);
    m_open->setEnabled(!m_busy);
    m_open->setText(m_busy ? QString() : QStringLiteral("Open email"));
    m_opening->setVisible(m_busy);
    relayout();
}

void ReportEmailDialog::send()
{
    if (m_busy || !isOpen())
        return;
    const QString to = m_to->text().trimmed();
    if (to.isEmpty() || !to.contains(QLatin1Char('@'))) {
        m_error->setText(QStringLiteral("Enter a valid client email address."));
        refresh();
        return;
    }
    // Set before runSend() starts, because that coroutine runs at once up to its first real wait
    // and clears the flag at its end. Setting it afterwards could leave the dialog busy for good.
    m_busy = true;
    m_error->setText(QString());
    m_notice->setText(QString());
    refresh();
    // The body is cut before it is percent-encoded, so the limit counts characters of text and an
    // escape such as %20 is never split.
    runSend(mailtoUrl(to, m_subject->text().trimmed(), limitBody(buildBody(m_report, m_note->text()))));
}

// The dialog stays open whatever came of it: an opener that started may still have shown no
// mail program, and what was typed is only here. The person closes it.
QCoro::Task<> ReportEmailDialog::runSend(QUrl url)
{
    // The dialog may be destroyed while the mail program is being opened, so no member is touched
    // after the wait until this pointer has been tested.
    QPointer self(this);
    safe_url::MailOpening opening = safe_url::MailOpening::NoOpener;
    QString failure;
    try {
        opening = co_await safe_url::openMail(std::move(url));
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    m_busy = false;
    // An exception is looked at first, because the opening value then still holds its initial
    // NoOpener and would give the wrong message.
    if (!failure.isEmpty())
        m_error->setText(QStringLiteral("Could not open email: ") + failure);
    else if (opening == safe_url::MailOpening::NoOpener)
        m_error->setText(QStringLiteral("Could not open your email client."));
    else if (opening == safe_url::MailOpening::NoMailProgram)
        m_error->setText(QStringLiteral("No mail program answered, so nothing was sent. Your note is still here."));
    else {
        m_notice->setText(QStringLiteral("Handed to your mail program: send it from there. If no message opened, nothing was sent."));
        // Nothing is left to cancel after the handover, so the button now reads Close. The Open
        // button is enabled again by refresh(), so the message can be opened once more.
        m_cancel->setText(QStringLiteral("Close"));
    }
    refresh();
}

// Builds the plain text in a fixed order: note, greeting, period, metrics, highlights, closing
// lines. A blank note, empty metrics or a lack of highlights drops that whole part, heading
// included.
QString ReportEmailDialog::buildBody(const Report &report, const QString &note)
{
    QString body;
    const auto line = [&body](const QString &text) { body += text + QLatin1Char('\n'); };
    if (!note.trimmed().isEmpty()) {
        line(note.trimmed());
        line(QString());
    }
    line(QStringLiteral("Hi,"));
    line(QString());
    line(QStringLiteral("Please find a summary of the ") + label(report.type).toLower() + QStringLiteral(" for ") + reportDay(report.periodStart)
         + QStringLiteral(" → ") + reportDay(report.periodEnd) + QStringLiteral(" below."));
    line(QString());
    if (!report.metrics.isEmpty()) {
        line(QStringLiteral("Key metrics:"));
        int shown = 0;
        // Takes at most 12 metrics, in the order the container yields them.
        for (auto it = report.metrics.cbegin(); it != report.metrics.cend() && shown < 12; ++it, ++shown)
            line(QStringLiteral("• ") + it.key() + QStringLiteral(": ") + report_fields::asText(it.value()));
        line(QString());
    }
    QStringList highlights;
    // The optimisations section is stripped before the lines are picked, so it cannot supply
    // highlights.
    for (const QString &raw : stripOptimisationsSection(report.content).split(QLatin1Char('\n'))) {
        const QString trimmed = raw.trimmed();
        // Headings and the rows of a table are no highlights.
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')) || trimmed.startsWith(QLatin1Char('|')))
            continue;
        highlights << trimmed;
        // Only kept lines count towards the 12; skipped headings, table rows and blank lines use
        // up none of them.
        if (highlights.size() == 12)
            break;
    }
    if (!highlights.isEmpty()) {
        line(QStringLiteral("Highlights:"));
        for (QString h : highlights) {
            // Bold marks go first, then one leading list mark: "- **CTR** up 12%" becomes "- CTR
            // up 12%" and is written as "• CTR up 12%".
            h.remove(QStringLiteral("**"));
            if (h.startsWith(QLatin1String("- ")) || h.startsWith(QLatin1String("* ")))
                h = h.mid(2);
            line(QStringLiteral("• ") + h);
        }
        line(QString());
    }
    line(QStringLiteral("I can also send the full PDF version of this report — just reply if useful."));
    line(QString());
    line(QStringLiteral("Thanks,"));
    return body;
}

// Bodies up to the limit come back unchanged. The size is counted in UTF-16 units, and the three
// units of the ending are added after the cut, so a shortened body can be up to three longer than
// kBodyLimit.
QString ReportEmailDialog::limitBody(const QString &body)
{
    if (body.size() <= kBodyLimit)
        return body;
    qsizetype cut = kBodyLimit;
    // Never between the two halves of a surrogate pair.
    if (body.at(cut - 1).isHighSurrogate())
        --cut;
    return body.left(cut) + QStringLiteral("\n\n…");
}

QUrl ReportEmailDialog::mailtoUrl(const QString &to, const QString &subject, const QString &body)
{
    // Percent-encoding every reserved character (and a blank as %20, never "+", which mail
    // programs keep) so that "&", "=" or "#" in the text cannot end a field.
    const QByteArray query = "subject=" + QUrl::toPercentEncoding(subject) + "&body=" + QUrl::toPercentEncoding(body);
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(to);
    // The query is already encoded and plain ASCII, so the Latin-1 conversion loses nothing, and
    // strict mode takes the escapes as they stand.
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return url;
}
