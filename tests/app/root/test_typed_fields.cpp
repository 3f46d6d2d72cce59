// Every field a person types into on a section page, in the whole program: what was typed is
// there again after a visit to another section, a visit to another client, a click beside, a
// resize through the phone width and a scroll away.
#include "tests/features/accounts/accounts_workspace.h"
#include "tests/features/reports/hosted_reports.h"
#include "tests/widgets/typed_input_check.h"
#include "tools/seed/seed_conversation.h"

#include "src/app/brisko_app.h"
#include "src/app/routes/auth_gate.h"
#include "src/app/service_tree.h"
#include "src/app/shell/app_shell.h"
#include "src/app/shell/section_host.h"
#include "src/app/shell/shell_body.h"
#include "src/app/shell/shell_controller.h"
#include "src/app/shell/shell_scope.h"
#include "src/features/accounts/services/organisation_service.h"
#include "src/features/accounts/services/project_service.h"
#include "src/features/accounts/screens/team_members_screen.h"
#include "src/features/agent/screens/chat_view.h"
#include "src/features/agent/widgets/inline_action_card.h"
#include "src/features/agent/services/chat_service.h"
#include "src/core/platform/app_shortcut.h"
#include "src/features/campaigns/screens/campaign_manager_controller.h"
#include "src/features/campaigns/screens/campaign_manager_page.h"
#include "src/features/campaigns/screens/create_campaign_editors.h"
#include "src/features/campaigns/screens/create_campaign_wizard.h"
#include "src/features/knowledge/screens/knowledge_page.h"
#include "src/features/knowledge/widgets/knowledge_card_editor.h"
#include "src/features/reports/screens/report_article.h"
#include "src/features/reports/screens/report_view.h"
#include "src/features/reports/screens/reports_page.h"
#include "src/features/reports/widgets/report_edit_panel.h"
#include "src/features/settings/screens/settings_page.h"
#include "src/features/settings/widgets/support_panel.h"
#include "src/features/knowledge/widgets/knowledge_import_dialogs.h"
#include "src/features/studio/screens/studio_composer_page.h"
#include "src/features/studio/widgets/studio_brief_panel.h"
#include "src/widgets/ds/agent/agent_proposal.h"
#include "src/widgets/ds/brisko_text_field.h"
#include "src/widgets/ds/confirm_delete_dialog.h"
#include "src/widgets/ds/page_focus.h"
#include "src/widgets/shell/modal_overlay.h"
#include "src/widgets/ds/workspace_kit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace {

// The program of one signed-in owner with the clients "Northwind" (a chat, a conversation with
// proposals waiting and a finished report) and "Contoso".
struct Program {
    // The order of the members matters: each initialiser runs in turn and uses those above it (the
    // user needs the workspace, the project needs the organisation). The root comes last, so it is
    // also destroyed first, before the auth and database it refers to.
    AccountsWorkspace ws;
    cloud::User user = ws.signUp(QStringLiteral("ana@example.com"), QStringLiteral("Ana"));
    Organisation organisation = awaitTask(OrganisationService(*ws.fb).createOrganisation(QStringLiteral("Acme Agency"), user.uid));
    Project project = awaitTask(ProjectService(*ws.fb).createProject(organisation.id, QStringLiteral("Northwind"), {}));
    QString chatId = awaitTask(ChatService(*ws.fb).createChat(project.id)).id;
    Project other = awaitTask(ProjectService(*ws.fb).createProject(organisation.id, QStringLiteral("Contoso"), {}));
    QString reportId = HostedReports(*ws.serverDb).write(project.id, user.uid, {});
    SeededConversation conversation = seedConversation(*ws.serverDb, project.id);
    BriskoApp root{*ws.auth, *ws.db, ws.functions};

    Program()
    {
        root.resize(1280, 820);
        root.show();
        root.start();
        // Both clients have to be there, Northwind and Contoso, since a later step visits the
        // second one. A timeout only warns, and the constructor goes on to select the project.
        if (!QTest::qWaitFor([this] { return body() && body()->scope().projects().size() == 2; }, 60000))
            qWarning("the shell's projects did not arrive within a minute");
        shell().selectProject(project.id, ShellSection::home);
    }

    ShellController &shell() { return root.services().get<ShellController>(); }
    // Null until the gate has a shell and the shell has a body, so it can be polled while the
    // program is starting or its layout changes.
    ShellBody *body() const { return root.gate() && root.gate()->shell() ? root.gate()->shell()->body() : nullptr; }
    // The page the section host shows now, when it is of type T.
    template <typename T> T *page() const
    {
        // Also null while the section host shows a page of another type, which is how callers wait
        // for a section to arrive.
        ShellBody *b = body();
        return b && b->sectionHost() ? qobject_cast<T *>(b->sectionHost()->screen()) : nullptr;
    }
};

// One field: the section it is on, what brings it on screen there, and its editor as the screen
// shows it now (none while it is not there).
struct SectionField {
    ShellSection section;
    // Called after the section is chosen, on the first visit and on every return. It therefore has
    // to cope with a field that is already open as well as with one that is not.
    std::function<void(Program &)> open;
    // Looked up anew at each use and never kept: leaving a section destroys its page, and a stored
    // pointer would then dangle.
    std::function<QWidget *(Program &)> editor;
    // In a dialog over the page, which holds the window's shortcuts back while it is open.
    bool inDialog = false;
};

// The subject and the message share one panel, so one lookup serves both rows; `subject` picks
// which editor is returned.
QWidget *supportField(Program &p, bool subject)
{
    auto *page = p.page<SettingsPage>();
    auto *panel = page ? page->findChild<SupportPanel *>() : nullptr;
    if (!panel)
        return nullptr;
    return (subject ? panel->subjectField() : panel->messageField())->editor();
}

// Goes from the page to its embedded view to the article, and gives null as soon as one of them is
// not there yet.
ReportArticle *reportArticle(Program &p)
{
    auto *page = p.page<ReportsPage>();
    ReportView *view = page ? page->embeddedView() : nullptr;
    return view ? view->findChild<ReportArticle *>() : nullptr;
}

// Built at the first call and shared afterwards. The keys have to match the names of the test's
// data rows: an unknown name would give a default entry, whose empty functions throw when called.
const QHash<QString, SectionField> &fields()
{
    static const QHash<QString, SectionField> table{
        {QStringLiteral("chat composer"),
         {ShellSection::session, [](Program &p) { p.shell().openSession(p.chatId, p.project.id); },
          [](Program &p) -> QWidget * {
              auto *chat = p.page<ChatView>();
              return chat ? chat->composer()->input() : nullptr;
          }}},
        {QStringLiteral("report narrative"),
         {ShellSection::reports,
          [](Program &p) {
              p.shell().selectReport(p.reportId);
              // Asks for the page again at each poll, since both the page and its view may appear
              // only after the report is selected.
              const auto view = [&p] { return p.page<ReportsPage>() ? p.page<ReportsPage>()->embeddedView() : nullptr; };
              // Either state will do: a report already being edited is left as it is, one only
              // being read has its edit button clicked. A failed wait returns from this function
              // alone, not from the test.
              QTRY_VERIFY(view() && (view()->editing() || view()->editButton()));
              if (!view()->editing())
                  view()->editButton()->click();
          },
          [](Program &p) -> QWidget * {
              ReportArticle *article = reportArticle(p);
              return article && article->editPanel() ? article->editPanel()->narrativeField()->editor() : nullptr;
          }}},
        {QStringLiteral("studio brief"),
         {ShellSection::studio, [](Program &) {},
          [](Program &p) -> QWidget * {
              // The opener above is empty because choosing the section is enough: the brief column
              // stands on the page itself.
              auto *page = p.page<StudioComposerPage>();
              auto *brief = page ? qobject_cast<StudioBriefPanel *>(page->briefColumn()) : nullptr;
              return brief ? brief->promptEditor() : nullptr;
          }}},
        {QStringLiteral("knowledge card editor"),
         {ShellSection::knowledge,
          [](Program &p) {
              QTRY_VERIFY(p.page<KnowledgePage>());
              // Searched from the root, so the editor is found wherever in the window it is
              // parented. An existing one is kept, so that coming back does not ask for a second
              // card.
              if (!p.root.findChild<KnowledgeCardEditor *>())
                  p.page<KnowledgePage>()->add();
          },
          [](Program &p) -> QWidget * {
              auto *editor = p.root.findChild<KnowledgeCardEditor *>();
              // An editor that has closed may still be in the widget tree, so it counts only while
              // it is open.
              return editor && editor->isOpen() ? editor->titleField()->editor() : nullptr;
          },
          true}},
        {QStringLiteral("website import address"),
         {ShellSection::knowledge,
          [](Program &p) {
              QTRY_VERIFY(p.page<KnowledgePage>());
              // As with the card editor, the import is started only when no dialog exists yet;
              // otherwise each return would start another.
              if (!p.root.findChild<WebsiteBootstrapDialog *>())
                  p.page<KnowledgePage>()->runBootstrap(KnowledgeBootstrapAction::website);
          },
          [](Program &p) -> QWidget * {
              auto *dialog = p.root.findChild<WebsiteBootstrapDialog *>();
              return dialog && dialog->isOpen() ? dialog->urlField()->editor() : nullptr;
          },
          true}},
        {QStringLiteral("campaign wizard"),
         {ShellSection::campaigns,
          [](Program &p) {
              QTRY_VERIFY(p.page<CampaignManagerPage>());
              if (!p.root.findChild<CreateCampaignWizard *>())
                  p.page<CampaignManagerPage>()->controller().newCampaign();
          },
          [](Program &p) -> QWidget * {
              auto *wizard = p.root.findChild<CreateCampaignWizard *>();
              // The first field of the part of the draft shown (the first ad set's name).
              WizardEditor *part = wizard && wizard->isOpen() ? wizard->currentEditor() : nullptr;
              // Depends on the order of the children: findChild gives the first text field found
              // in the part shown, so a field added ahead of it would become the one under test.
              auto *field = part ? part->findChild<BriskoTextField *>() : nullptr;
              return field ? field->editor() : nullptr;
          },
          true}},
        {QStringLiteral("support subject"),
         {ShellSection::settings, [](Program &p) { p.shell().selectSettingsGroup(QStringLiteral("help")); },
          [](Program &p) { return supportField(p, true); }}},
        {QStringLiteral("support message"),
         {ShellSection::settings, [](Program &p) { p.shell().selectSettingsGroup(QStringLiteral("help")); },
          [](Program &p) { return supportField(p, false); }}},
        {QStringLiteral("proposal name"),
         {ShellSection::session, [](Program &p) { p.shell().openSession(p.conversation.chatId, p.project.id); },
          [](Program &p) -> QWidget * {
              auto *chat = p.page<ChatView>();
              // The conversation can hold several cards, and not each has a proposal with a name
              // to edit. The first visible name field is taken; without a chat page the list is
              // empty and the loop does not run.
              for (InlineActionCard *card : chat ? chat->findChildren<InlineActionCard *>() : QList<InlineActionCard *>()) {
                  QLineEdit *name = card->proposal() ? card->proposal()->nameEdit() : nullptr;
                  if (name && name->isVisible())
                      return name;
              }
              return nullptr;
          }}},
        {QStringLiteral("invite address"),
         {ShellSection::settings, [](Program &p) { p.shell().selectSettingsGroup(QStringLiteral("members")); },
          [](Program &p) -> QWidget * {
              auto *page = p.page<SettingsPage>();
              auto *members = page ? page->findChild<TeamMembersScreen *>() : nullptr;
              // The field has to be visible as well as present, as it can exist before the members
              // group is the one on show.
              return members && members->inviteField() && members->inviteField()->isVisible() ? members->inviteField()->editor() : nullptr;
          }}},
    };
    return table;
}

// The "Discard changes?" question, while it is open over the window.
ConfirmDeleteDialog *openQuestion(QWidget &window)
{
    // Closed questions may linger among the children, so being found is not enough.
    for (ConfirmDeleteDialog *question : window.findChildren<ConfirmDeleteDialog *>()) {
        if (question->isOpen())
            return question;
    }
    return nullptr;
}

// Where a click lands beside what is being typed, in the window: the lower left corner of an open
// dialog's barrier, else a place of the page that is no control.
std::optional<QPoint> besidePoint(Program &p)
{
    // An open dialog comes first, since it covers the page and would take the click anyway. The
    // point is 8 px in from the left and bottom edges: on a barrier 820 high it is (8, 812).
    for (ModalOverlay *overlay : p.root.findChildren<ModalOverlay *>()) {
        if (overlay->isOpen())
            return overlay->mapTo(&p.root, QPoint(8, overlay->height() - 8));
    }
    QWidget *page = p.body()->sectionHost()->screen();
    // Tries points from the lower right corner, 37 px apart leftwards and 23 px apart upwards. On
    // a page 800 high the rows are at 794, 771, 748 and so on, ending above 0.
    for (int y = page->height() - 6; y > 0; y -= 23) {
        for (int x = page->width() - 6; x > 0; x -= 37) {
            // childAt gives the innermost widget, so its parents are checked too: a label inside a
            // button counts as the button. Where no child lies the result is null, the loop is
            // skipped and the bare page counts as blank.
            QWidget *hit = page->childAt(x, y);
            bool control = false;
            for (QWidget *w = hit; w && w != page; w = w->parentWidget())
                control = control || page_focus::isControl(w);
            if (!control)
                return page->mapTo(&p.root, QPoint(x, y));
        }
    }
    // No blank place at all; the caller turns this into a failure with its own message.
    return std::nullopt;
}

// No value means there is no editor of a known kind, which differs from an editor that is there
// but empty. A null editor also ends here, since qobject_cast passes null through.
std::optional<QString> textOf(QWidget *editor)
{
    if (auto *line = qobject_cast<QLineEdit *>(editor))
        return line->text();
    if (auto *plain = qobject_cast<QPlainTextEdit *>(editor))
        return plain->toPlainText();
    return std::nullopt;
}

// Scrolls every scrolling area around the editor to its far end and back.
void scrollAwayAndBack(QWidget *editor)
{
    // Gathered before anything moves, so that scrolling cannot disturb the walk up the parents.
    // The walk starts at the editor's parent: a multi-line editor is a scroll area itself, and its
    // own bar is left alone. Areas with nothing to scroll are skipped.
    QList<QScrollBar *> bars;
    for (QWidget *w = editor ? editor->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto *area = qobject_cast<QAbstractScrollArea *>(w); area && area->verticalScrollBar()->maximum() > 0)
            bars << area->verticalScrollBar();
    }
    for (QScrollBar *bar : bars) {
        const int was = bar->value();
        // Goes to whichever end the bar is not at, so that it really moves. With a range of 0 to
        // 400, a bar at 150 goes to 400 and a bar at 400 goes to 0.
        bar->setValue(bar->value() == bar->maximum() ? bar->minimum() : bar->maximum());
        // Lets the page react to the far position before the bar returns; otherwise the two moves
        // could pass as none.
        QCoreApplication::processEvents();
        bar->setValue(was);
    }
}

} // namespace

// Each row starts a whole program, brings one field on screen, types into it and takes it through
// the same list of disturbances. What differs between fields lies in the table above; the steps
// differ only for fields in a dialog.
class TestTypedFields : public QObject {
    Q_OBJECT
private slots:
    void typedTextOutlivesTheScreen_data()
    {
        QTest::addColumn<QString>("field");
        // These names are the keys of fields(), letter for letter, so a field added there is
        // tested only once it is named here too.
        for (const char *name : {"chat composer", "report narrative", "studio brief", "knowledge card editor", "website import address", "campaign wizard",
                                 "support subject", "support message", "proposal name", "invite address"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void typedTextOutlivesTheScreen()
    {
        QFETCH(QString, field);
        const SectionField entry = fields().value(field);
        // Built anew for each row, with its own workspace, so no text typed for another field can
        // be found here by accident.
        Program p;
        QVERIFY(p.body());
        // Used for the first visit and for each return. It waits until the editor can be found,
        // because pages and dialogs may arrive after the call that asks for them.
        const auto enter = [&] {
            p.shell().goTo(entry.section);
            entry.open(p);
            QTRY_VERIFY(entry.editor(p));
        };
        enter();
        // A failed check inside a lambda leaves only the lambda, so the test has to ask for itself
        // whether to stop. Going on would use an editor that is not there.
        if (QTest::currentTestFailed())
            return;
        // Holds the field's name, so the text is different in each row and cannot be mistaken for
        // a default or a placeholder.
        const QString value = QStringLiteral("Typed into the %1 and not saved").arg(field);
        const typed_input::Field typed{field, value,
                                       [&](const QString &text) {
                                           QWidget *editor = entry.editor(p);
                                           // The focus is needed beyond the typing: the shortcut
                                           // step below sends its key to whatever widget has it.
                                           editor->setFocus();
                                           // Called by name because QLineEdit and QPlainTextEdit
                                           // both have this slot but share no base class that
                                           // declares it.
                                           QMetaObject::invokeMethod(editor, "selectAll"); // what stood there is typed over
                                           QTest::keyClicks(editor, text);
                                       },
                                       [&]() -> std::optional<QString> {
                                           QWidget *editor = entry.editor(p);
                                           return editor ? textOf(editor) : std::nullopt;
                                       }};
        // Another section by its shortcut, pressed where the typing was.
        const AppShortcut elsewhere = entry.section == ShellSection::campaigns ? AppShortcut::Home : AppShortcut::Campaigns;
        // The shortcut has to lead away from the field's own section, so the campaigns row goes to
        // Home and the others go to Campaigns. Each step should end with the field on screen again
        // and the window 1280 px wide, as the next one starts from there.
        const QStringList lost = typed_input::lostAfter(
            {typed}, {{QStringLiteral("a visit to another section"),
                       [&] {
                           // Becomes null when the page is destroyed. Waiting for that proves that
                           // the text was restored into a new page and did not merely stay in the
                           // old one.
                           QPointer<QWidget> before = p.body()->sectionHost()->screen();
                           // Pressed for dialog fields as well: there the key must neither change
                           // the page nor spoil the text.
                           QTest::keyClick(QApplication::focusWidget(), AppShortcuts::info(elsewhere).key, Qt::ControlModifier);
                           if (entry.inDialog) // the dialog holds the shortcut back: the page stays
                               return;
                           QTRY_VERIFY(!before);
                           enter();
                       }},
                      {QStringLiteral("a visit to another client"),
                       [&] {
                           if (entry.inDialog) // the dialog holds the client rail and its shortcuts back
                               return;
                           // The old page has to be gone before the first client is chosen again.
                           // Switching back at once could leave the same page standing and prove
                           // nothing.
                           QPointer<QWidget> before = p.body()->sectionHost()->screen();
                           p.shell().selectProject(p.other.id, entry.section);
                           QTRY_VERIFY(!before);
                           p.shell().selectProject(p.project.id, entry.section);
                           enter();
                       }},
                      {QStringLiteral("a click beside"),
                       [&] {
                           // On the barrier beside a dialog, which asks before it throws text
                           // away; else on a blank place of the page.
                           const std::optional<QPoint> at = besidePoint(p);
                           QVERIFY2(at, "nothing blank to click beside the field");
                           // Sent to the window and not to a widget, so that Qt itself finds what
                           // lies under the point, as with a real click. The point is therefore in
                           // the root's coordinates.
                           QTest::mouseClick(p.root.windowHandle(), Qt::LeftButton, {}, *at);
                           if (!entry.inDialog)
                               return;
                           // The question has to be open before Escape is pressed, or the key
                           // would go to whatever else holds the focus. It appears because the
                           // dialog holds unsaved text.
                           QTRY_VERIFY(openQuestion(p.root));
                           QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); // keeps what was typed
                           QTRY_VERIFY(!openQuestion(p.root));
                       }},
                      {QStringLiteral("a resize through 768 px"),
                       [&] {
                           // 700 is below the 768 px limit and 1280 is above it. Waiting for the
                           // phone layout in between makes sure the shell really switched, and did
                           // not just see two sizes in a row.
                           p.root.resize(700, 820);
                           QTRY_VERIFY(p.root.gate()->shell()->phone());
                           p.root.resize(1280, 820);
                           // The body is asked for again after the switch, and it has to be
                           // visible before the field is looked for.
                           QTRY_VERIFY(p.body() && p.body()->isVisible());
                           if (!entry.inDialog) // a dialog closed by the resize would be gone, its text lost
                               enter();
                       }},
                      {QStringLiteral("a scroll away and back"), [&] { scrollAwayAndBack(entry.editor(p)); }}});
        // The losses are joined one to a line, so a single failure names each of them.
        QVERIFY2(lost.isEmpty(), qPrintable(lost.join(u'\n')));
    }
};

QTEST_MAIN(TestTypedFields)
#include "test_typed_fields.moc"
