#include "src/features/reports/services/report_service.h"

#include "src/core/async/read_pool.h"
#include "src/core/firebase/firebase_services.h"
#include "src/core/firebase/http_functions_platform.h"
#include "src/features/reports/models/report_fields.h"

#include "cloud/auth.h"
#include "cloud/field_value.h"
#include "cloud/parallel_map.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <memory>
#include <mutex>

namespace {

const QString kContent = QStringLiteral("content");
const QString kMetrics = QStringLiteral("metrics");
const QString kOriginalContent = QStringLiteral("originalContent");
const QString kOriginalMetrics = QStringLiteral("originalMetrics");

std::optional<QString> signedInUid(FirebaseServices &fb)
{
    const std::optional<cloud::User> user = fb.auth().currentUser();
    return user ? std::optional<QString>(user->uid) : std::nullopt;
}

// One empty list, later on the event loop, as a listener would deliver it.
cloud::ListenerRegistration emptyOnce(std::function<void()> deliver)
{
    auto alive = std::make_shared<bool>(true);
    QTimer::singleShot(0, [alive, deliver = std::move(deliver)] {
        if (*alive)
            deliver();
    });
    return cloud::ListenerRegistration([alive] { *alive = false; });
}

// A list stream that keeps the store's reading and the reports' decoding off the UI thread: a
// project's first query reads every stored report (a thousand take longer than a frame), and
// each later snapshot would be decoded whole again. The listener is added on a worker, each
// snapshot is read into reports on a worker, and the lists reach `onData` on the UI thread in the
// order of their snapshots; one overtaken by a newer list is dropped.
struct ReportsStream {
    std::mutex lock;
    bool alive = true;                     // under `lock`
    cloud::ListenerRegistration listening; // under `lock`; set once the worker has added it
    quint64 received = 0;                  // UI thread only: snapshots heard of
    quint64 delivered = 0;                 // UI thread only: the newest snapshot handed on

    bool isAlive()
    {
        std::lock_guard held(lock);
        return alive;
    }
};

cloud::ListenerRegistration listenOnWorker(cloud::Query query, ReportService::ReportsHandler onData, ReportService::ErrorHandler onError)
{
    auto stream = std::make_shared<ReportsStream>();
    QObject *ui = QCoreApplication::instance();
    const auto fail = [stream, onError](const cloud::Error &error) {
        if (!stream->isAlive())
            return;
        if (onError)
            onError(error);
    };
    // Runs on the UI thread, where the store delivers its snapshots.
    auto onSnapshot = [stream, ui, onData = std::move(onData)](const cloud::QuerySnapshot &snapshot) {
        if (!stream->isAlive())
            return;
        const quint64 number = ++stream->received;
        QtConcurrent::run(&readPool(), [docs = snapshot.docs()] { return ReportService::readReports(docs); })
            .then(ui, [stream, number, onData](const QList<Report> &reports) {
                if (!stream->isAlive() || number <= stream->delivered)
                    return;
                stream->delivered = number;
                onData(reports);
            });
    };
    QtConcurrent::run(&readPool(), [stream, query = std::move(query), onSnapshot = std::move(onSnapshot), fail]() -> std::optional<cloud::Error> {
        if (!stream->isAlive())
            return std::nullopt;
        try {
            cloud::ListenerRegistration listening = query.addSnapshotListener(onSnapshot, fail);
            std::lock_guard held(stream->lock);
            if (stream->alive)
                stream->listening = std::move(listening);
            // Otherwise the stream was stopped meanwhile: `listening` stops as it goes.
        } catch (const cloud::Error &error) {
            return error;
        }
        return std::nullopt;
    }).then(ui, [fail](const std::optional<cloud::Error> &error) {
        if (error)
            fail(*error);
    });
    return cloud::ListenerRegistration([stream] {
        cloud::ListenerRegistration listening;
        {
            std::lock_guard held(stream->lock);
            stream->alive = false;
            listening = std::move(stream->listening);
        }
        // Removed here, not on a worker: the store may be closed right after the stream stops,
        // and a listener removed later would reach a store that has gone.
        listening.remove();
    });
}

} // namespace

QString ReportService::isoDateTime(const QDateTime &dateTime)
{
    QString text = dateTime.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    if (dateTime.timeSpec() == Qt::UTC)
        text += QLatin1Char('Z');
    return text;
}

QVariantMap ReportService::generateRequest(const QString &projectId, ReportType type, const QDateTime &periodStart,
                                           const QDateTime &periodEnd, const ReportScope &scope)
{
    ReportScope sent = scope;
    // Keywords narrow Google's search campaigns only; a scope without Google sends none.
    if (!sent.platforms.isEmpty() && !sent.platforms.contains(QStringLiteral("google")))
        sent.keywords.clear();
    return {{QStringLiteral("projectId"), projectId},
            {QStringLiteral("type"), toWire(type)},
            {QStringLiteral("periodStart"), isoDateTime(periodStart)},
            {QStringLiteral("periodEnd"), isoDateTime(periodEnd)},
            {QStringLiteral("scope"), sent.toMap()}};
}

QCoro::Task<ReportGenerateResult> ReportService::generate(QString projectId, ReportType type, QDateTime periodStart,
                                                          QDateTime periodEnd, ReportScope scope)
{
    const QVariantMap data = generateRequest(projectId, type, periodStart, periodEnd, scope);
    const std::chrono::milliseconds timeout = kGenerateTimeout;
    const QVariant reply = co_await callFunction(QStringLiteral("generateReport"), data, timeout);
    const QVariantMap map = reply.typeId() == QMetaType::QVariantMap ? reply.toMap() : QVariantMap();
    ReportGenerateResult result;
    result.reportId = report_fields::asText(map.value(QStringLiteral("reportId")));
    const QVariant suggested = map.value(QStringLiteral("knowledgeSuggested"));
    if (report_fields::isNumber(suggested))
        result.knowledgeSuggested = int(suggested.toDouble());
    co_return result;
}

QCoro::Task<QString> ReportService::decideAction(QString actionId, bool approve, QString projectId, QString reportId)
{
    const QVariantMap data{{QStringLiteral("projectId"), projectId},
                           {QStringLiteral("reportId"), reportId},
                           {QStringLiteral("actionId"), actionId},
                           {QStringLiteral("decision"), approve ? QStringLiteral("approve") : QStringLiteral("reject")}};
    const std::chrono::milliseconds timeout = std::chrono::seconds(60);
    const QVariant reply = co_await callFunction(QStringLiteral("executeReportAction"), data, timeout);
    const QVariantMap map = reply.typeId() == QMetaType::QVariantMap ? reply.toMap() : QVariantMap();
    const QVariant status = map.value(QStringLiteral("status"));
    co_return report_fields::isAbsent(status) ? QStringLiteral("unknown") : report_fields::asText(status);
}

QCoro::Task<> ReportService::saveEdits(QString content, QVariantMap metrics, QString projectId, QString reportId)
{
    const cloud::DocumentReference ref = m_fb.reports(projectId).doc(reportId);
    const std::optional<QString> uid = signedInUid(m_fb);
    const auto body = [ref, content, metrics, uid](cloud::Transaction &t) {
        // Run again from here whenever the report changed meanwhile: only the first edit keeps
        // the AI version, also under concurrent edits.
        const cloud::DocumentSnapshot snapshot = t.get(ref);
        if (!snapshot.exists())
            throw ReportEditError(QStringLiteral("Report no longer exists."));
        const QVariantMap stored = snapshot.data();
        QVariantMap update{{kContent, content},
                           {kMetrics, metrics},
                           {QStringLiteral("manuallyEdited"), true},
                           {QStringLiteral("editedAt"), cloud::FieldValue::serverTimestamp()}};
        if (uid)
            update.insert(QStringLiteral("editedByUid"), *uid);
        if (report_fields::isAbsent(stored.value(kOriginalContent))) {
            const QVariant aiContent = stored.value(kContent);
            update.insert(kOriginalContent, aiContent.typeId() == QMetaType::QString ? aiContent.toString() : QString());
        }
        if (report_fields::isAbsent(stored.value(kOriginalMetrics))) {
            const QVariant aiMetrics = stored.value(kMetrics);
            update.insert(kOriginalMetrics, report_fields::isMap(aiMetrics) ? aiMetrics.toMap() : QVariantMap());
        }
        t.update(ref, update);
    };
    QCoro::Task<> task = m_fb.firestore().runTransaction(body);
    co_await std::move(task);
}

QCoro::Task<> ReportService::restoreOriginal(QString projectId, QString reportId)
{
    const cloud::DocumentReference ref = m_fb.reports(projectId).doc(reportId);
    const auto body = [ref](cloud::Transaction &t) {
        const cloud::DocumentSnapshot snapshot = t.get(ref);
        if (!snapshot.exists())
            throw ReportEditError(QStringLiteral("Report no longer exists."));
        const QVariant content = snapshot.data().value(kOriginalContent);
        const QVariant metrics = snapshot.data().value(kOriginalMetrics);
        const bool hasContent = content.typeId() == QMetaType::QString;
        if (!hasContent && report_fields::isAbsent(metrics))
            throw ReportEditError(QStringLiteral("No original AI version to restore."));
        QVariantMap update{{QStringLiteral("manuallyEdited"), false},
                           {QStringLiteral("editedAt"), cloud::FieldValue::deleteField()},
                           {QStringLiteral("editedByUid"), cloud::FieldValue::deleteField()}};
        if (hasContent)
            update.insert(kContent, content.toString());
        if (report_fields::isMap(metrics))
            update.insert(kMetrics, metrics.toMap());
        t.update(ref, update);
    };
    QCoro::Task<> task = m_fb.firestore().runTransaction(body);
    co_await std::move(task);
}

QCoro::Task<> ReportService::deleteReport(QString projectId, QString reportId)
{
    // "Permanently removed" includes the actions proposed inside the report.
    co_await m_fb.reports(projectId).doc(reportId).removeRecursive();
}

namespace {

void readInto(QList<Report> &reports, const QList<cloud::DocumentSnapshot> &docs, qsizetype from, qsizetype to, const QDateTime &now)
{
    for (qsizetype i = from; i < to; ++i) {
        const cloud::DocumentSnapshot &doc = docs.at(i);
        try {
            reports << Report::fromMap(doc.id(), doc.data(), now);
        } catch (const ReportReadError &e) {
            // One mistyped document must not empty the whole list.
            qWarning().noquote() << "[reports] skipped the unreadable report" << doc.id() << "-" << e.what();
        }
    }
}

} // namespace

QList<Report> ReportService::readReports(const QList<cloud::DocumentSnapshot> &docs)
{
    const QDateTime now = QDateTime::currentDateTime();
    // A report with its metrics pack takes a fraction of a millisecond to read: a few dozen are
    // read at once, a long list in runs of them on the pool's threads, this one included, and
    // joined in the order of the documents.
    constexpr qsizetype kRun = 48;
    QList<Report> reports;
    if (docs.size() <= 2 * kRun) {
        reports.reserve(docs.size());
        readInto(reports, docs, 0, docs.size(), now);
        return reports;
    }
    QList<qsizetype> starts;
    for (qsizetype from = 0; from < docs.size(); from += kRun)
        starts << from;
    QList<QList<Report>> runs = mapInParallel(starts, [&docs, &now](qsizetype from) {
        QList<Report> run;
        run.reserve(kRun);
        readInto(run, docs, from, std::min(from + kRun, docs.size()), now);
        return run;
    });
    reports.reserve(docs.size());
    for (QList<Report> &run : runs) {
        for (Report &report : run)
            reports.append(std::move(report));
    }
    return reports;
}

cloud::ListenerRegistration ReportService::watchReports(const QString &projectId, ReportsHandler onData, ErrorHandler onError)
{
    const std::optional<QString> uid = signedInUid(m_fb);
    if (!uid)
        return emptyOnce([onData] { onData({}); });
    const cloud::Query query = m_fb.reports(projectId)
        .where(QStringLiteral("createdByUserId"), *uid)
        .orderBy(QStringLiteral("generatedAt"), true);
    return listenOnWorker(query, std::move(onData), std::move(onError));
}

cloud::ListenerRegistration ReportService::watchReport(const QString &projectId, const QString &reportId, ReportHandler onData,
                                                       ErrorHandler onError)
{
    return m_fb.reports(projectId).doc(reportId).addSnapshotListener(
        [onData, onError](const cloud::DocumentSnapshot &snapshot) {
            if (!snapshot.exists()) {
                onData(std::nullopt);
                return;
            }
            std::optional<Report> report;
            try {
                report = Report::fromDoc(snapshot);
            } catch (const ReportReadError &e) {
                if (onError)
                    onError(cloud::Error(QStringLiteral("data-loss"), QString::fromUtf8(e.what())));
                return;
            }
            onData(report);
        },
        onError);
}

cloud::ListenerRegistration ReportService::watchActions(const QString &projectId, const QString &reportId, ActionsHandler onData,
                                                        ErrorHandler onError)
{
    return m_fb.reports(projectId).doc(reportId).collection(QStringLiteral("actions")).addSnapshotListener(
        [onData = std::move(onData)](const cloud::QuerySnapshot &snapshot) {
            QList<AgentAction> actions;
            for (const cloud::DocumentSnapshot &doc : snapshot.docs())
                actions << AgentAction::fromDoc(doc);
            std::stable_sort(actions.begin(), actions.end(),
                             [](const AgentAction &a, const AgentAction &b) { return a.createdAtMs < b.createdAtMs; });
            onData(actions);
        },
        std::move(onError));
}

QCoro::Task<QVariant> ReportService::callFunction(QString name, QVariantMap data, std::chrono::milliseconds timeout)
{
    CallableOptions options;
    options.timeout = timeout;
    const HttpCallable callable = m_fb.functions().httpsCallable(name, options);
    co_return co_await callable.call(data);
}
