// The reader's place in the program's long pages across a resize: scrolled down a page, the
// window goes to 940×620 or back to a wide one (the shell folds or unfolds its rails, the page
// changes its layout, its grid is built again, its texts wrap anew), and what was at the top of
// the view is still in view afterwards.
#include "tests/app/shell/acme_workspace.h"
#include "tests/features/reports/hosted_reports.h"

#include "src/app/brisko_app.h"
#include "src/app/routes/auth_gate.h"
#include "src/app/service_tree.h"
#include "src/app/shell/app_shell.h"
#include "src/app/shell/shell_body.h"
#include "src/app/shell/shell_controller.h"
#include "src/app/shell/shell_scope.h"
#include "src/features/knowledge/services/knowledge_service.h"
#include "src/widgets/ds/focus_handover.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace {

// Whether `area` lies inside another scroll area of the section (a table scrolling sideways).
bool nested(const QScrollArea *area, const QWidget *section)
{
    for (const QWidget *p = area->parentWidget(); p && p != section; p = p->parentWidget()) {
        if (qobject_cast<const QAbstractScrollArea *>(p))
            return true;
    }
    return false;
}

// The page's main scroll area: the tallest shown one of the section's own.
QScrollArea *pageScroll(QWidget *section)
{
    QScrollArea *best = nullptr;
    for (QScrollArea *area : section->findChildren<QScrollArea *>()) {
        if (area->isVisible() && area->widget() && !nested(area, section)
            && (!best || area->viewport()->height() > best->viewport()->height()))
            best = area;
    }
    return best;
}

// The deepest widget at a height of the view, away from the page's side margins.
QWidget *widgetAtViewY(QScrollArea *area, int y)
{
    QWidget *content = area->widget();
    const QPoint at = content->mapFrom(area->viewport(), QPoint(area->viewport()->width() / 2, y));
    for (int dy = 0; dy < 200; dy += 4) {
        if (QWidget *w = content->childAt(at + QPoint(0, dy)))
            return w;
    }
    return nullptr;
}

// How much of `w` shows in the area's view.
int shownHeight(QScrollArea *area, const QWidget *w)
{
    if (!w || !w->isVisible() || !area->widget()->isAncestorOf(w))
        return 0;
    const QRect box(w->mapTo(area->viewport(), QPoint(0, 0)), w->size());
    return (box & area->viewport()->rect()).height();
}

} // namespace

class TestResizeKeepsPlace : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void placeStaysInView_data();
    void placeStaysInView();

private:
    std::unique_ptr<AcmeWorkspace> m_acme;
    std::unique_ptr<BriskoApp> m_root;
    ShellBody *m_body = nullptr;
};

void TestResizeKeepsPlace::initTestCase()
{
    m_acme = std::make_unique<AcmeWorkspace>();
    const QString client = m_acme->northwind.id;
    // A long report (a full review, its sections and proposals below it) and forty knowledge cards.
    HostedReports reports(*m_acme->ws.serverDb);
    HostedReports::Sample review;
    review.type = QStringLiteral("monthly");
    review.fullReview = true;
    review.entities = 25;
    review.platformCount = 7;
    review.pendingActions = 6;
    reports.write(client, m_acme->user.uid, review);
    m_root = std::make_unique<BriskoApp>(*m_acme->ws.auth, *m_acme->ws.db, m_acme->ws.functions);
    m_root->resize(1280, 820);
    m_root->show();
    m_root->start();
    const auto body = [this] { return m_root->gate()->shell() ? m_root->gate()->shell()->body() : nullptr; };
    QVERIFY(QTest::qWaitFor([&] { return body() && body()->scope().projects().size() == 1; }, 60000));
    m_body = body();
    KnowledgeService &knowledge = m_root->services().get<KnowledgeService>();
    for (int i = 1; i <= 40; ++i) {
        awaitTask(knowledge.create(client, QStringLiteral("Card %1").arg(i),
                                   QStringLiteral("What the agent keeps in mind about the client, number %1: the tone, the offers and the "
                                                  "audiences that answered best over the last quarter.").arg(i),
                                   KnowledgeCategory::brand, false));
    }
}

void TestResizeKeepsPlace::cleanupTestCase()
{
    m_root.reset();
    m_acme.reset();
}

void TestResizeKeepsPlace::placeStaysInView_data()
{
    QTest::addColumn<ShellSection>("section");
    QTest::addColumn<QSize>("from");
    QTest::addColumn<QSize>("to");
    QTest::newRow("report, to 940×620") << ShellSection::reports << QSize(1280, 820) << QSize(940, 620);
    QTest::newRow("report, back to wide") << ShellSection::reports << QSize(940, 620) << QSize(1440, 900);
    QTest::newRow("knowledge, to 940×620") << ShellSection::knowledge << QSize(1280, 820) << QSize(940, 620);
    QTest::newRow("knowledge, back to wide") << ShellSection::knowledge << QSize(940, 620) << QSize(1440, 900);
    QTest::newRow("client home, across 900") << ShellSection::home << QSize(1280, 620) << QSize(940, 620);
    QTest::newRow("client home, back to wide") << ShellSection::home << QSize(940, 620) << QSize(1440, 900);
}

void TestResizeKeepsPlace::placeStaysInView()
{
    QFETCH(ShellSection, section);
    QFETCH(QSize, from);
    QFETCH(QSize, to);
    ShellController &shell = m_root->services().get<ShellController>();
    shell.goTo(ShellSection::organisation);
    m_root->resize(from);
    shell.selectProject(m_acme->northwind.id, section);
    QWidget *page = nullptr;
    QTRY_VERIFY((page = m_body->findChild<QWidget *>(QStringLiteral("section-") + toWire(section))) && page->isVisible());
    QScrollArea *area = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((area = pageScroll(page)) && area->verticalScrollBar()->maximum() > 300, 20000);
    // Once the page has settled (its texts in, its sections below them), about halfway down.
    int settled = -1;
    QTRY_VERIFY_WITH_TIMEOUT(std::exchange(settled, area->verticalScrollBar()->maximum()) == area->verticalScrollBar()->maximum(), 30000);
    QScrollBar *bar = area->verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    QWidget *top = widgetAtViewY(area, 8);
    QVERIFY(top);
    const QPointer<QWidget> read(top);
    const QStringList path = focus_handover::pathOf(area->viewport(), top);
    const QString what = QString::fromLatin1(top->metaObject()->className());
    // The keyboard in the page, where a click on its text puts it.
    area->setFocus(Qt::MouseFocusReason);
    QVERIFY(area->hasFocus());

    m_root->resize(to);
    // Through the turns the shell folds or unfolds its rails and the page lays out again (its
    // view may be made anew), until its shape holds: the widget that was at the top, or its like
    // in a new build, is in view.
    QTRY_COMPARE(m_root->size(), to);
    QString shape;
    const auto shapeNow = [&] {
        area = pageScroll(page);
        return area ? QStringLiteral("%1 %2 %3").arg(quintptr(area)).arg(area->widget()->width()).arg(area->verticalScrollBar()->maximum())
                    : QString();
    };
    QTRY_VERIFY_WITH_TIMEOUT(!shapeNow().isEmpty() && std::exchange(shape, shapeNow()) == shapeNow(), 30000);
    // A rebuilt narrative brings its text a slice a turn and its height is estimated meanwhile, so
    // the shape can hold before the slice that was read is back: the place stands on its parent
    // until then, and on the slice itself once it is.
    const auto nowRead = [&] { return read ? read.data() : focus_handover::findPath(area->viewport(), path); };
    const auto report = [&] {
        if (!area)
            return QStringLiteral("no page scroll area");
        QWidget *now = nowRead();
        return QStringLiteral("%1 at %2, the view at %3 of %4")
            .arg(what)
            .arg(now ? now->mapTo(area->widget(), QPoint(0, 0)).y() : -1)
            .arg(area->verticalScrollBar()->value())
            .arg(area->verticalScrollBar()->maximum());
    };
    QTRY_VERIFY2_WITH_TIMEOUT((area = pageScroll(page)) && shownHeight(area, nowRead()) > 0, qPrintable(report()), 20000);
    // The keyboard is still in the page, on something shown: not thrown to the window's first
    // control as the page was laid out or built again.
    QWidget *keyboard = QApplication::focusWidget();
    QVERIFY2(keyboard && page->isAncestorOf(keyboard) && keyboard->isVisible(),
             keyboard ? keyboard->metaObject()->className() : "nothing");
}

QTEST_MAIN(TestResizeKeepsPlace)
#include "test_resize_keeps_place.moc"
