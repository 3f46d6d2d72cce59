/*
 * Drives a search field, its answer rows and the picked entries with simulated keys and clicks,
 * while two service doubles stand in for the server call. One double suspends each call until the
 * test releases it, which stages late, failing and orphaned answers; the other replies without
 * suspending, for the tests about keys and focus. The plain helper functions are checked from
 * tables or literal maps, without a widget. The search tests share one path: build the workspace,
 * the double on its fb, then the picker on the double, type, and poll a request count or result
 * size before going on. Where the picker is a local, that order also destroys it before the double
 * it was given.
 */
#include "src/features/campaigns/screens/targeting_picker.h"
#include "src/core/firebase/server_function_error.h"
#include "src/features/campaigns/services/campaign_action_service.h"
#include "src/widgets/ds/arrival_guard.h"
#include "src/widgets/ds/brisko_text_field.h"
#include "src/widgets/ds/item_keys.h"

#include "tests/features/campaigns/campaign_workspace.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoroSignal>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

using Map = QVariantMap;

namespace {
// Milliseconds a QTRY wait may last. The wait ends as soon as its condition holds, so the size
// costs time only when a test fails.
constexpr int kPickerWait = 15000;

// Types into a field as the user does (replacing what it holds).
void typeIntoPicker(BriskoTextField *field, const QString &text)
{
    // Keys go to the inner line edit, so the change arrives as user editing; setText would not
    // emit textEdited.
    QLineEdit *line = field->lineEdit();
    line->setFocus();
    // With everything selected the first key replaces the old text, so each new word passes
    // through its one-letter prefix: "runn" typed over "run" goes r, ru, run, runn.
    line->selectAll();
    // keyClicks on an empty string sends no key at all, so emptying the field takes a Backspace on
    // the selection.
    if (text.isEmpty())
        QTest::keyClick(line, Qt::Key_Backspace);
    else
        QTest::keyClicks(line, text);
}

// A bare signal for a coroutine to wait on. Each held call gets its own, so calls can be released
// one by one.
class PickerGate : public QObject {
    Q_OBJECT
signals:
    void release();
};

// Holds every search until the test releases it, so answers can arrive in any order.
class HeldSearches : public CampaignActionService {
public:
    using CampaignActionService::CampaignActionService;
    // The payloads in call order. An index here names the same call in gates and in answer().
    QList<Map> requests;
    QList<PickerGate *> gates;
    // Read when a call is released, not when it is made, so a test may set it while the call is
    // held. It stays set for later calls too.
    std::optional<ServerFunctionError> failure;

    // The index counts calls from 0 and must exist, so tests wait for requests to reach the needed
    // size first.
    void answer(int index) { emit gates.at(index)->release(); }
    ~HeldSearches() override { qDeleteAll(gates); }

protected:
    QCoro::Task<QVariant> callFunction(QString, QVariantMap data, std::chrono::milliseconds) override
    {
        // The request and its gate are recorded before the first suspension. Once a test sees the
        // request counted, the call is already waiting on its gate and a release cannot be missed.
        requests << data;
        auto *gate = new PickerGate;
        gates << gate;
        co_await qCoro(gate, &PickerGate::release);
        if (failure)
            throw *failure;
        // Echoes the query as the single row's id and name, so a row tells which request produced
        // it.
        const QString query = data.value(QStringLiteral("query")).toString();
        co_return Map{{QStringLiteral("results"), QVariantList{Map{{QStringLiteral("id"), query}, {QStringLiteral("name"), query}}}}};
    }
};

// Answers every search at once: the query, "<query> lovers" and "<query> shoes".
class InstantSearches : public CampaignActionService {
public:
    using CampaignActionService::CampaignActionService;

protected:
    // Has no co_await, so it runs straight through to its result without handing control back.
    QCoro::Task<QVariant> callFunction(QString, QVariantMap data, std::chrono::milliseconds) override
    {
        const QString query = data.value(QStringLiteral("query")).toString();
        QVariantList results;
        // Order matters to the key test: for "run" the rows are "run", "run lovers", "run shoes",
        // and row 1 is expected to be "run lovers".
        for (const QString &name : QStringList{query, query + QStringLiteral(" lovers"), query + QStringLiteral(" shoes")})
            results << Map{{QStringLiteral("id"), name}, {QStringLiteral("name"), name}};
        co_return Map{{QStringLiteral("results"), results}};
    }
};

// Keeps the list's order, so comparing the names checks the order of picking as well as what was
// picked.
QStringList namesOf(const QList<Map> &entries)
{
    QStringList names;
    for (const Map &entry : entries)
        names << entry.value(QStringLiteral("name")).toString();
    return names;
}

} // namespace

// Qt Test runs the private slots in declaration order and pairs each "_data" slot with the test of
// the same name. Every widget test builds its own objects, so none depends on an earlier one.
class TestTargetingPicker : public QObject {
    Q_OBJECT
private slots:
    void describe_data();
    void describe();
    void entries();
    void searchType_data();
    void searchType();
    void debounceAndStaleAnswers();
    void failureKeepsEarlierResults();
    void toggleHandsBackANewList();
    void painted500Rows();
    void keysPickAndRemove();
    void keyboardAcrossTheSelectionsRebuild_data();
    void keyboardAcrossTheSelectionsRebuild();
};

void TestTargetingPicker::describe_data()
{
    QTest::addColumn<Map>("row");
    // Optional, so that "no line at all" stays distinct from an empty line.
    QTest::addColumn<std::optional<QString>>("line");
    // The type's underscore becomes a space, its words are capitalised, and the path follows after
    // a middle dot.
    QTest::newRow("type and path") << Map{{QStringLiteral("type"), QStringLiteral("work_employers")}, {QStringLiteral("path"), QStringLiteral("Jobs")}}
                                   << std::optional<QString>(QStringLiteral("Work Employers · Jobs"));
    // Separators at the ends vanish and the double space counts as one, leaving two clean words.
    QTest::newRow("odd spacing") << Map{{QStringLiteral("type"), QStringLiteral("_adult  education_")}}
                                 << std::optional<QString>(QStringLiteral("Adult Education"));
    QTest::newRow("path only") << Map{{QStringLiteral("path"), QStringLiteral("Interests > Sport")}}
                               << std::optional<QString>(QStringLiteral("Interests > Sport"));
    QTest::newRow("neither") << Map{{QStringLiteral("name"), QStringLiteral("Yoga")}} << std::optional<QString>();
}

void TestTargetingPicker::describe()
{
    QFETCH(Map, row);
    QFETCH(std::optional<QString>, line);
    QCOMPARE(describeTargetingRow(row), line);
}

void TestTargetingPicker::entries()
{
    // A row without an id is known by its name, stored as both.
    const Map byName{{QStringLiteral("name"), QStringLiteral("Yoga")}, {QStringLiteral("audienceSize"), 45000},
                     {QStringLiteral("competition"), QVariant()}, {QStringLiteral("extra"), 1}};
    QCOMPARE(targetingIdentity(byName), QStringLiteral("Yoga"));
    // The null competition and the extra key are both left out of the stored entry; the size is
    // carried over.
    QCOMPARE(targetingEntryFrom(byName), (Map{{QStringLiteral("id"), QStringLiteral("Yoga")}, {QStringLiteral("name"), QStringLiteral("Yoga")},
                                             {QStringLiteral("audienceSize"), 45000}}));
    // Without a "name" the "text" is taken, and it is stored under "name". The id keeps its
    // numeric type in the entry.
    const Map byText{{QStringLiteral("id"), 6003}, {QStringLiteral("text"), QStringLiteral("Running")}, {QStringLiteral("countryCode"), QStringLiteral("DE")}};
    QCOMPARE(targetingEntryFrom(byText), (Map{{QStringLiteral("id"), 6003}, {QStringLiteral("name"), QStringLiteral("Running")},
                                             {QStringLiteral("countryCode"), QStringLiteral("DE")}}));
    // The identity is a string even for a numeric id, so both kinds can be compared in one way.
    QCOMPARE(targetingIdentity(byText), QStringLiteral("6003"));
}

void TestTargetingPicker::searchType_data()
{
    QTest::addColumn<TargetingPickerMode>("mode");
    QTest::addColumn<AdPlatform>("platform");
    QTest::addColumn<bool>("keywordMode");
    QTest::addColumn<QString>("type");
    // Google turns an audience search into a keyword search by itself, with the flag off.
    QTest::newRow("google without keyword mode") << TargetingPickerMode::audience << AdPlatform::google << false << "keyword";
    QTest::newRow("linkedin") << TargetingPickerMode::audience << AdPlatform::linkedin << false << "interest";
    QTest::newRow("keyword mode") << TargetingPickerMode::audience << AdPlatform::meta << true << "keyword";
    // Locations win over both other inputs: Google and the flag would each give "keyword" in
    // audience mode.
    QTest::newRow("locations") << TargetingPickerMode::locations << AdPlatform::google << true << "location";
}

void TestTargetingPicker::searchType()
{
    QFETCH(TargetingPickerMode, mode);
    QFETCH(AdPlatform, platform);
    QFETCH(bool, keywordMode);
    QFETCH(QString, type);
    QCOMPARE(targetingSearchType(mode, platform, keywordMode), type);
}

// Five searches are sent and held, numbered 0 to 4 in sending order. Each wait on the request
// count makes sure the index exists before it is answered.
void TestTargetingPicker::debounceAndStaleAnswers()
{
    CampaignWorkspace ws;
    HeldSearches actions(*ws.fb);
    // The picker is deleted while the test is still running, and a QPointer turns null when that
    // happens.
    QPointer<TargetingPicker> picker = new TargetingPicker(actions, {.projectId = QStringLiteral("p1"),
                                                                     .platform = AdPlatform::meta,
                                                                     .accountId = QStringLiteral("act_1"),
                                                                     .mode = TargetingPickerMode::audience,
                                                                     .countryCode = QStringLiteral("DE"),
                                                                     .objective = QStringLiteral("traffic")});
    picker->show();
    // Three characters typed, but one once trimmed, which is under the two needed: nothing opens
    // and no timer starts.
    typeIntoPicker(picker->searchField(), QStringLiteral(" r "));
    QVERIFY(!picker->isOpen());
    QVERIFY(!picker->debounceTimer()->isActive());
    typeIntoPicker(picker->searchField(), QStringLiteral("ru"));
    // Open with the spinner at once; one request after the pause.
    QVERIFY(picker->isOpen());
    // Searching counts from the keystroke on, before any request has gone out.
    QVERIFY(picker->isSearching());
    QVERIFY(picker->debounceTimer()->isActive());
    QCOMPARE(picker->debounceTimer()->interval(), 280);
    QVERIFY(picker->debounceTimer()->isSingleShot());
    typeIntoPicker(picker->searchField(), QStringLiteral("run"));
    QCOMPARE(actions.requests.size(), 0); // the timer restarted
    // Changing the interval of a running QTimer re-arms it, so the pending search goes out on a
    // coming pass of the event loop.
    picker->debounceTimer()->setInterval(0); // the pause, without waiting for it
    QTRY_COMPARE_WITH_TIMEOUT(actions.requests.size(), 1, kPickerWait);
    const Map sent = actions.requests.first();
    // Just the final text was sent; the prefixes "r" and "ru" made no request of their own.
    QCOMPARE(sent.value(QStringLiteral("query")).toString(), QStringLiteral("run"));
    QCOMPARE(sent.value(QStringLiteral("type")).toString(), QStringLiteral("interest"));
    // Both values were given in the options above, so their absence shows that the mode decides
    // what is sent.
    QVERIFY(!sent.contains(QStringLiteral("countryCode"))); // never from the audience search
    QVERIFY(!sent.contains(QStringLiteral("objective")));

    // Request 0 is still held here, so the next search puts two in flight at once. They are then
    // answered newest first.
    typeIntoPicker(picker->searchField(), QStringLiteral("runn"));
    QTRY_COMPARE_WITH_TIMEOUT(actions.requests.size(), 2, kPickerWait);
    actions.answer(1);
    QTRY_VERIFY_WITH_TIMEOUT(!picker->isSearching(), kPickerWait);
    QCOMPARE(picker->results().first().value(QStringLiteral("name")).toString(), QStringLiteral("runn"));
    actions.answer(0); // the older answer arrives late and is dropped
    // Nothing is expected to change, so there is no condition to poll; the pause leaves time for
    // the late answer to do harm before the check.
    settle();
    QCOMPARE(picker->results().first().value(QStringLiteral("name")).toString(), QStringLiteral("runn"));

    picker->clear();
    QVERIFY(!picker->isOpen());
    QVERIFY(picker->results().isEmpty());

    // A search cleared, or cut under two characters, before its answer came: the late answer
    // reopens nothing.
    typeIntoPicker(picker->searchField(), QStringLiteral("yoga"));
    QTRY_COMPARE_WITH_TIMEOUT(actions.requests.size(), 3, kPickerWait);
    picker->clear();
    // Released after the clear, with a new search typed straight on top. The checks after the next
    // settle() cover this answer and the one after it.
    actions.answer(2);
    typeIntoPicker(picker->searchField(), QStringLiteral("pilates"));
    QTRY_COMPARE_WITH_TIMEOUT(actions.requests.size(), 4, kPickerWait);
    // One character is under the minimum, so this abandons the search while request 3 is still
    // held.
    typeIntoPicker(picker->searchField(), QStringLiteral("p"));
    actions.answer(3);
    settle();
    QVERIFY(!picker->isOpen());
    QVERIFY(!picker->isSearching());
    QVERIFY(picker->results().isEmpty());

    // Gone while a search is held: its answer touches nothing.
    typeIntoPicker(picker->searchField(), QStringLiteral("yoga"));
    QTRY_COMPARE_WITH_TIMEOUT(actions.requests.size(), 5, kPickerWait);
    // The held call belongs to the service, not to the picker, so it is still waiting after the
    // delete. Releasing it resumes code whose picker is gone; getting to the end of the test
    // without a crash is the check.
    delete picker;
    actions.answer(4);
    settle();
}

void TestTargetingPicker::failureKeepsEarlierResults()
{
    CampaignWorkspace ws;
    HeldSearches actions(*ws.fb);
    TargetingPicker picker(actions, {.projectId = QStringLiteral("p1"), .platform = AdPlatform::tiktok,
                                     .mode = TargetingPickerMode::locations, .countryCode = QStringLiteral("DE"),
                                     .objective = QStringLiteral("traffic")});
    picker.show();
    picker.debounceTimer()->setInterval(0);
    typeIntoPicker(picker.searchField(), QStringLiteral("Berlin"));
    QTRY_COMPARE_WITH_TIMEOUT(actions.requests.size(), 1, kPickerWait);
    // The locations search does send the country, unlike the audience search in the test before.
    QCOMPARE(actions.requests.first().value(QStringLiteral("countryCode")).toString(), QStringLiteral("DE"));
    QCOMPARE(actions.requests.first().value(QStringLiteral("type")).toString(), QStringLiteral("location"));
    actions.answer(0);
    QTRY_COMPARE_WITH_TIMEOUT(picker.results().size(), 1, kPickerWait);
    // Asks for visibility relative to the picker, so the state of the window itself plays no part.
    QVERIFY(picker.resultsPanel()->isVisibleTo(&picker));

    // Set before request 1 is released. From here on every released call throws, until another
    // failure replaces this one.
    actions.failure = ServerFunctionError(QStringLiteral("failed-precondition"), QStringLiteral("Targeting search needs the hosted Brisko service."));
    // Typed at the end without selecting, so the text goes from "Berlin" to "Berliner" and never
    // drops under two characters. That is why the earlier row survives.
    QTest::keyClicks(picker.searchField()->lineEdit(), QStringLiteral("er")); // "Berliner"
    QTRY_COMPARE_WITH_TIMEOUT(actions.requests.size(), 2, kPickerWait);
    actions.answer(1);
    QTRY_VERIFY_WITH_TIMEOUT(picker.errorText().has_value(), kPickerWait);
    // A message from the server is shown word for word.
    QCOMPARE(*picker.errorText(), QStringLiteral("Targeting search needs the hosted Brisko service."));
    QCOMPARE(picker.results().size(), 1);
    QVERIFY(picker.isOpen());
    // The sentence under the field, the earlier rows still in view.
    QVERIFY(picker.resultsPanel()->isVisibleTo(&picker));

    // With an empty message and needsReconnect set, the picker supplies the sentence itself and
    // names the platform in it.
    actions.failure = ServerFunctionError(QStringLiteral("failed-precondition"), QString(), Map{{QStringLiteral("needsReconnect"), true}});
    typeIntoPicker(picker.searchField(), QStringLiteral("Hamburg"));
    QVERIFY(!picker.errorText()); // the next keystroke clears it
    QTRY_COMPARE_WITH_TIMEOUT(actions.requests.size(), 3, kPickerWait);
    actions.answer(2);
    QTRY_VERIFY_WITH_TIMEOUT(picker.errorText().has_value(), kPickerWait);
    QCOMPARE(*picker.errorText(), QStringLiteral("TikTok Ads access expired or was revoked. Reconnect in Integrations to re-authorize ad accounts."));
    // The field was emptied on the way to "Hamburg", which dropped the earlier rows: nothing to keep.
    QVERIFY(picker.results().isEmpty());
    // No rows and an error: the panel stays hidden and the sentence stands alone.
    QVERIFY(!picker.resultsPanel()->isVisibleTo(&picker));

    // A first search that fails has no earlier results to keep: its sentence shows without a
    // "No matches" beside it, also after a tap on the field.
    TargetingPicker fresh(actions, {.projectId = QStringLiteral("p1"), .platform = AdPlatform::meta});
    fresh.show();
    fresh.debounceTimer()->setInterval(0);
    typeIntoPicker(fresh.searchField(), QStringLiteral("ru"));
    QVERIFY(fresh.resultsPanel()->isVisibleTo(&fresh)); // the spinner line, at once
    QTRY_COMPARE_WITH_TIMEOUT(actions.requests.size(), 4, kPickerWait);
    // The index goes on at 3 because both pickers share one service, and the failure set for
    // "Hamburg" still applies.
    actions.answer(3);
    QTRY_VERIFY_WITH_TIMEOUT(fresh.errorText().has_value(), kPickerWait);
    QVERIFY(fresh.results().isEmpty());
    QVERIFY(!fresh.resultsPanel()->isVisibleTo(&fresh));
    QTest::mouseClick(fresh.searchField()->lineEdit(), Qt::LeftButton);
    QVERIFY(!fresh.resultsPanel()->isVisibleTo(&fresh));
}

void TestTargetingPicker::toggleHandsBackANewList()
{
    CampaignWorkspace ws;
    HeldSearches actions(*ws.fb);
    QList<Map> handed;
    const QList<Map> selected{Map{{QStringLiteral("id"), QStringLiteral("1")}, {QStringLiteral("name"), QStringLiteral("Yoga")}}};
    // This host just records the list and does not pass it back, so the picker's own selection
    // stays at the single entry "1" throughout.
    TargetingPicker picker(actions, {.projectId = QStringLiteral("p1"), .platform = AdPlatform::meta, .selected = selected,
                                     .onChanged = [&](QList<Map> list) { handed = list; }});
    picker.toggle(Map{{QStringLiteral("id"), QStringLiteral("2")}, {QStringLiteral("name"), QStringLiteral("Pilates")}});
    QCOMPARE(handed.size(), 2);
    QCOMPARE(handed.last().value(QStringLiteral("name")).toString(), QStringLiteral("Pilates"));
    QCOMPARE(picker.options().selected, selected); // the host's list is never changed in place
    // The picker still holds just "1", so taking it out hands back an empty list; had it kept "2"
    // from the first toggle, one entry would remain. The different name shows that the match is
    // made by id.
    picker.toggle(Map{{QStringLiteral("id"), QStringLiteral("1")}, {QStringLiteral("name"), QStringLiteral("Other name")}});
    QVERIFY(handed.isEmpty());
}

void TestTargetingPicker::painted500Rows()
{
    // A long answer lays out and paints only what is visible, and a tap finds its row.
    QVariantMap tapped;
    TargetingResultsPanel panel(QStringLiteral("Audience size"), [&](const Map &row) { tapped = row; });
    QList<TargetingResultsPanel::Row> rows;
    for (int i = 0; i < 500; ++i)
        rows.append({Map{{QStringLiteral("id"), QString::number(i)}}, std::optional<QString>(QStringLiteral("Interest")),
                     QStringLiteral("Interest number %1").arg(i), QStringLiteral("1.2M"), i % 2 == 0});
    panel.setRows(rows);
    // Sized to its full height, so that row 42 lies inside the widget and can be clicked.
    panel.resize(400, panel.heightForWidth(400));
    // At least 40 pixels a row, so 20000 for the 500 rows.
    QVERIFY(panel.heightForWidth(400) >= 500 * 40);
    // The rectangle is in the panel's own coordinates, so its centre serves directly as the click
    // position.
    const QRect row42 = panel.rowRect(42);
    QVERIFY(row42.isValid());
    QTest::mouseClick(&panel, Qt::LeftButton, {}, row42.center());
    QCOMPARE(tapped.value(QStringLiteral("id")).toString(), QStringLiteral("42"));
}

// Down from the field enters the answers, Return and Space pick the one under the ring, Escape
// or Up from the first goes back to the field; a picked entry's "Remove" takes Return, and the
// keyboard goes on to the next entry's, then to the field.
void TestTargetingPicker::keysPickAndRemove()
{
    CampaignWorkspace ws;
    InstantSearches actions(*ws.fb);
    QWidget window;
    // Declared ahead so the callback can capture the variable by reference: it is read when the
    // callback runs, after the constructor's result has been assigned.
    TargetingPicker *picker = nullptr;
    // Feeds each new list back as a host does. Without that the picker's selection would not
    // change, since a toggle just hands out a list.
    picker = new TargetingPicker(actions, {.projectId = QStringLiteral("p1"), .platform = AdPlatform::meta,
                                           .onChanged = [&picker](QList<Map> list) { picker->setSelected(list); }},
                                 &window);
    picker->resize(420, 600);
    window.resize(440, 640);
    window.show();
    // A widget gets the keyboard focus only in an active window, and every check below reads the
    // focus.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    picker->debounceTimer()->setInterval(0);
    typeIntoPicker(picker->searchField(), QStringLiteral("run"));
    QTRY_COMPARE_WITH_TIMEOUT(picker->results().size(), 3, kPickerWait);
    QLineEdit *field = picker->searchField()->lineEdit();
    TargetingResultsPanel *panel = picker->resultsPanel();
    // Sends the key to whichever widget has the focus at that moment, so a wrong focus move also
    // sends the following keys astray.
    const auto press = [](Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); };

    press(Qt::Key_Down);
    QVERIFY(panel->hasFocus());
    QCOMPARE(panel->cursor()->ringRow(), 0);
    // From row 0 down to row 1, so Return picks "run lovers".
    press(Qt::Key_Down);
    press(Qt::Key_Return);
    QCOMPARE(namesOf(picker->options().selected), QStringList{"run lovers"});
    QVERIFY(panel->hasFocus());
    QCOMPARE(panel->cursor()->current(), 1); // on its answer as the marks change
    press(Qt::Key_Up);
    press(Qt::Key_Space);
    // The later pick goes to the end of the list, although its answer stands higher among the
    // rows.
    QCOMPARE(namesOf(picker->options().selected), (QStringList{"run lovers", "run"}));
    press(Qt::Key_Up); // from the first answer, back to the field
    QVERIFY(field->hasFocus());
    press(Qt::Key_Down);
    // Escape leaves the rows without closing them: the picker is still open afterwards.
    press(Qt::Key_Escape);
    QVERIFY(field->hasFocus());
    QVERIFY(picker->isOpen());

    // The first entry's "Remove": the keyboard goes on to the entry that takes its place, then
    // to the field once none is left. A second press at once is the rest of a double press and
    // removes nothing more; one after the double-click interval removes.
    qint64 now = 0;
    // Replaces the guard's clock with one the test moves by hand, so no real double-click interval
    // has to pass.
    removal_guard::of(picker, [&now] { return now; });
    const auto removeButtons = [picker] {
        QList<QWidget *> buttons;
        for (QAbstractButton *button : picker->findChildren<QAbstractButton *>())
            if (button->isVisible() && button->toolTip() == QLatin1String("Remove"))
                buttons << button;
        return buttons;
    };
    // The two picks have to show up as visible buttons before one can take the focus.
    QTRY_COMPARE(removeButtons().size(), 2);
    removeButtons().first()->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Return);
    QCOMPARE(namesOf(picker->options().selected), QStringList{"run"});
    QTRY_COMPARE(removeButtons().size(), 1);
    QCOMPARE(QApplication::focusWidget(), removeButtons().first());
    // The clock still reads 0, the moment of the first removal, so this press is ignored and "run"
    // stays.
    press(Qt::Key_Space);
    QCOMPARE(namesOf(picker->options().selected), QStringList{"run"});
    // Moves on by exactly the interval, which is already enough for the next press to count.
    now += QApplication::doubleClickInterval();
    press(Qt::Key_Space);
    QVERIFY(picker->options().selected.isEmpty());
    QCOMPARE(QApplication::focusWidget(), field);
}

// The picked entries are made again on every change of the host's list. The keyboard on an
// entry's "Remove" stays with that entry while it is listed, wherever it moved to; its entry gone,
// it goes to the entry now at its place, else the last one, else the search field. A keyboard
// outside the entries (the field, the answers) never moves.
void TestTargetingPicker::keyboardAcrossTheSelectionsRebuild_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("keyboardOn"); // an entry's name, "field" or "answers"
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QString>("lands"); // an entry's name, "field" or "answers"

    const QStringList abc{"A", "B", "C"};
    // B stood at index 1, and after its removal index 1 holds C.
    QTest::newRow("the middle removed: the next") << abc << "B" << QStringList{"A", "C"} << "C";
    // C stood at index 2, which a list of two no longer has, so the last entry takes over.
    QTest::newRow("the last removed: the one before") << abc << "C" << QStringList{"A", "B"} << "B";
    QTest::newRow("the first removed: the next") << abc << "A" << QStringList{"B", "C"} << "B";
    QTest::newRow("all removed: the field") << abc << "B" << QStringList{} << "field";
    // B moves from index 1 to 2 and the focus follows the entry, not the position.
    QTest::newRow("one added above: its own") << abc << "B" << QStringList{"Z", "A", "B", "C"} << "B";
    QTest::newRow("one added below: its own") << abc << "C" << QStringList{"A", "B", "C", "Z"} << "C";
    QTest::newRow("moved to the top: its own") << abc << "C" << QStringList{"C", "A", "B"} << "C";
    QTest::newRow("one above removed: its own") << abc << "C" << QStringList{"B", "C"} << "C";
    QTest::newRow("the field keeps it") << abc << "field" << QStringList{"A", "C"} << "field";
    // The added "run" has the same id as the first answer, so this change concerns the answer rows
    // too, and the focus still stays on them.
    QTest::newRow("the answers keep it") << abc << "answers" << QStringList{"A", "B", "C", "run"} << "answers";
}

void TestTargetingPicker::keyboardAcrossTheSelectionsRebuild()
{
    QFETCH(QStringList, before);
    QFETCH(QString, keyboardOn);
    QFETCH(QStringList, after);
    QFETCH(QString, lands);

    // Id and name are the same text, so the names in the table can stand for the entries'
    // identities.
    const auto entries = [](const QStringList &names) {
        QList<Map> list;
        for (const QString &name : names)
            list << Map{{QStringLiteral("id"), name}, {QStringLiteral("name"), name}};
        return list;
    };
    CampaignWorkspace ws;
    InstantSearches actions(*ws.fb);
    QWidget window;
    // No onChanged here: the test plays the host and calls setSelected itself.
    auto *picker = new TargetingPicker(actions, {.projectId = QStringLiteral("p1"), .platform = AdPlatform::meta,
                                                 .selected = entries(before)},
                                       &window);
    // When a focused widget is hidden or deleted, Qt may pass the focus on along the tab order.
    // This button is where it would turn up on leaving the picker.
    auto *after_ = new QPushButton(QStringLiteral("After"), &window); // the window's next control
    auto *column = new QVBoxLayout(&window);
    column->addWidget(picker);
    column->addWidget(after_);
    window.resize(440, 700);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    picker->debounceTimer()->setInterval(0);
    typeIntoPicker(picker->searchField(), QStringLiteral("run"));
    QTRY_COMPARE_WITH_TIMEOUT(picker->results().size(), 3, kPickerWait);

    // The entries' "Remove" buttons in the list's order.
    const auto removeButtons = [picker] {
        QList<QWidget *> buttons;
        for (QAbstractButton *button : picker->findChildren<QAbstractButton *>())
            if (button->isVisible() && button->toolTip() == QLatin1String("Remove"))
                buttons << button;
        // findChildren returns buttons in object-tree order, which need not match the screen.
        // Sorting by the top edge in the picker's coordinates makes index n the n-th entry.
        std::sort(buttons.begin(), buttons.end(), [picker](QWidget *a, QWidget *b) {
            return a->mapTo(picker, QPoint()).y() < b->mapTo(picker, QPoint()).y();
        });
        return buttons;
    };
    const auto control = [&](const QString &name, const QStringList &names) -> QWidget * {
        if (name == QLatin1String("field"))
            return picker->searchField()->lineEdit();
        if (name == QLatin1String("answers"))
            return picker->resultsPanel();
        // An unlisted name gives index -1, for which value() returns null, so the QVERIFY after
        // the call fails instead of a bad pointer being used.
        return removeButtons().value(int(names.indexOf(name)));
    };
    QTRY_COMPARE(removeButtons().size(), before.size());
    QWidget *start = control(keyboardOn, before);
    QVERIFY(start);
    start->setFocus(Qt::TabFocusReason);
    QVERIFY(start->hasFocus());

    bool passedBehind = false;
    // Records each focus change while the list is replaced. A brief stop on no widget or on the
    // button behind would not show in the final focus, yet a user's next key could land there.
    const QMetaObject::Connection watch = connect(qApp, &QApplication::focusChanged, &window, [&](QWidget *, QWidget *now) {
        passedBehind |= !now || now == after_;
    });
    picker->setSelected(entries(after));
    // Ends the watch right after the call, so it covers just the rebuild done inside setSelected.
    disconnect(watch);
    // Waits for the new buttons to be visible, because the expected control is looked up by its
    // index among them.
    QTRY_COMPARE(removeButtons().size(), after.size());
    QWidget *expected = control(lands, after);
    QVERIFY(expected);
    QTRY_COMPARE(QApplication::focusWidget(), expected);
    QVERIFY(!passedBehind);
}

// Supplies a main with the QApplication that widgets need. The moc include has to follow because
// classes with Q_OBJECT are defined in this source file.
QTEST_MAIN(TestTargetingPicker)
#include "test_targeting_picker.moc"
