/*
 * Renders the entries of the screens table to PNG pictures, at two sizes and in the light and dark
 * themes, by running the real program over an embedded workspace in a temporary folder. For an
 * entry, renderAll gets a new BriskoApp from Workspace::root, waits for the expected page, runs
 * the entry's open function once and its beforeGrab function before each picture. The open
 * functions drive the app through its services and widgets and wait with waitUntil, which turns
 * the event loop by hand; coroutines of the set-up are run through finish. The workspace outlives
 * the roots, so what one entry writes is there for later ones, and entries showing an empty
 * section must stand before those that fill it. Workspace::open has to come before root, and root
 * before any use of hostedDb.
 */
#include "tools/gallery/screen_gallery.h"

#include "src/app/brisko_app.h"
#include "src/features/settings/screens/settings_page.h"
#include "src/app/routes/app_route.h"
#include "src/app/routes/auth_gate.h"
#include "src/app/service_tree.h"
#include "src/app/shell/app_shell.h"
#include "src/app/shell/phone_shell.h"
#include "src/app/shell/shell_body.h"
#include "src/app/shell/shell_controller.h"
#include "src/app/shell/shell_registry.h"
#include "src/app/shell/shell_scope.h"
#include "src/core/firebase/firebase_services.h"
#include "src/features/accounts/services/project_service.h"
#include "src/widgets/shell/mobile_coming_soon_dialog.h"
#include "src/design/theme/active_theme.h"
#include "src/design/theme/theme_controller.h"
#include "src/app/embedded_cloud_app.h"
#include "src/core/firebase/cloud_app.h"
#include "src/core/firebase/http_functions_platform.h"
#include "src/core/net/safe_url.h"
#include "src/core/platform/app_paths.h"
#include "src/features/accounts/controllers/organisation_controller.h"
#include "src/features/accounts/screens/legal_document_screen.h"
#include "src/features/accounts/services/auth_service.h"
#include "src/design/brisko_button.h"
#include "src/features/agent/screens/chat_view.h"
#include "src/features/agent/services/chat_service.h"
#include "src/features/agent/widgets/composer_controls.h"
#include "src/features/agent/widgets/composer_usage.h"
#include "src/features/integrations/services/integration_service.h"
#include "src/features/integrations/widgets/oauth_connect_dialog.h"
#include "src/features/integrations/widgets/shopify_connect_dialog.h"
#include "src/features/knowledge/controllers/knowledge_controller.h"
#include "src/features/knowledge/screens/knowledge_page.h"
#include "src/features/studio/composer/studio_composer_controller.h"
#include "src/features/studio/library/studio_library.h"
#include "src/features/studio/library/studio_tile_art.h"
#include "tests/features/studio/hosted_studio_runs.h"
#include "src/features/studio/screens/studio_composer_page.h"
#include "src/features/studio/widgets/studio_asset_dialogs.h"
#include "src/features/studio/widgets/studio_model_browser.h"
#include "src/features/studio/widgets/studio_overlay_controls.h"

#include <QLineEdit>
#include "src/features/dashboard/screens/organisation_home_page.h"
#include "tests/features/dashboard/screens/seeded_clients.h"
#include "src/features/campaigns/screens/campaign_manager_bars.h"
#include "src/features/campaigns/screens/campaign_manager_page.h"
#include "src/features/campaigns/screens/create_campaign_wizard.h"
#include "src/features/campaigns/screens/tiktok_identity_dialog.h"
#include "tests/features/campaigns/hosted_campaigns.h"
#include "src/features/reports/screens/report_article.h"
#include "src/features/reports/screens/report_view.h"
#include "src/features/reports/screens/reports_page.h"
#include "tests/features/reports/hosted_reports.h"
#include "tests/features/studio/hosted_studio_runs.h"
#include "tools/seed/seed_conversation.h"
#include "tools/seed/seed_integrations.h"
#include "src/features/agent/widgets/audience_research_panel.h"
#include "src/features/agent/widgets/composer_action_shelf.h"
#include "src/features/agent/widgets/transcript_view.h"
#include "src/features/campaigns/screens/campaign_approvals_rail.h"
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>

#include "cloud/auth.h"
#include "cloud/firestore.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <limits>

namespace screen_gallery {

namespace {

// The workspace as the hosted service writes it: what the program never writes itself (replies,
// campaigns, releases, a connection's state) is staged through it, past the program's rules.
cloud::Firestore *hostedDatabase = nullptr;
// Set by Workspace::open and empty before that. openStudioLibrary builds the folder for the runs'
// files from it, so it must name the same folder that the embedded cloud was opened on.
QString workspaceFolder; // the embedded workspace's folder (its stored files under "files")

// Dereferences the pointer without a check: Workspace::root sets it as its first step, so a call
// is valid only once a root has been asked for. The open functions meet this because they receive
// the app that root made.
cloud::Firestore &hostedDb()
{
    return *hostedDatabase;
}

// Who is signed in when a screen is shown.
enum class Account {
    // Each value but signedOut stands for one account with its own e-mail. Workspace::root
    // registers that account the first time a screen asks for it and signs in again for later
    // screens, so whatever was written under it is kept between them.
    signedOut,
    newcomer, // signed in, in no organisation yet
    member,   // signed in, in one organisation without clients
    client,   // signed in, in one organisation with one client
};

// What the program must be in for a screen to show: the account, the sign-in mode, the
// address inside the shell, and what is opened over the page once it shows.
// What the publisher has announced when a screen is shown.
enum class Release { none, optional, required };

// The table fills this with designated initialisers, which C++ accepts only in the order of
// declaration. A new field therefore belongs where existing rows still compile, and it needs a
// default, since rows name just the fields that differ.
struct Stage {
    Account account = Account::signedOut;
    Release release = Release::none;
    AuthMode authMode = AuthMode::signIn;
    // Handed to BriskoApp::start once the account is signed in. No row of the table sets it, so
    // screens inside the shell are reached by their open function rather than by an address.
    QString location = QStringLiteral("/");
    // Runs once per screen, at the first size and theme whose page came up. The remaining pictures
    // of that screen reuse the state it left, so it must leave something that lasts through a
    // resize and a theme change. A plain function pointer: it can't carry captured values, hence
    // the many small wrappers below.
    void (*open)(BriskoApp &app) = nullptr;
    // Run again before each picture, for what does not outlast a resize (a hover).
    void (*beforeGrab)(BriskoApp &app) = nullptr;
};

void openTerms(BriskoApp &app)
{
    LegalDocumentScreen::open(app.gate()->page(), LegalDocumentKind::Terms);
}

// Declared ahead because the open functions use them while their bodies stand after the table. The
// default arguments belong here and must not be repeated at the definitions.
void settle(int ms = 450);
// A false result means that the step threw or ran past the timeout; the cause is logged in finish
// or runTask. Many callers ignore the result and let the picture show what is there.
template <typename T>
bool finish(QCoro::Task<T> task, int timeoutMs = 30000);
// The workhorse of all the waiting here. It delivers events and deferred deletes while it waits,
// so a widget can appear or go away during a call; conditions that depend on such a widget look it
// up again on each check.
bool waitUntil(const std::function<bool()> &done, int timeoutMs);

// The desktop shell once its projects are there, with the first client selected.
ShellBody *selectFirstClient(BriskoApp &app)
{
    // Gives null when the gate shows something other than the shell, when the shell has no body,
    // or when no project arrives within 15 seconds. Callers test for that and leave the screen as
    // it stands, so the picture is still written.
    auto *appShell = qobject_cast<AppShell *>(app.gate()->page());
    ShellBody *body = appShell ? appShell->body() : nullptr;
    // The null test has to come first: the condition dereferences body. Projects arrive by
    // themselves after the shell is built, which is why an empty list is waited on and not taken
    // as an answer.
    if (!body || !waitUntil([body] { return !body->scope().projects().isEmpty(); }, 15000))
        return nullptr;
    // The first project is the long-named one, because createOrganisation makes it last and the
    // newest is listed first. Openers that write to the first client and those that look up
    // projectName therefore meet at the same client.
    app.services().get<ShellController>().selectProject(body->scope().projects().first().id);
    return body;
}

void openDock(BriskoApp &app)
{
    // The dock is set only after a client was selected. Nothing is waited for afterwards, since
    // renderAll settles before it takes the picture.
    if (selectFirstClient(app))
        app.services().get<ShellController>().setDockTab(DockTab::approvals);
}

void openDockActivity(BriskoApp &app)
{
    if (selectFirstClient(app))
        app.services().get<ShellController>().setDockTab(DockTab::activity);
}

void openPalette(BriskoApp &app)
{
    // Goes through the scope of the body that selectFirstClient returned, so the palette opens
    // over a shell whose projects are already loaded.
    if (ShellBody *body = selectFirstClient(app))
        body->scope().openPalette(false);
}

void showClientRail(BriskoApp &app)
{
    // The result is dropped on purpose: selecting the client is the whole stage, and a failure
    // simply shows the shell without it.
    selectFirstClient(app);
}

void hideClientRail(BriskoApp &app)
{
    if (!selectFirstClient(app))
        return;
    // The section is switched before the rail's state is read, so that the state tested is the one
    // that holds in the campaigns section.
    ShellController &shell = app.services().get<ShellController>();
    shell.goTo(ShellSection::campaigns);
    // toggleClientRail flips the rail, so it is called only when the rail is visible. Without the
    // test, a rail that is already hidden would be opened and the picture would show the opposite
    // of what the entry is for.
    if (shell.clientRailVisible())
        shell.toggleClientRail();
}

void openMobileDialog(BriskoApp &app)
{
    // The organisation comes from the ShellController and not from a project, because the member
    // account that this screen uses has an organisation but no clients.
    MobileComingSoonDialog::open(app.gate()->page(), app.services().get<FirebaseServices>(),
                                 app.services().get<ShellController>().organisationId());
}

void openPhoneClient(BriskoApp &app)
{
    // The phone counterpart of selectFirstClient: the projects are read from the PhoneShell
    // instead of the desktop body. Either cast may give null, and the check before the wait keeps
    // the condition from running on a missing phone shell.
    auto *appShell = qobject_cast<AppShell *>(app.gate()->page());
    auto *phone = appShell ? qobject_cast<PhoneShell *>(appShell->phone()) : nullptr;
    // Client and section go in one call, so the phone moves straight to the client's campaigns
    // without first stopping at another section.
    if (phone && waitUntil([phone] { return !phone->projects().isEmpty(); }, 15000))
        app.services().get<ShellController>().selectProject(phone->projects().first().id, ShellSection::campaigns);
}

// The first client's connections, on the desktop or the phone.
void openConnections(BriskoApp &app)
{
    // Also the first step of openConnectDialog, which then looks for a platform's card on the page
    // this opens.
    if (selectFirstClient(app))
        app.services().get<ShellController>().goTo(ShellSection::connections);
}

void openPhoneConnections(BriskoApp &app)
{
    // Same path as openPhoneClient, ending on the connections section. If the projects don't
    // arrive in time, nothing is selected and the phone stays where it was.
    auto *appShell = qobject_cast<AppShell *>(app.gate()->page());
    auto *phone = appShell ? qobject_cast<PhoneShell *>(appShell->phone()) : nullptr;
    if (phone && waitUntil([phone] { return !phone->projects().isEmpty(); }, 15000))
        app.services().get<ShellController>().selectProject(phone->projects().first().id, ShellSection::connections);
}

// The settings screen on one group; "search" types a query no label holds into the rail.
void openSettings(BriskoApp &app, const QString &slug)
{
    // The section is opened first and the group chosen second. The slug is passed on as it is, so
    // a wrapper below must use a slug that the settings section knows.
    ShellController &shell = app.services().get<ShellController>();
    shell.goTo(ShellSection::settings);
    shell.selectSettingsGroup(slug);
}
void openSettingsAccount(BriskoApp &app) { openSettings(app, QStringLiteral("account")); }
void openSettingsGeneral(BriskoApp &app) { openSettings(app, QStringLiteral("organisation")); }
void openSettingsMembers(BriskoApp &app) { openSettings(app, QStringLiteral("members")); }
void openSettingsPrivacy(BriskoApp &app) { openSettings(app, QStringLiteral("privacy")); }
void openSettingsAppearance(BriskoApp &app) { openSettings(app, QStringLiteral("appearance")); }
void openSettingsKeyboard(BriskoApp &app) { openSettings(app, QStringLiteral("keyboard")); }
void openSettingsAiProvider(BriskoApp &app) { openSettings(app, QStringLiteral("ai-provider")); }
void openSettingsHelp(BriskoApp &app) { openSettings(app, QStringLiteral("help")); }
// The chrome bar's Feedback entry, over the organisation page.
void openFeedback(BriskoApp &app)
{
    // The opener comes from the registry and may be unset, so it is tested before the call. The
    // dialog is placed over the gate's current page.
    if (const auto &open = app.registry().feedbackOpener())
        open(app.gate()->page());
}
void openSettingsNoMatch(BriskoApp &app)
{
    // A valid group is opened first so that the page has ordinary content beside the rail. The
    // query can only be set once the SettingsPage exists, and that is created some time after the
    // section changes, hence the wait between the two steps.
    openSettings(app, QStringLiteral("keyboard"));
    if (waitUntil([&app] { return app.findChild<SettingsPage *>() != nullptr; }, 15000))
        app.findChild<SettingsPage *>()->setRailQuery(QStringLiteral("invoices and billing history"));
}

// Declared here because the screens table takes the addresses of these functions before their
// bodies appear, further down beside the helpers for the connections page.
void openConnectionsWithAccounts(BriskoApp &app);
void openMetaDialog(BriskoApp &app);
void openShopifyDialog(BriskoApp &app);

// The first client's page of a section, once it shows.
template <typename Page>
Page *openClientSection(BriskoApp &app, ShellSection section)
{
    // Works for a page class whose section is reached through selectProject. The result is null
    // when no client could be selected or no such page was found.
    ShellBody *body = selectFirstClient(app);
    if (!body)
        return nullptr;
    // The client is already selected at this point. It is named again because selectProject takes
    // the section along with it.
    app.services().get<ShellController>().selectProject(body->scope().projects().first().id, section);
    Page *page = nullptr;
    // The page is looked up on each check, since the section builds it after the switch. Being
    // visible is part of the condition: a page that exists but is still hidden isn't ready to be
    // driven. When time runs out, the caller gets the result of the last look-up.
    waitUntil([&] {
        page = app.findChild<Page *>();
        return page && page->isVisible();
    }, 15000);
    return page;
}

KnowledgePage *openKnowledge(BriskoApp &app)
{
    return openClientSection<KnowledgePage>(app, ShellSection::knowledge);
}

void openKnowledgePage(BriskoApp &app)
{
    openKnowledge(app);
}

// Declared here because the body uses finish and requireResult with the definitions they have
// further down.
bool seedKnowledge(BriskoApp &app, const QString &projectId);

// Accepted cards in every area but one, written as a member would: a client brief, two
// constraints and a long card by hand.
void openFilledKnowledge(BriskoApp &app)
{
    // The cards are written through the program's own controller while the first client is
    // selected, and the page is opened afterwards. There is no guard against a second run: a
    // second entry using this function would send the same cards again.
    if (ShellBody *body = selectFirstClient(app)) {
        // A failed write is only logged. The page still opens, so the picture shows how far the
        // writing got.
        if (!seedKnowledge(app, body->scope().projects().first().id))
            qWarning().noquote() << "gallery: the knowledge cards could not be written";
    }
    openKnowledge(app);
}

void openCardEditor(BriskoApp &app)
{
    // Works on whatever cards the client has by then. In a full run the "knowledge" entry has
    // already written some; rendered alone, this entry shows the editor over an empty page.
    if (KnowledgePage *page = openKnowledge(app))
        page->add();
}

void openClientBrief(BriskoApp &app)
{
    // This opener and the two after it differ only in the action passed to runBootstrap, and they
    // do nothing when the knowledge page did not come up.
    if (KnowledgePage *page = openKnowledge(app))
        page->runBootstrap(KnowledgeBootstrapAction::clientBrief);
}

void openPromoCalendar(BriskoApp &app)
{
    if (KnowledgePage *page = openKnowledge(app))
        page->runBootstrap(KnowledgeBootstrapAction::promo);
}

void openWebsiteImport(BriskoApp &app)
{
    if (KnowledgePage *page = openKnowledge(app))
        page->runBootstrap(KnowledgeBootstrapAction::website);
}

// The first client's chat in the session section; with `seeded` a conversation with a long
// reply holding a table, a finished step list and a running turn.
// The chat screen the user sees (the dock keeps a hidden one of its own).
ChatView *shownChat(BriskoApp &app)
{
    // Returns the first visible view, or null when none is shown. The answer depends on the
    // moment, so waiting code calls this again on each check instead of keeping an early pointer.
    for (ChatView *view : app.findChildren<ChatView *>()) {
        if (view->isVisible())
            return view;
    }
    return nullptr;
}

// Selects the client of that name; null when the shell or the client is not there.
ShellBody *selectClient(BriskoApp &app, const QString &name, QString *projectId)
{
    // Waits until a client of this name is listed and hands its id out through projectId. The
    // shell is left on whatever it shows; the callers pass the id to selectProject or to a session
    // themselves.
    auto *appShell = qobject_cast<AppShell *>(app.gate()->page());
    ShellBody *body = appShell ? appShell->body() : nullptr;
    // The condition and the search are one: it writes the id as soon as the name turns up, so no
    // second pass over the list is needed. It dereferences body and may run only after the null
    // test below.
    const auto find = [body, &name, projectId] {
        for (const Project &project : body->scope().projects()) {
            if (project.name == name) {
                *projectId = project.id;
                return true;
            }
        }
        return false;
    };
    if (!body || !waitUntil(find, 15000))
        return nullptr;
    return body;
}

// The constant is defined after the table with the other long names. The extern declaration lets
// the functions here name it, and they read it only when they run, after the constants have been
// initialised.
extern const QString projectName;

// The chat section of a client: with `seeded`, the long-named client with a conversation (a long
// reply holding a table, a finished step list and a running turn); else a new client without
// chats. `inDock` opens the seeded chat in the agent dock instead ("Open in side panel").
void openChat(BriskoApp &app, bool seeded, bool inDock = false)
{
    // Flow: find the client, select it, then either open the stored chat, write it and open it, or
    // go to the session section with no chat. Whichever branch ran, the last step waits for a
    // visible chat view. If the client isn't found the function returns with the shell unchanged.
    QString projectId;
    if (!selectClient(app, seeded ? projectName : QStringLiteral("Northwind"), &projectId))
        return;
    ShellController &shell = app.services().get<ShellController>();
    shell.selectProject(projectId);
    // The workspace outlives each screen's root: the conversation is written once.
    static QString seededChat;
    // From the second seeded screen on, only the stored id is opened. The id stays valid because
    // all roots share one workspace, and because the seeded screens use the same account and
    // client.
    if (seeded && !seededChat.isEmpty()) {
        if (inDock)
            shell.openSessionInDock(seededChat, projectId);
        else
            shell.openSession(seededChat, projectId);
    } else if (seeded) {
        // Let the rail's and the dock's first chat lists arrive before the chat is written.
        waitUntil([] { return false; }, 600);
        // The document reference, with its id, is made before anything is written, so the id can
        // be remembered and used as the parent of the messages. Writing goes through the hosted
        // database because the assistant's replies are something the program itself doesn't write.
        const cloud::DocumentReference chat = hostedDb().collection(QStringLiteral("projects")).doc(projectId).collection(QStringLiteral("chats")).doc();
        seededChat = chat.id();
        chat.setNow({{"title", "Spend review for Featherstonehaugh & Worthington"},
                     {"createdAt", cloud::FieldValue::serverTimestamp()}});
        // Adds a server timestamp to a copy of the fields and returns the reference, so that a
        // reply's events can be stored beneath it. Messages are written one after another in the
        // order of the conversation, and each gets its stamp in turn.
        const auto message = [&](const QVariantMap &data) {
            QVariantMap m = data;
            m.insert("timestamp", cloud::FieldValue::serverTimestamp());
            const cloud::DocumentReference ref = chat.collection(QStringLiteral("messages")).doc();
            ref.setNow(m);
            return ref;
        };
        message({{"role", "user"}, {"status", "complete"},
                 {"content", "How did spend and ROAS move across Meta and Google last week, and where should we shift budget?"}});
        // The text deliberately mixes headings, bold, inline code, an aligned table, both kinds of
        // list and a rule, so one reply exercises the whole range of the transcript's formatting.
        // The token counts and the duration give the reply figures of its own.
        const cloud::DocumentReference reply = message(
            {{"role", "assistant"}, {"status", "complete"},
             {"content", "## Spend last week\nSpend rose **12%** week over week, almost all of it on `Meta` prospecting.\n\n"
                         "| Platform | Spend | ROAS | Change |\n|:---|---:|---:|:---:|\n"
                         "| Meta Ads | $12,480 | 3.1 | +18% |\n| Google Ads | $6,210 | 2.4 | -4% |\n| TikTok Ads | $1,050 | 1.2 | +2% |\n\n"
                         "### What I would do\n- Move $1,500 from TikTok to Meta carousel ads\n- Keep Google search budgets as they are\n"
                         "1. Pause the two ad sets with a CPA above $60\n2. Re-test studio shots for retargeting only\n---\n"
                         "Ask me to draft the budget change and I will queue it for your approval."},
             {"inputTokens", 18230}, {"outputTokens", 912}, {"durationMs", 12345}});
        // Three finished steps beneath the reply. The sequence runs from 1, and the detail line
        // grows with it: i = 0 gives "12 rows", i = 1 gives "24 rows" and i = 2 gives "36 rows".
        for (int i = 0; i < 3; ++i) {
            reply.collection("events").addNow({{"label", QStringList{"Reading Meta campaigns", "Reading Meta ad sets", "Comparing weeks"}.at(i)},
                                               {"status", "ok"}, {"seq", i + 1}, {"platform", "meta"},
                                               {"detail", QVariantList{QString("%1 rows").arg(12 * (i + 1))}},
                                               {"durationMs", 1200}});
        }
        message({{"role", "user"}, {"status", "complete"}, {"content", "Draft it."}});
        // The turn still in progress: content is empty while liveText and liveUsage hold what has
        // come in so far. Nothing completes it later, so the chat looks the same in every picture
        // taken from it.
        const cloud::DocumentReference running = message(
            {{"role", "assistant"}, {"status", "running"}, {"content", ""},
             {"liveText", "Drafting a budget change for **Meta prospecting**"},
             {"liveUsage", QVariantMap{{"inputTokens", 4200}, {"outputTokens", 310}}}});
        // A single step in the running state, in contrast to the three finished ones above.
        running.collection("events").addNow({{"label", "Drafting the budget change"}, {"status", "running"}, {"seq", 1},
                                             {"platform", "meta"}});
        if (inDock)
            shell.openSessionInDock(chat.id(), projectId);
        else
            shell.openSession(chat.id(), projectId);
    } else {
        shell.selectProject(projectId, ShellSection::session);
    }
    // The seeded chat is ready at exactly four messages: question, reply, second question and
    // running turn. Adding a message to the conversation means changing this number, or each
    // seeded screen waits out the full 15 seconds. Without seeding, any visible chat view will do.
    waitUntil([&app, seeded] {
        const ChatView *view = shownChat(app);
        return view && (!seeded || view->messages().size() == 4);
    }, 15000);
}

// Shows a client that was created without chats. openChatRefusal makes a chat for that same
// client, so this entry has to stay before that one in the table.
void openChatEmpty(BriskoApp &app) { openChat(app, false); }

// The long-named client's conversation with proposals: the action cards and receipts of its
// newest reply, the research card above the composer and changes waiting in the queue. Written
// once; `inDock` opens the dock's Approvals tab instead.
QString seededConversation(BriskoApp &app, const QString &projectId)
{
    // Kept for the whole run, like the chat in openChat, so the chat entry and the dock and phone
    // entries show one and the same conversation.
    static QString chatId;
    if (chatId.isEmpty()) {
        // Plain waiting with a condition that can't hold: the lists already on screen get 600 ms
        // to load before the new conversation is written.
        waitUntil([] { return false; }, 600);
        chatId = seedConversation(hostedDb(), projectId).chatId; // as the hosted agent writes it, past the client rules
    }
    return chatId;
}

void openProposals(BriskoApp &app, bool inDock)
{
    QString projectId;
    // The client is looked up by name rather than taken as the first, so the conversation lands at
    // the long-named client however the list is ordered.
    if (!selectClient(app, projectName, &projectId))
        return;
    ShellController &shell = app.services().get<ShellController>();
    shell.selectProject(projectId);
    // Called for the dock as well, although the chat isn't opened there: the changes listed in the
    // dock come from this conversation.
    const QString seededChat = seededConversation(app, projectId);
    if (inDock) {
        shell.setDockTab(DockTab::approvals);
        // Ready when the visible rail lists exactly four waiting changes. The number follows from
        // what seedConversation writes and must change along with it.
        waitUntil([&app] {
            const CampaignApprovalsRail *rail = app.findChild<CampaignApprovalsRail *>();
            return rail && rail->isVisible() && rail->shownIds().size() == 4;
        }, 15000);
        return;
    }
    shell.openSession(seededChat, projectId);
    // Needs all eight messages of the seeded conversation and at least one card on the composer's
    // shelf. The cards are tested separately because openApplyDialog takes the first card's key
    // straight after this wait.
    waitUntil([&app] {
        const ChatView *view = shownChat(app);
        return view && view->messages().size() == 8 && !view->shelf()->cardKeys().isEmpty();
    }, 15000);
}
void openProposalsChat(BriskoApp &app) { openProposals(app, false); }
void openProposalsDock(BriskoApp &app) { openProposals(app, true); }

// Scrolled up to the conversation's start: the pill counts the waiting proposals.
void scrollProposalsUp(BriskoApp &app)
{
    // Runs before each picture, because a resize lays the transcript out anew and may move it.
    // Value 0 is the top of the scroll range; the pill gets up to 3 seconds to show.
    if (ChatView *view = shownChat(app)) {
        view->transcript()->verticalScrollBar()->setValue(0);
        waitUntil([view] { return view->shelf()->isPillShown(); }, 3000);
    }
}

// The research card's "New campaign" dialog.
void openApplyDialog(BriskoApp &app)
{
    openProposals(app, false);
    ChatView *view = shownChat(app);
    // Guards the call to first() below, which needs a list that isn't empty. openProposals may
    // have timed out without any card.
    if (!view || view->shelf()->cardKeys().isEmpty())
        return;
    // The panel is looked up by the key of the first card. When that key has no panel, nothing is
    // started and the picture shows the chat alone.
    if (AudienceResearchPanel *panel = view->shelf()->panel(view->shelf()->cardKeys().first()))
        panel->start(QStringLiteral("createCampaign"));
}

void openPhoneApprovals(BriskoApp &app)
{
    // The phone has its own project list, so selectClient, which reads the desktop body, isn't
    // used. The condition searches by name and stores the id in projectId, which doubles as the
    // sign that the client was found.
    auto *appShell = qobject_cast<AppShell *>(app.gate()->page());
    auto *phone = appShell ? qobject_cast<PhoneShell *>(appShell->phone()) : nullptr;
    QString projectId;
    if (!phone || !waitUntil([phone, &projectId] {
            for (const Project &p : phone->projects()) {
                if (p.name == projectName)
                    projectId = p.id;
            }
            return !projectId.isEmpty();
        }, 15000))
        return;
    // The conversation must exist before the home section is shown, as its rail lists the changes
    // that come with it. Any listed change ends the wait here, unlike the dock's wait for exactly
    // four.
    seededConversation(app, projectId);
    app.services().get<ShellController>().selectProject(projectId, ShellSection::home);
    waitUntil([&app] {
        const CampaignApprovalsRail *rail = app.findChild<CampaignApprovalsRail *>();
        return rail && rail->isVisible() && !rail->shownIds().isEmpty();
    }, 15000);
}
// A new client's first prompt on the embedded workspace: the chat is made, the prompt written,
// and the local server's refusal of the agent shows as a sentence.
void openChatRefusal(BriskoApp &app)
{
    // Starts from the empty chat of the client without chats, so that sending the prompt has to
    // create the chat first.
    openChat(app, false);
    ChatView *view = shownChat(app);
    if (!view)
        return;
    view->composer()->setText(QStringLiteral("How did spend on Meta move last week?"));
    view->send();
    // Two waits in this order: first the refusal has to appear as an error text, then the list has
    // to hold one message. That one is the prompt, since a refused agent adds no reply.
    waitUntil([view] { return !view->errorText().isEmpty(); }, 15000);
    waitUntil([view] { return view->messages().size() == 1; }, 5000);
}

void openChatReply(BriskoApp &app) { openChat(app, true); }
void openChatDock(BriskoApp &app) { openChat(app, true, true); }

// The composer's usage button with its popover open, once the local summary has arrived.
void openUsagePopover(BriskoApp &app, bool inDock)
{
    // The button is searched inside the visible chat view and not in the whole app, because the
    // shell and the dock can each hold a chat view with a composer of its own.
    openChat(app, true, inDock);
    ChatView *view = shownChat(app);
    auto *usage = view ? view->findChild<ComposerUsageButton *>() : nullptr;
    // Without a summary the button has no figures to show, so the popover isn't opened at all when
    // none arrives within 10 seconds.
    if (!usage || !waitUntil([usage] { return usage->summary().has_value(); }, 10000))
        return;
    settle(); // the button takes its place in the row once it has numbers to show
    usage->toggle();
}
void openChatUsage(BriskoApp &app) { openUsagePopover(app, false); }
void openChatDockUsage(BriskoApp &app) { openUsagePopover(app, true); }

// The usage button's hover card, once the local summary has arrived.
void openUsageHoverChat(BriskoApp &app)
{
    // Prepares the chat and waits for the figures only. The hover itself is left to
    // hoverUsageButton, which runs again before each picture.
    openChat(app, true);
    ChatView *view = shownChat(app);
    auto *usage = view ? view->findChild<ComposerUsageButton *>() : nullptr;
    if (usage)
        waitUntil([usage] { return usage->summary().has_value(); }, 10000);
}
// The pointer enters the button (again: the card stays where it opened when the window resizes).
void hoverUsageButton(BriskoApp &app)
{
    ChatView *view = shownChat(app);
    auto *usage = view ? view->findChild<ComposerUsageButton *>() : nullptr;
    if (!usage || !usage->summary())
        return;
    // The events are sent to the button directly because the real pointer is parked outside every
    // window. Leave comes first so that the card from the previous picture is dropped; Enter then
    // opens it at the button's present place. sendEvent delivers before it returns, so an event on
    // the stack is enough.
    for (QEvent::Type type : {QEvent::Leave, QEvent::Enter}) {
        QEvent event(type);
        QCoreApplication::sendEvent(usage->button(), &event);
    }
    waitUntil([usage] { return usage->hoverCard()->isVisible(); }, 5000);
}

// The long-named client's chat in the phone's Session tab.
void openPhoneChat(BriskoApp &app)
{
    // Opens the session section without writing anything and then waits for any visible chat view.
    // In a full run the client already has the seeded chat from the earlier entries; alone, it has
    // the chats made by createOrganisation.
    auto *appShell = qobject_cast<AppShell *>(app.gate()->page());
    auto *phone = appShell ? qobject_cast<PhoneShell *>(appShell->phone()) : nullptr;
    if (!phone || !waitUntil([phone] { return !phone->projects().isEmpty(); }, 15000))
        return;
    for (const Project &project : phone->projects()) {
        if (project.name == projectName)
            app.services().get<ShellController>().selectProject(project.id, ShellSection::session);
    }
    waitUntil([&app] { return shownChat(app) != nullptr; }, 15000);
}

void openModelMenu(BriskoApp &app)
{
    // The chat is opened with its conversation so that the menu is seen over real content. The
    // menu is toggled once, from the closed state of a new root.
    openChat(app, true);
    if (ChatView *view = shownChat(app))
        view->composer()->toggleModelMenu();
}

// The account menu of the long-named client with linked accounts of three platforms.
void openAccountMenu(BriskoApp &app)
{
    QString projectId;
    if (!selectClient(app, projectName, &projectId))
        return;
    // Linking goes through the program's own service under the signed-in user's id, as if the user
    // had connected the accounts. Two accounts are Meta's and one each belongs to Google and
    // Shopify.
    IntegrationService &integrations = app.services().get<IntegrationService>();
    const QString uid = integrations.currentUserId();
    static bool linked = false;
    // std::exchange returns the old value while storing true: the first call reads false and links
    // the accounts, each later call reads true and skips them. The links stay in the workspace, so
    // once per run is enough.
    if (!std::exchange(linked, true)) {
        finish(integrations.linkAccount(projectId, AdPlatform::meta, QStringLiteral("act_1048576001"),
                                        QStringLiteral("Featherstonehaugh — Spring Collection Prospecting (EU & UK)"), uid));
        finish(integrations.linkAccount(projectId, AdPlatform::meta, QStringLiteral("act_1048576002"), QStringLiteral("Outlet"), uid));
        finish(integrations.linkAccount(projectId, AdPlatform::google, QStringLiteral("123-456-7890"), QStringLiteral("Search — Brand"), uid));
        finish(integrations.linkAccount(projectId, AdPlatform::shopify, QStringLiteral("featherstonehaugh.myshopify.com"),
                                        QStringLiteral("Featherstonehaugh Store"), uid));
    }
    openChat(app, true);
    ChatView *view = shownChat(app);
    if (!view)
        return;
    // Gives the composer time to take in the linked accounts and come to rest before the menu
    // opens on it.
    settle();
    view->composer()->toggleAccountMenu();
}

StudioComposerPage *openStudio(BriskoApp &app)
{
    // Shared start of the studio openers. A null result means that the page wasn't found, and they
    // all test for it.
    return openClientSection<StudioComposerPage>(app, ShellSection::studio);
}

void openStudioPage(BriskoApp &app)
{
    openStudio(app);
}

// The studio's library of the client: empty, or with 120 runs of every kind and state written as
// the hosted generation writes them (once per workspace). Waits for the cards' pictures.
StudioLibrary *openStudioLibrary(BriskoApp &app, bool seeded)
{
    // Steps: select the client, write the runs if asked, open the studio, switch to the library,
    // wait for the runs and then for their pictures. The seeding stands before the page is opened,
    // so the library's first load already finds the runs.
    ShellBody *body = selectFirstClient(app);
    if (!body)
        return nullptr;
    // A copy and not a reference: the event loop runs in the waits below, and the shell may
    // replace its list of projects meanwhile.
    const Project project = body->scope().projects().first();
    cloud::Firestore &db = hostedDb();
    // The guard asks whether the workspace holds any studio run at all. writeStudioRunsOnce looks
    // at the same collection, so whichever of the two comes first fills it and the other leaves it
    // alone.
    if (seeded && db.collection(QStringLiteral("studio_jobs")).getNow().docs().isEmpty()) {
        QFile clip(QStringLiteral(":/studio/vertical_clip.mp4"));
        // When the bundled clip can't be opened, empty bytes are passed on and the runs are still
        // written.
        const QByteArray clipBytes = clip.open(QIODevice::ReadOnly) ? clip.readAll() : QByteArray();
        hosted_studio::writeLibraryRuns(db, QDir(workspaceFolder).filePath(QStringLiteral("files")), QStringLiteral("http://127.0.0.1:1"),
                                        project.organisationId, project.id, 120, QDateTime::currentDateTime(), clipBytes);
    }
    StudioComposerPage *page = openStudio(app);
    if (!page)
        return nullptr;
    page->controller().showLibrary();
    StudioLibrary *library = nullptr;
    // has_value tells "loaded" from "not loaded yet". Testing for runs instead would make the
    // empty library wait out the whole 15 seconds, because a loaded but empty list is a valid
    // answer there.
    waitUntil([&] {
        library = page->findChild<StudioLibrary *>();
        return library && library->state().runs().has_value();
    }, 15000);
    if (library) {
        // Cards ask for their pictures as they paint. Without this pause the count of pending
        // pictures could still be 0 simply because nothing had been asked for, and the next wait
        // would end too early.
        settle();
        waitUntil([library] { return library->art().pending() == 0; }, 15000);
    }
    return library;
}

void openEmptyLibrary(BriskoApp &app) { openStudioLibrary(app, false); }
void openSeededLibrary(BriskoApp &app) { openStudioLibrary(app, true); }

// The first card of a run that is used in ads and has a finished variant.
int usedCardRow(StudioLibrary &library)
{
    // Rows are tried from the top, and the result is -1 when none fits. runAt is tested for null
    // before the run is read.
    for (int row = 0; row < library.model().rowCount(); ++row)
        if (const StudioJob *run = library.model().runAt(row); run && run->cover() && !run->usedPlatforms().isEmpty())
            return row;
    return -1;
}

void hoverUsedCard(BriskoApp &app)
{
    // As a beforeGrab step it finds the card anew for each picture: after a resize the grid has
    // other columns, so the earlier scroll position and hover no longer fit. The row is brought
    // into view before it is hovered.
    if (StudioLibrary *library = app.findChild<StudioLibrary *>()) {
        const int row = usedCardRow(*library);
        library->grid()->scrollToRow(row);
        library->grid()->hoverRow(row);
        // The cards scrolled into view ask for their pictures as they paint: shown once they are in.
        settle();
        waitUntil([library] { return library->art().pending() == 0; }, 15000);
    }
}

void openLibraryMenu(BriskoApp &app)
{
    // The card is scrolled to and hovered before the menu opens, and hoverUsedCard has by then
    // waited for the pictures of the cards it brought into view.
    if (!openStudioLibrary(app, true))
        return;
    hoverUsedCard(app);
    if (StudioLibrary *library = app.findChild<StudioLibrary *>())
        library->grid()->setMenuOpen(true);
}

// Selection mode with a finished, a failed and another finished run picked.
void openLibrarySelection(BriskoApp &app)
{
    StudioLibrary *library = openStudioLibrary(app, true);
    if (!library)
        return;
    // Selecting is switched on before the first pick. The loop then walks the runs in the order
    // shown and stops picking at two finished runs and one failed, so three cards are marked when
    // the library holds enough of both.
    library->state().setSelecting(true);
    int finished = 0;
    bool failed = false;
    for (const StudioJob &run : library->state().shown()) {
        if (run.cover() && finished < 2) {
            library->state().togglePick(run);
            ++finished;
        } else if (run.status == QLatin1String("failed") && !failed) {
            library->state().togglePick(run);
            failed = true;
        }
    }
}

void openLibraryDelete(BriskoApp &app)
{
    // Builds on the three picks of openLibrarySelection; deletePicked acts on those and needs no
    // arguments.
    openLibrarySelection(app);
    if (StudioLibrary *library = app.findChild<StudioLibrary *>())
        library->deletePicked();
}

void openLibraryNothing(BriskoApp &app)
{
    // The search text matches none of the written prompts, so the library has runs but shows none.
    // That is a different state from the empty library, which has no runs at all.
    if (StudioLibrary *library = openStudioLibrary(app, true))
        library->searchField()->setText(QStringLiteral("a prompt nobody wrote"));
}

void openStudioJobs(BriskoApp &app)
{
    // The popover is opened through the controller, so this needs no button to be found or
    // clicked.
    if (StudioComposerPage *page = openStudio(app))
        page->controller().setPopover(StudioPopover::jobs);
}

// The side panels in video with the brand context and the text overlay on, a long prompt typed.
void openStudioPanels(BriskoApp &app)
{
    StudioComposerPage *page = openStudio(app);
    if (!page)
        return;
    StudioComposerController &c = page->controller();
    c.setMode(StudioMode::video);
    c.setPrompt(QStringLiteral("A frosted glass jar of night cream on a wet slate ledge at dawn, soft rim light, "
                               "condensation beads, a eucalyptus sprig out of focus behind it"));
    // The lambda gets the controller itself and sets the four fields in one update, so the page
    // moves from the old state to the new one in a single step. The negative prompt needs
    // showNegative along with its text.
    c.update([](StudioComposerController &s) {
        s.brandOn = true;
        s.copyOn = true;
        s.showNegative = true;
        s.negativePrompt = QStringLiteral("text in image, extra products");
    });
}

// The brief column scrolled down to the text overlay's colour buttons.
void scrollToOverlayColours(BriskoApp &app)
{
    // Climbs from the colour button to its nearest scroll area, as the page may hold several. When
    // the button isn't there the loop has nothing to climb and only the pause remains.
    QWidget *colour = app.findChild<QWidget *>(QStringLiteral("studio-colour-text"));
    for (QWidget *w = colour ? colour->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(w)) {
            // The margins are 0 pixels across and 160 up and down, so the rows around the button
            // come into view with it and it doesn't sit at the very edge.
            area->ensureWidgetVisible(colour, 0, 160);
            break;
        }
    settle();
}

void openStudioModels(BriskoApp &app)
{
    if (StudioComposerPage *page = openStudio(app))
        studioBrowseModels(page, page->controller());
}

void openStudioBrandKit(BriskoApp &app)
{
    StudioComposerPage *page = openStudio(app);
    // The backend may be missing, and both the calls and the dialog are built from it, so this is
    // tested before it is dereferenced.
    if (!page || !page->controller().backend())
        return;
    StudioBrandKitDialog *dialog = studioEditBrandKit(page, page->controller(), StudioAssetCalls::of(*page->controller().backend()), {});
    // Three readable colours are added one by one through the hex field, just as typing would do
    // it.
    for (const char *colour : {"2F4A3A", "E8DCC8", "C65D3B"}) {
        dialog->hexField()->setText(QString::fromLatin1(colour));
        dialog->addColour();
    }
    // G isn't a hexadecimal digit, so the last text can't be read as a colour. It is submitted
    // like the others to show the dialog's answer to such input beside the three added colours.
    dialog->hexField()->setText(QStringLiteral("GG0000"));
    dialog->addColour();
}

// Writes 30 finished runs of four drawn pictures into the project, once per workspace.
cloud::Firestore &writeStudioRunsOnce(const ProjectStudioBackend &backend)
{
    // Returned so that a caller can go on reading the runs it has just made sure of. The runs
    // belong to the backend's organisation and project.
    cloud::Firestore &db = hostedDb();
    if (db.collection(QStringLiteral("studio_jobs")).getNow().docs().isEmpty()) {
        // Gives the same folder as workspaceFolder with "files" added: Workspace::open overrides
        // the support folder and puts the workspace into "workspace" beneath it. The two ways of
        // naming it must stay in step, or the pictures would be written where the workspace
        // doesn't look.
        const QString files = QDir(AppPaths::supportDir().path.value_or(QString())).filePath(QStringLiteral("workspace/files"));
        hosted_studio::writeFinishedRuns(db, files, safe_url::workspaceOrigin().toString(), backend.organisationId(), backend.projectId(), 30);
    }
    return db;
}

// The library picker over 30 finished runs of four drawn pictures (written once).
void openStudioLibraryPicker(BriskoApp &app)
{
    // The runs must be written before the picker opens, so that they are there when it loads.
    StudioComposerPage *page = openStudio(app);
    if (!page || !page->controller().backend())
        return;
    const ProjectStudioBackend &backend = *page->controller().backend();
    writeStudioRunsOnce(backend);
    (void)studioPickFromLibrary(page, page->controller(), StudioAssetCalls::of(backend), {}, QStringLiteral("reference"));
}

// The library picker's Uploads, empty on a client that uploaded nothing.
void openStudioLibraryUploads(BriskoApp &app)
{
    openStudioLibraryPicker(app);
    StudioLibraryPicker *picker = nullptr;
    // The picker is searched from the top window, not from the page. The condition stores what it
    // finds, so picker is set whenever the wait succeeds.
    if (waitUntil([&] { return (picker = app.window()->findChild<StudioLibraryPicker *>()) != nullptr; }, 15000))
        picker->showCreatives(false);
}

// The Shopify picker over 48 product photos of two stores, some with long titles; a third store
// has products without photos, so its chip is off and a note names it. The photos are the
// pictures of the seeded runs.
void openStudioShopifyPicker(BriskoApp &app)
{
    StudioComposerPage *page = openStudio(app);
    if (!page || !page->controller().backend())
        return;
    const ProjectStudioBackend &backend = *page->controller().backend();
    cloud::Firestore &db = writeStudioRunsOnce(backend);
    // Collects the addresses of all outputs that aren't videos. The Shopify catalogue made below
    // reuses them, so its photos come from files the workspace already serves.
    QStringList photos;
    const auto runs = db.collection(QStringLiteral("studio_jobs")).getNow(); // kept while its documents are read
    for (const cloud::DocumentSnapshot &run : runs.docs()) {
        for (const QVariant &output : run.data().value(QStringLiteral("outputs")).toList()) {
            const QVariantMap art = output.toMap();
            if (!art.value(QStringLiteral("contentType")).toString().startsWith(QLatin1String("video")))
                photos << art.value(QStringLiteral("url")).toString();
        }
    }
    const QStringList titles{QStringLiteral("Speckled oat stoneware jar"), QStringLiteral("Linen apron"),
                             QStringLiteral("Featherstonehaugh heritage stoneware jar with a hand-thrown lid in speckled oat glaze, large"),
                             QStringLiteral("Walnut serving board"), QStringLiteral("Beeswax candles, set of three"), QStringLiteral("Enamel mug")};
    const QStringList shops{QStringLiteral("featherstonehaugh-and-daughters-homewares.myshopify.com"), QStringLiteral("north-pier.myshopify.com")};
    QVariantList products;
    // Titles repeat every 6 products and stores every 2. Product 7, for example, gets title 1 and
    // store 1, product 8 gets title 2 and store 0. Each store ends up with 24 products and each
    // title with 8. Without photos the loop ends at once, which also keeps the remainder by
    // photos.size() from dividing by zero.
    for (int i = 0; i < 48 && !photos.isEmpty(); ++i)
        products << QVariantMap{{QStringLiteral("title"), titles.at(i % titles.size())},
                                {QStringLiteral("imageUrl"), photos.at(i % photos.size())},
                                {QStringLiteral("shop"), shops.at(i % 2)}};
    // The first store's count equals the 24 products listed for it. The second store's 30 is more
    // than the 24 listed, and the third has a count of 5 with no product in the list, which makes
    // it the store without photos.
    const StudioShopifyCatalog catalog = StudioShopifyCatalog::fromMap(
        {{QStringLiteral("products"), products},
         {QStringLiteral("stores"), QVariantList{QVariantMap{{QStringLiteral("shop"), shops.at(0)}, {QStringLiteral("count"), 24}},
                                                 QVariantMap{{QStringLiteral("shop"), shops.at(1)}, {QStringLiteral("count"), 30}},
                                                 QVariantMap{{QStringLiteral("shop"), QStringLiteral("quiet-corner.myshopify.com")},
                                                             {QStringLiteral("count"), 5}}}}});
    // Takes the backend's calls and replaces only the Shopify one with a fixed answer, so the rest
    // of the picker works as in the program and no hosted service is asked.
    StudioAssetCalls calls = StudioAssetCalls::of(backend);
    calls.shopify = [catalog] {
        // The catalogue is passed as a parameter and not captured. A coroutine copies its
        // parameters into its own frame, while captures stay in the lambda object, which here is a
        // temporary gone at the end of the statement.
        return [](StudioShopifyCatalog answer) -> QCoro::Task<StudioShopifyCatalog> { co_return answer; }(catalog);
    };
    (new StudioShopifyPicker(page->window(), page->controller(), calls, {}, QStringLiteral("reference")))->openOn();
}

// The Shopify picker as a local workspace shows it: the hosted service's refusal.
void openStudioShopifyOffline(BriskoApp &app)
{
    // Differs from the opener above by using the backend's calls unchanged, so the request for
    // products really goes to the service the workspace has.
    if (StudioComposerPage *page = openStudio(app); page && page->controller().backend())
        (void)studioPickShopifyProduct(page, page->controller(), StudioAssetCalls::of(*page->controller().backend()), {},
                                       QStringLiteral("reference"));
}

void openStudioColour(BriskoApp &app)
{
    // Opened directly on the page, with the current colour and two swatches given, so no brand kit
    // has to be stored first.
    if (StudioComposerPage *page = openStudio(app))
        (new StudioColourPicker(page, QStringLiteral("Text colour"), 0xFF2F4A3A, {0xFF2F4A3A, 0xFFE8DCC8}))->openOn();
}

// Declared early for the table, like the connection openers; their shared body needs the names
// defined after the table.
void openAgencyCards(BriskoApp &app);
void openAgencyList(BriskoApp &app);

// The first client's campaign manager, once it shows.
CampaignManagerPage *openCampaigns(BriskoApp &app)
{
    ShellBody *body = selectFirstClient(app);
    if (!body)
        return nullptr;
    app.services().get<ShellController>().goTo(ShellSection::campaigns);
    CampaignManagerPage *page = nullptr;
    // Ends as soon as the page exists. Openers that need rows wait for those separately through
    // the page's controller.
    waitUntil([&app, &page] { return (page = app.findChild<CampaignManagerPage *>()) != nullptr; }, 15000);
    return page;
}

void openEmptyCampaigns(BriskoApp &app)
{
    openCampaigns(app);
}

// 50 campaigns with three ad sets of two ads each (500 rows) over the five platforms, one with a
// long name, and the campaigns' accounts linked, Meta's needing a reconnect. Written once.
CampaignManagerPage *openSeededCampaigns(BriskoApp &app)
{
    ShellBody *body = selectFirstClient(app);
    if (!body)
        return nullptr;
    const QString projectId = body->scope().projects().first().id;
    cloud::Firestore &db = hostedDb();
    // The guard looks at this client's own campaigns, so sample data is written once per run
    // however many entries ask for it. Seeding comes before the page is opened, and the page then
    // loads with the rows in place.
    if (db.collection(QStringLiteral("projects/%1/campaigns").arg(projectId)).getNow().docs().isEmpty()) {
        HostedCampaigns hosted(db, projectId);
        // 49 sample campaigns and the long-named one written after them make the 50 rows that the
        // inspector and drill openers wait for. Fewer here would leave those two waiting until
        // their time-out.
        hosted.syncSample(49, 3, 2);
        HostedCampaigns::Campaign longest;
        longest.platform = QStringLiteral("google");
        // openCampaignInspector finds the campaign again by this id, so the two must be changed
        // together.
        longest.externalId = QStringLiteral("777000111");
        longest.name = QStringLiteral("Featherstonehaugh & Worthington — Spring Collection Prospecting, Pacific Northwest (EU & UK lookalikes)");
        longest.accountId = QStringLiteral("123-456-7890");
        longest.budgetAmount = 1200;
        longest.budgetType = QStringLiteral("lifetime");
        longest.metrics = {.spend = 18234.5, .impressions = 2345678, .clicks = 45678, .conversions = 912};
        // One ad set without ads is enough for this campaign, which is there for its long name and
        // large figures.
        HostedCampaigns::AdSet broad;
        broad.externalId = QStringLiteral("777000111001");
        broad.name = QStringLiteral("Prospecting — broad");
        broad.budgetAmount = 80;
        longest.adSets = {broad};
        hosted.sync(longest);
        seedIntegrations(db, projectId, app.services().get<IntegrationService>().currentUserId(), AdPlatform::meta);
    }
    return openCampaigns(app);
}

void openCampaignsPage(BriskoApp &app)
{
    openSeededCampaigns(app);
}

// The long-named Google campaign open in the inspector, three rows selected for the bulk bar.
void openCampaignInspector(BriskoApp &app)
{
    CampaignManagerPage *page = openSeededCampaigns(app);
    if (!page)
        return;
    CampaignManagerController &c = page->controller();
    // Rows load after the page is shown. All 50 are waited for, as the long-named campaign can be
    // anywhere among them.
    waitUntil([&c] { return c.view().rows.size() >= 50; }, 15000);
    // Taken as a copy so that the loop and the selection work on one and the same list, whatever
    // openRow does to the controller's view.
    const CampaignRowList rows = c.view().rows;
    for (const CampaignEntityRow &row : rows) {
        if (row.apiId == QLatin1String("777000111"))
            c.openRow(row);
    }
    // Picks by row id, from the first three rows of the copy. It comes after openRow so that the
    // bulk bar and the open inspector are seen together.
    c.setSelection({rows.at(0).id, rows.at(1).id, rows.at(2).id});
}

// A Meta campaign's ad sets: the drill's crumb and the stale rows.
void openDrilledCampaign(BriskoApp &app)
{
    CampaignManagerPage *page = openSeededCampaigns(app);
    if (!page)
        return;
    CampaignManagerController &c = page->controller();
    // Ad sets are counted as well as campaigns: a drill before they have loaded would show an
    // empty level.
    waitUntil([&c] { return c.view().rows.size() >= 50 && c.view().levelCount(CampaignEntityLevel::adSets) > 0; }, 15000);
    for (const CampaignEntityRow &row : c.view().rows) {
        if (row.platform == AdPlatform::meta) {
            // The loop is left right after the drill. It walks the view that the drill acts on, so
            // no further row may be read from it.
            c.drill(row);
            break;
        }
    }
}

// The create-campaign sheet over the seeded campaign manager, opened by "New campaign", on a
// platform and an editor; twenty ad sets and a long name show how the rail and header cope.
CreateCampaignWizard *openCreateSheet(BriskoApp &app, AdPlatform platform)
{
    CampaignManagerPage *page = openSeededCampaigns(app);
    // The button is checked along with the page, since the click below needs it.
    if (!page || !page->header()->newCampaignButton())
        return nullptr;
    // Presses the real button so that the sheet comes up by the way the program opens it. The
    // wizard is then looked up by type, as the click returns nothing.
    page->header()->newCampaignButton()->click();
    CreateCampaignWizard *wizard = nullptr;
    waitUntil([&app, &wizard] { return (wizard = app.findChild<CreateCampaignWizard *>()) != nullptr; }, 15000);
    if (!wizard)
        return nullptr;
    wizard->flow().changePlatform(platform);
    // The sheet slides in, and it has arrived once its right edge lies inside the wizard: with a
    // wizard 1280 wide and a sheet 400 wide, x must be 880 or less. After 2 seconds the caller
    // goes on regardless.
    waitUntil([wizard] { return wizard->sheet()->x() + wizard->sheet()->width() <= wizard->width(); }, 2000);
    return wizard;
}

void openCreateAudience(BriskoApp &app)
{
    if (CreateCampaignWizard *w = openCreateSheet(app, AdPlatform::meta)) {
        // A reference into the draft: the interest is written straight into the first ad set and
        // not through the editor's controls.
        AdSetDraft &set = w->flow().draft().adSets[0];
        set.interests = {{{QStringLiteral("id"), QStringLiteral("6003")}, {QStringLiteral("name"), QStringLiteral("Running")},
                          {QStringLiteral("type"), QStringLiteral("interests")}, {QStringLiteral("path"), QStringLiteral("Fitness and wellness")},
                          {QStringLiteral("audienceSizeLower"), 120000000}, {QStringLiteral("audienceSizeUpper"), 150000000}}};
        // Moves to the campaign and then back to the ad set, so that the ad set's editor is
        // entered after the draft was changed behind it.
        w->flow().focusCampaign();
        w->flow().focusAdSet(set.id);
    }
}

void openCreateCampaignEditor(BriskoApp &app)
{
    if (CreateCampaignWizard *w = openCreateSheet(app, AdPlatform::google)) {
        // The name is written into the draft first and the campaign focused afterwards, so the
        // editor opens on the long name.
        w->flow().draft().name = QStringLiteral("Featherstonehaugh & Worthington — Spring Collection Prospecting, Pacific Northwest (EU & UK)");
        w->flow().focusCampaign();
    }
}

void openCreateManyAdSets(BriskoApp &app)
{
    if (CreateCampaignWizard *w = openCreateSheet(app, AdPlatform::tiktok)) {
        // The draft starts with one ad set, so 19 more make the twenty the rail has to cope with.
        for (int i = 0; i < 19; ++i)
            w->flow().addAdSet();
        // The budget is emptied before submitting, so the sheet has to answer an incomplete draft.
        // This shows its messages together with the long rail.
        w->flow().draft().budgetText.clear();
        w->flow().submit();
    }
}

template <AdPlatform P>
void openCreateAd(BriskoApp &app)
{
    // The platform is a template argument because Stage::open is a plain function pointer and
    // can't carry a value; the table names one instance per platform. focusAd is given the id of
    // the ad set that the ad belongs to.
    if (CreateCampaignWizard *w = openCreateSheet(app, P))
        w->flow().focusAd(w->flow().draft().adSets[0].id);
}

// Waits (at most 1.5 s) until no animation runs in the window, so the shot shows where things
// come to rest rather than a frame of their way there.
void waitForAnimations(BriskoApp &app)
{
    waitUntil([&app] {
        // Collected again on each check, so animations that start while waiting count too. With
        // none in the window the condition holds at once. An animation that loops for ever only
        // costs the 1.5 seconds.
        const QList<QAbstractAnimation *> running = app.findChildren<QAbstractAnimation *>();
        return std::none_of(running.begin(), running.end(),
                            [](const QAbstractAnimation *a) { return a->state() == QAbstractAnimation::Running; });
    }, 1500);
}

void openTikTokIdentity(BriskoApp &app)
{
    if (CampaignManagerPage *page = openSeededCampaigns(app)) {
        QList<BusinessCenter> centres{BusinessCenter{QStringLiteral("bc-1"), QStringLiteral("Acme Business Center")},
                                      BusinessCenter{QStringLiteral("bc-2"), QStringLiteral("Outlet")}};
        // The lambda captures nothing and takes the page and the list as parameters, which the
        // coroutine keeps in its own frame while the dialog is open. The page goes in as a
        // QPointer, which turns null should the page be deleted. Nobody waits for the task:
        // awaiting it here would block until the dialog is closed.
        [](QPointer<QWidget> anchor, QList<BusinessCenter> list) -> QCoro::Task<> {
            auto dialog = showEnterTikTokIdentityDialog(anchor, list);
            co_await std::move(dialog);
        }(page, centres);
        // Can be looked up straight away because a QCoro task starts running when it is called, so
        // the coroutine has already got as far as its first suspension.
        if (auto *dialog = app.findChild<TikTokIdentityDialog *>()) {
            // Chooses the identity type and saves with nothing else entered, which brings up the
            // dialog's answer to a form that isn't complete.
            dialog->setType(QStringLiteral("BC_AUTH_TT"));
            dialog->save();
        }
    }
}

// The first client's reports; with `seeded` nine reports of every type and state (one with a
// long title), written once as the hosted service writes them.
ReportsPage *openReports(BriskoApp &app, bool seeded)
{
    ShellBody *body = selectFirstClient(app);
    if (!body)
        return nullptr;
    const QString projectId = body->scope().projects().first().id;
    cloud::Firestore &db = hostedDb(); // the hosted service writes reports, past the program's rules
    // Looks at this client's reports only. With seeded off nothing is written, but reports from an
    // earlier entry still show, so the entries for the empty page must come first in the table.
    if (seeded && db.collection(QStringLiteral("projects/%1/reports").arg(projectId)).getNow().docs().isEmpty()) {
        HostedReports hosted(db);
        const QString uid = app.services().get<IntegrationService>().currentUserId();
        // Nine samples and the long-titled one below give ten reports. The long one is dated 40
        // days back and the samples are made relative to the present time, so dates in the
        // pictures move with the day of the run.
        hosted.seedSample(projectId, uid, 9, QDateTime::currentDateTime());
        HostedReports::Sample longest;
        longest.generatedAt = QDateTime::currentDateTime().addDays(-40);
        longest.title = QStringLiteral("Featherstonehaugh & Worthington — Spring Collection Performance Review, Pacific Northwest");
        hosted.write(projectId, uid, longest);
    }
    ReportsPage *page = openClientSection<ReportsPage>(app, ShellSection::reports);
    // A wide page shows a report beside the list, so there the embedded view has to exist as well;
    // a narrow page is ready with the list alone. Unseeded, there is no report to wait for.
    if (page && seeded)
        waitUntil([page] { return !page->reports().isEmpty() && (!page->isWide() || page->embeddedView()); }, 15000);
    return page;
}

void openEmptyReports(BriskoApp &app) { openReports(app, false); }
void openSeededReports(BriskoApp &app) { openReports(app, true); }

void openGenerateReport(BriskoApp &app)
{
    // Opened without seeding, so the dialog stands over an empty page as long as this entry comes
    // before the seeded ones.
    if (ReportsPage *page = openReports(app, false))
        page->generate();
}

void openNewReportMenu(BriskoApp &app)
{
    if (ReportsPage *page = openReports(app, true))
        page->toggleNewMenu();
}

void openShareReport(BriskoApp &app)
{
    // Acts on the report shown beside the list, so it does nothing when no view is embedded.
    // openEmailReport works in the same way.
    if (ReportsPage *page = openReports(app, true); page && page->embeddedView())
        page->embeddedView()->exportPdf();
}

void openEmailReport(BriskoApp &app)
{
    if (ReportsPage *page = openReports(app, true); page && page->embeddedView())
        page->embeddedView()->emailClient();
}

// The first seeded report (newest first) that `pick` accepts, shown beside the list.
ReportView *showReport(BriskoApp &app, const std::function<bool(const Report &)> &pick)
{
    // Seeds if needed, picks a report, selects it through the ShellController and waits until the
    // page shows it. The result is null when the page is missing or no report is accepted.
    ReportsPage *page = openReports(app, true);
    if (!page)
        return nullptr;
    const auto found = std::find_if(page->reports().cbegin(), page->reports().cend(), pick);
    if (found == page->reports().cend())
        return nullptr;
    // The id is copied before the selection changes, because the event loop runs afterwards and
    // the list that found points into may be reloaded.
    const QString id = found->id;
    app.services().get<ShellController>().selectReport(id);
    ReportView *view = nullptr;
    // The embedded view is fetched on each check, since the page may swap it when another report
    // is selected. The id must match, or the view of the report shown before would pass; the
    // article and the actions show that the content has been built.
    waitUntil([page, id, &view] {
        view = page->embeddedView();
        return view && view->report().id == id && view->findChild<ReportArticle *>() && view->actions();
    }, 15000);
    return view;
}

// Scrolls the shown report until the section named `section` is at the top.
void scrollReportTo(ReportView *view, const char *section)
{
    // A null view is accepted, so the callers can pass the result of showReport straight in.
    if (!view)
        return;
    auto *scroll = view->findChild<QScrollArea *>();
    // Sections are found by their object name, which the callers give as plain text. A name that
    // matches nothing leaves the report unscrolled.
    QWidget *target = view->findChild<QWidget *>(QLatin1String(section));
    if (!scroll || !target || !scroll->widget())
        return;
    // Forces the pending layout now. Until then the section's position may be the old one, and the
    // scroll would stop at the wrong place.
    scroll->widget()->layout()->activate();
    // The position is measured within the scrolled content and kept 12 pixels below the edge: a
    // section at y = 500 gives 488. The scroll bar limits the value to its range, so a section
    // near the end rests lower down.
    scroll->verticalScrollBar()->setValue(target->mapTo(scroll->widget(), QPoint(0, 0)).y() - 12);
}

// Accepts any finished report. It yields the newest because showReport takes the first match in a
// list ordered newest first.
bool newestReady(const Report &r) { return r.status == ReportStatus::ready; }
bool edited(const Report &r) { return r.manuallyEdited; }
bool creativeAudit(const Report &r) { return r.type == ReportType::creativeAudit; }

void openReportClientView(BriskoApp &app)
{
    if (ReportView *view = showReport(app, newestReady))
        view->toggleClientView();
}

void openReportEdit(BriskoApp &app)
{
    // Starts from a report that already carries manual edits, the same one that openReportRestore
    // uses.
    if (ReportView *view = showReport(app, edited))
        view->startEditing();
}

void openReportRestore(BriskoApp &app)
{
    // Emits the view's own signal, as the control in the view would, so the handling behind it
    // runs without the control having to be found.
    if (ReportView *view = showReport(app, edited))
        emit view->restoreRequested();
}

void openReportFailed(BriskoApp &app) { showReport(app, [](const Report &r) { return r.status == ReportStatus::failed; }); }
void openReportActions(BriskoApp &app) { scrollReportTo(showReport(app, newestReady), "report-recommendations"); }
void openReportEntities(BriskoApp &app) { scrollReportTo(showReport(app, newestReady), "report-pacing"); }
void openReportCreatives(BriskoApp &app) { scrollReportTo(showReport(app, creativeAudit), "report-creatives"); }
void openReportPlatforms(BriskoApp &app) { scrollReportTo(showReport(app, creativeAudit), "report-platforms"); }

// Rows are rendered from top to bottom in one workspace, so their order is part of their meaning:
// an entry for an empty section must precede the first one that writes to that section for the
// same account.
struct Screen {
    // Becomes the start of the file name and is what BRISKO_GALLERY_ONLY is matched against, so it
    // has to be unique and fit for a file name.
    const char *name;
    Stage stage;
    // Compared through QObject::inherits, which knows the class name from the meta-object.
    // Renaming a page class means changing the text here as well; the compiler won't notice.
    const char *page; // the class of the gate's page once the screen is up
    bool phone = false; // shown at phone widths instead of the window's sizes
};

// Every screen of the program. A new screen is one more line.
const Screen screens[] = {
    {"login-sign-in", {.authMode = AuthMode::signIn}, "LoginScreen"},
    {"login-sign-up", {.authMode = AuthMode::signUp}, "LoginScreen"},
    {"login-forgot", {.authMode = AuthMode::forgot}, "LoginScreen"},
    {"legal-terms", {.authMode = AuthMode::signUp, .open = openTerms}, "LoginScreen"},
    {"create-organisation", {.account = Account::newcomer}, "CreateOrganisationScreen"},
    {"shell", {.account = Account::member}, "AppShell"},
    {"shell-dock", {.account = Account::client, .open = openDock}, "AppShell"},
    {"shell-dock-activity", {.account = Account::client, .open = openDockActivity}, "AppShell"},
    {"shell-palette", {.account = Account::client, .open = openPalette}, "AppShell"},
    {"shell-client-rail", {.account = Account::client, .open = showClientRail}, "AppShell"},
    {"shell-section-rail", {.account = Account::client, .open = hideClientRail}, "AppShell"},
    {"mobile-coming-soon", {.account = Account::member, .open = openMobileDialog}, "AppShell"},
    {"phone-picker", {.account = Account::client}, "AppShell", true},
    {"phone-client", {.account = Account::client, .open = openPhoneClient}, "AppShell", true},
    {"connections-empty", {.account = Account::client, .open = openConnections}, "AppShell"},
    {"connections-linked", {.account = Account::client, .open = openConnectionsWithAccounts}, "AppShell"},
    {"phone-connections", {.account = Account::client, .open = openPhoneConnections}, "AppShell", true},
    {"update-optional", {.account = Account::member, .release = Release::optional}, "AppShell"},
    {"update-required", {.account = Account::member, .release = Release::required}, "AppShell"},
    {"connect-meta", {.account = Account::client, .open = openMetaDialog}, "AppShell"},
    {"connect-shopify", {.account = Account::client, .open = openShopifyDialog}, "AppShell"},
    {"settings-account", {.account = Account::member, .open = openSettingsAccount}, "AppShell"},
    {"settings-general", {.account = Account::member, .open = openSettingsGeneral}, "AppShell"},
    {"settings-members", {.account = Account::member, .open = openSettingsMembers}, "AppShell"},
    {"settings-privacy", {.account = Account::member, .open = openSettingsPrivacy}, "AppShell"},
    {"settings-appearance", {.account = Account::member, .open = openSettingsAppearance}, "AppShell"},
    {"settings-keyboard", {.account = Account::member, .open = openSettingsKeyboard}, "AppShell"},
    {"settings-no-match", {.account = Account::member, .open = openSettingsNoMatch}, "AppShell"},
    {"settings-ai-provider", {.account = Account::member, .open = openSettingsAiProvider}, "AppShell"},
    {"settings-help", {.account = Account::member, .open = openSettingsHelp}, "AppShell"},
    {"feedback", {.account = Account::member, .open = openFeedback}, "AppShell"},
    // The client has no knowledge until "knowledge" writes some.
    {"knowledge-empty", {.account = Account::client, .open = openKnowledgePage}, "AppShell"},
    {"knowledge-website", {.account = Account::client, .open = openWebsiteImport}, "AppShell"},
    {"knowledge", {.account = Account::client, .open = openFilledKnowledge}, "AppShell"},
    {"knowledge-card-editor", {.account = Account::client, .open = openCardEditor}, "AppShell"},
    {"knowledge-client-brief", {.account = Account::client, .open = openClientBrief}, "AppShell"},
    {"knowledge-promo-calendar", {.account = Account::client, .open = openPromoCalendar}, "AppShell"},
    {"chat-empty", {.account = Account::client, .open = openChatEmpty}, "AppShell"},
    {"chat-refusal", {.account = Account::client, .open = openChatRefusal}, "AppShell"},
    {"chat-reply", {.account = Account::client, .open = openChatReply}, "AppShell"},
    {"chat-dock", {.account = Account::client, .open = openChatDock}, "AppShell"},
    {"chat-dock-usage", {.account = Account::client, .open = openChatDockUsage}, "AppShell"},
    {"chat-usage", {.account = Account::client, .open = openChatUsage}, "AppShell"},
    {"chat-usage-hover", {.account = Account::client, .open = openUsageHoverChat, .beforeGrab = hoverUsageButton}, "AppShell"},
    {"chat-model-menu", {.account = Account::client, .open = openModelMenu}, "AppShell"},
    {"chat-account-menu", {.account = Account::client, .open = openAccountMenu}, "AppShell"},
    {"chat-phone", {.account = Account::client, .open = openPhoneChat}, "AppShell", true},
    {"approvals-chat", {.account = Account::client, .open = openProposalsChat}, "AppShell"},
    {"approvals-chat-pill", {.account = Account::client, .open = openProposalsChat, .beforeGrab = scrollProposalsUp}, "AppShell"},
    {"approvals-apply-dialog", {.account = Account::client, .open = openApplyDialog}, "AppShell"},
    {"approvals-dock", {.account = Account::client, .open = openProposalsDock}, "AppShell"},
    {"approvals-phone", {.account = Account::client, .open = openPhoneApprovals}, "AppShell", true},
    {"studio", {.account = Account::client, .open = openStudioPage}, "AppShell"},
    {"studio-jobs", {.account = Account::client, .open = openStudioJobs}, "AppShell"},
    {"studio-panels", {.account = Account::client, .open = openStudioPanels}, "AppShell"},
    {"studio-panels-overlay", {.account = Account::client, .open = openStudioPanels, .beforeGrab = scrollToOverlayColours}, "AppShell"},
    {"studio-models", {.account = Account::client, .open = openStudioModels}, "AppShell"},
    {"studio-brand-kit", {.account = Account::client, .open = openStudioBrandKit}, "AppShell"},
    {"studio-colour", {.account = Account::client, .open = openStudioColour}, "AppShell"},
    // The library is empty until "studio-library" writes 120 runs.
    {"studio-library-empty", {.account = Account::client, .open = openEmptyLibrary}, "AppShell"},
    {"studio-library", {.account = Account::client, .open = openSeededLibrary}, "AppShell"},
    {"studio-library-hover", {.account = Account::client, .open = openSeededLibrary, .beforeGrab = hoverUsedCard}, "AppShell"},
    {"studio-library-menu", {.account = Account::client, .open = openLibraryMenu}, "AppShell"},
    {"studio-library-select", {.account = Account::client, .open = openLibrarySelection}, "AppShell"},
    {"studio-library-delete", {.account = Account::client, .open = openLibraryDelete}, "AppShell"},
    {"studio-library-nothing", {.account = Account::client, .open = openLibraryNothing}, "AppShell"},
    {"studio-library-picker", {.account = Account::client, .open = openStudioLibraryPicker}, "AppShell"},
    {"studio-library-picker-uploads", {.account = Account::client, .open = openStudioLibraryUploads}, "AppShell"},
    {"studio-shopify-picker", {.account = Account::client, .open = openStudioShopifyPicker}, "AppShell"},
    {"studio-shopify-picker-offline", {.account = Account::client, .open = openStudioShopifyOffline}, "AppShell"},
    // The organisation's page: no client yet, and thirteen clients as cards and as a list.
    {"organisation-empty", {.account = Account::member}, "AppShell"},
    {"organisation-cards", {.account = Account::client, .open = openAgencyCards}, "AppShell"},
    {"organisation-list", {.account = Account::client, .open = openAgencyList}, "AppShell"},

    // The client has no campaigns until "campaigns" writes 500 rows.
    {"campaigns-empty", {.account = Account::client, .open = openEmptyCampaigns}, "AppShell"},
    {"campaigns", {.account = Account::client, .open = openCampaignsPage}, "AppShell"},
    {"campaigns-inspector", {.account = Account::client, .open = openCampaignInspector}, "AppShell"},
    {"campaigns-drilled", {.account = Account::client, .open = openDrilledCampaign}, "AppShell"},
    {"create-campaign-audience", {.account = Account::client, .open = openCreateAudience}, "AppShell"},
    {"create-campaign-editor", {.account = Account::client, .open = openCreateCampaignEditor}, "AppShell"},
    {"create-campaign-many", {.account = Account::client, .open = openCreateManyAdSets}, "AppShell"},
    {"create-campaign-ad-meta", {.account = Account::client, .open = openCreateAd<AdPlatform::meta>}, "AppShell"},
    {"create-campaign-ad-google", {.account = Account::client, .open = openCreateAd<AdPlatform::google>}, "AppShell"},
    {"create-campaign-ad-tiktok", {.account = Account::client, .open = openCreateAd<AdPlatform::tiktok>}, "AppShell"},
    {"create-campaign-ad-pinterest", {.account = Account::client, .open = openCreateAd<AdPlatform::pinterest>}, "AppShell"},
    {"create-campaign-ad-linkedin", {.account = Account::client, .open = openCreateAd<AdPlatform::linkedin>}, "AppShell"},
    {"tiktok-identity", {.account = Account::client, .open = openTikTokIdentity, .beforeGrab = waitForAnimations}, "AppShell"},

    // The client has no reports until "reports" writes ten.
    {"reports-empty", {.account = Account::client, .open = openEmptyReports}, "AppShell"},
    {"reports-generate", {.account = Account::client, .open = openGenerateReport}, "AppShell"},
    {"reports", {.account = Account::client, .open = openSeededReports}, "AppShell"},
    {"reports-new-menu", {.account = Account::client, .open = openNewReportMenu}, "AppShell"},
    {"reports-share", {.account = Account::client, .open = openShareReport}, "AppShell"},
    {"reports-email", {.account = Account::client, .open = openEmailReport}, "AppShell"},
    {"report-client-view", {.account = Account::client, .open = openReportClientView}, "AppShell"},
    {"report-edit", {.account = Account::client, .open = openReportEdit}, "AppShell"},
    {"report-restore", {.account = Account::client, .open = openReportRestore}, "AppShell"},
    {"report-failed", {.account = Account::client, .open = openReportFailed}, "AppShell"},
    {"report-actions", {.account = Account::client, .open = openReportActions}, "AppShell"},
    {"report-entities", {.account = Account::client, .open = openReportEntities}, "AppShell"},
    {"report-creatives", {.account = Account::client, .open = openReportCreatives}, "AppShell"},
    {"report-platforms", {.account = Account::client, .open = openReportPlatforms}, "AppShell"},
};

// A release newer than any build, with notes long enough to scroll.
void publishRelease(cloud::Firestore &firestore, Release release)
{
    // Called for each root before the app is built. The document is shared by the whole run, so
    // the removal for Release::none is what keeps an earlier update screen from showing up in the
    // following ones.
    cloud::DocumentReference doc = firestore.doc(QStringLiteral("app_config/release"));
    if (release == Release::none) {
        doc.removeNow();
        return;
    }
    // Only the minimum version differs between the two kinds: 99.0.0 is above any build and so
    // demands the update, while 0.0.1 is below any and leaves it optional. The notes mix three
    // bullet signs and a blank line to show that all of them are handled.
    doc.setNow({
        {QStringLiteral("latestVersion"), QStringLiteral("99.4.0")},
        {QStringLiteral("minSupportedVersion"), release == Release::required ? QStringLiteral("99.0.0") : QStringLiteral("0.0.1")},
        {QStringLiteral("downloadUrl"), QStringLiteral("https://brisko.app/download")},
        {QStringLiteral("notes"), QStringLiteral("- Reports open twice as fast on large accounts with many campaigns and ad sets\n"
                                                 "• The studio keeps your text overlay when you switch ratios\n"
                                                 "* A new client rail with pinned clients\n\n"
                                                 "- Fixes a crash when a connection expired during a sync\n"
                                                 "- Smaller downloads")},
    });
}

// With two themes each, a screen yields four pictures. The smaller size comes first, so the open
// functions normally run at 940 by 620 and the larger size shows how their result copes with
// growing.
const QSize sizes[] = {{940, 620}, {1280, 820}};
// Used instead of the window's sizes for rows marked as phone: one tall and narrow, one wider and
// lower.
const QSize phoneSizes[] = {{390, 760}, {720, 620}};

// Long enough to find every place that cuts or overflows.
const QString password = QStringLiteral("gallery-password");
// Each account has its own name and e-mail, so the newcomer stays without an organisation and the
// member without clients, whatever is written for the client account.
const QString newcomerName = QStringLiteral("Maximiliana Alexandra Featherstonehaugh-Worthington");
const QString newcomerEmail = QStringLiteral("maximiliana.featherstonehaugh-worthington@northline-studio-international.example");
const QString memberName = QStringLiteral("Bartholomew Montgomery-Fitzgerald");
const QString memberEmail = QStringLiteral("bartholomew.montgomery-fitzgerald@northline-studio-international.example");
// Given to both the member's and the client's organisation, and again to seedClients, which adds
// clients for the organisation page.
const QString organisationName = QStringLiteral("Northline Studio International Creative Partnerships Ltd");
const QString clientEmail = QStringLiteral("constance.ravenscroft-beaumont@northline-studio-international.example");
const QString clientName = QStringLiteral("Constance Ravenscroft-Beaumont");
// The definition of the name declared extern above. createOrganisation uses it for the client, and
// the chat and approval openers find the client by it, so it must stay different from the other
// clients' names.
const QString projectName = QStringLiteral("Featherstonehaugh & Worthington Outdoor Apparel Holdings");

// Runs the event loop until `done` holds or `timeoutMs` passes; false on time-out.
bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    // The condition is tested before the clock, so one that already holds returns at once without
    // handling any event, and one that comes true during the last turn still counts. The time is
    // checked between turns only: a slow event handler can make the call last longer than asked.
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        // Handles what is due, for at most about 20 ms, and comes back even when nothing is
        // waiting, so the condition is checked again soon.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // No event loop runs while the gallery renders: delete what asked for it, as the
        // running program does, so that nothing on its way out is drawn.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

// Lets animations (page fades, theme change, pop-ins) come to rest.
void settle(int ms)
{
    // The condition can't hold, so the full time is spent turning the event loop. Its false result
    // means nothing here.
    waitUntil([] { return false; }, ms);
}

template <typename T>
QCoro::Task<> runTask(QCoro::Task<T> task, bool *done, bool *failed)
{
    // Turns the outcome of a task into two flags that finish can poll. The exception must end
    // here, as nobody awaits this coroutine. The done flag is written last, so failed is already
    // settled when finish sees it.
    try {
        co_await std::move(task);
    } catch (const std::exception &error) {
        qWarning().noquote() << "gallery:" << error.what();
        *failed = true;
    }
    *done = true;
}

// Runs a step of the set-up to its end; false when it failed or took too long. A step that takes
// too long is still waited for: the root it works on must outlive it (password stretching under
// the sanitizers on a busy machine can take a while).
template <typename T>
bool finish(QCoro::Task<T> task, int timeoutMs)
{
    // The coroutine writes to these locals through pointers. For this reason the function may not
    // return before done is set, not even after a time-out.
    bool done = false;
    bool failed = false;
    // The returned task is dropped: it has already started, and it goes on by itself whenever the
    // event loop delivers what it waits for.
    runTask(std::move(task), &done, &failed);
    if (waitUntil([&done] { return done; }, timeoutMs))
        return !failed;
    qWarning().noquote() << "gallery: a set-up step took longer than" << timeoutMs << "ms";
    // Waits in effect without limit: the largest int in milliseconds is nearly 25 days. The step
    // still counts as failed, even if it then ends well.
    waitUntil([&done] { return done; }, std::numeric_limits<int>::max());
    return false;
}

template <typename T>
QCoro::Task<> requireResult(QCoro::Task<std::optional<T>> task)
{
    // Turns an empty optional into an exception, so that runTask marks the step as failed. Without
    // this, finish would take a step that ended quietly without a result for a success.
    const std::optional<T> result = co_await std::move(task);
    if (!result)
        throw std::runtime_error("a step gave no result");
}

bool seedKnowledge(BriskoApp &app, const QString &projectId)
{
    // Written through the program's controller and not through the hosted database, so the cards
    // pass the rules that apply to a member.
    KnowledgeController &knowledge = app.services().get<KnowledgeController>();
    const QVariantMap brief{{"brandName", "Featherstonehaugh & Worthington"},
                            {"voice", "Plain-spoken, practical, a little dry. Never hypey."},
                            {"targetAudience", "Weekend hikers 28–45 in the Pacific Northwest who buy once and buy well."},
                            {"kpis", "CPA under $38 on prospecting; blended ROAS above 2.8."},
                            {"seasonalityNotes", "Peak from late March to June; a second bump before Black Friday."}};
    // Titles and summaries are given separately; in the second constraint they are equal, in the
    // first the summary says more.
    const QVariantList constraints{
        QVariantMap{{"title", "Never claim waterproof"}, {"summary", "Never claim waterproof — the jackets are water-resistant."}},
        QVariantMap{{"title", "No targeting under 21"}, {"summary", "No targeting under 21"}}};
    // The three steps run one after another, and the first failure skips the rest. What was
    // written before it stays in the workspace.
    return finish(requireResult(knowledge.bootstrapBrief(projectId, brief)))
        && finish(requireResult(knowledge.bootstrapConstraints(projectId, constraints)))
        && finish(requireResult(knowledge.create(
            projectId, QStringLiteral("Carousel ads with trail photos beat studio shots on Meta by a wide margin"),
            QStringLiteral("Across three spring tests, carousels built from customer trail photos delivered 41% lower CPA than "
                           "studio product shots on Meta prospecting, and held up after the novelty wore off. Keep studio "
                           "shots for retargeting only."),
            KnowledgeCategory::marketingLearning, false)));
}

QCoro::Task<std::optional<QString>> signedInToken(cloud::Auth *auth)
{
    // Signed out, there is no token to give, and the empty result says so. The user is checked on
    // each call, because the signed-in account changes from screen to screen.
    if (!auth->currentUser())
        co_return std::nullopt;
    co_return co_await auth->idToken(false);
}

// The member's organisation, with one client when asked.
QCoro::Task<> createOrganisation(OrganisationController &organisations, ProjectService &projects, ChatService &chats,
                                 QString uid, bool withClient)
{
    // The services come in as references, so the root that owns them must live until this has
    // ended, which finish sees to. The uid is taken by value, since the coroutine keeps it across
    // its suspensions.
    const std::optional<Organisation> organisation = co_await organisations.createOrganisation(organisationName, uid);
    // Thrown so that runTask logs it and finish reports the step as failed; Workspace::root then
    // gives no app.
    if (!organisation)
        throw std::runtime_error("the organisation could not be created");
    if (!withClient)
        co_return;
    // Older clients first, so that the long-named one is the newest and listed first.
    co_await projects.createProject(organisation->id, QStringLiteral("Lumen Skincare"), QString());
    // This client gets no chats here, and openChat relies on that: it looks the client up by this
    // name for the screens that start without a conversation.
    co_await projects.createProject(organisation->id, QStringLiteral("Northwind"), QString());
    const Project client = co_await projects.createProject(organisation->id, projectName, QString());
    // More chats than a group lists at first, one pinned, one unnamed, one with a long title.
    const QStringList titles = {QStringLiteral("Spring launch budget across Meta and Google Ads for the new collection"),
                                QStringLiteral("Weekly pacing check"), QStringLiteral("New conversation"),
                                QStringLiteral("Audience ideas"), QStringLiteral("Creative refresh"),
                                QStringLiteral("Pinterest test"), QStringLiteral("Q3 report questions")};
    // Each chat is awaited before the next is made, so they are created in the order of the list.
    // Index 1, the pacing check, is the pinned one.
    for (qsizetype i = 0; i < titles.size(); ++i) {
        const Chat chat = co_await chats.createChat(client.id);
        co_await chats.renameChat(client.id, chat.id, titles[i]);
        if (i == 1)
            co_await chats.setPinned(client.id, chat.id, true, uid);
    }
}

// Holds what the screens share: one temporary folder, one embedded cloud and the list of accounts
// made so far. Call open once and go on only if it succeeds, then root once per screen. A root
// works on the cloud held here, so it has to be destroyed before the workspace.
class Workspace {
public:
    bool open()
    {
        // The temporary folder may not have been created, on a full disk for instance. Nothing
        // else has been set up at this point, so the caller can simply stop.
        if (!m_dir.isValid())
            return false;
        // Preferences and the workspace live in the temporary folder, never in the user's own.
        const QString support = m_dir.path();
        // Has to happen before the cloud and the first root are made, so that whatever asks for
        // the support folder gets the temporary one. The path is captured by value, so the
        // override doesn't depend on this object.
        AppPaths::overrideSupportDir([support] { return AppPaths::SupportDir{support, {}}; });
        workspaceFolder = QDir(support).filePath(QStringLiteral("workspace"));
        m_cloud = openEmbeddedCloudApp(workspaceFolder);
        cloud::Auth *auth = &m_cloud->auth();
        m_functions.setProjectId(QStringLiteral("brisko-gallery"));
        m_functions.setRegion(m_cloud->functionsRegion());
        // Gives the function calls the token of whoever is signed in at the time of the call. The
        // raw pointer stays valid because m_functions is declared after m_cloud and is therefore
        // destroyed before it.
        m_functions.setIdTokenSource([auth] { return signedInToken(auth); });
        return true;
    }

    // A root over the workspace with `account` signed in; null when the account cannot be made.
    std::unique_ptr<BriskoApp> root(const Stage &stage)
    {
        // Set before publishRelease, which already writes through hostedDb.
        hostedDatabase = &m_cloud->serverFirestore();
        // Published before the app is built, so that the app meets the release it should announce
        // from its first look.
        publishRelease(hostedDb(), stage.release);
        auto app = std::make_unique<BriskoApp>(m_cloud->auth(), m_cloud->firestore(), m_functions);
        AuthService &auth = app->services().get<AuthService>();
        // The sign-in belongs to the shared cloud and not to a root, so the account of the
        // previous screen may still be signed in. It is signed out first, for signed-out screens
        // and account changes alike.
        if (auth.currentUser() && !finish(auth.signOut()))
            return nullptr;
        if (stage.account != Account::signedOut) {
            const bool newcomer = stage.account == Account::newcomer;
            const bool client = stage.account == Account::client;
            // Chosen by the two flags in turn: newcomer first, then client, and the member for
            // what remains. Account::client, for example, fails the first test, passes the second
            // and gets clientEmail.
            const QString &email = newcomer ? newcomerEmail : client ? clientEmail : memberEmail;
            const QString &name = newcomer ? newcomerName : client ? clientName : memberName;
            // Registers an account the first time and signs in to it afterwards. The list lives as
            // long as the workspace, so it matches the accounts the cloud holds.
            if (!m_made.contains(email)) {
                if (!finish(auth.registerAccount(true, name, email, password)))
                    return nullptr;
                // Noted as soon as the registration has succeeded, before the organisation is
                // made. Should that next step fail, later screens sign in to the account and don't
                // register the same e-mail twice.
                m_made << email;
                // A newcomer stops here, which leaves the account in no organisation. The others
                // get one, and the flag for the client account adds the projects and chats.
                if (!newcomer) {
                    const QString uid = auth.currentUser()->uid;
                    // The references to the services stay good throughout: app lives in this
                    // function, and finish doesn't return before the coroutine is done.
                    if (!finish(createOrganisation(app->services().get<OrganisationController>(),
                                                   app->services().get<ProjectService>(),
                                                   app->services().get<ChatService>(), uid, client)))
                        return nullptr;
                }
            } else if (!finish(auth.signIn(email, password))) {
                return nullptr;
            }
        }
        // Set before start, so the sign-in page comes up in the right mode and the picture doesn't
        // catch a change of mode. It has no bearing on screens with an account signed in.
        app->services().get<ShellController>().setAuthMode(stage.authMode);
        app->start(stage.location);
        return app;
    }

private:
    // Declared first and so destroyed last: the folder is removed only after the cloud working in
    // it has been closed.
    QTemporaryDir m_dir;
    std::unique_ptr<EmbeddedCloudApp> m_cloud;
    HttpFunctionsPlatform m_functions{std::make_shared<CallableHttpTransport>()};
    // The e-mails registered so far in this workspace; root looks here to choose between
    // registering and signing in.
    QStringList m_made;
};

// The first client with linked accounts: more Meta accounts than a card shows at once, and a
// Google account whose access was revoked.
void openConnectionsWithAccounts(BriskoApp &app)
{
    ShellBody *body = selectFirstClient(app);
    if (!body)
        return;
    const QString projectId = body->scope().projects().first().id;
    IntegrationService &integrations = app.services().get<IntegrationService>();
    const QString uid = integrations.currentUserId();
    // Six accounts, with ids built from the index: "act_10%1" gives act_100 for the first and
    // act_105 for the last.
    const QStringList meta{QStringLiteral("Featherstonehaugh — Spring Collection Prospecting (EU & UK)"), QStringLiteral("Outlet"),
                           QStringLiteral("Brand awareness"), QStringLiteral("Retargeting"), QStringLiteral("Wholesale"),
                           QStringLiteral("Catalogue sales")};
    for (int i = 0; i < meta.size(); ++i)
        finish(integrations.linkAccount(projectId, AdPlatform::meta, QStringLiteral("act_10%1").arg(i), meta[i], uid));
    finish(integrations.linkAccount(projectId, AdPlatform::google, QStringLiteral("123-456-7890"), QStringLiteral("Search — Brand"), uid));
    finish(integrations.linkAccount(projectId, AdPlatform::shopify, QStringLiteral("featherstonehaugh.myshopify.com"),
                                    QStringLiteral("Featherstonehaugh Store"), uid));
    // Works out the id of the document that the Google link above was stored under, from the same
    // user, platform and account id. The linking must come first, as the next step updates that
    // document.
    const QString google = IntegrationService::linkedDocumentId(uid, AdPlatform::google, QStringLiteral("123-456-7890"));
    // Changes two fields of the link and leaves the others. It goes through the hosted database
    // because a connection's state isn't something the program writes itself.
    hostedDb().collection(QStringLiteral("projects")).doc(projectId).collection(QStringLiteral("integrations")).doc(google).updateNow(
        QVariantMap{{QStringLiteral("status"), QStringLiteral("error")},
                    {QStringLiteral("authError"), QStringLiteral("Google Ads access was revoked by an administrator of the manager account.")}});
    // The page is opened last, when the links and the error are in place.
    app.services().get<ShellController>().goTo(ShellSection::connections);
}

// Presses a platform card's "Connect" on the connections page, then the dialog's first button:
// in this workspace the dialog then says what the connection needs.
template <typename Dialog>
void openConnectDialog(BriskoApp &app, const QString &card, const QString &button)
{
    // Card and button are object names, and the dialog is found by its type, so one function
    // serves platforms with different dialogs.
    openConnections(app);
    QAbstractButton *connect = nullptr;
    // The button is searched inside the platform's card because each card names its button
    // "connect". Both are looked up on each check, since the page fills its cards after it opens.
    waitUntil([&app, &card, &connect] {
        QWidget *platform = app.findChild<QWidget *>(card);
        connect = platform ? platform->findChild<QAbstractButton *>(QStringLiteral("connect")) : nullptr;
        return connect && connect->isVisible();
    }, 15000);
    if (!connect)
        return;
    connect->click();
    Dialog *dialog = nullptr;
    waitUntil([&app, &dialog] { return (dialog = app.findChild<Dialog *>()) != nullptr; }, 5000);
    // The template keyword is needed because the type of dialog depends on the template argument.
    // Without a dialog or without the button, nothing is pressed.
    if (auto *start = dialog ? dialog->template findChild<QAbstractButton *>(button) : nullptr)
        start->click();
}

void openMetaDialog(BriskoApp &app)
{
    // The names must match the object names set on the connections page and in the dialog; a name
    // that matches nothing shows the page without the dialog's next step.
    openConnectDialog<OAuthConnectDialog>(app, QStringLiteral("card-meta"), QStringLiteral("start"));
}

void openShopifyDialog(BriskoApp &app)
{
    openConnectDialog<ShopifyConnectDialog>(app, QStringLiteral("card-shopify"), QStringLiteral("get-code"));
}

// The client's organisation with twelve more clients in every state the page tells apart
// (besides the long-named one), once the page shows them; `list` switches to the table.
void openAgency(BriskoApp &app, bool list)
{
    // The signed-in user is needed as the owner of the seeded clients, so nothing is written when
    // nobody is signed in.
    const std::optional<cloud::User> user = app.services().get<AuthService>().currentUser();
    if (!user)
        return;
    seedClients(hostedDb(),
                {.ownerUid = user->uid, .organisationName = organisationName, .count = 12,
                 // older than the client's own three, so the long-named one is listed first
                 .now = QDateTime::currentDateTime().addSecs(-3600)});
    OrganisationHomePage *page = nullptr;
    // Twelve seeded clients and one of the account's own make 13, the least that must be listed.
    // The series must have finished loading too, or the charts would still be empty in the
    // picture.
    waitUntil([&] {
        page = app.findChild<OrganisationHomePage *>();
        return page && page->clients().size() >= 13 && !page->seriesLoading();
    }, 15000);
    if (page && list)
        page->setView(org_home::View::list);
}
void openAgencyCards(BriskoApp &app) { openAgency(app, false); }
void openAgencyList(BriskoApp &app) { openAgency(app, true); }

bool pageIs(BriskoApp &app, const char *className)
{
    // The gate may not exist yet when this is first asked, so it is tested before its page. The
    // class alone isn't enough: a page that is built but hidden doesn't count as shown.
    QWidget *page = app.gate() ? app.gate()->page() : nullptr;
    return page && page->inherits(className) && page->isVisible();
}

} // namespace

// The window as shown, with the tool-tip windows over it: they are windows of their own and
// not part of the window's grab.
QPixmap grabWithToolTips(QWidget &window)
{
    QPixmap shot = window.grab();
    QPainter painter(&shot);
    // Tool-tips are placed by mapping their screen position into the window: with the window at
    // (100, 100), a tip at (300, 250) is drawn at (200, 150). What reaches past the window's edge
    // is cut off.
    for (QWidget *tip : QApplication::topLevelWidgets()) {
        if (tip->isVisible() && tip->windowType() == Qt::ToolTip)
            painter.drawPixmap(window.mapFromGlobal(tip->pos()), tip->grab());
    }
    return shot;
}

// Returns 0 when every picture was written from its proper page and 1 otherwise, which suits an
// exit code. One failing screen doesn't stop the others; only a missing output folder or workspace
// ends the run early.
int renderAll(const QString &dir)
{
    if (!QDir().mkpath(dir)) {
        qWarning().noquote() << "Could not create" << dir;
        return 1;
    }
    // The pointer rests outside every window, so no control shows its hover state.
    QCursor::setPos(-100, -100);
    // Made outside the loop so that it outlives every root and carries accounts and data from one
    // screen to the next.
    Workspace workspace;
    if (!workspace.open()) {
        qWarning().noquote() << "Could not open a temporary workspace";
        return 1;
    }
    // Counts problems and not screens: a screen that can't be set up adds one, and a picture can
    // add two, one for the missing page and one for the failed write.
    int failures = 0;
    // BRISKO_GALLERY_ONLY=<prefix> renders only the screens whose name starts with it.
    const QString only = qEnvironmentVariable("BRISKO_GALLERY_ONLY");
    for (const Screen &screen : screens) {
        // "chat-dock", for example, renders both chat-dock and chat-dock-usage. Skipped entries
        // write nothing either, so an entry that builds on the data of an earlier one can look
        // different when rendered alone.
        if (!only.isEmpty() && !QString::fromLatin1(screen.name).startsWith(only))
            continue;
        // A new root per screen, so no open dialog, menu or section is carried over. It is
        // destroyed at the end of the pass, before the next one is built on the same cloud.
        std::unique_ptr<BriskoApp> app = workspace.root(screen.stage);
        if (!app) {
            qWarning().noquote() << "Could not set up" << screen.name;
            ++failures;
            continue;
        }
        ThemeController &theme = app->services().get<ThemeController>();
        // Belongs to the root: the open function may run once only, because a second run would
        // toggle menus shut or open a dialog on top of the first.
        bool opened = false;
        const auto shownSizes = screen.phone ? QList<QSize>(std::begin(phoneSizes), std::end(phoneSizes))
                                             : QList<QSize>(std::begin(sizes), std::end(sizes));
        // Both themes are taken at one size before the next size follows: 940x620 light, 940x620
        // dark, 1280x820 light, 1280x820 dark.
        for (const QSize &size : shownSizes) {
            for (ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
                // The theme and the size are set before the window is shown, so the first picture
                // of a screen isn't taken in the midst of a visible change. For later pictures
                // show has no more to do.
                theme.set(mode);
                app->resize(size);
                app->show();
                // Waits for the theme's transition as well as for the page, or a picture could mix
                // the colours of both themes.
                const bool up = waitUntil([&] { return pageIs(*app, screen.page) && !ActiveTheme::instance().isTransitioning(); },
                                          15000);
                // The open functions expect the page to be there. If the page missed its time in
                // one picture, the next one tries again, since opened is still false.
                if (up && screen.stage.open && !opened) {
                    screen.stage.open(*app);
                    opened = true;
                }
                // Comes after the open function, so dialogs and menus it opened have finished
                // appearing, and before beforeGrab, which then works on a layout at rest.
                settle();
                if (up && screen.stage.beforeGrab)
                    screen.stage.beforeGrab(*app);
                // Gives names such as login-sign-in-940x620-light.png. Name, size and theme
                // together keep the pictures of a run from overwriting each other, while a second
                // run into the same folder replaces them.
                const QString file = QDir(dir).filePath(QStringLiteral("%1-%2x%3-%4.png")
                                                            .arg(QLatin1String(screen.name))
                                                            .arg(size.width())
                                                            .arg(size.height())
                                                            .arg(mode == ThemeMode::Dark ? QStringLiteral("dark")
                                                                                         : QStringLiteral("light")));
                if (!up)
                    qWarning().noquote() << screen.name << "did not show its page; writing what is shown";
                // The picture is saved even if the page didn't come up, so that what was shown
                // instead can be looked at; the miss is counted below all the same.
                if (!grabWithToolTips(*app).save(file)) {
                    qWarning().noquote() << "Could not write" << file;
                    ++failures;
                } else {
                    qInfo().noquote() << file;
                }
                failures += up ? 0 : 1;
            }
        }
    }
    return failures == 0 ? 0 : 1;
}

} // namespace screen_gallery
