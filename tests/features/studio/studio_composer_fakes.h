/*
 * Lets composer tests run without real time or a server. FakeStudioTimers hands out timer handles
 * and fires their actions only inside advance(). FakeStudioBackend records a request, may park it
 * on a gate, then throws the failure or returns the answer the test has set. Its streams keep the
 * callbacks they are given, so a test delivers documents through emitJob() or by calling a stored
 * handler, and waitUntil() turns the event loop until the effect shows.
 */
#pragma once

// Stand-ins for the composer's tests: a clock moved by hand and a backend that answers as told.

#include "src/features/studio/composer/studio_composer_controller.h"
#include "src/features/studio/composer/studio_timer_source.h"
#include "src/features/studio/services/studio_service.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QObject>

#include <algorithm>
#include <exception>
#include <memory>

// Runs the event loop until `done` holds; false after the time-out.
inline bool waitUntil(const std::function<bool()> &done, int timeoutMs = 5000)
{
    QElapsedTimer clock;
    clock.start();
    // The condition is tested before the clock, so one that already holds returns true without
    // processing any event.
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Keeps the result of a task when it ends.
template <typename T>
QCoro::Task<> storeResult(QCoro::Task<T> task, std::optional<T> *result)
{
    *result = co_await std::move(task);
}

// Timers that fire only when the test moves the clock.
class FakeStudioTimers : public StudioTimerSource {
public:
    struct Entry {
        std::chrono::milliseconds interval;
        bool repeat;
        std::function<void()> fire;
        qint64 due;
        bool alive = true;
    };

    // The caller must keep the handle, since destroying it ends the timer. The list and the handle
    // share the entry, so a handle stays valid after advance() has swept the entry out of the
    // list.
    std::unique_ptr<StudioTimer> start(std::chrono::milliseconds interval, bool repeat,
                                       std::function<void()> fire) override
    {
        auto entry = std::make_shared<Entry>(Entry{interval, repeat, std::move(fire), now + interval.count()});
        entries.push_back(entry);
        return std::make_unique<Handle>(entry);
    }

    // Moves the clock by `ms`, firing every timer that falls due on the way, in time order.
    void advance(qint64 ms)
    {
        // With a repeating timer of 100 and a single one of 250, both started at 0, advance(300)
        // fires at 100, 200, 250 and 300. Timers due at the same moment fire in the order they
        // were started. The search begins anew after each firing because an action may start or
        // stop timers.
        const qint64 end = now + ms;
        for (;;) {
            std::shared_ptr<Entry> next;
            for (const auto &e : entries)
                if (e->alive && e->due <= end && (!next || e->due < next->due))
                    next = e;
            if (!next)
                break;
            // Set before the action runs, so a timer started by the action counts from this moment
            // and may still fire in the same advance().
            now = next->due;
            // Settled before the action too, so a single-shot timer already reads as inactive
            // inside its own action. A repeating timer needs an interval above zero, or its due
            // time never passes the end and the loop does not finish.
            if (next->repeat)
                next->due += next->interval.count();
            else
                next->alive = false;
            const std::function<void()> fire = next->fire; // the action may end its own timer
            fire();
        }
        now = end;
        entries.erase(std::remove_if(entries.begin(), entries.end(), [](const auto &e) { return !e->alive; }), entries.end());
    }

    int alive() const
    {
        // Stopped entries stay in the list until the next advance(), so they have to be left out
        // of the count.
        return int(std::count_if(entries.begin(), entries.end(), [](const auto &e) { return e->alive; }));
    }

    qint64 now = 0;
    std::vector<std::shared_ptr<Entry>> entries;

private:
    class Handle : public StudioTimer {
    public:
        explicit Handle(std::shared_ptr<Entry> entry) : m_entry(std::move(entry)) {}
        ~Handle() override { m_entry->alive = false; }
        void stop() override { m_entry->alive = false; }
        bool active() const override { return m_entry->alive; }

    private:
        std::shared_ptr<Entry> m_entry;
    };
};

// A held call connects to opened() when it starts waiting, so emitting it earlier releases
// nothing; one emission releases all calls waiting at that moment.
class StudioGate : public QObject {
    Q_OBJECT
signals:
    void opened();
};

// A backend whose answers the test sets; held calls wait for their gate.
class FakeStudioBackend : public ProjectStudioBackend {
public:
    FakeStudioBackend() : ProjectStudioBackend(QStringLiteral("p1"), QStringLiteral("o1")) {}

    // start: the run id to answer, or the failure to throw; held until startGate opens.
    QString startReply = QStringLiteral("run-1");
    std::exception_ptr startFailure;
    bool holdStart = false;
    StudioGate startGate;
    // Mutable, like the other records, because the overridden methods are const.
    mutable QList<StudioRunRequest> starts;

    mutable QStringList refreshes;
    std::exception_ptr refreshFailure;

    // reframe: answered with `prepared` (or `reframeFailure`), held while holdReframe.
    StudioPrepared prepared;
    std::exception_ptr reframeFailure;
    bool holdReframe = false;
    StudioGate reframeGate;
    struct Reframe {
        qint64 index;
        QString runId;
        StudioRatio ratio;
        std::optional<StudioFocus> focus;
        bool reset;
    };
    mutable QList<Reframe> reframes;

    std::exception_ptr compositeFailure;
    mutable int composites = 0;
    mutable QString compositeLayerKey;

    // The live run streams: the newest subscription per run id, until it is removed.
    struct Watch {
        QString runId;
        StudioService::Handler<std::optional<StudioJob>> onData;
        StudioService::ErrorHandler onError;
        bool live = true;
    };
    mutable std::vector<std::shared_ptr<Watch>> watches;
    // The project's runs stream: the newest subscription's callbacks.
    mutable StudioService::Handler<QList<StudioJob>> runsHandler;
    mutable StudioService::ErrorHandler runsError;
    mutable int runsLimit = 0;
    cloud::ListenerRegistration watchRuns(StudioService::Handler<QList<StudioJob>> onData, StudioService::ErrorHandler onError,
                                          int limit = 60) const override
    {
        // Only the latest subscription is kept, and ending its registration does nothing: the
        // handler can still be called afterwards, unlike a watchJob() one.
        runsHandler = std::move(onData);
        runsError = std::move(onError);
        runsLimit = limit;
        return cloud::ListenerRegistration([] {});
    }
    mutable StudioService::Handler<StudioBrandKit> brandKitHandler;
    mutable StudioService::ErrorHandler brandKitError;

    cloud::ListenerRegistration watchJob(const QString &runId, StudioService::Handler<std::optional<StudioJob>> onData,
                                         StudioService::ErrorHandler onError) const override
    {
        // The registration marks the watch as ended but leaves it in the list, so watches also
        // tells how many subscriptions were ever made.
        auto watch = std::make_shared<Watch>(Watch{runId, std::move(onData), std::move(onError)});
        watches.push_back(watch);
        return cloud::ListenerRegistration([watch] { watch->live = false; });
    }
    cloud::ListenerRegistration watchBrandKit(StudioService::Handler<StudioBrandKit> onData,
                                              StudioService::ErrorHandler onError) const override
    {
        brandKitHandler = std::move(onData);
        brandKitError = std::move(onError);
        return cloud::ListenerRegistration([] {});
    }

    // Delivers a run document to every live subscription of its run.
    void emitJob(const StudioJob &job) const
    {
        // Works on a copy, because a handler may call watchJob(), and growing the list would
        // invalidate the loop. A watch added during delivery misses this job; one ended by an
        // earlier handler is skipped, as live is read at its turn.
        const auto current = watches;
        for (const auto &w : current)
            if (w->live && w->runId == job.id)
                w->onData(job);
    }
    int liveWatches() const
    {
        return int(std::count_if(watches.begin(), watches.end(), [](const auto &w) { return w->live; }));
    }

    QCoro::Task<QString> start(StudioRunRequest request) const override
    {
        // Recorded before the wait, so a test can see the request while it is held. Failure and
        // reply are read after the gate opens and can therefore still be changed until then.
        starts << request;
        if (holdStart)
            co_await qCoro(&const_cast<StudioGate &>(startGate), &StudioGate::opened);
        if (startFailure)
            std::rethrow_exception(startFailure);
        co_return startReply;
    }
    QCoro::Task<QVariantMap> refresh(QString runId) const override
    {
        refreshes << runId;
        if (refreshFailure)
            std::rethrow_exception(refreshFailure);
        co_return QVariantMap();
    }
    QCoro::Task<StudioPrepared> reframe(qint64 outputIndex, QString runId, StudioRatio ratio,
                                        std::optional<StudioFocus> focus, bool reset) const override
    {
        reframes << Reframe{outputIndex, runId, ratio, focus, reset};
        if (holdReframe)
            co_await qCoro(&const_cast<StudioGate &>(reframeGate), &StudioGate::opened);
        if (reframeFailure)
            std::rethrow_exception(reframeFailure);
        co_return prepared;
    }
    QCoro::Task<QString> saveComposite(QString, qint64, QByteArray, QString, QString layerKey) const override
    {
        // Counted before the failure is thrown, so failed attempts are included.
        ++composites;
        compositeLayerKey = layerKey;
        if (compositeFailure)
            std::rethrow_exception(compositeFailure);
        co_return QStringLiteral("https://example.com/composite.jpg");
    }
};

// A run document as the hosted service writes it.
inline StudioJob studioRun(const QString &id, const QString &status, const QList<QPair<QString, QString>> &outputs = {})
{
    QVariantList list;
    for (int i = 0; i < outputs.size(); ++i) {
        // The second string of a pair depends on the status: for a succeeded output it is the
        // content type, image/jpeg if empty; for another status it is the error text, left out if
        // empty. A succeeded "video/mp4" output still gets an address ending in .jpg.
        QVariantMap o{{QStringLiteral("index"), i}, {QStringLiteral("status"), outputs[i].first}};
        if (outputs[i].first == QLatin1String("succeeded")) {
            o.insert(QStringLiteral("url"), QStringLiteral("https://example.com/%1.jpg").arg(i));
            o.insert(QStringLiteral("contentType"), outputs[i].second.isEmpty() ? QStringLiteral("image/jpeg") : outputs[i].second);
        } else if (!outputs[i].second.isEmpty()) {
            o.insert(QStringLiteral("error"), outputs[i].second);
        }
        list << o;
    }
    return StudioJob::fromMap(id, {{QStringLiteral("status"), status}, {QStringLiteral("outputs"), list}});
}
