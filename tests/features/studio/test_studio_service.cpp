/*
 * Runs the studio service against a hosted test server and checks what it sends, what it makes of
 * the answers and what its live streams deliver. Call tests first register a canned server
 * function, then await a service call, and then compare the returned value, the failure text or
 * the request the server received. Stream tests write documents straight into the server's
 * database, start a watch and spin the event loop until a callback has filled an optional. The
 * workspace is rebuilt around each test, so handlers and documents never carry over.
 */
#include "tests/features/studio/studio_test_text.h"
#include "tests/features/studio/studio_workspace.h"
#include "tests/features/studio/hosted_studio_runs.h"

#include "server/function_error.h"
#include "src/app/service_tree.h"
#include "src/features/studio/models/studio_read.h"

#include <QSignalSpy>
#include <QTest>

using Map = QVariantMap;
using List = QVariantList;

namespace {

// The message of the StudioServiceException a task ends with ("<no exception>" or "<other: ...>" otherwise).
template <typename T>
QString failureOf(QCoro::Task<T> task)
{
    // The two studio types are caught before std::exception, so the specific handlers win even if
    // those types derive from it. A read failure is reduced to one fixed marker, which lets a test
    // tell "the answer had the wrong shape" from a sentence meant for the user.
    try {
        awaitTask(std::move(task));
    } catch (const StudioServiceException &e) {
        return e.message();
    } catch (const StudioReadError &) {
        return s("<type error>");
    } catch (const std::exception &e) {
        return s("<other: ") + QString::fromUtf8(e.what()) + s(">");
    }
    return s("<no exception>");
}
} // namespace

// Qt Test finds the tests through the meta-object: private slots run as tests, except init and
// cleanup, which wrap each one, and the _data slot, which feeds rows to callSentences. Helpers
// must therefore stay out of the slots section, or they would be treated as tests.
class TestStudioService : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void seededRunsRead();
    void callSentences_data();
    void callSentences();
    void resultShapes();
    void requestKeys();
    void compositeTimeoutIsNotConfirmed();
    void runsStreamSkipsBadDocuments();
    void jobAndBrandKitStreams();
    void assetsStreamNewestFirst();
    void assetsUndatedLast();
    void serviceTreeEntry();

private:
    // Makes `name` answer with a fixed result, or throw when `code` is set; remembers the request.
    void answer(const QString &name, const QVariant &result, const QString &code = {}, const QString &message = {})
    {
        // Registering a name again puts the new answer in place of the earlier one, which tests
        // rely on when they try several answers for one function. The request is stored before the
        // throw, so a refused call can still be inspected.
        m_ws->server->registry().add(name, [this, result, code, message](const server::CallContext &call) -> QVariant {
            m_lastRequest = call.dataMap();
            if (!code.isEmpty())
                throw server::FunctionError(code, message);
            return result;
        });
    }

    std::unique_ptr<StudioWorkspace> m_ws;
    // Holds just the latest request to a function registered through answer(); the next such call
    // overwrites it, so read it right after the awaited call.
    Map m_lastRequest;
};

void TestStudioService::init()
{
    // Runs before each data row as well as each plain test, so a row never sees the handler of the
    // previous one.
    m_ws = std::make_unique<StudioWorkspace>();
    m_lastRequest.clear();
}

void TestStudioService::cleanup()
{
    // Qt Test calls this even when a check failed and returned early, so the workspace is torn
    // down on that path too.
    m_ws.reset();
}

void TestStudioService::callSentences_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("sentence");
    // The sentence carries the name of the called function, which is why these rows are tied to
    // deleteStudioRun.
    const QString feature = s("This Studio feature isn’t available on the server yet (deleteStudioRun). Please try again after the next update.");
    // A "not-found" whose message is nothing but the bare status reads as a missing server
    // function. The first three rows show that case, outer spaces, an underscore and one final
    // stop make no difference.
    QTest::newRow("bare not found") << "not-found" << "Not Found." << feature;
    QTest::newRow("not_found") << "not-found" << " not_found " << feature;
    QTest::newRow("NOTFOUND") << "not-found" << "NOTFOUND" << feature;
    // Only one final stop is tolerated: with two, the text no longer counts as the bare status and
    // is passed on unchanged.
    QTest::newRow("two stops") << "not-found" << "not found.." << "not found..";
    QTest::newRow("names the run") << "not-found" << "Run r9 not found" << "Run r9 not found";
    // A bare status word is replaced only for "not-found"; here it comes through as it is.
    QTest::newRow("internal") << "internal" << "INTERNAL" << "INTERNAL";
    QTest::newRow("refused") << "permission-denied" << "Only members can." << "Only members can.";
}

void TestStudioService::callSentences()
{
    QFETCH(QString, code);
    QFETCH(QString, message);
    QFETCH(QString, sentence);
    answer(s("deleteStudioRun"), {}, code, message);
    QCOMPARE(failureOf(m_ws->service->deleteRun(s("r1"))), sentence);
}

void TestStudioService::resultShapes()
{
    StudioService &service = *m_ws->service;
    // A missing id gives a readable sentence, while an id of the wrong type, the number 7 below,
    // is a read failure and is not converted to text.
    answer(s("startStudioGeneration"), Map{});
    QCOMPARE(failureOf(service.startGeneration(s("p1"), StudioRunRequest{})), s("Studio did not return a run id."));
    answer(s("startStudioGeneration"), Map{{s("jobId"), 7}});
    QCOMPARE(failureOf(service.startGeneration(s("p1"), StudioRunRequest{})), s("<type error>"));
    // Unlike a missing run id, a missing url is no failure here: the save succeeds with an empty
    // string.
    answer(s("saveStudioComposite"), Map{});
    QCOMPARE(awaitTask(service.saveComposite(s("r1"), 0, "jpeg", s("Sale"), s("k"))), QString());
    // The call itself succeeds, yet a text under "error" in its result is turned into the failure
    // message.
    answer(s("getShopifyProducts"), Map{{s("error"), s("Shopify is not connected.")}});
    QCOMPARE(failureOf(service.shopifyProducts(s("p1"))), s("Shopify is not connected."));
    // An "error" that is not text is ignored, and the single "shop" value is read as a list of one
    // store.
    answer(s("getShopifyProducts"), Map{{s("error"), Map{}}, {s("shop"), s("a.myshopify.com")}});
    QCOMPARE(awaitTask(service.shopifyProducts(s("p1"))).stores.size(), 1);
    answer(s("uploadStudioAsset"), Map{{s("url"), s("u")}});
    QCOMPARE(failureOf(service.uploadAsset("x", s("a.png"), s("logo"), s("p1"))), s("<type error>"));
    answer(s("prepareStudioCreative"), Map{{s("contentType"), s("image/jpeg")}});
    QCOMPARE(failureOf(service.prepareCreative(0, s("r1"), s("4:5"))), s("<type error>"));
    // A null answer is accepted and read as an empty map.
    answer(s("refreshStudioGeneration"), QVariant::fromValue(nullptr));
    QCOMPARE(awaitTask(service.refresh(s("r1"))), Map());
}

void TestStudioService::requestKeys()
{
    StudioService &service = *m_ws->service;
    answer(s("prepareStudioCreative"), Map{{s("url"), s("u")}});
    awaitTask(service.prepareCreative(2, s("r1"), s("4:5")));
    // Comparing the whole map also proves that focus and reset are left out when the caller does
    // not give them.
    QCOMPARE(m_lastRequest, (Map{{s("jobId"), s("r1")}, {s("index"), 2}, {s("ratio"), s("4:5")}}));
    awaitTask(service.prepareCreative(2, s("r1"), s("4:5"), StudioFocus{0.25, 0.75}, true));
    QCOMPARE(m_lastRequest.value(s("focus")).toMap(), (Map{{s("x"), 0.25}, {s("y"), 0.75}}));
    QCOMPARE(m_lastRequest.value(s("reset")), QVariant(true));

    answer(s("recordStudioUsage"), {}, s("permission-denied"), s("No."));
    StudioUsageReport usage;
    usage.runId = s("r1");
    usage.outputIndex = 1;
    usage.platform = s("meta");
    usage.adSetId = s("as1");
    usage.adName = s("Ad");
    usage.ratio = s("1:1");
    awaitTask(service.recordUsage(usage)); // a refusal goes unrecorded, quietly
    // Fields left unset must be absent from the request, not sent as empty values; withCopy,
    // checked below, is sent as false even though the report never sets it.
    for (const char *absent : {"campaignId", "campaignName", "adId"})
        QVERIFY2(!m_lastRequest.contains(s(absent)), absent);
    QCOMPARE(m_lastRequest.value(s("adSetId")), QVariant(s("as1")));
    QCOMPARE(m_lastRequest.value(s("adName")), QVariant(s("Ad")));
    QCOMPARE(m_lastRequest.value(s("withCopy")), QVariant(false));

    answer(s("saveStudioComposite"), Map{{s("url"), s("u")}});
    awaitTask(service.saveComposite(s("r1"), 0, "\xFF\xD8", s("Sale"), s("key")));
    // Two bytes make one padded group: FF D8 splits into 63, 61 and 32, which are "/", "9" and
    // "g", followed by one "=".
    QCOMPARE(m_lastRequest.value(s("imageBase64")), QVariant(s("/9g=")));
    // The two omitted arguments differ: cta is sent as an empty string, ratio is not sent at all.
    QCOMPARE(m_lastRequest.value(s("cta")), QVariant(QString()));
    QVERIFY(!m_lastRequest.contains(s("ratio")));
    // A real composite is encoded a slice at a time off the UI thread: the text sent is still the
    // Base64 of the whole picture, with its padding.
    const QByteArray picture = StudioWorkspace::jpeg({1600, 1600}) + QByteArray(1024 * 1024, '\x5A') + QByteArray("\x01");
    // Guards the test's own data: a length divisible by 3 would need no padding, and the
    // comparison below would no longer cover it.
    QVERIFY(picture.size() % 3 != 0);
    awaitTask(service.saveComposite(s("r1"), 0, picture, s("Sale"), s("key")));
    QVERIFY(m_lastRequest.value(s("imageBase64")).toString() == QString::fromLatin1(picture.toBase64()));
}

void TestStudioService::compositeTimeoutIsNotConfirmed()
{
    // The transport reports a time-out as "deadline-exceeded"; the server may still store it.
    answer(s("saveStudioComposite"), {}, s("deadline-exceeded"), s("The request timed out."));
    QCOMPARE(failureOf(m_ws->service->saveComposite(s("r1"), 0, "jpeg", s("Sale"), s("k"))),
             StudioService::compositeNotConfirmedSentence());
    // Other calls pass the transport's message on.
    answer(s("deleteStudioRun"), {}, s("deadline-exceeded"), s("The request timed out."));
    QCOMPARE(failureOf(m_ws->service->deleteRun(s("r1"))), s("The request timed out."));
}

void TestStudioService::runsStreamSkipsBadDocuments()
{
    const auto add = [this](const QString &id, Map data) {
        data.insert(s("orgId"), s("o1"));
        data.insert(s("projectId"), s("p1"));
        // Merges the shared org and project into each document, so the runs differ only in the
        // fields under test.
        m_ws->serverDb->doc(s("studio_jobs/") + id).setNow(data);
    };
    add(s("old"), {{s("createdAt"), 1000}, {s("prompt"), s("old")}});
    // The time lies between the two good runs, so the bad document sits in the middle of the list
    // and must not cut off what follows it.
    add(s("bad"), {{s("createdAt"), 2000}, {s("variants"), s("two")}});
    add(s("new"), {{s("createdAt"), 3000}, {s("prompt"), s("new")}});
    // Has the latest time of all, so it would come first if the stream did not keep to the given
    // org and project.
    m_ws->serverDb->doc(s("studio_jobs/elsewhere")).setNow({{s("orgId"), s("o2")}, {s("projectId"), s("p2")}, {s("createdAt"), 4000}});
    // Stays empty until the first callback, which tells "nothing delivered yet" from "an empty
    // list delivered".
    std::optional<QList<StudioJob>> runs;
    int errors = 0;
    const cloud::ListenerRegistration reg = m_ws->service->watchRuns(
        s("o1"), s("p1"), [&](const QList<StudioJob> &list) { runs = list; }, [&](const cloud::Error &) { ++errors; });
    QVERIFY(QTest::qWaitFor([&] { return runs.has_value(); }, 60000));
    QCOMPARE(errors, 0);
    QCOMPARE(runs->size(), 2);
    QCOMPARE(runs->at(0).id, s("new"));
    QCOMPARE(runs->at(1).id, s("old"));
}

void TestStudioService::seededRunsRead()
{
    // The seeding tool's runs, written on another port of the loopback origin, read as finished
    // runs whose pictures the workspace serves.
    const QStringList ids = hosted_studio::writeFinishedRuns(*m_ws->serverDb, m_ws->dir.filePath(s("files")), s("http://127.0.0.1:1"),
                                                             s("o1"), s("p1"), 4);
    std::optional<QList<StudioJob>> runs;
    const cloud::ListenerRegistration reg = m_ws->service->watchRuns(
        s("o1"), s("p1"), [&](const QList<StudioJob> &list) { runs = list; }, [](const cloud::Error &) {});
    QVERIFY(QTest::qWaitFor([&] { return runs.has_value() && runs->size() == 4; }, 60000));
    // The returned ids are in the stream's order, newest first, so index 0 is the same run in both
    // lists.
    QCOMPARE(runs->at(0).id, ids.at(0));
    QCOMPARE(runs->at(0).landed(), 4);
    // The newest run belongs to the lineage of the third one, while the last run is the start of
    // its own.
    QCOMPARE(runs->at(0).lineageId, std::optional<QString>(ids.at(2)));
    QCOMPARE(runs->at(3).lineageId, std::optional<QString>(ids.at(3)));
    // Follows one picture from the run's url to its token and then to stored bytes, so a url
    // without a file behind it fails the test.
    const std::optional<QString> token = server::FileStore::tokenOf(runs->at(2).outputs.at(3).url.value_or(QString()));
    QVERIFY(token);
    QVERIFY(m_ws->server->files()->size(*token) > 0);
}

void TestStudioService::jobAndBrandKitStreams()
{
    // The outer optional says whether the callback has fired, the inner one whether the run
    // exists. A missing run is thus a delivered value that holds nothing.
    std::optional<std::optional<StudioJob>> job;
    QString jobError;
    const cloud::ListenerRegistration jobReg = m_ws->service->watchJob(
        s("r1"), [&](const std::optional<StudioJob> &j) { job = j; }, [&](const cloud::Error &e) { jobError = e.message(); });
    std::optional<StudioBrandKit> kit;
    const cloud::ListenerRegistration kitReg = m_ws->service->watchBrandKit(
        s("p1"), [&](const StudioBrandKit &k) { kit = k; }, [](const cloud::Error &) {});
    QVERIFY(QTest::qWaitFor([&] { return job.has_value() && kit.has_value(); }, 60000));
    QVERIFY(!job->has_value()); // no such run
    QVERIFY(kit->isEmpty());

    // Clears the outer optional, so the next wait ends on a new delivery and not on the one
    // already seen.
    job.reset();
    m_ws->serverDb->doc(s("studio_jobs/r1")).setNow({{s("status"), s("running")}});
    QVERIFY(QTest::qWaitFor([&] { return job.has_value(); }, 60000));
    QVERIFY((*job)->running());
    // One run that does not read is an error of its stream, not a value.
    m_ws->serverDb->doc(s("studio_jobs/r1")).setNow({{s("outputs"), s("none")}});
    QVERIFY(QTest::qWaitFor([&] { return !jobError.isEmpty(); }, 60000));
}

void TestStudioService::assetsStreamNewestFirst()
{
    const auto add = [this](const QString &id, const QVariant &createdAt, const QVariant &width = {}) {
        Map data{{s("orgId"), s("o1")}, {s("projectId"), s("p1")}, {s("url"), id}};
        // An invalid QVariant leaves the field out of the document altogether, which is different
        // from storing a null.
        if (createdAt.isValid())
            data.insert(s("createdAt"), createdAt);
        if (width.isValid())
            data.insert(s("width"), width);
        m_ws->serverDb->doc(s("studio_assets/") + id).setNow(data);
    };
    // More than the 200 that are listed; the newest must be among them.
    for (int i = 0; i < 205; ++i)
        add(QStringLiteral("a%1").arg(i, 3, 10, QLatin1Char('0')), 1000 + i);
    add(s("zz-undated"), {});
    // Its time is the latest, so it takes one of the 200 places before its unreadable width gets
    // it dropped.
    add(s("bad"), 99999, s("wide"));
    std::optional<QList<StudioAsset>> assets;
    const cloud::ListenerRegistration reg = m_ws->service->watchAssets(
        s("o1"), s("p1"), [&](const QList<StudioAsset> &list) { assets = list; }, [](const cloud::Error &) {});
    QVERIFY(QTest::qWaitFor([&] { return assets.has_value(); }, 60000));
    QCOMPARE(assets->size(), 199); // 200 listed, the bad one skipped
    QCOMPARE(assets->first().id, s("a204"));
    // 199 places remain for a204 downwards, and 204 - 198 = 6. The undated asset sorts after all
    // of these and falls outside the limit.
    QCOMPARE(assets->last().id, s("a006"));
}

void TestStudioService::assetsUndatedLast()
{
    // An asset without a time counts as the epoch: listed, after every dated one.
    const auto add = [this](const QString &id, const QVariant &createdAt) {
        Map data{{s("orgId"), s("o1")}, {s("projectId"), s("p1")}, {s("url"), id}};
        if (createdAt.isValid())
            data.insert(s("createdAt"), createdAt);
        m_ws->serverDb->doc(s("studio_assets/") + id).setNow(data);
    };
    // Ids and insertion both run opposite to the expected result, so neither order could pass for
    // sorting by time.
    add(s("a-undated"), {});
    add(s("b-older"), 1000);
    add(s("c-newer"), 2000);
    std::optional<QList<StudioAsset>> assets;
    const cloud::ListenerRegistration reg = m_ws->service->watchAssets(
        s("o1"), s("p1"), [&](const QList<StudioAsset> &list) { assets = list; }, [](const cloud::Error &) {});
    QVERIFY(QTest::qWaitFor([&] { return assets.has_value(); }, 60000));
    QStringList ids;
    for (const StudioAsset &asset : *assets)
        ids << asset.id;
    QCOMPARE(ids, (QStringList{s("c-newer"), s("b-older"), s("a-undated")}));
}

void TestStudioService::serviceTreeEntry()
{
    QCOMPARE(ServiceTree::find<StudioService>(nullptr), nullptr);
    ServiceTree tree(*m_ws->auth, *m_ws->db, m_ws->functions);
    // Looked up before any get<StudioService>() call, so find must succeed without one; the check
    // below then requires both to give the same object.
    StudioService *found = ServiceTree::find<StudioService>(&tree);
    QVERIFY(found);
    QCOMPARE(found, &tree.get<StudioService>());
}

// Provides an event loop without a GUI application, which the awaits and waits above need. The
// .moc include follows because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestStudioService)
#include "test_studio_service.moc"
