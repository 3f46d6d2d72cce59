/*
 * Drives a PendingInvitesBanner against an in-memory server and checks what it shows and sends as
 * invitations load, are accepted, refused or dismissed. FakeServer hands the banner two callables,
 * one that lists invitations and one that accepts an invitation by id; both finish a few
 * milliseconds later, so the tests wait with the QTRY macros before they look at results. A test
 * fills the fake first, then builds and shows the banner, waits for isLoaded() and acts on it. The
 * fake is declared before the banner and so outlives it.
 */
#include "src/core/firebase/server_function_error.h"
#include "src/design/theme/active_theme.h"
#include "src/features/accounts/widgets/pending_invites/pending_invites_banner.h"
#include "src/widgets/ds/ds_text.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoroTimer>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// The organisation id is derived from the invitation id: "i1" belongs to "org-i1". Passing nullopt
// gives an invitation whose organisation has no known name, which the banner words differently.
PendingInvite invite(const QString &id, std::optional<QString> organisation)
{
    PendingInvite i;
    i.id = id;
    i.organisationId = QStringLiteral("org-") + id;
    i.organisationName = std::move(organisation);
    return i;
}

// The server as the banner sees it: a list to offer and, per invitation, how acceptance ends.
// The calls are coroutines of their own, not capturing lambdas: the banner owns the lambdas and
// may be destroyed while a call runs on.
struct FakeServer {
    // Read when the list call's delay ends, not when the call is made.
    QList<PendingInvite> invites;
    bool listFails = false;
    // Keyed by invitation id. An id without an entry yields an empty optional, which means the
    // acceptance succeeds.
    QHash<QString, std::optional<ServerFunctionError>> refusals;
    // Ids in the order their acceptance ended. A refused id is not added, and an id accepted twice
    // would appear twice, so tests can count calls by comparing the list.
    QStringList accepted;

    static QCoro::Task<QList<PendingInvite>> listLater(FakeServer *server)
    {
        // Suspending here makes the answer arrive from the event loop, after the banner's own call
        // has returned.
        co_await QCoro::sleepFor(2ms);
        if (server->listFails)
            throw ServerFunctionError(QStringLiteral("unavailable"), QStringLiteral("offline"));
        QList<PendingInvite> offered = server->invites; // co_return would move from a member
        co_return offered;
    }
    // The id is taken by value so that the coroutine frame owns it; a reference could dangle once
    // the caller's string is gone during the wait.
    static QCoro::Task<> acceptLater(FakeServer *server, QString id)
    {
        // This wait is the window in which a test can see the id among the running ones, or
        // destroy the banner.
        co_await QCoro::sleepFor(5ms);
        if (auto refusal = server->refusals.value(id))
            throw *refusal;
        server->accepted << id;
    }

    PendingInvitesBanner::ListInvites list()
    {
        // The lambda holds the fake's address, so the fake must neither move nor die while a
        // banner or a running call can still use it.
        return [this] { return listLater(this); };
    }
    PendingInvitesBanner::AcceptInvite accept()
    {
        return [this](QString id) { return acceptLater(this, std::move(id)); };
    }
};

// Searches all descendants and does not ask whether a label is visible, so the result covers
// hidden texts too.
QStringList shownTexts(const QWidget &banner)
{
    QStringList texts;
    for (const DsText *text : banner.findChildren<DsText *>()) {
        if (!text->text().isEmpty())
            texts << text->text();
    }
    return texts;
}

// Whether `image` has a pixel within a small distance of `color` (anti-aliased glyphs reach
// their full colour only in their stems).
bool hasPixelNear(const QImage &image, const QColor &color)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The three channel differences are added up: 7 off in each channel gives 21 and
            // matches, 8 off in each gives 24 and does not. Alpha is not compared.
            if (std::abs(c.red() - color.red()) + std::abs(c.green() - color.green()) + std::abs(c.blue() - color.blue()) < 24)
                return true;
        }
    }
    return false;
}

} // namespace

class TestPendingInvitesBanner : public QObject {
    Q_OBJECT
private slots:
    void nothingToOffer_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::newRow("empty list") << false;
        QTest::newRow("failed load") << true;
    }
    // A failed load ends like an empty one: the banner counts as loaded, stays hidden and reports
    // no error.
    void nothingToOffer()
    {
        QFETCH(bool, fails);
        FakeServer server;
        server.listFails = fails;
        PendingInvitesBanner banner(server.list(), server.accept());
        banner.show();
        QTRY_VERIFY(banner.isLoaded());
        QVERIFY(banner.isHidden());
        QVERIFY(banner.error().isEmpty());
    }

    void bandsReadTheOrganisation()
    {
        FakeServer server;
        server.invites = {invite(QStringLiteral("i1"), QStringLiteral("Acme Agency")), invite(QStringLiteral("i2"), std::nullopt)};
        PendingInvitesBanner banner(server.list(), server.accept());
        banner.show();
        QTRY_VERIFY(banner.isLoaded());
        QVERIFY(banner.isVisible());
        QCOMPARE(banner.visibleInvites().size(), 2);
        // Polled rather than checked once, so a label built in a later turn of the event loop
        // still counts.
        QTRY_VERIFY(shownTexts(banner).contains(QStringLiteral("You're invited to Acme Agency")));
        QVERIFY(shownTexts(banner).contains(QStringLiteral("You're invited to an organisation")));
    }

    // The band's icon and texts take the colours of the theme in effect after a theme change,
    // not those of the brightness the band was built in.
    void coloursFollowTheTheme()
    {
        FakeServer server;
        server.invites = {invite(QStringLiteral("i1"), QStringLiteral("Acme"))};
        // The refusal is there to bring up the error text, whose colour is checked as well.
        server.refusals.insert(QStringLiteral("i1"), ServerFunctionError(QStringLiteral("failed-precondition"), QStringLiteral("Expired.")));
        // The active theme is shared by the whole process. Starting in Light makes the first pass
        // of the loop, Dark, a real change; the second pass changes back.
        ActiveTheme::instance().setBrightness(Brightness::Light, false);
        PendingInvitesBanner banner(server.list(), server.accept());
        banner.resize(700, 80);
        banner.show();
        QTRY_VERIFY(banner.isLoaded());
        banner.accept(QStringLiteral("i1"));
        QTRY_VERIFY(!banner.error().isEmpty());
        QTRY_VERIFY(banner.findChild<DsText *>(QStringLiteral("invite-error")));

        for (Brightness brightness : {Brightness::Dark, Brightness::Light}) {
            ActiveTheme::instance().setBrightness(brightness, false);
            const Theme theme = AppTheme::build(brightness);
            // Looked up anew in each pass, so a label replaced by the theme change is found too.
            auto *text = banner.findChild<DsText *>(QStringLiteral("invite-text"));
            QVERIFY(text);
            QCOMPARE(text->resolvedColor(), theme.scheme.onPrimaryContainer);
            QCOMPARE(banner.findChild<DsText *>(QStringLiteral("invite-error"))->resolvedColor(), theme.scheme.error);
            auto *icon = banner.findChild<QWidget *>(QStringLiteral("invite-icon"));
            QVERIFY(icon);
            // The icon is a plain widget to this test, so its colour is judged from what it
            // paints.
            QVERIFY(hasPixelNear(icon->grab().toImage(), theme.scheme.onPrimaryContainer));
        }
    }

    void acceptRemovesTheBand()
    {
        FakeServer server;
        server.invites = {invite(QStringLiteral("i1"), QStringLiteral("Acme")), invite(QStringLiteral("i2"), QStringLiteral("Beta"))};
        PendingInvitesBanner banner(server.list(), server.accept());
        banner.show();
        QTRY_VERIFY(banner.isLoaded());
        banner.accept(QStringLiteral("i1"));
        banner.accept(QStringLiteral("i1")); // already running: nothing more is sent
        // Checked without waiting: the id is marked as running before accept() returns.
        QVERIFY(banner.acceptingIds().contains(QStringLiteral("i1")));
        QTRY_VERIFY(banner.acceptingIds().isEmpty());
        QCOMPARE(server.accepted, QStringList{"i1"});
        // The fake still lists both invitations, so the band went away through the banner's own
        // bookkeeping.
        QCOMPARE(banner.visibleInvites().size(), 1);
        QCOMPARE(banner.visibleInvites().first().id, QStringLiteral("i2"));
    }

    void refusalShowsMessageOrCode_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("with message") << "This invitation has expired." << "This invitation has expired.";
        // With an empty message the error code is shown in its place, so the user never faces a
        // blank error.
        QTest::newRow("code only") << "" << "failed-precondition";
    }
    void refusalShowsMessageOrCode()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        FakeServer server;
        server.invites = {invite(QStringLiteral("i1"), QStringLiteral("Acme"))};
        server.refusals.insert(QStringLiteral("i1"), ServerFunctionError(QStringLiteral("failed-precondition"), message));
        PendingInvitesBanner banner(server.list(), server.accept());
        banner.show();
        QTRY_VERIFY(banner.isLoaded());
        banner.accept(QStringLiteral("i1"));
        QTRY_COMPARE(banner.error(), shown);
        QVERIFY(banner.acceptingIds().isEmpty());
        // A refusal keeps the invitation on offer.
        QCOMPARE(banner.visibleInvites().size(), 1);
        QTRY_VERIFY(shownTexts(banner).contains(shown));

        // Dismissing the last band takes the error sentence away with it.
        banner.dismiss(QStringLiteral("i1"));
        QVERIFY(banner.isHidden());
    }

    // Dismissal lives in the banner object: nothing is sent to the server, and a second banner
    // over the same fake offers the invitation again.
    void dismissedStaysHiddenForThisBannerOnly()
    {
        FakeServer server;
        server.invites = {invite(QStringLiteral("i1"), QStringLiteral("Acme"))};
        {
            PendingInvitesBanner banner(server.list(), server.accept());
            banner.show();
            QTRY_VERIFY(banner.isLoaded());
            banner.dismiss(QStringLiteral("i1"));
            QVERIFY(banner.isHidden());
            QVERIFY(server.accepted.isEmpty());
        }
        PendingInvitesBanner next(server.list(), server.accept());
        next.show();
        QTRY_VERIFY(next.isLoaded());
        QCOMPARE(next.visibleInvites().size(), 1);
    }

    void clickingAcceptAccepts()
    {
        FakeServer server;
        server.invites = {invite(QStringLiteral("i1"), QStringLiteral("Acme"))};
        PendingInvitesBanner banner(server.list(), server.accept());
        banner.resize(800, 60);
        banner.show();
        QTRY_VERIFY(banner.isLoaded());
        QAbstractButton *accept = nullptr;
        // Polls until a matching button exists and keeps the pointer for the click. Buttons whose
        // "deleting" property is set are passed over.
        QTRY_VERIFY((accept = [&]() -> QAbstractButton * {
            for (auto *b : banner.findChildren<QAbstractButton *>())
                if (b->text() == QStringLiteral("Accept") && !b->property("deleting").toBool())
                    return b;
            return nullptr;
        }()));
        QTest::mouseClick(accept, Qt::LeftButton);
        QTRY_COMPARE(server.accepted, QStringList{"i1"});
    }

    void destroyedWhileAccepting()
    {
        FakeServer server;
        server.invites = {invite(QStringLiteral("i1"), QStringLiteral("Acme"))};
        auto banner = std::make_unique<PendingInvitesBanner>(server.list(), server.accept());
        banner->show();
        QTRY_VERIFY(banner->isLoaded());
        banner->accept(QStringLiteral("i1"));
        // The event loop has not run since accept(), so the acceptance is still in its wait when
        // the banner goes.
        banner.reset();
        QTRY_COMPARE(server.accepted, QStringList{"i1"}); // the call ran to its end, into nothing
    }
};

QTEST_MAIN(TestPendingInvitesBanner)
#include "test_pending_invites_banner.moc"
