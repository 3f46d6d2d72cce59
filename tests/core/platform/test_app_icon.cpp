#include "src/core/platform/app_icon.h"
#include "src/core/platform/app_paths.h"

#include <QDir>
#include <QPainter>
#include <QSvgRenderer>
#include <QTest>

class TestAppIcon : public QObject {
    Q_OBJECT
private slots:
    // The shipped SVG (for installers and desktop files) is the same drawing as the painter the
    // program uses, so the two cannot drift apart unnoticed.
    void shippedSvgMatchesThePainter()
    {
        const QString file = QDir(AppPaths::dataDir()).filePath(QStringLiteral("images/app_icon.svg"));
        QSvgRenderer svg(file);
        QVERIFY2(svg.isValid(), qPrintable(file));
        constexpr int size = 128;
        QImage fromSvg(size, size, QImage::Format_ARGB32_Premultiplied);
        fromSvg.fill(Qt::transparent);
        {
            QPainter p(&fromSvg);
            p.setRenderHint(QPainter::Antialiasing);
            svg.render(&p, QRectF(0, 0, size, size));
        }
        const QImage painted = AppIcon::image(size);
        int differing = 0;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const QRgb a = fromSvg.pixel(x, y);
                const QRgb b = painted.pixel(x, y);
                const int distance = std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b))
                                     + std::abs(qBlue(a) - qBlue(b)) + std::abs(qAlpha(a) - qAlpha(b));
                differing += distance > 48;
            }
        }
        // Only anti-aliased edge pixels may differ.
        QVERIFY2(differing < size * size / 100, qPrintable(QString::number(differing)));
    }

    void glyphStaysInsideTheTile_data()
    {
        QTest::addColumn<int>("size");
        for (int size : AppIcon::windowIconSizes())
            QTest::addRow("%d", size) << size;
    }
    void glyphStaysInsideTheTile()
    {
        QFETCH(int, size);
        const QRectF box(0, 0, size, size);
        const qreal inset = AppIcon::cornerRatio * size * 0.3; // clear of the rounded corners
        QVERIFY(box.adjusted(inset, inset, -inset, -inset).contains(AppIcon::glyph(box).boundingRect()));
        const QIcon icon = AppIcon::windowIcon();
        QVERIFY(icon.availableSizes().contains(QSize(size, size)));
        // The corners are transparent, the centre of the tile is not.
        const QImage image = AppIcon::image(size);
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(image.pixel(size / 2, size / 6)), 255);
    }
};

QTEST_MAIN(TestAppIcon)
#include "test_app_icon.moc"
