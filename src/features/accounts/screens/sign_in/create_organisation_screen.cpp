#include "src/features/accounts/screens/sign_in/create_organisation_screen.h"

#include "src/design/brisko_button.h"
#include "src/design/brisko_type.h"
#include "src/design/icon_font.h"
#include "src/design/theme/active_theme.h"
#include "src/design/theme/app_theme.h"
#include "src/features/accounts/controllers/organisation_controller.h"
#include "src/features/accounts/screens/sign_in/sign_in_chrome.h"
#include "src/features/accounts/services/auth_service.h"
#include "src/features/accounts/widgets/pending_invites/pending_invites_banner.h"
#include "src/widgets/ds/campaign_palette.h"
#include "src/widgets/ds/ds_animation.h"
#include "src/widgets/shell/busy_spinner.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace create_organisation_detail {

namespace {

void setTextColor(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

void paintTile(QPainter &p, const QRectF &box, const QString &letter, const CampaignPalette &palette)
{
    p.setPen(Qt::NoPen);
    p.setBrush(palette.ink());
    p.drawRoundedRect(box, box.width() / 4, box.width() / 4);
    QFont font = BriskoType::sans(800, box.width() * 0.46).font();
    font.setPixelSize(std::max(1, int(box.width() * 0.46)));
    p.setFont(font);
    p.setPen(palette.dark ? QColor(0x13, 0x13, 0x13) : QColor(Qt::white));
    p.drawText(box, Qt::AlignCenter, letter);
}

} // namespace

class InitialTile : public QWidget {
public:
    InitialTile(int size, QWidget *parent) : QWidget(parent) { setFixedSize(size, size); }
    void setLetter(const QString &letter)
    {
        m_letter = letter;
        update();
    }
    const QString &letter() const { return m_letter; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintTile(p, rect(), m_letter, CampaignPalette::of(this));
    }

private:
    QString m_letter = QStringLiteral("A");
};

// The 56-pixel box around the name field: accent border and glow while the field has focus.
class NameBox : public QWidget {
public:
    explicit NameBox(QWidget *parent) : QWidget(parent)
    {
        setFixedHeight(56);
        m_focus.jumpTo(0);
    }
    void setFocused(bool focused) { m_focus.setTarget(focused ? 1.0 : 0.0); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const CampaignPalette palette = CampaignPalette::of(this);
        const qreal t = m_focus.value();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(3.5, 3.5, -3.5, -3.5);
        if (t > 0) {
            QColor glow = palette.accent();
            glow.setAlphaF(0.18 * t);
            p.setPen(QPen(glow, 6));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(box, 10, 10);
        }
        p.setPen(QPen(ds::blend(palette.hairline(), palette.accent(), t), 1));
        p.setBrush(palette.surface());
        p.drawRoundedRect(box, 10, 10);
    }

private:
    Animated<qreal> m_focus{this, ds::hoverMs};
};

// A picture of the workspace to come, 420 × 440, with the name in its two places.
class WorkspacePreview : public QWidget {
public:
    explicit WorkspacePreview(QWidget *parent) : QWidget(parent) { setFixedSize(420 + 24, 440 + 24); }
    void setName(const QString &trimmed)
    {
        m_name = trimmed;
        update();
    }
    QString shownName() const { return m_name.isEmpty() ? QStringLiteral("Your organisation") : m_name; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const CampaignPalette palette = CampaignPalette::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF card(12, 8, 420, 440);
        // A soft drop shadow.
        for (int i = 6; i >= 1; --i) {
            QColor shade(0, 0, 0, palette.dark ? 10 : 6);
            p.setPen(Qt::NoPen);
            p.setBrush(shade);
            p.drawRoundedRect(card.adjusted(-i, -i + 4, i, i + 4), 12 + i, 12 + i);
        }
        QPainterPath outline;
        outline.addRoundedRect(card, 12, 12);
        p.fillPath(outline, palette.surface());
        p.save();
        p.setClipPath(outline);

        // The rail.
        const QRectF rail(card.left(), card.top(), 210, card.height());
        p.fillRect(rail, palette.dark ? QColor(0x1E, 0x1E, 0x1D) : QColor(0xF7, 0xF8, 0xFB));
        p.fillRect(QRectF(rail.right(), rail.top(), 1, rail.height()), palette.hairline());

        const QRectF switcher(rail.left() + 12, rail.top() + 14, rail.width() - 24, 36);
        p.setPen(QPen(palette.hairline(), 1));
        p.setBrush(palette.surface());
        p.drawRoundedRect(switcher, 8, 8);
        const QString letter = CreateOrganisationScreen::initialOf(m_name);
        paintTile(p, QRectF(switcher.left() + 8, switcher.top() + 8, 20, 20), letter, palette);
        // The name fades out over the last quarter of its box.
        const QRectF nameBox(switcher.left() + 36, switcher.top(), switcher.width() - 36 - 26, switcher.height());
        QImage text(nameBox.size().toSize() * 2, QImage::Format_ARGB32_Premultiplied);
        text.setDevicePixelRatio(2);
        text.fill(Qt::transparent);
        {
            QPainter tp(&text);
            tp.setRenderHint(QPainter::TextAntialiasing);
            tp.setFont(BriskoType::sans(700, 12).font());
            tp.setPen(palette.ink());
            tp.drawText(QRectF(QPointF(0, 0), nameBox.size()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                        shownName());
            tp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            QLinearGradient fade(0, 0, nameBox.width(), 0);
            fade.setColorAt(0, Qt::black);
            fade.setColorAt(0.75, Qt::black);
            fade.setColorAt(1, Qt::transparent);
            tp.fillRect(QRectF(QPointF(0, 0), nameBox.size()), fade);
        }
        p.drawImage(nameBox.topLeft(), text);
        p.setFont(IconFont::font(12));
        p.setPen(palette.muted());
        p.drawText(QRectF(switcher.right() - 24, switcher.top(), 16, switcher.height()), Qt::AlignCenter,
                   IconFont::glyph(QStringLiteral("chevrons-up-down")));

        qreal y = switcher.bottom() + 22;
        p.setFont(BriskoType::mono(9.5, {.weight = 600, .letterSpacing = 1.0}).font());
        p.setPen(palette.faint());
        p.drawText(QPointF(rail.left() + 14, y), QStringLiteral("CLIENTS · 0"));
        y += 10;
        const QRectF first(rail.left() + 12, y, rail.width() - 24, 30);
        p.setPen(QPen(palette.hairline(), 1, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(first, 7, 7);
        p.setFont(IconFont::font(12));
        p.setPen(palette.faint());
        p.drawText(QRectF(first.left() + 8, first.top(), 16, first.height()), Qt::AlignCenter,
                   IconFont::glyph(QStringLiteral("plus")));
        p.setFont(BriskoType::sans(500, 12).font());
        p.drawText(QRectF(first.left() + 28, first.top(), first.width() - 28, first.height()), Qt::AlignVCenter,
                   QStringLiteral("First client"));
        y = first.bottom() + 16;
        p.setPen(Qt::NoPen);
        p.setBrush(palette.softFill());
        p.drawRoundedRect(QRectF(rail.left() + 14, y, rail.width() * 0.70 - 14, 8), 4, 4);
        p.drawRoundedRect(QRectF(rail.left() + 14, y + 18, rail.width() * 0.52 - 14, 8), 4, 4);

        // The organisation page.
        const qreal left = rail.right() + 20;
        const qreal width = card.right() - left - 20;
        qreal top = card.top() + 26;
        p.setFont(BriskoType::mono(9.5, {.weight = 600, .letterSpacing = 1.0}).font());
        p.setPen(palette.faint());
        p.drawText(QPointF(left, top), QStringLiteral("ORGANISATION"));
        top += 10;
        p.setFont(BriskoType::sans(700, 13).font());
        p.setPen(m_name.isEmpty() ? palette.faint() : palette.ink());
        p.drawText(QRectF(left, top, width, 22), Qt::AlignVCenter | Qt::TextSingleLine,
                   QFontMetrics(p.font()).elidedText(shownName(), Qt::ElideRight, int(width)));
        top += 34;
        p.fillRect(QRectF(left, top, width, 1), palette.softDivider());
        top += 14;
        p.setPen(Qt::NoPen);
        p.setBrush(palette.ink());
        p.drawEllipse(QRectF(left, top, 22, 22));
        p.setFont(BriskoType::sans(600, 12).font());
        p.setPen(palette.ink());
        p.drawText(QRectF(left + 30, top, width - 30, 22), Qt::AlignVCenter, QStringLiteral("You"));
        p.setFont(BriskoType::mono(10, {.weight = 600}).font());
        p.setPen(palette.muted());
        p.drawText(QRectF(left, top, width, 22), Qt::AlignVCenter | Qt::AlignRight, QStringLiteral("OWNER"));
        top += 34;
        p.setPen(QPen(palette.hairline(), 1, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(left + 0.5, top + 0.5, 21, 21));
        p.setFont(BriskoType::sans(500, 12).font());
        p.setPen(palette.faint());
        p.drawText(QRectF(left + 30, top, width - 30, 22), Qt::AlignVCenter, QStringLiteral("Invite later"));
        p.restore();

        p.setPen(QPen(palette.hairline(), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }

private:
    QString m_name;
};

// Dots 16 pixels apart behind the preview, with a border line on the left.
class DotPanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        const CampaignPalette palette = CampaignPalette::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), palette.dark ? QColor(0x16, 0x16, 0x15) : QColor(0xF4, 0xF6, 0xFA));
        QColor dot = palette.hairline();
        p.setPen(Qt::NoPen);
        p.setBrush(dot);
        for (int y = 8; y < height(); y += 16) {
            for (int x = 8; x < width(); x += 16)
                p.drawEllipse(QPointF(x, y), 0.9, 0.9);
        }
        p.fillRect(QRect(0, 0, 1, height()), palette.hairline());
    }
};

} // namespace create_organisation_detail

using namespace create_organisation_detail;

CreateOrganisationScreen::CreateOrganisationScreen(OrganisationController &organisations, AuthService &auth,
                                                   FirebaseServices &firebase, QWidget *parent)
    : QWidget(parent)
    , m_organisations(organisations)
    , m_auth(auth)
{
    const CampaignPalette palette = CampaignPalette::of(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    column->addWidget(sign_in_chrome::signedInTitleBar(auth, this));
    column->addWidget(new PendingInvitesBanner(firebase, this));

    m_body = new QWidget(this);
    auto *halves = new QHBoxLayout(m_body);
    halves->setContentsMargins(0, 0, 0, 0);
    halves->setSpacing(0);
    column->addWidget(m_body, 1);

    auto *scroll = new QScrollArea(m_body);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    m_formPage = new QWidget(scroll);
    auto *pageLayout = new QVBoxLayout(m_formPage);
    m_form = new QWidget(m_formPage);
    pageLayout->addStretch(1);
    pageLayout->addWidget(m_form, 0, Qt::AlignHCenter);
    pageLayout->addStretch(1);
    scroll->setWidget(m_formPage);
    halves->addWidget(scroll, 1);

    m_previewPanel = new DotPanel(m_body);
    auto *previewLayout = new QVBoxLayout(m_previewPanel);
    previewLayout->setContentsMargins(40, 40, 40, 40);
    m_preview = new WorkspacePreview(m_previewPanel);
    previewLayout->addWidget(m_preview, 0, Qt::AlignCenter);
    halves->addWidget(m_previewPanel, 1);

    auto *form = new QVBoxLayout(m_form);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(0);

    auto *steps = new QHBoxLayout;
    steps->setSpacing(10);
    const auto step = [this, &palette](const QString &text, bool current) {
        auto *label = new QLabel(text.toUpper(), m_form);
        label->setFont(BriskoType::mono(10.5, {.weight = 600, .letterSpacing = 1.05}).font());
        setTextColor(label, current ? palette.ink() : palette.faint());
        return label;
    };
    const auto line = [this, &palette] {
        auto *rule = new QWidget(m_form);
        rule->setFixedSize(18, 1);
        rule->setAutoFillBackground(true);
        QPalette p = rule->palette();
        p.setColor(QPalette::Window, palette.hairline());
        rule->setPalette(p);
        return rule;
    };
    steps->addWidget(step(QStringLiteral("01 Organisation"), true));
    steps->addWidget(line(), 0, Qt::AlignVCenter);
    steps->addWidget(step(QStringLiteral("02 First client"), false));
    steps->addWidget(line(), 0, Qt::AlignVCenter);
    steps->addWidget(step(QStringLiteral("03 Connect"), false));
    steps->addStretch(1);
    form->addLayout(steps);
    form->addSpacing(22);

    auto *heading = new QLabel(QStringLiteral("Name your organisation"), m_form);
    heading->setWordWrap(true);
    heading->setFont(BriskoType::sans(800, 40, {.height = 1.05, .letterSpacing = -1.6}).font());
    setTextColor(heading, palette.ink());
    form->addWidget(heading);
    form->addSpacing(12);
    auto *lead = new QLabel(QStringLiteral("Usually your agency or company. Clients, members and billing live under it."), m_form);
    lead->setWordWrap(true);
    lead->setMaximumWidth(400);
    lead->setFont(BriskoType::sans(400, 14.5, {.height = 1.6}).font());
    setTextColor(lead, palette.muted());
    form->addWidget(lead);
    form->addSpacing(28);

    m_nameBox = new NameBox(m_form);
    auto *boxRow = new QHBoxLayout(m_nameBox);
    boxRow->setContentsMargins(16, 0, 16, 0);
    boxRow->setSpacing(12);
    m_tile = new InitialTile(28, m_nameBox);
    boxRow->addWidget(m_tile);
    m_input = new QLineEdit(m_nameBox);
    m_input->setMaxLength(80);
    m_input->setPlaceholderText(QStringLiteral("Northline Studio"));
    m_input->setAccessibleName(QStringLiteral("Organisation name"));
    m_input->setFrame(false);
    m_input->setFont(BriskoType::sans(600, 20, {.letterSpacing = -0.3}).font());
    m_input->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; color: %1; }")
                               .arg(palette.ink().name()));
    QPalette inputPalette = m_input->palette();
    inputPalette.setColor(QPalette::PlaceholderText, palette.faint());
    m_input->setPalette(inputPalette);
    m_input->installEventFilter(this);
    boxRow->addWidget(m_input, 1);
    form->addWidget(m_nameBox);
    form->addSpacing(10);

    m_caption = new QLabel(m_form);
    m_caption->setWordWrap(true);
    m_caption->setFont(BriskoType::mono(11).font());
    form->addWidget(m_caption);
    form->addSpacing(24);

    auto *actionsRow = new QHBoxLayout;
    actionsRow->setSpacing(14);
    m_create = new BriskoButton(m_form, QStringLiteral("Create organisation"), ButtonVariant::Primary);
    m_create->setMinimumHeight(40);
    auto *spinnerLayout = new QHBoxLayout(m_create);
    spinnerLayout->setContentsMargins(0, 0, 0, 0);
    m_spinner = new BusySpinner(16, m_create, AppTheme::of(this).scheme.onPrimary);
    spinnerLayout->addWidget(m_spinner, 0, Qt::AlignCenter);
    connect(m_create, &QAbstractButton::clicked, this, &CreateOrganisationScreen::submit);
    actionsRow->addWidget(m_create);
    auto *keyCap = new QLabel(QStringLiteral("↵"), m_form);
    keyCap->setFont(BriskoType::mono(11).font());
    keyCap->setStyleSheet(QStringLiteral("QLabel { color: %1; border: 1px solid %2; border-radius: 4px; padding: 1px 5px; }")
                              .arg(palette.faint().name(), palette.hairline().name()));
    actionsRow->addWidget(keyCap);
    auto *hint = new QLabel(QStringLiteral("to continue"), m_form);
    hint->setFont(BriskoType::mono(11).font());
    setTextColor(hint, palette.faint());
    actionsRow->addWidget(hint);
    actionsRow->addStretch(1);
    form->addLayout(actionsRow);

    connect(m_input, &QLineEdit::textChanged, this, &CreateOrganisationScreen::refresh);
    connect(m_input, &QLineEdit::returnPressed, this, &CreateOrganisationScreen::submit);
    connect(&m_organisations, &OrganisationController::changed, this, &CreateOrganisationScreen::refresh);
    QPointer<QLineEdit> input(m_input);
    QMetaObject::invokeMethod(this, [input] { if (input) input->setFocus(Qt::OtherFocusReason); }, Qt::QueuedConnection);
    applyWidth();
    refresh();
}

QWidget *CreateOrganisationScreen::preview() const { return m_previewPanel; }
QString CreateOrganisationScreen::previewName() const { return m_preview->shownName(); }
QString CreateOrganisationScreen::caption() const { return m_caption->text(); }
QString CreateOrganisationScreen::tileLetter() const { return m_tile->letter(); }

QString CreateOrganisationScreen::name() const
{
    return m_input->text().trimmed();
}

QString CreateOrganisationScreen::initialOf(const QString &trimmedName)
{
    if (trimmedName.isEmpty())
        return QStringLiteral("A");
    // One character as the reader sees it: a surrogate pair stays whole.
    const qsizetype length = trimmedName.at(0).isHighSurrogate() && trimmedName.size() > 1 ? 2 : 1;
    return trimmedName.left(length).toUpper();
}

void CreateOrganisationScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyWidth();
}

bool CreateOrganisationScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_input && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        m_nameBox->setFocused(event->type() == QEvent::FocusIn);
    return QWidget::eventFilter(watched, event);
}

void CreateOrganisationScreen::applyWidth()
{
    m_twoHalves = m_body->width() >= 860;
    m_previewPanel->setVisible(m_twoHalves);
    m_form->setFixedWidth(std::min(m_twoHalves ? 440 : 460, std::max(200, (m_twoHalves ? m_body->width() / 2 - 144 : m_body->width() - 64))));
    const int side = m_twoHalves ? 72 : 32;
    m_formPage->layout()->setContentsMargins(side, 32, side, 32);
    // A centred column does not pass its width down for wrapping: give each wrapped line the
    // height it needs at the form's width.
    for (QLabel *label : m_form->findChildren<QLabel *>()) {
        if (label->wordWrap())
            label->setMinimumHeight(label->heightForWidth(std::min(m_form->width(), label->maximumWidth())));
    }
}

void CreateOrganisationScreen::refresh()
{
    const CampaignPalette palette = CampaignPalette::of(this);
    const QString trimmed = name();
    m_tile->setLetter(initialOf(trimmed));
    m_preview->setName(trimmed);
    m_nameBox->setFocused(m_input->hasFocus());
    const bool busy = m_organisations.busy() || m_submitting;
    const QString error = m_organisations.error();
    m_caption->setText(error.isEmpty() ? QStringLiteral("You can rename it any time in Settings.") : error);
    setTextColor(m_caption, error.isEmpty() ? palette.faint() : palette.err());
    m_create->setEnabled(!trimmed.isEmpty() && !busy);
    m_create->setText(busy ? QString() : QStringLiteral("Create organisation"));
    m_create->setIconName(busy ? QString() : QStringLiteral("arrow-right"));
    m_spinner->setVisible(busy);
}

void CreateOrganisationScreen::submit()
{
    if (m_organisations.busy() || m_submitting)
        return;
    const QString trimmed = name();
    if (trimmed.isEmpty())
        return;
    const std::optional<cloud::User> user = m_auth.currentUser();
    if (!user)
        return;
    runSubmit(trimmed, user->uid);
}

QCoro::Task<> CreateOrganisationScreen::runSubmit(QString name, QString ownerId)
{
    QPointer self(this);
    m_submitting = true;
    refresh();
    co_await m_organisations.createOrganisation(std::move(name), std::move(ownerId));
    if (!self)
        co_return;
    m_submitting = false;
    refresh();
}
