/*
 * Drives the paid-support form without a server or a browser. Each data row builds a FakeSupport,
 * which supplies the context callbacks and the page launcher and records what reaches them, then a
 * panel over that context. The fields are filled, submit() is run to its end on the event loop,
 * and the panel's error and the recorded calls are compared with the row. The launcher is set
 * through a free function rather than the context, so the fake clears it again when destroyed.
 */
#include "src/core/firebase/server_function_error.h"
#include "src/core/net/safe_url.h"
#include "src/features/settings/services/support_service.h"
#include "src/features/settings/settings_context.h"
#include "src/features/settings/widgets/support_panel.h"
#include "src/widgets/ds/brisko_text_field.h"

#include <QTest>

namespace {

// As a coroutine this keeps a thrown error inside the task, so the caller meets it at its
// co_await, as with a failed server call, and not as a throw from the callback.
QCoro::Task<SupportRequestDraft> answer(SupportRequestDraft draft, std::exception_ptr error)
{
    if (error)
        std::rethrow_exception(error);
    co_return draft;
}

// Turns the event loop until the wrapper sets the flag. A task that ends in an exception never
// sets it, so the wait times out and the test fails. QTRY_VERIFY then returns from run() alone;
// the calling test goes on to its next check.
template <typename T>
void run(QCoro::Task<T> task)
{
    bool done = false;
    // No captures: those would live in the closure, not in the coroutine frame, so the task and
    // the flag pointer go in as parameters.
    auto wrap = [](QCoro::Task<T> inner, bool *flag) -> QCoro::Task<> {
        co_await std::move(inner);
        *flag = true;
    };
    auto running = wrap(std::move(task), &done);
    QTRY_VERIFY(done);
}

struct FakeSupport {
    SettingsContext context;
    SupportRequestDraft draft{QStringLiteral("req_42"), QStringLiteral("https://pay.example.com/c/42")};
    std::exception_ptr error;
    QStringList calls, notices, launched;
    bool browserOpens = true;

    // The callbacks capture this and read draft, error and browserOpens only when called, so a
    // test can set those after construction. The fake must not move and must outlive the panel,
    // hence tests declare it first.
    FakeSupport()
    {
        context.createSupportRequest = [this](QString org, QString subject, QString message) {
            calls << org + QStringLiteral("|") + subject + QStringLiteral("|") + message;
            return answer(draft, error);
        };
        context.notice = [this](QWidget *, const QString &text, int) { notices << text; };
        safe_url::setLauncherForTesting([this](const QUrl &url) {
            launched << url.toString();
            return browserOpens;
        });
    }
    ~FakeSupport() { safe_url::setLauncherForTesting({}); }
};

Organisation acme()
{
    Organisation o;
    o.id = QStringLiteral("o1");
    return o;
}

} // namespace

class TestSupportPanel : public QObject {
    Q_OBJECT
private slots:
    void formIsChecked_data();
    void formIsChecked();
    void outcomes_data();
    void outcomes();
};

void TestSupportPanel::formIsChecked_data()
{
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("error");
    // Both fields are bad here, so the expected text proves that the subject is checked before the
    // message.
    QTest::newRow("blank subject judged first") << QStringLiteral("   ") << QStringLiteral("short")
                                                << QStringLiteral("Give it a subject so it can be triaged.");
    // 23 characters as typed but 19 once trimmed: the outer spaces must not count towards the 20
    // needed.
    QTest::newRow("19 characters") << QStringLiteral("Meta") << QStringLiteral("  1234567890123456789  ")
                                   << QStringLiteral("Add a sentence or two about what is happening.");
    QTest::newRow("20 characters") << QStringLiteral("Meta") << QStringLiteral("12345678901234567890") << QString();
}

void TestSupportPanel::formIsChecked()
{
    QFETCH(QString, subject);
    QFETCH(QString, message);
    QFETCH(QString, error);
    FakeSupport fake;
    SupportPanel panel(fake.context, acme());
    panel.subjectField()->setText(subject);
    panel.messageField()->setText(message);
    run(panel.submit());
    QCOMPARE(panel.error().value_or(QString()), error);
    // A refused form must not reach the server callback, so only the row without an error expects
    // a call.
    QCOMPARE(fake.calls.size(), error.isEmpty() ? 1 : 0);
    if (error.isEmpty())
        QCOMPARE(fake.calls.first(), QStringLiteral("o1|Meta|12345678901234567890"));
}

void TestSupportPanel::outcomes_data()
{
    QTest::addColumn<std::exception_ptr>("error");
    QTest::addColumn<QString>("requestId");
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("browserOpens");
    QTest::addColumn<QString>("shownError");
    QTest::addColumn<bool>("pending");
    QTest::addColumn<bool>("notice");
    const QString noBrowser = QStringLiteral("Could not open the browser to take payment.");
    QTest::newRow("paid page opened") << std::exception_ptr() << "req_42" << "https://pay.example.com/c/42" << true << QString()
                                      << true << true;
    // The request exists but no browser has its page: nothing to finish there, so no notice.
    QTest::newRow("browser failed") << std::exception_ptr() << "req_42" << "https://pay.example.com/c/42" << false << noBrowser
                                    << true << false;
    // The launcher would report success here, so the error has to come from the address being
    // turned down.
    QTest::newRow("plain http is not opened") << std::exception_ptr() << "req_42" << "http://pay.example.com/c/42" << true
                                              << noBrowser << true << false;
    // An empty id still counts as pending: the optional holds an empty string, and the pending
    // line has two spaces where the id would be.
    QTest::newRow("no request id") << std::exception_ptr() << "" << "https://pay.example.com/c/42" << true << QString() << true << true;
    // answer() throws before it hands out the draft, so the empty id and address are never read.
    QTest::newRow("server refuses")
        << std::make_exception_ptr(SupportException(QStringLiteral("Paid support needs the hosted Brisko service.")))
        << "" << "" << true << QStringLiteral("Paid support needs the hosted Brisko service.") << false << false;
}

void TestSupportPanel::outcomes()
{
    QFETCH(std::exception_ptr, error);
    QFETCH(QString, requestId);
    QFETCH(QString, url);
    QFETCH(bool, browserOpens);
    QFETCH(QString, shownError);
    QFETCH(bool, pending);
    QFETCH(bool, notice);
    FakeSupport fake;
    fake.error = error;
    fake.draft = {requestId, url};
    fake.browserOpens = browserOpens;
    SupportPanel panel(fake.context, acme());
    panel.subjectField()->setText(QStringLiteral("Meta will not reconnect"));
    panel.messageField()->setText(QStringLiteral("It loops back to the sign-in page every time."));
    run(panel.submit());
    QVERIFY(!panel.isBusy());
    QCOMPARE(panel.error().value_or(QString()), shownError);
    QCOMPARE(panel.pendingRequestId().has_value(), pending);
    if (pending)
        QCOMPARE(panel.pendingLine(), QStringLiteral("Request ") + requestId
                                          + QStringLiteral(" is waiting on payment. It is only raised once the payment goes through."));
    // Comparing the whole list also catches a repeated notice.
    QCOMPARE(fake.notices, notice ? QStringList{QStringLiteral("Finish the payment in your browser — we reply by email.")} : QStringList{});
    // Only https pages reach the browser.
    for (const QString &opened : std::as_const(fake.launched))
        QVERIFY(opened.startsWith(QStringLiteral("https://")));
    // The fields keep their text for another try.
    QCOMPARE(panel.subjectField()->text(), QStringLiteral("Meta will not reconnect"));
}

QTEST_MAIN(TestSupportPanel)
#include "test_support_panel.moc"
