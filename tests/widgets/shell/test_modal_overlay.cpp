#include "src/widgets/shell/modal_overlay.h"

#include "src/widgets/shell/dialog_overlay.h"

#include "src/design/brisko_button.h"
#include "src/widgets/ds/brisko_select.h"
#include "src/widgets/ds/confirm_delete_dialog.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QKeyEvent>
#include <QLabel>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QShortcut>
#include <QTest>
#include <QVBoxLayout>

namespace {

class Overlay : public ModalOverlay {
public:
    explicit Overlay(QWidget *anchor) : ModalOverlay(anchor, QColor(0, 0, 0, 80)) {}
    using ModalOverlay::close;
    using ModalOverlay::open;
    using ModalOverlay::setCard;
};

// An overlay whose card holds one field, the keyboard's home.
struct FieldOverlay {
    QPointer<Overlay> overlay;
    QLineEdit *field;

    explicit FieldOverlay(QWidget *window)
    {
        overlay = new Overlay(window);
        auto *card = new QWidget(overlay);
        auto *column = new QVBoxLayout(card);
        field = new QLineEdit(card);
        column->addWidget(field);
        card->resize(200, 60);
        overlay->setCard(card);
        overlay->open(field);
    }
};

// A dialog built as the program's forms are: a name (where the keyboard starts), a note, a menu;
// Return anywhere in it submits, Escape asks before dropping what was typed.
class FormOverlay : public ModalOverlay {
public:
    explicit FormOverlay(QWidget *anchor) : ModalOverlay(anchor, QColor(0, 0, 0, 80))
    {
        auto *card = new QWidget(this);
        auto *column = new QVBoxLayout(card);
        name = new QLineEdit(card);
        column->addWidget(name);
        note = new QLineEdit(card);
        column->addWidget(note);
        select = new BriskoSelect(card);
        select->setItems({{QStringLiteral("a"), QStringLiteral("Alpha")}, {QStringLiteral("b"), QStringLiteral("Beta")},
                          {QStringLiteral("c"), QStringLiteral("Gamma")}});
        select->setValue(QStringLiteral("a"));
        select->setOnChanged([this](const QVariant &v) { select->setValue(v); });
        column->addWidget(select);
        card->resize(260, 150);
        setCard(card);
    }
    void show() { open(name); }
    using ModalOverlay::close;

    QLineEdit *name;
    QLineEdit *note;
    BriskoSelect *select;
    int submitted = 0;

protected:
    void escapePressed() override
    {
        if (holdsTypedText())
            askBeforeDiscarding();
        else
            dismiss();
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            ++submitted;
            return;
        }
        ModalOverlay::keyPressEvent(event);
    }
};

// The keys go where the keyboard is, as a person's would.
void press(const QKeySequence &keys)
{
    for (int i = 0; i < keys.count(); ++i) {
        QWidget *focus = QApplication::focusWidget();
        QVERIFY2(focus, qPrintable(keys.toString()));
        QTest::keyClick(focus, keys[i].key(), keys[i].keyboardModifiers());
    }
}

} // namespace

class TestModalOverlay : public QObject {
    Q_OBJECT
private slots:
    void keyboardStaysInside();
    void dialogOverADialogKeepsTheKeyboard();
    void menuInDialogOwnsTheKeyboard_data();
    void menuInDialogOwnsTheKeyboard();
    void focusReturnsAfterCancelledQuestion_data();
    void focusReturnsAfterCancelledQuestion();
    void focusReturnsToOpenerWhenClosed();
    void focusGoesToTheOpenersNeighbour_data();
    void focusGoesToTheOpenersNeighbour();
    void dialogGivesTheKeyboardBack_data();
    void dialogGivesTheKeyboardBack();
    void tabWalksReadingOrderInside();
    void cardHomeStartsInItsFirstField_data();
    void cardHomeStartsInItsFirstField();
};

void TestModalOverlay::keyboardStaysInside()
{
    QWidget window;
    auto *behind = new QLineEdit(&window);
    window.resize(640, 480);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    FieldOverlay dialog(&window);
    QTRY_VERIFY(dialog.field->hasFocus());
    behind->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(dialog.field->hasFocus());
}

// A dialog opened over another (the wizard's TikTok account over the wizard) has the keyboard;
// the one below used to take it back, each answering the other until the stack ran out.
void TestModalOverlay::dialogOverADialogKeepsTheKeyboard()
{
    QWidget window;
    auto *behind = new QLineEdit(&window);
    window.resize(640, 480);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    FieldOverlay lower(&window);
    QTRY_VERIFY(lower.field->hasFocus());
    FieldOverlay upper(&window);
    QTRY_VERIFY(upper.field->hasFocus());
    // The window behind cannot take it, nor the dialog below.
    behind->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(upper.field->hasFocus());
    lower.field->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(upper.field->hasFocus());
    // Once the upper one is closed the lower one holds the keyboard again.
    upper.overlay->close();
    QTRY_VERIFY(!upper.overlay);
    behind->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(lower.field->hasFocus());
}

// Each row: the keys pressed once the menu of the dialog's select is open (Space opened it), the
// value chosen after them, and whether the menu is still open. Nothing reaches the dialog: it is
// neither submitted nor dismissed, and the keyboard ends on the select when the menu closes.
void TestModalOverlay::menuInDialogOwnsTheKeyboard_data()
{
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("menuOpen");

    QTest::newRow("Down, Return picks") << QKeySequence(Qt::Key_Down, Qt::Key_Return) << "b" << false;
    QTest::newRow("Down twice, Enter picks") << QKeySequence(Qt::Key_Down, Qt::Key_Down, Qt::Key_Enter) << "c" << false;
    QTest::newRow("Escape closes the menu only") << QKeySequence(Qt::Key_Down, Qt::Key_Escape) << "a" << false;
    QTest::newRow("Tab stays in the menu") << QKeySequence(Qt::Key_Tab) << "a" << true;
    QTest::newRow("the window's Ctrl+K does not act") << QKeySequence(Qt::CTRL | Qt::Key_K) << "a" << true;
}

void TestModalOverlay::menuInDialogOwnsTheKeyboard()
{
    QFETCH(QKeySequence, keys);
    QFETCH(QString, value);
    QFETCH(bool, menuOpen);

    QWidget window;
    window.resize(640, 480);
    int shortcuts = 0;
    auto *palette = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_K), &window);
    connect(palette, &QShortcut::activated, &window, [&] { ++shortcuts; });
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QPointer dialog = new FormOverlay(&window);
    dialog->show();
    QTest::keyClicks(dialog->name, QStringLiteral("Spring audience"));
    press(QKeySequence(Qt::Key_Tab, Qt::Key_Tab));
    QTRY_VERIFY(dialog->select->hasFocus());
    QTest::keyClick(dialog->select, Qt::Key_Space);
    QVERIFY(dialog->select->isOpen());
    QTRY_VERIFY(dialog->select->menu()->hasFocus());

    press(keys);
    QVERIFY(dialog);
    QVERIFY(dialog->isOpen());
    QCOMPARE(dialog->submitted, 0);
    QCOMPARE(shortcuts, 0);
    QCOMPARE(dialog->select->value().toString(), value);
    QCOMPARE(dialog->select->isOpen(), menuOpen);
    if (menuOpen) {
        QTRY_VERIFY(dialog->select->menu()->hasFocus());
    } else {
        QTRY_VERIFY(dialog->select->hasFocus());
        QCOMPARE(dialog->name->text(), QStringLiteral("Spring audience"));
    }
}

// Escape on typed text asks "Discard changes?"; keeping the text gives the keyboard back to the
// field it was typed in (not the dialog's first field), so typing goes on there.
void TestModalOverlay::focusReturnsAfterCancelledQuestion_data()
{
    QTest::addColumn<int>("answerKey");
    QTest::newRow("Escape") << int(Qt::Key_Escape);
    QTest::newRow("Return on Cancel") << int(Qt::Key_Return);
    QTest::newRow("Space on Cancel") << int(Qt::Key_Space);
}

void TestModalOverlay::focusReturnsAfterCancelledQuestion()
{
    QFETCH(int, answerKey);
    QWidget window;
    window.resize(640, 480);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QPointer dialog = new FormOverlay(&window);
    dialog->show();
    press(QKeySequence(Qt::Key_Tab));
    QTRY_VERIFY(dialog->note->hasFocus());
    QTest::keyClicks(dialog->note, QStringLiteral("Brand"));
    QTest::keyClick(dialog->note, Qt::Key_Escape);
    ConfirmDeleteDialog *question = window.findChild<ConfirmDeleteDialog *>();
    QVERIFY(question && question->isOpen());
    QTRY_VERIFY(question->cancelButton()->hasFocus());

    press(QKeySequence(answerKey));
    QTRY_VERIFY(!question->isOpen());
    QVERIFY(dialog && dialog->isOpen());
    QTRY_VERIFY(dialog->note->hasFocus());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("XYZ"));
    QCOMPARE(dialog->note->text(), QStringLiteral("BrandXYZ"));
    QVERIFY(dialog->name->text().isEmpty());
}

void TestModalOverlay::focusReturnsToOpenerWhenClosed()
{
    QWidget window;
    window.resize(640, 480);
    auto *opener = new BriskoButton(&window, QStringLiteral("Rename"));
    QPointer<FormOverlay> dialog;
    connect(opener, &QAbstractButton::clicked, &window, [&] {
        dialog = new FormOverlay(&window);
        dialog->show();
    });
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    opener->setFocus(Qt::TabFocusReason);
    press(QKeySequence(Qt::Key_Return));
    QVERIFY(dialog && dialog->isOpen());
    QTRY_VERIFY(dialog->name->hasFocus());
    press(QKeySequence(Qt::Key_Escape));
    QTRY_VERIFY(!dialog);
    QTRY_VERIFY(opener->hasFocus());
}

// Each row: what became of the control that opened the dialog while the dialog was open. The
// keyboard comes back to the control nearest where it was (the one after it, as a removed row's
// neighbour below takes its place), never to nothing or to the window's first control (a toggle
// made first, where Qt's own walk would send it).
void TestModalOverlay::focusGoesToTheOpenersNeighbour_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("deleted") << "delete";
    QTest::newRow("hidden") << "hide";
    QTest::newRow("its row deleted") << "row";
}

void TestModalOverlay::focusGoesToTheOpenersNeighbour()
{
    QFETCH(QString, what);
    QWidget window;
    window.resize(640, 480);
    auto *column = new QVBoxLayout(&window);
    column->addWidget(new QPushButton(QStringLiteral("toggle"), &window));
    auto *list = new QWidget(&window);
    auto *rows = new QVBoxLayout(list);
    column->addWidget(list);
    QList<QPointer<QWidget>> removes;
    for (const QString &name : {QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("third")}) {
        auto *row = new QWidget(list);
        auto *line = new QHBoxLayout(row);
        line->addWidget(new QLabel(name, row));
        auto *remove = new QPushButton(QStringLiteral("Remove ") + name, row);
        line->addWidget(remove);
        rows->addWidget(row);
        removes << remove;
    }
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    removes.at(1)->setFocus(Qt::TabFocusReason);
    QPointer<FormOverlay> dialog = new FormOverlay(&window);
    dialog->show();
    QTRY_VERIFY(dialog->name->hasFocus());
    if (what == QLatin1String("delete"))
        delete removes.at(1).data();
    else if (what == QLatin1String("hide"))
        removes.at(1)->hide();
    else
        delete removes.at(1)->parentWidget();
    dialog->close();
    QTRY_VERIFY(!dialog);
    QTRY_COMPARE(QApplication::focusWidget(), removes.at(2).data());
}

// A dialog shown in an overlay hides itself as it finishes, before its overlay closes. Each row:
// what held the keyboard when it opened (a field, or a button reached by Tab) and how it closes.
// The window's first control is where Qt's own walk would send the keyboard from the hidden
// dialog; it goes back to what held it instead.
void TestModalOverlay::dialogGivesTheKeyboardBack_data()
{
    QTest::addColumn<bool>("fromButton");
    QTest::addColumn<QString>("way");
    for (bool fromButton : {false, true}) {
        for (const char *way : {"Escape", "Cancel", "Send"}) {
            const QByteArray name = QByteArray(fromButton ? "button, " : "field, ") + way;
            QTest::newRow(name.constData()) << fromButton << QString::fromLatin1(way);
        }
    }
}

void TestModalOverlay::dialogGivesTheKeyboardBack()
{
    QFETCH(bool, fromButton);
    QFETCH(QString, way);

    QWidget window;
    window.resize(640, 480);
    auto *toggle = new QPushButton(QStringLiteral("Rail"), &window);
    auto *composer = new QLineEdit(&window);
    composer->move(0, 40);
    auto *rate = new QPushButton(QStringLiteral("Poor response"), &window);
    rate->move(0, 80);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QWidget *opener = fromButton ? static_cast<QWidget *>(rate) : composer;
    opener->setFocus(Qt::TabFocusReason);
    QVERIFY(opener->hasFocus() && toggle);

    auto *dialog = new QDialog(&window);
    auto *column = new QVBoxLayout(dialog);
    auto *note = new QLineEdit(dialog);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
    auto *send = new QPushButton(QStringLiteral("Send"), dialog);
    column->addWidget(note);
    column->addWidget(cancel);
    column->addWidget(send);
    connect(cancel, &QAbstractButton::clicked, dialog, &QDialog::reject);
    connect(send, &QAbstractButton::clicked, dialog, &QDialog::accept);
    // Named by no one: the overlay starts in the dialog's first field.
    QPointer<DialogOverlay> overlay = DialogOverlay::show(dialog, &window, DialogOverlay::Outside::rejects);
    QTRY_VERIFY(note->hasFocus());
    if (way == QLatin1String("Escape")) {
        QTest::keyClick(note, Qt::Key_Escape);
    } else {
        QPushButton *button = way == QLatin1String("Cancel") ? cancel : send;
        button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(button, Qt::Key_Space);
    }
    QTRY_VERIFY(!overlay);
    QCOMPARE(QApplication::focusWidget(), opener);
}

// The card's buttons are made before its field (as the dialogs' footers often are), yet Tab goes
// from the field down to them and wraps back inside the dialog, never to the window behind.
void TestModalOverlay::tabWalksReadingOrderInside()
{
    QWidget window;
    window.resize(640, 480);
    auto *behind = new QLineEdit(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto *overlay = new Overlay(&window);
    auto *card = new QWidget(overlay);
    auto *cancel = new BriskoButton(card, QStringLiteral("Cancel"));
    auto *save = new BriskoButton(card, QStringLiteral("Save"));
    auto *field = new QLineEdit(card);
    field->setGeometry(10, 10, 200, 28);
    cancel->setGeometry(10, 60, 90, 36);
    save->setGeometry(110, 60, 90, 36);
    card->resize(220, 110);
    overlay->setCard(card);
    overlay->open(field);
    QTRY_VERIFY(field->hasFocus());
    const QList<QWidget *> forward{cancel, save, field, cancel};
    for (QWidget *expected : forward) {
        press(QKeySequence(Qt::Key_Tab));
        QCOMPARE(QApplication::focusWidget(), expected);
    }
    press(QKeySequence(Qt::SHIFT | Qt::Key_Backtab));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(field));
    QVERIFY(!behind->hasFocus());
}

// A dialog opened with its card as the keyboard's home starts in its first text field, so typing
// lands there at once; with no field the card keeps the keyboard and Return presses nothing.
void TestModalOverlay::cardHomeStartsInItsFirstField_data()
{
    QTest::addColumn<bool>("withField");
    QTest::newRow("button above a field") << true;
    QTest::newRow("buttons only") << false;
}

void TestModalOverlay::cardHomeStartsInItsFirstField()
{
    QFETCH(bool, withField);
    QWidget window;
    window.resize(640, 480);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto *overlay = new Overlay(&window);
    auto *card = new QWidget(overlay);
    auto *action = new BriskoButton(card, QStringLiteral("Import"));
    action->setGeometry(10, 10, 90, 36);
    int pressed = 0;
    connect(action, &QAbstractButton::clicked, &window, [&] { ++pressed; });
    QLineEdit *field = nullptr;
    if (withField) {
        field = new QLineEdit(card);
        field->setGeometry(10, 60, 200, 28);
    }
    card->resize(220, 110);
    overlay->setCard(card);
    overlay->open(card);
    if (withField) {
        QTRY_VERIFY(field->hasFocus());
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("XYZ"));
        QCOMPARE(field->text(), QStringLiteral("XYZ"));
    } else {
        QTRY_VERIFY(overlay->isActiveWindow());
        QVERIFY(!action->hasFocus());
        // The card holds it with the kit's ring round it, no bare container: a person sees where
        // the keyboard is, and the first Tab goes on to its button.
        QTRY_COMPARE(QApplication::focusWidget(), card);
        QWidget *ring = nullptr;
        for (QWidget *child : card->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (child->isVisible() && child->testAttribute(Qt::WA_TransparentForMouseEvents) && child->geometry() == card->rect())
                ring = child;
        }
        QVERIFY(ring);
        QTest::keyClick(card, Qt::Key_Return);
        QCOMPARE(pressed, 0);
    }
    overlay->close();
}

QTEST_MAIN(TestModalOverlay)
#include "test_modal_overlay.moc"
