// Every dialog that takes typed text, and each way a user can close it without acting: a click
// beside it, its close icon, the window's close button (under the dimmed page) and Escape. With
// something typed each asks "Discard changes?" and keeps the text until the user discards it; with
// nothing typed each closes as it always did. And every field these dialogs show, pasted past its
// limit and submitted, stops at the limit the workspace's rules check, and keeps the text.

#include "tests/features/accounts/accounts_workspace.h"

#include "cloud/value_limits.h"

#include "src/design/brisko_button.h"
#include "src/features/accounts/controllers/project_controller.h"
#include "src/features/accounts/screens/projects/project_dialogs.h"
#include "src/features/accounts/services/project_service.h"
#include "src/features/agent/widgets/audience_apply_dialog.h"
#include "src/features/agent/widgets/turn_actions.h"
#include "src/features/campaigns/screens/campaign_copy_dialog.h"
#include "src/features/campaigns/services/campaign_action_service.h"
#include "src/features/campaigns/screens/tiktok_identity_dialog.h"
#include "src/features/integrations/services/integration_service.h"
#include "src/features/reports/widgets/report_export_dialog.h"
#include "src/features/dashboard/screens/goals_editor.h"
#include "src/features/dashboard/screens/widget_picker.h"
#include "src/features/knowledge/controllers/knowledge_controller.h"
#include "src/features/knowledge/services/knowledge_service.h"
#include "src/features/knowledge/widgets/knowledge_card_editor.h"
#include "src/features/knowledge/widgets/knowledge_import_dialogs.h"
#include "src/features/settings/widgets/feedback_dialog.h"
#include "src/features/studio/widgets/studio_overlay_controls.h"
#include "src/features/settings/widgets/rename_organisation_dialog.h"
#include "src/widgets/ds/account_forms.h"
#include "src/widgets/ds/brisko_text_field.h"
#include "src/widgets/ds/confirm_delete_dialog.h"
#include "src/widgets/ds/ds_icon_button.h"
#include "src/widgets/ds/ds_text.h"
#include "src/widgets/ds/text_limits.h"
#include "src/widgets/ds/window_title_bar.h"
#include "src/widgets/shell/dialog_overlay.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QRegularExpression>
#include <QTextEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace {

// What a row opens: the dialog's overlay, the field to type into and its close icon, if any.
struct Opened {
    // A QPointer because a dialog may delete itself once closed; isClosed() reads null as closed.
    // The two plain pointers below are valid only as long as the dialog is.
    QPointer<ModalOverlay> overlay;
    QWidget *field = nullptr;
    QWidget *closeIcon = nullptr;
};

// The services the dialogs are built on (none of them is called before a dialog submits).
struct Services {
    // The order of the members matters: the workspace is built first because the services take
    // references into it, and a controller follows its service. Destruction runs the other way
    // round.
    AccountsWorkspace workspace;
    ProjectService projects{*workspace.fb};
    ProjectController projectController{projects};
    KnowledgeService knowledge{*workspace.fb};
    KnowledgeController knowledgeController{knowledge};
    CampaignActionService campaignActions{*workspace.fb};
    IntegrationService integrations{*workspace.fb, *workspace.auth};
};

using Opener = std::function<Opened(QWidget *window, Services &services)>;

// Starts at the dialog itself, so a dialog that is a ModalOverlay is its own answer, and one
// placed inside an overlay finds it among its parents. Null means that no overlay holds it.
ModalOverlay *overlayOf(QWidget *dialog)
{
    for (QWidget *w = dialog; w; w = w->parentWidget()) {
        if (auto *overlay = qobject_cast<ModalOverlay *>(w))
            return overlay;
    }
    return nullptr;
}

// A dialog opened by its own show() (a coroutine, not awaited here) in a DialogOverlay, with
// the close icon of its frame.
Opened shown(QDialog *dialog, QWidget *field)
{
    Q_ASSERT(dialog);
    // A dialog without such a frame gives a null close icon, and must then have no row with
    // Way::closeIcon.
    auto *frame = dialog->findChild<DsDialogFrame *>();
    return {overlayOf(dialog), field, frame ? frame->closeButton() : nullptr};
}

// Test rows carry an index into this list, not the opener, and the list is built again whenever a
// row is run. Its order must therefore be the same on each call. The names are also matched as
// text by the data functions, so renaming an entry means changing it there too.
QList<std::pair<const char *, Opener>> dialogs()
{
    return {
        {"Add knowledge",
         [](QWidget *window, Services &s) {
             // Editors of this kind are overlays themselves and go into Opened directly, without
             // shown(). The window is passed as their parent and so owns them.
             auto *editor = new KnowledgeCardEditor(s.knowledgeController, QStringLiteral("p1"), std::nullopt, window);
             editor->open();
             return Opened{editor, editor->titleField()->editor(), nullptr};
         }},
        {"Client brief",
         [](QWidget *window, Services &s) {
             auto *brief = new ClientBriefDialog(s.knowledgeController, QStringLiteral("p1"), window);
             brief->open();
             return Opened{brief, brief->findChild<BriskoTextField *>()->editor(), nullptr};
         }},
        {"New project",
         [](QWidget *window, Services &s) {
             // The lookup on the next line relies on show() having built the dialog by the time it
             // returns, although its coroutine has not finished.
             CreateProjectDialog::show(window, s.projectController, QStringLiteral("o1"));
             auto *dialog = window->findChild<CreateProjectDialog *>();
             return shown(dialog, dialog->nameField()->editor());
         }},
        {"Project settings",
         [](QWidget *window, Services &s) {
             Project project;
             project.id = QStringLiteral("p1");
             project.name = QStringLiteral("Northwind");
             ProjectSettingsDialog::show(window, s.projectController, project);
             auto *dialog = window->findChild<ProjectSettingsDialog *>();
             return shown(dialog, dialog->descriptionField()->editor());
         }},
        {"What went wrong?",
         [](QWidget *window, Services &) {
             FeedbackDialog::ask(window, FeedbackRating::down, std::nullopt);
             auto *dialog = window->findChild<FeedbackDialog *>();
             return shown(dialog, dialog->findChild<QPlainTextEdit *>());
         }},
        {"Send feedback",
         [](QWidget *window, Services &) {
             // A different class from the FeedbackDialog of the entry above: this one, in the
             // feedback namespace, is an overlay itself and hands back its pointer.
             auto *dialog = feedback::FeedbackDialog::open(window, {});
             return Opened{dialog, dialog->messageEdit(), dialog->frame()->closeButton()};
         }},
        {"Rename organisation",
         [](QWidget *window, Services &) {
             auto *dialog = new RenameOrganisationDialog(window, QStringLiteral("Acme"));
             dialog->open();
             return Opened{dialog, dialog->field()->editor(), nullptr};
         }},
        {"Goals",
         [](QWidget *window, Services &) {
             auto *dialog = new GoalsEditorDialog(window, DashboardConfig{});
             dialog->open();
             return Opened{dialog, dialog->findChild<BriskoTextField *>()->editor(), nullptr};
         }},
        {"Add a widget",
         [](QWidget *window, Services &) {
             DashData data;
             data.projectId = QStringLiteral("p1");
             auto *dialog = new WidgetPickerDialog(window, data);
             dialog->open();
             return Opened{dialog, dialog->promptField(), nullptr};
         }},
        {"TikTok identity",
         [](QWidget *window, Services &) {
             auto *dialog = new TikTokIdentityDialog(window, {});
             dialog->open();
             return Opened{dialog, dialog->identityField()->editor(), nullptr};
         }},
        {"Copy campaign",
         [](QWidget *window, Services &s) {
             Campaign campaign;
             campaign.id = QStringLiteral("meta_c1");
             campaign.name = QStringLiteral("Autumn");
             campaign.platform = AdPlatform::meta;
             auto *dialog = new CopyCampaignDialog(window, {s.campaignActions, s.integrations}, QStringLiteral("p1"), campaign);
             dialog->open();
             return Opened{dialog, dialog->findChild<BriskoTextField *>()->editor(), nullptr};
         }},
        {"Email report",
         [](QWidget *window, Services &) {
             Report report;
             report.id = QStringLiteral("r1");
             report.title = QStringLiteral("Weekly report");
             auto *dialog = new ReportEmailDialog(QStringLiteral("Northwind"), report, {}, window);
             dialog->openWith(dialog->toField()->editor());
             return Opened{dialog, dialog->toField()->editor(), nullptr};
         }},
        {"Studio colour",
         [](QWidget *window, Services &) {
             auto *picker = new StudioColourPicker(window, QStringLiteral("Text colour"), 0xFF2F4A3A, {});
             picker->openOn(picker->hexField());
             // With the whole colour selected, the first typed key replaces it, so the text
             // afterwards is just what the test typed.
             picker->hexField()->selectAll(); // what is typed takes the colour's place
             return Opened{picker, picker->hexField(), nullptr};
         }},
        {"Apply audiences",
         [](QWidget *window, Services &) {
             AudienceApplyInput input;
             input.mode = QStringLiteral("createCampaign");
             input.platform = QStringLiteral("meta");
             input.defaultName = QStringLiteral("Research audiences");
             auto *dialog = new AudienceApplyDialog(window, input);
             dialog->open();
             // The location field is preferred when the dialog has one for this input; otherwise
             // the row types into the name.
             return Opened{dialog, dialog->locationEdit() ? dialog->locationEdit() : dialog->nameEdit(), nullptr};
         }},
    };
}

// Dialogs with fields that the rows above do not close: the knowledge imports.
QList<std::pair<const char *, Opener>> moreFieldDialogs()
{
    // Turns a function that builds a dialog into an Opener: it builds, opens and returns the first
    // text field found. The word "template" is required because the dialog's type depends on the
    // argument, and without it the "<" would be read as a comparison.
    const auto knowledge = [](auto make) {
        return [make](QWidget *window, Services &s) {
            auto *dialog = make(s.knowledgeController, window);
            dialog->open();
            return Opened{dialog, dialog->template findChild<BriskoTextField *>()->editor(), nullptr};
        };
    };
    // Used by the paste test alone, with its "more" column set to true, so these dialogs get no
    // closing rows.
    return {
        {"Website", knowledge([](KnowledgeController &c, QWidget *w) { return new WebsiteBootstrapDialog(c, QStringLiteral("p1"), w); })},
        {"Paste notes", knowledge([](KnowledgeController &c, QWidget *w) { return new PasteBootstrapDialog(c, QStringLiteral("p1"), w); })},
        {"Constraints", knowledge([](KnowledgeController &c, QWidget *w) { return new ConstraintsBootstrapDialog(c, QStringLiteral("p1"), w); })},
        {"Promotions", knowledge([](KnowledgeController &c, QWidget *w) { return new PromoCalendarDialog(c, QStringLiteral("p1"), w); })},
    };
}

// Every limit of the limits header a field can stop at.
QList<qsizetype> headerLimits()
{
    using namespace cloud::limits;
    // Used as a set, so order and repeats do not matter. A field whose limit is a new constant of
    // the header fails the paste test until that constant is added here.
    return {kMaxMessageLength, kMaxNarrativeLength, kMaxClientName,     kMaxClientDescription, kMaxChatTitle,
            kMaxOrganisationName, kMaxEmail,       kMaxEmailList,      kMaxDisplayName,       kMaxPassword,
            kMaxFeedbackMessage, kMaxSupportSubject, kMaxReplyFeedbackNote, kMaxKnowledgeTitle, kMaxKnowledgeSummary,
            kMaxKnowledgeSource, kMaxCampaignName, kMaxPlatformId,     kMaxReason,            kMaxAdText,
            kMaxUrl,          kMaxEmailSubject,    kMaxEmailNote,      kMaxReportKeywords,    kMaxMetricLabel,
            kMaxMetricValue,  kMaxStudioPrompt,    kMaxStudioNegative, kMaxApiKey,            kMaxNumberText,
            kMaxColourText,   kMaxSearchText,      kMaxUnstoredText,   kMaxOverlayHeadline,   kMaxOverlayOffer,
            kMaxOverlayBadge};
}

// The ways a user can leave a dialog without acting. closeIcon needs a row whose Opened has an
// icon; the other three work on any open dialog.
enum class Way { clickBeside, closeIcon, windowClose, escape };

// A window with its own close button at the top right, as the program's is.
struct Window : QWidget {
    WindowButtons *buttons;
    Window()
    {
        resize(1100, 760);
        buttons = new WindowButtons(32, this);
        // The buttons need their final size before the move, which takes their width from the
        // window's to line up the right edges. The place is worked out once, so a later resize
        // would leave them where they are.
        buttons->adjustSize();
        buttons->move(width() - buttons->width(), 0);
    }
};

// The window shown and active, with a row's dialog open over it and the keyboard in its field.
struct Scene {
    // Declared first and so destroyed last: the window takes its dialogs with it while the
    // controllers they refer to still exist.
    Services services;
    Window window;
    Opened opened;

    // A failed QVERIFY returns from this function only, not from the test that called it. Callers
    // must check QTest::currentTestFailed() before they use the scene, or they would go on with
    // null pointers.
    void open(int dialog)
    {
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // The temporary list lives to the end of this statement, which is long enough for its
        // opener to run.
        opened = dialogs().at(dialog).second(&window, services);
        QVERIFY(opened.overlay && opened.overlay->isOpen() && opened.field);
        // The keyboard must really be in the field before the test goes on, because Escape is
        // later sent to whichever widget has the focus.
        opened.field->setFocus();
        QTRY_VERIFY(opened.field->hasFocus());
    }
};

// Covers both ends of a dialog's life: already deleted, or closed and still waiting to be deleted.
bool isClosed(const QPointer<ModalOverlay> &overlay)
{
    return !overlay || !overlay->isOpen();
}

// Closed questions can still be in the window's tree, as when the test has cancelled one and asks
// again. Testing isOpen() keeps an old one from being taken for the new one.
ConfirmDeleteDialog *question(QWidget *window)
{
    for (ConfirmDeleteDialog *q : window->findChildren<ConfirmDeleteDialog *>()) {
        if (q->isOpen())
            return q;
    }
    return nullptr;
}

// Carries out one way of closing and returns at once, without waiting for its effect. The overlay
// must still exist, since the clicks are sent straight to it or to its icon.
void act(Way way, Window &window, const Opened &opened)
{
    switch (way) {
    case Way::clickBeside:
        // A point 6 pixels in from the overlay's lower left corner, in its own coordinates: at a
        // height of 760 this is (6, 754), far from the window's buttons at the top right.
        QTest::mouseClick(opened.overlay, Qt::LeftButton, {}, QPoint(6, opened.overlay->height() - 6));
        return;
    case Way::closeIcon:
        QTest::mouseClick(opened.closeIcon, Qt::LeftButton, {}, opened.closeIcon->rect().center());
        return;
    case Way::windowClose: {
        // Under the dimmed page: the press lands on the barrier where the button is.
        QWidget *button = window.buttons->closeButton();
        // QTest delivers a click to the widget it is given, whatever lies on top, so clicking the
        // button itself would bypass the barrier. The button's centre is mapped to the window and
        // from there into the overlay, and the overlay gets the press.
        QTest::mouseClick(opened.overlay, Qt::LeftButton, {}, opened.overlay->mapFrom(&window, button->mapTo(&window, button->rect().center())));
        return;
    }
    case Way::escape:
        // Sent to the focused widget as a real key would be, so the caller has to see that the
        // focus is in the dialog.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        return;
    }
}

// The three editor classes need a branch each: QPlainTextEdit is not derived from QTextEdit, and
// both give their text through toPlainText(). Any other widget gives a null string.
QString typedIn(QWidget *field)
{
    if (auto *line = qobject_cast<QLineEdit *>(field))
        return line->text();
    if (auto *plain = qobject_cast<QPlainTextEdit *>(field))
        return plain->toPlainText();
    if (auto *rich = qobject_cast<QTextEdit *>(field))
        return rich->toPlainText();
    return {};
}

} // namespace

// Lets Way be stored in a QVariant, which test columns and QFETCH need. It has to stand at global
// scope, hence after the unnamed namespace.
Q_DECLARE_METATYPE(Way)

class TestTypedDialogs : public QObject {
    Q_OBJECT
private slots:
    void asksBeforeDroppingTypedText_data();
    void asksBeforeDroppingTypedText();
    void untouchedDialogClosesAsBefore_data();
    void untouchedDialogClosesAsBefore();
    void pasteStopsAtTheFieldsLimit_data();
    void pasteStopsAtTheFieldsLimit();
};

void TestTypedDialogs::asksBeforeDroppingTypedText_data()
{
    QTest::addColumn<int>("dialog");
    QTest::addColumn<Way>("way");
    const QList<std::pair<const char *, Opener>> all = dialogs();
    for (int i = 0; i < all.size(); ++i) {
        const QByteArray name = all.at(i).first;
        // The outer QByteArray matters when string building is turned on in Qt: the plus sign then
        // gives a builder object, which has no constData().
        QTest::newRow(QByteArray(name + ", click beside").constData()) << i << Way::clickBeside;
        QTest::newRow(QByteArray(name + ", window's close").constData()) << i << Way::windowClose;
        QTest::newRow(QByteArray(name + ", Escape").constData()) << i << Way::escape;
    }
    // Those with a close icon of their own.
    for (const char *name : {"New project", "Project settings", "What went wrong?", "Send feedback"}) {
        for (int i = 0; i < all.size(); ++i) {
            // Compares the characters, as two equal literals need not share an address. The index
            // found is the same one the rows above use, and a name that is not in dialogs() adds
            // no row.
            if (qstrcmp(all.at(i).first, name) == 0)
                QTest::newRow(QByteArray(QByteArray(name) + ", close icon").constData()) << i << Way::closeIcon;
        }
    }
}

// Goes through the same closing act twice on one dialog: first the question is cancelled and
// nothing may change, then it is confirmed and the dialog must go. The second round also shows
// that cancelling leaves the dialog able to ask again.
void TestTypedDialogs::asksBeforeDroppingTypedText()
{
    QFETCH(int, dialog);
    QFETCH(Way, way);
    Scene scene;
    scene.open(dialog);
    if (QTest::currentTestFailed())
        return;
    Window &window = scene.window;
    const Opened &opened = scene.opened;
    QTest::keyClicks(opened.field, QStringLiteral("Spring"));
    // The whole text is remembered and not just "Spring", because a field may have started with
    // text of its own, and that must survive the cancelled question too.
    const QString typed = typedIn(opened.field);
    QVERIFY(typed.contains(QStringLiteral("Spring")));

    // Kept: the dialog and the text stay as they were.
    act(way, window, opened);
    // Looked up without waiting: the question has to be open by the time the click or key press
    // returns.
    QPointer<ConfirmDeleteDialog> asked = question(&window);
    QVERIFY2(asked, "no question was asked");
    const QList<DsText *> lines = asked->findChildren<DsText *>();
    // Finds the wording among all the question's texts, so their order and number may change
    // without breaking the test.
    QVERIFY(std::any_of(lines.cbegin(), lines.cend(), [](const DsText *t) { return t->text() == QStringLiteral("Discard changes?"); }));
    QVERIFY(!isClosed(opened.overlay));
    QTest::mouseClick(asked->cancelButton(), Qt::LeftButton);
    // The cancelled question may either be deleted or just be closed, and both count as gone.
    QTRY_VERIFY(!asked || !asked->isOpen());
    QVERIFY(!isClosed(opened.overlay));
    QCOMPARE(typedIn(opened.field), typed);
    // Matters most for the window's close button: while the user keeps the text, the window must
    // not close either.
    QVERIFY(window.isVisible());

    // Discarded: the dialog goes (and with the window's close, the window too).
    if (way == Way::escape)
        opened.field->setFocus();
    // Escape goes to the focused widget, and the cancelled question may have left the focus
    // elsewhere, so the field was given it again just above. The clicks do not depend on the
    // focus.
    act(way, window, opened);
    asked = question(&window);
    QVERIFY(asked);
    QTest::mouseClick(asked->confirmButton(), Qt::LeftButton);
    QTRY_VERIFY(isClosed(opened.overlay));
    // Confirming finishes what the user first asked for: after the window's close button the
    // window is gone as well, and after the other three ways it is still visible.
    QCOMPARE(window.isVisible(), way != Way::windowClose);
}

void TestTypedDialogs::untouchedDialogClosesAsBefore_data()
{
    QTest::addColumn<int>("dialog");
    QTest::addColumn<Way>("way");
    QTest::addColumn<bool>("closes");
    const QList<std::pair<const char *, Opener>> all = dialogs();
    // Which dialogs a click beside closes when nothing was typed; Escape closes each of them.
    const QStringList keptOnClickBeside{QStringLiteral("Client brief"), QStringLiteral("Rename organisation"),
                                        QStringLiteral("Copy campaign"), QStringLiteral("Email report")};
    for (int i = 0; i < all.size(); ++i) {
        const QByteArray name = all.at(i).first;
        // A listed name gives false, as for "Client brief", and one that is not listed gives true,
        // as for "Goals". The strings must match those in dialogs() exactly.
        QTest::newRow(QByteArray(name + ", click beside").constData()) << i << Way::clickBeside << !keptOnClickBeside.contains(QString::fromLatin1(name));
        QTest::newRow(QByteArray(name + ", Escape").constData()) << i << Way::escape << true;
    }
}

void TestTypedDialogs::untouchedDialogClosesAsBefore()
{
    QFETCH(int, dialog);
    QFETCH(Way, way);
    QFETCH(bool, closes);
    Scene scene;
    scene.open(dialog);
    if (QTest::currentTestFailed())
        return;
    act(way, scene.window, scene.opened);
    // With nothing typed there is nothing to lose, so no question may appear, whether or not the
    // dialog closes.
    QVERIFY(!question(&scene.window));
    // Closing may take some turns of the event loop and is polled for, while a dialog that should
    // stay is checked right after the act.
    if (closes)
        QTRY_VERIFY(isClosed(scene.opened.overlay));
    else
        QVERIFY(!isClosed(scene.opened.overlay));
}

void TestTypedDialogs::pasteStopsAtTheFieldsLimit_data()
{
    QTest::addColumn<int>("dialog");
    // Says which list the index belongs to, since both start at 0: index 0 is "Add knowledge" with
    // false and "Website" with true.
    QTest::addColumn<bool>("more");
    const QList<std::pair<const char *, Opener>> all = dialogs();
    for (int i = 0; i < all.size(); ++i)
        QTest::newRow(all.at(i).first) << i << false;
    const QList<std::pair<const char *, Opener>> more = moreFieldDialogs();
    for (int i = 0; i < more.size(); ++i)
        QTest::newRow(more.at(i).first) << i << true;
}

// Each field found in the dialog's widget tree: 60,000 digits pasted over its text stop at the
// limit it was given from the limits header (a field whose own check refuses the digits keeps what
// it had); Return submits, and no refusal is vague, and the fields keep their text.
void TestTypedDialogs::pasteStopsAtTheFieldsLimit()
{
    QFETCH(int, dialog);
    QFETCH(bool, more);
    Scene scene;
    scene.window.show();
    QVERIFY(QTest::qWaitForWindowActive(&scene.window));
    // Opened here and not through Scene::open(), which knows dialogs() alone. The focus is left
    // for the loop below to set field by field.
    scene.opened = (more ? moreFieldDialogs() : dialogs()).at(dialog).second(&scene.window, scene.services);
    QVERIFY(scene.opened.overlay && scene.opened.overlay->isOpen());
    // Watched separately because submitting may close and delete the dialog, and the last check
    // depends on knowing that.
    const QPointer<ModalOverlay> overlay = scene.opened.overlay;

    QString pasted;
    // One digit is added per turn, so the text is exactly 60,000 long and runs 0123456789 over and
    // over. The running pattern lets a later check tell the start of the text from some other part
    // of it.
    for (int i = 0; pasted.size() < 60'000; ++i)
        pasted += QString::number(i % 10);
    QGuiApplication::clipboard()->setText(pasted);
    QList<QWidget *> fields;
    for (QWidget *w : overlay->findChildren<QWidget *>()) {
        // isVisibleTo() asks whether the widget would show if the overlay does, which leaves out
        // fields the dialog keeps hidden.
        if (w->isVisibleTo(overlay) && text_limits::takesText(w))
            fields << w;
    }
    // Without this, a dialog in which no field was recognised would pass with nothing checked.
    QVERIFY(!fields.isEmpty());
    // What each field held after the paste, for comparison once the dialog has been submitted. The
    // keys are plain pointers and may be used only while the dialog is open.
    QHash<QWidget *, QString> held;
    for (QWidget *field : std::as_const(fields)) {
        // Class, object name and accessible name together tell in a failure message which field of
        // the dialog is meant.
        const QByteArray name = QByteArray(field->metaObject()->className()) + " " + field->objectName().toUtf8() + " "
                              + field->accessibleName().toUtf8();
        const qsizetype limit = text_limits::limitOf(field);
        // Fails for a field with no limit as well as for one with a number of its own, as neither
        // would be in the list.
        QVERIFY2(headerLimits().contains(limit), QByteArray("no limit of the header on " + name + ": " + QByteArray::number(limit)).constData());
        const QString before = typedIn(field);
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        // Selecting everything first makes the paste replace the old text, so the length
        // afterwards does not depend on what the field held.
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        const QString after = typedIn(field);
        const auto *line = qobject_cast<QLineEdit *>(field);
        // Applies just to a line with a validator whose text did not change. If the paste changed
        // it at all, the length checks below still hold for it, and a skipped field is not added
        // to held.
        if (line && line->validator() && after == before)
            continue; // its own check refused the digits whole, and it kept its text
        // A limit of 200 must leave exactly 200 characters: fewer would mean the paste was refused
        // or cut too early. A limit above 60,000 would leave the whole text.
        QVERIFY2(after.size() == std::min<qsizetype>(limit, pasted.size()), QByteArray(name + ": " + QByteArray::number(after.size())).constData());
        // The right length is not enough: the kept part has to be the beginning of what was
        // pasted.
        QVERIFY(pasted.startsWith(after));
        held.insert(field, after);
    }

    // Submitted: Return in a line (a field of several lines takes Ctrl+Return).
    QWidget *last = fields.constLast();
    last->setFocus();
    // The key goes to the last field found, with the modifier chosen by its class, because a plain
    // Return in a field of several lines would start a new line and change the text compared
    // below.
    QTest::keyClick(last, Qt::Key_Return, qobject_cast<QLineEdit *>(last) ? Qt::NoModifier : Qt::ControlModifier);
    // What the dialog answers at once: a refusal of its own checks (the workspace's are the server
    // test's rows).
    QCoreApplication::processEvents();
    // Either phrase counts, in any mix of capitals, since it tells the user nothing about which
    // field to change.
    static const QRegularExpression vague(QStringLiteral("please try again|has the wrong form"), QRegularExpression::CaseInsensitiveOption);
    // Searches the whole window and not just the dialog, because a message may be shown outside
    // it. Hidden labels are skipped, as they can hold text the user does not see.
    for (QLabel *label : scene.window.findChildren<QLabel *>())
        QVERIFY2(!(label->isVisible() && vague.match(label->text()).hasMatch()), qPrintable(label->text()));
    for (DsText *text : scene.window.findChildren<DsText *>())
        QVERIFY2(!(text->isVisible() && vague.match(text->text()).hasMatch()), qPrintable(text->text()));
    // Once the dialog has closed its fields may be deleted, so the pointers in held are followed
    // only while it is open. An open dialog means the submit did not go through, and then the text
    // must still be there.
    if (!isClosed(overlay)) {
        for (auto it = held.cbegin(); it != held.cend(); ++it)
            QCOMPARE(typedIn(it.key()), it.value());
    }
}

// The application object made here is what the clipboard, the focus and the event loop used above
// depend on.
QTEST_MAIN(TestTypedDialogs)
#include "test_typed_dialogs.moc"
