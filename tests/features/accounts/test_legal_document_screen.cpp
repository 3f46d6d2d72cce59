#include "src/design/brisko_button.h"
#include "src/features/accounts/accounts_links.h"
#include "src/features/accounts/screens/legal_document_screen.h"

#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>

namespace {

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
    LegalDocumentScreen screen(kind, &window);
    QCOMPARE(screen.title(), title);
    QVERIFY(screen.text().startsWith(QStringLiteral("Last updated: 2026-09-10\n\n")));
    auto *text = screen.findChild<QPlainTextEdit *>();
    QVERIFY(text->isReadOnly());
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
    auto open = [](QWidget *w, bool *flag) -> QCoro::Task<> {
        co_await LegalDocumentScreen::open(w, LegalDocumentKind::Privacy);
        *flag = true;
    };
    auto task = open(&window, &done);
    LegalDocumentScreen *screen = openScreen(&window);
    QVERIFY(screen);
    QVERIFY(screen->isVisible());
    QVERIFY(!done);
    // A click on the card itself leaves it open.
    QTest::mouseClick(screen, Qt::LeftButton, {}, screen->card()->geometry().center());
    QVERIFY(!done);

    if (how == u"close")
        QTest::mouseClick(screen->closeButton(), Qt::LeftButton);
    else if (how == u"outside")
        QTest::mouseClick(screen, Qt::LeftButton, {}, QPoint(5, 5));
    else
        QTest::keyClick(screen, Qt::Key_Escape);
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

QTEST_MAIN(TestLegalDocumentScreen)
#include "test_legal_document_screen.moc"
