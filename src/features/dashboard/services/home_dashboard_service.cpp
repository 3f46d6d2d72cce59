/*
 * Reads and writes a project's shared dashboard layout in Firestore and fetches the dashboard's
 * figures through callable cloud functions. The layout arrives as a stream of snapshots, each
 * turned into a DashboardConfig before it is handed on, and is saved to the same field it is read
 * from. The three fetches build a request map, send it through call(), which sets the time-out and
 * checks the reply, and leave the reading to a model's fromMap.
 */
#include "src/features/dashboard/services/home_dashboard_service.h"

#include "src/core/firebase/firebase_services.h"
#include "src/core/firebase/http_functions_platform.h"

namespace {

const QString kProjects = QStringLiteral("projects");
const QString kDashboard = QStringLiteral("dashboard");

} // namespace

// Calling an empty std::function throws, so one is replaced here and m_now can be called without a
// check.
HomeDashboardService::HomeDashboardService(FirebaseServices &fb, Clock now)
    : m_fb(fb)
    , m_now(now ? std::move(now) : Clock([] { return QDateTime::currentDateTime(); }))
{
}

cloud::ListenerRegistration HomeDashboardService::watchConfig(const QString &projectId, ConfigHandler onData,
                                                              cloud::ErrorListener onError)
{
    // The handler moves into the lambda because snapshots keep arriving after this method has
    // returned; the lambda holds no pointer to the service.
    return m_fb.firestore().collection(kProjects).doc(projectId).addSnapshotListener(
        [onData = std::move(onData)](const cloud::DocumentSnapshot &snapshot) {
            const QVariantMap data = snapshot.exists() ? snapshot.data() : QVariantMap();
            onData(DashboardConfig::fromMap(data.value(kDashboard)));
        },
        std::move(onError));
}

QCoro::Task<> HomeDashboardService::saveConfig(QString projectId, DashboardConfig config)
{
    const QVariantMap fields{{kDashboard, config.toMap()}};
    const cloud::DocumentReference project = m_fb.firestore().collection(kProjects).doc(projectId);
    co_await project.update(fields);
}

QString HomeDashboardService::dateText(const QDate &date)
{
    return QStringLiteral("%1-%2-%3")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

QCoro::Task<HomeSeries> HomeDashboardService::fetchSeries(QString projectId, bool refresh)
{
    // The clock is read twice: `today` is the date when the request leaves, while fromMap gets the
    // time after the reply, which the 120-second time-out lets come much later.
    const QDateTime now = m_now();
    const QVariantMap request{{QStringLiteral("projectId"), projectId},
                              {QStringLiteral("refresh"), refresh},
                              {QStringLiteral("today"), dateText(now.date())}};
    const QVariantMap reply = co_await call(QStringLiteral("getHomeDashboard"), request);
    co_return HomeSeries::fromMap(reply, m_now());
}

QCoro::Task<CreativeFeed> HomeDashboardService::fetchCreatives(QString projectId, int days, bool refresh)
{
    const QVariantMap request{{QStringLiteral("projectId"), projectId},
                              {QStringLiteral("days"), days},
                              {QStringLiteral("refresh"), refresh}};
    const QVariantMap reply = co_await call(QStringLiteral("getHomeTopCreatives"), request);
    co_return CreativeFeed::fromMap(reply);
}

QCoro::Task<ChangeFeed> HomeDashboardService::fetchChanges(QString projectId, bool refresh)
{
    const QVariantMap request{{QStringLiteral("projectId"), projectId},
                              {QStringLiteral("days"), kChangeDays},
                              {QStringLiteral("refresh"), refresh}};
    const QVariantMap reply = co_await call(QStringLiteral("getHomeChangeHistory"), request);
    co_return ChangeFeed::fromMap(reply);
}

QCoro::Task<QVariantMap> HomeDashboardService::call(QString name, QVariantMap request)
{
    const HttpCallable callable = m_fb.functions().httpsCallable(name, CallableOptions{kCallTimeout});
    const QVariant reply = co_await callable.call(request);
    // Only an exact QVariantMap passes; a list, a string or an invalid value becomes an empty map,
    // so the fromMap readers must accept one.
    co_return reply.typeId() == QMetaType::QVariantMap ? reply.toMap() : QVariantMap();
}
