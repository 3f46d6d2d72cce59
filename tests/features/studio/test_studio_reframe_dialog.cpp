// The reframe dialog with a stand-in save: reset versus focus, closing with the new cut, every
// failure returning to editing with a sentence, and a dialog closed mid-save.
#include "tests/features/studio/studio_composer_fakes.h"

#include "src/features/studio/dialogs/studio_reframe_dialog.h"
#include "src/features/studio/widgets/studio_tap.h"

#include <QApplication>
#include <QTest>

namespace {

// One save as the dialog asked for it. A hand-chosen framing comes with a focus and `reset` false;
// the smart crop comes without a focus and `reset` true.
struct SaveCall {
    std::optional<StudioFocus> focus;
    bool reset;
};

// A save that records its calls, waits for the gate while `hold`, then answers or fails.
struct StandInSave {
    QList<SaveCall> calls;
    // Set it before the dialog saves. QCoro tasks start running at once, so with `hold` false the
    // whole save finishes inside the call and there is no saving state left to look at.
    bool hold = false;
    // Set after the gate but before the failure is thrown, so a test can wait for the end of a
    // save that fails as well as of one that answers.
    bool ended = false;
    std::exception_ptr failure;
    StudioGate gate;

    StudioReframeDialog::SaveFunction function()
    {
        // The function captures `this`, so the struct has to outlive the dialog and any save still
        // waiting at the gate. The tests declare it before the dialog for that reason.
        return [this](std::optional<StudioFocus> focus, bool reset) { return run(focus, reset); };
    }
    QCoro::Task<StudioPrepared> run(std::optional<StudioFocus> focus, bool reset)
    {
        // Recorded before the wait, so a held save can already be checked for what it was sent.
        calls << SaveCall{focus, reset};
        if (hold)
            co_await qCoro(&gate, &StudioGate::opened);
        ended = true;
        if (failure)
            std::rethrow_exception(failure);
        StudioPrepared prepared;
        prepared.url = QStringLiteral("https://example.com/cut.jpg");
        // A reset brings no focus, so its answer carries a default one and `framed` false; a save
        // by hand gets back the very focus it sent.
        prepared.focus = focus.value_or(StudioFocus{});
        prepared.framed = !reset;
        co_return prepared;
    }
};

StudioJobOutput landscape()
{
    StudioJobOutput output;
    output.status = QStringLiteral("succeeded");
    output.url = QStringLiteral("http://pictures.invalid/0.jpg"); // refused by the safe fetch at once: no network
    output.contentType = QStringLiteral("image/jpeg");
    output.width = 1920;
    output.height = 1080;
    return output;
}

} // namespace

class TestStudioReframeDialog : public QObject {
    Q_OBJECT
private slots:
    void layout();
    void saveSendsFocus();
    void smartCropSendsReset();
    void failures_data();
    void failures();
    void closedWhileSaving();
    void dimsTheWindowUnderIt();
};

void TestStudioReframeDialog::layout()
{
    StandInSave save;
    StudioReframeDialog dialog({.output = landscape(), .ratio = StudioRatio::vertical, .onSave = save.function()});
    QCOMPARE(dialog.title(), QStringLiteral("Reframe for 9:16"));
    QVERIFY(!dialog.smartCropButton()); // never framed by hand
    // A 9:16 cut of 1920×1080 uses the full height of 1080 and is 607.5 wide, which leaves 1312.5
    // of the width to move across.
    QVERIFY(dialog.framing().movesX());
    QVERIFY(dialog.surface()->reacts());
    QVERIFY(dialog.surface()->width() <= 420 && dialog.surface()->height() <= 380);

    StudioJobOutput unknown = landscape();
    unknown.width = 0; // a size that is not positive counts as missing: square
    StudioReframeDialog square({.output = unknown, .ratio = StudioRatio::square, .framed = true, .onSave = save.function()});
    // A square cut of a square picture leaves no room on either axis, so the surface does not
    // react. The smart crop is still offered, because it depends on `framed` and not on room to
    // move.
    QVERIFY(!square.framing().movesX() && !square.framing().movesY());
    QVERIFY(!square.surface()->reacts());
    QVERIFY(square.smartCropButton());
}

void TestStudioReframeDialog::saveSendsFocus()
{
    StandInSave save;
    save.hold = true;
    StudioReframeDialog dialog({.output = landscape(), .ratio = StudioRatio::vertical, .focus = {0.3, 0.5}, .onSave = save.function()});
    dialog.show();
    // A drag to the left moves the focus to the right.
    StudioReframeSurface *surface = dialog.surface();
    // The pointer goes 40 pixels left at an unchanged height. The move event is built by hand so
    // that it names the left button as held, which is what makes it part of a drag.
    QTest::mousePress(surface, Qt::LeftButton, {}, QPoint(100, 100));
    QMouseEvent move(QEvent::MouseMove, QPointF(60, 100), surface->mapToGlobal(QPointF(60, 100)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(surface, &move);
    QTest::mouseRelease(surface, Qt::LeftButton, {}, QPoint(60, 100));
    const StudioFocus dragged = dialog.focus();
    QVERIFY(dragged.x > 0.3);

    QTest::mouseClick(dialog.saveButton(), Qt::LeftButton);
    // The click has run the save as far as the closed gate, so the locked state can be checked
    // without waiting. Surface and both buttons stay inactive until the answer comes.
    QVERIFY(dialog.saving());
    QVERIFY(!dialog.surface()->reacts());
    QVERIFY(!dialog.cancelButton()->isActive());
    QVERIFY(!dialog.saveButton()->isActive());
    QCOMPARE(save.calls.size(), 1);
    QCOMPARE(save.calls.first().focus, std::optional<StudioFocus>(dragged));
    QVERIFY(!save.calls.first().reset);
    emit save.gate.opened();
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), 60000);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(dialog.prepared() && dialog.prepared()->framed);
}

void TestStudioReframeDialog::smartCropSendsReset()
{
    StandInSave save;
    StudioReframeDialog dialog({.output = landscape(), .ratio = StudioRatio::vertical, .focus = {0.7, 0.5}, .framed = true,
                                .onSave = save.function()});
    dialog.show();
    // The dialog opens with a focus of 0.7, yet the call must carry none: a reset drops the user's
    // framing and does not send it along.
    QTest::mouseClick(dialog.smartCropButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), 60000);
    QCOMPARE(save.calls.size(), 1);
    QVERIFY(!save.calls.first().focus);
    QVERIFY(save.calls.first().reset);
    QVERIFY(dialog.prepared() && !dialog.prepared()->framed);
}

void TestStudioReframeDialog::failures_data()
{
    QTest::addColumn<std::exception_ptr>("failure");
    QTest::addColumn<QString>("sentence");
    // The service's own message is meant for the user and is shown word for word. Other
    // exceptions, like the technical one in the next row, are replaced by one general sentence.
    QTest::newRow("the studio's") << std::make_exception_ptr(StudioServiceException(QStringLiteral("That output has not finished.")))
                                  << "That output has not finished.";
    QTest::newRow("anything else") << std::make_exception_ptr(std::runtime_error("\"url\" should be a text"))
                                   << "Couldn\u2019t save the framing. Try again in a moment.";
}

void TestStudioReframeDialog::failures()
{
    QFETCH(std::exception_ptr, failure);
    QFETCH(QString, sentence);
    StandInSave save;
    save.failure = failure;
    // The notice callback holds a reference to this list. `host` is declared after it and owns the
    // dialog, so the dialog is destroyed first and the reference stays valid.
    QStringList notices;
    QWidget host;
    host.show();
    auto *dialog = new StudioReframeDialog({.output = landscape(), .ratio = StudioRatio::vertical, .focus = {0.4, 0.5},
                                            .onSave = save.function(),
                                            .notice = [&](QWidget *, const QString &text, int) { notices << text; }},
                                           &host);
    dialog->show();
    dialog->save();
    // Comparing the whole list also proves that the failure was reported once and not repeated.
    QTRY_COMPARE_WITH_TIMEOUT(notices, QStringList{sentence}, 60000);
    QVERIFY(dialog->isVisible()); // still editing, with the focus the user chose
    QVERIFY(!dialog->saving());
    QCOMPARE(dialog->focus().x, 0.4);
    QVERIFY(dialog->cancelButton()->isActive());
    QVERIFY(dialog->saveButton()->isActive());
    QVERIFY(!dialog->prepared());
}

void TestStudioReframeDialog::closedWhileSaving()
{
    StandInSave save;
    save.hold = true;
    save.failure = std::make_exception_ptr(StudioServiceException(QStringLiteral("No.")));
    QStringList notices;
    QPointer<StudioReframeDialog> dialog = new StudioReframeDialog(
        {.output = landscape(), .ratio = StudioRatio::vertical, .onSave = save.function(),
         .notice = [&](QWidget *, const QString &text, int) { notices << text; }});
    dialog->show();
    dialog->save();
    // The save is suspended inside `save` at this point. Opening the gate afterwards makes it fail
    // with nobody left to tell, so neither the deleted dialog nor the notice callback may be used.
    delete dialog.data();
    emit save.gate.opened();
    QTRY_VERIFY_WITH_TIMEOUT(save.ended, 60000);
    QVERIFY(notices.isEmpty()); // a failure after closing says nothing
}

void TestStudioReframeDialog::dimsTheWindowUnderIt()
{
    StandInSave save;
    QWidget window;
    window.resize(900, 600);
    auto *board = new QWidget(&window); // the dialog opens from something inside the window
    window.show();
    auto *dialog = new StudioReframeDialog({.output = landscape(), .ratio = StudioRatio::vertical, .onSave = save.function()}, board);
    dialog->show();
    // A QPointer turns null when its widget is deleted, which is how the check after the click on
    // cancel can tell that the scrim is gone and not just hidden.
    QPointer<QWidget> scrim = dialog->scrim();
    QVERIFY(scrim);
    // The scrim belongs to the top-level window and not to `board`, the dialog's parent; otherwise
    // it would cover only that inner widget.
    QCOMPARE(scrim->parentWidget(), &window);
    QVERIFY(scrim->isVisible());
    QCOMPARE(scrim->geometry(), window.rect());
    window.resize(700, 500);
    QTRY_COMPARE(scrim->geometry(), window.rect());
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    QVERIFY(!scrim); // gone as the dialog closes
    // Deleting a child also takes it out of its parent's list, so `board` does not delete the
    // dialog a second time.
    delete dialog;
}

QTEST_MAIN(TestStudioReframeDialog)
#include "test_studio_reframe_dialog.moc"
