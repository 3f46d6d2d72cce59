#pragma once

#include "src/features/studio/models/studio_records.h"

#include "cloud/firestore.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>

class FirebaseServices;

// The failure of a studio call; `message` is the sentence the user reads, unchanged.
class StudioServiceException : public std::exception {
public:
    explicit StudioServiceException(QString message, QString code = {});
    const QString &message() const { return m_message; }
    // The server failure's code when there was one ("deadline-exceeded", ...); for the log.
    const QString &code() const { return m_code; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_message;
    QString m_code;
    QByteArray m_what;
};

// The use of an output in a published ad, for "recordStudioUsage".
struct StudioUsageReport {
    QString runId;
    qint64 outputIndex = 0;
    QString platform;
    std::optional<QString> campaignId;
    std::optional<QString> campaignName;
    QString adSetId;
    QString adName;
    std::optional<QString> adId;
    QString ratio; // aspect label
    bool withCopy = false;
};

// The studio's stateless client of the back end: its server functions (each with a 90-second
// time-out, every server failure a StudioServiceException) and live streams of `studio_jobs`,
// `studio_assets` and `studio_brand_kits`.
class StudioService {
public:
    template <typename T>
    using Handler = std::function<void(const T &)>;
    using ErrorHandler = std::function<void(const cloud::Error &)>;

    static constexpr std::chrono::milliseconds kCallTimeout = std::chrono::seconds(90);

    explicit StudioService(FirebaseServices &fb) : m_fb(fb) {}

    // The project's runs, newest first, at most `limit`. A run document that does not read is
    // skipped (and logged), so one bad run never empties the list.
    [[nodiscard]] cloud::ListenerRegistration watchRuns(const QString &organisationId, const QString &projectId,
                                                        Handler<QList<StudioJob>> onData, ErrorHandler onError,
                                                        int limit = 60);
    // One run; none while the document does not exist. A run that does not read is an error.
    [[nodiscard]] cloud::ListenerRegistration watchJob(const QString &runId, Handler<std::optional<StudioJob>> onData,
                                                       ErrorHandler onError);
    // The project's 200 newest assets by "createdAt", an asset without one counting as the epoch
    // (listed after every dated one); assets that do not read are skipped.
    [[nodiscard]] cloud::ListenerRegistration watchAssets(const QString &organisationId, const QString &projectId,
                                                          Handler<QList<StudioAsset>> onData, ErrorHandler onError);
    // The project's brand kit; the empty kit while there is none.
    [[nodiscard]] cloud::ListenerRegistration watchBrandKit(const QString &projectId, Handler<StudioBrandKit> onData,
                                                            ErrorHandler onError);

    QCoro::Task<QString> startGeneration(QString projectId, StudioRunRequest request);
    QCoro::Task<QVariantMap> refresh(QString runId);
    QCoro::Task<> deleteRun(QString runId);
    // The composite's address, empty when the server gave none. A time-out says the save is not
    // confirmed: the server may still finish it.
    QCoro::Task<QString> saveComposite(QString runId, qint64 outputIndex, QByteArray jpeg, QString headline,
                                       QString layerKey, std::optional<QString> ratio = {});
    QCoro::Task<StudioPrepared> prepareCreative(qint64 outputIndex, QString runId, QString ratio,
                                                std::optional<StudioFocus> focus = {}, bool reset = false);
    QCoro::Task<StudioAsset> importAsset(QString kind, QString label, QString projectId, QString source, QString url);
    QCoro::Task<StudioAsset> uploadAsset(QByteArray bytes, QString fileName, QString kind, QString projectId);
    QCoro::Task<StudioBrandKit> saveBrandKit(QStringList colours, std::optional<QString> logoAssetId, QString projectId);
    QCoro::Task<StudioShopifyCatalog> shopifyProducts(QString projectId);
    // A refusal of the server is swallowed: the use simply goes unrecorded.
    QCoro::Task<> recordUsage(StudioUsageReport usage);

    // The server function through the callable transport; every server failure becomes a
    // StudioServiceException with the user's sentence.
    QCoro::Task<QVariantMap> _call(QString function, QVariantMap request);

    static const QString &unavailableSentence();
    static const QString &compositeNotConfirmedSentence();

private:
    FirebaseServices &m_fb;
};

// The studio service bound to one project of one organisation. Its calls are virtual so that
// tests can stand in for the server.
class ProjectStudioBackend {
public:
    ProjectStudioBackend(StudioService &service, QString projectId, QString organisationId)
        : m_service(&service), m_projectId(std::move(projectId)), m_organisationId(std::move(organisationId)) {}
    virtual ~ProjectStudioBackend() = default;
    ProjectStudioBackend(const ProjectStudioBackend &) = delete;
    ProjectStudioBackend &operator=(const ProjectStudioBackend &) = delete;

    StudioService &service() const { return *m_service; }
    const QString &projectId() const { return m_projectId; }
    const QString &organisationId() const { return m_organisationId; }

    [[nodiscard]] virtual cloud::ListenerRegistration watchRuns(StudioService::Handler<QList<StudioJob>> onData,
                                                                StudioService::ErrorHandler onError, int limit = 60) const
    {
        return m_service->watchRuns(m_organisationId, m_projectId, std::move(onData), std::move(onError), limit);
    }
    [[nodiscard]] virtual cloud::ListenerRegistration watchJob(const QString &runId,
                                                               StudioService::Handler<std::optional<StudioJob>> onData,
                                                               StudioService::ErrorHandler onError) const
    {
        return m_service->watchJob(runId, std::move(onData), std::move(onError));
    }
    [[nodiscard]] virtual cloud::ListenerRegistration watchBrandKit(StudioService::Handler<StudioBrandKit> onData,
                                                                    StudioService::ErrorHandler onError) const
    {
        return m_service->watchBrandKit(m_projectId, std::move(onData), std::move(onError));
    }
    virtual QCoro::Task<QVariantMap> refresh(QString runId) const { return m_service->refresh(std::move(runId)); }
    virtual QCoro::Task<QString> start(StudioRunRequest request) const
    {
        return m_service->startGeneration(m_projectId, std::move(request));
    }
    virtual QCoro::Task<QString> saveComposite(QString runId, qint64 outputIndex, QByteArray jpeg, QString headline,
                                               QString layerKey) const
    {
        return m_service->saveComposite(std::move(runId), outputIndex, std::move(jpeg), std::move(headline), std::move(layerKey));
    }
    virtual QCoro::Task<> deleteRun(QString runId) const { return m_service->deleteRun(std::move(runId)); }
    virtual QCoro::Task<StudioPrepared> reframe(qint64 outputIndex, QString runId, StudioRatio ratio,
                                                std::optional<StudioFocus> focus = {}, bool reset = false) const
    {
        return m_service->prepareCreative(outputIndex, std::move(runId), aspectLabel(ratio), focus, reset);
    }

protected:
    // For a stand-in that answers every call itself; service() must not be used then.
    ProjectStudioBackend(QString projectId, QString organisationId)
        : m_projectId(std::move(projectId)), m_organisationId(std::move(organisationId)) {}

private:
    StudioService *m_service = nullptr;
    QString m_projectId;
    QString m_organisationId;
};
