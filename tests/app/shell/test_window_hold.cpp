// A dialog or question open over the whole program holds the window: every shortcut the program
// made on the window (found in the window itself, not listed here) changes nothing behind it,
// opens nothing over it and leaves the keyboard in it; the window's own minimise and maximise do
// their job and leave the dialog open with its text.
#include "tests/app/shell/acme_workspace.h"

#include "src/app/brisko_app.h"
#include "src/app/routes/auth_gate.h"
#include "src/app/service_tree.h"
#include "src/app/shell/app_shell.h"
#include "src/app/shell/shell_body.h"
#include "src/app/shell/shell_controller.h"
#include "src/app/shell/shell_scope.h"
#include "src/features/accounts/screens/projects/project_dialogs.h"
#include "src/design/brisko_button.h"
#include "src/features/knowledge/widgets/knowledge_import_dialogs.h"
#include "src/features/settings/widgets/feedback_dialog.h"
#include "src/widgets/ds/brisko_text_field.h"
#include "src/widgets/ds/account_forms.h"
#include "src/widgets/ds/confirm_delete_dialog.h"
#include "src/widgets/ds/ds_icon_button.h"
#include "src/widgets/ds/window_title_bar.h"
#include "src/widgets/shell/modal_overlay.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QShortcut>
#include <QTest>

namespace {

// What a shortcut could change behind a dialog.
struct Behind {
    ShellSection section;
    std::optional<QString> projectId;
    bool railVisible;
    bool dockOpen;
    DockTab dockTab;
    Qt::WindowStates windowState;

    bool operator==(const Behind &) const = default;
};

// The open holders of the window: dialogs, sheets and questions.
QList<QWidget *> openHolders(QWidget *window)
{
    QList<QWidget *> open;
    for (ModalOverlay *overlay : window->findChildren<ModalOverlay *>()) {
        if (overlay->isOpen())
            open << overlay;
    }
    for (ConfirmDeleteDialog *question : window->findChildren<ConfirmDeleteDialog *>()) {
        if (question->isOpen())
            open << question;
    }
    return open;
}

// Every chord of every shortcut made on the window, outside any dialog.
QList<QKeySequence> windowChords(QWidget *window)
{
    QList<QKeySequence> chords;
    for (QShortcut *shortcut : window->findChildren<QShortcut *>()) {
        if (!shortcut->isEnabled())
            continue;
        bool inDialog = false;
        for (QObject *up = shortcut->parent(); up; up = up->parent())
            inDialog = inDialog || qobject_cast<ModalOverlay *>(up) || qobject_cast<ConfirmDeleteDialog *>(up);
        if (inDialog)
            continue;
        for (const QKeySequence &keys : shortcut->keys()) {
            if (!chords.contains(keys))
                chords << keys;
        }
    }
    return chords;
}

enum class Holder { dialog, questionOverDialog, questionOverPage, feedback };

} // namespace

Q_DECLARE_METATYPE(Holder)

class TestWindowHold : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void shortcutsActOnlyInsideTheHolder_data();
    void shortcutsActOnlyInsideTheHolder();
    void windowButtonsDoTheirOwnJob_data();
    void windowButtonsDoTheirOwnJob();
    // Last: it leaves the window on a client's page.
    void websiteImportKeepsItsAddress_data();
    void websiteImportKeepsItsAddress();

private:
    ShellController &shell() { return m_root->services().get<ShellController>(); }
    Behind behind() const;
    // Opens the holder of that kind, with "Globex" typed into the New client's name; the holder
    // that has the keyboard.
    QWidget *open(Holder holder);
    QLineEdit *newClientName() const;
    // What the open dialog's field holds: the new client's name, or the feedback message.
    QString typedText() const;
    // A left click where `control` (a part of the window under the dimmed page) is, on whatever
    // the window shows there.
    void clickAt(QWidget *control);

    std::unique_ptr<AcmeWorkspace> m_acme;
    std::unique_ptr<BriskoApp> m_root;
};

void TestWindowHold::initTestCase()
{
    m_acme = std::make_unique<AcmeWorkspace>();
    m_root = std::make_unique<BriskoApp>(*m_acme->ws.auth, *m_acme->ws.db, m_acme->ws.functions);
    m_root->resize(1280, 820);
    m_root->show();
    m_root->start();
    const auto body = [this] { return m_root->gate()->shell() ? m_root->gate()->shell()->body() : nullptr; };
    QVERIFY(QTest::qWaitFor([&] { return body() && body()->scope().projects().size() == 1; }, 60000));
    QVERIFY(QTest::qWaitForWindowActive(m_root.get()));
    QCOMPARE(shell().section(), ShellSection::organisation);
}

void TestWindowHold::cleanupTestCase()
{
    m_root.reset();
    m_acme.reset();
}

void TestWindowHold::cleanup()
{
    // Whatever a row left open goes without asking, and the window is as it was.
    for (ConfirmDeleteDialog *question : m_root->findChildren<ConfirmDeleteDialog *>())
        question->reject();
    for (auto *dialog : m_root->findChildren<CreateProjectDialog *>())
        dialog->reject();
    for (auto *dialog : m_root->findChildren<feedback::FeedbackDialog *>())
        dialog->dismiss();
    for (auto *dialog : m_root->findChildren<WebsiteBootstrapDialog *>())
        dialog->finish(false);
    QTRY_VERIFY(openHolders(m_root.get()).isEmpty());
    m_root->showNormal();
    m_root->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_root.get()));
}

Behind TestWindowHold::behind() const
{
    const ShellController &s = m_root->services().get<ShellController>();
    return {s.section(), s.projectId(), s.clientRailVisible(), s.dockOpen(), s.dockTab(), m_root->windowState()};
}

QLineEdit *TestWindowHold::newClientName() const
{
    auto *dialog = m_root->findChild<CreateProjectDialog *>();
    return dialog ? qobject_cast<QLineEdit *>(dialog->nameField()->editor()) : nullptr;
}

QString TestWindowHold::typedText() const
{
    if (auto *dialog = m_root->findChild<feedback::FeedbackDialog *>(); dialog && dialog->isOpen())
        return dialog->messageEdit()->toPlainText();
    return newClientName() ? newClientName()->text() : QString();
}

void TestWindowHold::clickAt(QWidget *control)
{
    const QPoint at = control->mapTo(m_root.get(), control->rect().center());
    QWidget *shown = m_root->childAt(at);
    QVERIFY(shown);
    QTest::mouseClick(shown, Qt::LeftButton, {}, shown->mapFrom(m_root.get(), at));
}

QWidget *TestWindowHold::open(Holder holder)
{
    if (holder == Holder::questionOverPage) {
        ConfirmDeleteDialog::show(m_root.get(), QStringLiteral("Delete project?"), QStringLiteral("Northwind goes."));
        auto *question = m_root->findChild<ConfirmDeleteDialog *>();
        return question && question->isOpen() ? question : nullptr;
    }
    if (holder == Holder::feedback) {
        auto *button = m_root->findChild<QAbstractButton *>(QStringLiteral("chrome-feedback"));
        if (!button)
            return nullptr;
        QTest::mouseClick(button, Qt::LeftButton);
        const auto dialog = [this] { return m_root->findChild<feedback::FeedbackDialog *>(); };
        if (!QTest::qWaitFor([&] { return dialog() && dialog()->messageEdit()->hasFocus(); }))
            return nullptr;
        QTest::keyClicks(dialog()->messageEdit(), QStringLiteral("Globex"));
        return dialog();
    }
    // "New client" as the page shows it, wherever the page put it.
    QAbstractButton *newClient = nullptr;
    for (QAbstractButton *button : m_root->findChildren<QAbstractButton *>()) {
        if (button->text() == QLatin1String("New client") && button->isVisible() && button->isEnabled())
            newClient = button;
    }
    if (!newClient)
        return nullptr;
    QTest::mouseClick(newClient, Qt::LeftButton);
    if (!QTest::qWaitFor([this] { return newClientName() && newClientName()->hasFocus(); }))
        return nullptr;
    QTest::keyClicks(newClientName(), QStringLiteral("Globex"));
    auto *overlay = static_cast<QWidget *>(m_root->findChild<CreateProjectDialog *>()->parentWidget());
    if (holder == Holder::dialog)
        return overlay;
    // A click beside the dialog asks before the typed name goes.
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(8, overlay->height() - 8));
    for (ConfirmDeleteDialog *question : m_root->findChildren<ConfirmDeleteDialog *>()) {
        if (question->isOpen())
            return question;
    }
    return nullptr;
}

void TestWindowHold::shortcutsActOnlyInsideTheHolder_data()
{
    QTest::addColumn<Holder>("holder");
    QTest::newRow("New client") << Holder::dialog;
    QTest::newRow("Discard changes? over New client") << Holder::questionOverDialog;
    QTest::newRow("Delete project? over the page") << Holder::questionOverPage;
    QTest::newRow("Send feedback") << Holder::feedback;
}

void TestWindowHold::shortcutsActOnlyInsideTheHolder()
{
    QFETCH(Holder, holder);
    const QList<QKeySequence> chords = windowChords(m_root.get());
    // The shell's own shortcuts are among those found.
    QVERIFY(chords.contains(QKeySequence(Qt::CTRL | Qt::Key_K)));
    QVERIFY(chords.contains(QKeySequence(Qt::CTRL | Qt::Key_4)));
    QPointer<QWidget> held = open(holder);
    QVERIFY(held);
    QTRY_VERIFY(held->isAncestorOf(QApplication::focusWidget()));
    const Behind before = behind();
    for (const QKeySequence &keys : chords) {
        const QKeyCombination chord = keys[0];
        const QByteArray name = keys.toString().toUtf8();
        QTest::keyClick(QApplication::focusWidget(), chord.key(), chord.keyboardModifiers());
        QCoreApplication::processEvents();
        QVERIFY2(held, name.constData());
        QVERIFY2(openHolders(m_root.get()).contains(held.data()), name.constData());
        QVERIFY2(behind() == before, QByteArray(name + ": changed the window behind").constData());
        const int expected = holder == Holder::questionOverDialog ? 2 : 1;
        QVERIFY2(openHolders(m_root.get()).size() == expected, QByteArray(name + ": opened something over it").constData());
        QVERIFY2(held->isAncestorOf(QApplication::focusWidget()), QByteArray(name + ": took the keyboard away").constData());
    }
    // What was typed is there as it was: no chord typed into it (Ctrl+1 on the keypad is a
    // window shortcut too, never a digit).
    if (holder != Holder::questionOverPage)
        QCOMPARE(typedText(), QStringLiteral("Globex"));
}

void TestWindowHold::windowButtonsDoTheirOwnJob_data()
{
    shortcutsActOnlyInsideTheHolder_data();
}

void TestWindowHold::windowButtonsDoTheirOwnJob()
{
    QFETCH(Holder, holder);
    QPointer<QWidget> held = open(holder);
    QVERIFY(held);
    // The window's own buttons, as the page shows them under the dimmed window.
    WindowButtons *buttons = nullptr;
    for (WindowButtons *shown : m_root->findChildren<WindowButtons *>()) {
        if (shown->isVisible())
            buttons = shown;
    }
    QVERIFY(buttons);

    clickAt(buttons->maximizeButton());
    QTRY_VERIFY(m_root->isMaximized());
    QVERIFY(held && openHolders(m_root.get()).contains(held.data()));
    QCOMPARE(openHolders(m_root.get()).size(), holder == Holder::questionOverDialog ? 2 : 1);
    clickAt(buttons->maximizeButton());
    QTRY_VERIFY(!m_root->isMaximized());

    clickAt(buttons->minimizeButton());
    QTRY_VERIFY(m_root->isMinimized());
    QVERIFY(held && openHolders(m_root.get()).contains(held.data()));
    QCOMPARE(openHolders(m_root.get()).size(), holder == Holder::questionOverDialog ? 2 : 1);
    if (holder != Holder::questionOverPage)
        QCOMPARE(typedText(), QStringLiteral("Globex"));
}

// The knowledge page's website import, with an address typed: no window chord (the section
// shortcuts on the main row and on the keypad among them) types into it or changes the page,
// also while the window is not the application's active one (another window took that, and the
// keys still come to this one): the shortcut map then matches no shortcut of the window, and a
// field takes Ctrl with a keypad digit as the digit.
void TestWindowHold::websiteImportKeepsItsAddress_data()
{
    QTest::addColumn<bool>("activeElsewhere");
    QTest::newRow("the window active") << false;
    QTest::newRow("another window active") << true;
}

void TestWindowHold::websiteImportKeepsItsAddress()
{
    QFETCH(bool, activeElsewhere);
    shell().selectProject(m_acme->northwind.id, ShellSection::knowledge);
    QWidget *card = nullptr;
    QTRY_VERIFY((card = m_root->findChild<QWidget *>(QStringLiteral("bootstrap-Website"))) && card->isVisible());
    clickAt(card);
    WebsiteBootstrapDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = m_root->findChild<WebsiteBootstrapDialog *>()) && dialog->isOpen());
    QLineEdit *address = dialog->urlField()->lineEdit();
    QTRY_VERIFY(address->hasFocus());
    const QString typed = QStringLiteral("Notes for Ana حملة الربيع");
    // Key by key, as a keyboard of that script types it.
    for (const QChar c : typed) {
        if (c.unicode() < 0x80)
            QTest::keyClick(address, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, address, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    QCOMPARE(address->text(), typed);
    QWidget elsewhere;
    if (activeElsewhere) {
        elsewhere.show();
        QApplication::setActiveWindow(&elsewhere);
        QCOMPARE(QApplication::activeWindow(), &elsewhere);
    }
    const Behind before = behind();
    for (const QKeySequence &keys : windowChords(m_root.get())) {
        const QKeyCombination chord = keys[0];
        const QByteArray name = keys.toString().toUtf8();
        // To the window, as the keyboard sends it.
        QTest::keyClick(m_root->windowHandle(), chord.key(), chord.keyboardModifiers());
        QCoreApplication::processEvents();
        QVERIFY2(dialog->isOpen(), name.constData());
        QVERIFY2(behind() == before, QByteArray(name + ": changed the window behind").constData());
        QVERIFY2(address->text() == typed, QByteArray(name + ": typed into the address: " + address->text().toUtf8()).constData());
    }
    QApplication::setActiveWindow(m_root.get());
    dialog->finish(false);
    QTRY_VERIFY(openHolders(m_root.get()).isEmpty());
}

QTEST_MAIN(TestWindowHold)
#include "test_window_hold.moc"
