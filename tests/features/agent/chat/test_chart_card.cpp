/*
 * Drives chart cards, and the reply turns and transcript that hold them, through Qt Test and
 * checks what they show, export and save. Fixture payloads are written to JSON and parsed back
 * into an AgentVisual, which goes into a card directly or into a Message shown by an
 * AssistantTurn. Helpers above the test class read back what came out: a turn's column, the open
 * save dialog, an image's pixels, the notices a card raised. Slots run in order of declaration,
 * one with a matching _data slot once per row. They share the default locale, the active theme and
 * the application's top-level windows, so a test that changes the theme sets it back.
 */
#include "tests/features/agent/chart_fixtures.h"

#include "src/features/agent/models/agent_visual.h"
#include "src/features/agent/widgets/assistant_turn.h"
#include "src/features/agent/widgets/markdown_view.h"
#include "src/features/agent/widgets/transcript_view.h"
#include "src/features/agent/widgets/visuals/agent_visual_card.h"
#include "src/features/agent/widgets/visuals/trend_views.h"
#include "src/features/agent/widgets/visuals/ranking_views.h"

#include "src/design/theme/active_theme.h"
#include "src/widgets/ds/agent/visuals/ad_thumb.h"
#include "src/widgets/ds/prepared_file_dialog.h"

#include <QAbstractButton>
#include <algorithm>
#include <QFuture>
#include <QLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QStandardPaths>
#include <QJsonDocument>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A turn's column, item by item: each gap, and each part shown (a text by its words, a chart by its
// format, anything else by its class), a part hidden in it marked so; then each part the turn shows
// outside its column.
QStringList columnOf(AssistantTurn &turn)
{
    QStringList out;
    QLayout *column = turn.layout();
    for (int i = 0; i < column->count(); ++i) {
        QLayoutItem *item = column->itemAt(i);
        if (QWidget *w = item->widget()) {
            if (auto *text = qobject_cast<MarkdownView *>(w))
                out << QStringLiteral("text:") + text->text();
            else if (auto *card = qobject_cast<AgentVisualCard *>(w))
                out << QStringLiteral("chart:") + card->visual().format;
            else
                out << QString::fromLatin1(w->metaObject()->className());
            // isHidden reads the widget's own flag, so a part in a turn whose window is not on
            // screen is not reported merely for that, as it would be with isVisible.
            if (w->isHidden())
                out << QStringLiteral("(hidden)");
        } else if (QSpacerItem *gap = item->spacerItem()) {
            // The size hint is the height the gap was made with, so it can be compared before the
            // layout has placed anything.
            out << QStringLiteral("gap:%1").arg(gap->sizeHint().height());
        }
    }
    // Only direct children are looked at: the insides of a text or a card belong to that part. An
    // index below 0 means the layout has no item for the child, so it floats over the column.
    for (QWidget *child : turn.findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (!child->isHidden() && column->indexOf(child) < 0)
            out << QStringLiteral("outside:") + QString::fromLatin1(child->metaObject()->className());
    }
    return out;
}

// Builds a visual the way a reply delivers it: the payload becomes JSON text inside an envelope's
// "json" entry, and listFrom parses a list holding that one envelope. The test values therefore
// pass through JSON's types, where a number stays a number and not a string.
AgentVisual visualOf(const QVariantMap &payload)
{
    const QString json = QString::fromUtf8(QJsonDocument::fromVariant(payload).toJson(QJsonDocument::Compact));
    // value(0) gives a default-constructed visual if the list comes back empty, where at(0) would
    // assert.
    return AgentVisual::listFrom(QVariantList{QVariantMap{{QStringLiteral("json"), json}}}).value(0);
}

// Makes a payload with a format and a date window only. An invalid QVariant, written {} by the
// callers, leaves its end out; with both left out there is no "window" entry at all, so a missing
// window and a half-open one can both be tested.
QVariantMap withWindow(const QString &format, const QVariant &start, const QVariant &end)
{
    QVariantMap p{{QStringLiteral("format"), format}};
    QVariantMap window;
    if (start.isValid())
        window.insert(QStringLiteral("start"), start);
    if (end.isValid())
        window.insert(QStringLiteral("end"), end);
    if (!window.isEmpty())
        p.insert(QStringLiteral("window"), window);
    return p;
}

// The save dialog the card opened, once it is up.
QFileDialog *openDialog()
{
    // Returns null if no dialog shows within 60 seconds. The wait's own result is dropped because
    // the pointer tells the same, so callers must check it before use.
    QFileDialog *found = nullptr;
    (void)QTest::qWaitFor([&] {
        // The wait runs the event loop between tries, which lets the dialog appear. A file dialog
        // that exists but is hidden is passed over, as it is not the one the card just opened.
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *d = qobject_cast<QFileDialog *>(w); d && d->isVisible())
                found = d;
        }
        return found != nullptr;
    }, 60000);
    return found;
}

// An image's pixels alone, whatever its format and ratio.
QImage pixels(const QImage &image)
{
    // QCOMPARE on images also fails on a different format or device pixel ratio. A decoded PNG and
    // a picture drawn at ratio 2 can hold the same pixels and differ in both, so both are levelled
    // here.
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    out.setDevicePixelRatio(1);
    return out;
}

// The pixels of two images of one size where a channel differs by more than `tolerance`.
qint64 differingPixels(const QImage &a, const QImage &b, int tolerance)
{
    // The images must have the same size, as the loops run over the bounds of `a` and read `b` at
    // the same places. Both uses compare the sizes first.
    qint64 differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            // A pixel counts once however many of its channels differ, since the whole condition
            // adds 0 or 1. The bound is strict: with a tolerance of 2, channel values 100 and 102
            // match, 100 and 103 do not.
            differing += std::abs(qRed(p) - qRed(q)) > tolerance || std::abs(qGreen(p) - qGreen(q)) > tolerance
                         || std::abs(qBlue(p) - qBlue(q)) > tolerance || std::abs(qAlpha(p) - qAlpha(q)) > tolerance;
        }
    }
    return differing;
}

// Collects the notices a card raises, in order, so a test can check both their words and that
// there were no others.
struct Notices {
    QStringList shown;
    // The returned function holds a pointer to this object, so the object must stay in place and
    // outlive whatever keeps the hook. The tests declare it before the card or window, which
    // destroys it after them.
    std::function<void(const QString &)> hook()
    {
        return [this](const QString &text) { shown << text; };
    }
};

} // namespace

// Lets a Message be stored in a QVariant, which QTest::addColumn and QFETCH need for the rows that
// carry whole messages.
Q_DECLARE_METATYPE(Message)

class TestChartCard : public QObject {
    Q_OBJECT

private slots:
    // Runs before the first test and fixes the default locale, so text formatted with it does not
    // depend on the machine's settings.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void unknownFormatsRenderNothing_data()
    {
        QTest::addColumn<QString>("format");
        QTest::newRow("chart") << "chart";
        // Format names are matched with their case: "trend" has a view, "Trend" has none.
        QTest::newRow("case differs") << "Trend";
        QTest::newRow("empty") << "";
    }

    // The payload is a complete trend chart except for its format, so the format alone must be
    // what leaves the card empty. Such a card asks for no height, which keeps it from taking room
    // in a turn, and its view and CSV button are null, so code using them has to check first.
    void unknownFormatsRenderNothing()
    {
        QFETCH(QString, format);
        QVariantMap payload = chart_fixtures::payload(QStringLiteral("trend"));
        payload.insert(QStringLiteral("format"), format);
        AgentVisualCard card(visualOf(payload), {});
        QCOMPARE(card.heightForWidth(600), 0);
        QVERIFY(!card.view());
        QVERIFY(card.shownTitle().isEmpty());
        QVERIFY(card.shownNotes().isEmpty());
        QVERIFY(!card.csvButton());
    }

    // The card is never shown here, so the buttons are asked for isHidden: isVisible is false for
    // children of a window that is not on screen. The format is passed as the failure message
    // where a bare check would not tell which turn of the loop failed.
    void everyFormatHasItsViewAndChrome()
    {
        for (const QString &format : chart_fixtures::formats()) {
            AgentVisualCard card(visualOf(chart_fixtures::payload(format)), {});
            QVERIFY2(card.view(), qPrintable(format));
            // The height follows from the width, so it is asked for first and the card is then
            // given exactly that size, as a layout would do.
            card.resize(720, card.heightForWidth(720));
            QVERIFY2(card.heightForWidth(720) > 60, qPrintable(format));
            QVERIFY(!card.shownTitle().isEmpty());
            // "CSV" only with table rows.
            QCOMPARE(!card.csvButton()->isHidden(), !card.visual().tableRows().isEmpty());
            QVERIFY(!card.imageButton()->isHidden());
        }
    }

    // The title column is a QVariant so that rows can hold a text, a number or nothing. Together
    // they fix the rule: a title of spaces alone counts as none, but one with words keeps the
    // spaces around them.
    void titleShownAsWritten_data()
    {
        QTest::addColumn<QVariant>("title");
        QTest::addColumn<QString>("shown");
        QTest::newRow("spaces only") << QVariant(QStringLiteral("   ")) << "";
        QTest::newRow("kept with its spaces") << QVariant(QStringLiteral(" Spend ")) << " Spend ";
        // An invalid variant makes the test leave the "title" entry out, which differs from
        // sending an empty text.
        QTest::newRow("missing") << QVariant() << "";
        QTest::newRow("a number reads as text") << QVariant(12) << "12";
    }

    void titleShownAsWritten()
    {
        QFETCH(QVariant, title);
        QFETCH(QString, shown);
        // A funnel without any chart data is enough here, because only the title and the buttons
        // are checked.
        QVariantMap payload{{QStringLiteral("format"), QStringLiteral("funnel")},
                            {QStringLiteral("table"), QVariantMap{{QStringLiteral("columns"), QStringList{"a"}},
                                                                  {QStringLiteral("rows"), QVariantList{}}}}};
        if (title.isValid())
            payload.insert(QStringLiteral("title"), title);
        AgentVisualCard card(visualOf(payload), {});
        QCOMPARE(card.shownTitle(), shown);
        // Columns but no rows: only "Save image".
        QVERIFY(card.csvButton()->isHidden());
    }

    // The rows fix two separate steps. Text that a spreadsheet would take for a formula gets an
    // apostrophe in front; then a cell holding a comma, a quote, a line feed or a carriage return
    // is wrapped in quotes, its inner quotes doubled. Values that are numbers get neither.
    void csvCells_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("cell");
        QTest::newRow("null") << QVariant::fromValue(nullptr) << "";
        QTest::newRow("plain") << QVariant(QStringLiteral("Brand search")) << "Brand search";
        QTest::newRow("comma") << QVariant(QStringLiteral("a,b")) << "\"a,b\"";
        QTest::newRow("quote doubled") << QVariant(QStringLiteral("say \"hi\"")) << "\"say \"\"hi\"\"\"";
        QTest::newRow("line feed kept inside") << QVariant(QStringLiteral("a\nb")) << "\"a\nb\"";
        QTest::newRow("carriage return alone") << QVariant(QStringLiteral("a\rb")) << "\"a\rb\"";
        QTest::newRow("real") << QVariant(12.5) << "12.5";
        // Whole reals lose their fraction, so a count that came through JSON as a double is not
        // written as "3.0".
        QTest::newRow("whole real") << QVariant(3.0) << "3";
        // This value is a number, so its leading minus is no formula sign and gets no apostrophe,
        // unlike the text "-2+3" below.
        QTest::newRow("negative number stays") << QVariant(-4.25) << "-4.25";
        QTest::newRow("true") << QVariant(true) << "true";
        QTest::newRow("formula") << QVariant(QStringLiteral("=SUM(A1:A2)")) << "'=SUM(A1:A2)";
        // Both steps in order: the apostrophe goes before the equals sign, then the two pairs of
        // inner quotes are doubled and the whole is wrapped. The apostrophe thus ends up inside
        // the outer quotes, where it is part of the cell's text.
        QTest::newRow("formula with a comma") << QVariant(QStringLiteral("=HYPERLINK(\"x\",\"y\")")) << "\"'=HYPERLINK(\"\"x\"\",\"\"y\"\")\"";
        QTest::newRow("plus text") << QVariant(QStringLiteral("+cmd")) << "'+cmd";
        QTest::newRow("minus text") << QVariant(QStringLiteral("-2+3")) << "'-2+3";
        QTest::newRow("at") << QVariant(QStringLiteral("@SUM(1)")) << "'@SUM(1)";
        // A leading tab calls for the apostrophe but not for quotes, while the leading carriage
        // return in the next row calls for both.
        QTest::newRow("tab") << QVariant(QStringLiteral("\tx")) << "'\tx";
        QTest::newRow("carriage return first") << QVariant(QStringLiteral("\rx")) << "\"'\rx\"";
        QTest::newRow("carriage return before a formula") << QVariant(QStringLiteral("\r=1+2")) << "\"'\r=1+2\"";
        // The apostrophe depends on how the cell begins. This one begins with a letter, so the
        // carriage return inside it only brings the quotes.
        QTest::newRow("formula after a carriage return") << QVariant(QStringLiteral("Retargeting\r=1+2")) << "\"Retargeting\r=1+2\"";
        // Text that reads as a signed number as a whole is left alone, so numbers sent as strings
        // can still be summed. "-2+3" is not a number and is marked.
        QTest::newRow("signed number as text") << QVariant(QStringLiteral("-12.5")) << "-12.5";
        QTest::newRow("plus number as text") << QVariant(QStringLiteral("+3")) << "+3";
        // A list is written as compact JSON, and the comma in that JSON then makes the cell
        // quoted.
        QTest::newRow("list") << QVariant(QVariantList{1, 2}) << "\"[1,2]\"";
    }

    void csvCells()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, cell);
        QCOMPARE(AgentVisualCard::csvCell(value), cell);
    }

    void csvFile()
    {
        // The rows cover the uneven cases: an entry that is not a list is skipped without a line,
        // a row longer than the columns keeps its extra cell, and an empty row still gives an
        // empty line.
        const QVariantMap payload{
            {QStringLiteral("format"), QStringLiteral("ranking")},
            {QStringLiteral("table"),
             QVariantMap{{QStringLiteral("columns"), QStringList{"name", "roas"}},
                         {QStringLiteral("rows"), QVariantList{QVariantList{"Brand, search", 6.3}, QStringLiteral("not a row"),
                                                               QVariantList{"Ünïcode", 1.5, "extra"}, QVariantList{}}}}}};
        const QByteArray csv = AgentVisualCard::csv(visualOf(payload));
        // The text is UTF-8, and each line, the last too, ends in a line feed. The literal is
        // split after \xAF because the "c" of "code" is a hex digit and would otherwise be read as
        // part of the escape.
        QCOMPARE(csv, QByteArray("name,roas\n\"Brand, search\",6.3\n\xC3\x9Cn\xC3\xAF" "code,1.5,extra\n\n"));
        // The file has no byte order mark, so its first bytes are the first column's name.
        QVERIFY(!csv.startsWith("\xEF\xBB\xBF"));
        // Rows without columns: an empty first line.
        const QVariantMap noColumns{{QStringLiteral("format"), QStringLiteral("ranking")},
                                    {QStringLiteral("table"), QVariantMap{{QStringLiteral("rows"), QVariantList{QVariantList{1}}}}}};
        QCOMPARE(AgentVisualCard::csv(visualOf(noColumns)), QByteArray("\n1\n"));
    }

    // A stem is the prefix, the format with hyphens for underscores, then the window's start and
    // end, joined by hyphens. A missing end leaves its hyphen standing, so "trend" without a
    // window gives "brisko-trend--". The extension is not part of it.
    void fileStem_data()
    {
        QTest::addColumn<QVariantMap>("payload");
        QTest::addColumn<QString>("stem");
        QTest::newRow("window") << withWindow("trend_by_platform", "2025-05-01", "2025-05-31")
                                << "brisko-trend-by-platform-2025-05-01-2025-05-31";
        QTest::newRow("no window") << withWindow("trend", {}, {}) << "brisko-trend--";
        QTest::newRow("every underscore") << withWindow("creative_fatigue", "a", {}) << "brisko-creative-fatigue-a-";
        // The start loses its slashes but keeps its dots, so "../../etc/x" becomes "....etcx" and
        // can no longer lead to another folder. The end loses everything but its three letters,
        // including the control character.
        QTest::newRow("separators and refused characters dropped")
            << withWindow("ranking", "../../etc/x", "a\\b:c*?\"<>|\x01") << "brisko-ranking-....etcx-abc";
        QTest::newRow("a number reads as text") << withWindow("funnel", 2025, {}) << "brisko-funnel-2025-";
        // The prefix "brisko-trend-" takes 13 units, which leaves 87 for the x's; the rest of them
        // and "-end" are cut. In the row after this one 13 + 86 makes 99 units, and the next
        // character would need units 100 and 101, so that stem stops at 99.
        QTest::newRow("capped at 100") << withWindow("trend", QString(300, u'x'), "end")
                                       << QString(QStringLiteral("brisko-trend-") + QString(100 - 13, u'x'));
        // The cut never leaves half of a character that takes two UTF-16 units.
        QTest::newRow("cap keeps a pair whole") << withWindow("trend", QString(QString(86, u'x') + QStringLiteral("\U0001F600\U0001F600")), {})
                                                << QString(QStringLiteral("brisko-trend-") + QString(86, u'x'));
    }

    void fileStem()
    {
        QFETCH(QVariantMap, payload);
        QFETCH(QString, stem);
        QCOMPARE(AgentVisualCard::fileStem(visualOf(payload)), stem);
    }

    void imageIsTwiceTheRegion()
    {
        // No event markers: they are drawn over the plot directly and would hide a blurred series.
        QVariantMap payload = chart_fixtures::payload(QStringLiteral("trend"));
        // insert replaces the fixture's own entry, so the rest of the chart stays as it is.
        payload.insert(QStringLiteral("events"), QVariantList{});
        AgentVisualCard card(visualOf(payload), {});
        card.resize(720, card.heightForWidth(720));
        // The card is shown and exposed before the capture, so that its children have been laid
        // out and the plot's rectangle read below is the final one.
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        const QByteArray png = card.imageBytes();
        QImage image;
        QVERIFY(image.loadFromData(png, "PNG"));
        // A decoded PNG has a pixel ratio of 1, so its size is in real pixels and must be double
        // the region's logical size in both directions.
        QCOMPARE(image.size(), card.captureRegion()->size() * 2);
        // The series is drawn at twice the size, not a 1× picture scaled up.
        auto *trend = card.captureRegion()->findChild<TrendView *>();
        QVERIFY(trend);
        // plotRect is in the trend view's own coordinates; mapTo gives the view's corner within
        // the captured region, and the shift turns the rectangle into the region's coordinates,
        // still in logical units.
        QVERIFY(chart_fixtures::drawnAtTwice(image, trend->plotRect().translated(trend->mapTo(card.captureRegion(), QPoint()))));
        // The notes and the buttons are not in it: the region ends above them.
        QVERIFY(card.captureRegion()->height() < card.height() - 20);
    }

    // "Save image" draws a picture made of copies on a worker: for every format, light and dark,
    // it shows what the widget shows (the title, the chart and its thumbnails, the same pixels up
    // to the odd edge a cached layer of the widget places a subpixel apart), and the same
    // picture comes out on a worker as on the window's thread.
    void pictureShowsTheCard_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("dark");
        // The format and theme go into each row's name, so a failure tells which combination
        // broke.
        for (const QString &format : chart_fixtures::formats()) {
            QTest::newRow(qPrintable(format + QStringLiteral(", light"))) << format << false;
            QTest::newRow(qPrintable(format + QStringLiteral(", dark"))) << format << true;
        }
    }

    // Compares three drawings of one region: the live widget, the PNG made on this thread, and a
    // picture taken here but drawn on a worker. Worker and PNG must agree almost exactly; widget
    // and PNG may differ in a few pixels.
    void pictureShowsTheCard()
    {
        QFETCH(QString, format);
        QFETCH(bool, dark);
        // The theme is set before the card is built, so the view, the chrome and the captured
        // picture all start from the same colours.
        ActiveTheme::instance().setBrightness(dark ? Brightness::Dark : Brightness::Light, false);
        AgentVisualCard card(visualOf(chart_fixtures::payload(format)), {});
        card.resize(720, card.heightForWidth(720));
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        // The thumbnails' pictures arrive on their own time: all three draws see them settled.
        QTRY_VERIFY(std::ranges::none_of(card.findChildren<AdThumb *>(),
                                         [](const AdThumb *t) { return t->state() == AdThumb::State::loading; }));
        QWidget *region = card.captureRegion();
        // Twice the pixels with a ratio of 2 lets the widget paint in its logical coordinates and
        // fill the whole image, which makes it the same size as the exported one.
        QImage widget(region->size() * 2, QImage::Format_ARGB32_Premultiplied);
        widget.setDevicePixelRatio(2);
        // A new QImage holds whatever was in its memory. Without the fill, places the widget does
        // not paint would compare at random.
        widget.fill(Qt::transparent);
        // An empty source region stands for the whole widget.
        region->render(&widget, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);

        QImage here;
        QVERIFY(here.loadFromData(card.imageBytes(), "PNG"));
        QCOMPARE(here.size(), widget.size());
        // The picture is taken on the window's thread, where widgets may be read. The worker gets
        // it and the size by value and so touches no widget.
        const ChartPicture picture = card.capturePicture();
        const QSize size = region->size();
        QFuture<QImage> drawing = QtConcurrent::run([picture, size] { return AgentVisualCard::renderImage(picture, size); });
        // result() blocks this thread without running its event loop, so the drawing must not wait
        // for anything from the window's thread, or neither would go on.
        const QImage onWorker = drawing.result();
        QCOMPARE(onWorker.size(), here.size());
        // A hatch comes from the window's pixmap cache on its thread and is drawn uncached on a
        // worker: where a clip's edge blends it, the two round a level apart, never more.
        QCOMPARE(differingPixels(pixels(onWorker), pixels(here), 2), 0);

        // The tolerance of 48 passes small shifts in the blending of an edge, while a missing text
        // or a wrong colour still counts.
        const qint64 differing = differingPixels(pixels(widget), pixels(here), 48);
        // Fewer than one pixel in 200 may differ: for an image of 1440 by 1000 that is under 7,200
        // of 1,440,000. The width is widened to 64 bits before the multiplication, so a tall chart
        // cannot overflow it.
        QVERIFY2(differing * 200 < qint64(widget.width()) * widget.height(), qPrintable(QString::number(differing)));
        // The theme belongs to the whole process, so light is put back for the tests that follow.
        ActiveTheme::instance().setBrightness(Brightness::Light, false);
    }

    // The picture is taken when "Save image" is pressed: the card changing or going meanwhile
    // changes nothing in it.
    void pictureIsACopy()
    {
        // Held by pointer so that the card can be destroyed in the middle of the test, while the
        // picture taken from it lives on.
        auto card = std::make_unique<AgentVisualCard>(visualOf(chart_fixtures::longRanking(400)), VisualCardHooks{});
        card->resize(720, card->heightForWidth(720));
        const QSize size = card->captureRegion()->size();
        // These bytes are the reference: the picture taken on the next line must still draw the
        // same after the card has changed and gone.
        const QByteArray before = card->imageBytes();
        const ChartPicture picture = card->capturePicture();
        auto *ranking = card->captureRegion()->findChild<RankingView *>();
        QVERIFY(ranking);
        // The selection has to change what the card draws, which the next check confirms. Without
        // that, the final comparison would pass even if the picture followed the card.
        ranking->select(1);
        QVERIFY(card->imageBytes() != before);
        card.reset();
        // renderImage is called on the class and needs only the picture and the size, which was
        // read before the card went.
        const QImage image = AgentVisualCard::renderImage(picture, size);
        QImage saved;
        QVERIFY(saved.loadFromData(before, "PNG"));
        QCOMPARE(pixels(image), pixels(saved));
    }

    // Goes through the whole save as a user would: press the button, take the dialog, choose a
    // name, accept, wait for the notice, then read the file back.
    void savingWritesTheChosenFile()
    {
        QTemporaryDir dir;
        Notices notices;
        // The second hook receives the notices; the first is left empty, as nothing here uses it.
        AgentVisualCard card(visualOf(chart_fixtures::payload(QStringLiteral("ranking"))), {{}, notices.hook()});
        card.resize(720, card.heightForWidth(720));
        card.show();
        QTest::mouseClick(card.csvButton(), Qt::LeftButton);
        QFileDialog *dialog = openDialog();
        QVERIFY(dialog);
        // The dialog offers an absolute path, so only the part after the last slash is compared:
        // the file stem with the extension added.
        QCOMPARE(dialog->selectedFiles().value(0).section(u'/', -1), QStringLiteral("brisko-ranking-2025-05-01-2025-05-30.csv"));
        // It opens in the documents folder, or in the home folder when there is none.
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        QCOMPARE(dialog->directory().absolutePath(), QDir(QDir(documents).exists() ? documents : QDir::homePath()).absolutePath());
        const QString path = dir.filePath(QStringLiteral("ranking.csv"));
        dialog->selectFile(path);
        // QFileDialog declares accept as protected, while in QDialog it is public and virtual. The
        // cast makes the call compile, and it still runs the file dialog's own version.
        static_cast<QDialog *>(dialog)->accept();
        // The notice comes after the dialog has closed, so the check is repeated while events run.
        // Only then is the file known to be written and ready to be read.
        QTRY_COMPARE(notices.shown, QStringList{QStringLiteral("Saved ranking.csv")});
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), AgentVisualCard::csv(card.visual()));
    }

    // An image has twice the region's width and height and takes 4 bytes a pixel, so 16 bytes for
    // each logical pixel of the region. The limits on bytes and on height are tested apart, by one
    // row that breaks only the first and one that breaks only the second.
    void imageSizeBound_data()
    {
        QTest::addColumn<QSize>("region");
        QTest::addColumn<bool>("fits");
        QTest::newRow("a usual chart") << QSize(720, 560) << true;
        // 1440 by 24,200 pixels at 4 bytes make 139,392,000 bytes, under the limit.
        QTest::newRow("500 rows") << QSize(720, 12100) << true;
        // 1440 by 32,000 pixels make 184,320,000 bytes, too many, though the height alone would
        // still pass.
        QTest::newRow("over 160 MB at twice") << QSize(720, 16000) << false;
        // At twice the size this takes only 26,240,000 bytes, but its 32,800 rows go past 32,767,
        // the largest signed 16-bit coordinate.
        QTest::newRow("taller than a painter draws") << QSize(100, 16400) << false;
        // A region without height has no picture to save, so it is refused and not treated as
        // small enough.
        QTest::newRow("empty") << QSize(720, 0) << false;
    }

    void imageSizeBound()
    {
        QFETCH(QSize, region);
        QFETCH(bool, fits);
        QCOMPARE(AgentVisualCard::fitsImage(region), fits);
    }

    void tooLargeChartSaysSo_data()
    {
        QTest::addColumn<QVariantMap>("payload");
        QTest::addColumn<bool>("offersCsv");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("with its table") << chart_fixtures::longRanking(10000) << true
                                        << "This chart is too large to save as an image. Ask for a shorter one, or save its data as CSV.";
        // Taking the table out leaves the card without a CSV button, so the sentence must not
        // offer CSV either.
        QVariantMap noTable = chart_fixtures::longFunnel(12000);
        noTable.remove(QStringLiteral("table"));
        QTest::newRow("without a table") << noTable << false
                                         << "This chart is too large to save as an image. Ask for a shorter one.";
    }

    // A chart too large to export says so at once and opens no dialog; the chart itself shows.
    // The sentence offers only what the card has.
    void tooLargeChartSaysSo()
    {
        QFETCH(QVariantMap, payload);
        QFETCH(bool, offersCsv);
        QFETCH(QString, sentence);
        Notices notices;
        AgentVisualCard card(visualOf(payload), {{}, notices.hook()});
        card.resize(720, card.heightForWidth(720));
        // The card is never shown, so its layout has to be run by hand; until then the captured
        // region would not have the size that the next check reads.
        card.layout()->activate();
        QVERIFY(!AgentVisualCard::fitsImage(card.captureRegion()->size()));
        // For a region over the limit the bytes are empty, which callers must take as "no image".
        QVERIFY(card.imageBytes().isEmpty());
        card.saveImage(); // not shown: a window as tall as the chart would hold a gigabyte
        // Checked right after the call, with no waiting: the refusal is given at once, before any
        // dialog or worker comes in.
        QCOMPARE(notices.shown, QStringList{sentence});
        // Lets queued work run first, so a dialog that was only about to open would be caught by
        // the loop below.
        QCoreApplication::processEvents();
        for (QWidget *w : QApplication::topLevelWidgets())
            QVERIFY(!(qobject_cast<QFileDialog *>(w) && w->isVisible()));
        QCOMPARE(!card.csvButton()->isHidden(), offersCsv); // where it has its table, the data can still be saved
    }

    void cancellingShowsNothing()
    {
        Notices notices;
        AgentVisualCard card(visualOf(chart_fixtures::payload(QStringLiteral("ranking"))), {{}, notices.hook()});
        card.resize(720, card.heightForWidth(720));
        card.show();
        QTest::mouseClick(card.imageButton(), Qt::LeftButton);
        QFileDialog *dialog = openDialog();
        QVERIFY(dialog);
        // The image button uses the same kind of dialog as the CSV one, told apart here by the
        // extension of the name it offers.
        QVERIFY(dialog->selectedFiles().value(0).endsWith(QStringLiteral(".png")));
        dialog->reject();
        QVERIFY(!dialog->isVisible());
        // Waiting until the dialog can be taken again lets the cancelled save run to its end, so a
        // notice that came late would still be seen by the next check.
        QTRY_VERIFY(prepared_file_dialog::isReady()); // back to be taken again
        QVERIFY(notices.shown.isEmpty());
    }

    void aRefusedWriteSaysWhyAndLeavesNothing()
    {
        QTemporaryDir dir;
        // An ordinary file stands where the chosen path needs a folder, so opening the target
        // fails on any system and without touching permissions.
        QFile blocker(dir.filePath(QStringLiteral("not-a-folder")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        Notices notices;
        AgentVisualCard card(visualOf(chart_fixtures::payload(QStringLiteral("ranking"))), {{}, notices.hook()});
        card.resize(720, card.heightForWidth(720));
        card.show();
        QTest::mouseClick(card.csvButton(), Qt::LeftButton);
        QFileDialog *dialog = openDialog();
        QVERIFY(dialog);
        const QString path = dir.filePath(QStringLiteral("not-a-folder/ranking.csv"));
        dialog->selectFile(path);
        static_cast<QDialog *>(dialog)->accept();
        // Exactly one notice is expected, and it arrives only after the dialog has closed and the
        // write has been tried.
        QTRY_COMPARE(notices.shown.size(), 1);
        QVERIFY2(notices.shown.first().startsWith(QStringLiteral("Could not save: ")), qPrintable(notices.shown.first()));
        // Something must follow the fixed words, so that the user is told the reason and not just
        // that it failed.
        QVERIFY(notices.shown.first().size() > QStringLiteral("Could not save: ").size());
        QVERIFY(!QFile::exists(path));
        // Hidden files are listed as well, so a temporary file left behind under a dotted name
        // would fail the check. Only the blocking file may remain.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("not-a-folder")});
    }

    void aCardGoneWhileItsDialogIsOpenStillSaves()
    {
        QTemporaryDir dir;
        Notices notices;
        // The card gets a parent window that stays, so deleting the card alone leaves the dialog
        // with a live window.
        QWidget window;
        auto *card = new AgentVisualCard(visualOf(chart_fixtures::payload(QStringLiteral("ranking"))), {{}, notices.hook()}, &window);
        card->resize(720, card->heightForWidth(720));
        window.show();
        QTest::mouseClick(card->csvButton(), Qt::LeftButton);
        QFileDialog *dialog = openDialog();
        QVERIFY(dialog);
        // Taken before the card is deleted, because its visual goes with it.
        const QByteArray expected = AgentVisualCard::csv(card->visual());
        delete card; // scrolled out of the transcript
        const QString path = dir.filePath(QStringLiteral("later.csv"));
        dialog->selectFile(path);
        static_cast<QDialog *>(dialog)->accept();
        // The save must have its own copy of the data and of the notice hook by now, since the
        // card that supplied both is gone.
        QTRY_COMPARE(notices.shown, QStringList{QStringLiteral("Saved later.csv")});
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), expected);
    }

    void aWindowGoneWithItsDialogEndsTheSave()
    {
        Notices notices;
        auto *window = new QWidget;
        auto *card = new AgentVisualCard(visualOf(chart_fixtures::payload(QStringLiteral("ranking"))), {{}, notices.hook()}, window);
        card->resize(720, card->heightForWidth(720));
        window->show();
        QTest::mouseClick(card->csvButton(), Qt::LeftButton);
        // QPointer turns null when the dialog is destroyed, which makes the check after the
        // window's deletion possible; a plain pointer would be left dangling.
        QPointer<QFileDialog> dialog = openDialog();
        QVERIFY(dialog);
        delete window; // the dialog goes with it; the waiting save ends without a word
        QVERIFY(!dialog);
        // Objects given to deleteLater are destroyed only when this event is delivered. Sending it
        // here brings out anything their end would say before the notices are checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(notices.shown.isEmpty());
    }

    void turnPlacesChartsAtTheirMarkers()
    {
        Message m;
        m.id = QStringLiteral("m1");
        m.role = MessageRole::assistant;
        m.status = MessageStatus::complete;
        m.content = chart_fixtures::replyText();
        QVariantList envelopes;
        for (const QVariantMap &payload : chart_fixtures::all())
            envelopes << QVariantMap{{QStringLiteral("json"), QString::fromUtf8(QJsonDocument::fromVariant(payload).toJson())}};
        // A fifteenth envelope has a format without a view. The parsed list keeps it, but it is
        // absent from the expected parts, so the turn must drop it without leaving a gap in the
        // order.
        envelopes << QVariantMap{{QStringLiteral("json"), QStringLiteral("{\"id\":\"x\",\"format\":\"chart\"}")}};
        m.visuals = AgentVisual::listFrom(envelopes);
        QCOMPARE(m.visuals.size(), 15);
        QStringList prefills;
        // Of the context's entries only the one that takes text for the composer is filled in; it
        // records what the cards propose.
        AssistantTurn turn(TurnContext{{}, {}, nullptr, [&](const QString &t) { prefills << t; }, {}}, m);
        QStringList expected{QStringLiteral("text"), QStringLiteral("chart:trend"), QStringLiteral("text"),
                             QStringLiteral("chart:ranking"), QStringLiteral("text")};
        // Trend and ranking stand between the texts, where the reply has their markers. The other
        // charts have none and follow the last text in the order of the fixtures' formats.
        for (const QString &format : chart_fixtures::formats()) {
            if (format != QLatin1String("trend") && format != QLatin1String("ranking"))
                expected << QStringLiteral("chart:") + format;
        }
        expected << QStringLiteral("actions");
        // Fourteen cards are more than one turn makes.
        QVERIFY(turn.cardsPending());
        // The remaining cards are made on later turns of the event loop, so the order can be
        // checked in full only once none is pending.
        QTRY_VERIFY(!turn.cardsPending());
        QCOMPARE(turn.shownItems(), expected);
        // A newer version of the message keeps each card (and its view's state).
        const QList<AgentVisualCard *> before = turn.visualCards();
        // The same message is set again, and the comparison is by pointer: a card that was rebuilt
        // with equal content would fail it.
        turn.setMessage(m);
        QCOMPARE(turn.visualCards(), before);
        // The head-to-head card reaches the composer through the turn.
        for (AgentVisualCard *card : turn.visualCards()) {
            // The cast to the view's type is unchecked and holds only because the format was
            // compared first.
            if (card->visual().format == QLatin1String("head_to_head"))
                static_cast<HeadToHeadView *>(card->view())->propose();
        }
        QCOMPARE(prefills, QStringList{QStringLiteral("Pause the campaign \"Spring sale — broad\" — it lost the test against "
                                                      "\"Spring sale — prospecting\".")});
    }

    // New cards come a few a turn: a 10 000-row ranking among small charts is made alone on a
    // later turn, then takes its place in the reply's order.
    void longChartsComeAFewATurn()
    {
        Message m;
        m.id = QStringLiteral("m1");
        m.role = MessageRole::assistant;
        m.status = MessageStatus::complete;
        m.content = QStringLiteral("Spend rose 12% week over week.");
        const QStringList formats{QStringLiteral("trend"), QStringLiteral("ranking"), QStringLiteral("funnel")};
        for (const QString &format : formats)
            m.visuals << visualOf(format == QLatin1String("ranking") ? chart_fixtures::longRanking(10000) : chart_fixtures::payload(format));
        AssistantTurn turn(TurnContext{}, m);
        QVERIFY(turn.cardsPending());
        // Read before the event loop has run again. The long ranking is still missing, yet the
        // funnel after it is already there: a chart put off does not hold back the small ones
        // behind it.
        QCOMPARE(turn.shownItems(), (QStringList{"text", "chart:trend", "chart:funnel", "actions"}));
        QTRY_VERIFY(!turn.cardsPending());
        QCOMPARE(turn.shownItems(), (QStringList{"text", "chart:trend", "chart:ranking", "chart:funnel", "actions"}));
        // The late card must come in beside the others, not replace one or appear twice.
        QCOMPARE(turn.visualCards().size(), 3);
    }

    // A turn brought from one version of the reply to another shows exactly what a turn made
    // from the second version shows: the same parts in the same order with the same gaps, nothing
    // hidden in its column and nothing shown outside it, and the same height.
    void turnChangedInPlaceShowsWhatAFreshOneShows_data()
    {
        QTest::addColumn<Message>("from");
        QTest::addColumn<Message>("to");
        // Builds the versions of one reply. The id stays the same throughout, so the turn sees a
        // change to its message and not a different message.
        const auto reply = [](MessageStatus status, const QString &content, const QStringList &formats) {
            Message m;
            m.id = QStringLiteral("m1");
            m.role = MessageRole::assistant;
            m.status = status;
            m.content = content;
            for (const QString &format : formats)
                m.visuals << visualOf(chart_fixtures::payload(format));
            return m;
        };
        const QStringList all = chart_fixtures::formats();
        // A running reply has no content or charts yet, only its live text, which must be gone
        // once the finished version is set.
        Message running = reply(MessageStatus::running, {}, {});
        running.liveText = QStringLiteral("Looking at your accounts");
        const QString marked = chart_fixtures::replyText();
        QTest::newRow("running to a reply of fourteen charts") << running << reply(MessageStatus::complete, marked, all);
        QTest::newRow("a chart gone from the middle, the rest reordered")
            << reply(MessageStatus::complete, QStringLiteral("Spend rose."), {QStringLiteral("trend"), QStringLiteral("ranking"), QStringLiteral("funnel")})
            << reply(MessageStatus::complete, QStringLiteral("Spend rose."), {QStringLiteral("funnel"), QStringLiteral("trend")});
        // The new text puts a marker and a paragraph ahead of the old text, so parts already shown
        // have to move down behind new ones.
        QTest::newRow("a paragraph before the first marker")
            << reply(MessageStatus::complete, marked, {QStringLiteral("trend"), QStringLiteral("ranking")})
            << reply(MessageStatus::complete, QStringLiteral("[[visual:v-trend]]\n\nFirst.\n\n") + marked,
                     {QStringLiteral("trend"), QStringLiteral("ranking")});
        // Only the status differs between the two versions, so the change must come from that
        // alone.
        QTest::newRow("stopped") << reply(MessageStatus::complete, marked, {QStringLiteral("trend")})
                                 << reply(MessageStatus::cancelled, marked, {QStringLiteral("trend")});
        // This row takes all the content away, and the next one swaps a text for charts, so parts
        // must both leave and arrive cleanly.
        QTest::newRow("charts and text gone") << reply(MessageStatus::complete, marked, all) << reply(MessageStatus::complete, {}, {});
        QTest::newRow("text to charts alone") << reply(MessageStatus::complete, QStringLiteral("Only words."), {})
                                              << reply(MessageStatus::complete, {}, {QStringLiteral("ranking"), QStringLiteral("trend")});
    }

    void turnChangedInPlaceShowsWhatAFreshOneShows()
    {
        QFETCH(Message, from);
        QFETCH(Message, to);
        QWidget window;
        window.resize(760, 900);
        auto *changed = new AssistantTurn(TurnContext{}, from, &window);
        // The window has no layout, so the turn gets its width by hand. The fresh turn below gets
        // the same 720, without which the heights could not be compared.
        changed->setGeometry(0, 0, 720, 10);
        window.show();
        // The first version must be complete before the change, so that its cards are there to be
        // kept, moved or removed.
        QTRY_VERIFY(!changed->cardsPending());
        changed->setMessage(to);
        QTRY_VERIFY(!changed->cardsPending());
        QWidget other;
        other.resize(760, 900);
        auto *fresh = new AssistantTurn(TurnContext{}, to, &other);
        fresh->setGeometry(0, 0, 720, 10);
        other.show();
        QTRY_VERIFY(!fresh->cardsPending());
        // The first comparison uses the turn's own account of its parts; the next reads the real
        // layout, where a leftover gap or a hidden widget would show.
        QCOMPARE(changed->shownItems(), fresh->shownItems());
        QCOMPARE(columnOf(*changed), columnOf(*fresh));
        // Measured afresh: a part's first measure may be cached from before it was polished.
        changed->layout()->invalidate();
        fresh->layout()->invalidate();
        QCOMPARE(changed->heightForWidth(720), fresh->heightForWidth(720));
    }

    // The cards a later turn makes go in among the parts already shown, which stay as they were:
    // none of them is hidden and shown again, nor moved within the turn but by the height above it.
    void laterCardsLeaveThePartsShownAlone()
    {
        Message m;
        m.id = QStringLiteral("m1");
        m.role = MessageRole::assistant;
        m.status = MessageStatus::complete;
        m.content = chart_fixtures::replyText();
        for (const QVariantMap &payload : chart_fixtures::all())
            m.visuals << visualOf(payload);
        QWidget window;
        window.resize(760, 900);
        auto *turn = new AssistantTurn(TurnContext{}, m, &window);
        turn->setGeometry(0, 0, 720, 10);
        window.show();
        // Cards must still be pending here, or there would be no later ones for the test to watch.
        QVERIFY(turn->cardsPending());
        const QList<AgentVisualCard *> first = turn->visualCards();
        // An event filter that counts the show and hide events of the widgets it is installed on.
        // It returns false so the events still reach them and the turn behaves as usual.
        struct Shows : QObject {
            int count = 0;
            bool eventFilter(QObject *, QEvent *event) override
            {
                count += event->type() == QEvent::Hide || event->type() == QEvent::Show ? 1 : 0;
                return false;
            }
        } shows;
        QList<QWidget *> kept;
        for (QWidget *w : turn->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            // Only parts on screen now are watched. Cards made later have a first show event of
            // their own, which must not be counted.
            if (w->isVisible()) {
                kept << w;
                w->installEventFilter(&shows);
            }
        }
        // Guards the test itself: with too few parts on screen, a count of zero would prove
        // little.
        QVERIFY(kept.size() >= 3);
        QTRY_VERIFY(!turn->cardsPending());
        QCOMPARE(shows.count, 0);
        // The cards from the first batch must still be the same objects, with the later ones added
        // around them.
        for (AgentVisualCard *card : first)
            QVERIFY(turn->visualCards().contains(card));
        QCOMPARE(turn->visualCards().size(), chart_fixtures::all().size());
    }

    // A finished reply with no text but a chart shows the chart, not "No response yet."; a chart
    // in a format without a view leaves it empty.
    void replyWithoutTextShowsItsChart()
    {
        Message m;
        m.id = QStringLiteral("m1");
        m.role = MessageRole::assistant;
        m.status = MessageStatus::complete;
        m.visuals = {visualOf(chart_fixtures::payload(QStringLiteral("ranking")))};
        AssistantTurn turn(TurnContext{}, m);
        // The chart is the only part: there is no placeholder for the missing text, and no action
        // row either.
        QCOMPARE(turn.shownItems(), QStringList{"chart:ranking"});
        // The same turn then gets a visual whose format has no view. The list is not empty, yet
        // nothing can be shown, so the placeholder must come back and the old card must go.
        m.visuals = AgentVisual::listFrom({QVariantMap{{QStringLiteral("json"), QStringLiteral("{\"id\":\"x\",\"format\":\"chart\"}")}}});
        turn.setMessage(m);
        QCOMPARE(turn.shownItems(), QStringList{"empty"});
        QVERIFY(turn.visualCards().isEmpty());
    }

    // In the transcript, the reply's text and a chart start at the column's edge; the action
    // row stands 6 pixels further left, so that its first icon (after the button's padding)
    // lines up with the chart, and its hover fill is not cut off.
    void actionRowLinesUpWithTheChart_data()
    {
        QTest::addColumn<bool>("tableRows");
        QTest::newRow("CSV first") << true;
        QTest::newRow("Save image first") << false;
    }

    void actionRowLinesUpWithTheChart()
    {
        QFETCH(bool, tableRows);
        QVariantMap payload = chart_fixtures::payload(QStringLiteral("ranking"));
        // Without its table the card hides the CSV button, which makes "Save image" the first in
        // the row.
        if (!tableRows)
            payload.remove(QStringLiteral("table"));
        Message m;
        m.id = QStringLiteral("m1");
        m.role = MessageRole::assistant;
        m.status = MessageStatus::complete;
        m.content = QStringLiteral("Spend rose 12% week over week.");
        m.visuals = {visualOf(payload)};
        // The transcript makes its rows through this function, which captures the message by
        // reference; the message is declared first and so outlives the view.
        TranscriptView view([&m](int, QWidget *parent) { return new AssistantTurn(TurnContext{}, m, parent); },
                            [](int, QWidget *) {});
        constexpr int column = 24;
        view.setInsets({column, 8, column, 24});
        view.resize(760, 900);
        view.show();
        view.setRows({{m.id, 1, 60}});
        QTRY_VERIFY(view.widgetFor(m.id));
        auto *turn = qobject_cast<AssistantTurn *>(view.widgetFor(m.id));
        QVERIFY(turn);
        QCOMPARE(turn->visualCards().size(), 1);
        AgentVisualCard *card = turn->visualCards().first();
        // The row's widget can exist before it is on screen, and positions mean something only
        // after that.
        QTRY_VERIFY(card->isVisible() && card->imageButton()->isVisible());
        QCOMPARE(card->csvButton()->isVisible(), tableRows);
        // All left edges are measured in the viewport's coordinates, as the parts sit at different
        // depths and their own x values cannot be compared.
        const auto left = [&view](const QWidget *w) { return w->mapTo(view.viewport(), QPoint()).x(); };

        QCOMPARE(left(turn->textViews().first()), column);
        // Both insets are taken off the view's width: 760 - 2 * 24 leaves 712 for the text, and
        // the same for the chart below.
        QCOMPARE(turn->textViews().first()->width(), 760 - 2 * column);
        QCOMPARE(left(card->captureRegion()), column);
        QCOMPARE(card->captureRegion()->width(), 760 - 2 * column);
        QAbstractButton *first = tableRows ? card->csvButton() : card->imageButton();
        QCOMPARE(left(first), column - AgentVisualCard::actionReach);
        // visibleRegion is cut by the ancestors' edges. Its being equal to the button's full
        // rectangle shows that nothing clips the part that stands outside the column.
        QCOMPARE(first->visibleRegion().boundingRect(), first->rect());
        if (tableRows)
            QCOMPARE(left(card->imageButton()), left(first) + first->width());
        // The height the transcript gave the row is the turn's own at its width.
        QCOMPARE(turn->height(), turn->heightForWidth(turn->width()));
    }
};

// Supplies a main function that creates the application and runs the slots. The .moc include after
// it is needed because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestChartCard)
#include "test_chart_card.moc"
