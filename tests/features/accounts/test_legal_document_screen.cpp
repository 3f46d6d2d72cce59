/*
 * Checks the card that shows the legal texts over a window, both as a widget built directly and
 * through the static open(), a coroutine that completes once the card has gone. The closing tests
 * start open() from a small coroutine that sets a flag afterwards, then close the card or destroy
 * the window and wait for the flag. The remaining tests build the screen on the stack and inspect
 * its text, formatting, browser button and painted pixels.
 */
#include "src/design/theme/app_theme.h"
#include "src/design/brisko_button.h"
#include "src/features/accounts/accounts_links.h"
#include "src/features/accounts/screens/legal_document_screen.h"

#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTest>

namespace {

// Returns the screen open() has put into the window, or null when there is none, which is how a
// test sees that the card has been destroyed.
LegalDocumentScreen *openScreen(QWidget *window)
{
    return window->findChild<LegalDocumentScreen *>();
}

} // namespace

class TestLegalDocumentScreen : public QObject {
    Q_OBJECT
private slots:
    void showsTheKindsTitleAndText_data();
    void showsTheKindsTitleAndText();
    void closingCompletesTheOpenCall_data();
    void closingCompletesTheOpenCall();
    void openInBrowserKeepsTheCardOpen();
    void windowClosedUnderneathStillCompletes();
    void headingsStandOut();
    void cardHasRoundedCorners();
};

void TestLegalDocumentScreen::showsTheKindsTitleAndText_data()
{
    QTest::addColumn<LegalDocumentKind>("kind");
    QTest::addColumn<QString>("title");
    QTest::newRow("terms") << LegalDocumentKind::Terms << QStringLiteral("Terms of Service");
    QTest::newRow("privacy") << LegalDocumentKind::Privacy << QStringLiteral("Privacy Policy");
}

void TestLegalDocumentScreen::showsTheKindsTitleAndText()
{
    QFETCH(LegalDocumentKind, kind);
    QFETCH(QString, title);
    QWidget window;
    window.resize(900, 700);
    // Declared after the window, so it is destroyed first and leaves the window's list of
    // children. In the opposite order the window would delete an object that lives on the stack.
    LegalDocumentScreen screen(kind, &window);
    QCOMPARE(screen.title(), title);
    QVERIFY(screen.text().startsWith(QStringLiteral("Last updated: 2026-09-10\n\n")));
    auto *text = screen.findChild<QPlainTextEdit *>();
    QVERIFY(text->isReadOnly());
    // Read-only must not mean inert: the reader can still select text with the mouse.
    QVERIFY(text->textInteractionFlags() & Qt::TextSelectableByMouse);
    QCOMPARE(text->size(), QSize(LegalDocumentScreen::kContentWidth, LegalDocumentScreen::kContentHeight));
    QCOMPARE(screen.geometry(), window.rect()); // covers the window
}

void TestLegalDocumentScreen::closingCompletesTheOpenCall_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("close button") << QStringLiteral("close");
    QTest::newRow("click outside") << QStringLiteral("outside");
    QTest::newRow("escape") << QStringLiteral("escape");
}

void TestLegalDocumentScreen::closingCompletesTheOpenCall()
{
    QFETCH(QString, how);
    QWidget window;
    window.resize(900, 700);
    window.show();
    bool done = false;
    // Window and flag are parameters and not captures, because a coroutine copies its parameters
    // into its own frame, while captures stay behind in the lambda object.
    auto open = [](QWidget *w, bool *flag) -> QCoro::Task<> {
        co_await LegalDocumentScreen::open(w, LegalDocumentKind::Privacy);
        *flag = true;
    };
    // Runs at once until open() suspends, so the screen can be looked up on the next line. The
    // task is kept in a local while the card is open.
    auto task = open(&window, &done);
    LegalDocumentScreen *screen = openScreen(&window);
    QVERIFY(screen);
    QVERIFY(screen->isVisible());
    QVERIFY(!done);
    // A click on the card itself leaves it open.
    QTest::mouseClick(screen, Qt::LeftButton, {}, screen->card()->geometry().center());
    QVERIFY(!done);

    // The outside click goes to (5, 5) and relies on the card leaving that corner of the 900 by
    // 700 window free.
    if (how == u"close")
        QTest::mouseClick(screen->closeButton(), Qt::LeftButton);
    else if (how == u"outside")
        QTest::mouseClick(screen, Qt::LeftButton, {}, QPoint(5, 5));
    else
        QTest::keyClick(screen, Qt::Key_Escape);
    // Completion and destruction need not happen in the same turn of the event loop, so each is
    // waited for separately.
    QTRY_VERIFY(done);
    QTRY_VERIFY(!openScreen(&window)); // and it is gone
}

void TestLegalDocumentScreen::openInBrowserKeepsTheCardOpen()
{
    QWidget window;
    window.resize(900, 700);
    window.show();
    LegalDocumentScreen screen(LegalDocumentKind::Terms, &window);
    screen.show();
    QList<QUrl> asked;
    bool canOpen = false;
    // Replaces the real browser. It captures canOpen by reference, so the first click meets an
    // opener that fails and the second one that succeeds; the card has to stay open after both.
    screen.setUrlOpener([&](const QUrl &url) {
        asked << url;
        return canOpen;
    });
    QSignalSpy closed(&screen, &LegalDocumentScreen::closed);
    QTest::mouseClick(screen.openInBrowserButton(), Qt::LeftButton);
    canOpen = true;
    QTest::mouseClick(screen.openInBrowserButton(), Qt::LeftButton);
    QCOMPARE(asked, (QList<QUrl>{accounts_links::termsOfService(), accounts_links::termsOfService()}));
    QVERIFY(screen.isVisible());
    QCOMPARE(closed.count(), 0);
}

// Nobody closes the card here: it dies as a child of the window. The caller waiting in open() has
// to be resumed all the same, or it would stay suspended for good.
void TestLegalDocumentScreen::windowClosedUnderneathStillCompletes()
{
    auto *window = new QWidget;
    window->show();
    bool done = false;
    auto open = [](QWidget *w, bool *flag) -> QCoro::Task<> {
        co_await LegalDocumentScreen::open(w, LegalDocumentKind::Terms);
        *flag = true;
    };
    auto task = open(window, &done);
    QVERIFY(!done);
    delete window;
    QTRY_VERIFY(done);
}

// The numbered section headings are set in the heading style; the text itself stays plain.
void TestLegalDocumentScreen::headingsStandOut()
{
    // A heading is a number, a full stop and then text. "2026 was a year." also begins with
    // digits, but no full stop follows them.
    QVERIFY(LegalDocumentScreen::isHeadingLine(QStringLiteral("1. Who we are")));
    QVERIFY(LegalDocumentScreen::isHeadingLine(QStringLiteral("10. Changes")));
    QVERIFY(!LegalDocumentScreen::isHeadingLine(QStringLiteral("Brisko is a desktop application for marketing teams.")));
    QVERIFY(!LegalDocumentScreen::isHeadingLine(QStringLiteral("2026 was a year.")));

    QWidget window;
    window.resize(900, 700);
    LegalDocumentScreen screen(LegalDocumentKind::Privacy, &window);
    QTextDocument *document = screen.findChild<QPlainTextEdit *>()->document();
    int headings = 0;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        if (block.text().isEmpty() || block == document->begin()) // the date line has a style of its own
            continue;
        // At the start of a block that is not empty, charFormat() gives the format of its first
        // character. Empty blocks have no such character and are skipped above.
        const int weight = QTextCursor(block).charFormat().font().weight();
        if (LegalDocumentScreen::isHeadingLine(block.text())) {
            ++headings;
            QVERIFY2(weight >= QFont::DemiBold, qPrintable(block.text()));
        } else {
            QVERIFY2(weight < QFont::DemiBold, qPrintable(block.text()));
        }
    }
    // Guards the loop: if no line were recognised as a heading, the weight checks for headings
    // would never run and the test would pass without showing anything.
    QVERIFY(headings >= 5);
    // The styling must leave the plain text as it was, with the first section number right after
    // the date line.
    QVERIFY(screen.text().startsWith(QStringLiteral("Last updated: 2026-09-10\n\n1. ")));
}

// Outside the card's rounded corner the scrim shows, not the card's fill.
void TestLegalDocumentScreen::cardHasRoundedCorners()
{
    QWidget window;
    window.resize(900, 700);
    window.show();
    LegalDocumentScreen screen(LegalDocumentKind::Terms, &window);
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The screen covers the whole window, so the card's geometry can be used as pixel coordinates
    // in the grabbed image.
    const QImage shot = window.grab().toImage();
    const QRect card = screen.card()->geometry();
    // One pixel in from the corner still lies within the card's rectangle but outside its rounded
    // outline. The other sample is taken in the middle of the top edge, 3 pixels down, where the
    // fill must be.
    const QColor corner = shot.pixelColor(card.topLeft() + QPoint(1, 1));
    const QColor inside = shot.pixelColor(card.center().x(), card.top() + 3);
    QCOMPARE(inside, AppTheme::of(&screen).dialog.background);
    QVERIFY2(corner != inside, qPrintable(corner.name() + QLatin1Char(' ') + inside.name()));
}

// These tests create widgets, so they need the full QApplication that this macro sets up.
QTEST_MAIN(TestLegalDocumentScreen)
#include "test_legal_document_screen.moc"
