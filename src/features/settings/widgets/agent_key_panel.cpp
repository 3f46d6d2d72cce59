#include "src/features/settings/widgets/agent_key_panel.h"

#include "cloud/value_limits.h"
#include "src/widgets/ds/text_limits.h"

#include "src/core/net/safe_url.h"
#include "src/design/brisko_button.h"
#include "src/design/brisko_type.h"
#include "src/design/icon_font.h"
#include "src/design/theme/app_theme.h"
#include "src/features/settings/settings_context.h"
#include "src/features/settings/settings_text.h"
#include "src/features/settings/widgets/settings_glyph.h"
#include "src/widgets/ds/account_kit.h"
#include "src/widgets/ds/brisko_text_field.h"
#include "src/widgets/ds/campaign_palette.h"
#include "src/widgets/ds/confirm_delete_dialog.h"
#include "src/widgets/shell/busy_spinner.h"

#include <QClipboard>
#include <QDebug>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

#ifndef BRISKO_PROVIDER_KEY_PREFIX
#define BRISKO_PROVIDER_KEY_PREFIX "sk-ant-api03-"
#endif
#ifndef BRISKO_PROVIDER_KEY_CONSOLE
#define BRISKO_PROVIDER_KEY_CONSOLE "https://console.anthropic.com/settings/keys"
#endif

namespace {

QString keyPrefix()
{
    return QStringLiteral(BRISKO_PROVIDER_KEY_PREFIX);
}

DsText *line(const QString &text, QWidget *parent, std::function<QColor(const Theme &)> color, int weight = 400,
             qreal size = 12.5)
{
    auto *t = new DsText(text, [color, weight, size](const Theme &theme) {
        return BriskoType::sans(weight, size, {.color = color(theme)});
    }, parent);
    t->setMaxLines(4);
    return t;
}

QColor mutedOf(const Theme &theme) { return theme.colors.mutedText; }
QColor inkOf(const Theme &theme) { return theme.colors.ink; }
QColor dangerOf(const Theme &theme) { return theme.colors.danger; }

DsText *errorLine(const QString &text, QWidget *parent)
{
    DsText *t = line(text, parent, dangerOf, 500, 12.5);
    t->setObjectName(QStringLiteral("key-error"));
    return t;
}

// The step's number in a 22 circle: filled and bold for the active step, outlined otherwise.
class StepBadge : public QWidget {
public:
    StepBadge(int number, bool active, QWidget *parent) : QWidget(parent), m_number(number), m_active(active)
    {
        setFixedSize(22, 22);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const CampaignPalette palette = CampaignPalette::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF circle = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(m_active ? Qt::NoPen : QPen(palette.hairline(), 1));
        painter.setBrush(m_active ? palette.ink() : Qt::transparent);
        painter.drawEllipse(circle);
        painter.setPen(m_active ? (palette.dark ? palette.surface() : QColor(Qt::white)) : palette.muted());
        painter.setFont(BriskoType::mono(11, {.weight = m_active ? 700 : 400}).font());
        painter.drawText(rect(), Qt::AlignCenter, QString::number(m_number));
    }

private:
    int m_number;
    bool m_active;
};

QWidget *step(int number, bool active, QWidget *content, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    const Qt::Alignment align = active ? Qt::AlignTop : Qt::AlignVCenter;
    layout->addWidget(new StepBadge(number, active, row), 0, align);
    layout->addWidget(content, 1, align);
    return row;
}

// A box stroked in dashes 4 long every 7 along its outline (radius 12).
class DashedBorder : public QWidget {
public:
    explicit DashedBorder(QWidget *parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(CampaignPalette::of(this).hairline(), 1);
        pen.setDashPattern({4, 3});
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
};

// A link-styled button in the accent colour with a small trailing icon.
class LinkButton : public QAbstractButton {
public:
    LinkButton(const QString &text, const QString &icon, QWidget *parent) : QAbstractButton(parent), m_icon(icon)
    {
        setText(text);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(style().font());
        return {metrics.horizontalAdvance(text()) + 4 + 12 + 2, std::max(20, metrics.height())};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const CampaignPalette palette = CampaignPalette::of(this);
        QPainter painter(this);
        painter.setPen(palette.accent());
        painter.setFont(style().font());
        const int textWidth = painter.fontMetrics().horizontalAdvance(text());
        painter.drawText(QRect(0, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
        painter.setFont(IconFont::font(12));
        painter.drawText(QRect(textWidth + 4, 0, 12, height()), Qt::AlignCenter, IconFont::glyph(m_icon));
        if (hasFocus()) {
            painter.setPen(QPen(palette.accent(), 1));
            painter.drawLine(0, height() - 1, textWidth, height() - 1);
        }
    }

private:
    static TextStyle style() { return BriskoType::sans(600, 12.5); }
    QString m_icon;
};

} // namespace

AgentKeyPanel::AgentKeyPanel(SettingsContext &context, Organisation organisation, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_organisation(std::move(organisation))
{
    setObjectName(QStringLiteral("agent-key-panel"));
    if (m_context.currentUser) {
        if (const std::optional<cloud::User> user = m_context.currentUser())
            m_uid = user->uid;
    }
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);

    m_keyField = new BriskoTextField({.hint = keyPrefix() + QStringLiteral("…"),
                                      .onSubmitted = [this](const QString &) { save(); },
                                      .obscureText = true,
                                      .prefixIcon = QStringLiteral("key-round"),
                                      .style = BriskoType::mono(12.5)},
                                     this);
    m_keyField->setObjectName(QStringLiteral("agent-key-field"));
    text_limits::limit(m_keyField->editor(), cloud::limits::kMaxApiKey);
    if (QLineEdit *edit = m_keyField->lineEdit()) {
        edit->setEchoMode(QLineEdit::Password);
        // No completion, spelling or smart punctuation may touch a secret.
        edit->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText
                                  | Qt::ImhNoAutoUppercase);
    }
    m_keyField->hide();
    rebuild();
    // The first read starts once the panel has been shown, and only if it still is.
    QPointer<AgentKeyPanel> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->load();
    });
}

bool AgentKeyPanel::isOwner() const
{
    return m_uid && !m_uid->isEmpty() && *m_uid == m_organisation.ownerId;
}

AgentKeyPanel::View AgentKeyPanel::view() const
{
    if (m_loading)
        return View::loading;
    if (m_loadError)
        return View::failure;
    if (!m_status.hasKey || m_replacing)
        return View::setup;
    return View::connected;
}

QString AgentKeyPanel::maskedKey(const AgentKeyStatus &status)
{
    return keyPrefix() + QStringLiteral("…") + status.keyLast4.value_or(QString());
}

QString AgentKeyPanel::statusWord(const AgentKeyStatus &status)
{
    if (status.needsAttention())
        return QStringLiteral("Needs attention");
    if (status.status == QLatin1String("rate_limited"))
        return QStringLiteral("Rate limited");
    return QStringLiteral("Connected");
}

void AgentKeyPanel::clearBody()
{
    // The key field outlives the views it is shown in.
    m_keyField->hide();
    m_keyField->setParent(this);
    if (m_body) {
        m_body->hide();
        m_body->deleteLater();
    }
}

void AgentKeyPanel::rebuild()
{
    clearBody();
    switch (view()) {
    case View::loading: m_body = loadingView(); break;
    case View::failure: m_body = failureView(); break;
    case View::setup: m_body = setupView(); break;
    case View::connected: m_body = connectedView(); break;
    }
    m_column->addWidget(m_body);
    m_body->show();
}

QWidget *AgentKeyPanel::loadingView()
{
    auto *body = new QWidget(this);
    body->setObjectName(QStringLiteral("key-loading"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new DsPageHeader(QStringLiteral("AI provider"), QStringLiteral("Which model powers your agent."), nullptr, 24, body));
    column->addSpacing(28);
    column->addWidget(new BusySpinner(16, body), 0, Qt::AlignHCenter);
    return body;
}

QWidget *AgentKeyPanel::failureView()
{
    auto *body = new QWidget(this);
    body->setObjectName(QStringLiteral("key-failure"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new DsPageHeader(QStringLiteral("AI provider"), QString(), nullptr, 24, body));
    column->addSpacing(28);
    auto *box = new DashedBorder(body);
    auto *inner = new QVBoxLayout(box);
    inner->setContentsMargins(24, 28, 24, 28);
    inner->setSpacing(0);
    auto *icon = settingsGlyph(QStringLiteral("cloud-off"), 22, mutedOf, box);
    icon->setAlignment(Qt::AlignHCenter);
    inner->addWidget(icon, 0, Qt::AlignHCenter);
    inner->addSpacing(10);
    auto *title = line(QStringLiteral("We couldn't load this page"), box, inkOf, 700, 14.5);
    title->setAlignment(Qt::AlignHCenter);
    inner->addWidget(title, 0, Qt::AlignHCenter);
    inner->addSpacing(6);
    auto *note = line(QStringLiteral("Any key you saved is still safe on our servers. Check your connection and try again."), box, mutedOf);
    note->setAlignment(Qt::AlignHCenter);
    note->setMaximumWidth(340);
    inner->addWidget(note, 0, Qt::AlignHCenter);
    inner->addSpacing(16);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    auto *retry = new BriskoButton(box, QStringLiteral("Try again"), ButtonVariant::Primary);
    retry->setObjectName(QStringLiteral("key-try-again"));
    retry->setIconName(QStringLiteral("rotate-ccw"));
    connect(retry, &QAbstractButton::clicked, this, [this] { load(); });
    buttons->addWidget(retry);
    auto *copy = new BriskoButton(box, QStringLiteral("Copy error"), ButtonVariant::Secondary);
    copy->setObjectName(QStringLiteral("key-copy-error"));
    copy->setIconName(QStringLiteral("copy"));
    connect(copy, &QAbstractButton::clicked, this, [this] { copyError(); });
    buttons->addWidget(copy);
    buttons->addStretch(1);
    inner->addLayout(buttons);
    column->addWidget(box);
    return body;
}

QWidget *AgentKeyPanel::setupView()
{
    auto *body = new QWidget(this);
    body->setObjectName(QStringLiteral("key-setup"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const bool hasKey = m_status.hasKey;
    column->addWidget(new DsPageHeader(
        hasKey ? QStringLiteral("Replace your Anthropic key") : QStringLiteral("Connect your Anthropic key"),
        QStringLiteral("Your agent then runs on this organisation’s own Anthropic key. You pay Anthropic directly, at "
                       "their prices, with nothing added by us."),
        nullptr, 20, body));
    column->addSpacing(24);

    // 1. The console.
    auto *first = new QWidget(body);
    auto *firstRow = new QHBoxLayout(first);
    firstRow->setContentsMargins(0, 0, 0, 0);
    firstRow->setSpacing(10);
    firstRow->addWidget(line(QStringLiteral("Create a key in the Anthropic console"), first, inkOf, 500, 13));
    auto *console = new LinkButton(QStringLiteral("Open console"), QStringLiteral("external-link"), first);
    console->setObjectName(QStringLiteral("key-open-console"));
    connect(console, &QAbstractButton::clicked, this, [this] { openConsole(); });
    firstRow->addWidget(console);
    firstRow->addStretch(1);
    column->addWidget(step(1, false, first, body));
    column->addSpacing(16);

    // 2. The key, for the owner.
    auto *second = new QWidget(body);
    auto *secondColumn = new QVBoxLayout(second);
    secondColumn->setContentsMargins(0, 2, 0, 0);
    secondColumn->setSpacing(8);
    secondColumn->addWidget(line(QStringLiteral("Paste it here"), second, inkOf, 600, 13));
    if (isOwner()) {
        auto *fieldRow = new QHBoxLayout;
        fieldRow->setSpacing(8);
        m_keyField->setParent(second);
        m_keyField->setFieldEnabled(!m_busy);
        m_keyField->show();
        fieldRow->addWidget(m_keyField, 1);
        auto *saveButton = new BriskoButton(second, m_busy ? QString() : QStringLiteral("Test & save"), ButtonVariant::Primary);
        saveButton->setObjectName(QStringLiteral("key-save"));
        saveButton->setEnabled(!m_busy);
        if (m_busy) {
            auto *spinner = new BusySpinner(14, saveButton);
            spinner->move(18, 12);
            saveButton->setMinimumWidth(100);
        }
        connect(saveButton, &QAbstractButton::clicked, this, [this] { save(); });
        fieldRow->addWidget(saveButton, 0, Qt::AlignTop);
        secondColumn->addLayout(fieldRow);
        if (m_error)
            secondColumn->addWidget(errorLine(*m_error, second));
        if (hasKey) {
            auto *keep = new DsRowAction(QStringLiteral("Keep current key"), m_busy ? std::function<void()>() : [this] {
                m_replacing = false;
                m_error.reset();
                m_keyField->setText(QString());
                rebuild();
            }, false, second);
            keep->setObjectName(QStringLiteral("key-keep-current"));
            secondColumn->addWidget(keep, 0, Qt::AlignLeft);
        }
    } else {
        auto *only = line(QStringLiteral("Only the workspace owner can change the API key."), second, mutedOf);
        only->setObjectName(QStringLiteral("key-owner-only"));
        secondColumn->addWidget(only);
    }
    column->addWidget(step(2, true, second, body));
    column->addSpacing(16);

    // 3. Use it.
    column->addWidget(step(3, false, line(QStringLiteral("Ask the agent anything"), body, mutedOf, 500, 13), body));
    column->addSpacing(22);

    // The note on how the key is kept.
    auto *note = new QWidget(body);
    note->setObjectName(QStringLiteral("key-note"));
    auto *noteRow = new QHBoxLayout(note);
    noteRow->setContentsMargins(12, 10, 12, 10);
    noteRow->setSpacing(10);
    auto *lock = settingsGlyph(QStringLiteral("lock"), 13, mutedOf, note);
    noteRow->addWidget(lock, 0, Qt::AlignTop);
    noteRow->addWidget(line(QStringLiteral("Encrypted on our servers so the agent can use it, and never shown again after "
                                           "you save it. The studio runs on its own models and does not use this key."),
                            note, mutedOf, 400, 12),
                       1);
    auto *frame = new DsRowGroup({note}, std::nullopt, body);
    column->addWidget(frame);
    return body;
}

QWidget *AgentKeyPanel::connectedView()
{
    auto *body = new QWidget(this);
    body->setObjectName(QStringLiteral("key-connected"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new DsPageHeader(QStringLiteral("AI provider"), QStringLiteral("Your agent runs on your own Anthropic key."),
                                       nullptr, 20, body));
    column->addSpacing(24);

    const bool attention = m_status.needsAttention();
    auto *keyRow = new QWidget;
    auto *keyLayout = new QHBoxLayout(keyRow);
    keyLayout->setContentsMargins(16, 12, 16, 12);
    keyLayout->setSpacing(12);
    auto *icon = settingsGlyph(QStringLiteral("key-round"), 16, mutedOf, keyRow);
    keyLayout->addWidget(icon, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto *masked = new DsText(maskedKey(m_status), [](const Theme &theme) {
        return BriskoType::mono(13, {.color = theme.colors.ink, .weight = 600});
    }, keyRow);
    masked->setObjectName(QStringLiteral("key-masked"));
    texts->addWidget(masked);
    auto *detail = line(m_status.statusDetail.value_or(QStringLiteral("Model usage is billed to your Anthropic account.")),
                        keyRow, attention ? dangerOf : mutedOf, 400, 12);
    detail->setObjectName(QStringLiteral("key-detail"));
    texts->addWidget(detail);
    keyLayout->addLayout(texts, 1);
    const CampaignPalette palette = CampaignPalette::of(this);
    std::optional<QColor> dot;
    if (attention)
        dot = palette.err();
    else if (m_status.status == QLatin1String("rate_limited"))
        dot = palette.warn();
    auto *statusDot = new DsStatusDot(statusWord(m_status), dot, keyRow);
    statusDot->setObjectName(QStringLiteral("key-status"));
    keyLayout->addWidget(statusDot, 0, Qt::AlignVCenter);

    auto *actions = new QWidget;
    auto *actionRow = new QHBoxLayout(actions);
    actionRow->setContentsMargins(12, 8, 12, 8);
    actionRow->setSpacing(8);
    const bool owner = isOwner();
    if (owner) {
        auto *replace = new BriskoButton(actions, QStringLiteral("Replace key"), ButtonVariant::Secondary);
        replace->setObjectName(QStringLiteral("key-replace"));
        replace->setEnabled(!m_busy);
        connect(replace, &QAbstractButton::clicked, this, [this] {
            m_replacing = true;
            rebuild();
        });
        actionRow->addWidget(replace);
    }
    auto *check = new DsRowAction(QStringLiteral("Check again"), m_busy ? std::function<void()>() : [this] { load(); }, false, actions);
    check->setObjectName(QStringLiteral("key-check-again"));
    actionRow->addWidget(check);
    actionRow->addStretch(1);
    if (owner) {
        auto *remove = new DsRowAction(QStringLiteral("Remove"), m_busy ? std::function<void()>() : [this] { confirmAndRemove(); },
                                       true, actions);
        remove->setObjectName(QStringLiteral("key-remove"));
        actionRow->addWidget(remove);
    }
    column->addWidget(new DsRowGroup({keyRow, actions}, palette.surface(), body));
    if (m_error) {
        column->addSpacing(10);
        column->addWidget(errorLine(*m_error, body));
    }
    return body;
}

QCoro::Task<> AgentKeyPanel::load()
{
    QPointer<AgentKeyPanel> self(this);
    m_loading = true;
    m_loadError.reset();
    rebuild();
    std::optional<AgentKeyStatus> result;
    std::exception_ptr failure;
    try {
        if (!m_context.agentKeyStatus)
            throw std::runtime_error("The key status is not available here.");
        result = co_await m_context.agentKeyStatus(m_organisation.id);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        const QString text = settings_text::failureText(failure);
        qWarning().noquote() << "AgentKeyPanel: status failed: " + text;
        if (self)
            m_loadError = text;
    } else if (self) {
        m_status = *result;
    }
    if (!self)
        co_return;
    m_loading = false;
    rebuild();
}

QCoro::Task<> AgentKeyPanel::save()
{
    QPointer<AgentKeyPanel> self(this);
    const QString key = m_keyField->text().trimmed();
    if (key.isEmpty() || m_busy)
        co_return;
    // Notices outlive the panel: they belong to the window.
    QPointer<QWidget> noticeArea(window());
    SettingsContext &context = m_context;
    m_busy = true;
    m_error.reset();
    rebuild();
    std::exception_ptr failure;
    try {
        if (!context.setAgentKey)
            throw std::runtime_error("Saving a key is not available here.");
        co_await context.setAgentKey(key, m_organisation.id);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        if (failure) {
            m_error = settings_text::failureText(failure);
        } else {
            m_keyField->setText(QString());
            m_replacing = false;
        }
    }
    if (!failure && self)
        co_await load();
    if (self) {
        m_busy = false;
        rebuild();
    }
    if (!failure && context.notice && noticeArea)
        context.notice(noticeArea, QStringLiteral("Key saved and verified with Anthropic."), 4000);
}

QCoro::Task<> AgentKeyPanel::confirmAndRemove()
{
    QPointer<AgentKeyPanel> self(this);
    const bool yes = co_await ConfirmDeleteDialog::show(
        this, QStringLiteral("Remove API key?"),
        QStringLiteral("The agent will stop running until another key is added. Your campaigns and reports are unaffected."),
        QStringLiteral("Remove"));
    if (!yes || !self)
        co_return;
    co_await removeConfirmed();
}

QCoro::Task<> AgentKeyPanel::removeConfirmed()
{
    QPointer<AgentKeyPanel> self(this);
    m_busy = true;
    rebuild();
    std::exception_ptr failure;
    try {
        if (!m_context.removeAgentKey)
            throw std::runtime_error("Removing a key is not available here.");
        co_await m_context.removeAgentKey(m_organisation.id);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        m_error = settings_text::failureText(failure);
    else
        co_await load();
    if (!self)
        co_return;
    m_busy = false;
    rebuild();
}

void AgentKeyPanel::copyError()
{
    QGuiApplication::clipboard()->setText(m_loadError.value_or(QString()));
    if (m_context.notice)
        m_context.notice(this, QStringLiteral("Error copied."), 4000);
}

void AgentKeyPanel::openConsole()
{
    const QUrl url(QStringLiteral(BRISKO_PROVIDER_KEY_CONSOLE));
    if (safe_url::canLaunch(url))
        safe_url::launch(url);
}
