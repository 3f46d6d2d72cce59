/*
 * Checks a text field's colours, focus, height, length limit, validation and callbacks. The colour
 * tests call free functions such as briskoFieldLook() with a theme and a FieldState and need no
 * widget. The others build a BriskoTextField from designated options, drive it through its inner
 * editor or its setters, and read the outcome back from the field. Fields, windows and callback
 * lists are locals, so no test depends on another. Where the widget may react through the event
 * loop, a QTRY macro polls instead of comparing once.
 */
#include "src/design/theme/app_theme.h"
#include "src/widgets/ds/brisko_text_field.h"
#include "src/widgets/ds/ds_text.h"

#include <QLineEdit>
#include <QVBoxLayout>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QtTest>

// Qt Test runs these slots in the order declared and calls look_data() before look(), pairing them
// by the _data suffix, so the two names must change together.
class TestBriskoTextField : public QObject {
    Q_OBJECT
private slots:
    void look_data();
    void look();
    void errorBorderSurvivesHover();
    void focusFollowsEditor();
    void obscureTextIsOneLine();
    void growingFieldFollowsItsText();
    void maxLengthWithoutCounter();
    void validatorShowsItsMessage();
    void submitAndChangeCallbacks();
    void styles();
};

void TestBriskoTextField::look_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<FieldState>("state");
    QTest::addColumn<QColor>("border");
    QTest::addColumn<QColor>("fill");

    const FieldState idle{};
    const FieldState hovered{.hovered = true};
    const FieldState focused{.focused = true};
    const FieldState error{.error = true};
    const FieldState errorFocused{.error = true, .focused = true};
    // Hover is set too, so the disabled rows also prove that being disabled wins over hover.
    const FieldState disabled{.hovered = true, .enabled = false};
    // The unfocused error border is translucent: 0.55 * 255 gives an alpha of about 140 in light,
    // 0.75 * 255 about 191 in dark. With focus, the light row expects the solid colour.
    QColor errorLight("#DC3546");
    errorLight.setAlphaF(0.55f);
    QColor errorDark("#FF6B7A");
    errorDark.setAlphaF(0.75f);

    QTest::newRow("light idle") << false << idle << QColor("#D7DDE9") << QColor("#FFFFFF");
    QTest::newRow("light hover") << false << hovered << QColor("#B4BCD1") << QColor("#FFFFFF");
    // The red channel of the fill, for example, is 255 - 0.04 * (255 - 43) = 246.5, rounded to 247
    // or 0xF7.
    QTest::newRow("light focused") << false << focused << QColor("#2B5EF6")
                                   << QColor(0xF7, 0xF9, 0xFF); // 4 % primary over white
    QTest::newRow("light error") << false << error << errorLight << QColor("#FFFFFF");
    QTest::newRow("light error focused") << false << errorFocused << QColor("#DC3546") << QColor(0xFE, 0xF7, 0xF8);
    QTest::newRow("light disabled") << false << disabled << QColor("#E4E8F2") << QColor("#F1F3F9");
    QTest::newRow("dark idle") << true << idle << QColor("#31312E") << QColor("#1A1A19");
    QTest::newRow("dark hover") << true << hovered << QColor(0x46, 0x46, 0x43) << QColor("#1A1A19");
    QTest::newRow("dark error") << true << error << errorDark << QColor("#1A1A19");
    QTest::newRow("dark disabled") << true << disabled << QColor("#262624") << QColor("#131313");
}

void TestBriskoTextField::look()
{
    QFETCH(bool, dark);
    QFETCH(FieldState, state);
    QFETCH(QColor, border);
    QFETCH(QColor, fill);
    const Theme theme = dark ? AppTheme::dark() : AppTheme::light();
    const FieldLook look = briskoFieldLook(theme, state);
    // Blending and float alphas can round either way, so a channel may be off by 1: 0xF6 passes
    // for 0xF7, 0xF5 fails. Alpha counts too, which tells a translucent border from a solid one.
    auto near = [](const QColor &a, const QColor &b) {
        return qAbs(a.red() - b.red()) <= 1 && qAbs(a.green() - b.green()) <= 1 && qAbs(a.blue() - b.blue()) <= 1
            && qAbs(a.alpha() - b.alpha()) <= 1;
    };
    QVERIFY2(near(look.border, border), qPrintable(look.border.name(QColor::HexArgb)));
    QVERIFY2(near(look.fill, fill), qPrintable(look.fill.name(QColor::HexArgb)));
}

void TestBriskoTextField::errorBorderSurvivesHover()
{
    const Theme theme = AppTheme::light();
    QCOMPARE(briskoFieldLook(theme, {.error = true, .hovered = true}),
             briskoFieldLook(theme, {.error = true}));
    // A disabled field does not react to hover, and its label takes the disabled colour.
    QCOMPARE(briskoFieldLook(theme, {.hovered = true, .enabled = false}),
             briskoFieldLook(theme, {.enabled = false}));
    QVERIFY(briskoFieldLook(theme, {.enabled = false}).label != briskoFieldLook(theme, {}).label);

    // In either brightness a disabled box is told apart from an idle one by its border as well
    // as its fill and text.
    for (const Theme &t : {AppTheme::light(), AppTheme::dark()}) {
        const FieldLook idle = briskoFieldLook(t, {});
        const FieldLook off = briskoFieldLook(t, {.enabled = false});
        QVERIFY(off.border != idle.border);
        QVERIFY(off.fill != idle.fill);
        QVERIFY(off.text != idle.text);
        QVERIFY(briskoControlDecoration(t).disabledBorder != briskoControlDecoration(t).border);
    }
}

void TestBriskoTextField::focusFollowsEditor()
{
    QWidget window;
    auto *field = new BriskoTextField({.label = QStringLiteral("E-mail")}, &window);
    auto *other = new QLineEdit(&window);
    auto *column = new QVBoxLayout(&window);
    column->addWidget(field);
    column->addWidget(other);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // The window may give the field focus when it becomes active, so focus is moved away first to
    // start from a known state.
    other->setFocus();
    QTRY_VERIFY(!field->state().focused);
    field->editor()->setFocus();
    QTRY_VERIFY(field->state().focused);
    QCOMPARE(field->look().border, AppTheme::light().scheme.primary);
    other->setFocus();
    QTRY_VERIFY(other->hasFocus());
    QTRY_VERIFY(!field->state().focused);
}

void TestBriskoTextField::obscureTextIsOneLine()
{
    // Password echo is a QLineEdit feature that QPlainTextEdit lacks, so obscureText has to
    // override the three lines asked for.
    BriskoTextField field({.obscureText = true, .maxLines = 3});
    QVERIFY(field.lineEdit());
    QCOMPARE(field.lineEdit()->echoMode(), QLineEdit::Password);
    QCOMPARE(field.visibleLines(), 1);
    BriskoTextField notes({.maxLines = 3});
    QVERIFY(qobject_cast<QPlainTextEdit *>(notes.editor()));
    QCOMPARE(notes.visibleLines(), 3);
}

void TestBriskoTextField::growingFieldFollowsItsText()
{
    // From its least lines it grows with the text up to its most, then scrolls.
    BriskoTextField field({.maxLines = 6, .minLines = 3, .grows = true});
    field.resize(300, 400);
    field.show();
    // The unchecked cast relies on a field of several lines using a QPlainTextEdit, which
    // obscureTextIsOneLine() verifies.
    auto *editor = static_cast<QPlainTextEdit *>(field.editor());
    QCOMPARE(field.visibleLines(), 3);
    const int shortHeight = editor->height();
    editor->setPlainText(QStringLiteral("1\n2\n3\n4\n5"));
    // The line count is held between 3 and 6: five lines show as 5, nine stop at 6 and leave a
    // scroll range, and no text falls back to 3.
    QTRY_COMPARE(field.visibleLines(), 5);
    QVERIFY(editor->height() > shortHeight);
    editor->setPlainText(QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8\n9"));
    QTRY_COMPARE(field.visibleLines(), 6);
    QVERIFY(editor->verticalScrollBar()->maximum() > 0);
    editor->setPlainText(QString());
    QTRY_COMPARE(field.visibleLines(), 3);
    QCOMPARE(editor->height(), shortHeight);
    // Without growing, the most lines stand from the start.
    BriskoTextField fixed({.maxLines = 6, .minLines = 3});
    QCOMPARE(fixed.visibleLines(), 6);
}

void TestBriskoTextField::maxLengthWithoutCounter()
{
    BriskoTextField field({.maxLength = 5});
    // isVisible() is false for the children of a hidden window, so without this the search for the
    // counter caption below could not succeed.
    field.show();
    QTest::keyClicks(field.editor(), QStringLiteral("abcdefg"));
    QCOMPARE(field.text(), QStringLiteral("abcde"));
    // No counter text was given: nothing is drawn in the counter slot.
    for (auto *caption : field.findChildren<DsText *>())
        QVERIFY(!caption->isVisible() || caption->text().isEmpty());
    field.setCounterText(QStringLiteral("5 / 5"));
    bool shown = false;
    for (auto *caption : field.findChildren<DsText *>())
        shown = shown || (caption->isVisible() && caption->text() == QStringLiteral("5 / 5"));
    QVERIFY(shown);
}

void TestBriskoTextField::validatorShowsItsMessage()
{
    BriskoTextField field({.validator = [](const QString &v) -> std::optional<QString> {
        if (v.isEmpty())
            return QStringLiteral("Enter your e-mail address.");
        return std::nullopt;
    }});
    QVERIFY(!field.validate());
    QCOMPARE(field.errorText().value_or(QString()), QStringLiteral("Enter your e-mail address."));
    QVERIFY(field.state().error);
    field.setText(QStringLiteral("a@b.c"));
    // validate() runs the validator on the new text, and a pass clears the error left by the first
    // call.
    QVERIFY(field.validate());
    QVERIFY(!field.state().error);
}

void TestBriskoTextField::submitAndChangeCallbacks()
{
    // The callbacks hold references to these lists, so they are declared before the field and
    // outlive it.
    QStringList changes, submits;
    BriskoTextField field({.initialValue = QStringLiteral("x"),
                           .onChanged = [&](const QString &v) { changes << v; },
                           .onSubmitted = [&](const QString &v) { submits << v; }});
    field.show();
    QCOMPARE(field.text(), QStringLiteral("x"));
    // Puts the caret at the end without selecting, so the typed keys append to the initial x.
    field.lineEdit()->end(false);
    QTest::keyClicks(field.editor(), QStringLiteral("yz"));
    QTest::keyClick(field.editor(), Qt::Key_Return);
    // One call per typed key, with the whole text; the initial value is not reported as a change.
    QCOMPARE(changes, QStringList({"xy", "xyz"}));
    QCOMPARE(submits, QStringList({"xyz"}));
}

void TestBriskoTextField::styles()
{
    const Theme light = AppTheme::light();
    const Theme dark = AppTheme::dark();
    QCOMPARE(briskoControlTextStyle(light).nominalSize(), 13.0);
    // An unset line height becomes 0 here and fails the comparison.
    QCOMPARE(briskoControlTextStyle(light).height.value_or(0), 1.25);
    QCOMPARE(briskoFieldCaptionStyle(light).color.value(), QColor("#55618A"));
    QCOMPARE(briskoFieldCaptionStyle(dark).color.value(), QColor("#7A7975"));
    QCOMPARE(briskoFieldLabelStyle(light, true).color.value(), QColor("#3A4874"));
    QCOMPARE(briskoFieldLabelStyle(dark, true).color.value(), QColor("#A2A19C"));
    QCOMPARE(briskoFieldLabelStyle(light, true).weight, 600);
    const ControlDecoration d = briskoControlDecoration(light, QStringLiteral("Help"));
    QCOMPARE(d.contentPadding, QMargins(10, 6, 10, 6));
    QCOMPARE(d.border, QColor("#D7DDE9"));
    QCOMPARE(briskoControlDecoration(dark).border, QColor("#31312E"));
    QCOMPARE(d.disabledBorder, QColor("#E4E8F2"));
}

// Widgets need the QApplication that this macro creates. The .moc include below it supplies the
// meta-object code for a Q_OBJECT class declared in a .cpp file.
QTEST_MAIN(TestBriskoTextField)
#include "test_brisko_text_field.moc"
