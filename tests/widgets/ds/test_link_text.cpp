/*
 * Drives a LinkText widget through simulated keys and clicks and checks which link holds the
 * keyboard, which one linkActivated reports, and how the text wraps. Each test builds its own
 * Sentence, a shown window with the text between two line edits, so no focus or signal count
 * carries over. The tests that use keys, clicks or focus wait for the window to be active first,
 * then read the outcome from Sentence::at() or a QSignalSpy.
 */
#include "src/design/theme/app_theme.h"
#include "src/widgets/ds/link_text.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A field, a sentence with two links, a field.
struct Sentence {
    QWidget window;
    // The three widgets start without a parent; the layout gives them to the window, which then
    // deletes them.
    QLineEdit *before = new QLineEdit;
    LinkText *text = new LinkText([](const Theme &t) { return t.text.bodySmall; });
    QLineEdit *after = new QLineEdit;

    Sentence()
    {
        // The order of adding matters: Tab goes through before, text, after, and the walk tests
        // rely on it.
        auto *column = new QVBoxLayout(&window);
        column->addWidget(before);
        column->addWidget(text);
        column->addWidget(after);
        text->setParts({{.text = QStringLiteral("I agree to the ")},
                        {.text = QStringLiteral("Terms of Service"), .link = QStringLiteral("terms")},
                        {.text = QStringLiteral(" and ")},
                        {.text = QStringLiteral("Privacy Policy"), .link = QStringLiteral("privacy")},
                        {.text = QStringLiteral(".")}});
        window.resize(400, 200);
        window.show();
    }

    // Reduces the focus to one word, so a whole walk can be compared as a list; "?" marks focus
    // that is nowhere or on another widget.
    QString at() const
    {
        QWidget *focus = QApplication::focusWidget();
        if (focus == text)
            return text->focusedLink();
        return focus == before ? QStringLiteral("before") : focus == after ? QStringLiteral("after") : QStringLiteral("?");
    }
};

} // namespace

class TestLinkText : public QObject {
    Q_OBJECT
private slots:
    void linksAreStopsInReadingOrder();
    // Qt Test pairs this with the slot of the same name and runs that slot once per row, so both
    // must be renamed together.
    void keysFollowTheLinkUnderTheKeyboard_data();
    void keysFollowTheLinkUnderTheKeyboard();
    void aClickFollowsTheLinkUnderThePointer();
    void disabledFollowsNothing();
    void wrapsToItsWidth();
};

// Tab walks each link in turn before it leaves the text, Shift+Tab the other way, and a reader
// names the link under the keyboard.
void TestLinkText::linksAreStopsInReadingOrder()
{
    Sentence s;
    // Until the window is active there may be no focus widget to send the keys to.
    QVERIFY(QTest::qWaitForWindowActive(&s.window));
    s.before->setFocus(Qt::OtherFocusReason);
    QStringList walked;
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        walked << s.at();
        if (i == 1)
            QCOMPARE(s.text->accessibleName(), QStringLiteral("Privacy Policy"));
    }
    // The walk starts back from the last field, so entering the text from behind must land on its
    // last link, not its first.
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        walked << s.at();
    }
    QCOMPARE(walked, (QStringList{"terms", "privacy", "after", "privacy", "terms", "before"}));
    // With the keyboard gone from the links, the accessible name is the whole sentence again.
    QCOMPARE(s.text->accessibleName(), s.text->text());
}

void TestLinkText::keysFollowTheLinkUnderTheKeyboard_data()
{
    // Counts Tabs from the first field: 1 reaches "terms", 2 reaches "privacy".
    QTest::addColumn<int>("tabs");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("followed");
    QTest::newRow("Return on the first") << 1 << int(Qt::Key_Return) << "terms";
    QTest::newRow("Space on the second") << 2 << int(Qt::Key_Space) << "privacy";
    QTest::newRow("Enter on the second") << 2 << int(Qt::Key_Enter) << "privacy";
    // An empty id means that no signal is expected.
    QTest::newRow("a letter follows nothing") << 1 << int(Qt::Key_A) << "";
}

void TestLinkText::keysFollowTheLinkUnderTheKeyboard()
{
    QFETCH(int, tabs);
    QFETCH(int, key);
    QFETCH(QString, followed);
    Sentence s;
    QVERIFY(QTest::qWaitForWindowActive(&s.window));
    QSignalSpy spy(s.text, &LinkText::linkActivated);
    s.before->setFocus(Qt::OtherFocusReason);
    for (int i = 0; i < tabs; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(s.text, Qt::Key(key));
    QCOMPARE(spy.size(), followed.isEmpty() ? 0 : 1);
    if (!followed.isEmpty())
        QCOMPARE(spy.first().first().toString(), followed);
    // A held key follows once.
    QTest::keyPress(s.text, Qt::Key(key));
    // The final true marks this press as an auto-repeat. The spy still holds the earlier click, so
    // a link key ends at 1 + 1 = 2; a repeat that followed too would make it 3.
    QTest::simulateEvent(s.text, true, key, {}, QString(), true);
    QTest::keyRelease(s.text, Qt::Key(key));
    QCOMPARE(spy.size(), followed.isEmpty() ? 0 : 2);
}

// A click on a link follows it, and brings the keyboard there should it come back (a dialog the
// link opened closes); a click on the plain words follows nothing and takes no keyboard.
void TestLinkText::aClickFollowsTheLinkUnderThePointer()
{
    Sentence s;
    QVERIFY(QTest::qWaitForWindowActive(&s.window));
    QSignalSpy spy(s.text, &LinkText::linkActivated);
    const QRectF privacy = s.text->linkRect(QStringLiteral("privacy"));
    QVERIFY(!privacy.isEmpty() && s.text->rect().contains(privacy.toRect()));
    // Same height as the link but near the left edge, so a hit test that looked only at the row
    // would fail here.
    QTest::mouseClick(s.text, Qt::LeftButton, {}, QPoint(4, int(privacy.center().y())));
    QCOMPARE(spy.size(), 0);
    QTest::mouseClick(s.text, Qt::LeftButton, {}, privacy.center().toPoint());
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.first().first().toString(), QStringLiteral("privacy"));
    QVERIFY(!s.text->hasFocus());
    // This focus does not come from Tab, and the link expected is the second, so the text must
    // have remembered the click rather than started at its first link.
    s.text->setFocus(Qt::PopupFocusReason);
    QCOMPARE(s.text->focusedLink(), QStringLiteral("privacy"));
}

void TestLinkText::disabledFollowsNothing()
{
    Sentence s;
    QVERIFY(QTest::qWaitForWindowActive(&s.window));
    QSignalSpy spy(s.text, &LinkText::linkActivated);
    s.text->setEnabled(false);
    s.before->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(s.before, Qt::Key_Tab);
    // One Tab passes both links, since a disabled text is no stop at all.
    QCOMPARE(s.at(), QStringLiteral("after"));
    QTest::mouseClick(s.text, Qt::LeftButton, {}, s.text->linkRect(QStringLiteral("terms")).center().toPoint());
    QCOMPARE(spy.size(), 0);
}

// The sentence wraps to the width it is given and stays whole: narrower is taller, and every
// link keeps its place inside the text.
void TestLinkText::wrapsToItsWidth()
{
    Sentence s;
    const int wide = s.text->heightForWidth(s.text->sizeHint().width());
    const int narrow = s.text->heightForWidth(s.text->minimumSizeHint().width());
    QVERIFY2(narrow > wide, qPrintable(QStringLiteral("%1 %2").arg(narrow).arg(wide)));
    // The size hint must agree with heightForWidth at its own width: a hint with another height
    // would give the text the wrong room.
    QCOMPARE(s.text->sizeHint().height(), wide);
    s.text->setFixedWidth(s.text->minimumSizeHint().width());
    // The layout resizes the text only once events run, hence the retrying compare.
    QTRY_COMPARE(s.text->height(), narrow);
    for (const QString &link : s.text->links())
        QVERIFY(s.text->rect().contains(s.text->linkRect(link).toRect()));
}

QTEST_MAIN(TestLinkText)
#include "test_link_text.moc"
