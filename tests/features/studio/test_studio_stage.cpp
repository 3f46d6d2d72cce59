// The stage over a composer with a stand-in backend: the draft frame and the toolbar, zoom and
// scrolling, the finished run's tabs, mockup, safe zones and compare, reframing, the text on the
// stage, saving with text and downloading.
#include "tests/features/studio/studio_composer_fakes.h"

#include "src/core/net/safe_url.h"
#include "src/design/theme/active_theme.h"
#include "src/design/theme/app_theme.h"
#include "src/features/studio/stage/studio_stage.h"
#include "src/widgets/ds/account_kit.h"
#include "src/features/studio/stage/studio_stage_frame.h"
#include "src/features/studio/stage/studio_stage_notices.h"
#include "src/features/studio/stage/studio_stage_toolbar.h"
#include "src/features/studio/stage/studio_text_layer_view.h"
#include "src/features/studio/render/studio_text_painter.h"
#include "src/features/studio/widgets/studio_palette.h"
#include "src/features/studio/widgets/studio_tap.h"
#include "tests/features/studio/studio_test_metatypes.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTest>
#include <QWheelEvent>

namespace {

// A finished run of four square images; output 0 has a 4:5 cut framed by hand.
// Its pictures sit at an address the safe fetch refuses at once, so no test waits on a network.
StudioJob finishedRun(const QString &id, const QString &origin = QStringLiteral("http://pictures.invalid"))
{
    QVariantList outputs;
    for (int i = 0; i < 4; ++i) {
        QVariantMap o{{"index", i}, {"status", "succeeded"}, {"url", QStringLiteral("%1/%2.jpg").arg(origin).arg(i)},
                      {"contentType", "image/jpeg"}, {"width", 1080}, {"height", 1080}};
        if (i == 0)
            o.insert("renditions", QVariantMap{{"4x5", QVariantMap{{"url", QString(origin + QStringLiteral("/0-4x5.jpg"))},
                                                                   {"focus", QVariantMap{{"x", 0.5}, {"y", 0.4}}},
                                                                   {"framed", true}}}});
        outputs << o;
    }
    return StudioJob::fromMap(id, {{"status", "succeeded"}, {"mode", "image"}, {"aspectRatio", "1:1"}, {"variants", 4}, {"outputs", outputs}});
}

// Renders a fixed picture; waits for the gate while `hold` is set.
QCoro::Task<QByteArray> heldRender(StudioGate *gate, bool hold, StudioJobOutput)
{
    if (hold)
        co_await qCoro(gate, &StudioGate::opened);
    co_return QByteArray("jpeg");
}

struct StageRig {
    FakeStudioTimers timers;
    std::shared_ptr<FakeStudioBackend> backend;
    std::unique_ptr<StudioComposerController> c;
    QStringList notices;
    StudioGate renderGate;
    bool holdRender = false;
    QPointer<StudioStage> stage;

    explicit StageRig(bool online = true, QSize size = {1000, 700})
    {
        if (online) {
            backend = std::make_shared<FakeStudioBackend>();
            backend->prepared.url = QStringLiteral("https://example.com/cut.jpg");
        }
        c = std::make_unique<StudioComposerController>(backend, timers);
        const StudioNoticeHost notice = [this](QWidget *, const QString &text, int) { notices << text; };
        stage = new StudioStage(*c, QStringLiteral("Acme & Co. 2"), {}, notice,
                                [this] {
                                    return StudioComposerController::RenderFunction(
                                        [this](StudioJobOutput o) { return heldRender(&renderGate, holdRender, std::move(o)); });
                                });
        stage->resize(size);
        stage->show();
    }
    ~StageRig()
    {
        delete stage.data();
        c->dispose();
    }
    StudioStageFrame *frame(int i = 0) const { return stage->frames().value(i); }
    void openFinished() { c->openRun(finishedRun(QStringLiteral("run-1"))); }
    void withText(const QString &headline = QStringLiteral("Spring sale"))
    {
        c->update([](StudioComposerController &s) { s.copyOn = true; });
        c->editText([&](const StudioTextLayer &l) { return l.copyWith({.headline = headline}); });
    }
};

void click(QWidget *widget)
{
    QVERIFY(widget);
    QTest::mouseClick(widget, Qt::LeftButton, {}, QRect(QPoint(), widget->size()).center());
}

QStringList tabTexts(const StudioStage &stage)
{
    QStringList texts;
    for (StudioTap *tab : stage.toolbar()->tabs())
        texts << tab->accessibleName();
    return texts;
}

} // namespace

class TestStudioStage : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void groundIsTheDotsOneByOne_data();
    void groundIsTheDotsOneByOne();
    void draftStage();
    void reopeningWithTheMockupOnAShortStage();
    void followsTheTheme();
    void zoomAndScroll();
    void generatingAndBlocked();
    void finishedRunViews();
    void everyRatioTabIsReachable_data();
    void everyRatioTabIsReachable();
    void compare();
    void reframing();
    void hintClearsTagsAndText_data();
    void hintClearsTagsAndText();
    void textDrag_data();
    void textDrag();
    void textHandleOnlyWhereInteractive();
    void saveWithText();
    void saveFailureSaysWhy();
    void stageGoneMidSave();
    void download();
    void compactStrip();
};

void TestStudioStage::initTestCase()
{
    studio_motion::setReduced(true);
    StudioTextPainter::registerFonts();
}

void TestStudioStage::init()
{
    // A frame is never sized below nothing, not even for a moment while it is made.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("Negative sizes")));
}

void TestStudioStage::reopeningWithTheMockupOnAShortStage()
{
    // The feed post's chrome is taller than this stage has room for.
    StageRig rig(true, {420, 240});
    rig.openFinished();
    click(rig.stage->toolbar()->mockupToggle());
    QVERIFY(rig.stage->layoutNow().chrome);
    QCOMPARE(rig.frame()->props().frameSize, QSize(0, 0));
    rig.c->openRun(finishedRun(QStringLiteral("run-2")));
    QVERIFY(rig.frame());
    QCOMPARE(rig.frame()->height(), rig.frame()->props().frameSize.height() + 121);
}

// The ground drawn from its kept cell is, to the eye, the fill and every dot drawn one by one
// (centres s/2, s/2 + s, ... inside the stage), wherever the repainted region starts and at any
// pixel ratio.
void TestStudioStage::groundIsTheDotsOneByOne_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRect>("dirty");
    QTest::addColumn<qreal>("ratio");
    QTest::newRow("whole, 1x") << QSize(203, 101) << QRect(0, 0, 203, 101) << 1.0;
    QTest::newRow("a region off the cells, 1x") << QSize(203, 101) << QRect(37, 21, 90, 55) << 1.0;
    QTest::newRow("edge at a centre (not drawn)") << QSize(168, 72) << QRect(0, 0, 168, 72) << 1.0;
    QTest::newRow("whole, 2x") << QSize(150, 90) << QRect(0, 0, 150, 90) << 2.0;
    QTest::newRow("a region, 1.5x") << QSize(150, 90) << QRect(13, 9, 100, 70) << 1.5;
    QTest::newRow("ratio splitting a cell, 1.3x") << QSize(120, 60) << QRect(5, 3, 90, 50) << 1.3;
}

void TestStudioStage::groundIsTheDotsOneByOne()
{
    QFETCH(QSize, size);
    QFETCH(QRect, dirty);
    QFETCH(qreal, ratio);
    const QColor fill(0xF4, 0xF5, 0xF7);
    const QColor dot(0x0F, 0x1B, 0x3D, 40);
    const auto canvas = [&] {
        QImage image((QSizeF(size) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::red);
        return image;
    };
    QImage drawn = canvas();
    {
        QPainter p(&drawn);
        p.setClipRect(dirty);
        paintStudioStageGround(p, size, dirty, fill, dot);
    }
    QImage expected = canvas();
    {
        QPainter p(&expected);
        p.setClipRect(dirty);
        p.fillRect(dirty, fill);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(dot);
        for (qreal y : DsDotGrid::centres(size.height(), 16))
            for (qreal x : DsDotGrid::centres(size.width(), 16))
                p.drawEllipse(QPointF(x, y), 1, 1);
    }
    int worst = 0;
    QPoint where;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x) {
            const QRgb a = drawn.pixel(x, y), b = expected.pixel(x, y);
            const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
            if (d > worst) { worst = d; where = QPoint(x, y); }
        }
    // The rasteriser rounds a dot's edge a little differently at different places (2–3 levels of
    // 255); a dot missing, doubled or out of place is off by about 36.
    QVERIFY2(worst <= 4, qPrintable(QStringLiteral("off by %1 at %2,%3").arg(worst).arg(where.x()).arg(where.y())));
}

void TestStudioStage::draftStage()
{
    StageRig rig(false);
    StudioStageFrame *frame = rig.frame();
    QVERIFY(frame);
    QCOMPARE(frame->props().frameSize, QSize(540, 540));
    const QStringList texts = frame->shownTexts();
    QVERIFY(texts.contains(QStringLiteral("Your creative appears here")));
    QVERIFY(texts.contains(QStringLiteral("1:1 \u00B7 1080\u00D71080 master \u00B7 4 variants")));
    QCOMPARE(tabTexts(*rig.stage), QStringList{QStringLiteral("1:1 MASTER")});
    QVERIFY(!rig.stage->toolbar()->tabs().first()->isActive()); // a tab acts only on a finished run
    QCOMPARE(rig.stage->toolbar()->compareToggle()->toolTip(), QStringLiteral("Compare \u2014 available once a run finishes"));
    QVERIFY(!rig.stage->toolbar()->compareToggle()->isActive());
    QCOMPARE(rig.stage->toolbar()->percentText(), QStringLiteral("50% \u00B7 fit"));
    QCOMPARE(rig.stage->strip()->thumbnails().size(), 4);
    QVERIFY(!rig.stage->strip()->downloadButton());
    QVERIFY(!rig.stage->strip()->saveButton());
}

void TestStudioStage::followsTheTheme()
{
    ActiveTheme::instance().setBrightness(Brightness::Light, false);
    StageRig rig(false);
    StudioTap *tab = rig.stage->toolbar()->tabs().first();
    // The selected tab's fill, right of its label.
    const auto fill = [tab] { return tab->grab().toImage().pixelColor(tab->width() - 4, tab->height() / 2).rgb(); };
    QTRY_COMPARE(fill(), StudioPalette::light().selectedFill.rgb());
    ActiveTheme::instance().setBrightness(Brightness::Dark, false);
    QTRY_COMPARE(fill(), StudioPalette::darkSet().selectedFill.rgb());
    ActiveTheme::instance().setBrightness(Brightness::Light, false);
    QTRY_COMPARE(fill(), StudioPalette::light().selectedFill.rgb());
    AppTheme::pinBrightness(rig.stage, Brightness::Dark); // a dark window around the stage
    QTRY_COMPARE(fill(), StudioPalette::darkSet().selectedFill.rgb());
}

void TestStudioStage::zoomAndScroll()
{
    StageRig rig(false);
    StudioStageToolbar *toolbar = rig.stage->toolbar();
    // Fitted, the draft's frames area has nothing to scroll or work: no Tab stop.
    QCOMPARE(rig.stage->framesArea()->focusPolicy(), Qt::NoFocus);
    click(toolbar->zoomIn());
    // Zoomed: its arrows scroll the frame, and Tab walks the zoom group left to right.
    QVERIFY(rig.stage->framesArea()->focusPolicy() & Qt::TabFocus);
    rig.stage->window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(rig.stage->window()));
    toolbar->zoomOut()->setFocus(Qt::TabFocusReason);
    for (QWidget *next : std::initializer_list<QWidget *>{toolbar->percentage(), toolbar->zoomIn()}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
    }
    QCOMPARE(rig.c->zoom(), std::optional<double>(0.75));
    QCOMPARE(toolbar->percentText(), QStringLiteral("75%"));
    QCOMPARE(toolbar->percentage()->toolTip(), QStringLiteral("Fit to the stage"));
    click(toolbar->percentage());
    QVERIFY(!rig.c->zoom());
    QCOMPARE(toolbar->percentage()->toolTip(), QStringLiteral("Fitted to the stage"));
    QVERIFY(!toolbar->percentage()->isActive());

    while (toolbar->zoomIn()->isActive())
        click(toolbar->zoomIn());
    QCOMPARE(rig.c->zoom(), std::optional<double>(2.0));
    QCOMPARE(toolbar->percentText(), QStringLiteral("200%"));
    // The 2160 × 2160 frame scrolls to every edge.
    QScrollArea *area = rig.stage->framesArea();
    QTRY_VERIFY_WITH_TIMEOUT(area->horizontalScrollBar()->maximum() > 0 && area->verticalScrollBar()->maximum() > 0, 60000);
    area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->maximum());
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    StudioStageFrame *frame = rig.frame();
    const QPoint bottomRight = frame->mapTo(area->viewport(), QPoint(frame->width(), frame->height()));
    QVERIFY(bottomRight.x() <= area->viewport()->width() && bottomRight.y() <= area->viewport()->height());

    while (toolbar->zoomOut()->isActive())
        click(toolbar->zoomOut());
    QCOMPARE(rig.c->zoom(), std::optional<double>(0.25));
    QCOMPARE(area->horizontalScrollBar()->maximum(), 0); // a small frame stays centred
}

void TestStudioStage::generatingAndBlocked()
{
    StageRig rig(false);
    rig.c->setPrompt(QStringLiteral("A bottle on a rock"));
    QVERIFY(rig.c->generate());
    rig.timers.advance(StudioComposerController::progressTick.count() * 18);
    QCOMPARE(rig.c->status(), StudioJobStatus::generating);
    const QStringList texts = rig.frame()->shownTexts();
    QVERIFY2(texts.contains(QStringLiteral("GENERATING \u00B7 39%")), qPrintable(texts.join(" | ")));
    QVERIFY(texts.contains(QStringLiteral("~12s left")));

    StageRig online;
    online.c->openRun(StudioJob::fromMap(QStringLiteral("run-b"), {{"status", "blocked"}, {"mode", "image"}, {"aspectRatio", "1:1"}}));
    QCOMPARE(online.c->status(), StudioJobStatus::blocked);
    const QStringList blocked = online.frame()->shownTexts();
    QVERIFY(blocked.contains(QStringLiteral("Blocked by content filter")));
    QVERIFY(blocked.contains(QStringLiteral("Try again")));
    QVERIFY(online.frame()->failureButton());
}

void TestStudioStage::finishedRunViews()
{
    StageRig rig;
    rig.openFinished();
    QCOMPARE(rig.c->status(), StudioJobStatus::completed);
    const QStringList tabs = tabTexts(*rig.stage);
    QCOMPARE(tabs.first(), QStringLiteral("1:1 MASTER"));
    QVERIFY(tabs.size() > 1);
    QVERIFY(tabs.contains(QStringLiteral("9:16")));

    // Mockup wraps the square frame in a feed post with the handle from the name.
    click(rig.stage->toolbar()->mockupToggle());
    QVERIFY(rig.c->mockup());
    QVERIFY(rig.stage->layoutNow().chrome);
    QCOMPARE(rig.frame()->height(), rig.frame()->props().frameSize.height() + 121);
    QVERIFY(rig.frame()->shownTexts().contains(QStringLiteral("acmeco2")));

    // Safe zones show the vertical, unwrapped, with the reels band.
    click(rig.stage->toolbar()->safeZonesToggle());
    QCOMPARE(rig.c->shownRatio(), StudioRatio::vertical);
    QVERIFY(!rig.stage->layoutNow().chrome);
    QVERIFY(rig.frame()->shownTexts().contains(QStringLiteral("REELS SAFE ZONE")));
    QVERIFY(rig.frame()->shownTexts().contains(QStringLiteral("AI EXTEND \u00B7 SOON"))); // a square master extended

    // A tab shows its rendition.
    StudioTap *master = rig.stage->toolbar()->tabs().first();
    click(master);
    QCOMPARE(rig.c->shownRatio(), StudioRatio::square);
    QVERIFY(rig.frame()->shownTexts().contains(QStringLiteral("NATIVE")));
}

void TestStudioStage::everyRatioTabIsReachable_data()
{
    QTest::addColumn<int>("width");
    QTest::newRow("380") << 380;
    QTest::newRow("500") << 500;
}

void TestStudioStage::everyRatioTabIsReachable()
{
    QFETCH(int, width);
    StageRig rig(true, {width, 620});
    rig.openFinished();
    StudioStageToolbar *toolbar = rig.stage->toolbar();
    QWidget *strip = toolbar->tabStrip();
    const QList<StudioTap *> tabs = toolbar->tabs();
    QVERIFY(tabs.size() > 3);
    QVERIFY(tabs.last()->geometry().right() >= strip->width()); // the tabs do not all fit
    QWidget *back = toolbar->tabsBackArrow();
    QWidget *on = toolbar->tabsOnArrow();
    // Whole, and clear of the arrows that show more tabs lie beyond an end.
    const auto inSight = [strip, back, on](QWidget *tab) {
        const int left = back->isHidden() ? 0 : back->width();
        const int right = strip->width() - (on->isHidden() ? 0 : on->width());
        return tab->x() >= left && tab->geometry().right() < right;
    };
    const auto wheel = [strip](int notches, bool sideways) {
        const QPoint angle = sideways ? QPoint(notches * 120, 0) : QPoint(0, notches * 120);
        QWheelEvent event(QPointF(10, 10), strip->mapToGlobal(QPointF(10, 10)), QPoint(), angle, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(strip, &event);
    };
    // Each tab scrolls into sight (the wheel for the far ones, a sideways swipe back), and a tap
    // on it shows its ratio.
    for (int i = 0; i < tabs.size(); ++i) {
        StudioTap *tab = tabs.at(i);
        for (int step = 0; step < 40 && !inSight(tab); ++step)
            wheel(tab->x() < 0 ? 1 : -1, i % 2 == 1);
        QVERIFY2(inSight(tab), qPrintable(tab->accessibleName()));
        click(tab);
        QVERIFY(tab->accessibleName().startsWith(aspectLabel(rig.c->shownRatio())));
        QVERIFY(inSight(tab)); // the shown tab stays where it is
    }
    // The arrows: one at each end with tabs beyond it; a click brings the next tab into sight.
    for (int step = 0; step < 40 && !back->isHidden(); ++step)
        click(back);
    QVERIFY(back->isHidden());
    QVERIFY(!on->isHidden());
    QVERIFY(inSight(tabs.first()));
    for (int step = 0; step < int(tabs.size()) && !on->isHidden(); ++step) {
        const int before = int(std::ranges::count_if(tabs, inSight));
        const qsizetype firstHidden =
            std::ranges::find_if(tabs, [&](StudioTap *t) { return t->geometry().right() >= strip->width() - on->width(); }) - tabs.begin();
        click(on);
        QVERIFY(!back->isHidden());
        QVERIFY2(firstHidden < tabs.size() && inSight(tabs.at(firstHidden)), qPrintable(QString::number(before)));
    }
    QVERIFY(on->isHidden());
    QVERIFY(inSight(tabs.last()));
    // From the keyboard: each tab Tab or Shift+Tab reaches scrolls into sight.
    rig.stage->window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(rig.stage->window()));
    for (int i = int(tabs.size()) - 1; i >= 0; --i) {
        tabs.at(i)->setFocus(Qt::BacktabFocusReason);
        QTRY_VERIFY2(inSight(tabs.at(i)), qPrintable(tabs.at(i)->accessibleName()));
    }
    for (StudioTap *tab : tabs) {
        tab->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY2(inSight(tab), qPrintable(tab->accessibleName()));
    }
}

void TestStudioStage::compare()
{
    StageRig rig;
    rig.openFinished();
    rig.withText();
    click(rig.stage->toolbar()->compareToggle());
    QVERIFY(rig.c->compare());
    QCOMPARE(rig.stage->frames().size(), 2);
    QVERIFY(rig.frame(0)->shownTexts().contains(QStringLiteral("V1")));
    QVERIFY(rig.frame(1)->shownTexts().contains(QStringLiteral("V2")));
    // The text shows in both frames, and neither can be dragged.
    for (StudioStageFrame *frame : rig.stage->frames()) {
        QVERIFY(frame->textLayer());
        QVERIFY(!frame->textLayer()->handle());
    }
    rig.c->selectVariant(2);
    QVERIFY(rig.frame(0)->shownTexts().contains(QStringLiteral("V3")));
    QVERIFY(rig.frame(1)->shownTexts().contains(QStringLiteral("V1")));
}

void TestStudioStage::reframing()
{
    StageRig rig;
    rig.openFinished();
    rig.c->showRatio(StudioRatio::portrait);
    StudioStageFrame *frame = rig.frame();
    QVERIFY(frame->reframeHint());
    QCOMPARE(frame->reframeHint()->text(), QStringLiteral("Your framing \u00B7 drag to adjust"));
    QVERIFY(frame->reframeHint()->resetButton());

    // A drag over a square source in a 4:5 frame moves the focus sideways; its end saves it.
    rig.backend->holdReframe = true;
    StudioReframeSurface *surface = frame->surface();
    QVERIFY(surface && surface->reacts());
    const QPoint centre = surface->rect().center();
    QTest::mousePress(surface, Qt::LeftButton, {}, centre);
    QMouseEvent move(QEvent::MouseMove, QPointF(centre + QPoint(-40, 0)), surface->mapToGlobal(QPointF(centre + QPoint(-40, 0))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(surface, &move);
    QVERIFY(rig.c->focusFor(0, StudioRatio::portrait)->x > 0.5);
    QTest::mouseRelease(surface, Qt::LeftButton, {}, centre + QPoint(-40, 0));
    QVERIFY(rig.c->savingFrame());
    QCOMPARE(frame->reframeHint()->text(), QStringLiteral("Saving framing\u2026"));
    QVERIFY(!frame->reframeHint()->resetButton());
    QVERIFY(!frame->surface()->reacts()); // no dragging while it saves
    emit rig.backend->reframeGate.opened();
    QTRY_VERIFY_WITH_TIMEOUT(!rig.c->savingFrame(), 60000);
    QCOMPARE(rig.backend->reframes.size(), 1);
    QVERIFY(rig.backend->reframes.first().focus->x > 0.5);

    // Back to the smart crop: the reset is sent and the hint says so at once, with no reset, on
    // this run opened as the library opens one (finished, its document not followed).
    rig.backend->holdReframe = false;
    click(frame->reframeHint()->resetButton());
    QTRY_VERIFY_WITH_TIMEOUT(!rig.c->savingFrame(), 60000);
    QVERIFY(rig.backend->reframes.last().reset);
    QTRY_COMPARE(rig.frame()->reframeHint()->text(), QStringLiteral("Smart crop \u00B7 drag to reframe"));
    QVERIFY(!rig.frame()->reframeHint()->resetButton());
    // A drag then reads as the user's framing again.
    StudioReframeSurface *again = rig.frame()->surface();
    QTest::mousePress(again, Qt::LeftButton, {}, centre);
    QMouseEvent drag(QEvent::MouseMove, QPointF(centre + QPoint(30, 0)), again->mapToGlobal(QPointF(centre + QPoint(30, 0))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(again, &drag);
    QTest::mouseRelease(again, Qt::LeftButton, {}, centre + QPoint(30, 0));
    QTRY_VERIFY_WITH_TIMEOUT(!rig.c->savingFrame(), 60000);
    QTRY_COMPARE(rig.frame()->reframeHint()->text(), QStringLiteral("Your framing \u00B7 drag to adjust"));

    // The master and an offline run have nothing to reframe.
    rig.c->showRatio(StudioRatio::square);
    QVERIFY(!rig.frame()->reframeHint());
    QVERIFY(!rig.frame()->surface());
}

void TestStudioStage::hintClearsTagsAndText_data()
{
    QTest::addColumn<QSize>("stage");
    QTest::addColumn<StudioRatio>("master");
    QTest::addColumn<StudioRatio>("ratio");
    QTest::newRow("4:5 of a square, wide stage") << QSize(1000, 700) << StudioRatio::square << StudioRatio::portrait;
    QTest::newRow("4:5 of a square, narrow stage") << QSize(380, 560) << StudioRatio::square << StudioRatio::portrait;
    QTest::newRow("9:16 of a 4:5 with safe zones, narrow stage") << QSize(380, 560) << StudioRatio::portrait << StudioRatio::vertical;
}

void TestStudioStage::hintClearsTagsAndText()
{
    QFETCH(QSize, stage);
    QFETCH(StudioRatio, master);
    QFETCH(StudioRatio, ratio);
    StageRig rig(true, stage);
    StudioJob job = finishedRun(QStringLiteral("run-1"));
    job.ratio = master;
    rig.c->openRun(job);
    rig.withText();
    if (!rig.c->safeZones())
        rig.c->toggleSafeZones();
    rig.c->showRatio(ratio);
    StudioStageFrame *frame = rig.frame();
    QVERIFY(frame->reframeHint());
    QVERIFY(frame->textLayer() && frame->textLayer()->handle());
    QTRY_COMPARE(frame->box()->size(), frame->props().frameSize); // done growing
    const QRect hint = frame->reframeHint()->geometry();
    QVERIFY(QRect(QPoint(0, 0), frame->box()->size()).contains(hint));
    QVERIFY(!frame->tagBoxes().isEmpty());
    for (const QRectF &tag : frame->tagBoxes())
        QVERIFY2(!tag.intersects(QRectF(hint)), qPrintable(QStringLiteral("tag %1,%2 %3x%4").arg(tag.x()).arg(tag.y()).arg(tag.width()).arg(tag.height())));
    // The text's handle and its "TEXT · DRAG" tag, 20 above it.
    const QWidget *handle = frame->textLayer()->handle();
    const QRect text = QRect(handle->mapTo(frame->box(), QPoint(0, 0)), handle->size()).adjusted(0, -20, 0, 0);
    QVERIFY(!text.intersects(hint));
}

void TestStudioStage::textDrag_data()
{
    QTest::addColumn<StudioRatio>("ratio");
    QTest::addColumn<QSizeF>("size");
    QTest::newRow("1:1") << StudioRatio::square << QSizeF(540, 540);
    QTest::newRow("9:16") << StudioRatio::vertical << QSizeF(303, 538);
    QTest::newRow("16:9") << StudioRatio::wide << QSizeF(640, 360);
}

void TestStudioStage::textDrag()
{
    QFETCH(StudioRatio, ratio);
    QFETCH(QSizeF, size);
    const StudioTextLayer layer = StudioTextLayer().copyWith({.headline = QStringLiteral("Spring sale")});
    const QRectF start = *StudioTextLayerView::blockOf(layer, ratio, size);
    // Far past the right margin the block parks at it; further travel changes nothing.
    const QPointF parked = *StudioTextLayerView::dragAnchor(layer, ratio, size, start.topLeft(), QPointF(5000, 0));
    const QPointF further = *StudioTextLayerView::dragAnchor(layer, ratio, size, start.topLeft(), QPointF(9000, 0));
    QCOMPARE(parked, further);
    const StudioTextLayer moved = layer.movedTo(ratio, parked);
    const QRectF block = *StudioTextLayerView::blockOf(moved, ratio, size);
    QVERIFY(block.right() <= size.width());
    QVERIFY(block.left() > start.left());
    QCOMPARE(block.top(), start.top());
    // Coming back, it moves again at once.
    const QPointF back = *StudioTextLayerView::dragAnchor(moved, ratio, size, block.topLeft(), QPointF(-30, 0));
    QVERIFY(StudioTextLayerView::blockOf(moved.movedTo(ratio, back), ratio, size)->left() < block.left());
    // Each ratio keeps its own place.
    QCOMPARE(moved.anchorFor(StudioRatio::link), layer.anchorFor(StudioRatio::link));
}

void TestStudioStage::textHandleOnlyWhereInteractive()
{
    StageRig rig;
    rig.openFinished();
    rig.withText(QString()); // a blank headline: the placeholder is laid out and draggable
    StudioTextLayerView *text = rig.frame()->textLayer();
    QVERIFY(text);
    QWidget *handle = text->handle();
    QVERIFY(handle);
    QVERIFY(!text->hovering());
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(handle, &enter);
    QVERIFY(text->hovering());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(handle, &leave);
    QVERIFY(!text->hovering());
    // A drag through the handle moves the text of the shown ratio only.
    const QPointF before = rig.c->layer().anchorFor(StudioRatio::square);
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(text->dragging());
    QMouseEvent move(QEvent::MouseMove, QPointF(25, 45), handle->mapToGlobal(QPointF(25, 45)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(handle, &move);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(25, 45));
    QVERIFY(!text->dragging());
    QVERIFY(rig.c->layer().anchorFor(StudioRatio::square) != before);
    QCOMPARE(rig.c->layer().anchorFor(StudioRatio::vertical), StudioTextLayer().anchorFor(StudioRatio::vertical));
}

void TestStudioStage::saveWithText()
{
    StageRig rig;
    rig.openFinished();
    rig.c->update([](StudioComposerController &s) { s.copyOn = true; });
    StudioVariantStrip::SaveLook look = rig.stage->strip()->saveLook();
    QVERIFY(look.shown && !look.enabled);
    QCOMPARE(look.tooltip, QStringLiteral("Write a headline first"));

    rig.withText();
    look = rig.stage->strip()->saveLook();
    QCOMPARE(look.label, QStringLiteral("Save with text"));
    QCOMPARE(look.tooltip, QStringLiteral("Burn the text into this variant, ready to publish"));
    rig.holdRender = true;
    click(rig.stage->strip()->saveButton());
    QCOMPARE(rig.stage->strip()->saveLook().label, QStringLiteral("Saving\u2026"));
    QVERIFY(rig.stage->strip()->saveLook().busy);
    emit rig.renderGate.opened();
    QTRY_COMPARE_WITH_TIMEOUT(rig.notices, QStringList{QStringLiteral("Saved with the text. It\u2019s in the library, ready to publish.")}, 60000);
    QCOMPARE(rig.backend->composites, 1);

    // The run document brings the composite of this text: "Text saved".
    StudioJob saved = finishedRun(QStringLiteral("run-1"));
    saved.outputs[0].compositeUrl = QStringLiteral("https://example.com/c0.jpg");
    saved.outputs[0].composites.insert(QStringLiteral("1:1"),
                                       {QStringLiteral("Spring sale"), rig.backend->compositeLayerKey, QStringLiteral("https://example.com/c0.jpg")});
    rig.backend->emitJob(saved);
    look = rig.stage->strip()->saveLook();
    QVERIFY(look.saved);
    QCOMPARE(look.label, QStringLiteral("Text saved"));
    QCOMPARE(look.tooltip, QStringLiteral("Saved with the text burned in \u2014 Download gets this version"));

    // Moving the text in the master ratio undoes it; in another ratio it does not.
    rig.c->moveText(StudioRatio::vertical, QPointF(0.1, 0.3));
    QVERIFY(rig.stage->strip()->saveLook().saved);
    rig.c->moveText(StudioRatio::square, QPointF(0.1, 0.3));
    QVERIFY(!rig.stage->strip()->saveLook().saved);
    QCOMPARE(rig.stage->strip()->saveLook().label, QStringLiteral("Save with text"));
}

void TestStudioStage::saveFailureSaysWhy()
{
    StageRig rig;
    rig.openFinished();
    rig.withText();
    rig.backend->compositeFailure = std::make_exception_ptr(std::runtime_error("socket closed"));
    rig.stage->strip()->saveWithText();
    QTRY_COMPARE_WITH_TIMEOUT(rig.notices, QStringList{QStringLiteral("Couldn\u2019t save the creative.")}, 60000);
    QCOMPARE(rig.stage->strip()->saveLook().label, QStringLiteral("Save with text"));
}

void TestStudioStage::stageGoneMidSave()
{
    StageRig rig;
    rig.openFinished();
    rig.withText();
    rig.holdRender = true;
    rig.stage->strip()->saveWithText();
    QVERIFY(rig.c->savingCopy());
    delete rig.stage.data();
    emit rig.renderGate.opened();
    QTRY_VERIFY_WITH_TIMEOUT(!rig.c->savingCopy(), 60000);
    QCOMPARE(rig.backend->composites, 1); // the save itself went through
    QVERIFY(rig.notices.isEmpty());       // nothing is said from a stage that is gone
}

void TestStudioStage::download()
{
    QList<QUrl> launched;
    safe_url::setLauncherForTesting([&](const QUrl &url) {
        launched << url;
        return true;
    });
    {
        // Elsewhere on https: the browser gets it, the composite with the text first.
        StageRig rig;
        StudioJob run = finishedRun(QStringLiteral("run-1"));
        run.outputs[0].compositeUrl = QStringLiteral("https://example.com/c0.jpg");
        rig.c->openRun(run);
        click(rig.stage->strip()->downloadButton());
        QCOMPARE(launched, QList<QUrl>{QUrl(QStringLiteral("https://example.com/c0.jpg"))});
    }
    {
        // A stored file of this workspace: a save dialog.
        safe_url::setWorkspaceOrigin(QUrl(QStringLiteral("http://127.0.0.1:4711")));
        StageRig rig;
        rig.c->openRun(finishedRun(QStringLiteral("run-1"), QStringLiteral("http://127.0.0.1:4711/files")));
        click(rig.stage->strip()->downloadButton());
        QFileDialog *dialog = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((dialog = rig.stage->window()->findChild<QFileDialog *>(QStringLiteral("studio-download-dialog"))), 60000);
        const QFileInfo suggested(dialog->selectedFiles().value(0));
        QCOMPARE(suggested.fileName(), QStringLiteral("creative-v1.jpg"));
        // It opens in a folder that exists: Downloads, else home; never where the program started.
        const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        QCOMPARE(suggested.absolutePath(), QFileInfo(downloads).isDir() ? QDir(downloads).absolutePath() : QDir::homePath());
        dialog->reject();
        safe_url::setWorkspaceOrigin(QUrl());
    }
    {
        // A simulated run has nothing to download.
        StageRig rig(false);
        rig.c->setPrompt(QStringLiteral("A bottle"));
        rig.c->generate();
        rig.timers.advance(60'000);
        QCOMPARE(rig.c->status(), StudioJobStatus::completed);
        click(rig.stage->strip()->downloadButton());
        QCOMPARE(rig.notices, QStringList{QStringLiteral("Downloading simulated renditions isn\u2019t available yet.")});
    }
    safe_url::setLauncherForTesting({});
}

void TestStudioStage::compactStrip()
{
    StageRig rig(true, {1400, 700});
    rig.openFinished();
    rig.withText();
    QVERIFY(!rig.stage->strip()->compact());
    QCOMPARE(rig.stage->strip()->downloadButton()->toolTip(), QString());
    rig.stage->resize(360, 700);
    QTRY_VERIFY_WITH_TIMEOUT(rig.stage->strip()->compact(), 60000);
    QCOMPARE(rig.stage->strip()->downloadButton()->toolTip(), QStringLiteral("Download"));
    QCOMPARE(rig.stage->strip()->saveLook().label, QString());
    rig.stage->resize(1400, 700);
    QTRY_VERIFY_WITH_TIMEOUT(!rig.stage->strip()->compact(), 60000);
}

QTEST_MAIN(TestStudioStage)
#include "test_studio_stage.moc"
