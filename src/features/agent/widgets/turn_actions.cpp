/*
 * Builds the strip of controls under a reply and the dialog that collects a rating for it. A new
 * message is stored whole and refresh() then derives the icons, colours, visibility and tooltips
 * from it, so no control keeps a state of its own. A click on a rating mark starts a coroutine
 * that waits for the dialog's result and hands it to the run service, either as feedback to store
 * or as a request to clear. The strip does not change its own message afterwards: a mark lights up
 * only once setMessage() brings a message that carries the new feedback.
 */
#include "src/features/agent/widgets/turn_actions.h"

#include "cloud/value_limits.h"

#include "src/core/async/signal_or_gone.h"
#include "src/core/text/markdown_clipboard.h"
#include "src/design/brisko_button.h"
#include "src/design/brisko_type.h"
#include "src/design/theme/app_theme.h"
#include "src/features/agent/services/agent_run_service.h"
#include "src/features/agent/widgets/composer_usage.h"
#include "src/design/brisko_style.h"
#include "src/widgets/ds/account_forms.h"
#include "src/widgets/ds/agent/agent_chat_tokens.h"
#include "src/widgets/ds/ds_editors.h"
#include "src/widgets/ds/ds_icon_button.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/ds_text.h"
#include "src/widgets/ds/filled_icon.h"
#include "src/widgets/shell/dialog_overlay.h"

#include <QApplication>
#include <QClipboard>
#include <QCoroSignal>
#include <QHBoxLayout>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// One fixed blue for dark and one for light, used by the rating marks, the copied state and the
// knowledge dot, so the three stay the same colour.
QColor accentOf(const Theme &t) { return t.isDark() ? QColor(0x4D, 0x78, 0xFF) : QColor(0x2B, 0x5E, 0xF6); }

// A compact filter chip without a check mark.
class ReasonChip : public QAbstractButton {
public:
    // Being checkable, the button flips its own check state before `clicked` is emitted; the
    // dialog then sets it again from its own list. The hover attribute makes the chip repaint as
    // the pointer enters and leaves, which the fill below depends on.
    ReasonChip(const QString &label, QWidget *parent) : QAbstractButton(parent)
    {
        setText(label);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
    }
    QSize sizeHint() const override
    {
        // The 20 is the 10 px inset that paintEvent leaves on each side of the label, so the two
        // must change together. A label 61.2 wide gives 81.2, rounded up to 82 so that it is not
        // cut.
        return {int(std::ceil(ds::textSize(BriskoType::sans(500, 12.5), text()).width() + 20)), 28};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const Theme &theme = AppTheme::of(this);
        const AgentChatTokens &t = AgentChatTokens::of(theme);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Half a pixel in from the edge, so the 1 px border falls on whole pixels and is not
        // clipped by the widget's rect.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // Checked wins over hovered: a checked chip shows a 14% tint of the primary colour whether
        // or not the pointer is on it.
        QColor fill = isChecked() ? theme.scheme.primary : (underMouse() ? t.surfaceMuted : t.surface);
        if (isChecked())
            fill.setAlphaF(0.14);
        p.setPen(QPen(isChecked() ? theme.scheme.primary : t.borderStrong, 1));
        p.setBrush(fill);
        p.drawRoundedRect(box, 8, 8);
        ds::drawLine(p, QRectF(rect()).adjusted(10, 0, -10, 0), BriskoType::sans(500, 12.5),
                     isChecked() ? theme.scheme.primary : t.text, text(), Qt::AlignHCenter);
    }
};

// Lays out chips left to right, wrapping with 6 between them and between lines.
class WrapRow : public QWidget {
public:
    explicit WrapRow(QWidget *parent) : QWidget(parent)
    {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    // The cast is sound because place() moves no child when `apply` is false; it only measures.
    int heightForWidth(int width) const override { return const_cast<WrapRow *>(this)->place(width, false); }
    // 332 is the dialog's 380 less the 24 px margin on each side of its column.
    QSize sizeHint() const override { return {332, heightForWidth(332)}; }

protected:
    void resizeEvent(QResizeEvent *) override { place(width(), true); }

private:
    // Measures and places with the same walk, so the height reported for a width matches the
    // layout made at that width. Chips 120, 130 and 100 wide and 28 high in 332: the first two go
    // at x 0 and 126, the third would end at 262 + 100 = 362, so it starts a line at y 34 and the
    // result is 62. Without children the result is 0.
    int place(int width, bool apply)
    {
        int x = 0, y = 0, line = 0;
        for (QWidget *child : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            const QSize s = child->sizeHint();
            // The test on `x` keeps a chip wider than the whole row on the line it starts, rather
            // than leaving an empty line above it.
            if (x > 0 && x + s.width() > width) {
                x = 0;
                y += line + 6;
                line = 0;
            }
            if (apply)
                child->setGeometry(x, y, s.width(), s.height());
            x += s.width() + 6;
            line = std::max(line, s.height());
        }
        return y + line;
    }
};

} // namespace

namespace {

// A rating mark: its glyph drawn filled while the rating is the stored one, in outline otherwise.
class RatingMark : public DsIconButton {
public:
    RatingMark(const QString &icon, const QString &tooltip, QWidget *parent)
        : DsIconButton(icon, 14, tooltip, parent), m_icon(icon)
    {
    }
    void setActive(bool active, ColorFn color)
    {
        m_active = active;
        // Copied before the next line moves from `color`; the other way round the filled glyph
        // would have no colour to draw with.
        m_color = color;
        setIconColor(std::move(color));
        setProperty("active", active);
        update();
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        DsIconButton::paintEvent(event);
        // Until setActive() is first called there is no colour function to call.
        if (!m_active || !m_color)
            return;
        // The filled glyph covers the outline the button drew.
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        ds::drawFilledIcon(p, QRectF(rect()), m_icon, 14, m_color(AppTheme::of(this)));
    }

private:
    QString m_icon;
    bool m_active = false;
    ColorFn m_color;
};

} // namespace

// ---- FeedbackDialog ----

QList<FeedbackDialog::Category> FeedbackDialog::categories(FeedbackRating rating)
{
    // The keys are what the feedback carries and what the chips are matched by; the labels are
    // only shown. Changing a key would leave feedback stored under the old one without a chip to
    // check.
    if (rating == FeedbackRating::up) {
        return {{"accurate", "Accurate data"}, {"useful_proposal", "Useful proposal"}, {"saved_time", "Saved me time"},
                {"clear", "Clear explanation"}, {"other", "Other"}};
    }
    return {{"wrong_data", "Wrong or missing data"}, {"misunderstood", "Did not do what I asked"},
            {"bad_proposal", "Poor proposal"}, {"error", "Error or failed"}, {"slow", "Too slow"},
            {"format", "Hard to read"}, {"other", "Other"}};
}

FeedbackDialog::FeedbackDialog(FeedbackRating rating, const std::optional<MessageFeedback> &stored, QWidget *parent)
    : QDialog(parent), m_rating(rating)
{
    setObjectName(QStringLiteral("feedback-dialog"));
    // A stored rating opens as it was left, with its reasons checked and its note filled in. The
    // second copy of the note is the baseline holdsChanges() compares with, so opening and closing
    // without typing asks nothing.
    if (stored) {
        m_selected = stored->categories;
        m_note = stored->text;
        m_openedNote = m_note;
    }
    const bool up = rating == FeedbackRating::up;

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(24, 16, 24, 8);
    column->setSpacing(0);
    auto *note = new DsText(QStringLiteral("Pick any that apply. This goes straight to the Brisko team."),
                            [](const Theme &t) {
                                return t.text.bodySmall.withColor(t.scheme.onSurfaceVariant);
                            }, body);
    note->setMaxLines(3);
    column->addWidget(note);
    column->addSpacing(12);
    auto *chips = new WrapRow(body);
    for (const Category &c : categories(rating)) {
        auto *chip = new ReasonChip(c.label, chips);
        // The object name carries the key, which is how toggle() finds the chip again.
        chip->setObjectName(c.key);
        chip->setChecked(m_selected.contains(c.key));
        connect(chip, &QAbstractButton::clicked, this, [this, key = c.key] { toggle(key); });
        m_chips.append(chip);
    }
    column->addWidget(chips);
    column->addSpacing(12);
    // Each edit is written to m_note, so submit() and holdsChanges() read the member and not the
    // field.
    auto *editor = new DsCompactField({.hint = QStringLiteral("Anything else? (optional)"), .maxLines = 3,
                                       .maxLength = int(cloud::limits::kMaxReplyFeedbackNote),
                                       .onChanged = [this](const QString &text) { m_note = text; },
                                       .initialText = m_note},
                                      body);
    column->addWidget(editor);

    QList<QWidget *> actions;
    // Only a rating that is already stored can be removed; offersRemove() reports whether this
    // button was made.
    if (stored) {
        auto *remove = new BriskoButton(nullptr, QStringLiteral("Remove rating"), ButtonVariant::Ghost);
        connect(remove, &QAbstractButton::clicked, this, &FeedbackDialog::removeRating);
        actions << remove;
        m_remove = remove;
    }
    auto *cancel = new BriskoButton(nullptr, QStringLiteral("Cancel"), ButtonVariant::Ghost);
    connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    auto *send = new BriskoButton(nullptr, QStringLiteral("Send"), ButtonVariant::Primary);
    connect(send, &QAbstractButton::clicked, this, &FeedbackDialog::submit);
    actions << cancel << send;

    auto *frame = new DsDialogFrame({.title = up ? QStringLiteral("What went well?") : QStringLiteral("What went wrong?"), .body = body, .actions = actions,
                                     .onSubmit = [this] { submit(); }, .width = 380,
                                     .titleIcon = up ? QStringLiteral("thumbs-up") : QStringLiteral("thumbs-down")},
                                    this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);
    setFixedWidth(380);
}

// m_selected is the truth and the chip follows it. After a click the chip has already flipped, so
// setChecked() changes nothing; after a direct call it brings the chip in line. setChecked() does
// not emit `clicked`, so this does not call itself again.
void FeedbackDialog::toggle(const QString &key)
{
    if (m_selected.contains(key))
        m_selected.removeAll(key);
    else
        m_selected.append(key);
    for (QWidget *chip : std::as_const(m_chips)) {
        if (chip->objectName() == key)
            static_cast<QAbstractButton *>(chip)->setChecked(m_selected.contains(key));
    }
}

void FeedbackDialog::setNote(const QString &text) { m_note = text; }

void FeedbackDialog::submit()
{
    MessageFeedback feedback;
    feedback.rating = m_rating;
    feedback.categories = m_selected;
    // The same reasons give the same list whatever order they were clicked in: "slow" then "error"
    // is sent as "error", "slow".
    std::sort(feedback.categories.begin(), feedback.categories.end());
    feedback.text = m_note.trimmed();
    // Set before accept(), because ask() reads the result as soon as the dialog finishes.
    m_result = FeedbackResult{feedback, false};
    accept();
}

// Carries the rating alone: with `clear` set, runRate() does not send the feedback. Reasons and
// note edited in the dialog are dropped.
void FeedbackDialog::removeRating()
{
    MessageFeedback feedback;
    feedback.rating = m_rating;
    m_result = FeedbackResult{feedback, true};
    accept();
}

// `stored` is taken by value so that the coroutine holds its own copy across the wait. `host` is
// used only before the first suspension, so it may go away while the dialog is open.
QCoro::Task<std::optional<FeedbackResult>> FeedbackDialog::ask(QWidget *host, FeedbackRating rating,
                                                               std::optional<MessageFeedback> stored)
{
    QPointer<FeedbackDialog> dialog = new FeedbackDialog(rating, stored, host ? host->window() : nullptr);
    // Inside the window over its dimmed page; a click beside it dismisses it with no result,
    // after asking when a note was typed.
    DialogOverlay *overlay = DialogOverlay::show(dialog, host, DialogOverlay::Outside::rejects);
    // Only a changed note counts as something to lose; chips checked or unchecked do not. The
    // guarded pointer lets the question be asked after the dialog is gone, with the answer no.
    overlay->askBeforeDiscardingTypedText([d = dialog] { return d && d->holdsChanges(); });
    // Resumed as the dialog finishes, while it still holds its result: its overlay lets it go
    // right after, and a resumption queued on the dialog would go with it.
    auto finished = signalOrGone(dialog.data(), &QDialog::finished);
    const std::optional<int> code = co_await finished;
    // This result() is the dialog's own and hides QDialog's integer one. The exit code is not
    // looked at: a cancelled dialog never set a result, so it yields none by itself.
    co_return code && dialog ? dialog->result() : std::nullopt;
}

// ---- TurnActions ----

TurnActions::TurnActions(QString projectId, QString chatId, AgentRunService *runs, QWidget *parent)
    : QWidget(parent), m_projectId(std::move(projectId)), m_chatId(std::move(chatId)), m_runs(runs)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const auto iconButton = [this](DsIconButton *b) {
        b->setBoxSize({26, 26});
        b->setProperty(BriskoStyle::tooltipDelayProperty, 500);
        return b;
    };
    m_copy = iconButton(new DsIconButton(QStringLiteral("copy"), 14, QStringLiteral("Copy response"), this));
    // Both rating buttons must be RatingMarks, since refresh() casts them to that type without a
    // check.
    m_good = iconButton(new RatingMark(QStringLiteral("thumbs-up"), QStringLiteral("Good response"), this));
    m_poor = iconButton(new RatingMark(QStringLiteral("thumbs-down"), QStringLiteral("Poor response"), this));
    connect(m_copy, &QAbstractButton::clicked, this, &TurnActions::copy);
    connect(m_good, &QAbstractButton::clicked, this, [this] { rate(FeedbackRating::up); });
    connect(m_poor, &QAbstractButton::clicked, this, [this] { rate(FeedbackRating::down); });

    struct KnowledgeMark : QWidget {
        using QWidget::QWidget;
        void paintEvent(QPaintEvent *) override
        {
            const Theme &theme = AppTheme::of(this);
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            // 6 + 14 + 6 centres the glyph in the 26 px box. The dot then spans x 17 to 22 and y 4
            // to 9, over the glyph's top right corner.
            const QRectF glyph(6, 6, 14, 14);
            ds::drawIcon(p, glyph, QStringLiteral("book-open"), 14, AgentChatTokens::of(theme).textFaint);
            p.setPen(Qt::NoPen);
            p.setBrush(accentOf(theme));
            p.drawEllipse(QRectF(glyph.right() - 3, glyph.top() - 2, 5, 5));
        }
    };
    m_knowledge = new KnowledgeMark(this);
    m_knowledge->setFixedSize(26, 26);
    m_knowledge->setProperty(BriskoStyle::tooltipDelayProperty, 300);
    m_tokens = new DsText(QString(), [](const Theme &t) {
        return BriskoType::mono(11, {.color = AgentChatTokens::of(t).textFaint});
    }, this);

    row->addWidget(m_copy);
    row->addSpacing(2);
    row->addWidget(m_good);
    row->addWidget(m_poor);
    row->addSpacing(2);
    row->addWidget(m_knowledge);
    row->addSpacing(6);
    row->addWidget(m_tokens);
    row->addStretch(1);

    m_copyReset = new QTimer(this);
    m_copyReset->setSingleShot(true);
    m_copyReset->setInterval(1600);
    connect(m_copyReset, &QTimer::timeout, this, [this] {
        m_copied = false;
        refresh();
    });
    // Last, because refresh() uses every control made above.
    refresh();
}

QString TurnActions::fmt(qint64 value) { return usage_display::fmt(value); }

// Cache writes count here although the tooltip does not list them: 1,200 in, 340 out, 0 read and
// 60 written show as 1,600 tokens.
qint64 TurnActions::total(const TurnUsage &u)
{
    return u.inputTokens + u.outputTokens + u.cacheReadTokens + u.cacheWriteTokens;
}

QString TurnActions::usageTooltip(const TurnUsage &u)
{
    QString text = fmt(u.inputTokens) + QStringLiteral(" in · ") + fmt(u.outputTokens) + QStringLiteral(" out · ")
        + fmt(u.cacheReadTokens) + QStringLiteral(" cached");
    // Tests that a duration is present, not that it is above zero, so 0 shows as "0.0s". Dividing
    // by 1000.0 keeps the fraction: 12340 ms gives "12.3s".
    if (u.durationMs)
        text += QStringLiteral(" · ") + QString::number(*u.durationMs / 1000.0, 'f', 1) + u's';
    return text;
}

QString TurnActions::knowledgeTooltip(const QList<KnowledgeSavedCard> &cards)
{
    // The tooltip is rich text, so a "<" or "&" in a card's own text has to be escaped or it would
    // be read as markup.
    const auto esc = [](const QString &s) { return s.toHtmlEscaped(); };
    QString html = QStringLiteral("<div style='max-width:360px'><b>");
    html += cards.size() == 1 ? QStringLiteral("Saved to knowledge")
                              : QStringLiteral("Saved %1 cards to knowledge").arg(cards.size());
    html += QStringLiteral("</b><br>");
    bool suggested = false;
    for (const KnowledgeSavedCard &card : cards) {
        html += QStringLiteral("<br>") + esc(card.title);
        html += QStringLiteral("<br><span style='opacity:0.7'>") + esc(card.categoryLabel()) + QStringLiteral("</span>");
        if (!card.summary.isEmpty())
            html += QStringLiteral("<br>") + esc(card.summary);
        html += QStringLiteral("<br>");
        // One suggested card is enough for the closing line, which appears once however many there
        // are.
        suggested = suggested || card.status == QLatin1String("suggested");
    }
    if (suggested)
        html += QStringLiteral("<br><span style='opacity:0.7'>Awaiting your review in Knowledge.</span>");
    return html + QStringLiteral("</div>");
}

// Leaves the copied state alone, so an update that arrives just after a copy does not take the
// check mark away early.
void TurnActions::setMessage(const Message &message)
{
    m_message = message;
    refresh();
}

// The visibility test is needed because refresh() hides the label without clearing its text. A Qt
// widget also counts as not visible while a parent is hidden, so this is empty until the row is on
// screen.
QString TurnActions::tokensText() const { return m_tokens->isVisible() ? m_tokens->text() : QString(); }

void TurnActions::refresh()
{
    m_copy->setIconName(m_copied ? QStringLiteral("check") : QStringLiteral("copy"));
    m_copy->setToolTip(m_copied ? QStringLiteral("Copied") : QStringLiteral("Copy response"));
    // The colour functions are kept by the buttons and called later with the theme of that moment,
    // so they capture the state by value.
    const bool copied = m_copied;
    m_copy->setIconColor([copied](const Theme &t) { return copied ? accentOf(t) : AgentChatTokens::of(t).textFaint; });
    const std::optional<FeedbackRating> rating =
        m_message.feedback ? std::optional(m_message.feedback->rating) : std::nullopt;
    for (auto [button, r] : {std::pair{m_good, FeedbackRating::up}, std::pair{m_poor, FeedbackRating::down}}) {
        // An empty optional equals neither rating, so without feedback both marks are in outline.
        const bool active = rating == r;
        static_cast<RatingMark *>(button)->setActive(
            active, [active](const Theme &t) { return active ? accentOf(t) : AgentChatTokens::of(t).textFaint; });
    }
    m_knowledge->setVisible(!m_message.knowledgeSaved.isEmpty());
    m_knowledge->setToolTip(m_message.knowledgeSaved.isEmpty() ? QString() : knowledgeTooltip(m_message.knowledgeSaved));
    // The message's final usage wins; the live count stands in only while there is none.
    const std::optional<TurnUsage> usage = m_message.usage ? m_message.usage : m_message.liveUsage;
    m_tokens->setVisible(usage.has_value());
    if (usage) {
        m_tokens->setText(fmt(total(*usage)) + QStringLiteral(" tokens"));
        m_tokens->setToolTip(usageTooltip(*usage));
    }
    update();
}

void TurnActions::copy()
{
    QApplication::clipboard()->setText(markdownToClipboardText(m_message.content));
    m_copied = true;
    m_copyReset->start(); // a second copy restarts the period
    refresh();
}

// The returned task is dropped on purpose: a QCoro task starts at once and runs on to its end
// without being awaited.
void TurnActions::rate(FeedbackRating rating) { runRate(rating); }

QCoro::Task<> TurnActions::runRate(FeedbackRating rating)
{
    // The row can be deleted while the dialog is open, so `self` is checked after the wait before
    // any member is touched.
    QPointer self(this);
    std::optional<MessageFeedback> stored;
    // Feedback is handed on only when it has the rating that was clicked. Going from a good to a
    // poor rating therefore opens an empty dialog without the remove button.
    if (m_message.feedback && m_message.feedback->rating == rating)
        stored = m_message.feedback;
    // Taken before the wait: setMessage() may replace the message meanwhile, and the rating
    // belongs to the one that was clicked.
    const QString messageId = m_message.id;
    std::optional<FeedbackResult> result;
    if (m_asker) {
        auto asked = m_asker(this, rating, stored);
        result = co_await std::move(asked);
    } else {
        auto asked = FeedbackDialog::ask(this, rating, stored);
        result = co_await std::move(asked);
    }
    // `self` has to come first, since m_runs is a member and cannot be read once the row is gone.
    if (!self || !result || !m_runs)
        co_return;
    // No member is used after either wait in here, so the row may also go away while the request
    // is running.
    try {
        if (result->clear) {
            auto cleared = m_runs->clearFeedback(m_projectId, m_chatId, messageId);
            co_await std::move(cleared);
        } else {
            auto stored = m_runs->setFeedback(m_projectId, m_chatId, messageId, result->feedback);
            co_await std::move(stored);
        }
    } catch (const std::exception &e) {
        // A failure is only logged. The marks need no rollback, as they were not changed ahead of
        // the request.
        qWarning().noquote() << "[agent] the rating was not stored:" << QString::fromUtf8(e.what());
    }
}
