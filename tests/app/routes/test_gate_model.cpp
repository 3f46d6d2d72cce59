/*
 * Drives a GateModel through sign-in and organisation changes without a server. Streams stands in
 * for the two watches and keeps the callbacks the gate hands over, so a test plays the server by
 * calling onUser, onOrganisations or onError. The gate changes its page at once, but passes the
 * stage to the ShellController only when the event loop runs, so tests check the page directly and
 * call endOfFrame() before expecting a new stage. Other tests cover retries after errors, late
 * callbacks and destruction with a report still waiting.
 */
#include "src/app/routes/gate_model.h"
#include "src/app/shell/shell_controller.h"

#include <QSignalSpy>
#include <QTest>

namespace {

Organisation org(const QString &id, const QString &name)
{
    Organisation o;
    o.id = id;
    o.name = name;
    return o;
}

cloud::User user(const QString &uid)
{
    cloud::User u;
    u.uid = uid;
    u.email = uid + QStringLiteral("@example.com");
    return u;
}

// Streams the test drives by hand. Each subscription is counted; a stopped one is forgotten.
struct Streams {
    GateModel::UserCallback onUser;
    GateModel::OrganisationsCallback onOrganisations;
    cloud::ErrorListener onError;
    // Grows with each subscription and is never cleared, so its size is the total ever opened,
    // while active counts those open now.
    QStringList subscribedFor;
    int active = 0;

    GateModel::WatchAuth watchAuth()
    {
        return [this](GateModel::UserCallback cb) {
            onUser = std::move(cb);
            // Stopping the auth watch does nothing here; only organisation subscriptions are
            // counted.
            return cloud::ListenerRegistration([] {});
        };
    }
    GateModel::WatchOrganisations watchOrganisations()
    {
        return [this](QString uid, GateModel::OrganisationsCallback data, cloud::ErrorListener error) {
            subscribedFor << uid;
            // A new subscription overwrites the callbacks of the one before. A test that wants to
            // call an old one has to copy it first.
            onOrganisations = std::move(data);
            onError = std::move(error);
            ++active;
            return cloud::ListenerRegistration([this] { --active; });
        };
    }
};

// Member order matters: the gate is built from the shell and the streams, so they come first. They
// are also destroyed after it, which keeps the counter alive for a registration that is stopped
// late.
struct Fixture {
    ShellController shell;
    Streams streams;
    GateModel gate{shell, streams.watchAuth(), streams.watchOrganisations()};
    QList<std::optional<QString>> analyticsUsers;
    Fixture()
    {
        gate.setAnalyticsUser([this](const std::optional<QString> &id) { analyticsUsers << id; });
        // The first pause is 10 ms and the longest 40 ms, short enough for the tests to wait
        // through real retries.
        gate.setRetryDelays(10, 40);
        // Comes last, so the analytics callback and the delays are in place before the first user
        // is reported.
        gate.start();
    }
    // Stage reports land at the end of the event-loop turn.
    void endOfFrame() { QCoreApplication::processEvents(); }
};

} // namespace

class TestGateModel : public QObject {
    Q_OBJECT
private slots:
    void stagesFollowSignInAndOrganisations()
    {
        Fixture f;
        QCOMPARE(f.gate.page(), GatePage::splash);
        f.endOfFrame();
        QCOMPARE(f.shell.stage(), ShellStage::booting);

        f.streams.onUser(std::nullopt);
        QCOMPARE(f.gate.page(), GatePage::login);
        QCOMPARE(f.shell.stage(), ShellStage::booting); // not while building
        f.endOfFrame();
        QCOMPARE(f.shell.stage(), ShellStage::signedOut);

        f.streams.onUser(user(QStringLiteral("u1")));
        QCOMPARE(f.gate.page(), GatePage::splash);
        QCOMPARE(f.streams.subscribedFor, QStringList{"u1"});
        // An empty list is an answer, unlike no list yet: it moves the gate from the splash to the
        // create page.
        f.streams.onOrganisations({});
        f.endOfFrame();
        QCOMPARE(f.gate.page(), GatePage::createOrganisation);
        QCOMPARE(f.shell.stage(), ShellStage::needsOrganisation);

        QSignalSpy listChanges(&f.gate, &GateModel::organisationsChanged);
        f.streams.onOrganisations({org(QStringLiteral("o1"), QStringLiteral("Acme Agency"))});
        f.endOfFrame();
        QCOMPARE(f.gate.page(), GatePage::shell);
        QCOMPARE(f.shell.stage(), ShellStage::ready);
        f.streams.onOrganisations({org(QStringLiteral("o1"), QStringLiteral("Acme")), org(QStringLiteral("o2"), QStringLiteral("Beta"))});
        // Two lists have arrived since the spy was attached, yet one signal is expected. The
        // second list came with the shell already shown, renaming o1 and adding o2.
        QCOMPARE(listChanges.size(), 1);
        QCOMPARE(f.gate.organisations().size(), 2);

        QSignalSpy signedOut(&f.gate, &GateModel::signedOut);
        f.streams.onUser(std::nullopt);
        QCOMPARE(f.streams.active, 0);
        QCOMPARE(signedOut.size(), 1);
        f.endOfFrame();
        QCOMPARE(f.shell.stage(), ShellStage::signedOut);
        // The first entry is the signed-out report at the start, so analytics hears of a missing
        // user as well as of u1.
        QCOMPARE(f.analyticsUsers,
                 (QList<std::optional<QString>>{std::nullopt, QStringLiteral("u1"), std::nullopt}));
    }

    void sameUserAgainKeepsTheSubscription()
    {
        Fixture f;
        f.streams.onUser(user(QStringLiteral("u1")));
        f.streams.onOrganisations({org(QStringLiteral("o1"), QStringLiteral("Acme"))});
        f.streams.onUser(user(QStringLiteral("u1")));
        QCOMPARE(f.streams.subscribedFor.size(), 1);
        QCOMPARE(f.gate.page(), GatePage::shell);

        // Another user starts from the splash with a subscription of their own.
        f.streams.onUser(user(QStringLiteral("u2")));
        QCOMPARE(f.gate.page(), GatePage::splash);
        QCOMPARE(f.streams.subscribedFor, (QStringList{"u1", "u2"}));
        // Two subscriptions were opened in all, so one still active means that u1's was stopped.
        QCOMPARE(f.streams.active, 1);
    }

    // A failed organisations stream must not send a member to the create screen: what was shown
    // stays, and the stream is subscribed again after 10, 20, 40, 40 ms.
    void organisationsErrorRetriesWithBackOff()
    {
        Fixture f;
        f.streams.onUser(user(QStringLiteral("u1")));
        f.streams.onError(cloud::Error(QStringLiteral("unavailable"), QStringLiteral("offline")));
        QCOMPARE(f.gate.page(), GatePage::splash);
        QCOMPARE(f.gate.pendingRetryMs(), std::optional<int>(10));
        // Waits in a running event loop, which the retry timer needs in order to fire.
        QTRY_COMPARE(f.streams.subscribedFor.size(), 2);
        f.streams.onError(cloud::Error(QStringLiteral("unavailable"), QStringLiteral("offline")));
        QCOMPARE(f.gate.pendingRetryMs(), std::optional<int>(20));
        QTRY_COMPARE(f.streams.subscribedFor.size(), 3);
        f.streams.onError(cloud::Error(QStringLiteral("unavailable"), QStringLiteral("offline")));
        QTRY_COMPARE(f.streams.subscribedFor.size(), 4);
        f.streams.onError(cloud::Error(QStringLiteral("unavailable"), QStringLiteral("offline")));
        // The pause has doubled from 10 to 20 to 40; a fourth doubling would give 80, but the
        // maximum holds it at 40.
        QCOMPARE(f.gate.pendingRetryMs(), std::optional<int>(40));
        // The first subscription plus four retries.
        QTRY_COMPARE(f.streams.subscribedFor.size(), 5);
        f.endOfFrame();
        // The splash was never left, so the shell has not been told of a new stage.
        QCOMPARE(f.shell.stage(), ShellStage::booting);

        // A delivered list also resets the back-off, which the next error shows by waiting 10 ms
        // and not 40.
        f.streams.onOrganisations({org(QStringLiteral("o1"), QStringLiteral("Acme"))});
        QCOMPARE(f.gate.page(), GatePage::shell);

        // With the shell shown, an error keeps the shell and the pause starts short again.
        f.streams.onError(cloud::Error(QStringLiteral("unavailable"), QStringLiteral("offline")));
        QCOMPARE(f.gate.page(), GatePage::shell);
        QCOMPARE(f.gate.pendingRetryMs(), std::optional<int>(10));

        // Signing out cancels the retry.
        f.streams.onUser(std::nullopt);
        QVERIFY(!f.gate.pendingRetryMs());
        // Three times the pending 10 ms pause, so a retry that was not cancelled would have
        // subscribed by now.
        QTest::qWait(30);
        QCOMPARE(f.streams.subscribedFor.size(), 6 - 1);
    }

    void staleCallbacksAreIgnored()
    {
        Fixture f;
        f.streams.onUser(user(QStringLiteral("u1")));
        // Copied because u2's subscription replaces the stored callback.
        const auto oldData = f.streams.onOrganisations;
        f.streams.onUser(user(QStringLiteral("u2")));
        oldData({org(QStringLiteral("o1"), QStringLiteral("Of u1"))});
        // Had u1's list been accepted, u2 would see the shell with an organisation that belongs to
        // someone else.
        QCOMPARE(f.gate.page(), GatePage::splash);
    }

    void destroyedBeforeTheStageReport()
    {
        ShellController shell;
        Streams streams;
        // Held by pointer so that the gate can be destroyed halfway while the shell and the
        // streams live on.
        auto gate = std::make_unique<GateModel>(shell, streams.watchAuth(), streams.watchOrganisations());
        gate->start();
        // Leaves a signed-out report waiting for the event loop. The gate is gone before the loop
        // runs, so the report must be dropped and the shell stays at booting.
        streams.onUser(std::nullopt);
        gate.reset();
        QCoreApplication::processEvents();
        QCOMPARE(shell.stage(), ShellStage::booting);
    }
};

QTEST_GUILESS_MAIN(TestGateModel)
#include "test_gate_model.moc"
