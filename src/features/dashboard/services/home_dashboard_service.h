#pragma once

#include "src/features/dashboard/models/dash_feeds.h"
#include "src/features/dashboard/models/dashboard_config.h"
#include "src/features/dashboard/models/home_series.h"

#include "cloud/firestore.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <functional>

class FirebaseServices;

// The home dashboard's one way to the back end: the project's shared layout (the `dashboard`
// field of its document) and the three figures functions "getHomeDashboard",
// "getHomeTopCreatives" and "getHomeChangeHistory". Holds nothing but its handle and clock;
// lives for the whole process. Failures of the calls and of the save reach the caller unchanged.
// The operations are virtual so that controllers can be exercised against a fake.
class HomeDashboardService {
public:
    using Clock = std::function<QDateTime()>;
    using ConfigHandler = std::function<void(const DashboardConfig &)>;

    static constexpr std::chrono::seconds kCallTimeout{120};
    static constexpr int kChangeDays = 30;

    // `now` dates the `today` of the series request (the system clock when empty).
    explicit HomeDashboardService(FirebaseServices &fb, Clock now = {});
    virtual ~HomeDashboardService() = default;

    // One layout per snapshot of projects/{projectId}; a missing document or field, or a
    // malformed one, gives the default layout. Errors of the stream reach `onError`.
    [[nodiscard]] virtual cloud::ListenerRegistration watchConfig(const QString &projectId, ConfigHandler onData,
                                                                  cloud::ErrorListener onError);
    // Replaces the whole `dashboard` field, as an update: fails when the document is missing.
    virtual QCoro::Task<> saveConfig(QString projectId, DashboardConfig config);

    // "getHomeDashboard" with `today`, the device's local date at the call.
    virtual QCoro::Task<HomeSeries> fetchSeries(QString projectId, bool refresh = false);
    // "getHomeTopCreatives" for the dashboard range (7, 30 or 90 days).
    virtual QCoro::Task<CreativeFeed> fetchCreatives(QString projectId, int days, bool refresh = false);
    // "getHomeChangeHistory" over the last 30 days.
    virtual QCoro::Task<ChangeFeed> fetchChanges(QString projectId, bool refresh = false);

    // "2026-03-05".
    static QString dateText(const QDate &date);

protected:
    // Calls the function with the dashboard's time-out; a reply that is not a map reads empty.
    virtual QCoro::Task<QVariantMap> call(QString name, QVariantMap request);

private:
    FirebaseServices &m_fb;
    Clock m_now;
};
