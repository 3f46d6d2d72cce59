// The studio's overlay families load on a worker after the studio's first frame. Whatever needs
// them before that load is done waits for it: a family resolved before it is registered would
// stay resolved to a stand-in for the rest of the session. A process of its own, as the load is
// once per process.
#include "src/features/studio/render/studio_text_painter.h"

#include <QCoroTask>
#include <QFontInfo>
#include <QRawFont>
#include <QTest>

class TestStudioFontLoad : public QObject {
    Q_OBJECT
private slots:
    // Asked for at once, while the load is only on its way: each family draws with its own file.
    void aFamilyAskedForDuringTheLoadIsTheShippedOne()
    {
        StudioTextPainter::loadAhead(0);
        QCoreApplication::processEvents(); // the load starts on a worker
        for (const StudioTextFont font : allStudioTextFonts()) {
            const QFont asked = StudioTextPainter::fontFor(font, isSingleWeight(font) ? 400 : 700, 40);
            const QString drawn = QFontInfo(asked).family();
            QVERIFY2(asked.families().contains(drawn), qPrintable(QStringLiteral("%1 drew with %2").arg(label(font), drawn)));
        }
    }

    // ready() completes once the families are there, and the load says which loaded.
    void readyCompletesWithEveryFamily()
    {
        QCoro::waitFor(StudioTextPainter::ready(allStudioTextFonts().first(), 400));
        const QStringList families = StudioTextPainter::registerFonts();
        for (const StudioTextFont font : allStudioTextFonts())
            QVERIFY2(families.contains(family(font)), qPrintable(family(font)));
    }
};

QTEST_MAIN(TestStudioFontLoad)
#include "test_studio_font_load.moc"
