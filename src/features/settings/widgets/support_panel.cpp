/*
 * A form turns a subject and a message into a support request that is paid for in the browser. The
 * constructor builds the widgets and binds both fields to stored drafts; refresh() copies m_busy,
 * m_error and m_pendingRequestId into the widgets, so a change to any of them has to be followed
 * by a call to it. submit() validates, creates the request through the context, opens its payment
 * page and records the outcome. As a coroutine it can outlive the panel, so after its wait it
 * touches members only behind a QPointer check.
 */
#include "src/features/settings/widgets/support_panel.h"

#include "cloud/value_limits.h"

#include "src/design/brisko_button.h"
#include "src/design/brisko_type.h"
#include "src/design/theme/app_theme.h"
#include "src/features/settings/services/support_service.h"
#include "src/features/settings/settings_context.h"
#include "src/features/settings/settings_text.h"
#include "src/widgets/ds/account_kit.h"
#include "src/widgets/ds/brisko_text_field.h"
#include "src/widgets/ds/typed_drafts.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace {

constexpr int kSubjectMax = int(cloud::limits::kMaxSupportSubject);
constexpr int kMessageMax = int(cloud::limits::kMaxFeedbackMessage);
// Compared with the trimmed message: 19 characters are refused, 20 are accepted.
constexpr int kMessageMin = 20;

// Counts the text as typed, spaces included, whereas submit() checks the trimmed text. Three
// spaces in the subject therefore show as 3 and are still refused as empty.
QString counter(const QString &text, int max)
{
    return QStringLiteral("%1/%2").arg(text.size()).arg(max);
}

} // namespace

SupportPanel::SupportPanel(SettingsContext &context, Organisation organisation, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_organisation(std::move(organisation))
{
    setObjectName(QStringLiteral("support-panel"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    // The offer: what it is, and its price.
    auto *offer = new QWidget;
    auto *offerRow = new QHBoxLayout(offer);
    offerRow->setContentsMargins(16, 14, 16, 14);
    offerRow->setSpacing(16);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(new DsText(QStringLiteral("Founder support"), [](const Theme &theme) {
        return BriskoType::sans(600, 13.5, {.color = theme.colors.ink});
    }, offer));
    auto *about = new DsText(QStringLiteral("One problem, looked at by a founder, answered by email. It is a one-off "
                                            "payment and does not renew."),
                             [](const Theme &theme) { return BriskoType::sans(400, 12.5, {.color = theme.colors.mutedText}); },
                             offer);
    about->setMaxLines(3);
    texts->addWidget(about);
    // The stretch gives the spare width to the texts, so the price keeps its natural width at the
    // right edge.
    offerRow->addLayout(texts, 1);
    auto *price = new QHBoxLayout;
    price->setSpacing(2);
    price->addWidget(new DsText(QStringLiteral("$25"), [](const Theme &theme) {
        return BriskoType::mono(16, {.color = theme.colors.ink, .weight = 600});
    }, offer), 0, Qt::AlignBottom);
    price->addWidget(new DsText(QStringLiteral(" /request"), [](const Theme &theme) {
        return BriskoType::sans(400, 11.5, {.color = theme.colors.mutedText});
    }, offer), 0, Qt::AlignBottom);
    offerRow->addLayout(price);
    column->addWidget(new DsRowGroup({offer}, std::nullopt, this));

    // The starting counter is passed in here because no text change has happened yet; the
    // connection below keeps it current from then on.
    m_subject = new BriskoTextField({.label = QStringLiteral("Subject"),
                                     .hint = QStringLiteral("Meta account will not reconnect"),
                                     .maxLength = kSubjectMax,
                                     .counterText = counter(QString(), kSubjectMax)},
                                    this);
    m_subject->setObjectName(QStringLiteral("support-subject"));
    // The field is the connection's context object, so the connection ends with the field.
    connect(m_subject, &BriskoTextField::textChanged, m_subject,
            [this](const QString &text) { m_subject->setCounterText(counter(text, kSubjectMax)); });
    column->addWidget(m_subject);

    m_message = new BriskoTextField({.label = QStringLiteral("What is happening?"),
                                     .hint = QStringLiteral("What you tried, what you expected, and what happened instead."),
                                     .maxLines = 10,
                                     .minLines = 5,
                                     .maxLength = kMessageMax,
                                     .counterText = counter(QString(), kMessageMax)},
                                    this);
    m_message->setObjectName(QStringLiteral("support-message"));
    connect(m_message, &BriskoTextField::textChanged, m_message,
            [this](const QString &text) { m_message->setCounterText(counter(text, kMessageMax)); });
    column->addWidget(m_message);

    m_errorLine = new DsText(QString(), [](const Theme &theme) {
        return BriskoType::sans(500, 12.5, {.color = theme.colors.danger});
    }, this);
    m_errorLine->setObjectName(QStringLiteral("support-error"));
    m_errorLine->setMaxLines(3);
    column->addWidget(m_errorLine);
    m_pendingLine = new DsText(QString(), [](const Theme &theme) {
        return BriskoType::sans(400, 12.5, {.color = theme.colors.mutedText});
    }, this);
    m_pendingLine->setObjectName(QStringLiteral("support-pending"));
    m_pendingLine->setMaxLines(3);
    column->addWidget(m_pendingLine);

    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    m_submit = new BriskoButton(this, QStringLiteral("Continue to payment"), ButtonVariant::Primary);
    m_submit->setObjectName(QStringLiteral("support-submit"));
    connect(m_submit, &QAbstractButton::clicked, this, [this] { submit(); });
    actions->addWidget(m_submit);
    column->addLayout(actions);
    // A request half written is there again when the page comes back.
    if (m_context.drafts) {
        // The organisation's id is part of the key, so text typed for one organisation does not
        // turn up under another: id "a1" gives "support/a1/subject". The counters are connected by
        // now, so a text change made while binding reaches them.
        m_context.drafts->bind(m_subject, QStringLiteral("support/%1/subject").arg(m_organisation.id));
        m_context.drafts->bind(m_message, QStringLiteral("support/%1/message").arg(m_organisation.id));
    }
    // Has to come last, since refresh() dereferences the fields, both lines and the button.
    refresh();
}

// Depends on the stored id alone. A later attempt that fails before it gets a draft leaves the id
// in place, so the line goes on naming the earlier request.
QString SupportPanel::pendingLine() const
{
    if (!m_pendingRequestId)
        return {};
    return QStringLiteral("Request ") + *m_pendingRequestId
        + QStringLiteral(" is waiting on payment. It is only raised once the payment goes through.");
}

void SupportPanel::refresh()
{
    m_subject->setFieldEnabled(!m_busy);
    m_message->setFieldEnabled(!m_busy);
    m_submit->setText(m_busy ? QStringLiteral("Opening checkout…") : QStringLiteral("Continue to payment"));
    m_submit->setEnabled(!m_busy);
    m_errorLine->setText(m_error.value_or(QString()));
    // Hiding the line, rather than just emptying it, also takes its spacing out of the layout.
    m_errorLine->setVisible(m_error.has_value());
    m_pendingLine->setText(pendingLine());
    m_pendingLine->setVisible(m_pendingRequestId.has_value());
}

QCoro::Task<> SupportPanel::submit()
{
    if (m_busy)
        co_return;
    // Becomes null if the panel is destroyed during the wait below.
    QPointer<SupportPanel> self(this);
    const QString subject = m_subject->text().trimmed();
    const QString message = m_message->text().trimmed();
    // The subject is checked first and each failed check returns, so one error shows at a time and
    // the fields keep their text.
    if (subject.isEmpty()) {
        m_error = QStringLiteral("Give it a subject so it can be triaged.");
        refresh();
        co_return;
    }
    if (message.size() < kMessageMin) {
        m_error = QStringLiteral("Add a sentence or two about what is happening.");
        refresh();
        co_return;
    }
    // The notice belongs to the window, so it shows even when the page is gone by then.
    QPointer<QWidget> noticeArea(window());
    // Taken out of the member now, so that the code after the wait does not reach it through a
    // panel that may be gone. The context itself must outlive the wait.
    SettingsContext &context = m_context;
    // Set before the coroutine can suspend, so a second click during the request stops at the
    // guard at the top.
    m_busy = true;
    m_error.reset();
    refresh();

    std::optional<SupportRequestDraft> draft;
    // Kept apart from the draft because opening the page can fail after the request was created.
    // In that case the error and the pending line both show, and the notice is left out.
    bool browserOpened = false;
    std::optional<QString> failure;
    try {
        // An unset function is turned into an exception so that it takes the same path as a failed
        // request.
        if (!context.createSupportRequest)
            throw SupportException(QStringLiteral("Could not start the request. Please try again."));
        // The one point where this coroutine suspends; from here on `this` may no longer exist.
        draft = co_await context.createSupportRequest(m_organisation.id, subject, message);
        SupportService::openUrl(draft->url);
        browserOpened = true;
    } catch (const SupportException &e) {
        failure = e.message();
    } catch (...) {
        // The current exception can be read only while it is being handled, so its text is worked
        // out here and kept for later.
        failure = settings_text::failureText(std::current_exception());
    }
    if (self) {
        // Reached after success and failure alike, since both handlers fall through; otherwise the
        // form would stay disabled.
        m_busy = false;
        // On success this is empty, which hides the error line.
        m_error = failure;
        if (draft)
            m_pendingRequestId = draft->requestId;
        refresh();
    }
    // The browser has the payment page only when it opened: only then is there anything to finish.
    if (draft && browserOpened && context.notice && noticeArea)
        context.notice(noticeArea, QStringLiteral("Finish the payment in your browser — we reply by email."), 8000);
}
