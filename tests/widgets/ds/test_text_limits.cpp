// A limit given to an editor once: typing and pasting stop at it, a paste keeps the part that
// fits at the caret with the text around it, and every editor shown without a limit gets the one
// for text nothing stores.

#include "cloud/value_limits.h"
#include "src/widgets/ds/brisko_text_field.h"
#include "src/widgets/ds/text_limits.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTest>
#include <QTextEdit>

namespace {

QString textOf(QWidget *editor)
{
    if (auto *line = qobject_cast<QLineEdit *>(editor))
        return line->text();
    if (auto *plain = qobject_cast<QPlainTextEdit *>(editor))
        return plain->toPlainText();
    return qobject_cast<QTextEdit *>(editor)->toPlainText();
}

void setTextOf(QWidget *editor, const QString &text)
{
    if (auto *line = qobject_cast<QLineEdit *>(editor))
        line->setText(text);
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(editor))
        plain->setPlainText(text);
    else
        qobject_cast<QTextEdit *>(editor)->setPlainText(text);
}

int caretOf(QWidget *editor)
{
    if (auto *line = qobject_cast<QLineEdit *>(editor))
        return line->cursorPosition();
    if (auto *plain = qobject_cast<QPlainTextEdit *>(editor))
        return plain->textCursor().position();
    return qobject_cast<QTextEdit *>(editor)->textCursor().position();
}

void moveCaret(QWidget *editor, int position)
{
    if (auto *line = qobject_cast<QLineEdit *>(editor)) {
        line->setCursorPosition(position);
    } else if (auto *plain = qobject_cast<QPlainTextEdit *>(editor)) {
        QTextCursor cursor = plain->textCursor();
        cursor.setPosition(position);
        plain->setTextCursor(cursor);
    } else {
        auto *rich = qobject_cast<QTextEdit *>(editor);
        QTextCursor cursor = rich->textCursor();
        cursor.setPosition(position);
        rich->setTextCursor(cursor);
    }
}

} // namespace

class TestTextLimits : public QObject {
    Q_OBJECT
private slots:
    void pasteKeepsWhatFitsAtTheCaret_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("line") << 0;
        QTest::newRow("plain text") << 1;
        QTest::newRow("rich text") << 2;
        QTest::newRow("kit field, one line") << 3;
        QTest::newRow("kit field, several lines") << 4;
    }

    void pasteKeepsWhatFitsAtTheCaret()
    {
        QFETCH(int, kind);
        QWidget window;
        QWidget *editor = nullptr;
        switch (kind) {
        case 0: editor = new QLineEdit(&window); break;
        case 1: editor = new QPlainTextEdit(&window); break;
        case 2: editor = new QTextEdit(&window); break;
        case 3: editor = (new BriskoTextField({}, &window))->editor(); break;
        default: editor = (new BriskoTextField({.maxLines = 4}, &window))->editor(); break;
        }
        window.show();
        text_limits::limit(editor, 20);
        QCOMPARE(text_limits::limitOf(editor), qsizetype(20));
        setTextOf(editor, QStringLiteral("head|tail"));
        moveCaret(editor, 5);
        editor->setFocus();
        QGuiApplication::clipboard()->setText(QString(60'000, u'x'));
        QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
        // Eleven of the pasted characters fit; the text around them stays, the caret after them.
        QCOMPARE(textOf(editor), QStringLiteral("head|xxxxxxxxxxxtail"));
        QCOMPARE(caretOf(editor), 16);
        // At the limit, typing adds nothing.
        QTest::keyClicks(editor, QStringLiteral("yz"));
        QCOMPARE(textOf(editor), QStringLiteral("head|xxxxxxxxxxxtail"));
    }

    // A field whose value is checked when it is sent keeps a longer text to be refused by name.
    void checkedOnSubmitKeepsTheText()
    {
        QPlainTextEdit editor;
        text_limits::checkedOnSubmit(&editor, 10);
        editor.setPlainText(QString(30, u'x'));
        QCOMPARE(editor.toPlainText().size(), 30);
        QCOMPARE(text_limits::limitOf(&editor), qsizetype(10));
    }

    // Shown without a limit: the default; with a limit or a maximum of its own, a read-only text or
    // a spin box's line: left as it is.
    void shownEditorsWithoutALimitGetTheDefault()
    {
        text_limits::install(QCoreApplication::instance());
        QWidget window;
        auto *bare = new QPlainTextEdit(&window);
        auto *line = new QLineEdit(&window);
        auto *ownMaximum = new QLineEdit(&window);
        ownMaximum->setMaxLength(12);
        auto *given = new QLineEdit(&window);
        text_limits::limit(given, cloud::limits::kMaxEmail);
        auto *readOnly = new QPlainTextEdit(&window);
        readOnly->setReadOnly(true);
        auto *spin = new QSpinBox(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(text_limits::limitOf(bare), cloud::limits::kMaxUnstoredText);
        QCOMPARE(text_limits::limitOf(line), cloud::limits::kMaxUnstoredText);
        QCOMPARE(line->maxLength(), int(cloud::limits::kMaxUnstoredText));
        QCOMPARE(text_limits::limitOf(ownMaximum), qsizetype(12));
        QCOMPARE(text_limits::limitOf(given), cloud::limits::kMaxEmail);
        QCOMPARE(text_limits::limitOf(readOnly), qsizetype(0));
        QCOMPARE(text_limits::limitOf(spin->findChild<QLineEdit *>()), qsizetype(0));
        bare->setPlainText(QString(60'000, u'x'));
        QCOMPARE(bare->toPlainText().size(), cloud::limits::kMaxUnstoredText);
    }
};

QTEST_MAIN(TestTextLimits)
#include "test_text_limits.moc"
