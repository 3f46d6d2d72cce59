/*
 * Builds and runs the message composer of a chat: a text box that grows with its text, a send
 * button, a notice above and a row of context, account, model and usage buttons below.
 * ComposerInput looks after wrapping, height and the Enter key, while ChatComposer holds the state
 * around it. Text edits and changes in the chat, model and theme lead to refresh, which reads the
 * state anew and sets the widgets from it; account changes lead to refreshAccount. Sending and
 * stopping are only signalled to the owner, and the typed text stays until setText or the user
 * replaces it. The box and its shadow are painted by ChatComposer itself, from eventFilter and
 * paintEvent.
 */
#include "src/features/agent/screens/chat_composer.h"

#include "src/widgets/ds/text_limits.h"

#include "src/design/brisko_type.h"
#include "src/design/platform_visuals.h"
#include "src/design/theme/active_theme.h"
#include "src/design/theme/app_theme.h"
#include "src/features/agent/controllers/account_scope_controller.h"
#include "src/features/agent/controllers/chat_controller.h"
#include "src/features/agent/controllers/model_selection_controller.h"
#include "src/features/agent/widgets/composer_controls.h"
#include "src/features/integrations/services/integration_service.h"
#include "src/widgets/ds/agent/agent_chat_tokens.h"
#include "src/widgets/ds/box_shadow.h"
#include "src/widgets/ds/ds_animation.h"
#include "src/widgets/ds/composer_popover.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/ds_text.h"
#include "src/widgets/ds/popover_panel.h"

#include "cloud/value_limits.h"

#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QResizeEvent>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Pixels allowed for a line of text; sizeHint multiplies it by the line count, so three lines make
// 60.
constexpr int kLineHeight = 20;
// Used for both the box and its shadow, which have to follow the same corners.
constexpr int kBoxRadius = 20;

// The separator between the buttons of the lower row. Its colour is looked up at each paint, so a
// repaint is enough to follow a theme change.
class Dot : public QWidget {
public:
    explicit Dot(QWidget *parent) : QWidget(parent) { setFixedSize(2 + 6, 24); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        ds::drawLine(p, QRectF(1, 0, width() - 2, height()), BriskoType::sans(400, 12),
                     AgentChatTokens::of(this).textFaint, QStringLiteral("·"), Qt::AlignHCenter);
    }
};
} // namespace

// ---- ComposerInput ----

ComposerInput::ComposerInput(QWidget *parent) : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("composer"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Tab leaves the box for the next control instead of typing a tab character.
    setTabChangesFocus(true);
    setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; border: none; }"));
    // sizeHint counts bare lines, so a document margin would make the text taller than the height
    // it is given.
    document()->setDocumentMargin(0);
    setFont(BriskoType::sans(400, 14).font());
    // A long run deleted or typed through goes back to wrapping at words; then the box takes the
    // height of the text as it now wraps.
    connect(document(), &QTextDocument::contentsChanged, this, [this] { fitWrapTo(toPlainText()); });
    // Connected after the wrapping slot because Qt calls slots in the order of connection: the
    // height has to be measured with the new wrap mode in place.
    connect(document(), &QTextDocument::contentsChanged, this, &ComposerInput::fitHeight);
    // No change signal has come yet, so the empty box gets its one-line height here.
    fitHeight();
}

void ComposerInput::fitWrapTo(QStringView text)
{
    // Length of the current stretch without white space. A space or line break resets it, and a
    // stretch of exactly kLongRun characters still wraps at words.
    qsizetype run = 0;
    bool longRun = false;
    for (const QChar c : text) {
        run = c.isSpace() ? 0 : run + 1;
        if (run > kLongRun) {
            longRun = true;
            break;
        }
    }
    // A stretch over the limit may break at any character, which spares the search for word
    // boundaries; other text keeps whole words where they fit.
    const QTextOption::WrapMode mode = longRun ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere;
    if (wordWrapMode() != mode)
        setWordWrapMode(mode);
}

// The pasted text is checked as if it went in at the end, wherever the cursor is and whatever is
// selected. That is an estimate for the layout during insertion; the contentsChanged slot then
// sets the mode from the real text.
void ComposerInput::insertFromMimeData(const QMimeData *source)
{
    // Before the text goes in: it is laid out as it is inserted.
    if (source && source->hasText())
        fitWrapTo(QString(toPlainText() + source->text()));
    QPlainTextEdit::insertFromMimeData(source);
}

QSize ComposerInput::sizeHint() const
{
    // A block the edit has not laid out yet (text just pasted or set, laid out when it is next
    // painted) is measured here: counted as one line, a long paste would leave the box one line
    // tall. A block too long to fit the box's lines at two pixels a character fills them without
    // being laid out (the edit lays it out once, when it paints it); a shorter one is laid out.
    // Counting stops at the most lines the box shows.
    QAbstractTextDocumentLayout *layout = document()->documentLayout();
    // Two pixels a character means width / 2 characters a line: at 600 pixels that is 300 times
    // kMaxLines. The lower bound of 1 covers a viewport that has no width yet.
    const qsizetype fillsTheBox = qsizetype(kMaxLines) * std::max(1, viewport()->width()) / 2;
    int lines = 0;
    for (QTextBlock block = document()->begin(); block.isValid() && lines < kMaxLines; block = block.next()) {
        if (!block.layout() || block.layout()->lineCount() == 0) {
            if (block.length() > fillsTheBox) {
                lines = kMaxLines;
                break;
            }
            // Called for its effect, not its result: the plain text layout lays a block out when
            // asked for its rectangle, and lineCount is then filled in for the sum below.
            layout->blockBoundingRect(block);
        }
        // An empty paragraph still takes up a line on screen, so a block adds at least 1.
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    }
    // The last block counted can wrap past the maximum, so the sum is clamped before it becomes
    // pixels.
    return {200, std::clamp(lines, 1, kMaxLines) * kLineHeight};
}

void ComposerInput::fitHeight()
{
    // A fixed height keeps the surrounding layout from stretching or squeezing the box. Text
    // beyond kMaxLines is reached with the scroll bar.
    setFixedHeight(sizeHint().height());
}

void ComposerInput::resizeEvent(QResizeEvent *event)
{
    // The base class goes first so that the lines are measured at the new width. fitHeight may
    // cause another resize, but that one has the same width and so ends at the test below.
    QPlainTextEdit::resizeEvent(event);
    // Narrower or wider, the text wraps into another number of lines.
    if (event->size().width() != event->oldSize().width())
        fitHeight();
}

void ComposerInput::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Repeats of a held Enter are treated as ordinary keys, so one press asks for at most one
    // send.
    if (!enter || event->isAutoRepeat()) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    // Shift is the only modifier looked at; Ctrl+Enter sends just like Enter.
    if (event->modifiers() & Qt::ShiftModifier) {
        insertPlainText(QStringLiteral("\n"));
        return;
    }
    // Accepted even when sending is barred: the key then does nothing, rather than adding a line
    // or travelling on to a parent widget.
    event->accept();
    if (m_canSend)
        emit sendRequested();
}

// ---- ChatComposer ----

ChatComposer::ChatComposer(Deps deps, QString projectId, bool compact, QWidget *parent)
    : QWidget(parent), m_deps(std::move(deps)), m_projectId(std::move(projectId)), m_compact(compact)
{
    m_outer = new QVBoxLayout(this);
    // The starting margin; resizeEvent works out the wide form's margin again from the real width.
    const int side = compact ? 10 : 24;
    m_outer->setContentsMargins(side, 16, side, 16);
    m_outer->setSpacing(0);
    auto *column = new QWidget(this);
    m_outer->addWidget(column);
    auto *c = new QVBoxLayout(column);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(0);

    m_notice = new DsText(QString(), [](const Theme &t) {
        return BriskoType::sans(500, 12.5, {.color = AgentChatTokens::of(t).bad, .height = 1.4});
    }, column);
    m_notice->setMaxLines(4);
    c->addWidget(m_notice);
    // The space under the notice is a widget of its own so that refresh can hide it together with
    // the notice; plain layout spacing would stay behind.
    m_noticeGap = new QWidget(column);
    m_noticeGap->setFixedHeight(10);
    c->addWidget(m_noticeGap);

    // The input box: radius 20, floating shadow, border by state; the input and the send button.
    m_box = new QWidget(column);
    auto *boxRow = new QHBoxLayout(m_box);
    boxRow->setContentsMargins(14, 6, 6, 6);
    boxRow->setSpacing(6);
    m_input = new ComposerInput(m_box);
    auto *inputWrap = new QVBoxLayout;
    inputWrap->setContentsMargins(0, 5, 0, 5);
    inputWrap->addWidget(m_input);
    boxRow->addLayout(inputWrap, 1);
    m_send = new SendButton(m_box);
    boxRow->addWidget(m_send, 0, Qt::AlignBottom);
    m_input->installEventFilter(this);
    // Over 120 ms to each state's colour.
    m_border = std::make_unique<Animated<QColor>>(m_box, ds::hoverMs);
    // The box is painted here, by its state: heard once everything the filter reads is made.
    m_box->installEventFilter(this);
    c->addWidget(m_box);
    c->addSpacing(8);

    auto *buttons = new QWidget(column);
    auto *row = new QHBoxLayout(buttons);
    row->setContentsMargins(6, 0, 6, 0);
    row->setSpacing(0);
    m_context = new ComposerTextButton(QStringLiteral("Context"), buttons);
    m_context->setIconName(QStringLiteral("at-sign"));
    m_context->setToolTip(QStringLiteral("Add context with @"));
    m_account = new ComposerTextButton(QStringLiteral("All accounts"), buttons);
    m_account->setToolTip(QStringLiteral("Focus the agent on an ad account or your store"));
    m_account->setOnTap([this] { toggleAccountMenu(); });
    m_model = new ComposerTextButton(QString(), buttons);
    m_model->setOnTap([this] { toggleModelMenu(); });
    m_usage = new ComposerUsageButton(m_deps.fetchUsage, buttons);
    // The account and model buttons shrink (cutting their labels) but never grow.
    for (ComposerTextButton *b : {m_account, m_model})
        b->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    row->addWidget(m_context);
    row->addWidget(new Dot(buttons));
    row->addWidget(m_account);
    row->addWidget(new Dot(buttons));
    row->addWidget(m_model);
    row->addStretch(1);
    row->addSpacing(8);
    row->addWidget(m_usage);
    c->addWidget(buttons);

    // Enter and the send button raise the same signal, so the owner handles both in one place.
    connect(m_input, &ComposerInput::sendRequested, this, &ChatComposer::sendRequested);
    connect(m_send, &SendButton::sendRequested, this, &ChatComposer::sendRequested);
    connect(m_send, &SendButton::stopRequested, this, &ChatComposer::stopRequested);
    text_limits::checkedOnSubmit(m_input, cloud::limits::kMaxMessageLength);
    connect(m_input, &QPlainTextEdit::textChanged, this, &ChatComposer::refresh);
    connect(&m_deps.controller, &ChatController::changed, this, &ChatComposer::refresh);
    connect(&m_deps.models, &ModelSelectionController::changed, this, &ChatComposer::refresh);
    connect(&m_deps.scope, &AccountScopeController::changed, this, &ChatComposer::refreshAccount);
    connect(&ActiveTheme::instance(), &ActiveTheme::changed, this, &ChatComposer::refresh);

    // Without an integrations service m_connected is never filled, and the account menu opens with
    // an empty list of accounts.
    if (m_deps.integrations) {
        m_integrationsListener = m_deps.integrations->watchIntegrations(
            m_projectId,
            [this](const QList<Integration> &all) {
                // A delivery carries the whole list, so the old one is emptied first; otherwise
                // disconnected accounts would stay and the others would double.
                m_connected.clear();
                for (const Integration &i : all) {
                    if (i.status == IntegrationStatus::connected)
                        m_connected << i;
                }
                // Set for an empty list too. It tells "no account is connected" apart from "not
                // known yet", which refreshAccount needs before it drops a chosen account.
                m_integrationsArrived = true;
                refreshAccount();
            },
            [](const cloud::Error &error) {
                // A failed stream is logged and nothing else changes: the accounts delivered last
                // remain on offer.
                qWarning().noquote() << "[agent] the composer's accounts stream failed:" << error.code();
            });
    }
    // The connections above report later changes only, so the first state is put in place by hand.
    refresh();
    refreshAccount();
}

ChatComposer::~ChatComposer()
{
    if (m_accountPopover)
        m_accountPopover->close();
}

void ChatComposer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The wide form centres a column of at most 880.
    const int side = m_compact ? 10 : std::max(24, (width() - 880) / 2);
    // At 1200 pixels wide the side is (1200 - 880) / 2 = 160, which leaves 880 for the column. At
    // 900 the half would be 10, so the floor of 24 holds and 852 are left.
    const QMargins margins(side, 16, side, 16);
    if (m_outer->contentsMargins() != margins)
        m_outer->setContentsMargins(margins);
}

QString ChatComposer::text() const { return m_input->toPlainText(); }

void ChatComposer::setText(const QString &text)
{
    // The wrap mode is chosen before the text goes in, so that a long unbroken draft is not first
    // laid out by words.
    m_input->fitWrapTo(text);
    m_input->setPlainText(text);
    // setPlainText leaves the cursor at the start; it is moved to the end so that typing carries
    // on after the draft.
    QTextCursor cursor = m_input->textCursor();
    cursor.movePosition(QTextCursor::End);
    m_input->setTextCursor(cursor);
}

void ChatComposer::insertContextToken()
{
    QTextCursor cursor = m_input->textCursor();
    // A cursor at position 0 in a box without focus is taken as not placed by the user, and the
    // "@" goes to the end. A cursor placed elsewhere is respected, and a selection is replaced.
    if (!m_input->hasFocus() && !cursor.hasSelection() && cursor.position() == 0 && !text().isEmpty())
        cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral("@"));
    // textCursor returns a copy, so the moved cursor has to be handed back for typing to go on
    // after the "@".
    m_input->setTextCursor(cursor);
}

QString ChatComposer::lengthRefusal(qsizetype length)
{
    // An empty result means the length is accepted, and a text of exactly the limit passes.
    // isTooLong and refresh both rest on this.
    if (length <= cloud::limits::kMaxMessageLength)
        return QString();
    return QStringLiteral("A message can be at most %1 characters; this one has %2. Shorten it to send it.")
        .arg(cloud::limits::grouped(cloud::limits::kMaxMessageLength), cloud::limits::grouped(length));
}

bool ChatComposer::isTooLong() const
{
    // Measured without the white space around the text, as in refresh, so trailing blank lines do
    // not make a message too long. The text is read at the time of the call, not taken from
    // m_tooLong.
    return !lengthRefusal(text().trimmed().size()).isEmpty();
}

void ChatComposer::refresh()
{
    const ChatController &c = m_deps.controller;
    const bool refused = c.usageLimitMessage().has_value();
    const bool sending = c.sending();
    const QString typed = text().trimmed();
    // A message past the limit stays in the box, with the limit above it, and is not sent.
    const QString tooLong = refused ? QString() : lengthRefusal(typed.size());
    // The usage limit has priority: while it holds, tooLong is empty and the notice shows the
    // limit's message. Once it is lifted, the next refresh checks the length again.
    m_notice->setText(refused ? *c.usageLimitMessage() : tooLong);
    m_tooLong = !tooLong.isEmpty();
    m_notice->setVisible(refused || m_tooLong);
    m_noticeGap->setVisible(refused || m_tooLong);
    // The box is disabled by the usage limit but not by a running send, so the next message can be
    // typed in the meantime.
    m_input->setEnabled(!refused);
    m_input->setPlaceholderText(refused ? QStringLiteral("Chat paused until your usage limit resets")
                                        : QStringLiteral("Ask anything"));
    const AgentChatTokens &t = AgentChatTokens::of(this);
    QPalette palette = m_input->palette();
    palette.setColor(QPalette::Text, refused ? t.textFaint : t.text);
    palette.setColor(QPalette::PlaceholderText, t.textFaint);
    // The transparent base lets the rounded surface painted in eventFilter show through behind the
    // text.
    palette.setColor(QPalette::Base, Qt::transparent);
    m_input->setPalette(palette);
    // An empty box does not bar Enter, so sendRequested can arrive with blank text. The send
    // button is told about emptiness through a flag of its own.
    m_input->setCanSend(!sending && !refused && !m_tooLong);
    m_send->setState(sending, !typed.isEmpty(), !sending && !refused && !m_tooLong);
    // An empty function takes the tap away while a reply is running or the limit holds.
    m_context->setOnTap(sending || refused ? std::function<void()>() : [this] { insertContextToken(); });
    const AiModel &model = m_deps.models.model();
    m_model->setText(model.shortLabel);
    m_model->setToolTip(model.description);
    m_usage->setInputs(m_projectId, sending);
    // Has to come after m_tooLong is set, because borderTarget reads it.
    m_border->setTarget(borderTarget());
    m_box->update();
}

void ChatComposer::refreshAccount()
{
    const std::optional<Integration> &scoped = m_deps.scope.account();
    if (scoped && m_integrationsArrived) {
        // Accounts are compared by accountId alone, so a renamed account still counts as
        // connected.
        const bool stillConnected = std::any_of(m_connected.cbegin(), m_connected.cend(),
                                                [&](const Integration &i) { return i.accountId == scoped->accountId; });
        if (!stillConnected) {
            // Put off to the next turn of the event loop, because selecting here would change the
            // account that scoped refers to while the code below still reads it. With this as
            // context, the call is dropped if the composer is destroyed first.
            QTimer::singleShot(0, this, [this] { m_deps.scope.select(std::nullopt); });
        }
    }
    if (scoped) {
        m_account->setText(scoped->displayName());
        m_account->setLogo(PlatformVisuals::logo(scoped->platform, 12, devicePixelRatioF()));
    } else {
        m_account->setText(QStringLiteral("All accounts"));
        m_account->setLogo({});
    }
}

void ChatComposer::toggleModelMenu()
{
    // A second tap on the button closes the open menu instead of opening another.
    if (m_modelPopover && m_modelPopover->isOpen()) {
        m_modelPopover->close();
        return;
    }
    // The callbacks capture the controller and not the composer, so a choice does not go through
    // this widget. The controller has to outlive the menu.
    ModelSelectionController *models = &m_deps.models;
    m_modelPopover = ComposerPopover::open(m_model, [models](QWidget *parent, ComposerPopover::CloseFn close) {
        auto *menu = new ModelMenu(models->model().id, [models](const AiModel &m) { models->select(m); }, close);
        return new PopoverPanel(menu, QMargins(4, 4, 4, 4), parent);
    }, 280, {.maxHeight = 380});
}

void ChatComposer::toggleAccountMenu()
{
    if (m_accountPopover && m_accountPopover->isOpen()) {
        m_accountPopover->close();
        return;
    }
    AccountScopeController *scope = &m_deps.scope;
    // The menu works on a copy taken when it opens; a list delivered meanwhile shows at the next
    // opening.
    const QList<Integration> connected = m_connected;
    m_accountPopover = ComposerPopover::open(m_account, [scope, connected](QWidget *parent, ComposerPopover::CloseFn close) {
        auto *menu = new AccountMenu(connected, scope->account(),
                                     [scope](const std::optional<Integration> &i) { scope->select(i); }, close);
        return new PopoverPanel(menu, QMargins(4, 4, 4, 4), parent);
    }, 300, {.maxHeight = 380});
}

QColor ChatComposer::shownBorder() const
{
    // The colour at this moment of the animation, which can lie between two states; borderTarget
    // gives the one it is heading for.
    return m_border->value();
}

bool ChatComposer::borderMoving() const
{
    return m_border->isRunning();
}

QColor ChatComposer::borderTarget() const
{
    const AgentChatTokens &t = AgentChatTokens::of(this);
    // A refusal outranks focus, so the border stays in its warning colour while the user is
    // typing.
    if (m_deps.controller.usageLimitMessage().has_value() || m_tooLong)
        return t.isDark ? QColor(0xDC, 0x35, 0x46, 0x73) : QColor(0xF5, 0xC6, 0xCB);
    return m_input->hasFocus() ? t.borderStrong : t.border;
}

bool ChatComposer::eventFilter(QObject *watched, QEvent *event)
{
    // Qt has already moved the focus when it sends these events, so borderTarget sees the new
    // state. The event is not consumed and still reaches the input.
    if (watched == m_input && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        m_border->setTarget(borderTarget());
    if (watched == m_box && event->type() == QEvent::Paint) {
        const AgentChatTokens &t = AgentChatTokens::of(this);
        QPainter p(m_box);
        p.setRenderHint(QPainter::Antialiasing);
        // Half a pixel inward on each side puts the one-pixel pen right on the outer row of
        // pixels; on the bare rectangle half of it would be clipped.
        const QRectF box = QRectF(m_box->rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(m_border->value(), 1));
        p.setBrush(t.surface);
        p.drawRoundedRect(box, kBoxRadius, kBoxRadius);
        // Returning true ends the paint event here, so the box's own paint handler does not run.
        // Its child widgets still get paint events of their own.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// The floating shadow is painted here, around the input box, since the box cannot paint
// outside itself.
void ChatComposer::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const Theme &theme = AppTheme::of(this);
    p.fillRect(rect(), theme.colors.pageBackground);
    // The box sits inside the column widget, so its position has to be mapped to the composer's
    // own coordinates.
    const QRect box(m_box->mapTo(this, QPoint(0, 0)), m_box->size());
    // Qt paints a parent before its children, so the shadow lies over the page background filled
    // above and beneath the box.
    paintBoxShadows(p, QRectF(box), kBoxRadius, AgentChatTokens::of(theme).shadowFloating);
}
