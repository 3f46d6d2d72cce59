#include "src/widgets/shell/modal_overlay.h"

#include <QLineEdit>
#include <QPointer>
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

} // namespace

class TestModalOverlay : public QObject {
    Q_OBJECT
private slots:
    void keyboardStaysInside();
    void dialogOverADialogKeepsTheKeyboard();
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

QTEST_MAIN(TestModalOverlay)
#include "test_modal_overlay.moc"
