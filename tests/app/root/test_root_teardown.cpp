#include "tests/features/accounts/accounts_workspace.h"

#include "src/app/brisko_app.h"
#include "src/app/routes/auth_gate.h"
#include "src/app/shell/app_shell.h"
#include "src/app/shell/shell_body.h"
#include "src/app/shell/shell_scope.h"
#include "src/features/accounts/services/organisation_service.h"
#include "src/features/accounts/services/project_service.h"
#include "src/features/agent/controllers/chat_rail_controller.h"
#include "src/features/agent/services/chat_service.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <algorithm>

// Destroying the root of a signed-in user while every stream of the shell has work on its way
// (a delivery, a reopen after a failure, a delete in its undo window) leaves nothing behind
// that fires afterwards.
class TestRootTeardown : public QObject {
    Q_OBJECT
private slots:
    void destroyedMidFlightFiresNothing()
    {
        AccountsWorkspace ws;
        const cloud::User user = ws.signUp(QStringLiteral("ana@example.com"), QStringLiteral("Ana"));
        OrganisationService organisations(*ws.fb);
        ProjectService projects(*ws.fb);
        ChatService chats(*ws.fb);
        const Organisation organisation = awaitTask(organisations.createOrganisation(QStringLiteral("Acme Agency"), user.uid));
        const Project project = awaitTask(projects.createProject(organisation.id, QStringLiteral("Northwind"), {}));
        const Chat chat = awaitTask(chats.createChat(project.id));

        // Each stream fails once on its first opening.
        TestBackend &backend = *ws.backend;
        for (const char *collection : {"organisation_members", "projects", "chats"})
            backend.failListens.insert(QString::fromLatin1(collection), 1);

        auto root = std::make_unique<BriskoApp>(*ws.auth, *ws.db, ws.functions);
        root->resize(1400, 800);
        root->show();
        root->start();
        root->gate()->model().setRetryDelays(10, 10);
        QTRY_VERIFY(root->gate()->shell() && root->gate()->shell()->body());
        ShellBody *body = root->gate()->shell()->body();
        QTRY_VERIFY(body->projectsRetry().pendingMs()); // the projects stream waits to reopen
        ChatRailController &rail = body->scope().chatRail();
        QVERIFY(!rail.chatsFor(project.id));
        QTRY_VERIFY(rail.pendingRetry(QStringLiteral("chats/") + project.id)); // so does the chat stream
        rail.scheduleDelete(project.id, chat, {});

        // A new organisation on its way to the organisations stream: the write is under way when
        // the root goes.
        QCoro::Task<Organisation> write = organisations.createOrganisation(QStringLiteral("Beta Studio"), user.uid);

        // The latest of the pending reopens (1 s for the shell's streams).
        const auto chatsRetry = rail.pendingRetry(QStringLiteral("chats/") + project.id);
        QVERIFY(chatsRetry && body->projectsRetry().pendingMs());
        const int latest = std::max({*body->projectsRetry().pendingMs(), int(chatsRetry->count()),
                                     root->gate()->model().pendingRetryMs().value_or(0)});

        const int listens = backend.queryListens;
        root.reset();
        QCOMPARE(backend.liveListeners, 0);
        // A timer due after every pending reopen (a coarse timer may come up to 5% late) fires
        // after them: once it has, each of them has had its turn.
        QTimer afterAll;
        afterAll.setTimerType(Qt::PreciseTimer);
        afterAll.setSingleShot(true);
        QSignalSpy passed(&afterAll, &QTimer::timeout);
        afterAll.start(latest + latest / 20 + 20);
        QVERIFY(passed.wait(60000));
        QCOMPARE(backend.queryListens, listens);
        QCOMPARE(backend.liveListeners, 0);
        // The delete that waited in its undo window was carried out when the rail went away.
        QTRY_VERIFY(!awaitTask(ws.fb->chats(project.id).doc(chat.id).get()).exists());
        awaitTask(std::move(write));
    }
};

QTEST_MAIN(TestRootTeardown)
#include "test_root_teardown.moc"
