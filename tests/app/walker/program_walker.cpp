#include "tests/app/walker/program_walker.h"

#include "tests/app/shell/acme_workspace.h"
#include "tests/app/walker/known_faults.h"
#include "tests/timed_presses.h"
#include "tests/features/campaigns/hosted_campaigns.h"
#include "tests/features/reports/hosted_reports.h"
#include "tools/seed/seed_charts.h"
#include "tools/seed/seed_conversation.h"
#include "tools/seed/seed_integrations.h"

#include "cloud/firestore_backend.h"
#include "server/function_registry.h"

#include "src/app/brisko_app.h"
#include "src/app/routes/auth_gate.h"
#include "src/app/service_tree.h"
#include "src/app/shell/app_shell.h"
#include "src/app/shell/chrome_bar.h"
#include "src/app/shell/section_host.h"
#include "src/app/shell/shell_body.h"
#include "src/app/shell/shell_controller.h"
#include "src/app/shell/shell_scope.h"
#include "src/core/platform/app_shortcut.h"
#include "src/features/knowledge/services/knowledge_service.h"
#include "src/widgets/ds/composer_popover.h"
#include "src/widgets/ds/confirm_delete_dialog.h"
#include "src/widgets/ds/ds_icon_button.h"
#include "src/widgets/ds/focus_handover.h"
#include "src/widgets/ds/item_keys.h"
#include "src/widgets/ds/page_focus.h"
#include "src/widgets/ds/text_limits.h"
#include "src/widgets/ds/window_title_bar.h"
#include "src/widgets/shell/modal_overlay.h"

#include <QAbstractEventDispatcher>
#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>
#include <QShortcut>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <map>

namespace walker {

namespace {

// ---------------------------------------------------------------------------------------------
// What leaves the program

// Where in `value` a direction isolate stands ("name", "adSets[0].name"), or empty.
QString isolateIn(const QVariant &value, const QString &at = {})
{
    switch (value.typeId()) {
    case QMetaType::QString: {
        const QString text = value.toString();
        for (const QChar c : text) {
            if (c.unicode() >= 0x2066 && c.unicode() <= 0x2069)
                return at.isEmpty() ? QStringLiteral("(text)") : at;
        }
        return {};
    }
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            if (QString found = isolateIn(it.value(), at.isEmpty() ? it.key() : at + u'.' + it.key()); !found.isEmpty())
                return found;
        }
        return {};
    }
    case QMetaType::QVariantList: {
        const QVariantList list = value.toList();
        for (int i = 0; i < list.size(); ++i) {
            if (QString found = isolateIn(list.at(i), QStringLiteral("%1[%2]").arg(at).arg(i)); !found.isEmpty())
                return found;
        }
        return {};
    }
    default:
        return {};
    }
}

QString shortText(QString text, int most = 60)
{
    text.replace(u'\n', u' ');
    return text.size() > most ? text.left(most) + QStringLiteral("…") : text;
}

// Hands every commit of the program's database to a listener before the workspace applies it.
class SpyBackend : public cloud::FirestoreBackend {
public:
    explicit SpyBackend(std::shared_ptr<cloud::FirestoreBackend> inner) : m_inner(std::move(inner)) {}

    std::function<void(const QList<cloud::Write> &)> onCommit;

    VersionedDocument readDocument(const QStringList &document) override { return m_inner->readDocument(document); }
    QList<std::pair<QStringList, QVariantMap>> runQuery(const cloud::QuerySpec &query) override { return m_inner->runQuery(query); }
    QStringList listCollectionIds(const QStringList &document) override { return m_inner->listCollectionIds(document); }
    QList<std::pair<QStringList, QVariantMap>> readChildren(const QStringList &parentCollection, const QStringList &parentIds,
                                                            const QStringList &collectionIds) override
    {
        return m_inner->readChildren(parentCollection, parentIds, collectionIds);
    }
    void visitChildren(const QStringList &parentCollection, const QStringList &parentIds, const QStringList &collectionIds,
                       const cloud::StoredFieldsVisitor &visit) override
    {
        m_inner->visitChildren(parentCollection, parentIds, collectionIds, visit);
    }
    void commit(const QList<cloud::Write> &writes, const QList<Precondition> &preconditions) override
    {
        if (onCommit)
            onCommit(writes);
        m_inner->commit(writes, preconditions);
    }
    cloud::ListenerRegistration listenDocument(const QStringList &document, cloud::DocumentListener onNext,
                                               cloud::ErrorListener onError, cloud::MetadataChanges changes) override
    {
        return m_inner->listenDocument(document, std::move(onNext), std::move(onError), changes);
    }
    cloud::ListenerRegistration listenQuery(const cloud::QuerySpec &query, cloud::QueryListener onNext,
                                            cloud::ErrorListener onError, cloud::MetadataChanges changes) override
    {
        return m_inner->listenQuery(query, std::move(onNext), std::move(onError), changes);
    }
    void close() override {}
    quint64 beginDeferredSync() override { return m_inner->beginDeferredSync(); }
    void endDeferredSync() override { m_inner->endDeferredSync(); }
    bool isDurable(quint64 since) override { return m_inner->isDurable(since); }
    void whenDurable(quint64 since, DurableCallback done) override { m_inner->whenDurable(since, std::move(done)); }

private:
    std::shared_ptr<cloud::FirestoreBackend> m_inner;
};

// Takes the addresses the program opens (a browser, a mail program) instead of the desktop.
class UrlSink : public QObject {
    Q_OBJECT
public:
    std::function<void(const QUrl &)> opened;
    Q_INVOKABLE void open(const QUrl &url)
    {
        if (opened)
            opened(url);
    }
};

// ---------------------------------------------------------------------------------------------
// The program

struct Program {
    AcmeWorkspace acme;
    std::shared_ptr<SpyBackend> spy = std::make_shared<SpyBackend>(acme.ws.backend);
    std::unique_ptr<cloud::Firestore> db = std::make_unique<cloud::Firestore>(spy);
    std::unique_ptr<HostedCampaigns> hosted;
    std::unique_ptr<BriskoApp> root;
    int clients = 1;

    explicit Program(Workspace workspace)
    {
        if (workspace == Workspace::seeded) {
            cloud::Firestore &server = *acme.ws.serverDb;
            const QString northwind = acme.northwind.id;
            HostedCampaigns campaigns(server, northwind);
            campaigns.syncSample(6, 2, 2);
            HostedCampaigns::Campaign spring;
            spring.externalId = QStringLiteral("rtl1");
            spring.name = QStringLiteral("מבצע אביב");
            spring.adSets = {HostedCampaigns::AdSet{QStringLiteral("rtl1s"), QStringLiteral("קהל ראשי"), QStringLiteral("active"), 20.0, {}, {}}};
            campaigns.sync(spring);
            seedIntegrations(server, northwind, acme.user.uid);
            HostedReports(server).seedSample(northwind, acme.user.uid, 3, QDateTime::currentDateTime());
            seedConversation(server, northwind);
            // A head-to-head test whose winner has a right-to-left name: its proposal goes to the agent.
            seedHeadToHeadConversation(server, northwind, spring.name);
            ProjectService projects(*acme.ws.fb);
            awaitTask(projects.createProject(acme.organisation.id, QStringLiteral("Globex"), {}));
            awaitTask(projects.createProject(acme.organisation.id, QStringLiteral("مطعم الياسمين"), {}));
            clients = 3;
            hosted = std::make_unique<HostedCampaigns>(server, northwind);
            hosted->playOn(acme.ws.server->registry());
        }
        root = std::make_unique<BriskoApp>(*acme.ws.auth, *db, acme.ws.functions);
        root->resize(1280, 820);
        root->show();
        root->start();
        if (!QTest::qWaitFor([this] { return body() && body()->scope().projects().size() == clients; }, 60000))
            qWarning("the shell's clients did not arrive within a minute");
        if (!QTest::qWaitForWindowActive(root.get()))
            qWarning("the window did not become active");
        if (workspace == Workspace::seeded) {
            awaitTask(root->services().get<KnowledgeService>().create(acme.northwind.id, QStringLiteral("Brand voice"),
                                                                        QStringLiteral("Warm and plain."), KnowledgeCategory::brand, false));
        }
    }

    ShellBody *body() const { return root->gate() && root->gate()->shell() ? root->gate()->shell()->body() : nullptr; }
    ShellController &shell() { return root->services().get<ShellController>(); }
};

// ---------------------------------------------------------------------------------------------
// Reading the window

QString controlName(const QWidget *w)
{
    if (!w)
        return QStringLiteral("<nothing>");
    if (!w->accessibleName().isEmpty())
        return w->accessibleName();
    if (const auto *button = qobject_cast<const QAbstractButton *>(w); button && !button->text().isEmpty())
        return button->text();
    if (const auto *edit = qobject_cast<const QLineEdit *>(w); edit && !edit->placeholderText().isEmpty())
        return edit->placeholderText();
    if (const auto *edit = qobject_cast<const QPlainTextEdit *>(w); edit && !edit->placeholderText().isEmpty())
        return edit->placeholderText();
    if (!w->toolTip().isEmpty())
        return w->toolTip();
    if (!w->objectName().isEmpty())
        return w->objectName();
    return QString::fromLatin1(w->metaObject()->className());
}

// "QPushButton "Save" in CreateCampaignWizard": the control and the nearest named class around it.
QString describe(const QWidget *w)
{
    if (!w)
        return QStringLiteral("nothing");
    QString where;
    for (const QWidget *p = w->parentWidget(); p; p = p->parentWidget()) {
        const QString cls = QString::fromLatin1(p->metaObject()->className());
        if (!cls.startsWith(u'Q')) {
            where = cls;
            break;
        }
    }
    const QString cls = QString::fromLatin1(w->metaObject()->className());
    return QStringLiteral("%1 \"%2\"%3").arg(cls, shortText(controlName(w), 40), where.isEmpty() ? QString() : QStringLiteral(" in ") + where);
}

bool mostlyShown(const QWidget *w)
{
    if (!w || !w->isVisible())
        return false;
    const QRect at(w->mapTo(w->window(), QPoint(0, 0)), w->size());
    QRect shown = at;
    for (const QWidget *p = w->parentWidget(); p && !w->isWindow(); p = p->isWindow() ? nullptr : p->parentWidget())
        shown &= QRect(p->mapTo(w->window(), QPoint(0, 0)), p->size());
    return 2 * qint64(shown.width()) * shown.height() >= qint64(at.width()) * at.height();
}

// Whether the widget keeps the keyboard as a painted list, a segmented row, a menu's layer or a
// card that shows the kit's ring while it holds the keyboard itself.
bool paintsItsRing(const QWidget *w)
{
    // A menu's layer driving its cursor over the rows (focus_handover::holdsKeysItself).
    if (w->property("focusHoldsKeys").toBool())
        return true;
    for (QObject *child : w->children()) {
        if (dynamic_cast<item_keys::ListCursor *>(child) || dynamic_cast<item_keys::SegmentCursor *>(child))
            return true;
        // The kit's ring over a host: a plain child out of the pointer's way.
        if (child->isWidgetType() && child->metaObject() == &QWidget::staticMetaObject
            && static_cast<QWidget *>(child)->testAttribute(Qt::WA_TransparentForMouseEvents))
            return true;
    }
    return false;
}

bool isTextField(const QWidget *w)
{
    if (const auto *line = qobject_cast<const QLineEdit *>(w))
        return !line->isReadOnly();
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(w))
        return !plain->isReadOnly();
    if (const auto *rich = qobject_cast<const QTextEdit *>(w))
        return !rich->isReadOnly();
    return false;
}

QString textOf(const QWidget *w)
{
    if (const auto *line = qobject_cast<const QLineEdit *>(w))
        return line->text();
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(w))
        return plain->toPlainText();
    if (const auto *rich = qobject_cast<const QTextEdit *>(w))
        return rich->toPlainText();
    return {};
}

// What ends the session or the workspace: a walk stays signed in.
bool endsTheWalk(const QString &name)
{
    static const QRegularExpression words(QStringLiteral("sign out|log out|delete (my |your |the |this )?(account|organi[sz]ation|workspace)|leave (the |this )?organi[sz]ation|quit"),
                                          QRegularExpression::CaseInsensitiveOption);
    return words.match(name).hasMatch();
}

// A control that closes the dialog it is in without acting: its × or Close.
bool closesWithoutActing(const QString &name)
{
    static const QRegularExpression words(QStringLiteral("^(close|×|✕|x|close dialog|close sheet)$"), QRegularExpression::CaseInsensitiveOption);
    return words.match(name.trimmed()).hasMatch();
}

// What kind of control `w` is, by what a person reads on it and what it does: the walk tries
// each kind of action on each kind of control, and prints which it tried.
QString controlKind(const QWidget *w)
{
    if (!w)
        return QStringLiteral("nothing");
    if (isTextField(w))
        return QStringLiteral("text field");
    const QString name = controlName(w).trimmed();
    static const QRegularExpression removal(QStringLiteral("\\b(remove|delete|trash)\\b"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression decision(QStringLiteral("^(approve|reject|decline|accept|apply|propose|discard|keep editing|confirm)"),
                                             QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression editing(QStringLiteral("^(edit|customi[sz]e)"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression selection(QStringLiteral("select"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression menu(QStringLiteral("more|menu|options|actions|^…$|^⋯$"), QRegularExpression::CaseInsensitiveOption);
    if (closesWithoutActing(name))
        return QStringLiteral("close");
    if (removal.match(name).hasMatch())
        return QStringLiteral("removal");
    if (decision.match(name).hasMatch())
        return QStringLiteral("decision");
    if (editing.match(name).hasMatch())
        return QStringLiteral("edit mode");
    const auto *button = qobject_cast<const QAbstractButton *>(w);
    if ((button && button->isCheckable() && !button->autoExclusive()) || selection.match(name).hasMatch())
        return QStringLiteral("selection");
    if (menu.match(name).hasMatch())
        return QStringLiteral("menu");
    const QByteArray cls = w->metaObject()->className();
    if (cls.contains("Tab") || cls.contains("Segment") || cls.contains("Chip") || (button && button->autoExclusive()))
        return QStringLiteral("tab or chip");
    if (paintsItsRing(w))
        return QStringLiteral("painted list or card");
    if (button || (w->testAttribute(Qt::WA_SetCursor) && w->cursor().shape() == Qt::PointingHandCursor))
        return QStringLiteral("button");
    return QStringLiteral("other control");
}

// The kinds on which a second press may do a second thing.
bool removesOrDecides(const QString &kind)
{
    return kind == QLatin1String("removal") || kind == QLatin1String("decision");
}

// ---------------------------------------------------------------------------------------------
// Steps

struct Step {
    // key, key2 (the key twice), keys (several, by spaces), press (Tab to the control, then its
    // key: "Return", or "Return2" for twice), type, paste, click, dclick, rclick, beside, window
    QString kind;
    QString arg;    // the key ("Ctrl+K"), the text, the point ("500,500" per mille), the window button
    QString window; // the top-level's class
    QString path;   // the control below it (focus_handover's path), joined by " > "
    QString label;  // what a person reads on it

    QString line() const
    {
        QString text = kind + u'\t' + arg;
        if (!path.isEmpty() || !window.isEmpty())
            text += u'\t' + window + u'\t' + path;
        if (!label.isEmpty())
            text += QStringLiteral("\t# ") + label;
        return text;
    }
    static Step parse(const QString &line)
    {
        QString body = line;
        Step step;
        if (const qsizetype hash = body.indexOf(QStringLiteral("\t# ")); hash >= 0) {
            step.label = body.mid(hash + 3);
            body = body.left(hash);
        }
        const QStringList parts = body.split(u'\t');
        step.kind = parts.value(0);
        step.arg = parts.value(1);
        step.window = parts.value(2);
        step.path = parts.value(3);
        return step;
    }
    bool isKey(const QString &key) const
    {
        return ((kind == QLatin1String("key") || kind == QLatin1String("key2")) && arg == key)
               || (kind == QLatin1String("press") && (arg == key || arg == key + u'2'));
    }
    bool byKeys() const
    {
        return kind == QLatin1String("key") || kind == QLatin1String("key2") || kind == QLatin1String("keys") || kind == QLatin1String("press");
    }
    bool doubled() const { return kind == QLatin1String("key2") || (kind == QLatin1String("press") && arg.endsWith(u'2') && !arg.contains(u' ')); }
    // The key pressed last.
    QString lastKey() const
    {
        if (kind == QLatin1String("keys") || arg.contains(u' '))
            return arg.section(u' ', -1);
        return kind == QLatin1String("press") && arg.endsWith(u'2') ? arg.chopped(1) : arg;
    }
};

constexpr auto kPathSeparator = " > ";

const QStringList &typedTexts()
{
    static const QStringList texts{QStringLiteral("Spring launch"), QStringLiteral("Budget 120"), QStringLiteral("מבצע קיץ"),
                                   QStringLiteral("حملة الربيع"), QStringLiteral("Notes for Ana 🚀"), QStringLiteral("x")};
    return texts;
}

QString longText(int length)
{
    QString text;
    int word = 0;
    while (text.size() < length)
        text += QStringLiteral("Pasted%1 ").arg(word++, 4, 10, QLatin1Char('0'));
    return text.left(length);
}

// ---------------------------------------------------------------------------------------------
// The walk

class Walk;
Walk *g_walk = nullptr;
QtMessageHandler g_previousHandler = nullptr;

class Walk {
public:
    explicit Walk(const Options &options) : m_options(options), m_rng(options.seed)
    {
        m_report.seed = options.seed;
        m_report.workspace = options.workspace;
        m_report.holdReportMs = options.holdReportMs;
        g_walk = this;
        g_previousHandler = qInstallMessageHandler(&Walk::onMessage);
        m_program = std::make_unique<Program>(options.workspace);
        watchWhatLeaves();
        m_watchdog.setInterval(250);
        QObject::connect(&m_watchdog, &QTimer::timeout, [this] { unblock(); });
        m_watchdog.start();
        m_warnings.clear(); // what start-up said is not the walk's
        m_leaving.clear();
    }
    ~Walk()
    {
        for (const char *scheme : {"http", "https", "mailto", "file"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
        m_program.reset();
        qInstallMessageHandler(g_previousHandler);
        g_walk = nullptr;
    }

    Report run()
    {
        QElapsedTimer clock;
        clock.start();
        const bool replaying = !m_options.replay.isEmpty();
        QStringList script;
        for (const QString &line : m_options.replay) {
            if (!line.trimmed().isEmpty() && !line.startsWith(u'#'))
                script << line;
        }
        const int total = replaying ? int(script.size()) : m_options.steps;
        for (int i = 0; i < total; ++i) {
            if (m_options.timeBudgetMs > 0 && clock.elapsed() > m_options.timeBudgetMs) {
                m_report.notes << QStringLiteral("the walk stopped after %1 of %2 steps: its time was up").arg(i).arg(total);
                break;
            }
            ensureActive();
            const Step step = replaying ? Step::parse(script.at(i)) : choose();
            m_step = i + 1;
            m_report.steps << step.line();
            if (m_options.echo) {
                fprintf(stderr, "walk %d: %s\n", m_step, qPrintable(step.line()));
                fflush(stderr);
            }
            play(step);
            ++m_report.stepsTaken;
            if (!m_program->body()) {
                violation(QStringLiteral("alive"), QStringLiteral("the shell is gone after %1").arg(step.line()));
                break;
            }
        }
        recordHoldsSummary();
        return m_report;
    }

private:
    // --- messages, holds, nested loops -----------------------------------------------------

    static void onMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (g_walk && type != QtDebugMsg && type != QtInfoMsg)
            g_walk->m_warnings << message;
        if (g_previousHandler)
            g_previousHandler(type, context, message);
    }

    // A window-system dialog or a menu run in a loop of its own holds the walk; after a while it
    // is closed, and said. The innermost first, as a person can only: a menu opened over a dialog
    // (the file dialog's own menu) closes before the dialog, never the dialog under the open menu
    // (it would delete the menu while the menu's loop still runs).
    void unblock()
    {
        if (!m_inAction.isValid() || m_inAction.elapsed() < 2500)
            return;
        if (QWidget *popup = QApplication::activePopupWidget()) {
            m_report.notes << QStringLiteral("step %1: %2 ran a loop of its own; closed").arg(m_step).arg(describe(popup));
            popup->close();
        } else if (QWidget *modal = QApplication::activeModalWidget()) {
            m_report.notes << QStringLiteral("step %1: %2 ran a loop of its own; closed").arg(m_step).arg(describe(modal));
            if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->reject();
            else
                modal->close();
        }
    }

    void watchWhatLeaves()
    {
        m_program->spy->onCommit = [this](const QList<cloud::Write> &writes) {
            for (const cloud::Write &write : writes) {
                const QString doc = write.document.join(u'/');
                if (write.kind == cloud::Write::Kind::Delete || write.kind == cloud::Write::Kind::DeleteRecursive)
                    m_deletes[write.document.mid(0, write.document.size() - 1).join(u'/')] += 1;
                QString found = isolateIn(write.data);
                for (const auto &[field, value] : write.fields) {
                    if (found.isEmpty())
                        found = isolateIn(value, field.toString());
                }
                if (!found.isEmpty())
                    m_leaving << QStringLiteral("the document %1 was stored with an isolate in %2").arg(doc, found);
            }
        };
        server::FunctionRegistry &registry = m_program->acme.ws.server->registry();
        for (const QString &name : registry.names()) {
            const server::FunctionRegistry::Entry entry = *registry.find(name);
            registry.add(
                name,
                [this, name, inner = entry.handler](const server::CallContext &call) {
                    m_calls[name] += 1;
                    m_allCalls.insert(name);
                    if (const QString found = isolateIn(call.data); !found.isEmpty())
                        m_leaving << QStringLiteral("the request %1 was sent with an isolate in %2").arg(name, found);
                    return inner(call);
                },
                entry.access, entry.longTexts);
        }
        m_urls.opened = [this](const QUrl &url) {
            m_report.notes << QStringLiteral("step %1 opened %2").arg(m_step).arg(shortText(url.toString(), 80));
            if (const QString text = url.toString(QUrl::FullyDecoded); !isolateIn(text).isEmpty())
                m_leaving << QStringLiteral("the address %1 was opened with an isolate").arg(shortText(text, 80));
        };
        for (const char *scheme : {"http", "https", "mailto", "file"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &m_urls, "open");
        m_clipboard = QGuiApplication::clipboard()->text();
    }

    // --- reading the program -----------------------------------------------------------------

    QWidget *root() const { return m_program->root.get(); }

    // The open dialogs, sheets and questions, lowest first.
    QList<QWidget *> openDialogs() const
    {
        QList<QWidget *> open;
        for (QWidget *w : root()->findChildren<QWidget *>()) {
            if (!w->isVisible())
                continue;
            if (auto *overlay = qobject_cast<ModalOverlay *>(w); overlay && overlay->isOpen())
                open << w;
            else if (auto *question = qobject_cast<ConfirmDeleteDialog *>(w); question && question->isOpen())
                open << w;
        }
        return open;
    }

    // The dialog on top: the one a click in its middle reaches.
    QWidget *topDialog() const
    {
        const QList<QWidget *> open = openDialogs();
        for (QWidget *dialog : open) {
            QWidget *hit = root()->childAt(dialog->mapTo(root(), dialog->rect().center()));
            if (hit && (hit == dialog || dialog->isAncestorOf(hit))) {
                bool above = false; // another open dialog inside this one is on top
                for (QWidget *other : open)
                    above = above || (other != dialog && dialog->isAncestorOf(other));
                if (!above)
                    return dialog;
            }
        }
        return open.isEmpty() ? nullptr : open.last();
    }

    static bool isOpen(const QWidget *dialog)
    {
        if (!dialog || !dialog->isVisible())
            return false;
        if (const auto *overlay = qobject_cast<const ModalOverlay *>(dialog))
            return overlay->isOpen();
        if (const auto *question = qobject_cast<const ConfirmDeleteDialog *>(dialog))
            return question->isOpen();
        return true;
    }

    QWidget *openQuestion() const
    {
        for (QWidget *w : openDialogs()) {
            if (qobject_cast<ConfirmDeleteDialog *>(w))
                return w;
        }
        return nullptr;
    }

    // What a window shortcut may not change while a dialog is open.
    QString behind()
    {
        ShellController &shell = m_program->shell();
        QStringList parts{QString::number(int(shell.section())), shell.projectId().value_or(QString()),
                          shell.sessionId().value_or(QString()), shell.reportId().value_or(QString()),
                          shell.settingsGroup().value_or(QString()), QString::number(shell.clientRailVisible()),
                          QString::number(shell.dockOpen()), QString::number(shell.approvalsOverSession())};
        ShellBody *body = m_program->body();
        QWidget *page = body && body->sectionHost() ? body->sectionHost()->screen() : nullptr;
        parts << (page ? QString::fromLatin1(page->metaObject()->className()) : QString());
        for (QWidget *dialog : openDialogs())
            parts << QStringLiteral("%1@%2").arg(QString::fromLatin1(dialog->metaObject()->className())).arg(quintptr(dialog), 0, 16);
        return parts.join(u'|');
    }

    QString settledState() const
    {
        QWidget *focus = QApplication::focusWidget();
        QString state = QStringLiteral("%1|%2|%3").arg(quintptr(focus)).arg(quintptr(QApplication::activePopupWidget())).arg(quintptr(topDialog()));
        if (focus && focus->isVisible()) {
            state += QStringLiteral("|%1,%2").arg(focus->mapTo(focus->window(), QPoint()).x()).arg(focus->mapTo(focus->window(), QPoint()).y());
            // What of it shows: a panel sliding in over it, or with it, is still on its way.
            state += QStringLiteral("|%1").arg(focus->visibleRegion().boundingRect().width());
        }
        if (ShellBody *body = m_program->body())
            state += QStringLiteral("|%1").arg(quintptr(body->sectionHost() ? body->sectionHost()->screen() : nullptr));
        return state;
    }

    // Until the window holds still for a few turns (the keyboard, the dialogs, the page).
    void settle()
    {
        QElapsedTimer clock;
        clock.start();
        QString last;
        int same = 0;
        while (clock.elapsed() < 3000) {
            QTest::qWait(10);
            const QString now = settledState();
            same = now == last ? same + 1 : 0;
            last = now;
            if (same >= 4 && clock.elapsed() >= 60)
                break;
        }
    }

    void ensureActive()
    {
        if (root()->isMinimized() || !root()->isVisible()) {
            root()->showNormal();
            root()->resize(1280, 820);
        }
        if (!QApplication::activeWindow() && !QApplication::activePopupWidget()) {
            root()->raise();
            root()->activateWindow();
            QTest::qWaitForWindowActive(root(), 2000);
        }
    }

    // The top-levels a person can act in now: a popup when one is open, else the window.
    QList<QWidget *> actionWindows() const
    {
        if (QWidget *popup = QApplication::activePopupWidget())
            return {popup};
        QList<QWidget *> windows{root()};
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (top != root() && top->isVisible() && !top->isMinimized() && (top->windowFlags() & Qt::Tool) == Qt::Tool)
                windows << top;
        }
        return windows;
    }

    // Whether a click at `point` of `w` reaches it (nothing drawn over it there).
    static bool reaches(QWidget *w, const QPoint &point)
    {
        QWidget *top = w->window();
        QWidget *hit = top->childAt(w->mapTo(top, point));
        return hit && (hit == w || w->isAncestorOf(hit));
    }

    bool insideWindowButtons(const QWidget *w) const
    {
        for (const QWidget *p = w; p; p = p->parentWidget()) {
            if (qobject_cast<const WindowButtons *>(p))
                return true;
        }
        return false;
    }

    // Every control a person can click now: buttons, fields, painted lists and cards, anything
    // taking the keyboard from a click or showing the pointing hand; shown, enabled, reached.
    QList<QWidget *> clickables(bool textFieldsOnly = false) const
    {
        QList<QWidget *> found;
        for (QWidget *top : actionWindows()) {
            for (QWidget *w : top->findChildren<QWidget *>()) {
                if (!w->isVisible() || !w->isEnabled() || w->width() < 4 || w->height() < 4 || w->isWindow())
                    continue;
                if (textFieldsOnly && (!isTextField(w) || top->inherits("QFileDialog")))
                    continue; // the window system's file dialog is not the program's
                const bool acts = qobject_cast<QAbstractButton *>(w) || (w->focusPolicy() & Qt::ClickFocus)
                                  || (w->testAttribute(Qt::WA_SetCursor) && w->cursor().shape() == Qt::PointingHandCursor)
                                  || paintsItsRing(w);
                if (!acts || qobject_cast<QScrollBar *>(w) || insideWindowButtons(w) || endsTheWalk(controlName(w)))
                    continue;
                if (!mostlyShown(w) || !reaches(w, w->rect().center()))
                    continue;
                found << w;
            }
        }
        return found;
    }

    QString actKey(const QWidget *w) const { return QString::fromLatin1(w->metaObject()->className()) + u'|' + controlName(w); }

    // One of `candidates` for `action`: a control not yet acted on that way far more likely than
    // one that was, a kind of control the action was never tried on more likely still, and a
    // removal or a decision, where a second press may do a second thing, first for double presses.
    QWidget *pick(const QList<QWidget *> &candidates, const QString &action = QStringLiteral("click"))
    {
        if (candidates.isEmpty())
            return nullptr;
        QList<double> weights;
        double sum = 0;
        const bool twice = action.startsWith(QLatin1String("double"));
        for (QWidget *w : candidates) {
            const QString kind = controlKind(w);
            const int acted = m_acted.value(action + u'|' + actKey(w));
            double weight = 1.0 / ((1 + acted) * (1 + acted));
            if (!m_report.coverage.value(action).contains(kind))
                weight *= 6;
            // A control shown for the first time (a dialog, a menu, an edit mode just opened):
            // the walk goes into what it opened.
            if (!m_seen.contains(actKey(w)))
                weight *= 3;
            if (twice && removesOrDecides(kind))
                weight *= 8;
            else if (kind != QLatin1String("button") && kind != QLatin1String("other control") && kind != QLatin1String("painted list or card"))
                weight *= 2;
            weights << weight;
            sum += weight;
        }
        double roll = m_rng.generateDouble() * sum;
        QWidget *chosen = candidates.last();
        for (int i = 0; i < candidates.size(); ++i) {
            roll -= weights.at(i);
            if (roll <= 0) {
                chosen = candidates.at(i);
                break;
            }
        }
        for (QWidget *w : candidates)
            m_seen.insert(actKey(w));
        return chosen;
    }

    Step targeted(const QString &kind, const QString &arg, QWidget *w) const
    {
        QWidget *top = w->window();
        Step step{kind, arg, QString::fromLatin1(top->metaObject()->className()),
                  focus_handover::pathOf(top, w).join(QLatin1String(kPathSeparator)), describe(w)};
        return step;
    }

    QWidget *resolve(const Step &step) const
    {
        if (QWidget *w = resolvePath(step))
            return w;
        // A step written by hand names its control only: what a person reads on it ("Create"),
        // or the whole label a walk prints.
        // A path naming what changes from one workspace to the next (a chat's id) finds it by
        // the label too, among what a click or Tab reaches.
        QList<QWidget *> candidates = clickables();
        if (step.kind == QLatin1String("press"))
            candidates += tabStops();
        for (QWidget *w : std::as_const(candidates)) {
            if (!step.label.isEmpty() && (describe(w) == step.label || controlName(w) == step.label))
                return w;
        }
        return nullptr;
    }

    QWidget *resolvePath(const Step &step) const
    {
        if (step.window.isEmpty())
            return nullptr;
        QList<QWidget *> tops{root()};
        tops += QApplication::topLevelWidgets();
        for (QWidget *top : tops) {
            if (!top->isVisible() || QString::fromLatin1(top->metaObject()->className()) != step.window)
                continue;
            if (QWidget *w = focus_handover::findPath(top, step.path.split(QLatin1String(kPathSeparator), Qt::SkipEmptyParts)))
                return w;
        }
        return nullptr;
    }

    // Every control the keyboard reaches by Tab now, in view or scrolled away: in the dialog on
    // top when one is open, else in the window (or the popup).
    QList<QWidget *> tabStops() const
    {
        QList<QWidget *> found;
        QWidget *dialog = QApplication::activePopupWidget() ? nullptr : topDialog();
        for (QWidget *top : actionWindows()) {
            // An open popover keeps Tab inside itself: only its own controls are on the way.
            const bool popover = ComposerPopover::isOpenOver(top);
            for (QWidget *w : top->findChildren<QWidget *>()) {
                if (!w->isVisible() || !w->isEnabled() || w->isWindow() || (w->focusPolicy() & Qt::TabFocus) != Qt::TabFocus || w->focusProxy())
                    continue;
                if (dialog && top == root() && !dialog->isAncestorOf(w))
                    continue;
                if (popover && !ComposerPopover::anchorOf(w))
                    continue;
                if (qobject_cast<QScrollBar *>(w) || insideWindowButtons(w) || endsTheWalk(controlName(w)))
                    continue;
                found << w;
            }
        }
        return found;
    }

    // Tab until the keyboard is on `target`, as a person walks to a control: false when it is not
    // on the way.
    bool tabTo(const QPointer<QWidget> &target)
    {
        for (int i = 0; i < 60; ++i) {
            if (!target || !target->isVisible())
                return false;
            if (QApplication::focusWidget() == target)
                return true;
            sendKey(QStringLiteral("Tab"));
            QCoreApplication::processEvents();
        }
        return QApplication::focusWidget() == target;
    }

    // The step's kind of action, as the coverage names it.
    QString actionOf(const Step &step) const
    {
        const QString &kind = step.kind;
        if (kind == QLatin1String("click"))
            return QStringLiteral("click");
        if (kind == QLatin1String("dclick"))
            return QStringLiteral("double click");
        if (kind == QLatin1String("rclick"))
            return QStringLiteral("context click");
        if (kind == QLatin1String("type"))
            return QStringLiteral("type");
        if (kind == QLatin1String("paste"))
            return QStringLiteral("paste past limit");
        if (kind == QLatin1String("beside"))
            return QStringLiteral("click beside");
        if (kind == QLatin1String("window"))
            return QStringLiteral("window ") + step.arg;
        if (kind == QLatin1String("keys") || (kind == QLatin1String("press") && step.arg.contains(u' ')))
            return QStringLiteral("keys ") + step.arg;
        const QString key = step.lastKey();
        static const QStringList arrows{QStringLiteral("Down"), QStringLiteral("Up"), QStringLiteral("Right"), QStringLiteral("Left")};
        QString name = key;
        if (key == QLatin1String("Tab") || key == QLatin1String("Shift+Tab"))
            name = QStringLiteral("Tab");
        else if (arrows.contains(key))
            name = QStringLiteral("arrow");
        else if (key == QLatin1String("Esc"))
            name = QStringLiteral("Escape");
        else if (key == QLatin1String("Shift+F10"))
            name = QStringLiteral("menu key");
        else if (key == QLatin1String("Ctrl+Z"))
            name = QStringLiteral("Undo");
        else if (key != QLatin1String("Return") && key != QLatin1String("Space") && isWindowShortcut(key))
            name = QStringLiteral("window shortcut");
        return step.doubled() ? QStringLiteral("double ") + name : name;
    }

    // Where a step that acts on no control acted: under a question, a dialog (with text typed in
    // it) or on a page.
    QString placeKind(QWidget *dialog, bool typedInDialog) const
    {
        if (qobject_cast<ConfirmDeleteDialog *>(dialog))
            return QStringLiteral("under a question");
        if (dialog)
            return typedInDialog ? QStringLiteral("under a dialog with typed text") : QStringLiteral("under a dialog");
        return QStringLiteral("on a page");
    }

    void cover(const QString &action, const QString &kind) { m_report.coverage[action][kind] += 1; }

    // The actions that find the faults of a kind of control.
    static QStringList actionsFor(const QString &kind)
    {
        if (kind == QLatin1String("removal") || kind == QLatin1String("decision"))
            return {QStringLiteral("double click"), QStringLiteral("double Return")};
        if (kind == QLatin1String("text field"))
            return {QStringLiteral("type"), QStringLiteral("paste past limit")};
        if (kind == QLatin1String("close") || kind == QLatin1String("selection"))
            return {QStringLiteral("click"), QStringLiteral("Return")};
        if (kind == QLatin1String("painted list or card"))
            return {QStringLiteral("keys Space Down Space"), QStringLiteral("menu key")};
        return {QStringLiteral("click")};
    }

    static QString areaOf(const QWidget *w) { return describe(w).section(QStringLiteral(" in "), -1); }

    // A step trying an action never tried on that kind of control in that area, or none.
    std::optional<Step> untried()
    {
        struct Hunger {
            QWidget *w;
            QString action;
        };
        QList<Hunger> hungry;
        QSet<QWidget *> clickable;
        for (QWidget *w : clickables())
            clickable.insert(w);
        const QList<QWidget *> stops = tabStops();
        QList<QWidget *> all = stops;
        for (QWidget *w : clickable) {
            if (!all.contains(w))
                all << w;
        }
        for (QWidget *w : all) {
            const QString kind = controlKind(w);
            for (const QString &action : actionsFor(kind)) {
                if (m_tried.contains(action + u'|' + kind + u'|' + areaOf(w)))
                    continue;
                const bool byMouse = action == QLatin1String("click") || action == QLatin1String("double click")
                                     || action == QLatin1String("type") || action == QLatin1String("paste past limit");
                if (byMouse ? clickable.contains(w) : stops.contains(w))
                    hungry << Hunger{w, action};
            }
        }
        if (hungry.isEmpty())
            return std::nullopt;
        const Hunger &h = hungry.at(m_rng.bounded(int(hungry.size())));
        m_tried.insert(h.action + u'|' + controlKind(h.w) + u'|' + areaOf(h.w));
        if (h.action == QLatin1String("double click"))
            return targeted(QStringLiteral("dclick"), QStringLiteral("500,500"), h.w);
        if (h.action == QLatin1String("click"))
            return targeted(QStringLiteral("click"), QStringLiteral("500,500"), h.w);
        if (h.action == QLatin1String("type"))
            return targeted(QStringLiteral("type"), typedTexts().at(m_rng.bounded(int(typedTexts().size()))), h.w);
        if (h.action == QLatin1String("paste past limit"))
            return targeted(QStringLiteral("paste"), QString::number(6000), h.w);
        if (h.action == QLatin1String("double Return"))
            return targeted(QStringLiteral("press"), QStringLiteral("Return2"), h.w);
        if (h.action == QLatin1String("menu key"))
            return targeted(QStringLiteral("press"), QStringLiteral("Shift+F10"), h.w);
        if (h.action.startsWith(QLatin1String("keys ")))
            return targeted(QStringLiteral("press"), h.action.mid(5), h.w);
        return targeted(QStringLiteral("press"), h.action, h.w);
    }

    // The window's shortcuts: every QShortcut the program registered on it, and the program's
    // own list of them.
    QList<QKeySequence> windowShortcuts() const
    {
        QList<QKeySequence> keys;
        QSet<QString> seen;
        const auto add = [&](const QKeySequence &key) {
            const QString text = key.toString(QKeySequence::PortableText);
            if (key.isEmpty() || seen.contains(text) || text.startsWith(QLatin1String("Meta+")))
                return;
            if (text == QLatin1String("Ctrl+Q") || text == QLatin1String("Ctrl+W"))
                return; // the walk keeps its window
            seen.insert(text);
            keys << key;
        };
        for (const AppShortcutInfo &info : AppShortcuts::all()) {
            for (const QKeySequence &key : AppShortcuts::activators(info.value))
                add(key);
        }
        for (QShortcut *shortcut : root()->findChildren<QShortcut *>()) {
            if (shortcut->isEnabled())
                add(shortcut->key());
        }
        return keys;
    }

    bool isWindowShortcut(const QString &key) const
    {
        for (const QKeySequence &shortcut : windowShortcuts()) {
            if (shortcut.toString(QKeySequence::PortableText) == key)
                return true;
        }
        return false;
    }

    // A notice that comes and goes by itself over the page: it covers nothing for good.
    static bool passing(const QWidget *w)
    {
        for (; w; w = w->parentWidget()) {
            if (w->objectName().contains(QLatin1String("toast"), Qt::CaseInsensitive)
                || QByteArray(w->metaObject()->className()).contains("Toast"))
                return true;
        }
        return false;
    }

    // Whether most of `w` is under something else (a panel, a header): of nine points spread
    // over it, what covers the most of them when five or more are covered; else null.
    static QWidget *coverOf(QWidget *w)
    {
        QWidget *top = w->window();
        QHash<QWidget *, int> covers;
        int covered = 0;
        for (int i = 1; i <= 3; ++i) {
            for (int j = 1; j <= 3; ++j) {
                const QPoint at(w->width() * i / 4, w->height() * j / 4);
                QWidget *hit = top->childAt(w->mapTo(top, at));
                if (hit && hit != w && !w->isAncestorOf(hit) && !hit->isAncestorOf(w) && !passing(hit)) {
                    ++covered;
                    covers[hit] += 1;
                }
            }
        }
        if (covered < 5)
            return nullptr;
        QWidget *most = nullptr;
        for (auto it = covers.cbegin(); it != covers.cend(); ++it) {
            if (!most || it.value() > covers.value(most))
                most = it.key();
        }
        return most;
    }

    // A click (or a double click) on a control: a button in its middle, a painted list or card
    // anywhere on it.
    std::optional<Step> pointed(const QString &kind)
    {
        QWidget *w = pick(clickables(), actionOf(Step{kind, {}, {}, {}, {}}));
        if (!w)
            return std::nullopt;
        QPoint at = w->rect().center();
        if (!qobject_cast<QAbstractButton *>(w) && w->width() > 120 && w->height() > 60) {
            const QPoint some(m_rng.bounded(w->width()), m_rng.bounded(w->height()));
            if (reaches(w, some))
                at = some;
        }
        return targeted(kind, QStringLiteral("%1,%2").arg(at.x() * 1000 / w->width()).arg(at.y() * 1000 / w->height()), w);
    }

    // --- choosing ------------------------------------------------------------------------------

    Step choose()
    {
        QWidget *dialog = topDialog();
        const bool typedHere = m_typed.dialog && m_typed.dialog == dialog;
        QWidget *focus = QApplication::focusWidget();
        struct Option {
            int weight;
            std::function<std::optional<Step>()> make;
        };
        const auto key = [](const QString &k) { return [k]() -> std::optional<Step> { return Step{QStringLiteral("key"), k, {}, {}, {}}; }; };
        QList<Option> options{
            {34, [this]() -> std::optional<Step> { return pointed(QStringLiteral("click")); }},
            {12, key(QStringLiteral("Tab"))},
            {3, key(QStringLiteral("Shift+Tab"))},
            {7, key(QStringLiteral("Return"))},
            {3, key(QStringLiteral("Space"))},
            {dialog ? 5 : 3, key(QStringLiteral("Esc"))},
            {5, [this]() -> std::optional<Step> {
                 static const QStringList arrows{QStringLiteral("Down"), QStringLiteral("Up"), QStringLiteral("Right"), QStringLiteral("Left")};
                 return Step{QStringLiteral("key"), arrows.at(m_rng.bounded(int(arrows.size()))), {}, {}, {}};
             }},
            {8, [this, focus]() -> std::optional<Step> {
                 QWidget *w = focus && isTextField(focus) && m_rng.bounded(2) ? focus : pick(clickables(true), QStringLiteral("type"));
                 if (!w)
                     return std::nullopt;
                 return targeted(QStringLiteral("type"), typedTexts().at(m_rng.bounded(int(typedTexts().size()))), w);
             }},
            {dialog ? 14 : 7, [this, dialog]() -> std::optional<Step> {
                 const QList<QKeySequence> keys = windowShortcuts();
                 if (keys.isEmpty())
                     return std::nullopt;
                 if (qobject_cast<ConfirmDeleteDialog *>(dialog) && !knownFaultOf(QStringLiteral("alive"), QStringLiteral("a window shortcut under a question")).isEmpty()) {
                     const QString note = QStringLiteral("window shortcuts under a question were left out: they crash the program (a known fault)");
                     if (!m_report.notes.contains(note))
                         m_report.notes << note;
                     return std::nullopt;
                 }
                 // The shortcuts not pressed yet first (the sections they open, the panels they show).
                 QStringList fresh, all;
                 for (const QKeySequence &k : keys) {
                     const QString text = k.toString(QKeySequence::PortableText);
                     all << text;
                     if (!m_acted.contains(QStringLiteral("shortcut|") + text))
                         fresh << text;
                 }
                 const QStringList &from = !fresh.isEmpty() && m_rng.bounded(3) ? fresh : all;
                 const QString chosen = from.at(m_rng.bounded(int(from.size())));
                 m_acted[QStringLiteral("shortcut|") + chosen] += 1;
                 return Step{QStringLiteral("key"), chosen, {}, {}, {}};
             }},
            {6, [this]() -> std::optional<Step> { return pointed(QStringLiteral("dclick")); }},
            // A row's or a card's menu (the kit's items offer it on the menu key), and Undo.
            {3, key(QStringLiteral("Shift+F10"))},
            {1, key(QStringLiteral("Ctrl+Z"))},
            {4, [this]() -> std::optional<Step> {
                 return Step{QStringLiteral("key2"), m_rng.bounded(3) ? QStringLiteral("Return") : QStringLiteral("Space"), {}, {}, {}};
             }},
            {3, [this]() -> std::optional<Step> {
                 QWidget *w = pick(clickables(true), QStringLiteral("paste past limit"));
                 return w ? std::optional<Step>(targeted(QStringLiteral("paste"), QString::number(6000), w)) : std::nullopt;
             }},
            {dialog ? 4 : 1, [this]() -> std::optional<Step> {
                 return Step{QStringLiteral("window"), m_rng.bounded(2) ? QStringLiteral("minimise") : QStringLiteral("maximise"), {}, {}, {}};
             }},
        };
        // Tab to a control and press it, once or twice quickly (a removal or a decision first).
        options.append({10, [this]() -> std::optional<Step> {
                            const bool twice = m_rng.bounded(2);
                            const QString key = m_rng.bounded(4) ? QStringLiteral("Return") : QStringLiteral("Space");
                            QWidget *w = pick(tabStops(), (twice ? QStringLiteral("double ") : QString()) + key);
                            if (!w)
                                return std::nullopt;
                            return targeted(QStringLiteral("press"), twice ? key + u'2' : key, w);
                        }});
        options.append({2, [this]() -> std::optional<Step> { return pointed(QStringLiteral("rclick")); }});
        // A list holding the keyboard: choose two rows, as for a bulk action.
        if (focus && paintsItsRing(focus))
            options.append({6, []() -> std::optional<Step> { return Step{QStringLiteral("keys"), QStringLiteral("Space Down Space"), {}, {}, {}}; }});
        // One box ticked: tick another of its list.
        {
            const QList<QWidget *> all = clickables();
            QList<QWidget *> unticked;
            for (QWidget *w : all) {
                const auto *box = qobject_cast<QAbstractButton *>(w);
                if (!box || !box->isCheckable() || box->autoExclusive() || !box->isChecked())
                    continue;
                for (QWidget *other : all) {
                    const auto *next = qobject_cast<QAbstractButton *>(other);
                    if (next && next != box && !next->isChecked() && next->isCheckable() && next->metaObject() == box->metaObject())
                        unticked << other;
                }
                break;
            }
            if (!unticked.isEmpty())
                options.append({10, [this, unticked]() -> std::optional<Step> {
                                    QWidget *w = unticked.at(m_rng.bounded(int(unticked.size())));
                                    return targeted(QStringLiteral("click"), QStringLiteral("500,500"), w);
                                }});
        }
        if (dialog && !typedHere) {
            // A dialog with fields: type into one, so its ways out have something to keep.
            // A search there holds no work: the fields that do come first.
            static const QRegularExpression search(QStringLiteral("search|find"), QRegularExpression::CaseInsensitiveOption);
            QList<QWidget *> fields, searches;
            for (QWidget *w : clickables(true)) {
                if (dialog->isAncestorOf(w))
                    (search.match(controlName(w)).hasMatch() ? searches : fields) << w;
            }
            if (fields.isEmpty())
                fields = searches;
            if (!fields.isEmpty())
                options.append({12, [this, fields]() -> std::optional<Step> {
                                    return targeted(QStringLiteral("type"), typedTexts().at(m_rng.bounded(int(typedTexts().size()))), pick(fields, QStringLiteral("type")));
                                }});
        }
        if (typedHere) {
            // Its close icon or Close: by a click, or by Tab and Return.
            QList<QWidget *> closers;
            for (QWidget *w : clickables()) {
                if (dialog->isAncestorOf(w) && controlKind(w) == QLatin1String("close"))
                    closers << w;
            }
            if (!closers.isEmpty()) {
                options.append({8, [this, closers]() -> std::optional<Step> { return targeted(QStringLiteral("click"), QStringLiteral("500,500"), pick(closers)); }});
                options.append({6, [this, closers]() -> std::optional<Step> { return targeted(QStringLiteral("press"), QStringLiteral("Return"), pick(closers, QStringLiteral("Return"))); }});
            }
        }
        if (dialog)
            options.append({typedHere ? 8 : 3, []() -> std::optional<Step> { return Step{QStringLiteral("beside"), {}, {}, {}, {}}; }});
        // What no step tried yet: each kind of control, in each area, with the actions that find
        // its faults (a removal or a decision pressed twice, a field pasted past its limit, a
        // list's rows chosen, a close pressed by keys).
        if (std::optional<Step> hungry = untried(); hungry)
            options.append({24, [hungry]() -> std::optional<Step> { return hungry; }});
        if (typedHere)
            options.append({3, []() -> std::optional<Step> { return Step{QStringLiteral("window"), QStringLiteral("close"), {}, {}, {}}; }});
        int sum = 0;
        for (const Option &option : options)
            sum += option.weight;
        // Return or Space on a control that ends the session would end the walk: Tab on instead.
        const bool endsHere = focus && endsTheWalk(controlName(focus));
        for (int attempt = 0; attempt < 8; ++attempt) {
            int roll = m_rng.bounded(sum);
            for (const Option &option : options) {
                roll -= option.weight;
                if (roll < 0) {
                    if (std::optional<Step> step = option.make()) {
                        if (endsHere && (step->isKey(QStringLiteral("Return")) || step->isKey(QStringLiteral("Space"))))
                            step = Step{QStringLiteral("key"), QStringLiteral("Tab"), {}, {}, {}};
                        if (step->label.isEmpty() && step->byKeys())
                            step->label = QStringLiteral("on ") + describe(focus);
                        return *step;
                    }
                    break;
                }
            }
        }
        return Step{QStringLiteral("key"), QStringLiteral("Tab"), {}, {}, {}};
    }

    // --- playing -------------------------------------------------------------------------------

    QWindow *keyWindow() const
    {
        if (QWidget *popup = QApplication::activePopupWidget())
            return popup->windowHandle();
        if (QWindow *focus = QGuiApplication::focusWindow())
            return focus;
        return root()->windowHandle();
    }

    void sendKey(const QString &text)
    {
        const QKeySequence sequence = QKeySequence::fromString(text, QKeySequence::PortableText);
        if (sequence.isEmpty())
            return;
        const QKeyCombination combination = sequence[0];
        QTest::keyClick(keyWindow(), combination.key(), combination.keyboardModifiers());
    }

    // A key pressed twice as a hand presses it: the second press a moment after the first by the
    // events' own times, however long the first one's work keeps the program from handling it.
    void sendKeyTwice(const QString &text)
    {
        const QKeySequence sequence = QKeySequence::fromString(text, QKeySequence::PortableText);
        if (sequence.isEmpty())
            return;
        const QKeyCombination combination = sequence[0];
        const ulong firstAt = timed_presses::keyClick(keyWindow(), combination.key(), combination.keyboardModifiers());
        constexpr int gap = 60; // a quick second press
        QTest::qWait(gap);
        if (firstAt)
            timed_presses::keyAt(keyWindow(), combination.key(), firstAt + gap, combination.keyboardModifiers());
        else
            sendKey(text);
    }

    void typeText(const QString &text)
    {
        for (const QChar c : text) {
            QWidget *focus = QApplication::focusWidget();
            if (!focus)
                return;
            if (c.unicode() < 0x80 && c.isPrint())
                QTest::keyClick(focus, c.toLatin1());
            else
                QTest::sendKeyEvent(QTest::Click, focus, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }

    // A double click as a hand makes it: the second click a moment after the first, on whatever
    // is under the pointer by then (the next row's cross, moved up into the place).
    void clickAt(QWidget *w, const QPoint &at, bool twice = false, Qt::MouseButton button = Qt::LeftButton)
    {
        QPointer<QWidget> top = w->window();
        const QPoint point = w->mapTo(top, at);
        QElapsedTimer sinceFirst;
        sinceFirst.start();
        QTest::mouseClick(top->windowHandle(), button, {}, point);
        if (twice) {
            // Three quarters of the double-click interval after the first: late in a hand's
            // double click, so what the first click removed has made room for what moves up
            // under the pointer. The second click is stamped with the time the hand made it, however
            // long the first one's work kept the program from handling it.
            const int gap = QApplication::doubleClickInterval() * 3 / 4;
            const ulong firstAt = timed_presses::lastClickAt();
            const int pause = int(std::max<qint64>(0, gap - sinceFirst.elapsed()));
            QTest::qWait(pause);
            if (top && top->isVisible())
                timed_presses::clickAt(top->windowHandle(), point, firstAt + gap, button);
        }
    }

    static QPoint pointOf(const QWidget *w, const QString &arg)
    {
        const QStringList xy = arg.split(u',');
        if (xy.size() != 2)
            return w->rect().center();
        return {std::clamp(xy.at(0).toInt() * w->width() / 1000, 0, w->width() - 1),
                std::clamp(xy.at(1).toInt() * w->height() / 1000, 0, w->height() - 1)};
    }

    // The rows of each list around `w`: per ancestor, how many shown siblings of its class its
    // parent holds.
    struct RowCount {
        QPointer<QWidget> parent;
        QByteArray cls;
        int count;
    };
    static QList<RowCount> rowsAround(QWidget *w)
    {
        QList<RowCount> rows;
        for (QWidget *at = w; at && at->parentWidget() && !at->isWindow(); at = at->parentWidget()) {
            QWidget *parent = at->parentWidget();
            const QByteArray cls = at->metaObject()->className();
            rows << RowCount{parent, cls, countRows(parent, cls)};
        }
        return rows;
    }
    static int countRows(QWidget *parent, const QByteArray &cls)
    {
        int n = 0;
        for (QObject *child : parent->children()) {
            if (child->isWidgetType() && static_cast<QWidget *>(child)->isVisible() && cls == child->metaObject()->className())
                ++n;
        }
        return n;
    }

    bool changesSomething(const QString &function) const
    {
        static const QRegularExpression reads(QStringLiteral("^(get|list|fetch|read|load|search|lookup|check|ping|resolve|preview|validate|estimate|campaignMetrics|metrics|count|suggest)"),
                                              QRegularExpression::CaseInsensitiveOption);
        return !reads.match(function).hasMatch();
    }

    void play(const Step &step)
    {
        // A press by keys walks to its control first; what the checks compare with is taken there.
        QPointer<QWidget> pressed;
        if (step.kind == QLatin1String("press")) {
            pressed = resolve(step);
            // Tabbing runs the program's events: the control may go on the way.
            if (pressed && !tabTo(pressed) && pressed && pressed->isVisible() && !coverOf(pressed)
                && !ComposerPopover::isOpenOver(pressed->window())) {
                // Off the Tab chain (a chart in the transcript, reached there by arrows; a chain the
                // walk could not follow): the keyboard is put on it as the area's own keys would.
                // (Not under something laid over it, an open menu's layer: no key of a person's
                // reaches it there. Nor anywhere while a popover is open: its own keys move its
                // cursor over its rows, and Tab stays inside it.)
                m_report.notes << QStringLiteral("step %1: Tab did not reach %2; the keyboard was put on it").arg(m_step).arg(step.label);
                pressed->setFocus(Qt::TabFocusReason);
                QCoreApplication::processEvents();
            }
            if (!pressed || QApplication::focusWidget() != pressed) {
                m_report.notes << QStringLiteral("step %1: %2 could not take the keyboard").arg(m_step).arg(step.label);
                pressed = nullptr;
            }
            settle();
        }
        // Before: what the checks compare with.
        QWidget *dialogBefore = topDialog();
        QPointer<QWidget> dialogBeforeGuard = dialogBefore;
        const QString dialogName = dialogBefore ? QString::fromLatin1(dialogBefore->metaObject()->className()) : QString();
        const QString behindBefore = behind();
        QPointer<QWidget> focusBefore = QApplication::focusWidget();
        const bool wasMaximised = root()->isMaximized();
        // A click outside a popup or a popover only closes it.
        bool popupBefore = QApplication::activePopupWidget();
        for (QWidget *top : QApplication::topLevelWidgets())
            popupBefore = popupBefore || (top != root() && top->isVisible());
        for (QWidget *w : root()->findChildren<QWidget *>())
            popupBefore = popupBefore || (w->isVisible() && QByteArray(w->metaObject()->className()).contains("Popover"));
        const bool typedInDialog = !m_typed.text.isEmpty() && dialogBefore && m_typed.dialog == dialogBefore;
        m_calls.clear();
        m_deletes.clear();
        m_warnings.clear();

        QPointer<QWidget> target;
        QString targetKind = placeKind(dialogBefore, typedInDialog);
        if (step.byKeys() && (step.kind != QLatin1String("press") || pressed) && !isWindowShortcut(step.lastKey()))
            targetKind = controlKind(focusBefore);
        QList<RowCount> rows;
        m_inAction.start();
        m_holdMeter.start();

        if (step.kind == QLatin1String("key")) {
            sendKey(step.arg);
        } else if (step.kind == QLatin1String("keys")) {
            for (const QString &key : step.arg.split(u' ', Qt::SkipEmptyParts)) {
                sendKey(key);
                QCoreApplication::processEvents();
            }
        } else if (step.kind == QLatin1String("press") && pressed && step.arg.contains(u' ')) {
            target = QApplication::focusWidget();
            if (target)
                m_acted[actionOf(step) + u'|' + actKey(target)] += 1;
            for (const QString &key : step.arg.split(u' ', Qt::SkipEmptyParts)) {
                sendKey(key);
                QCoreApplication::processEvents();
            }
        } else if (step.kind == QLatin1String("key2") || (step.kind == QLatin1String("press") && pressed)) {
            target = QApplication::focusWidget();
            if (target)
                m_acted[actionOf(step) + u'|' + actKey(target)] += 1;
            if (step.doubled()) {
                if (target)
                    rows = rowsAround(target);
                sendKeyTwice(step.lastKey());
            } else {
                sendKey(step.lastKey());
            }
        } else if (step.kind == QLatin1String("click") || step.kind == QLatin1String("dclick") || step.kind == QLatin1String("rclick")) {
            target = resolve(step);
            if (!target || !target->isVisible()) {
                m_report.notes << QStringLiteral("step %1: %2 is not there to act on").arg(m_step).arg(step.label);
            } else {
                m_acted[actionOf(step) + u'|' + actKey(target)] += 1;
                targetKind = controlKind(target);
                const bool twice = step.kind == QLatin1String("dclick");
                if (twice)
                    rows = rowsAround(target);
                clickAt(target, pointOf(target, step.arg), twice, step.kind == QLatin1String("rclick") ? Qt::RightButton : Qt::LeftButton);
            }
        } else if (step.kind == QLatin1String("type") || step.kind == QLatin1String("paste")) {
            target = resolve(step);
            if (!target || !target->isVisible()) {
                m_report.notes << QStringLiteral("step %1: %2 is not there to type in").arg(m_step).arg(step.label);
            } else {
                m_acted[actionOf(step) + u'|' + actKey(target)] += 1;
                targetKind = controlKind(target);
                // A click that only closes what is open over the field (a popover, a menu: it takes
                // the click and closes) leaves the keyboard where it was: a person clicks again.
                for (int click = 0; click < 2 && target && target->isVisible() && QApplication::focusWidget() != target; ++click) {
                    if (click > 0)
                        settle();
                    clickAt(target, target->rect().center());
                }
                const bool inField = target && QApplication::focusWidget() == target;
                if (!inField)
                    m_report.notes << QStringLiteral("step %1: %2 did not take the keyboard from two clicks").arg(m_step).arg(step.label);
                if (step.kind == QLatin1String("type")) {
                    const QString before = textOf(target);
                    typeText(step.arg);
                    // What the field holds now is what must stay (a number field keeps the digits only).
                    // A search is no typed work: closing it may drop its words. Nor is typing that
                    // changed nothing (a field already at its limit): there is nothing to lose.
                    static const QRegularExpression search(QStringLiteral("search|find"), QRegularExpression::CaseInsensitiveOption);
                    if (QWidget *dialog = topDialog(); dialog && dialog->isAncestorOf(target) && !textOf(target).trimmed().isEmpty()
                                                       && textOf(target) != before && !search.match(controlName(target)).hasMatch())
                        m_typed = Typed{dialog, target, textOf(target), QString::fromLatin1(dialog->metaObject()->className()), describe(target)};
                } else {
                    QGuiApplication::clipboard()->setText(longText(step.arg.toInt()));
                    m_clipboard = QGuiApplication::clipboard()->text();
                    QTest::keyClick(keyWindow(), Qt::Key_A, Qt::ControlModifier);
                    QTest::keyClick(keyWindow(), Qt::Key_V, Qt::ControlModifier);
                    // Cut at the field's limit, or kept whole to be refused: never nothing (where
                    // the paste reached the field).
                    if (inField && target && target->isVisible() && textOf(target).isEmpty())
                        violation(QStringLiteral("limits"), QStringLiteral("%1 dropped a paste of %2 characters whole").arg(step.label, step.arg));
                    // A field that stops at a limit holds no more than it.
                    if (const qsizetype limit = text_limits::limitOf(target); target && limit > 0 && textOf(target).size() > limit)
                        violation(QStringLiteral("limits"), QStringLiteral("%1 holds more than its limit of %2").arg(step.label).arg(limit));
                    if (qobject_cast<QLineEdit *>(target.data()))
                        QTest::keyClick(keyWindow(), Qt::Key_Return);
                }
            }
        } else if (step.kind == QLatin1String("beside")) {
            if (QWidget *dialog = topDialog()) {
                // A point of the barrier away from the card: the lower left corner.
                const QPoint at(8, dialog->height() - 8);
                clickAt(dialog, at);
            }
        } else if (step.kind == QLatin1String("window")) {
            for (WindowButtons *buttons : root()->findChildren<WindowButtons *>()) {
                if (!buttons->isVisible())
                    continue;
                QWidget *button = step.arg == QLatin1String("minimise")   ? static_cast<QWidget *>(buttons->minimizeButton())
                                  : step.arg == QLatin1String("maximise") ? static_cast<QWidget *>(buttons->maximizeButton())
                                                                          : static_cast<QWidget *>(buttons->closeButton());
                // At the button's place in the window: whatever covers it takes the click.
                QTest::mouseClick(root()->windowHandle(), Qt::LeftButton, {}, button->mapTo(root(), button->rect().center()));
                break;
            }
        }
        if (step.kind != QLatin1String("press") || pressed)
            cover(actionOf(step), targetKind);
        settle();
        m_holdMeter.stop();
        m_inAction.invalidate();
        // The walk's own pause inside a double press runs the loop (its ticks come): no hold.
        const qint64 hold = m_holdMeter.longest();
        const QString named = QStringLiteral("step %1: %2").arg(m_step).arg(shortText(step.line(), 90));
        m_holds.append({int(hold), named});
        if (hold >= m_options.holdReportMs)
            m_report.holdsOver.append({int(hold), QStringLiteral("%1 (%2 ms into it)").arg(named).arg(m_holdMeter.longestAfter())});
        if (m_options.failOnHolds && hold > m_options.holdLimitMs)
            violation(QStringLiteral("hold"), QStringLiteral("%1 held the window %2 ms").arg(shortText(step.line(), 90)).arg(hold));

        checkAlive();
        checkLeaving();
        checkRefusals();
        if (step.kind == QLatin1String("window") && step.arg != QLatin1String("close") && !popupBefore)
            checkWindowButtons(step, dialogName, wasMaximised);
        if (dialogBeforeGuard && step.kind == QLatin1String("key") && isWindowShortcut(step.arg))
            checkHeld(step, dialogBeforeGuard, dialogName, behindBefore, typedInDialog);
        checkTyped(step, target, focusBefore);
        if (!rows.isEmpty() || step.doubled() || step.kind == QLatin1String("dclick"))
            checkOnePress(step, rows);
        // A dialog closed: the keyboard goes back where it was as it opened, whatever that is.
        m_dialogClosed = dialogBefore && !isOpen(dialogBeforeGuard) && !topDialog();
        if (step.byKeys() && (step.kind != QLatin1String("press") || pressed))
            checkKeyboard(step, focusBefore);
        if (!dialogBefore && topDialog())
            m_keyboardBeforeDialog = focusBefore;
        noteReach();
        // Back to a window of its usual size: the next steps judge what a person sees there. (A
        // double click on the title bar maximises it too.)
        if (step.kind == QLatin1String("window") || root()->isMaximized() || root()->isMinimized()) {
            if (root()->isMinimized() || root()->isMaximized())
                root()->showNormal();
            root()->resize(1280, 820);
            settle();
        }
    }

    // --- checks --------------------------------------------------------------------------------

    // `what` once per walk; `same` (when given) names what makes two violations one fault
    // (the place the keyboard fell to, whatever key sent it there).
    void violation(const QString &check, const QString &what, const QString &same = {})
    {
        const QString key = check + u'|' + (same.isEmpty() ? what : same);
        if (m_said.contains(key))
            return; // said once
        m_said.insert(key);
        Violation v{check, what, m_step, knownFaultOf(check, what)};
        m_report.violations << v;
        if (m_options.echo) {
            fprintf(stderr, "walk %d: %s%s: %s\n", m_step, v.known.isEmpty() ? "" : "known ", qPrintable(check), qPrintable(what));
            fflush(stderr);
        }
    }

    void checkAlive()
    {
        static const QRegularExpression bad(
            QStringLiteral("delet|destroy|dangling|nullptr|null pointer|QObject::|QWidget::|QLayout::|QPainter::|QBackingStore|"
                           "invalid|cannot|no such|not found"),
            QRegularExpression::CaseInsensitiveOption);
        for (const QString &warning : std::as_const(m_warnings)) {
            if (bad.match(warning).hasMatch())
                violation(QStringLiteral("alive"), QStringLiteral("a warning: %1").arg(shortText(warning, 160)));
            else if (const QString note = QStringLiteral("a warning: %1").arg(shortText(warning, 160)); !m_report.notes.contains(note))
                m_report.notes << note;
        }
        m_warnings.clear();
        // The window's close button is pressed only with typed text in a dialog: what it lost
        // the typed-text check says.
        if (!root()->isVisible() && !root()->isMinimized()) {
            const QString note = QStringLiteral("step %1: the window closed (it opens again for the next step)").arg(m_step);
            m_report.notes << note;
        }
    }

    void checkLeaving()
    {
        const QString clip = QGuiApplication::clipboard()->text();
        if (clip != m_clipboard) {
            m_clipboard = clip;
            if (!isolateIn(clip).isEmpty())
                m_leaving << QStringLiteral("the clipboard got \"%1\" with an isolate").arg(shortText(clip));
        }
        for (const QString &what : std::as_const(m_leaving))
            violation(QStringLiteral("isolates"), what);
        m_leaving.clear();
        // A field the program filled (a proposal put in the composer) holds what is sent next:
        // the walk types no isolate, so one there is the program's.
        for (QWidget *top : actionWindows()) {
            for (QWidget *w : top->findChildren<QWidget *>()) {
                if (w->isVisible() && isTextField(w) && !isolateIn(textOf(w)).isEmpty())
                    violation(QStringLiteral("isolates"), QStringLiteral("the program put a direction isolate into %1: \"%2\"").arg(describe(w), shortText(textOf(w))),
                              QStringLiteral("field ") + describe(w));
            }
            // Names compared with their marks on: the same name listed twice in one line.
            for (QLabel *label : top->findChildren<QLabel *>()) {
                if (!label->isVisible())
                    continue;
                static const QRegularExpression marked(QStringLiteral("[\\x{2066}-\\x{2068}]([^\\x{2069}]*)\\x{2069}"));
                QStringList names;
                for (auto it = marked.globalMatch(label->text()); it.hasNext();) {
                    const QString name = it.next().captured(1);
                    if (names.contains(name)) {
                        violation(QStringLiteral("isolates"), QStringLiteral("\"%1\" lists the marked name \"%2\" twice").arg(shortText(label->text(), 80), name));
                        break;
                    }
                    names << name;
                }
            }
        }
    }

    void checkRefusals()
    {
        static const QRegularExpression vague(QStringLiteral("please try again|has the wrong form"), QRegularExpression::CaseInsensitiveOption);
        for (QWidget *top : actionWindows()) {
            for (QLabel *label : top->findChildren<QLabel *>()) {
                if (label->isVisible() && vague.match(label->text()).hasMatch())
                    violation(QStringLiteral("limits"), QStringLiteral("a refusal names no limit: \"%1\"").arg(shortText(label->text(), 100)));
            }
        }
    }

    void checkWindowButtons(const Step &step, const QString &dialog, bool wasMaximised)
    {
        const QString with = dialog.isEmpty() ? QString() : QStringLiteral(" with %1 open").arg(dialog);
        if (step.arg == QLatin1String("minimise") && !root()->isMinimized())
            violation(QStringLiteral("typed text"), QStringLiteral("minimise%1 did not minimise the window").arg(with));
        if (step.arg == QLatin1String("maximise") && root()->isMaximized() == wasMaximised)
            violation(QStringLiteral("typed text"), QStringLiteral("maximise%1 did not maximise the window").arg(with));
    }

    void checkHeld(const Step &step, const QPointer<QWidget> &dialog, const QString &name, const QString &behindBefore, bool typedInDialog)
    {
        if (!isOpen(dialog)) {
            if (!typedInDialog) // else the typed-text check says it
                violation(QStringLiteral("holds window"), QStringLiteral("%1 closed %2").arg(step.arg, name));
            return;
        }
        const QString now = behind();
        if (now != behindBefore)
            violation(QStringLiteral("holds window"), QStringLiteral("%1 under %2 changed what is behind it (%3 → %4)").arg(step.arg, name, behindBefore, now));
    }

    void checkTyped(const Step &step, QWidget *target, QWidget *focusBefore)
    {
        if (m_typed.text.isEmpty())
            return;
        // A key with no Ctrl, Alt or Meta in a text field is the field's own edit (Delete after a
        // Select All), whatever the window makes of it elsewhere.
        const bool editsField = focusBefore && isTextField(focusBefore) && !step.arg.contains(u'+');
        const bool wayOut = step.isKey(QStringLiteral("Esc")) || step.kind == QLatin1String("beside") || step.kind == QLatin1String("window")
                            || (step.kind == QLatin1String("key") && isWindowShortcut(step.arg) && !editsField)
                            || ((step.kind == QLatin1String("click") || step.kind == QLatin1String("dclick")) && target
                                && closesWithoutActing(controlName(target)))
                            || ((step.isKey(QStringLiteral("Return")) || step.isKey(QStringLiteral("Space")))
                                && closesWithoutActing(controlName(focusBefore)));
        const bool open = isOpen(m_typed.dialog);
        // A press on one of the dialog's own actions takes the typed text with it; the dialog may
        // close only when the action's answer comes, during the next step or two.
        QWidget *pressed = step.kind.startsWith(QLatin1String("key")) || step.kind == QLatin1String("press") ? focusBefore : target;
        if (!wayOut && qobject_cast<QAbstractButton *>(pressed) && m_typed.dialog && m_typed.dialog->isAncestorOf(pressed)
            && (step.kind == QLatin1String("click") || step.kind == QLatin1String("dclick") || step.isKey(QStringLiteral("Return"))
                || step.isKey(QStringLiteral("Space"))))
            m_typed.actedAt = m_step;
        const bool ownAction = m_typed.actedAt >= 0 && m_step - m_typed.actedAt <= 2;
        if (wayOut && !open && ownAction) {
            m_typed = {};
            return;
        }
        if (wayOut)
            cover(QStringLiteral("way out of typed text"), actionOf(step) + (target || step.kind == QLatin1String("press") ? QStringLiteral(" on ") + controlName(target ? target : focusBefore) : QString()));
        if (wayOut && !openQuestion()) {
            if (!open)
                violation(QStringLiteral("typed text"), QStringLiteral("%1 closed %2 and threw away \"%3\" typed in %4 without asking")
                                                            .arg(shortText(step.label.isEmpty() ? step.arg : step.label, 50), m_typed.dialogName,
                                                                 shortText(m_typed.text, 30), m_typed.fieldName));
            else if (m_typed.field && !textOf(m_typed.field).contains(m_typed.text))
                violation(QStringLiteral("typed text"), QStringLiteral("%1 dropped \"%2\" from %3").arg(step.kind + u' ' + step.arg, shortText(m_typed.text, 30), m_typed.fieldName));
        }
        static const QRegularExpression searchNow(QStringLiteral("search|find"), QRegularExpression::CaseInsensitiveOption);
        if (!open)
            m_typed = {};
        else if (m_typed.field && searchNow.match(controlName(m_typed.field)).hasMatch())
            m_typed = {}; // the field is a search now (the palette back from its client question)
        else if (m_typed.field && !textOf(m_typed.field).trimmed().isEmpty())
            m_typed.text = textOf(m_typed.field); // what later keys typed there belongs to it too
        else if (auto *overlay = qobject_cast<ModalOverlay *>(m_typed.dialog.data()); overlay && !m_typed.field && !overlay->holdsTypedText())
            m_typed = {}; // the field went with its text (sent: the dialog shows what came of it)
        else if (!wayOut && m_typed.field && focusBefore == m_typed.field && step.kind.startsWith(QLatin1String("key")))
            m_typed = {}; // emptied by the user's own keys in it (Ctrl+Z, Backspace)
    }

    void checkOnePress(const Step &step, const QList<RowCount> &rows)
    {
        const QString how = step.kind == QLatin1String("dclick") ? QStringLiteral("a double click on %1").arg(step.label)
                                                                  : QStringLiteral("a double %1 %2").arg(step.lastKey(), step.label.startsWith(QLatin1String("on ")) ? step.label : QStringLiteral("on ") + step.label);
        for (const RowCount &row : rows) {
            if (row.parent && row.parent->isVisible() && row.count - countRows(row.parent, row.cls) >= 2) {
                violation(QStringLiteral("one press"), QStringLiteral("%1 removed %2 %3 rows").arg(how).arg(row.count - countRows(row.parent, row.cls)).arg(QString::fromLatin1(row.cls)));
                break;
            }
        }
        for (auto it = m_calls.cbegin(); it != m_calls.cend(); ++it) {
            if (it.value() >= 2 && changesSomething(it.key()))
                violation(QStringLiteral("one press"), QStringLiteral("%1 called %2 %3 times").arg(how, it.key()).arg(it.value()));
        }
        for (auto it = m_deletes.cbegin(); it != m_deletes.cend(); ++it) {
            if (it.value() >= 2)
                violation(QStringLiteral("one press"), QStringLiteral("%1 deleted %2 documents of %3").arg(how).arg(it.value()).arg(it.key().section(u'/', -1)));
        }
    }

    bool m_rejudging = false; // the keyboard's place judged again after it moved on while a panel slid
    QPointer<QWidget> m_keyboardBeforeDialog; // where the keyboard was as the last dialog opened
    bool m_dialogClosed = false;              // this step closed the dialog that was open

    void checkKeyboard(const Step &step, const QPointer<QWidget> &focusBefore)
    {
        if (QApplication::activeModalWidget() || !QApplication::activeWindow() || root()->isMinimized())
            return;
        QWidget *focus = QApplication::focusWidget();
        // Only a step that moved the keyboard is judged: one that left it where it was says nothing new.
        if (focus == focusBefore)
            return;
        const QString after = QStringLiteral("after %1").arg(step.doubled() ? QStringLiteral("a double ") + step.lastKey() : step.kind == QLatin1String("press") ? step.lastKey() : step.arg);
        const auto fault = [&](const QString &place) {
            violation(QStringLiteral("keyboard"), QStringLiteral("%1 the keyboard is %2").arg(after, place), place);
        };
        if (!focus) {
            fault(QStringLiteral("nowhere (it was on %1)").arg(describe(focusBefore)));
            return;
        }
        if (!focus->isVisible() || !focus->isEnabled()) {
            fault(QStringLiteral("on a %1 %2").arg(focus->isVisible() ? QStringLiteral("disabled") : QStringLiteral("hidden"), describe(focus)));
            return;
        }
        // A menu holds the keyboard itself: its arrows and Return choose among its entries.
        if (!page_focus::isControl(focus) && !paintsItsRing(focus) && !isTextField(focus) && !qobject_cast<QMenu *>(focus)) {
            fault(QStringLiteral("on a bare container: %1").arg(describe(focus)));
            return;
        }
        if (!mostlyShown(focus)) {
            // A panel sliding in with it (the dock) shows it once it comes to rest.
            const QPointer<QWidget> held(focus);
            QElapsedTimer sliding;
            sliding.start();
            while (sliding.elapsed() < 1000 && held && held->hasFocus() && !mostlyShown(held))
                QTest::qWait(20);
            if ((!held || !held->hasFocus()) && !std::exchange(m_rejudging, true)) {
                checkKeyboard(step, focusBefore); // moved on meanwhile: judged where it went
                m_rejudging = false;
                return;
            }
            if (!held || !held->hasFocus())
                return;
            if (!mostlyShown(held)) {
                fault(QStringLiteral("on %1, out of sight").arg(describe(focus)));
                return;
            }
        }
        if (QWidget *cover = coverOf(focus))
            fault(QStringLiteral("on %1, covered by %2").arg(describe(focus), describe(cover)));
        auto *chrome = root()->findChild<ChromeBar *>();
        QWidget *railToggle = chrome ? chrome->railToggle() : nullptr;
        const bool walking = step.isKey(QStringLiteral("Tab")) || step.isKey(QStringLiteral("Shift+Tab"));
        const bool backBeforeDialog = m_dialogClosed && focus == m_keyboardBeforeDialog.data();
        if (railToggle && focus == railToggle && focusBefore != railToggle && !walking && !backBeforeDialog)
            fault(QStringLiteral("thrown to the rail toggle (it was on %1)").arg(describe(focusBefore)));
    }

    void noteReach()
    {
        QStringList places;
        if (ShellBody *body = m_program->body(); body && body->sectionHost() && body->sectionHost()->screen())
            places << QStringLiteral("page ") + QString::fromLatin1(body->sectionHost()->screen()->metaObject()->className());
        for (QWidget *dialog : openDialogs()) {
            QString name = QString::fromLatin1(dialog->metaObject()->className());
            if (auto *question = qobject_cast<ConfirmDeleteDialog *>(dialog)) {
                const QList<QLabel *> labels = question->card()->findChildren<QLabel *>();
                if (!labels.isEmpty())
                    name += QStringLiteral(" \"%1\"").arg(shortText(labels.first()->text(), 40));
            }
            places << QStringLiteral("dialog ") + name;
        }
        if (QWidget *popup = QApplication::activePopupWidget())
            places << QStringLiteral("popup ") + QString::fromLatin1(popup->metaObject()->className());
        for (QWidget *top : actionWindows()) {
            for (QWidget *w : top->findChildren<QWidget *>()) {
                if (w->isVisible() && QByteArray(w->metaObject()->className()).contains("Popover"))
                    places << QStringLiteral("popover in ") + describe(w).section(QStringLiteral(" in "), -1);
            }
        }
        if (const auto &client = m_program->shell().projectId())
            places << QStringLiteral("client ") + *client;
        for (const QString &place : std::as_const(places)) {
            if (!m_report.reached.contains(place))
                m_report.reached << place;
        }
    }

    void recordHoldsSummary()
    {
        std::sort(m_holds.begin(), m_holds.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
        m_report.holds = m_holds.mid(0, 8);
        QStringList calls(m_allCalls.begin(), m_allCalls.end());
        calls.sort();
        if (!calls.isEmpty())
            m_report.notes << QStringLiteral("functions called: ") + calls.join(QStringLiteral(", "));
    }

    // The text last typed into a dialog, while that dialog is open.
    struct Typed {
        QPointer<QWidget> dialog;
        QPointer<QWidget> field;
        QString text;
        QString dialogName;
        QString fieldName;
        int actedAt = -1; // the step that pressed one of the dialog's own actions (Save, Create…)
    };

    Options m_options;
    QRandomGenerator m_rng;
    Report m_report;
    std::unique_ptr<Program> m_program;
    UrlSink m_urls;
    QTimer m_watchdog;
    QElapsedTimer m_inAction;
    HoldMeter m_holdMeter;
    int m_step = 0;
    QStringList m_warnings;
    QStringList m_leaving;
    QString m_clipboard;
    QHash<QString, int> m_calls;
    QSet<QString> m_allCalls;
    QHash<QString, int> m_deletes;
    QHash<QString, int> m_acted;
    QSet<QString> m_seen; // the controls offered to a choice so far
    QSet<QString> m_tried; // action | kind of control | area, as untried() chose them
    QList<QPair<int, QString>> m_holds;
    Typed m_typed;
    QSet<QString> m_said;
};

} // namespace

QList<Violation> Report::unknown() const
{
    QList<Violation> list;
    for (const Violation &v : violations) {
        if (v.known.isEmpty())
            list << v;
    }
    return list;
}

QList<Violation> Report::knownOnes() const
{
    QList<Violation> list;
    for (const Violation &v : violations) {
        if (!v.known.isEmpty())
            list << v;
    }
    return list;
}

QString Report::replayText(int step) const
{
    QStringList lines{QStringLiteral("# seed %1, %2 workspace, %3 steps").arg(seed).arg(workspace == Workspace::seeded ? QStringLiteral("seeded") : QStringLiteral("empty")).arg(step)};
    lines += steps.mid(0, step);
    return lines.join(u'\n') + u'\n';
}

QString Report::text() const
{
    QStringList out;
    const QString where = workspace == Workspace::seeded ? QStringLiteral("seeded") : QStringLiteral("empty");
    out << QStringLiteral("Walk of the %1 workspace, seed %2: %3 steps, %4 violations (%5 known).")
               .arg(where).arg(seed).arg(stepsTaken).arg(violations.size()).arg(knownOnes().size());
    for (const Violation &v : violations) {
        out << QStringLiteral("%1 at step %2 [%3]: %4").arg(v.known.isEmpty() ? QStringLiteral("VIOLATION") : QStringLiteral("known"))
                   .arg(v.step).arg(v.check, v.what);
        if (!v.known.isEmpty())
            out << QStringLiteral("  the known fault: ") + v.known;
    }
    if (!unknown().isEmpty()) {
        out << QStringLiteral("The steps (to replay a violation at step N, save the header and the first N steps to a file and run "
                              "brisko_walker --replay FILE):");
        for (const QString &line : replayText(stepsTaken).split(u'\n', Qt::SkipEmptyParts))
            out << QStringLiteral("    ") + line;
    }
    out << QStringLiteral("Reached (%1): %2").arg(reached.size()).arg(reached.join(QStringLiteral("; ")));
    QStringList holdLines;
    for (const auto &[ms, what] : holds)
        holdLines << QStringLiteral("%1 ms %2").arg(ms).arg(what);
    out << QStringLiteral("Longest holds: ") + holdLines.join(QStringLiteral(" | "));
    QStringList overLines;
    for (const auto &[ms, what] : holdsOver)
        overLines << QStringLiteral("%1 ms %2").arg(ms).arg(what);
    out << QStringLiteral("Holds of %1 ms or more (%2): ").arg(holdReportMs).arg(holdsOver.size())
               + (overLines.isEmpty() ? QStringLiteral("none") : overLines.join(QStringLiteral(" | ")));
    out << QStringLiteral("Coverage: each kind of action and the kinds of control (or place) it was tried on, times:");
    for (auto action = coverage.cbegin(); action != coverage.cend(); ++action) {
        QStringList kinds;
        for (auto kind = action.value().cbegin(); kind != action.value().cend(); ++kind)
            kinds << QStringLiteral("%1 %2").arg(kind.key()).arg(kind.value());
        out << QStringLiteral("  %1: %2").arg(action.key(), kinds.join(QStringLiteral(", ")));
    }
    for (const QString &note : notes)
        out << QStringLiteral("note: ") + note;
    return out.join(u'\n');
}

HoldMeter::HoldMeter()
{
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    m_connections << QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [this] { turn(false); })
                  << QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [this] { turn(true); });
}

HoldMeter::~HoldMeter()
{
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        QObject::disconnect(connection);
}

void HoldMeter::start()
{
    m_longest = 0;
    m_longestAfter = 0;
    m_measuring = true;
    m_waiting = false;
    m_sinceStart.start();
    m_sinceTurn.start();
}

void HoldMeter::turn(bool aboutToWait)
{
    if (!m_measuring)
        return;
    // From a wake (or the start) to the next turn the thread worked; from the wait to the wake
    // after it, it slept.
    const qint64 gap = m_sinceTurn.restart();
    if (!m_waiting && gap > m_longest) {
        m_longest = gap;
        m_longestAfter = m_sinceStart.elapsed() - gap;
    }
    m_waiting = aboutToWait;
}

void HoldMeter::stop()
{
    turn(false); // a hold up to now counts too
    m_measuring = false;
}

Report walk(const Options &options)
{
    Walk walk(options);
    return walk.run();
}

Options optionsFrom(const QStringList &arguments, Options options)
{
    if (const QByteArray seed = qgetenv("BRISKO_WALK_SEED"); !seed.isEmpty())
        options.seed = seed.toUInt();
    if (const QByteArray steps = qgetenv("BRISKO_WALK_STEPS"); !steps.isEmpty())
        options.steps = steps.toInt();
    if (qEnvironmentVariableIsSet("BRISKO_WALK_STRICT_HOLDS"))
        options.failOnHolds = true;
    QString replayFile = qEnvironmentVariable("BRISKO_WALK_REPLAY");
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        const QString next = arguments.value(i + 1);
        if (a == QLatin1String("--seed")) {
            options.seed = next.toUInt();
            ++i;
        } else if (a == QLatin1String("--steps")) {
            options.steps = next.toInt();
            ++i;
        } else if (a == QLatin1String("--empty")) {
            options.workspace = Workspace::empty;
        } else if (a == QLatin1String("--seeded")) {
            options.workspace = Workspace::seeded;
        } else if (a == QLatin1String("--replay")) {
            replayFile = next;
            ++i;
        } else if (a == QLatin1String("--strict-holds")) {
            options.failOnHolds = true;
        } else if (a == QLatin1String("--budget")) {
            options.timeBudgetMs = next.toInt() * 1000;
            ++i;
        } else if (a == QLatin1String("--quiet")) {
            options.echo = false;
        }
    }
    if (!replayFile.isEmpty()) {
        QFile file(replayFile);
        if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            const QString text = QString::fromUtf8(file.readAll());
            options.replay = text.split(u'\n');
            // The header names the workspace the steps were taken on.
            if (text.startsWith(QLatin1String("# seed")) && text.section(u'\n', 0, 0).contains(QLatin1String("empty workspace")))
                options.workspace = Workspace::empty;
        } else {
            qWarning("cannot read the steps in %s", qPrintable(replayFile));
        }
    }
    return options;
}

} // namespace walker

#include "program_walker.moc"
