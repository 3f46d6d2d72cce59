#include "src/features/agent/screens/chat_view.h"

#include "src/core/text/bidi_isolate.h"
#include "src/design/theme/app_theme.h"
#include "src/features/agent/controllers/account_scope_controller.h"
#include "src/features/agent/controllers/chat_controller.h"
#include "src/features/agent/controllers/model_selection_controller.h"
#include "src/features/agent/services/chat_service.h"
#include "src/features/agent/widgets/assistant_turn.h"
#include "src/features/agent/widgets/composer_action_shelf.h"
#include "src/features/agent/widgets/chat_error_banner.h"
#include "src/features/agent/widgets/composer_controls.h"
#include "src/features/agent/widgets/transcript_view.h"
#include "src/widgets/ds/brisko_empty_state.h"
#include "src/widgets/ds/ds_text.h"
#include "src/widgets/ds/page_focus.h"
#include "src/widgets/ds/scroll_area_keys.h"

#include <QCoroSignal>
#include <QPainter>
#include <QPointer>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kTypingKey = QStringLiteral("typing");

// A row's version: what the transcript compares to know whether the row must be drawn again.
quint64 versionOf(const Message &m)
{
    size_t seed = qHashMulti(0, m.content, m.liveText, int(m.status), m.cancelRequested, m.visuals.size());
    if (m.liveUsage)
        seed = qHashMulti(seed, m.liveUsage->inputTokens, m.liveUsage->outputTokens, m.liveUsage->cacheReadTokens,
                          m.liveUsage->cacheWriteTokens);
    if (m.usage)
        seed = qHashMulti(seed, m.usage->inputTokens, m.usage->outputTokens, m.usage->durationMs.value_or(-1));
    if (m.feedback)
        seed = qHashMulti(seed, int(m.feedback->rating) + 1, m.feedback->categories.join(u','), m.feedback->text);
    seed = qHashMulti(seed, m.knowledgeSaved.size());
    return quint64(seed);
}

// A band over one edge of the transcript that fades from the page's background at the edge to
// nothing towards the middle; it takes no pointer input.
class TranscriptFade : public QWidget {
public:
    static constexpr int height = 36;

    TranscriptFade(bool top, QWidget *parent) : QWidget(parent), m_top(top)
    {
        setObjectName(top ? QStringLiteral("transcript-fade-top") : QStringLiteral("transcript-fade-bottom"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedHeight(height);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const QColor page = AppTheme::of(this).colors.pageBackground;
        QColor clear = page;
        clear.setAlpha(0);
        QLinearGradient gradient(0, 0, 0, height);
        gradient.setColorAt(0, m_top ? page : clear);
        gradient.setColorAt(1, m_top ? clear : page);
        QPainter(this).fillRect(rect(), gradient);
    }

private:
    bool m_top;
};

int estimateOf(const Message &m)
{
    const int lines = int(m.content.size() / 90) + int(m.content.count(u'\n')) + 1;
    return m.role == MessageRole::user ? 18 + 22 * std::min(lines, 20) : 40 + 24 * lines;
}

} // namespace

ChatView::ChatView(ChatViewDeps deps, QString projectId, std::optional<QString> chatId, bool compact, QWidget *parent)
    : QWidget(parent), m_deps(std::move(deps)), m_projectId(std::move(projectId)), m_hostChatId(chatId),
      m_chatId(std::move(chatId)), m_compact(compact),
      m_drafts(m_deps.drafts ? m_deps.drafts : std::make_shared<TypedDrafts>())
{
    setObjectName(QStringLiteral("chat-view"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *area = new QWidget(this);
    m_stack = new QStackedLayout(area);
    m_empty = new QWidget(area);
    auto *emptyLayout = new QVBoxLayout(m_empty);
    emptyLayout->addStretch(1);
    emptyLayout->addWidget(new BriskoEmptyState({.icon = QStringLiteral("message-circle"),
                                                 .title = QStringLiteral("Start a conversation"),
                                                 .message = QStringLiteral("Ask your AI marketing agent anything about this project."),
                                                 .maxWidth = 320},
                                                m_empty),
                           0, Qt::AlignHCenter);
    emptyLayout->addStretch(1);
    m_transcript = new TranscriptView([this](int index, QWidget *parent) { return makeRow(index, parent); },
                                      [this](int index, QWidget *widget) { updateRow(index, widget); }, area);
    // A control taking the keyboard comes into view a little clear of the fades over the edges
    // (covers of the view: the keyboard does not land under them).
    m_transcript->setRevealMargin(4);
    m_stack->addWidget(m_empty);
    m_stack->addWidget(m_transcript);
    column->addWidget(area, 1);
    // The transcript's edges fade into the page, above and below.
    m_fades = {new TranscriptFade(true, area), new TranscriptFade(false, area)};
    for (QWidget *fade : m_fades)
        scroll_area_keys::markCover(fade);
    m_area = area;
    area->installEventFilter(this);

    m_bannerSlot = new QVBoxLayout;
    m_bannerSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_bannerSlot);

    // Research cards and the waiting pill, above the composer; the screen hands it the messages.
    m_shelf = new ComposerActionShelf({nullptr, m_deps.runs, screenNotice(), [this] { m_transcript->jumpToLatest(); },
                                       [this] { m_composer->input()->setFocus(Qt::OtherFocusReason); }, m_drafts.get()},
                                      this);
    column->addWidget(m_shelf);
    connect(m_transcript, &TranscriptView::atBottomChanged, m_shelf, &ComposerActionShelf::setAtBottom);

    m_composer = new ChatComposer({m_deps.controller, m_deps.models, m_deps.scope, m_deps.integrations, m_deps.fetchUsage},
                                  m_projectId, m_compact, this);
    column->addWidget(m_composer);
    connect(m_composer, &ChatComposer::sendRequested, this, &ChatView::send);
    connect(m_composer, &ChatComposer::stopRequested, this, &ChatView::stop);
    // Every keystroke is kept with the chat; another screen of the same chat shows it too.
    connect(m_composer->input(), &QPlainTextEdit::textChanged, this, [this] {
        if (m_draftKey)
            m_drafts->keep(*m_draftKey, m_composer->text());
    });
    connect(m_drafts.get(), &TypedDrafts::changed, this, [this](const QString &key) {
        if (key == m_draftKey && m_composer->text() != m_drafts->find(key))
            m_composer->setText(m_drafts->find(key));
    });
    connect(&m_deps.controller, &ChatController::changed, this, &ChatView::refreshController);
    // Rows come long after the composer: Tab walks the transcript, then the shelf and the composer,
    // as they stand on the screen, and Shift+Tab from the composer goes back into the transcript.
    page_focus::keepReadingOrder(this);

    m_deps.scope.bindProject(m_projectId);
    if (m_deps.shell.subscribe)
        m_shellConnection = m_deps.shell.subscribe(this, [this] { consumePendingPrompt(); });

    watchChats();
    watchMessages();
    refreshController();
}

ChatView::~ChatView()
{
    disconnect(m_shellConnection);
}

QMargins ChatView::transcriptInsets(int width, bool compact)
{
    if (compact)
        return {12, 4, 12, 12};
    const int side = std::max(24, (width - 880) / 2 + 24);
    return {side, 8, side, 24};
}

void ChatView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_transcript->setInsets(transcriptInsets(width(), m_compact));
}

bool ChatView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_area && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
        placeFades();
    return QWidget::eventFilter(watched, event);
}

void ChatView::placeFades()
{
    if (!m_area)
        return;
    const bool shown = m_stack->currentWidget() == m_transcript;
    const QRect area = m_area->rect();
    m_fades[0]->setGeometry(0, 0, area.width(), TranscriptFade::height);
    m_fades[1]->setGeometry(0, area.height() - TranscriptFade::height, area.width(), TranscriptFade::height);
    for (QWidget *fade : m_fades) {
        fade->setVisible(shown);
        fade->raise();
    }
}

void ChatView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), AppTheme::of(this).colors.pageBackground);
}

void ChatView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A screen that becomes visible (the dock opening for a handed-over prompt) takes it.
    QTimer::singleShot(0, this, [this] { consumePendingPrompt(); });
}

void ChatView::watchChats()
{
    m_chatsListener = m_deps.chats.watchChats(
        m_projectId, [this](const QList<Chat> &chats) { onChats(chats); },
        [](const cloud::Error &error) { qWarning().noquote() << "[agent] the chat list stream failed:" << error.code(); });
}

bool ChatView::listHolds(const std::optional<QString> &chatId) const
{
    return chatId && std::any_of(m_chats.cbegin(), m_chats.cend(), [&](const Chat &c) { return c.id == *chatId; });
}

void ChatView::onChats(const QList<Chat> &chats)
{
    m_chats = chats;
    m_chatsArrived = true;
    // A chat this screen has just made may be missing from a list delivered before its write.
    if (m_createdChatId && listHolds(m_createdChatId))
        m_createdChatId.reset();
    // The host's chat first: a list made before another screen created that chat may have
    // moved this screen away from it, and the next list brings it back.
    std::optional<QString> resolved;
    if (listHolds(m_hostChatId))
        resolved = m_hostChatId;
    else if (listHolds(m_chatId) || (m_chatId && m_chatId == m_createdChatId))
        resolved = m_chatId;
    else if (!chats.isEmpty())
        resolved = chats.first().id;
    if (resolved != m_chatId) {
        m_chatId = resolved;
        watchMessages();
    }
    // Tell the shell when it points at a chat this project does not have, once the lists
    // queued with this one have been heard: a list made before a chat was written arrives
    // just ahead of the one that holds it.
    if (!m_commitQueued && shellNamesMissingChat()) {
        m_commitQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_commitQueued = false;
            if (!shellNamesMissingChat())
                return;
            if (!m_chatId) {
                if (m_deps.shell.clearSession)
                    m_deps.shell.clearSession();
            } else if (m_deps.shell.retargetSession) {
                m_deps.shell.retargetSession(*m_chatId, m_projectId);
            }
        });
    }
}

bool ChatView::shellNamesMissingChat() const
{
    const std::optional<QString> open = m_deps.shell.sessionId ? m_deps.shell.sessionId() : std::nullopt;
    return open && !listHolds(open) && open != m_createdChatId;
}

void ChatView::setChatId(const std::optional<QString> &chatId)
{
    if (chatId == m_hostChatId)
        return;
    const std::optional<QString> previous = std::exchange(m_hostChatId, chatId);
    std::optional<QString> shown = m_chatId;
    if (chatId)
        shown = chatId;
    else if (m_chatId == previous)
        shown.reset(); // the next chat list resolves to the newest chat again
    if (shown == m_chatId)
        return;
    m_chatId = shown;
    m_lastRowCount = 0;
    m_transcript->scrollToBottom(true);
    watchMessages();
    if (!chatId && m_chatsArrived)
        onChats(m_chats);
}

void ChatView::watchMessages()
{
    m_messagesListener = {};
    m_messages.clear();
    m_messagesArrived = false;
    m_runningMessageId.reset();
    rebuildRows();
    m_shelf->setChat(m_projectId, m_chatId);
    refreshBanner();
    followDraft();
    if (!m_chatId)
        return;
    const QString chatId = *m_chatId;
    m_messagesListener = m_deps.chats.watchMessages(
        m_projectId, chatId, [this](const QList<Message> &messages) { applyMessages(messages); },
        [](const cloud::Error &error) { qWarning().noquote() << "[agent] the message stream failed:" << error.code(); });
}

void ChatView::followDraft()
{
    const QString key = chat_drafts::keyOf(m_projectId, m_chatId);
    if (key == m_draftKey)
        return;
    const std::optional<QString> previous = std::exchange(m_draftKey, key);
    const QString typed = m_composer->text();
    // What was typed before the project had a chat (or before its chats were known) goes with
    // the chat that turned up, unless that chat has a draft of its own.
    if (previous == chat_drafts::keyOf(m_projectId, std::nullopt) && !typed.isEmpty() && m_drafts->find(key).isEmpty()) {
        m_drafts->keep(*previous, QString());
        m_drafts->keep(key, typed);
    }
    const QString draft = m_drafts->find(key);
    if (draft != typed)
        m_composer->setText(draft);
}

void ChatView::applyMessages(const QList<Message> &messages)
{
    m_messages = messages;
    m_messagesArrived = true;
    m_runningMessageId.reset();
    for (qsizetype i = messages.size() - 1; i >= 0; --i) {
        const Message &m = messages.at(i);
        if (m.role != MessageRole::user && m.status == MessageStatus::running) {
            m_runningMessageId = m.id;
            // A Stop pressed before this reply existed goes out now, if it was for this send.
            if (!m.cancelRequested && m_chatId)
                m_deps.controller.noteRunningMessage(m_projectId, *m_chatId, m.id);
            break;
        }
    }
    rebuildRows();
    m_shelf->applyMessages(messages);
    emit messagesArrived();
}

void ChatView::refreshController()
{
    rebuildRows();
    refreshBanner();
}

void ChatView::refreshBanner()
{
    // A failed send is told on the screen of the chat it went to; another chat (a new, empty
    // one) shows none.
    const QString error = m_chatId && *m_chatId == m_deps.controller.errorChatId() ? m_deps.controller.error() : QString();
    if (m_banner && (error.isEmpty() || m_banner->text() != error)) {
        m_banner->hide();
        m_banner->deleteLater();
        m_banner = nullptr;
    }
    if (!error.isEmpty() && !m_banner) {
        ChatController *controller = &m_deps.controller;
        m_banner = new ChatErrorBanner(error, [controller] { controller->clearError(); }, this);
        m_bannerSlot->addWidget(m_banner);
        m_banner->show(); // with the sentence, not when the layout's deferred show comes round
    }
}

QString ChatView::errorText() const { return m_banner ? m_banner->text() : QString(); }

bool ChatView::isEmptyStateShown() const { return m_stack->currentWidget() == m_empty; }

void ChatView::rebuildRows()
{
    const ChatController &c = m_deps.controller;
    const bool sendingHere = c.sending() && m_chatId && c.sendingChatId() == *m_chatId;
    m_typingShown = sendingHere && (m_messages.isEmpty() || m_messages.constLast().role == MessageRole::user);
    const bool empty = !m_chatId || (m_messages.isEmpty() && !sendingHere);
    m_stack->setCurrentWidget(empty ? m_empty : static_cast<QWidget *>(m_transcript));
    placeFades();

    // A prompt no reply followed (refused, or its reply never came) says so, also after a
    // restart; the prompt on its way does not.
    m_unanswered.clear();
    for (qsizetype i = 0; i < m_messages.size(); ++i) {
        if (m_messages.at(i).role != MessageRole::user)
            continue;
        const bool last = i + 1 == m_messages.size();
        if (last ? !sendingHere : m_messages.at(i + 1).role == MessageRole::user)
            m_unanswered.insert(m_messages.at(i).id);
    }

    QList<TranscriptView::Row> rows;
    rows.reserve(m_messages.size() + 1);
    for (const Message &m : std::as_const(m_messages))
        rows.append({m.id, quint64(qHashMulti(versionOf(m), m_unanswered.contains(m.id))), estimateOf(m)});
    if (m_typingShown)
        rows.append({kTypingKey, 0, 30});
    m_transcript->setRows(rows);
    // A new row brings the view back to the newest end; growth inside a row only while sticking.
    m_transcript->scrollToBottom(int(rows.size()) > m_lastRowCount);
    m_lastRowCount = int(rows.size());
}

std::function<void(const QString &)> ChatView::screenNotice()
{
    // Looked up when an operation starts; a failure is still told after its card has gone,
    // as long as the screen is there.
    return [self = QPointer<ChatView>(this)](const QString &text) {
        if (!self)
            return;
        if (self->m_deps.shell.notice)
            self->m_deps.shell.notice(self, text);
        else
            qInfo().noquote() << "[agent]" << text;
    };
}

QWidget *ChatView::makeRow(int index, QWidget *parent)
{
    if (index >= m_messages.size())
        return new TypingIndicator(parent);
    const Message &m = m_messages.at(index);
    if (m.role == MessageRole::user) {
        auto *tile = new ChatMessageTile(m, parent);
        tile->setUnanswered(m_unanswered.contains(m.id));
        return tile;
    }
    TurnContext context{m_projectId, m_chatId.value_or(QString()), m_deps.runs,
                        [this](const QString &text) { prefillComposer(text); }, m_deps.integrations, screenNotice(),
                        m_drafts.get()};
    return new AssistantTurn(context, m, parent);
}

void ChatView::updateRow(int index, QWidget *widget)
{
    if (index >= m_messages.size())
        return;
    const Message &m = m_messages.at(index);
    if (auto *turn = qobject_cast<AssistantTurn *>(widget))
        turn->setMessage(m);
    else if (auto *tile = qobject_cast<ChatMessageTile *>(widget)) {
        tile->setMessage(m);
        tile->setUnanswered(m_unanswered.contains(m.id));
    }
}

void ChatView::prefillComposer(const QString &text)
{
    // What a card hands the composer is sent as it stands: no marks made for the screen.
    m_composer->setText(bidi::plain(text));
    m_composer->input()->setFocus();
}

void ChatView::consumePendingPrompt()
{
    // Only the screen the user sees takes the prompt; a hidden one leaves it for the visible one.
    if (!isVisible() || !m_deps.shell.consumePendingPrompt || !m_deps.shell.hasPendingPrompt
        || !m_deps.shell.hasPendingPrompt())
        return;
    const bool takesKeyboard = m_deps.shell.pendingPromptTakesKeyboard && m_deps.shell.pendingPromptTakesKeyboard();
    const std::optional<QString> prompt = m_deps.shell.consumePendingPrompt();
    if (prompt && !prompt->isEmpty())
        m_composer->setText(bidi::plain(*prompt));
    if (takesKeyboard) {
        const auto takeKeyboard = [this] {
            m_composer->input()->setFocus(Qt::OtherFocusReason);
            m_composer->input()->moveCursor(QTextCursor::End);
        };
        takeKeyboard();
        // The question may have opened a client whose page places the keyboard once it is shown,
        // on a later turn: the composer takes it after that.
        QTimer::singleShot(0, this, [this, takeKeyboard] {
            if (isVisible() && m_composer->input()->isEnabled())
                takeKeyboard();
        });
    }
}

void ChatView::send()
{
    const ChatController &c = m_deps.controller;
    if (c.sending() || c.usageLimitMessage())
        return;
    runSend(m_chatId);
}

void ChatView::stop()
{
    if (!m_chatId)
        return;
    // Without a running reply yet the controller holds the request for this send only.
    m_deps.controller.stopTurn(m_projectId, *m_chatId, m_runningMessageId.value_or(QString()));
}

QCoro::Task<> ChatView::runSend(std::optional<QString> chatId)
{
    QPointer self(this);
    if (chatId && !m_messagesArrived) {
        auto arrived = qCoro(this, &ChatView::messagesArrived, std::chrono::seconds(10));
        co_await std::move(arrived);
        if (!self)
            co_return;
    }
    const QString prompt = m_composer->text().trimmed();
    if (prompt.isEmpty() || m_composer->isTooLong() || m_deps.controller.usageLimitMessage())
        co_return;
    const QString modelId = m_deps.models.model().id;
    const std::optional<QString> accountId = m_deps.scope.scopeAccountId();
    const std::optional<QString> platform = m_deps.scope.scopePlatform();

    if (!m_chatId) {
        try {
            auto creating = m_deps.chats.createChat(m_projectId);
            const Chat chat = co_await std::move(creating);
            if (!self)
                co_return;
            m_chatId = chat.id;
            m_createdChatId = chat.id;
            watchMessages();
            // The shell (its rail, the other chat screens) follows the new chat.
            if (m_deps.shell.retargetSession)
                m_deps.shell.retargetSession(chat.id, m_projectId);
        } catch (const std::exception &e) {
            qWarning().noquote() << "[agent] the chat was not created:" << QString::fromUtf8(e.what());
            co_return; // the composer keeps the prompt
        }
    }
    m_composer->setText(QString());
    ChatController::SendRequest request{*m_chatId, modelId, m_projectId, prompt, accountId, platform};
    auto sending = m_deps.controller.sendPrompt(std::move(request));
    const ChatController::SendResult result = co_await std::move(sending);
    if (!self)
        co_return;
    // Put the prompt back only when nothing was written (a retry would otherwise repeat it) and
    // the user has not started typing again.
    if (!result.sent && !result.written && m_composer->text().isEmpty())
        m_composer->setText(prompt);
    m_transcript->scrollToBottom(true);
}
