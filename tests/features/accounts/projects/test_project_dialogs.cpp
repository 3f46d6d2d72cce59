// The "New project" and "Project settings" dialogs over a real local workspace.

#include "tests/features/accounts/accounts_workspace.h"

#include "src/design/brisko_button.h"
#include "src/features/accounts/controllers/project_controller.h"
#include "src/features/accounts/screens/projects/project_dialogs.h"
#include "src/features/accounts/services/project_service.h"
#include "src/widgets/ds/account_forms.h"
#include "src/widgets/ds/brisko_text_field.h"
#include "src/widgets/ds/confirm_delete_dialog.h"
#include "src/widgets/ds/ds_text.h"

#include "cloud/value_limits.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

namespace {

// Members are built in the order written and destroyed in reverse. The service needs the
// workspace's database and the controller needs the service, so they follow it; the host comes
// after them, so dialogs still inside it are destroyed while the controller exists.
struct Fixture {
    AccountsWorkspace workspace;
    ProjectService service{*workspace.fb};
    ProjectController controller{service};
    QWidget host;
    // The outer optional says whether the dialog has completed, the inner one with what. Unset
    // means still open, set but holding nothing means closed without a project, and set with a
    // Project means created.
    std::optional<std::optional<Project>> result;

    // The host is shown before a dialog opens because the dialog is a child widget of it: it can
    // take neither focus nor an active window while the host is hidden.
    Fixture()
    {
        workspace.signUp(QStringLiteral("ana@example.com"), QStringLiteral("Ana"));
        host.resize(900, 700);
        host.show();
    }

    // Opens the create dialog and keeps its result when it completes.
    CreateProjectDialog *openCreate()
    {
        // A QCoro task starts running at once, so show() has built the dialog before the next line
        // looks for it. The task track() returns can be dropped: the coroutine carries on by
        // itself until the dialog completes.
        track(CreateProjectDialog::show(&host, controller, QStringLiteral("org1")));
        auto *dialog = host.findChild<CreateProjectDialog *>();
        if (dialog) {
            dialog->activateWindow();
            // This only warns, because QVERIFY contains a plain return and so cannot be used in a
            // function that returns a value. The focus checks in the tests then fail by
            // themselves.
            if (!QTest::qWaitForWindowActive(dialog))
                qWarning("the dialog did not become active");
        }
        return dialog;
    }
    // The task is taken by value so that the coroutine's own frame holds it while it is suspended;
    // a reference would dangle once openCreate() returns.
    QCoro::Task<> track(QCoro::Task<std::optional<Project>> task)
    {
        result = co_await std::move(task);
    }
    // Counts the stored documents straight from the database instead of asking the service, so a
    // project written without the dialog reporting it is counted too.
    int projectCount()
    {
        return int(awaitTask(workspace.fb->firestore().collection(QStringLiteral("projects")).get()).size());
    }
};

// Gives null if the field's editor is not a QLineEdit.
QLineEdit *nameEditor(CreateProjectDialog *d)
{
    return qobject_cast<QLineEdit *>(d->nameField()->editor());
}

} // namespace

// Qt Test runs each private slot as a case, and a slot ending in _data supplies the rows for the
// one it is named after. Each case builds its own Fixture, since projectCount() is compared with
// absolute numbers.
class TestProjectDialogs : public QObject {
    Q_OBJECT
private slots:
    void createsWithCtrlEnterFromTheDescription()
    {
        Fixture f;
        CreateProjectDialog *dialog = f.openCreate();
        QVERIFY(dialog);
        QCOMPARE(nameEditor(dialog)->placeholderText(), QStringLiteral("e.g. Spring launch"));
        // The name has the keyboard as the dialog opens: typing goes straight in.
        QCOMPARE(QApplication::focusWidget(), nameEditor(dialog));
        // The keys go to whatever has the focus, not to the editor by name. The spaces around the
        // name are there to be trimmed: "  Northwind " must be stored as "Northwind".
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("  Northwind "));
        auto *description = qobject_cast<QPlainTextEdit *>(dialog->descriptionField()->editor());
        QVERIFY(description);
        description->setFocus();
        QTest::keyClicks(description, QStringLiteral("Outdoor"));
        QTest::keyClick(description, Qt::Key_Return); // a plain Enter is a new line
        QTest::keyClicks(description, QStringLiteral("gear"));
        // Checked before Ctrl+Enter is sent, so a plain Enter that submitted would be caught here.
        QVERIFY(!f.result);
        QCOMPARE(description->toPlainText(), QStringLiteral("Outdoor\ngear"));
        QTest::keyClick(description, Qt::Key_Return, Qt::ControlModifier);
        // The write finishes through the event loop, so the result has to be waited for. Once the
        // outer optional is set, the next line checks that a project is inside it.
        QTRY_VERIFY(f.result.has_value());
        QVERIFY(f.result->has_value());
        QCOMPARE((*f.result)->name, QStringLiteral("Northwind"));
        QCOMPARE((*f.result)->description, QStringLiteral("Outdoor\ngear"));
        QCOMPARE(f.projectCount(), 1);
    }

    void refusesAnEmptyNameUntilItChanges()
    {
        Fixture f;
        CreateProjectDialog *dialog = f.openCreate();
        // Three spaces count as no name, because the text is trimmed before it is checked.
        QTest::keyClicks(nameEditor(dialog), QStringLiteral("   "));
        QTest::keyClick(nameEditor(dialog), Qt::Key_Return); // Enter in the name submits
        // A refused name never reaches the controller, so no write is running and the count of
        // zero further down can be trusted without waiting.
        QVERIFY(!f.controller.busy());
        QVERIFY(dialog->isVisible());
        // The text alone is not enough, as a label can stay in the field while hidden. isHidden()
        // asks about the label itself, so the answer does not depend on whether its parents are
        // showing.
        auto errorShown = [dialog] {
            for (DsText *t : dialog->nameField()->findChildren<DsText *>())
                if (t->text() == QStringLiteral("Please enter a project name") && !t->isHidden())
                    return true;
            return false;
        };
        QVERIFY(errorShown());
        // One typed character takes the message away, with no second submit. Nothing is written by
        // that, as the count shows.
        QTest::keyClicks(nameEditor(dialog), QStringLiteral("a"));
        QVERIFY(!errorShown());
        QCOMPARE(f.projectCount(), 0);
        // The name takes at most 80 characters.
        nameEditor(dialog)->clear();
        // Of the 100 keys typed the first 80 are kept and the last 20 dropped.
        QTest::keyClicks(nameEditor(dialog), QString(100, QLatin1Char('x')));
        QCOMPARE(dialog->nameField()->text().size(), 80);
        // Closing completes with none and writes nothing.
        QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        // Cancel completes straight away although 80 characters are typed; no question has to be
        // answered first, unlike with Escape or a click beside the dialog.
        QTRY_VERIFY(f.result.has_value());
        QVERIFY(!f.result->has_value());
        QCOMPARE(f.projectCount(), 0);
    }

    // The dialog stands inside the host's window over its dimmed page (no window of its own);
    // a click beside it closes it with none, like Cancel, and writes nothing, once the user has
    // agreed to drop the name typed.
    void aClickBesideClosesWithNone()
    {
        Fixture f;
        CreateProjectDialog *dialog = f.openCreate();
        QVERIFY(dialog);
        QVERIFY(!dialog->isWindow());
        QCOMPARE(dialog->window(), &f.host);
        // The dialog's direct parent is the dimming layer. It covers the whole host, so a click
        // anywhere beside the dialog lands on it.
        QWidget *barrier = dialog->parentWidget();
        QCOMPARE(barrier->geometry(), f.host.rect());
        const QImage dimmed = barrier->grab(QRect(0, 0, 8, 8)).toImage();
        // A grab of a widget that is not opaque starts out transparent, so an alpha above zero at
        // this pixel means the layer painted something there.
        QVERIFY(dimmed.pixelColor(4, 4).alpha() > 0);
        QTest::keyClicks(nameEditor(dialog), QStringLiteral("Northwind"));
        // A press on the dialog's own empty area must not pass up to its parent, where it would
        // count as a click beside it.
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(dialog->width() / 2, 24)); // inside: stays
        QVERIFY(!f.result);
        QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(4, 4));
        ConfirmDeleteDialog *question = nullptr;
        // The assignment sits inside the condition so that every retry looks again: the question
        // may not exist yet on the first try, and it may exist before it is open.
        QTRY_VERIFY((question = f.host.findChild<ConfirmDeleteDialog *>()) && question->isOpen());
        // Asking is not closing: the result stays unset until the question is answered.
        QVERIFY(!f.result);
        QTest::mouseClick(question->confirmButton(), Qt::LeftButton);
        QTRY_VERIFY(f.result.has_value());
        QVERIFY(!f.result->has_value());
        QCOMPARE(f.projectCount(), 0);
        // The result can arrive while the dialog object still exists, so its removal is waited for
        // separately.
        QTRY_VERIFY(!f.host.findChild<CreateProjectDialog *>());
    }

    // Escape with a name typed asks "Discard changes?", as the other dialogs do: a second Escape
    // keeps the name with the keyboard back in it, Discard closes with none. Untouched, Escape
    // closes at once.
    void escapeAsksBeforeDroppingWhatWasTyped()
    {
        Fixture f;
        CreateProjectDialog *dialog = f.openCreate();
        QVERIFY(dialog);
        QTest::keyClicks(nameEditor(dialog), QStringLiteral("Northwind"));
        // Returns the question that is open now. A question already answered may still be a child
        // of the host, and a plain findChild could return that one.
        const auto question = [&f] {
            for (ConfirmDeleteDialog *d : f.host.findChildren<ConfirmDeleteDialog *>()) {
                if (d->isOpen())
                    return d;
            }
            // Both returns must have the same type for the lambda's return type to be deduced, and
            // a bare nullptr has a type of its own.
            return static_cast<ConfirmDeleteDialog *>(nullptr);
        };
        QTest::keyClick(nameEditor(dialog), Qt::Key_Escape);
        QTRY_VERIFY(question());
        // Sent to the focused widget, so it reaches the question only if the question took the
        // keyboard when it opened.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!question());
        QTRY_COMPARE(QApplication::focusWidget(), nameEditor(dialog));
        QCOMPARE(dialog->nameField()->text(), QStringLiteral("Northwind"));
        QVERIFY(!f.result);

        // The name is still there after the first refusal, so Escape has to ask again.
        QTest::keyClick(nameEditor(dialog), Qt::Key_Escape);
        QTRY_VERIFY(question());
        QTest::mouseClick(question()->confirmButton(), Qt::LeftButton);
        QTRY_VERIFY(f.result.has_value());
        QVERIFY(!f.result->has_value());
        QCOMPARE(f.projectCount(), 0);

        // The result is still set from the first dialog; without the reset the wait for the second
        // one would pass at once.
        f.result.reset();
        // openCreate() finds the dialog by type, so the old one must be gone or it could be
        // returned in place of the new one.
        QTRY_VERIFY(!f.host.findChild<CreateProjectDialog *>());
        dialog = f.openCreate();
        QVERIFY(dialog);
        QTest::keyClick(nameEditor(dialog), Qt::Key_Escape);
        QTRY_VERIFY(f.result.has_value());
        QVERIFY(!question());
    }

    void failureStaysOpenWithTheSentence()
    {
        Fixture f;
        // Set before the dialog submits, so that the write to this collection is the step that
        // fails.
        f.workspace.backend->refuseWritesTo = QStringLiteral("projects");
        CreateProjectDialog *dialog = f.openCreate();
        QTest::keyClicks(nameEditor(dialog), QStringLiteral("Northwind"));
        QTest::mouseClick(dialog->createButton(), Qt::LeftButton);
        QTRY_COMPARE(dialog->errorText(), QStringLiteral("Could not create the project. Please try again."));
        QVERIFY(dialog->isVisible());
        // A failure does not complete the dialog. The typed name stays, so the same dialog can
        // submit again below.
        QVERIFY(!f.result);
        // While busy both buttons are off and the spinner stands in for "Create"; a second
        // submit then does nothing.
        f.workspace.backend->refuseWritesTo.clear();
        int busyLooks = 0;
        // Qt calls slots in the order they were connected, so this one runs after any the dialog
        // connected while it was built, and sees the buttons already updated. With the dialog as
        // context, the connection ends with it.
        QObject::connect(&f.controller, &ProjectController::changed, dialog, [&] {
            if (!f.controller.busy())
                return;
            ++busyLooks;
            // A QVERIFY that fails in here leaves only the lambda, but the test is still marked as
            // failed.
            QVERIFY(!dialog->createButton()->isEnabled());
            QVERIFY(!dialog->cancelButton()->isEnabled());
            QVERIFY(dialog->createButton()->text().isEmpty());
            // Submits again from inside the change signal, while the first run is busy. A second
            // run would signal busy once more, making busyLooks 2, and would store a second
            // project.
            dialog->submit();
        });
        // The name is not typed again; this retry uses what the failed attempt left in the field.
        dialog->submit();
        QTRY_VERIFY(f.result.has_value() && f.result->has_value());
        QCOMPARE(busyLooks, 1);
        QCOMPARE(f.projectCount(), 1);
    }

    void settingsSaveNameAndDescription()
    {
        Fixture f;
        const Project project = awaitTask(f.service.createProject(QStringLiteral("org1"), QStringLiteral("Northwind"), {}));
        std::optional<std::optional<bool>> saved;
        // The lambda captures nothing and gets the target as a pointer: parameters are copied into
        // the coroutine's frame, while captures would live in the lambda object.
        auto track = [](QCoro::Task<std::optional<bool>> task, std::optional<std::optional<bool>> *out) -> QCoro::Task<> {
            *out = co_await std::move(task);
        };
        track(ProjectSettingsDialog::show(&f.host, f.controller, project), &saved);
        auto *dialog = f.host.findChild<ProjectSettingsDialog *>();
        QVERIFY(dialog);
        dialog->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        QCOMPARE(QApplication::focusWidget(), dialog->nameField()->editor());
        QCOMPARE(dialog->nameField()->text(), QStringLiteral("Northwind"));
        dialog->nameField()->setText(QStringLiteral("  "));
        dialog->save();
        // The whole optional is compared, so a missing message fails the test as well as a wrong
        // one.
        QCOMPARE(dialog->nameField()->errorText(), std::optional<QString>(QStringLiteral("Please enter a project name")));
        QVERIFY(!f.controller.busy());
        dialog->nameField()->setText(QStringLiteral("Northwind Outdoor"));
        dialog->descriptionField()->setText(QStringLiteral("Gear"));
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(saved.has_value());
        QCOMPARE(*saved, std::optional<bool>(true));
        // Read back from the store, as the dialog's true says only that it believes the save went
        // through.
        const std::optional<Project> stored = awaitTask(f.service.getProject(project.id));
        QCOMPARE(stored->name, QStringLiteral("Northwind Outdoor"));
        QCOMPARE(stored->description, QStringLiteral("Gear"));
    }

    void everyFieldStopsAtTheWorkspaceLimit_data()
    {
        // The flag picks the dialog: false opens the one that creates a project, true the one that
        // edits an existing project.
        QTest::addColumn<bool>("settings");
        QTest::newRow("New client") << false;
        QTest::newRow("Project settings") << true;
    }

    // Every text field of the dialog, found in it, takes a paste far past any limit: each stops at
    // the limit the workspace applies, so the save goes through with the text as far as it went.
    void everyFieldStopsAtTheWorkspaceLimit()
    {
        QFETCH(bool, settings);
        Fixture f;
        // Filled only by the settings dialog. The create dialog reports through the fixture's
        // result, so the wait below picks one of the two by the flag.
        std::optional<std::optional<bool>> saved;
        QDialog *dialog = nullptr;
        std::optional<Project> existing;
        if (settings) {
            existing = awaitTask(f.service.createProject(QStringLiteral("org1"), QStringLiteral("Northwind"), {}));
            // This lambda is gone at the end of the block, while its coroutine resumes much later.
            // That works only because it has no captures: the task and the pointer are copied into
            // the coroutine's frame.
            auto track = [](QCoro::Task<std::optional<bool>> task, std::optional<std::optional<bool>> *out) -> QCoro::Task<> {
                *out = co_await std::move(task);
            };
            track(ProjectSettingsDialog::show(&f.host, f.controller, *existing), &saved);
            dialog = f.host.findChild<ProjectSettingsDialog *>();
        } else {
            dialog = f.openCreate();
        }
        QVERIFY(dialog);
        const QString pasted(60'000, u'x');
        QGuiApplication::clipboard()->setText(pasted);
        QList<QWidget *> fields;
        for (QLineEdit *line : dialog->findChildren<QLineEdit *>())
            fields << line;
        for (QPlainTextEdit *plain : dialog->findChildren<QPlainTextEdit *>())
            fields << plain;
        // One line editor and one plain text editor. A field added to either dialog makes this
        // fail, so it cannot go without a check of its limit.
        QCOMPARE(fields.size(), 2);
        for (QWidget *field : fields) {
            field->setFocus();
            // Selecting everything first makes the paste replace the old text. Otherwise the
            // settings dialog would keep "Northwind" in front and the name would not be all x.
            QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        }
        if (settings)
            qobject_cast<ProjectSettingsDialog *>(dialog)->save();
        else
            qobject_cast<CreateProjectDialog *>(dialog)->submit();
        QTRY_VERIFY(settings ? saved.has_value() : f.result.has_value());
        std::optional<Project> stored;
        if (settings) {
            QCOMPARE(*saved, std::optional<bool>(true));
            stored = awaitTask(f.service.getProject(existing->id));
        } else {
            QVERIFY(f.result->has_value());
            stored = awaitTask(f.service.getProject((*f.result)->id));
        }
        QVERIFY(stored);
        // The expected text is built from the workspace's own limits. A field that stops earlier
        // would store fewer characters and fail here.
        QCOMPARE(stored->name, QString(int(cloud::limits::kMaxClientName), u'x'));
        QCOMPARE(stored->description, QString(int(cloud::limits::kMaxClientDescription), u'x'));
    }

    // The dialog opened on an older copy of the project (a rename saved since): changing only the
    // description writes only the description, and the new name stays.
    void settingsWriteOnlyWhatChanged()
    {
        Fixture f;
        const Project opened = awaitTask(f.service.createProject(QStringLiteral("org1"), QStringLiteral("Northwind"), {}));
        // Renames the project behind the dialog's back: the store now says "Northwind Ltd" while
        // the copy in opened still says "Northwind".
        QVERIFY(awaitTask(f.controller.updateDetails(opened.id, QStringLiteral("Northwind Ltd"), std::nullopt)));
        std::optional<std::optional<bool>> saved;
        auto track = [](QCoro::Task<std::optional<bool>> task, std::optional<std::optional<bool>> *out) -> QCoro::Task<> {
            *out = co_await std::move(task);
        };
        track(ProjectSettingsDialog::show(&f.host, f.controller, opened), &saved);
        auto *dialog = f.host.findChild<ProjectSettingsDialog *>();
        QVERIFY(dialog);
        dialog->descriptionField()->setText(QStringLiteral("Tea and coffee"));
        dialog->save();
        // Compares both levels at once: the dialog has completed, and it completed with true.
        QTRY_COMPARE(saved, std::optional<std::optional<bool>>(std::optional<bool>(true)));
        const std::optional<Project> stored = awaitTask(f.service.getProject(opened.id));
        // Had the dialog sent back every field, its old copy would have put "Northwind" here
        // again.
        QCOMPARE(stored->name, QStringLiteral("Northwind Ltd"));
        QCOMPARE(stored->description, QStringLiteral("Tea and coffee"));
    }
};

// Creates main() with a QApplication, which widgets need. The moc file is included below because
// the Q_OBJECT class is declared in this source file, not in a header.
QTEST_MAIN(TestProjectDialogs)
#include "test_project_dialogs.moc"
