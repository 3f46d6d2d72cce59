/*
 * Runs the service tree, the shared collection paths, the AI usage defaults and the root widget
 * over one embedded database, auth and functions platform. These three are opened once for the
 * whole class, in a temporary folder, and closed at its end. A test that needs them builds its own
 * tree, path helper or root on the stack and passes them in, so the entries of a tree start
 * uncreated in each test while stored data is shared. The backends have to outlive what is built
 * over them, which the local scope of each test sees to.
 */
#include "src/app/brisko_app.h"
#include "src/app/service_tree.h"
#include "src/app/shell/shell_controller.h"
#include "src/app/shell/shell_registry.h"
#include "src/app/shell/toast_overlay.h"
#include "src/core/firebase/firebase_services.h"
#include "src/core/firebase/http_functions_platform.h"
#include "src/design/theme/theme_controller.h"
#include "src/features/accounts/controllers/auth_controller.h"
#include "src/features/accounts/services/auth_service.h"
#include "src/features/agent/controllers/chat_controller.h"
#include "src/features/studio/publish/studio_creative_library.h"
#include "src/features/studio/services/studio_service.h"

#include "cloud/embedded_auth.h"
#include "cloud/embedded_workspace.h"
#include "server/functions/ai_usage_counters.h"

#include <QTemporaryDir>
#include <QTest>

class TestServiceTree : public QObject {
    Q_OBJECT
private:
    // Declared first, so it is destroyed last: the folder is removed only after the members that
    // keep files in it.
    QTemporaryDir m_dir;
    std::unique_ptr<cloud::Firestore> m_firestore;
    std::unique_ptr<cloud::EmbeddedAuth> m_auth;
    std::unique_ptr<HttpFunctionsPlatform> m_functions;

private slots:
    void initTestCase()
    {
        m_firestore = cloud::openEmbeddedWorkspace(m_dir.filePath(QStringLiteral("db")), server::workspaceOpenOptions());
        cloud::EmbeddedAuthOptions options;
        options.passwordIterations = 1000;
        m_auth = std::make_unique<cloud::EmbeddedAuth>(m_dir.path(), options);
        m_functions = std::make_unique<HttpFunctionsPlatform>();
    }
    void cleanupTestCase()
    {
        // Released in the reverse of the order they were opened in, while the folder in m_dir
        // still exists.
        m_functions.reset();
        m_auth.reset();
        m_firestore.reset();
    }

    void entriesAreCreatedOnceAtFirstLookup()
    {
        ServiceTree tree(*m_auth, *m_firestore, *m_functions);
        QVERIFY(!tree.created<AuthService>());
        AuthController &controller = tree.get<AuthController>();
        QVERIFY(tree.created<AuthService>()); // the controller's factory looked its service up
        // These comparisons are of addresses, so an equal but separate object would fail: a second
        // lookup has to give the very same entry.
        QCOMPARE(&tree.get<AuthController>(), &controller);
        QCOMPARE(&tree.get<FirebaseServices>(), &tree.get<FirebaseServices>());
        QCOMPARE(&tree.get<ShellController>(), &tree.get<ShellController>());

        // Still uncreated after the lookups of the auth and shell controllers: a lookup builds
        // what it needs and leaves the rest of the tree alone.
        QVERIFY(!tree.created<ChatController>());
        ChatController &chat = tree.get<ChatController>();
        QCOMPARE(&tree.get<ChatController>(), &chat);
        QCOMPARE(tree.get<ThemeController>().mode(), ThemeMode::Light);
    }

    void creativeLibraryOverTheStudioService()
    {
        ServiceTree tree(*m_auth, *m_firestore, *m_functions);
        QVERIFY(!tree.created<StudioCreativeLibrary>());
        QVERIFY(!tree.created<StudioService>());
        StudioCreativeLibrary &library = tree.get<StudioCreativeLibrary>();
        QVERIFY(tree.created<StudioService>());
        QCOMPARE(&library.studio(), &tree.get<StudioService>());
        QCOMPARE(&tree.get<StudioCreativeLibrary>(), &library);
        QCOMPARE(creativeLibraryOf([&tree]() -> CreativeLibrary * { return &tree.get<StudioCreativeLibrary>(); }), &library);

        // No organisation chosen in the shell: a pick answers none at once, showing nothing.
        QWidget window;
        // The outer optional tells whether the pick has ended, the inner one what it answered.
        // With a single optional, "not finished yet" and "answered none" would look the same.
        std::optional<std::optional<CreativeLibrary::Picked>> picked;
        // The lambda takes its objects as parameters and captures nothing, because the closure is
        // gone at the end of this statement while the coroutine may still be suspended.
        [](CreativeLibrary &l, QWidget *w, auto *out) -> QCoro::Task<> {
            *out = co_await l.pick(w, QStringLiteral("image"), AdPlatform::meta, QStringLiteral("p1"));
        }(library, &window, &picked);
        QTRY_VERIFY(picked.has_value());
        QVERIFY(!*picked);
        QVERIFY(window.findChildren<QWidget *>().isEmpty());
    }

    void sharedCollectionPaths()
    {
        FirebaseServices fb(*m_auth, *m_firestore, *m_functions);
        QCOMPARE(fb.messages(QStringLiteral("p1"), QStringLiteral("c1")),
                 fb.chats(QStringLiteral("p1")).doc(QStringLiteral("c1")).collection(QStringLiteral("messages")));
        QCOMPARE(fb.ads(QStringLiteral("p"), QStringLiteral("c")).path(), QStringLiteral("projects/p/campaigns/c/ads"));
        QCOMPARE(fb.adGroups(QStringLiteral("p"), QStringLiteral("c")).path(), QStringLiteral("projects/p/campaigns/c/ad_groups"));
        QCOMPARE(fb.campaignActions(QStringLiteral("p")).path(), QStringLiteral("projects/p/campaignActions"));
        QCOMPARE(fb.tiktokDiscovered(QStringLiteral("p")).path(), QStringLiteral("projects/p/tiktok_discovered"));
        QCOMPARE(fb.releaseConfig().path(), QStringLiteral("app_config/release"));
        QCOMPARE(fb.organisationMembers().path(), QStringLiteral("organisation_members"));
        // An id from outside that would address another path is refused, never followed.
        QVERIFY_THROWS_EXCEPTION(cloud::Error, fb.chats(QStringLiteral("p1/chats/other")));
        // A document id of ".." is refused like an id with slashes in it: both would change which
        // collection the path names.
        QVERIFY_THROWS_EXCEPTION(cloud::Error, fb.messages(QStringLiteral("p"), QStringLiteral("..")));
    }

    void usageDefaultsAreFreshMaps()
    {
        QVariantMap a = AiUsageDefaults::toMap();
        const QVariantMap b = AiUsageDefaults::toMap();
        QCOMPARE(a, b);
        a.insert(QStringLiteral("dailyRequests"), qlonglong(99));
        // The 99 written into one map must not show in the other, which keeps its 5: each call
        // gives a map the caller may change.
        QCOMPARE(b.value(QStringLiteral("dailyRequests")).toLongLong(), 5);
        // toLongLong() would also accept an int or a string, so the stored type is checked by
        // itself.
        QCOMPARE(b.value(QStringLiteral("reportCooldownMs")).typeId(), QMetaType::LongLong);
        QCOMPARE(b.value(QStringLiteral("perTurnCostUsd")).typeId(), QMetaType::Double);
        QCOMPARE(b.size(), 10);
        QCOMPARE(AiUsageDefaults::organisationMap(), (QVariantMap{{QStringLiteral("aiUsage"), b}}));
    }

    void rootPinsTheLocaleAndShowsNotices()
    {
        // The default locale belongs to the whole process. Setting German first proves that en_US
        // comes from the root and not from the machine the test runs on.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        BriskoApp root(*m_auth, *m_firestore, *m_functions);
        QCOMPARE(QLocale().name(), QStringLiteral("en_US"));
        QCOMPARE(root.locale().name(), QStringLiteral("en_US"));

        // The width enters the toast position checked below, 1280 - 380 - 20 = 880, so the two
        // numbers have to change together.
        root.resize(1280, 820);
        root.show();
        const ShellRegistry::NoticeShower &notice = root.registry().noticeShower();
        QVERIFY(notice);
        notice(&root, QStringLiteral("That project isn't in a workspace you belong to."), 4000);
        const ToastOverlay *toast = ToastOverlay::shownOver(&root);
        QVERIFY(toast);
        QVERIFY(toast->isVisible());
        QCOMPARE(toast->text(), QStringLiteral("That project isn't in a workspace you belong to."));
        QCOMPARE(toast->boxGeometry().x(), 1280 - 380 - 20); // the theme's toast inset at this width
    }

    void rootKeepsControllersAcrossItsLife()
    {
        BriskoApp root(*m_auth, *m_firestore, *m_functions);
        // Taken before start(), so the comparison after it shows that starting did not replace the
        // controller.
        ShellController *shell = &root.services().get<ShellController>();
        root.start();
        QVERIFY(root.gate());
        QVERIFY(root.routerDelegate());
        QCOMPARE(&root.services().get<ShellController>(), shell);
        root.start(); // a second start changes nothing
        // Direct children only, since the one child has many widgets of its own. A second start
        // that built its content again would make this 2.
        QCOMPARE(root.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
    }
};

QTEST_MAIN(TestServiceTree)
#include "test_service_tree.moc"
