// Lists whose rows close up when one is removed: a double-click, or a double Return or Space, on a
// remove cross removes that row alone, however the list is laid out, and a press after the
// double-click interval removes again.

#include "src/design/button_keys.h"
#include "src/widgets/ds/arrival_guard.h"
#include "src/widgets/ds/ds_icon_button.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A list of named rows, each with its remove cross, laid out in a column or a row.
struct RemovableList {
    QWidget *list;
    QBoxLayout *rows;
    QStringList names;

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

} // namespace

class TestRemovalGuard : public QObject {
    Q_OBJECT
private slots:
    // As the program runs: Return presses any focused button through the application's filter.
    void initTestCase() { button_keys::install(qApp); }
    void doubleClickRemovesOne_data();
    void doubleClickRemovesOne();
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

QTEST_MAIN(TestRemovalGuard)
#include "test_removal_guard.moc"
