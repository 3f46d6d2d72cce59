// What reads as a figure, and where a line of text may break without cutting one.
#include "src/core/text/figures.h"

#include <QTest>

class TestFigures : public QObject {
    Q_OBJECT
private slots:
    void isFigure_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("figure");
        QTest::newRow("currency code before") << QStringLiteral("USD -98,765.43") << true;
        QTest::newRow("currency code after") << QStringLiteral("12,345.67 EUR") << true;
        QTest::newRow("points") << QStringLiteral("3.7 pts") << true;
        QTest::newRow("narrow blank groups") << QStringLiteral("12\u202F345,67 \u20AC") << true;
        // The whole text has to read as one figure. The amount alone would pass, but the bracketed
        // change after it makes the answer false.
        QTest::newRow("figure and a change beside it") << QStringLiteral("$12,345.67 (+8% WoW)") << false;
        QTest::newRow("capitals that are no code") << QStringLiteral("ROAS 4.2x") << false;
        QTest::newRow("code without a figure") << QStringLiteral("USD rates") << false;
    }

    void isFigure()
    {
        QFETCH(QString, text);
        QFETCH(bool, figure);
        QCOMPARE(figures::isFigure(text), figure);
    }

    void breakPieces_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("pieces");
        QTest::newRow("figure with its change") << QStringLiteral("$12,345.67 (+8% WoW)") << QStringList{"$12,345.67", "(+8%", "WoW)"};
        QTest::newRow("code before") << QStringLiteral("USD -98,765.43") << QStringList{"USD -98,765.43"};
        QTest::newRow("code after, then words") << QStringLiteral("12,345.67 EUR spent") << QStringList{"12,345.67 EUR", "spent"};
        QTest::newRow("unit") << QStringLiteral("up 3.7 pts on March") << QStringList{"up", "3.7 pts", "on", "March"};
        // Leading, trailing and repeated blanks must not produce empty pieces.
        QTest::newRow("blanks around") << QStringLiteral("  two   words ") << QStringList{"two", "words"};
        // A plain blank between two bare numbers is a place to break. The blank between a number
        // and its currency code or unit is not, so "12,345.67 EUR" stays whole while "12 345"
        // becomes two pieces.
        QTest::newRow("two figures stay apart") << QStringLiteral("12 345") << QStringList{"12", "345"};
        // Empty text gives an empty list, not a list holding one empty piece.
        QTest::newRow("empty") << QString() << QStringList{};
    }

    void breakPieces()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, pieces);
        QStringList got;
        // A piece is a view that owns no characters, so text has to stay alive through the loop.
        // Each piece is copied into a QString so that the list can be compared with the expected
        // one.
        for (const QStringView piece : figures::breakPieces(text))
            got << piece.toString();
        QCOMPARE(got, pieces);
    }
};

QTEST_MAIN(TestFigures)
#include "test_figures.moc"
