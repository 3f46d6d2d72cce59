// Lists whose rows close up when one is removed: a double-click, or a double Return or Space, on a
// remove cross removes that row alone, however the list is laid out, and a press after the
// double-click interval removes again. A double press made within the interval is one press
// however long the first one's work keeps the second from being handled: the removal guard and
// the press gate go by the input events' own times.

#include "src/design/button_keys.h"
#include "src/widgets/ds/arrival_guard.h"
#include "src/widgets/ds/ds_icon_button.h"
#include "tests/timed_presses.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleHints>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A list of named rows, each with its remove cross, laid out in a column or a row.
struct RemovableList {
    QWidget *list;
    QBoxLayout *rows;
    QStringList names;
    std::function<void()> work; // what each removal does besides (a list made again)

    RemovableList(QWidget *holder, Qt::Orientation orientation, int count)
    {
        list = new QWidget(holder);
        rows = orientation == Qt::Vertical ? static_cast<QBoxLayout *>(new QVBoxLayout(list)) : new QHBoxLayout(list);
        rows->setSpacing(4);
        rows->setContentsMargins(0, 0, 0, 0);
        for (int i = 1; i <= count; ++i)
            add(QStringLiteral("Row %1").arg(i));
        rows->addStretch();
    }

    void add(const QString &name)
    {
        auto *row = new QWidget(list);
        row->setObjectName(name);
        auto *line = new QHBoxLayout(row);
        line->addWidget(new QLabel(name, row));
        auto *cross = new DsIconButton(QStringLiteral("x"), 14, QStringLiteral("Remove"), row);
        line->addWidget(cross);
        names << name;
        QObject::connect(cross, &QAbstractButton::clicked, row, removal_guard::guarded(list, [this, row, name] {
            names.removeOne(name);
            if (work)
                work();
            row->hide();
            row->deleteLater();
        }));
        rows->insertWidget(int(names.size()) - 1, row);
    }

    QWidget *crossOf(const QString &name) const
    {
        auto *row = list->findChild<QWidget *>(name);
        return row ? row->findChild<DsIconButton *>() : nullptr;
    }
};

// A column of cards, each decided by its own button through the press gate: a decided card goes,
// the cards below move up, and the keyboard moves on to the next card's button (as a list made
// again hands it over).
struct DecisionList {
    QWidget *list;
    QVBoxLayout *rows;
    QStringList decided;

    DecisionList(QWidget *holder, int count)
    {
        list = new QWidget(holder);
        rows = new QVBoxLayout(list);
        rows->setSpacing(4);
        rows->setContentsMargins(0, 0, 0, 0);
        for (int i = 1; i <= count; ++i) {
            auto *card = new QWidget(list);
            card->setObjectName(QStringLiteral("Card %1").arg(i));
            auto *line = new QHBoxLayout(card);
            line->addWidget(new QLabel(card->objectName(), card));
            auto *decide = new QPushButton(QStringLiteral("Reject"), card);
            line->addWidget(decide);
            QObject::connect(decide, &QAbstractButton::clicked, card, press_gate::guarded(card, [this, card, decide] {
                                 decided << card->objectName();
                                 const int at = rows->indexOf(card);
                                 QWidget *next = at + 1 < rows->count() ? rows->itemAt(at + 1)->widget() : nullptr;
                                 if (decide->hasFocus() && next)
                                     buttonOf(next)->setFocus(Qt::OtherFocusReason);
                                 card->hide();
                                 card->deleteLater();
                             }));
            rows->addWidget(card);
        }
        rows->addStretch();
    }

    static QPushButton *buttonOf(QWidget *card) { return card->findChild<QPushButton *>(); }
    QPushButton *buttonOf(const QString &card) const
    {
        auto *found = list->findChild<QWidget *>(card);
        return found ? buttonOf(found) : nullptr;
    }
};

} // namespace

class TestRemovalGuard : public QObject {
    Q_OBJECT
private slots:
    // As the program runs: Return presses any focused button through the application's filter.
    void initTestCase() { button_keys::install(qApp); }
    void doubleClickRemovesOne_data();
    void doubleClickRemovesOne();
    void slowFirstPressIsStillADoubleOne_data();
    void slowFirstPressIsStillADoubleOne();
    void doublePressDecidesOnlyWhatItFirstPressed_data();
    void doublePressDecidesOnlyWhatItFirstPressed();
};

void TestRemovalGuard::doubleClickRemovesOne_data()
{
    QTest::addColumn<Qt::Orientation>("orientation");
    QTest::addColumn<bool>("scrolled");
    QTest::addColumn<int>("key"); // 0: the pointer
    QTest::newRow("a column") << Qt::Vertical << false << 0;
    QTest::newRow("a scrolled column") << Qt::Vertical << true << 0;
    QTest::newRow("chips in a row") << Qt::Horizontal << false << 0;
    QTest::newRow("a column, double Return") << Qt::Vertical << false << int(Qt::Key_Return);
    QTest::newRow("a scrolled column, double Space") << Qt::Vertical << true << int(Qt::Key_Space);
    QTest::newRow("chips in a row, double Return") << Qt::Horizontal << false << int(Qt::Key_Return);
}

void TestRemovalGuard::doubleClickRemovesOne()
{
    QFETCH(Qt::Orientation, orientation);
    QFETCH(bool, scrolled);
    QFETCH(int, key);
    QWidget window;
    window.resize(700, 260);
    auto *column = new QVBoxLayout(&window);
    auto *area = new QScrollArea(&window);
    area->setWidgetResizable(true);
    column->addWidget(area);
    RemovableList list(nullptr, orientation, scrolled ? 17 : 6);
    area->setWidget(list.list);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    qint64 now = 0;
    removal_guard::of(list.list, [&now] { return now; });
    if (scrolled) {
        QTRY_VERIFY(area->verticalScrollBar()->maximum() > 0);
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum() / 2);
    }

    // The pointer stays where the first cross was.
    QString first;
    for (const QString &name : std::as_const(list.names)) {
        QWidget *cross = list.crossOf(name);
        if (area->viewport()->rect().contains(cross->mapTo(area->viewport(), cross->rect().center()))) {
            first = name;
            break;
        }
    }
    QVERIFY(!first.isEmpty());
    QWidget *firstCross = list.crossOf(first);
    const QPoint at = firstCross->mapTo(&window, firstCross->rect().center());
    const auto crossAt = [&window, at]() -> QWidget * {
        for (QWidget *w = window.childAt(at); w; w = w->parentWidget())
            if (qobject_cast<DsIconButton *>(w))
                return w;
        return nullptr;
    };
    const qsizetype before = list.names.size();
    if (key)
        firstCross->setFocus(Qt::TabFocusReason);
    const auto press = [&] {
        if (!key)
            QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, at);
        else if (QWidget *focus = QApplication::focusWidget())
            QTest::keyClick(focus, Qt::Key(key));
    };
    press();
    QCOMPARE(list.names.size(), before - 1);
    // The next row's cross closes up under the pointer and takes the rest of the double-click;
    // the keyboard moves on to it.
    QTRY_VERIFY(crossAt() && crossAt() != firstCross && !list.names.contains(first));
    QWidget *next = crossAt();
    if (key)
        QTRY_COMPARE(QApplication::focusWidget(), next);
    press();
    QCOMPARE(list.names.size(), before - 1);

    now += QApplication::doubleClickInterval();
    QCOMPARE(crossAt(), next);
    press();
    QCOMPARE(list.names.size(), before - 2);
}

void TestRemovalGuard::slowFirstPressIsStillADoubleOne_data()
{
    QTest::addColumn<bool>("removal"); // a removal list's cross, else a button through the press gate
    QTest::addColumn<int>("key");      // 0: the pointer
    QTest::newRow("a removal list, double click") << true << 0;
    QTest::newRow("a removal list, double Return") << true << int(Qt::Key_Return);
    QTest::newRow("a gated button, double click") << false << 0;
    QTest::newRow("a gated button, double Space") << false << int(Qt::Key_Space);
}

// The first press's work outlasts the double-click interval (a list made again on a slow
// machine): the second press, made a moment after the first, is handled only after that. By the
// clock it comes late; by its own time it is the rest of the double press, and does nothing. A
// press made after the interval acts.
void TestRemovalGuard::slowFirstPressIsStillADoubleOne()
{
    QFETCH(bool, removal);
    QFETCH(int, key);
    const int interval = QApplication::doubleClickInterval();
    qint64 now = 0;
    const auto slowWork = [&now, interval] { now += 2 * interval; };
    QWidget window;
    window.resize(400, 300);
    auto *column = new QVBoxLayout(&window);
    RemovableList list(&window, Qt::Vertical, 4);
    list.work = slowWork;
    column->addWidget(list.list);
    auto *button = new QPushButton(QStringLiteral("Approve"), &window);
    column->addWidget(button);
    int acted = 0;
    QObject::connect(button, &QAbstractButton::clicked, button, press_gate::guarded(button, [&acted, &slowWork] {
                         ++acted;
                         slowWork();
                     }));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // The guards on the test's clock, made before the first press.
    removal_guard::of(list.list, [&now] { return now; });
    press_gate::shut(button, [&now] { return now; });
    now = 10 * interval;

    QWidget *first = removal ? list.crossOf(QStringLiteral("Row 1")) : static_cast<QWidget *>(button);
    const QPoint at = first->mapTo(&window, first->rect().center());
    if (key)
        first->setFocus(Qt::TabFocusReason);
    const auto pressAt = [&](ulong stamp) {
        if (key)
            timed_presses::keyAt(window.windowHandle(), Qt::Key(key), stamp);
        else
            timed_presses::clickAt(window.windowHandle(), at, stamp);
    };
    const auto done = [&] { return removal ? int(4 - list.names.size()) : acted; };
    const ulong firstAt = 100000;
    pressAt(firstAt);
    QCOMPARE(done(), 1);
    if (removal) {
        // The next row's cross moves up under the pointer; the keyboard moves on to it.
        QWidget *next = list.crossOf(QStringLiteral("Row 2"));
        const auto crossAt = [&window, at]() -> QWidget * {
            for (QWidget *w = window.childAt(at); w; w = w->parentWidget())
                if (qobject_cast<DsIconButton *>(w))
                    return w;
            return nullptr;
        };
        QTRY_COMPARE(crossAt(), next);
        if (key)
            QTRY_COMPARE(QApplication::focusWidget(), next);
    }
    QVERIFY(now - 10 * interval >= interval); // the clock has gone past the interval
    pressAt(firstAt + ulong(interval / 4));
    QCOMPARE(done(), 1);

    pressAt(firstAt + ulong(interval / 4 + interval));
    QCOMPARE(done(), 2);
}

void TestRemovalGuard::doublePressDecidesOnlyWhatItFirstPressed_data()
{
    // The first press is on Card 1's button (a click, or a key with the keyboard on it); Card 1
    // goes, Card 2 moves up under the pointer and takes the keyboard. Then the second press.
    QTest::addColumn<int>("first");        // 0: a click, else that key
    QTest::addColumn<QString>("second");   // "click": at the same place; "click Card 3": on that card's button; "key": the same key again; "Tab key": Tab, then the key
    QTest::addColumn<int>("after");        // between the presses by their own times, in % of the double-click interval
    QTest::addColumn<QStringList>("decided");
    const QStringList one{QStringLiteral("Card 1")};
    QTest::newRow("double click") << 0 << "click" << 75 << one;
    QTest::newRow("double Return") << int(Qt::Key_Return) << "key" << 15 << one;
    QTest::newRow("double Space") << int(Qt::Key_Space) << "key" << 15 << one;
    QTest::newRow("two clicks on two cards apart") << 0 << "click Card 3" << 40 << QStringList{"Card 1", "Card 3"};
    QTest::newRow("a click, then a click once the interval is over") << 0 << "click" << 110 << QStringList{"Card 1", "Card 2"};
    QTest::newRow("Return, then a click on the next card") << int(Qt::Key_Return) << "click Card 2" << 15 << QStringList{"Card 1", "Card 2"};
    QTest::newRow("Return, Tab to the next card but one, Return") << int(Qt::Key_Return) << "Tab key" << 20 << QStringList{"Card 1", "Card 3"};
}

// A double press changes one thing, and only on what had the pointer or the keyboard at its
// first press, however the list closes up under it; two presses that are no double press (apart,
// late, of two devices, with another key between) decide two cards.
void TestRemovalGuard::doublePressDecidesOnlyWhatItFirstPressed()
{
    QFETCH(int, first);
    QFETCH(QString, second);
    QFETCH(int, after);
    QFETCH(QStringList, decided);
    const int interval = QApplication::doubleClickInterval();
    QWidget window;
    window.resize(400, 300);
    auto *column = new QVBoxLayout(&window);
    DecisionList list(&window, 4);
    column->addWidget(list.list);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    const auto pointOf = [&window](QWidget *w) { return w->mapTo(&window, w->rect().center()); };
    QPushButton *firstButton = list.buttonOf(QStringLiteral("Card 1"));
    const QPoint at = pointOf(firstButton);

    ulong firstAt = 0;
    if (first) {
        firstButton->setFocus(Qt::TabFocusReason);
        firstAt = 200000;
        timed_presses::keyAt(window.windowHandle(), Qt::Key(first), firstAt);
    } else {
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, at);
        firstAt = timed_presses::lastClickAt();
    }
    QCOMPARE(list.decided, QStringList{QStringLiteral("Card 1")});
    // Card 2 is where Card 1 was, with the keyboard.
    QPushButton *next = list.buttonOf(QStringLiteral("Card 2"));
    QTRY_COMPARE(window.childAt(at), static_cast<QWidget *>(next));
    if (first)
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(next));

    const ulong secondAt = firstAt + ulong(interval * after / 100);
    if (second == QLatin1String("click")) {
        timed_presses::clickAt(window.windowHandle(), at, secondAt);
    } else if (second.startsWith(QLatin1String("click "))) {
        QPushButton *target = list.buttonOf(second.mid(6));
        QVERIFY(target);
        if (!first) // apart from the first click
            QVERIFY((pointOf(target) - at).manhattanLength() > 4 * QGuiApplication::styleHints()->mouseDoubleClickDistance());
        timed_presses::clickAt(window.windowHandle(), pointOf(target), secondAt);
    } else {
        if (second.startsWith(QLatin1String("Tab"))) {
            timed_presses::keyAt(window.windowHandle(), Qt::Key_Tab, secondAt - ulong(interval / 20));
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(list.buttonOf(QStringLiteral("Card 3"))));
        }
        timed_presses::keyAt(window.windowHandle(), Qt::Key(first), secondAt);
    }
    QCoreApplication::processEvents();
    QCOMPARE(list.decided, decided);
}

QTEST_MAIN(TestRemovalGuard)
#include "test_removal_guard.moc"
