#include "src/core/firebase/server_function_error.h"
#include "src/design/brisko_button.h"
#include "src/features/settings/services/agent_key_service.h"
#include "src/features/settings/settings_context.h"
#include "src/features/settings/widgets/agent_key_panel.h"
#include "src/features/settings/widgets/usage_meter_panel.h"
#include "src/widgets/ds/account_kit.h"
#include "src/widgets/ds/brisko_text_field.h"

#include <QClipboard>
#include <QCoroSignal>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>

namespace {

// A switch the fakes wait on, so a test decides when a call ends.
class Gate : public QObject {
    Q_OBJECT
public:
    bool open = true;
    void release()
    {
        open = true;
        emit opened();
    }
signals:
    void opened();
};

QCoro::Task<> passGate(QPointer<Gate> gate)
{
    if (gate && !gate->open)
        co_await qCoro(gate.data(), &Gate::opened);
}

// The AI-provider calls of a settings context, answering from fields the test sets.
struct FakeKeys {
    SettingsContext context;
    cloud::User user{QStringLiteral("owner-uid"), QStringLiteral("olga@example.com"), QString(), {}, {}};
    AgentKeyStatus status;
    std::exception_ptr statusError, saveError;
    AiUsageSummary summary;
    std::exception_ptr usageError;
    QStringList calls;
    QStringList notices;
    Gate gate;

    FakeKeys()
    {
        context.currentUser = [this] { return std::optional<cloud::User>(user); };
        context.agentKeyStatus = [this](QString org) -> QCoro::Task<AgentKeyStatus> {
            calls << QStringLiteral("status ") + org;
            return answer(statusError, &status);
        };
        context.setAgentKey = [this](QString key, QString org) -> QCoro::Task<std::optional<QString>> {
            calls << QStringLiteral("set ") + key + QStringLiteral(" ") + org;
            return saved();
        };
        context.removeAgentKey = [this](QString org) -> QCoro::Task<> {
            calls << QStringLiteral("remove ") + org;
            return passGate(&gate);
        };
        context.fetchAiUsage = [this](QString org) -> QCoro::Task<AiUsageSummary> {
            calls << QStringLiteral("usage ") + org;
            return answer(usageError, &summary);
        };
        context.notice = [this](QWidget *, const QString &text, int) { notices << text; };
    }

    template <typename T>
    QCoro::Task<T> answer(std::exception_ptr error, const T *value)
    {
        QPointer<Gate> g(&gate);
        co_await passGate(g);
        if (error)
            std::rethrow_exception(error);
        co_return *value;
    }

    QCoro::Task<std::optional<QString>> saved()
    {
        QPointer<Gate> g(&gate);
        co_await passGate(g);
        if (saveError)
            std::rethrow_exception(saveError);
        co_return std::optional<QString>(QStringLiteral("9f3k"));
    }
};

Organisation acme(const QString &ownerId)
{
    Organisation o;
    o.id = QStringLiteral("o1");
    o.name = QStringLiteral("Acme");
    o.ownerId = ownerId;
    return o;
}

template <typename T>
T *child(QWidget *root, const QString &name)
{
    return root->findChild<T *>(name);
}

bool shown(QWidget *root, const QString &name)
{
    QWidget *w = root->findChild<QWidget *>(name);
    return w && !w->isHidden();
}

} // namespace

class TestAiProviderPage : public QObject {
    Q_OBJECT
private slots:
    void statusWordAndMask_data();
    void statusWordAndMask();
    void viewsForOwnerAndMember_data();
    void viewsForOwnerAndMember();
    void failedReadOffersRetryAndCopy();
    void savingTrimsAndReloads();
    void blankKeyCallsNothing();
    void failedSaveKeepsTheKey();
    void noticeAfterTheGroupWasLeft();
    void meterSentences_data();
    void meterSentences();
    void meterRetriesAfterAFailure();
    void usageBarColourAndClamp_data();
    void usageBarColourAndClamp();
};

void TestAiProviderPage::statusWordAndMask_data()
{
    QTest::addColumn<QVariantMap>("map");
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("masked");
    QTest::newRow("healthy") << QVariantMap{{"hasKey", true}, {"keyLast4", "9f3k"}} << QStringLiteral("Connected")
                             << QStringLiteral("sk-ant-api03-…9f3k");
    QTest::newRow("invalid") << QVariantMap{{"hasKey", true}, {"status", "invalid"}} << QStringLiteral("Needs attention")
                             << QStringLiteral("sk-ant-api03-…");
    QTest::newRow("no credit") << QVariantMap{{"hasKey", true}, {"status", "no_credit"}} << QStringLiteral("Needs attention")
                               << QStringLiteral("sk-ant-api03-…");
    QTest::newRow("rate limited") << QVariantMap{{"hasKey", true}, {"status", "rate_limited"}} << QStringLiteral("Rate limited")
                                  << QStringLiteral("sk-ant-api03-…");
    QTest::newRow("unknown") << QVariantMap{{"hasKey", true}, {"status", "warming"}} << QStringLiteral("Connected")
                             << QStringLiteral("sk-ant-api03-…");
}

void TestAiProviderPage::statusWordAndMask()
{
    QFETCH(QVariantMap, map);
    QFETCH(QString, word);
    QFETCH(QString, masked);
    const AgentKeyStatus status = AgentKeyStatus::fromMap(map);
    QCOMPARE(AgentKeyPanel::statusWord(status), word);
    QCOMPARE(AgentKeyPanel::maskedKey(status), masked);
}

void TestAiProviderPage::viewsForOwnerAndMember_data()
{
    QTest::addColumn<bool>("owner");
    QTest::addColumn<bool>("hasKey");
    QTest::addColumn<AgentKeyPanel::View>("view");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("absent");
    QTest::newRow("owner, no key") << true << false << AgentKeyPanel::View::setup
                                   << QStringList{"agent-key-field", "key-save", "key-open-console"}
                                   << QStringList{"key-owner-only", "key-keep-current"};
    QTest::newRow("member, no key") << false << false << AgentKeyPanel::View::setup << QStringList{"key-owner-only"}
                                    << QStringList{"agent-key-field", "key-save"};
    QTest::newRow("owner, key") << true << true << AgentKeyPanel::View::connected
                                << QStringList{"key-replace", "key-check-again", "key-remove", "key-status"}
                                << QStringList{"agent-key-field"};
    QTest::newRow("member, key") << false << true << AgentKeyPanel::View::connected << QStringList{"key-check-again"}
                                 << QStringList{"key-replace", "key-remove"};
}

void TestAiProviderPage::viewsForOwnerAndMember()
{
    QFETCH(bool, owner);
    QFETCH(bool, hasKey);
    QFETCH(AgentKeyPanel::View, view);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);
    FakeKeys fake;
    fake.status.hasKey = hasKey;
    fake.status.keyLast4 = QStringLiteral("9f3k");
    AgentKeyPanel panel(fake.context, acme(owner ? fake.user.uid : QStringLiteral("someone-else")));
    panel.show();
    QCOMPARE(panel.view(), AgentKeyPanel::View::loading);
    QTRY_COMPARE(panel.view(), view);
    QCOMPARE(fake.calls, QStringList{QStringLiteral("status o1")});
    for (const QString &name : present)
        QVERIFY2(shown(&panel, name), qPrintable(name));
    for (const QString &name : absent)
        QVERIFY2(!shown(&panel, name), qPrintable(name));
    if (owner && hasKey) {
        // Replacing turns to the setup view with "Keep current key", which goes back.
        child<QAbstractButton>(&panel, QStringLiteral("key-replace"))->click();
        QCOMPARE(panel.view(), AgentKeyPanel::View::setup);
        QVERIFY(shown(&panel, QStringLiteral("key-keep-current")));
        panel.keyField()->setText(QStringLiteral("half typed"));
        child<QAbstractButton>(&panel, QStringLiteral("key-keep-current"))->click();
        QCOMPARE(panel.view(), AgentKeyPanel::View::connected);
        QCOMPARE(panel.keyField()->text(), QString());
    }
}

void TestAiProviderPage::failedReadOffersRetryAndCopy()
{
    FakeKeys fake;
    fake.statusError = std::make_exception_ptr(ServerFunctionError(QStringLiteral("unavailable"), QStringLiteral("Offline.")));
    QTest::ignoreMessage(QtWarningMsg, "AgentKeyPanel: status failed: Offline.");
    AgentKeyPanel panel(fake.context, acme(fake.user.uid));
    panel.show();
    QTRY_COMPARE(panel.view(), AgentKeyPanel::View::failure);
    QCOMPARE(panel.loadError(), std::optional<QString>(QStringLiteral("Offline.")));
    child<QAbstractButton>(&panel, QStringLiteral("key-copy-error"))->click();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Offline."));
    QCOMPARE(fake.notices, QStringList{QStringLiteral("Error copied.")});

    fake.statusError = nullptr;
    child<QAbstractButton>(&panel, QStringLiteral("key-try-again"))->click();
    QTRY_COMPARE(panel.view(), AgentKeyPanel::View::setup);
    QCOMPARE(fake.calls.size(), 2);
}

void TestAiProviderPage::savingTrimsAndReloads()
{
    FakeKeys fake;
    AgentKeyPanel panel(fake.context, acme(fake.user.uid));
    panel.show();
    QTRY_COMPARE(panel.view(), AgentKeyPanel::View::setup);
    QCOMPARE(panel.keyField()->lineEdit()->echoMode(), QLineEdit::Password);
    panel.keyField()->setText(QStringLiteral("  sk-ant-api03-abcd  "));
    fake.status.hasKey = true; // what the server reports once it kept the key
    fake.status.keyLast4 = QStringLiteral("abcd");
    // Enter in the field saves like the button.
    QTest::keyClick(panel.keyField()->lineEdit(), Qt::Key_Return);
    QTRY_COMPARE(panel.view(), AgentKeyPanel::View::connected);
    QCOMPARE(fake.calls, (QStringList{QStringLiteral("status o1"), QStringLiteral("set sk-ant-api03-abcd o1"), QStringLiteral("status o1")}));
    QVERIFY(!panel.isBusy());
    QCOMPARE(panel.keyField()->text(), QString());
    QCOMPARE(fake.notices, QStringList{QStringLiteral("Key saved and verified with Anthropic.")});
}

void TestAiProviderPage::blankKeyCallsNothing()
{
    FakeKeys fake;
    AgentKeyPanel panel(fake.context, acme(fake.user.uid));
    panel.show();
    QTRY_COMPARE(panel.view(), AgentKeyPanel::View::setup);
    panel.keyField()->setText(QStringLiteral("   "));
    child<QAbstractButton>(&panel, QStringLiteral("key-save"))->click();
    QCOMPARE(fake.calls, QStringList{QStringLiteral("status o1")});
    QVERIFY(!panel.error());
}

void TestAiProviderPage::failedSaveKeepsTheKey()
{
    // The local workspace's refusal reaches the panel as the server's own sentence.
    FakeKeys fake;
    AgentKeyPanel panel(fake.context, acme(fake.user.uid));
    panel.show();
    QTRY_COMPARE(panel.view(), AgentKeyPanel::View::setup);
    const QString sentence = QStringLiteral("Checking an Anthropic key needs the hosted Brisko service.");
    fake.saveError = AgentKeyService::mapFailure(
        std::make_exception_ptr(ServerFunctionError(QStringLiteral("failed-precondition"), sentence)));
    panel.keyField()->setText(QStringLiteral("sk-ant-api03-abcd"));
    child<QAbstractButton>(&panel, QStringLiteral("key-save"))->click();
    QTRY_VERIFY(!panel.isBusy());
    QCOMPARE(panel.error(), std::optional<QString>(sentence));
    QCOMPARE(panel.view(), AgentKeyPanel::View::setup);
    QCOMPARE(panel.keyField()->text(), QStringLiteral("sk-ant-api03-abcd"));
    QVERIFY(shown(&panel, QStringLiteral("key-error")));
    QVERIFY(fake.notices.isEmpty());

    // A blank server message reads as the general sentence.
    const std::exception_ptr blank = AgentKeyService::mapFailure(
        std::make_exception_ptr(ServerFunctionError(QStringLiteral("internal"), QStringLiteral("   "))));
    QVERIFY_THROWS_EXCEPTION(AgentKeyException, std::rethrow_exception(blank));
    try {
        std::rethrow_exception(blank);
    } catch (const AgentKeyException &e) {
        QCOMPARE(e.sentence(), QStringLiteral("Something went wrong. Please try again."));
    }
}

void TestAiProviderPage::noticeAfterTheGroupWasLeft()
{
    FakeKeys fake;
    QWidget window;
    auto *panel = new AgentKeyPanel(fake.context, acme(fake.user.uid), &window);
    window.show();
    QTRY_COMPARE(panel->view(), AgentKeyPanel::View::setup);
    fake.gate.open = false;
    panel->keyField()->setText(QStringLiteral("sk-ant-api03-abcd"));
    panel->save();
    QVERIFY(panel->isBusy());
    delete panel; // another group was chosen
    fake.gate.release();
    QTRY_COMPARE(fake.notices, QStringList{QStringLiteral("Key saved and verified with Anthropic.")});
}

void TestAiProviderPage::meterSentences_data()
{
    QTest::addColumn<QVariantMap>("map");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("unexpected");
    const QString billing = QStringLiteral("Model usage is billed to your own Anthropic account. The limits below are safety "
                                           "caps that stop a runaway loop — they are not an allowance.");
    const QString noKey = QStringLiteral("No key added yet — the agent cannot run until you add one in Settings → AI provider.");
    // Outside own-key mode the organisation pays no provider itself: no billing sentence, no key line.
    QTest::newRow("hosted allowance") << QVariantMap{{"messagesSentThisMonth", 1}, {"sharedAcrossTeam", true}}
                                      << QStringList{QStringLiteral("AI usage"), QStringLiteral("1 message answered this month in this organisation.")}
                                      << QStringList{billing, noKey};
    QTest::newRow("own key, none yet") << QVariantMap{{"byokAllowed", true}} << QStringList{billing, noKey}
                                       << QStringList{};
    QTest::newRow("own key ending") << QVariantMap{{"byokAllowed", true}, {"byokActive", true}, {"byokKeyLast4", "9f3k"}}
                                    << QStringList{billing, QStringLiteral("Running on your key ending 9f3k.")}
                                    << QStringList{noKey};
    QTest::newRow("own key, last four missing") << QVariantMap{{"byokAllowed", true}, {"byokActive", true}}
                                                << QStringList{QStringLiteral("Running on your key ending ••••.")}
                                                << QStringList{noKey};
    QTest::newRow("no windows") << QVariantMap{{"messagesSentThisMonth", 0}}
                                << QStringList{QStringLiteral("This month"), QStringLiteral("Today"),
                                               QStringLiteral("0 of about 0 left"), QStringLiteral("This allowance does not reset"),
                                               QStringLiteral("0 messages answered this month.")}
                                << QStringList{};
}

void TestAiProviderPage::meterSentences()
{
    QFETCH(QVariantMap, map);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, unexpected);
    FakeKeys fake;
    fake.summary = AiUsageSummary::fromMap(map);
    UsageMeterPanel meter(fake.context.fetchAiUsage, QStringLiteral("o1"));
    QTRY_COMPARE(meter.view(), UsageMeterPanel::View::summary);
    const QStringList texts = meter.shownTexts();
    for (const QString &text : expected)
        QVERIFY2(texts.contains(text), qPrintable(text + QStringLiteral(" in ") + texts.join(QStringLiteral(" | "))));
    for (const QString &text : unexpected)
        QVERIFY2(!texts.contains(text), qPrintable(text));
    QCOMPARE(fake.calls, QStringList{QStringLiteral("usage o1")});
}

void TestAiProviderPage::meterRetriesAfterAFailure()
{
    FakeKeys fake;
    fake.usageError = std::make_exception_ptr(ServerFunctionError(QStringLiteral("permission-denied"), QStringLiteral("No.")));
    auto meter = std::make_unique<UsageMeterPanel>(fake.context.fetchAiUsage, QStringLiteral("o1"));
    QTRY_COMPARE(meter->view(), UsageMeterPanel::View::failed);
    QVERIFY(shown(meter.get(), QStringLiteral("usage-failed")));
    fake.usageError = nullptr;
    fake.gate.open = false;
    child<QAbstractButton>(meter.get(), QStringLiteral("usage-retry"))->click();
    QCOMPARE(meter->view(), UsageMeterPanel::View::loading);
    fake.gate.release();
    QTRY_COMPARE(meter->view(), UsageMeterPanel::View::summary);

    // A result that arrives after the panel is gone is dropped.
    fake.gate.open = false;
    meter->retry();
    meter.reset();
    fake.gate.release();
    QTest::qWait(0);
}

void TestAiProviderPage::usageBarColourAndClamp_data()
{
    QTest::addColumn<double>("fraction");
    QTest::addColumn<double>("shown");
    QTest::addColumn<QString>("colour");
    QTest::newRow("over full") << 1.4 << 1.0 << QStringLiteral("error");
    QTest::newRow("at 0.9") << 0.9 << 0.9 << QStringLiteral("error");
    QTest::newRow("at 0.75") << 0.75 << 0.75 << QStringLiteral("amber");
    QTest::newRow("just under") << 0.7499 << 0.7499 << QStringLiteral("primary");
    QTest::newRow("below empty") << -0.2 << 0.0 << QStringLiteral("primary");
}

void TestAiProviderPage::usageBarColourAndClamp()
{
    QFETCH(double, fraction);
    QFETCH(double, shown);
    QFETCH(QString, colour);
    const QColor primary(Qt::blue), error(Qt::red), amber(0xC7, 0x77, 0x00);
    UsageBar bar(fraction);
    QCOMPARE(bar.fraction(), shown);
    QCOMPARE(bar.height(), 6);
    const QColor expected = colour == QLatin1String("error") ? error : colour == QLatin1String("amber") ? amber : primary;
    QCOMPARE(UsageBar::fillColor(bar.fraction(), primary, error), expected);
}

QTEST_MAIN(TestAiProviderPage)
#include "test_ai_provider_page.moc"
