/*
 * Shows a modal form for choosing a feedback kind and typing a message, stores the result as one
 * document, then swaps the form for a thank-you card. Clicking a tile goes through setKind, which,
 * like typing and each change of the sending state, ends in refresh, where the form's widgets are
 * brought in line with the fields. The button, the frame's submit and the key chord meet in send,
 * which starts the coroutine runSend. Once storing succeeds, showThanks replaces the frame and
 * clears the pointers to the old widgets, so m_sent and null checks guard what may still be called
 * afterwards.
 */
#include "src/features/settings/widgets/feedback_dialog.h"

#include "src/widgets/ds/text_limits.h"

#include "src/design/brisko_button.h"
#include "src/design/brisko_type.h"
#include "src/design/icon_font.h"
#include "src/design/theme/app_theme.h"
#include "src/features/settings/widgets/settings_glyph.h"
#include "src/widgets/ds/account_forms.h"
#include "src/widgets/ds/campaign_palette.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/ds_text.h"
#include "src/widgets/ds/item_keys.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kMaxWidth = 640;
constexpr int kEdge = 24;
// Used for the body of both the form and the thank-you card, so the body keeps its height when one
// replaces the other.
constexpr int kBodyHeight = 260;
constexpr int kTilesWidth = 188;

// The static is built on the first call and lives until the program ends, so returning a reference
// is fine.
const QString &failedSentence()
{
    static const QString text = QStringLiteral("Couldn’t send that. Check your connection and try again.");
    return text;
}

// Rewires the frame's close button to close this overlay (the frame would close its window).
void closeWith(DsDialogFrame *frame, QWidget *overlay, std::function<void()> close)
{
    // A close button that is not a QAbstractButton gives null here and is left as it was. The
    // disconnect removes only the clicked connections whose receiver is the frame. The new
    // connection has the overlay as its context, so it ends when the overlay is destroyed.
    if (auto *button = qobject_cast<QAbstractButton *>(frame->closeButton())) {
        QObject::disconnect(button, &QAbstractButton::clicked, frame, nullptr);
        QObject::connect(button, &QAbstractButton::clicked, overlay, std::move(close));
    }
}

// The Send button's key hint: the chord in small mono on a soft chip.
DsText *keyHint(QWidget *parent)
{
    auto *hint = new DsText(QStringLiteral("Ctrl+Enter"), [](const Theme &theme) {
        return BriskoType::mono(10.5, {.color = theme.colors.faintText, .weight = 500});
    }, parent);
    hint->setObjectName(QStringLiteral("feedback-key-hint"));
    return hint;
}

} // namespace

namespace feedback {

// Tile -----------------------------------------------------------------------------------------

FeedbackKindTile::FeedbackKindTile(FeedbackKind kind, bool selected, QWidget *parent)
    : QAbstractButton(parent)
    , m_kind(kind)
{
    // The name ends in the kind's wire value, so each tile can be found by its kind.
    setObjectName(QStringLiteral("feedback-kind-") + feedback::toWire(kind));
    setCheckable(true);
    // The kinds are one choice: the arrows move it from tile to tile, as in a group of radio
    // buttons, and Tab stops at the chosen tile only.
    setAutoExclusive(true);
    setChecked(selected);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(feedback::label(kind));
    setAccessibleDescription(feedback::description(kind));
    setFixedHeight(56);
    ds::repaintOnThemeChange(this);
}

// Under auto-exclusion Qt ignores unchecking the tile that is currently checked; it loses its
// check only when a sibling is checked. Passing false to the chosen tile alone therefore changes
// nothing.
void FeedbackKindTile::setSelected(bool selected)
{
    setChecked(selected);
    update();
}

void FeedbackKindTile::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    m_hovered = true;
    update();
}

void FeedbackKindTile::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    m_hovered = false;
    update();
}

// Text starts at 38, which is 12 + 16 + 10. On a tile 188 wide that leaves 188 - 38 - 10 = 140 for
// the label and the description, and longer text is elided to fit. The selected fill wins over the
// hover fill when both apply.
void FeedbackKindTile::paintEvent(QPaintEvent *)
{
    // [ 12 | icon 16 | 10 | label / description … | 10 ] on a 56-high tile, radius 9.
    const CampaignPalette palette = CampaignPalette::of(this);
    const bool selected = isChecked();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (selected || m_hovered) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(selected ? palette.selected() : palette.hover());
        painter.drawRoundedRect(box, 9, 9);
    }
    // Drawn after the fill so that the fill does not cover it. The ring is inset by 1 and has
    // radius 8, following the tile's own corner of 9.
    if (hasFocus())
        item_keys::paintFocusRing(painter, QRectF(rect()).adjusted(1, 1, -1, -1), 8, this);
    painter.setPen(selected ? palette.ink() : palette.muted());
    painter.setFont(IconFont::font(16));
    painter.drawText(QRectF(12, 0, 16, height()), Qt::AlignCenter, IconFont::glyph(feedback::icon(m_kind)));
    const qreal textLeft = 38;
    const qreal textWidth = width() - textLeft - 10;
    const QFont labelFont = BriskoType::sans(selected ? 700 : 500, 13).font();
    painter.setFont(labelFont);
    painter.setPen(palette.ink());
    painter.drawText(QRectF(textLeft, 9, textWidth, 20), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(labelFont).elidedText(feedback::label(m_kind), Qt::ElideRight, int(textWidth)));
    const QFont descriptionFont = BriskoType::sans(400, 11.5).font();
    painter.setFont(descriptionFont);
    painter.setPen(palette.muted());
    painter.drawText(QRectF(textLeft, 28, textWidth, 18), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(descriptionFont).elidedText(feedback::description(m_kind), Qt::ElideRight, int(textWidth)));
}

// Dialog ---------------------------------------------------------------------------------------

FeedbackDialog *FeedbackDialog::open(QWidget *anchor, FeedbackSource source)
{
    auto *dialog = new FeedbackDialog(anchor, std::move(source));
    // The static open of this class hides the inherited one, so the base has to be named. The
    // message field already exists, because the constructor builds the whole form.
    dialog->ModalOverlay::open(dialog->m_message);
    return dialog;
}

// The backdrop is black with alpha 0x8A, that is 138 of 255 or about 54 percent.
FeedbackDialog::FeedbackDialog(QWidget *anchor, FeedbackSource source)
    : ModalOverlay(anchor, QColor(0, 0, 0, 0x8A))
    , m_source(std::move(source))
{
    setObjectName(QStringLiteral("feedback-dialog"));
    keepTypedText();

    auto *body = new QWidget;
    body->setFixedHeight(kBodyHeight);
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(12, 12, 18, 12);
    row->setSpacing(14);
    auto *tiles = new QVBoxLayout;
    tiles->setSpacing(4);
    for (FeedbackKind kind : feedback::allKinds()) {
        auto *tile = new FeedbackKindTile(kind, kind == m_kind, body);
        tile->setFixedWidth(kTilesWidth);
        // The loop's kind is captured by value, so each tile keeps its own. The signal is clicked,
        // which setChecked does not emit, so setKind can update the tiles without calling itself
        // again.
        connect(tile, &QAbstractButton::clicked, this, [this, kind] { setKind(kind); });
        m_tiles << tile;
        tiles->addWidget(tile);
    }
    tiles->addStretch(1);
    row->addLayout(tiles);

    auto *messageColumn = new QVBoxLayout;
    messageColumn->setSpacing(6);
    m_message = new QPlainTextEdit(body);
    m_message->setObjectName(QStringLiteral("feedback-message"));
    m_message->setFrameShape(QFrame::NoFrame);
    // Tab leaves the field instead of typing a tab character, which keeps the buttons reachable
    // from the keyboard.
    m_message->setTabChangesFocus(true);
    m_message->setFont(BriskoType::sans(400, 13.5).font());
    m_message->viewport()->setAutoFillBackground(false);
    m_message->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
    // The field stops at its limit; a longer paste keeps the part that fits.
    text_limits::limit(m_message, feedback::kMaxMessage);
    // Updates the Send button with each edit. refresh never changes the text itself, so this does
    // not loop.
    connect(m_message, &QPlainTextEdit::textChanged, this, [this] { refresh(); });
    // Ctrl+Enter sends from inside the field too, where the editor would take it as a new line.
    m_message->installEventFilter(this);
    messageColumn->addWidget(m_message, 1);
    m_errorLine = new DsText(QString(), [](const Theme &theme) {
        return BriskoType::sans(500, 12, {.color = theme.colors.danger});
    }, body);
    m_errorLine->setObjectName(QStringLiteral("feedback-error"));
    m_errorLine->setMaxLines(2);
    m_errorLine->hide();
    messageColumn->addWidget(m_errorLine);
    row->addLayout(messageColumn, 1);

    auto *note = new DsText(QStringLiteral("Includes your app version and current page."), [](const Theme &theme) {
        return BriskoType::sans(400, 12, {.color = theme.colors.faintText});
    });
    note->setMaxLines(1);
    auto *cancel = new BriskoButton(nullptr, QStringLiteral("Cancel"), ButtonVariant::Ghost);
    cancel->setObjectName(QStringLiteral("feedback-cancel"));
    // Closes directly, while the close icon below goes through requestDismissal.
    connect(cancel, &QAbstractButton::clicked, this, [this] { close(); });
    m_send = new BriskoButton(nullptr, QStringLiteral("Send"), ButtonVariant::Primary);
    m_send->setObjectName(QStringLiteral("feedback-send"));
    connect(m_send, &QAbstractButton::clicked, this, [this] { send(); });
    auto *sendGroup = new QWidget;
    auto *sendRow = new QHBoxLayout(sendGroup);
    sendRow->setContentsMargins(0, 0, 0, 0);
    sendRow->setSpacing(8);
    sendRow->addWidget(keyHint(sendGroup));
    sendRow->addWidget(m_send);

    m_frame = new DsDialogFrame({.title = QStringLiteral("Send feedback"),
                                 .body = body,
                                 .actions = {cancel, sendGroup},
                                 .footerNote = note,
                                 .onSubmit = [this] { send(); },
                                 .width = kMaxWidth},
                                this);
    closeWith(m_frame, this, [this] { requestDismissal(Dismissal::closeIcon); });
    setCard(m_frame);
    // Sets the first state: the kind's hint in the field and, with no text yet, a disabled Send
    // button. It must come after the message, error line and button are created, since it uses all
    // three.
    refresh();
}

QList<QWidget *> FeedbackDialog::tabStops() const
{
    // The kinds are one stop (the chosen tile), before the message beside them.
    QList<QWidget *> stops = stopsIn(this);
    // Unchecked tiles go first, so the search below can only find the chosen one.
    stops.removeIf([](QWidget *w) {
        const auto *tile = qobject_cast<FeedbackKindTile *>(w);
        return tile && !tile->isChecked();
    });
    const auto chosen = std::find_if(stops.begin(), stops.end(), [](QWidget *w) { return qobject_cast<FeedbackKindTile *>(w); });
    const qsizetype message = stops.indexOf(m_message);
    // Moves the tile only when it comes after the message. With [close, message, tile, cancel] the
    // message is at 1 and the tile at 2, which gives [close, tile, message, cancel]. Erasing
    // behind the message leaves its index valid, and the tile pointer is copied first because
    // erasing invalidates the iterator. On the thank-you card m_message is null, the index is -1
    // and the order stays as it is.
    if (chosen != stops.end() && message >= 0 && chosen - stops.begin() > message) {
        QWidget *tile = *chosen;
        stops.erase(chosen);
        stops.insert(message, tile);
    }
    return stops;
}

QString FeedbackDialog::hintText() const
{
    return m_message->placeholderText();
}

// Every tile is told its state in turn. If the old choice comes before the new one, its unchecking
// is ignored at first and then happens when the new tile is checked.
void FeedbackDialog::setKind(FeedbackKind kind)
{
    m_kind = kind;
    for (FeedbackKindTile *tile : std::as_const(m_tiles))
        tile->setSelected(tile->kind() == kind);
    refresh();
}

void FeedbackDialog::refresh()
{
    // After the thank-you card is shown the pointers used below are null, so this return has to
    // stay first.
    if (m_sent)
        return;
    m_message->setPlaceholderText(feedback::hint(m_kind));
    m_message->setReadOnly(m_sending);
    m_send->setText(m_sending ? QStringLiteral("Sending…") : QStringLiteral("Send"));
    // Uses the same trimmed test as send, so a message of only spaces or line breaks leaves the
    // button disabled.
    m_send->setEnabled(!m_sending && !m_message->toPlainText().trimmed().isEmpty());
    m_errorLine->setText(m_error.value_or(QString()));
    m_errorLine->setVisible(m_error.has_value());
}

// Centres the card and shrinks it in a small window. An overlay 1000 wide gives min(640, 952) =
// 640 at x = 180; one 500 wide gives 452 at x = 24. The height is the card's size hint, capped in
// the same way.
void FeedbackDialog::layoutCard()
{
    if (!card())
        return;
    // At most 640 wide, 24 from the window's edges.
    const int width = std::min(kMaxWidth, this->width() - 2 * kEdge);
    const int height = std::min(card()->sizeHint().height(), this->height() - 2 * kEdge);
    card()->setGeometry((this->width() - width) / 2, (this->height() - height) / 2, width, height);
}

bool FeedbackDialog::holdsEdits() const
{
    // A message on its way goes on without the dialog.
    return m_message && !m_sending && !m_sent && !m_message->toPlainText().trimmed().isEmpty();
}

bool FeedbackDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (m_message && watched == m_message
        && (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (enter && (key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) {
            // Accepting the ShortcutOverride makes Qt deliver the chord as an ordinary key press
            // rather than a shortcut. Only that KeyPress sends, so the pair of events does not
            // send twice.
            event->accept();
            if (event->type() == QEvent::KeyPress)
                send();
            return true;
        }
    }
    return ModalOverlay::eventFilter(watched, event);
}

// The keyboard routes do not pass through the button's disabled state, so the checks for empty
// text, a running send and a finished one are made here.
void FeedbackDialog::send()
{
    const QString message = m_message->toPlainText().trimmed();
    if (message.isEmpty() || m_sending || m_sent)
        return;
    // The task is not kept: a QCoro task starts at once and runs on to its end even when the
    // returned object is dropped.
    runSend(message);
}

// The message is taken by value so that the coroutine owns its copy across the suspension.
QCoro::Task<> FeedbackDialog::runSend(QString message)
{
    QPointer<FeedbackDialog> self(this);
    const std::optional<cloud::User> user = m_source.currentUser ? m_source.currentUser() : std::nullopt;
    // This check comes before m_sending is set, so a signed-out user keeps an editable form with
    // the error under it.
    if (!user || user->uid.isEmpty()) {
        m_error = QStringLiteral("Sign in to send feedback.");
        refresh();
        co_return;
    }
    const feedback::Place place = m_source.place ? m_source.place() : feedback::Place{};
    const std::optional<QString> version = m_source.appVersion ? m_source.appVersion() : std::nullopt;
    // Set before the first suspension, so another send is turned away while this one waits.
    m_sending = true;
    m_error.reset();
    refresh();
    const QVariantMap document = feedback::document(*user, m_kind, message, place, version);
    bool failed = false;
    try {
        // A source without an add function takes the same path as a failed write: the exception is
        // caught just below and the user sees the general sentence.
        if (!m_source.add)
            throw std::runtime_error("Feedback cannot be stored here.");
        co_await m_source.add(document);
    } catch (...) {
        failed = true;
    }
    // The dialog may have been deleted or closed during the wait. The pointer is tested first,
    // because isOpen and all the code after it need a living object.
    if (!self || !isOpen())
        co_return;
    m_sending = false;
    if (failed) {
        m_error = failedSentence();
        refresh();
        co_return;
    }
    showThanks();
}

void FeedbackDialog::showThanks()
{
    // Set before anything is replaced: from here refresh and send do nothing and holdsEdits
    // reports no typed text.
    m_sent = true;
    auto *body = new QWidget;
    body->setFixedHeight(kBodyHeight);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(8);
    column->addStretch(1);
    auto *icon = settingsGlyph(QStringLiteral("circle-check"), 30, [](const Theme &theme) { return theme.colors.success; }, body);
    icon->setAlignment(Qt::AlignHCenter);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    auto *title = new DsText(QStringLiteral("Thanks — we’ve got it"), [](const Theme &theme) {
        return BriskoType::sans(700, 15, {.color = theme.colors.ink});
    }, body);
    title->setObjectName(QStringLiteral("feedback-thanks"));
    column->addWidget(title, 0, Qt::AlignHCenter);
    auto *line = new DsText(feedback::thanks(m_kind), [](const Theme &theme) {
        return BriskoType::sans(400, 12.5, {.color = theme.colors.mutedText});
    }, body);
    line->setObjectName(QStringLiteral("feedback-thanks-line"));
    line->setAlignment(Qt::AlignHCenter);
    column->addWidget(line, 0, Qt::AlignHCenter);
    column->addStretch(1);

    auto *done = new BriskoButton(nullptr, QStringLiteral("Done"), ButtonVariant::Primary);
    done->setObjectName(QStringLiteral("feedback-done"));
    connect(done, &QAbstractButton::clicked, this, [this] { close(); });
    auto *thanks = new DsDialogFrame({.title = QStringLiteral("Feedback sent"), .body = body, .actions = {done}, .width = kMaxWidth},
                                     this);
    closeWith(thanks, this, [this] { close(); });
    // The send may have begun in an event of a widget inside this frame that is still being
    // handled, so the frame is hidden now and deleted later from the event loop.
    m_frame->hide();
    m_frame->deleteLater();
    m_frame = thanks;
    // These widgets belong to the old form and go away with it. They are plain pointers that would
    // not clear themselves, and the null message is what holdsEdits, eventFilter and tabStops go
    // by.
    m_message = nullptr;
    m_send = nullptr;
    m_errorLine = nullptr;
    m_tiles.clear();
    setCard(thanks);
    // A child widget added to a parent that is already visible stays hidden until it is shown
    // explicitly.
    thanks->show();
    layoutCard();
    // The focused widget may have been hidden with the old frame, so focus moves to the one action
    // left.
    done->setFocus();
}

} // namespace feedback
