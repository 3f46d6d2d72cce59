/*
 * Runs KnowledgeService and KnowledgeController against a KnowledgeWorkspace that each test builds
 * for itself, then reads the stored cards back to see what was really written. Calls go in through
 * the service or controller, the test waits for the returned task, and the results come back as
 * documents, listener deliveries, controller state or error codes. Two helpers carry much of the
 * work: one turns a thrown error into its code, so that tables can list an empty string for
 * success, and a gated service lets a test decide when an operation ends. Cards are seeded before
 * the call under test, and the analytics setup must come before everything else.
 */
#include "tests/features/knowledge/knowledge_fixture.h"
#include "tests/features/knowledge/knowledge_workspace.h"

#include "src/core/analytics/analytics.h"
#include "src/core/analytics/analytics_recorder.h"
#include "src/core/firebase/server_function_error.h"
#include "src/features/knowledge/controllers/knowledge_controller.h"
#include "src/features/knowledge/services/knowledge_service.h"

#include <QCoroTimer>
#include <QSignalSpy>
#include <QTimer>
#include <QTest>

using Map = QVariantMap;

namespace {

// Names come back in queue order. The recorder is shared by the whole run, so a caller notes the
// length first and compares only what was added after it.
QStringList loggedEvents()
{
    QStringList names;
    for (const QVariantMap &event : Analytics::recorder()->queue())
        names << event.value(QStringLiteral("name")).toString();
    return names;
}

// A service whose operations wait until the test lets them finish (or fail).
class GatedService : public KnowledgeService {
public:
    using KnowledgeService::KnowledgeService;

    // The test and the suspended coroutine both hold the gate through a shared pointer, so it
    // lives until the later of the two lets go.
    struct Gate {
        bool open = false;
        std::optional<ServerFunctionError> failure;
    };
    // The gate that the next accept() call will take. A test must copy this pointer before it
    // calls accept(), because the call puts a new gate here.
    std::shared_ptr<Gate> next = std::make_shared<Gate>();

    QCoro::Task<> accept(QString, QString) override
    {
        // Swapping in a fresh gate gives each call its own, so two running operations can be
        // finished separately and in a chosen order.
        auto gate = std::exchange(next, std::make_shared<Gate>());
        // Polls the gate about once a millisecond. Awaiting the timer hands control back to the
        // event loop, so the test body and other operations go on while this one waits.
        while (!gate->open) {
            QTimer timer;
            timer.setSingleShot(true);
            timer.start(1);
            co_await timer;
        }
        // Read once, after the gate opens, so a test has to set the failure before it sets open.
        if (gate->failure)
            throw *gate->failure;
    }
    QCoro::Task<KnowledgeBootstrapResult> bootstrap(QString, KnowledgeBootstrapRequest request) override
    {
        // Recorded before the possible throw, so a test can inspect the request of a failed call
        // too.
        lastRequest = request;
        if (failWith)
            throw *failWith;
        co_return KnowledgeBootstrapResult{request.mode, 1, 0};
    }
    KnowledgeBootstrapRequest lastRequest;
    // Unlike a gate, this stays in force for every following bootstrap() call until the test
    // resets it.
    std::optional<ServerFunctionError> failWith;
};

// Gives the code of the error that the call throws, or an empty string when it returns normally.
// Both error types are caught because function calls and database writes may report through
// different ones; an exception of another type passes through to the caller.
QString errorCode(const std::function<void()> &call)
{
    try {
        call();
    } catch (const ServerFunctionError &e) {
        return e.code();
    } catch (const cloud::Error &e) {
        return e.code();
    }
    return QString();
}

} // namespace

// Qt Test runs initTestCase() once before the other slots. A slot ending in _data is not a test
// itself: it fills the table whose rows are then fed, one run per row, to the slot with the same
// name without the suffix.
class TestKnowledgeService : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void createUpdateAndStreams();
    void updateKeepsUntouchedKeysAndFailsOnMissingCard();
    void acceptIsCountedOnlyOnceWritten();
    void streamsReachASecondMember();
    void controllerBusyCountsOperations();
    void controllerErrors_data();
    void controllerErrors();
    void controllerGoneMidFlight();
    void briefBecomesAcceptedCards();
    void constraintsArePinnedAndDuplicatesSkipped();
    void promosEndWithTheirDates();
    void refusedAndInvalidImports_data();
    void refusedAndInvalidImports();
    void rights_data();
    void rights();
    void hostedImportsWriteSuggestions();
    void directWriteRights_data();
    void directWriteRights();
    void directWritesOfTheNamedKeysOnly_data();
    void directWritesOfTheNamedKeysOnly();
};

void TestKnowledgeService::initTestCase()
{
    // Static storage keeps the platform object alive after this slot returns, since analytics
    // events are still logged by later tests.
    static HttpFunctionsPlatform analyticsFunctions{std::make_shared<CallableHttpTransport>()};
    QCoro::waitFor(Analytics::init(analyticsFunctions));
    // A failure here makes Qt Test skip the remaining tests, so none of them compares events
    // against a recorder that is not enabled.
    QVERIFY(Analytics::enabled());
}

void TestKnowledgeService::createUpdateAndStreams()
{
    KnowledgeWorkspace w;
    w.actAs(QStringLiteral("member"));
    KnowledgeService service(*w.fb);
    QList<KnowledgeCard> accepted;
    int deliveries = 0;
    // The callback writes to accepted and deliveries by reference. The registration is declared
    // after them and is therefore destroyed before them.
    cloud::ListenerRegistration live = service.watchAccepted(QStringLiteral("p1"), [&](const QList<KnowledgeCard> &cards) {
        accepted = cards;
        ++deliveries;
    }, {});
    // Waits for the first, empty delivery. Without it the later wait for one card could not show
    // that the listener reacts to a change.
    QTRY_COMPARE(deliveries, 1);
    QVERIFY(accepted.isEmpty());

    const KnowledgeCard card = awaitTask(service.create(QStringLiteral("p1"), QStringLiteral("  ") + QString(80, u't'),
                                                        QStringLiteral("Women 25–34 convert best."), KnowledgeCategory::marketingLearning, false));
    // Written before it is handed back, with one instant for both times.
    const Map stored = w.card(card.id);
    QCOMPARE(stored.value("createdAt"), stored.value("updatedAt"));
    // The two leading blanks are dropped and the 80 letters are cut to 59 plus the ellipsis
    // character, 60 characters in total.
    QCOMPARE(stored.value("title").toString(), QString(59, u't') + QChar(0x2026));
    QCOMPARE(stored.value("source").toString(), QStringLiteral("user"));
    QCOMPARE(stored.value("evidenceSource").toString(), QStringLiteral("User"));
    QCOMPARE(stored.value("status").toString(), QStringLiteral("accepted"));
    // Deliveries arrive through the event loop, so the list is polled here instead of being
    // compared at once.
    QTRY_COMPARE(accepted.size(), 1);
    QCOMPARE(accepted.first().id, card.id);

    awaitTask(service.setPinned(QStringLiteral("p1"), card.id, true));
    // Pinning must leave the other fields alone: the keywords and the accepted status are the same
    // as after creation.
    QCOMPARE(w.card(card.id).value("keywords"), stored.value("keywords"));
    QCOMPARE(w.card(card.id).value("status").toString(), QStringLiteral("accepted"));
    awaitTask(service.remove(QStringLiteral("p1"), card.id));
    QTRY_VERIFY(accepted.isEmpty());
}

void TestKnowledgeService::updateKeepsUntouchedKeysAndFailsOnMissingCard()
{
    KnowledgeWorkspace w;
    w.actAs(QStringLiteral("member"));
    HostedKnowledgeFixture hosted(*w.serverDb);
    // The card is seeded through the server's own database handle as a suggestion, which gives the
    // update something with hosted-side fields to preserve.
    const QString id = hosted.suggest(QStringLiteral("p1"), QStringLiteral("Old"), QStringLiteral("Old text"));
    const Map before = w.card(id);
    KnowledgeService service(*w.fb);
    awaitTask(service.update(QStringLiteral("p1"), id, QStringLiteral("Refunds"), QString(300, u'r'), KnowledgeCategory::business, true));
    const Map after = w.card(id);
    // Editing a suggestion also accepts it; no separate accept() call is made.
    QCOMPARE(after.value("status").toString(), QStringLiteral("accepted"));
    // 300 letters become 199 plus the ellipsis, 200 characters in total.
    QCOMPARE(after.value("summary").toString(), QString(199, u'r') + QChar(0x2026));
    // The keywords are worked out again from the new text: the title "Refunds" gives the
    // lower-case "refunds" as the first one.
    QCOMPARE(after.value("keywords").toStringList().first(), QStringLiteral("refunds"));
    // These keys do not belong to an edit, so they must equal the values read before it.
    for (const char *key : {"source", "confidence", "evidenceSource", "tags", "createdAt", "accountId"})
        QCOMPARE(after.value(QLatin1String(key)), before.value(QLatin1String(key)));
    QVERIFY(after.value("updatedAt") != before.value("updatedAt"));

    // An update of a card that is not there has to fail and must not create one. The read through
    // the server handle below confirms that no document appeared.
    QCOMPARE(errorCode([&] { awaitTask(service.update(QStringLiteral("p1"), QStringLiteral("gone"), QStringLiteral("T"), QStringLiteral("S"),
                                                      KnowledgeCategory::brand, false)); }),
             QStringLiteral("not-found"));
    QCOMPARE(errorCode([&] { awaitTask(service.reject(QStringLiteral("p1"), QStringLiteral("gone"))); }), QStringLiteral("not-found"));
    QVERIFY(!w.serverDb->doc(QStringLiteral("projects/p1/knowledge/gone")).getNow().exists());
}

void TestKnowledgeService::acceptIsCountedOnlyOnceWritten()
{
    KnowledgeWorkspace w;
    w.actAs(QStringLiteral("member"));
    HostedKnowledgeFixture hosted(*w.serverDb);
    const QString id = hosted.suggest(QStringLiteral("p1"), QStringLiteral("Fact"), QStringLiteral("Text"));
    KnowledgeService service(*w.fb);
    KnowledgeController controller(service);
    // Events from earlier tests may already be in the queue. With 3 events before, for example,
    // mid(3) gives just those logged from here on.
    const qsizetype before = loggedEvents().size();
    // The write fails for an unknown id, so the controller answers false and no event may be
    // logged. The event follows a successful write, not the attempt.
    QVERIFY(!awaitTask(controller.accept(QStringLiteral("p1"), QStringLiteral("missing"))));
    QCOMPARE(loggedEvents().mid(before), QStringList());
    QVERIFY(awaitTask(controller.accept(QStringLiteral("p1"), id)));
    QCOMPARE(loggedEvents().mid(before), QStringList{QStringLiteral("knowledge_card_accepted")});
    QCOMPARE(w.card(id).value("status").toString(), QStringLiteral("accepted"));
}

void TestKnowledgeService::streamsReachASecondMember()
{
    KnowledgeWorkspace w;
    w.actAs(QStringLiteral("owner"));
    KnowledgeService ownerSide(*w.fb);
    // The second member's own handle on the workspace.
    cloud::Firestore secondDb(w.serverDb->backend());
    // This side has its own Firestore object over the same backend and shares the sign-in and
    // functions, so the card can reach the listener only by way of the backend.
    FirebaseServices secondFb(*w.auth, secondDb, w.functions);
    KnowledgeService memberSide(secondFb);
    QList<KnowledgeCard> seen;
    cloud::ListenerRegistration live = memberSide.watchAccepted(QStringLiteral("p1"), [&](const QList<KnowledgeCard> &cards) { seen = cards; }, {});
    awaitTask(ownerSide.create(QStringLiteral("p1"), QStringLiteral("Voice"), QStringLiteral("Plain."), KnowledgeCategory::brand, true));
    QTRY_COMPARE(seen.size(), 1);
    QCOMPARE(seen.first().title, QStringLiteral("Voice"));
}

void TestKnowledgeService::controllerBusyCountsOperations()
{
    KnowledgeWorkspace w;
    GatedService service(*w.fb);
    KnowledgeController controller(service);
    // Both gates are picked up before their accept() calls; afterwards next already belongs to the
    // following call.
    auto first = service.next;
    bool firstDone = false;
    auto firstTask = controller.accept(QStringLiteral("p1"), QStringLiteral("a"));
    auto second = service.next;
    auto secondTask = controller.accept(QStringLiteral("p1"), QStringLiteral("b"));
    QVERIFY(controller.busy());
    first->open = true;
    QCoro::connect(std::move(firstTask), &controller, [&](bool) { firstDone = true; });
    QTRY_VERIFY(firstDone);
    // With two operations started and one finished, a plain on/off flag would already read false
    // here. Busy has to last until the count is back to zero.
    QVERIFY2(controller.busy(), "one operation still runs");
    // The failure is stored before the gate opens, as the waiting coroutine looks at it right
    // after it sees open.
    second->failure = ServerFunctionError(QStringLiteral("internal"), QString());
    second->open = true;
    // Starts as true so that only the callback, receiving false from the failed operation, can
    // satisfy the check below.
    bool secondOk = true;
    QCoro::connect(std::move(secondTask), &controller, [&](bool ok) { secondOk = ok; });
    QTRY_VERIFY(!controller.busy());
    QVERIFY(!secondOk);
    // The failure carries an empty message, so the controller falls back to its generic text.
    QCOMPARE(controller.error(), KnowledgeController::genericError());
    // The first clearError() removes a real error and signals once. The second finds nothing to
    // clear and must stay silent, hence one signal for two calls.
    QSignalSpy changed(&controller, &KnowledgeController::changed);
    controller.clearError();
    controller.clearError();
    QCOMPARE(changed.size(), 1);
}

void TestKnowledgeService::controllerErrors_data()
{
    // The code and message are what the service throws; shown is the text the controller must then
    // offer. A server message is passed on as it is, and an empty one is replaced.
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("server message shown") << "failed-precondition" << "Needs the hosted service." << "Needs the hosted service.";
    QTest::newRow("empty message") << "internal" << "" << "Something went wrong. Please try again.";
    QTest::newRow("time-out") << "deadline-exceeded" << "bootstrapKnowledge timed out" << "bootstrapKnowledge timed out";
}

void TestKnowledgeService::controllerErrors()
{
    QFETCH(QString, code);
    QFETCH(QString, message);
    QFETCH(QString, shown);
    KnowledgeWorkspace w;
    GatedService service(*w.fb);
    KnowledgeController controller(service);
    service.failWith = ServerFunctionError(code, message);
    // The expected warning must be registered before the call that prints it. Qt Test also fails
    // the test if the warning never comes, so this checks the logging as well.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^KnowledgeController ServerFunctionError code=") + code));
    QVERIFY(!awaitTask(controller.bootstrapPaste(QStringLiteral("p1"), QStringLiteral("Notes"), QStringLiteral(" raw "))));
    QCOMPARE(controller.error(), shown);
    QVERIFY(!controller.busy());
    // The pasted text keeps its outer blanks; neither the controller nor the request may trim it.
    QCOMPARE(service.lastRequest.text.value_or(QString()), QStringLiteral(" raw "));
    // Only the fields that were set go into the map: url, brief and items are absent here, not
    // present with empty values.
    QCOMPARE(KnowledgeService::bootstrapRequestMap(QStringLiteral("p1"), service.lastRequest),
             (Map{{"projectId", "p1"}, {"mode", "paste"}, {"text", " raw "}, {"label", "Notes"}}));
    // The next operation starts with a clean error.
    service.failWith.reset();
    QVERIFY(awaitTask(controller.bootstrapBrief(QStringLiteral("p1"), Map{{"kpis", "ROAS"}})));
    QVERIFY(controller.error().isEmpty());
}

void TestKnowledgeService::controllerGoneMidFlight()
{
    KnowledgeWorkspace w;
    GatedService service(*w.fb);
    // Created with new so that the test can delete it while the operation is still waiting.
    auto *controller = new KnowledgeController(service);
    auto gate = service.next;
    int changes = 0;
    QObject::connect(controller, &KnowledgeController::changed, [&] { ++changes; });
    auto task = controller->accept(QStringLiteral("p1"), QStringLiteral("a"));
    // Counted after the start of the operation, which may itself signal. From here on the number
    // may not grow.
    const int before = changes;
    delete controller;
    // Opened only after the delete, so the coroutine resumes with its controller already gone.
    gate->open = true;
    bool done = false;
    // The callback needs a living context object, and the controller can no longer serve as one.
    QObject guard;
    // The gate holds no failure, yet the result must be false because the controller is gone.
    // Setting done first ends the wait below even when the check fails, since QVERIFY only leaves
    // the lambda.
    QCoro::connect(std::move(task), &guard, [&](bool ok) { done = true; QVERIFY(!ok); });
    QTRY_VERIFY(done);
    QCOMPARE(changes, before);
}

void TestKnowledgeService::briefBecomesAcceptedCards()
{
    KnowledgeWorkspace w;
    w.actAs(QStringLiteral("member"));
    KnowledgeService service(*w.fb);
    KnowledgeBootstrapRequest request{.mode = QStringLiteral("client_brief"),
                                      .brief = Map{{"brandName", "Northwind"}, {"voice", "Plain, warm."}, {"kpis", "CPA < $40"},
                                                   {"pastDecisions", "TikTok test lost in Q2."}}};
    const KnowledgeBootstrapResult result = awaitTask(service.bootstrap(QStringLiteral("p1"), request));
    // The fields are the mode, the cards created and the duplicates skipped: four filled brief
    // keys give 4 and 0.
    QCOMPARE(result, (KnowledgeBootstrapResult{QStringLiteral("client_brief"), 4, 0}));
    // A QMap sorts by key, so the title comparison below does not depend on the order in which the
    // documents are read.
    QMap<QString, KnowledgeCard> byTitle;
    for (const cloud::DocumentSnapshot &doc : w.cards()) {
        const KnowledgeCard card = KnowledgeCard::fromDoc(doc);
        byTitle.insert(card.title, card);
        QCOMPARE(card.status, KnowledgeStatus::accepted);
        QCOMPARE(card.source, KnowledgeSource::user);
        QCOMPARE(card.confidence, 100);
        QVERIFY(!doc.get(QStringLiteral("keywords")).toStringList().isEmpty());
    }
    QCOMPARE(byTitle.keys(), (QStringList{"Brand name", "Brand voice & tone", "KPIs", "Past decisions & tests"}));
    // Within one brief the voice card is pinned while the brand name card is not.
    QVERIFY(byTitle.value("Brand voice & tone").pinned);
    QVERIFY(!byTitle.value("Brand name").pinned);
    QCOMPARE(byTitle.value("Brand name").category, KnowledgeCategory::brand);
    QCOMPARE(byTitle.value("KPIs").category, KnowledgeCategory::business);
    QCOMPARE(byTitle.value("Past decisions & tests").category, KnowledgeCategory::historicalDecision);
    QCOMPARE(byTitle.value("KPIs").summary, QStringLiteral("CPA < $40"));
}

void TestKnowledgeService::constraintsArePinnedAndDuplicatesSkipped()
{
    KnowledgeWorkspace w;
    w.actAs(QStringLiteral("owner"));
    KnowledgeService service(*w.fb);
    KnowledgeController controller(service);
    // The two lines end differently, one with a carriage return and one without, and the final
    // line break must not produce a third, empty item.
    const QVariantList items = knowledge_payloads::constraints(QStringLiteral("Never claim medical results\r\nNo targeting under 25\n"));
    const auto first = awaitTask(controller.bootstrapConstraints(QStringLiteral("p1"), items));
    QVERIFY(first);
    QCOMPARE(first->createdCount, 2);
    // Sending the same items again creates nothing: both are recognised as stored cards and
    // counted as skipped.
    const auto again = awaitTask(controller.bootstrapConstraints(QStringLiteral("p1"), items));
    QVERIFY(again);
    QCOMPARE(*again, (KnowledgeBootstrapResult{QStringLiteral("constraints"), 0, 2}));
    QCOMPARE(knowledge_payloads::bootstrapNotice(*again, knowledge_payloads::acceptedNoun(0), knowledge_payloads::suggestionNoun(0)),
             QStringLiteral("No new cards — 2 duplicates skipped."));
    QCOMPARE(w.cardCount(), 2);
    for (const cloud::DocumentSnapshot &doc : w.cards()) {
        QCOMPARE(doc.get(QStringLiteral("pinned")), QVariant(true));
        QCOMPARE(doc.get(QStringLiteral("category")).toString(), QStringLiteral("brand"));
    }
    // Case and blanks do not make a new card; one duplicate inside a request is skipped too.
    const QVariantList mixed{Map{{"title", "  NO TARGETING UNDER 25 "}, {"summary", "no targeting under 25"}},
                             Map{{"title", "Exclude rivals"}, {"summary", "Exclude rivals"}},
                             Map{{"title", "Exclude rivals"}, {"summary", "Exclude rivals"}}};
    const auto third = awaitTask(controller.bootstrapConstraints(QStringLiteral("p1"), mixed));
    // The first item matches the stored "No targeting under 25", the second is new and the third
    // repeats the second, which gives 1 created and 2 skipped.
    QCOMPARE(*third, (KnowledgeBootstrapResult{QStringLiteral("constraints"), 1, 2}));
}

void TestKnowledgeService::promosEndWithTheirDates()
{
    KnowledgeWorkspace w;
    w.actAs(QStringLiteral("member"));
    KnowledgeService service(*w.fb);
    // BFCM has a summary that is too long together with both dates, while Spring has no dates at
    // all.
    const auto payload = knowledge_payloads::promos({{QStringLiteral("BFCM"), QString(250, u'x'), QStringLiteral("2026-11-25"), QStringLiteral("2026-12-02")},
                                                     {QStringLiteral("Spring"), QStringLiteral("Launch week"), QString(), QString()}});
    KnowledgeBootstrapRequest request{.mode = QStringLiteral("promo"), .items = payload.items};
    QCOMPARE(awaitTask(service.bootstrap(QStringLiteral("p1"), request)).createdCount, 2);
    QMap<QString, QString> summaries;
    for (const cloud::DocumentSnapshot &doc : w.cards()) {
        QCOMPARE(doc.get(QStringLiteral("category")).toString(), QStringLiteral("seasonality"));
        summaries.insert(doc.get(QStringLiteral("title")).toString(), doc.get(QStringLiteral("summary")).toString());
    }
    // The date range must survive the shortening. It takes 26 characters with its leading blank,
    // so at most 174 of the 250 letters fit within the limit of 200.
    QVERIFY(summaries.value("BFCM").endsWith(QStringLiteral(" (2026-11-25 – 2026-12-02)")));
    QVERIFY(summaries.value("BFCM").size() <= 200);
    QCOMPARE(summaries.value("Spring"), QStringLiteral("Launch week"));
}

void TestKnowledgeService::refusedAndInvalidImports_data()
{
    QTest::addColumn<Map>("request");
    QTest::addColumn<QString>("code");
    QVariantList many;
    // Every item has its own title and summary, so the number of items is the only thing wrong
    // with this request.
    for (int i = 0; i < 101; ++i)
        many << Map{{"title", QStringLiteral("c%1").arg(i)}, {"summary", QStringLiteral("c%1").arg(i)}};
    // Website and paste imports need the hosted handlers, which this workspace does not install,
    // so they are refused for a missing precondition and not for bad input.
    QTest::newRow("website") << Map{{"mode", "website"}, {"url", "https://acme.com"}} << "failed-precondition";
    QTest::newRow("paste") << Map{{"mode", "paste"}, {"text", QString(50, u'n')}, {"label", "Notes"}} << "failed-precondition";
    // One unknown key refuses the whole brief, although "kpis" alone would be accepted.
    QTest::newRow("unknown brief key") << Map{{"mode", "client_brief"}, {"brief", Map{{"kpis", "x"}, {"mood", "y"}}}} << "invalid-argument";
    QTest::newRow("brief value not text") << Map{{"mode", "client_brief"}, {"brief", Map{{"kpis", 3}}}} << "invalid-argument";
    QTest::newRow("101 items") << Map{{"mode", "constraints"}, {"items", many}} << "invalid-argument";
    QTest::newRow("item value not text") << Map{{"mode", "promo"}, {"items", QVariantList{Map{{"name", "A"}, {"summary", QVariantList{}}}}}} << "invalid-argument";
    QTest::newRow("unknown mode") << Map{{"mode", "fax"}} << "invalid-argument";
}

void TestKnowledgeService::refusedAndInvalidImports()
{
    QFETCH(Map, request);
    QFETCH(QString, code);
    KnowledgeWorkspace w;
    w.actAs(QStringLiteral("member"));
    KnowledgeService service(*w.fb);
    KnowledgeBootstrapRequest r{.mode = request.value("mode").toString()};
    // Optional fields are set only when the row names them, so an absent field stays unset and is
    // not sent as an empty value.
    if (request.contains("url")) r.url = request.value("url").toString();
    if (request.contains("text")) r.text = request.value("text").toString();
    if (request.contains("label")) r.label = request.value("label").toString();
    if (request.contains("brief")) r.brief = request.value("brief").toMap();
    if (request.contains("items")) r.items = request.value("items").toList();
    QString message;
    try {
        awaitTask(service.bootstrap(QStringLiteral("p1"), r));
    } catch (const ServerFunctionError &e) {
        QCOMPARE(e.code(), code);
        message = e.message();
    }
    // The message stays empty if nothing was thrown, so this check also catches an import that was
    // wrongly let through.
    QVERIFY(!message.isEmpty());
    if (code == QLatin1String("failed-precondition"))
        QVERIFY(message.contains(QLatin1String("hosted Brisko service")));
    // A refusal leaves no cards behind, even where part of the request was valid.
    QCOMPARE(w.cardCount(), 0);
}

void TestKnowledgeService::rights_data()
{
    QTest::addColumn<QString>("who");
    QTest::addColumn<QString>("project");
    QTest::addColumn<QString>("code");
    QTest::newRow("owner") << "owner" << "p1" << "";
    QTest::newRow("member") << "member" << "p1" << "";
    QTest::newRow("outsider") << "outsider" << "p1" << "permission-denied";
    QTest::newRow("signed out") << "nobody" << "p1" << "unauthenticated";
    QTest::newRow("missing project") << "member" << "p9" << "not-found";
    // A project id with slashes is turned down as a bad argument and is not followed as a path
    // into the project's cards.
    QTest::newRow("path as project") << "member" << "p1/knowledge/x" << "invalid-argument";
}

void TestKnowledgeService::rights()
{
    QFETCH(QString, who);
    QFETCH(QString, project);
    QFETCH(QString, code);
    KnowledgeWorkspace w;
    w.actAs(who);
    KnowledgeService service(*w.fb);
    KnowledgeBootstrapRequest request{.mode = QStringLiteral("constraints"),
                                      .items = QVariantList{Map{{"title", "No claims"}, {"summary", "No claims"}}}};
    QCOMPARE(errorCode([&] { awaitTask(service.bootstrap(project, request)); }), code);
    // One card when the call is allowed and none when it is refused, so an error after a write
    // would also be noticed.
    QCOMPARE(w.cardCount(), code.isEmpty() ? 1 : 0);
}

void TestKnowledgeService::hostedImportsWriteSuggestions()
{
    KnowledgeWorkspace w;
    w.actAs(QStringLiteral("member"));
    HostedKnowledgeFixture hosted(*w.serverDb);
    // Registers the hosted handlers on the server, which lets the website mode succeed here.
    hosted.installHostedImports(w.server->registry());
    KnowledgeService service(*w.fb);
    KnowledgeController controller(service);
    QList<KnowledgeCard> suggested;
    cloud::ListenerRegistration live = service.watchSuggested(QStringLiteral("p1"), [&](const QList<KnowledgeCard> &cards) { suggested = cards; }, {});
    const auto result = awaitTask(controller.bootstrapWebsite(QStringLiteral("p1"), knowledge_payloads::websiteUrl(QStringLiteral("acme.com"))));
    QVERIFY(result);
    QCOMPARE(result->createdCount, 2);
    QTRY_COMPARE(suggested.size(), 2);
    QCOMPARE(suggested.first().source, KnowledgeSource::ai);
    // The bare "acme.com" was completed to a full https address before sending, and that address
    // is kept as the evidence of the card.
    QCOMPARE(suggested.first().evidenceSource, QStringLiteral("https://acme.com"));
    // The local modes still go to the workspace's own function.
    const auto brief = awaitTask(controller.bootstrapBrief(QStringLiteral("p1"), Map{{"geos", "EU"}}));
    QCOMPARE(brief->createdCount, 1);
}

void TestKnowledgeService::directWriteRights_data()
{
    QTest::addColumn<QString>("who");
    QTest::addColumn<QString>("code");
    QTest::newRow("owner") << "owner" << "";
    QTest::newRow("member") << "member" << "";
    QTest::newRow("outsider") << "outsider" << "permission-denied";
    // Here the database itself refuses the write with permission-denied, while the import function
    // answers a signed-out caller with unauthenticated.
    QTest::newRow("signed out") << "nobody" << "permission-denied";
}

void TestKnowledgeService::directWriteRights()
{
    QFETCH(QString, who);
    QFETCH(QString, code);
    KnowledgeWorkspace w;
    HostedKnowledgeFixture hosted(*w.serverDb);
    // Seeded through the server handle before the user is switched, so the card exists for the
    // outsider and signed-out rows too.
    const QString id = hosted.suggest(QStringLiteral("p1"), QStringLiteral("Fact"), QStringLiteral("Text"));
    w.actAs(who);
    KnowledgeService service(*w.fb);
    const QString p1 = QStringLiteral("p1");
    // The order matters: the steps all work on the same card, and remove() has to come last. A
    // rejected card is still stored, as the accept() after it succeeds.
    QCOMPARE(errorCode([&] { awaitTask(service.create(p1, QStringLiteral("T"), QStringLiteral("S"), KnowledgeCategory::brand, false)); }), code);
    QCOMPARE(errorCode([&] { awaitTask(service.update(p1, id, QStringLiteral("T2"), QStringLiteral("S2"), KnowledgeCategory::brand, true)); }), code);
    QCOMPARE(errorCode([&] { awaitTask(service.setPinned(p1, id, false)); }), code);
    QCOMPARE(errorCode([&] { awaitTask(service.reject(p1, id)); }), code);
    QCOMPARE(errorCode([&] { awaitTask(service.accept(p1, id)); }), code);
    QCOMPARE(w.card(id).value("title").toString(), code.isEmpty() ? QStringLiteral("T2") : QStringLiteral("Fact"));
    QCOMPARE(errorCode([&] { awaitTask(service.remove(p1, id)); }), code);
    QCOMPARE(w.serverDb->doc(QStringLiteral("projects/p1/knowledge/") + id).getNow().exists(), !code.isEmpty());
    QCOMPARE(w.cardCount(), 1); // the created card alone, or the untouched suggestion alone
}

void TestKnowledgeService::directWritesOfTheNamedKeysOnly_data()
{
    // Each value names one attempt made below; where there is a colon, the part after it tells
    // which value or field is tried. Touching a key that is not open to members gives
    // permission-denied, while a bad value for an open key gives invalid-argument.
    QTest::addColumn<QString>("write");
    QTest::addColumn<QString>("code");
    QTest::newRow("update the source") << "source" << "permission-denied";
    QTest::newRow("update the account") << "accountId" << "permission-denied";
    QTest::newRow("update a nested path") << "title.x" << "permission-denied";
    QTest::newRow("status back to suggested") << "status:suggested" << "invalid-argument";
    QTest::newRow("server time") << "updatedAt:server" << "invalid-argument";
    QTest::newRow("overwrite a card") << "set" << "permission-denied";
    QTest::newRow("create with an account") << "create:accountId" << "permission-denied";
    QTest::newRow("create a suggestion") << "create:suggested" << "invalid-argument";
    // The attempt uses 61 characters, one more than the 60 that create() keeps when it shortens a
    // title.
    QTest::newRow("title too long") << "title:long" << "invalid-argument";
    // The write goes to a notes collection beside the cards, where the card rules must not apply.
    QTest::newRow("another project's path is not ours") << "other" << "";
}

void TestKnowledgeService::directWritesOfTheNamedKeysOnly()
{
    QFETCH(QString, write);
    QFETCH(QString, code);
    KnowledgeWorkspace w;
    HostedKnowledgeFixture hosted(*w.serverDb);
    const QString id = hosted.suggest(QStringLiteral("p1"), QStringLiteral("Fact"), QStringLiteral("Text"));
    w.actAs(QStringLiteral("member"));
    // Taken from the client's database handle, so these writes bypass KnowledgeService and meet
    // the database rules directly.
    const cloud::DocumentReference card = w.db->doc(QStringLiteral("projects/p1/knowledge/") + id);
    const Map before = w.card(id);
    // A complete, acceptable card to start from. The create attempts change one field each, so a
    // refusal can be traced to that field.
    KnowledgeCard fresh;
    fresh.title = QStringLiteral("T");
    fresh.summary = QStringLiteral("S");
    fresh.status = KnowledgeStatus::accepted;
    fresh.createdAt = fresh.updatedAt = QDateTime::currentDateTime();
    const auto attempt = [&] {
        if (write == QLatin1String("source")) awaitTask(card.update(Map{{"source", "ai"}}));
        else if (write == QLatin1String("accountId")) awaitTask(card.update(Map{{"accountId", "act_9"}}));
        else if (write == QLatin1String("title.x")) awaitTask(card.update(Map{{"title.x", "y"}}));
        else if (write == QLatin1String("status:suggested")) awaitTask(card.update(Map{{"status", "suggested"}}));
        else if (write == QLatin1String("updatedAt:server")) awaitTask(card.update(Map{{"updatedAt", cloud::FieldValue::serverTimestamp()}}));
        else if (write == QLatin1String("title:long")) awaitTask(card.update(Map{{"title", QString(61, u'x')}}));
        else if (write == QLatin1String("set")) awaitTask(card.set(fresh.toMap()));
        else if (write == QLatin1String("create:accountId")) { fresh.accountId = QStringLiteral("act_9"); awaitTask(w.db->doc(QStringLiteral("projects/p1/knowledge/n1")).set(fresh.toMap())); }
        else if (write == QLatin1String("create:suggested")) { fresh.status = KnowledgeStatus::suggested; awaitTask(w.db->doc(QStringLiteral("projects/p1/knowledge/n1")).set(fresh.toMap())); }
        else if (write == QLatin1String("other")) awaitTask(w.db->doc(QStringLiteral("projects/p1/notes/n1")).set(Map{{"x", 1}}));
    };
    QCOMPARE(errorCode(attempt), code);
    // A refused write must change nothing: the seeded card is identical to the earlier copy and no
    // new card n1 exists. The single allowed row writes elsewhere and skips this.
    if (!code.isEmpty()) {
        QCOMPARE(w.card(id), before);
        QVERIFY(!w.serverDb->doc(QStringLiteral("projects/p1/knowledge/n1")).getNow().exists());
    }
}

// Supplies main() with an application object, whose event loop the timers, tasks and listeners
// need. The moc include below is required because the Q_OBJECT class is declared in a source file
// and not in a header.
QTEST_MAIN(TestKnowledgeService)
#include "test_knowledge_service.moc"
