/*
 * Draws the sign-in page and carries its three modes, sign-in, sign-up and password reset, in one
 * form whose rows are shown or hidden by mode. User input goes through submit(), which validates
 * the fields and starts runSubmit(); that coroutine awaits the AuthController and records the
 * outcome. What is displayed comes back through refresh(), which rebuilds texts, visibility and
 * busy state from m_mode, m_submitting and the controller, and also runs on the controller's and
 * the theme's change signals. Mode changes by link go through switchTo(), which tells listeners,
 * while setMode() only changes the form. placeForm() keeps the form at a steady height on the page
 * as messages come and go.
 */
#include "src/features/accounts/screens/sign_in/login_screen.h"

#include "cloud/value_limits.h"
#include "src/widgets/ds/text_limits.h"

#include "src/core/net/safe_url.h"
#include "src/design/brisko_button.h"
#include "src/design/brisko_type.h"
#include "src/design/icon_font.h"
#include "src/design/theme/active_theme.h"
#include "src/design/theme/app_theme.h"
#include "src/features/accounts/accounts_links.h"
#include "src/features/accounts/controllers/auth_controller.h"
#include "src/features/accounts/models/legal_version.h"
#include "src/features/accounts/screens/legal_document_screen.h"
#include "src/features/accounts/screens/sign_in/login_validation.h"
#include "src/features/accounts/screens/sign_in/sign_in_chrome.h"
#include "src/widgets/ds/brisko_badge.h"
#include "src/widgets/ds/brisko_text_field.h"
#include "src/widgets/ds/ds_icon_button.h"
#include "src/widgets/ds/ds_text.h"
#include "src/widgets/ds/field_styles.h"
#include "src/widgets/ds/link_text.h"
#include "src/widgets/ds/page_focus.h"
#include "src/widgets/ds/rolling_number.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRadialGradient>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWindow>

namespace login_screen_detail {

namespace {

// Changes a copy of the widget's palette and sets it back, so roles other than these two keep
// their colours. Both are set because widgets differ in which of them they draw their text with.
void setTextColor(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

} // namespace

// The controller's error: a line, or the card about a copy that cannot sign in.
class ErrorNotice : public QWidget {
public:
    // Builds every part once, including the title and download button that only the card uses;
    // show() then decides which of them are seen.
    explicit ErrorNotice(QWidget *parent) : QWidget(parent)
    {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        auto *line = new QHBoxLayout;
        line->setSpacing(8);
        m_icon = new QLabel(IconFont::glyph(QStringLiteral("circle-alert")), this);
        m_icon->setFont(IconFont::font(14));
        m_icon->setAlignment(Qt::AlignTop);
        line->addWidget(m_icon, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(4);
        m_title = new QLabel(QStringLiteral("This copy of Brisko can't sign you in"), this);
        m_title->setWordWrap(true);
        texts->addWidget(m_title);
        m_text = new QLabel(this);
        m_text->setWordWrap(true);
        m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        texts->addWidget(m_text);
        m_download = new BriskoButton(this, QStringLiteral("Download the latest version"), ButtonVariant::Secondary);
        m_download->setIconName(QStringLiteral("download"));
        connect(m_download, &QAbstractButton::clicked, this, [] { safe_url::launch(accounts_links::downloadPage()); });
        texts->addWidget(m_download, 0, Qt::AlignLeft);
        line->addLayout(texts, 1);
        column->addLayout(line);
    }

    // Called at each refresh(), so it must set everything both ways: a card shown earlier has to
    // turn back into a plain line. Fonts and colours are also read from the theme here, which is
    // how a theme change reaches this widget. The name hides QWidget::show(), so visibility is
    // controlled through the text: an empty error hides the notice even when keychainProblem is
    // true.
    void show(const QString &error, bool keychainProblem)
    {
        // Kept for paintEvent(), which draws the box only in this form.
        m_card = keychainProblem;
        m_text->setText(error);
        m_title->setVisible(keychainProblem);
        m_download->setVisible(keychainProblem);
        // These are the layout's margins, the padding inside the card. They are separate from the
        // widget's own contents margins, which the screen sets to leave room above and below the
        // notice.
        layout()->setContentsMargins(keychainProblem ? QMargins(12, 12, 12, 12) : QMargins());
        const Theme &theme = AppTheme::of(this);
        const bool dark = theme.isDark();
        m_title->setFont(BriskoType::sans(700, 13).font());
        setTextColor(m_title, dark ? QColor(0xEC, 0xEB, 0xE8) : QColor(0xB0, 0x2A, 0x38));
        m_text->setFont(theme.text.bodySmall.font());
        setTextColor(m_text, keychainProblem ? theme.scheme.onSurfaceVariant : theme.scheme.error);
        setTextColor(m_icon, keychainProblem ? QColor(0xDC, 0x35, 0x46) : theme.scheme.error);
        setVisible(!error.isEmpty());
        // Going between line and card can leave the size unchanged, so a repaint is asked for
        // explicitly.
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_card)
            return;
        const bool dark = AppTheme::of(this).isDark();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(dark ? QColor(0x31, 0x31, 0x2E) : QColor(0xF5, 0xC6, 0xCB), 1));
        p.setBrush(dark ? QColor(0x24, 0x24, 0x22) : QColor(0xFD, 0xEC, 0xEE));
        // contentsRect() leaves out the widget's own margins, so the 6 pixels above and below stay
        // unpainted. The half-pixel inset puts the one-pixel pen on whole pixels: a widget of 372
        // by 80 has contents of 372 by 68 from y 6, and the outline runs from (0.5, 6.5) with a
        // size of 371 by 67.
        p.drawRoundedRect(QRectF(contentsRect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }

private:
    bool m_card = false;
    QLabel *m_icon = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_text = nullptr;
    BriskoButton *m_download = nullptr;
};

// The controller's notice (a sent reset link) in a quiet box.
class Notice : public QWidget {
public:
    explicit Notice(QWidget *parent) : QWidget(parent)
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 10, 12, 10);
        row->setSpacing(10);
        m_icon = new QLabel(IconFont::glyph(QStringLiteral("mail-check")), this);
        m_icon->setFont(IconFont::font(16));
        row->addWidget(m_icon, 0, Qt::AlignTop);
        m_text = new QLabel(this);
        m_text->setWordWrap(true);
        row->addWidget(m_text, 1);
    }
    // Like the error's show(), it runs at each refresh(), takes its colours from the current theme
    // and hides the box when the text is empty.
    void show(const QString &notice)
    {
        const Theme &theme = AppTheme::of(this);
        m_text->setText(notice);
        m_text->setFont(theme.text.bodySmall.font());
        setTextColor(m_text, theme.scheme.onSurface);
        setTextColor(m_icon, theme.scheme.primary);
        setVisible(!notice.isEmpty());
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const Theme &theme = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(theme.scheme.outlineVariant, 1));
        p.setBrush(theme.scheme.surfaceContainerLow);
        p.drawRoundedRect(QRectF(contentsRect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }

private:
    QLabel *m_icon = nullptr;
    QLabel *m_text = nullptr;
};

// The dark panel beside the form in wide windows.
class HeroPanel : public QWidget {
public:
    explicit HeroPanel(QWidget *parent) : QWidget(parent)
    {
        // The screen shows the panel from a width of 900, which leaves 500 for the form's side.
        // The form needs 372 plus 32 on either side, 436 in all, so a wider panel or form has to
        // be weighed against that threshold.
        setFixedWidth(400);
        auto *column = new QVBoxLayout(this);
        // The top margin of 64 keeps the lockup below the 40-pixel strip that mousePressEvent()
        // uses for moving the window.
        column->setContentsMargins(40, 40 + 24, 40, 32);
        column->setSpacing(0);
        column->addWidget(new BrandLockup(34, true, true, this), 0, Qt::AlignLeft);
        // This stretch and the equal one before the footer share the spare height, which centres
        // the headline and points between lockup and footer.
        column->addStretch(1);

        auto *headline = new QLabel(QStringLiteral("Your AI marketing\nagent workspace."), this);
        headline->setFont(BriskoType::sans(800, 30, {.height = 1.15, .letterSpacing = -0.9}).font());
        setTextColor(headline, Qt::white);
        column->addWidget(headline);
        column->addSpacing(28);

        // The strings are read with fromLatin1(), one byte per character, so these entries must
        // stay plain ASCII. A typographic dash or quote here would come out as several wrong
        // characters.
        const struct { const char *icon, *title, *text; } points[] = {
            {"layers", "Every channel in one place", "Meta, Google, TikTok, Pinterest, LinkedIn and Shopify."},
            {"sparkles", "An agent that does the work", "It drafts the campaign; you approve before anything goes live."},
            {"chart-line", "Reporting that explains itself", "Spend, ROAS and deltas, with the reasoning attached."},
        };
        for (const auto &point : points) {
            auto *row = new QHBoxLayout;
            row->setSpacing(12);
            auto *tile = new QLabel(IconFont::glyph(QString::fromLatin1(point.icon)), this);
            tile->setFont(IconFont::font(14));
            tile->setFixedSize(26, 26);
            tile->setAlignment(Qt::AlignCenter);
            tile->setStyleSheet(QStringLiteral("background: #4276F7; color: white; border-radius: 8px;"));
            row->addWidget(tile, 0, Qt::AlignTop);
            auto *texts = new QVBoxLayout;
            texts->setSpacing(2);
            auto *title = new QLabel(QString::fromLatin1(point.title), this);
            title->setFont(BriskoType::sans(700, 14).font());
            setTextColor(title, Qt::white);
            auto *text = new QLabel(QString::fromLatin1(point.text), this);
            text->setWordWrap(true);
            text->setFont(BriskoType::sans(400, 13, {.height = 1.45}).font());
            setTextColor(text, QColor(0xA2, 0xA1, 0x9C));
            texts->addWidget(title);
            texts->addWidget(text);
            row->addLayout(texts, 1);
            column->addLayout(row);
            column->addSpacing(18);
        }
        column->addStretch(1);
        const QString host = accounts_links::downloadPage().host();
        auto *footer = new QLabel((QStringLiteral("Brisko · ") + host).toUpper(), this);
        footer->setFont(BriskoType::eyebrow(Brightness::Dark).font());
        setTextColor(footer, QColor(0x7A, 0x79, 0x75));
        column->addWidget(footer);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient fill(0, 0, width(), height());
        fill.setColorAt(0, QColor(0x1A, 0x1A, 0x19));
        fill.setColorAt(1, QColor(0x13, 0x13, 0x13));
        p.fillRect(rect(), fill);
        // A soft blue glow, partly beyond the top-left corner.
        const QPointF centre(60, 40);
        // The radius of 190 around (60, 40) reaches 130 pixels beyond the left edge and 150 above
        // the top, where the widget clips it. The alpha falls from 77 to 0 exactly at the
        // ellipse's rim, so no edge is visible.
        QRadialGradient glow(centre, 190);
        glow.setColorAt(0, QColor(0x42, 0x76, 0xF7, 77));
        glow.setColorAt(1, QColor(0x42, 0x76, 0xF7, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawEllipse(centre, 190, 190);
        // A one-pixel line on the panel's right edge, drawn last so that the gradient and the glow
        // don't cover it.
        p.fillRect(QRect(width() - 1, 0, 1, height()), QColor(0x31, 0x31, 0x2E));
    }
    // The move is handed to the window system, which needs the top-level window's QWindow.
    // windowHandle() is null as long as the window has no native counterpart, hence the test
    // before the call.
    void mousePressEvent(QMouseEvent *event) override
    {
        // The top strip moves the window.
        if (event->button() == Qt::LeftButton && event->position().y() < 40 && window()->windowHandle())
            window()->windowHandle()->startSystemMove();
    }
};

} // namespace login_screen_detail

using namespace login_screen_detail;

namespace {

LinkText *makeLinkText(QWidget *parent)
{
    return new LinkText([](const Theme &t) { return t.text.bodySmall.withColor(t.scheme.onSurfaceVariant); }, parent);
}

// A field of the form: label, leading icon, one line, validation message under the box.
BriskoTextField *makeField(const QString &label, const QString &icon, QWidget *parent, QWidget *suffix = nullptr)
{
    // A suffix also means hidden text: the only field given one is the password, whose suffix is
    // the reveal button. Giving another field a suffix would obscure its text too, unless this
    // rule is changed.
    auto *field = new BriskoTextField({.label = label, .obscureText = suffix != nullptr, .prefixIcon = icon, .suffix = suffix},
                                      parent);
    field->lineEdit()->setAccessibleName(label);
    return field;
}

} // namespace

// Rows for all three modes are created here once and kept for the screen's life, so text typed in
// one mode is still there after a switch. Signals are connected as parts are made, but the first
// refresh() has to wait until every row exists.
LoginScreen::LoginScreen(AuthController &auth, AuthMode mode, QWidget *parent)
    : QWidget(parent)
    , m_auth(auth)
    , m_mode(mode)
{
    auto *band = new QHBoxLayout(this);
    band->setContentsMargins(0, 0, 0, 0);
    band->setSpacing(0);
    m_hero = new HeroPanel(this);
    band->addWidget(m_hero);

    auto *right = new QVBoxLayout;
    right->setSpacing(0);
    right->addWidget(sign_in_chrome::titleBar({}, this));
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff); // the column fits the narrowest window
    auto *page = new QWidget(scroll);
    page->setObjectName(QStringLiteral("login-page"));
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(32, 32, 32, 32);
    m_form = new QWidget(page);
    m_form->setFixedWidth(372);
    // Centred by stretches rather than by alignment, so the column is asked for its height at
    // its own width and its wrapped texts get every line. Vertically the room above is set by
    // placeForm(): messages appearing grow the form downwards instead of recentring it.
    auto *centred = new QHBoxLayout;
    centred->addStretch(1);
    centred->addWidget(m_form);
    centred->addStretch(1);
    m_scroll = scroll;
    // The spacer starts at zero and is resized by placeForm(). The page layout owns it once it is
    // added, so m_above is only a borrowed pointer. With its fixed height, the stretch below the
    // form takes all the remaining room.
    m_above = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    pageLayout->addItem(m_above);
    pageLayout->addLayout(centred);
    pageLayout->addStretch(1);
    scroll->setWidget(page);
    right->addWidget(scroll, 1);
    band->addLayout(right, 1);

    auto *column = new QVBoxLayout(m_form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_lockup = new QWidget(m_form);
    auto *lockupRow = new QVBoxLayout(m_lockup);
    lockupRow->setContentsMargins(0, 0, 0, 32);
    lockupRow->addWidget(new BrandLockup(30, false, false, m_lockup), 0, Qt::AlignHCenter);
    column->addWidget(m_lockup);

    // Each row keeps the space below it as its own bottom margin, so a row that is absent in a
    // mode takes its space away with it.
    const auto add = [column](QWidget *row, int below, Qt::Alignment alignment = {}) {
        row->setContentsMargins(0, 0, 0, below);
        column->addWidget(row, 0, alignment);
    };
    // For a widget whose space below is kept by a holder around it. The holder's layout takes the
    // content over as its child, so hiding the content alone would leave the gap. That suits the
    // title and subtitle, which refresh() shows in every mode.
    const auto spaced = [](QWidget *content, int below) {
        auto *holder = new QWidget(content->parentWidget());
        auto *layout = new QVBoxLayout(holder);
        layout->setContentsMargins(0, 0, 0, below);
        layout->addWidget(content);
        return holder;
    };

    m_title = new DsText(QString(), [](const Theme &t) { return t.text.headlineSmall.withColor(t.scheme.onSurface); }, m_form);
    m_title->setMaxLines(2);
    column->addWidget(spaced(m_title, 6));
    m_subtitle = new DsText(QString(), [](const Theme &t) { return t.text.bodyMedium.withColor(t.scheme.onSurfaceVariant); },
                            m_form);
    m_subtitle->setMaxLines(3);
    column->addWidget(spaced(m_subtitle, 24));

    // Made ahead of the fields because makeField() takes it as the password's suffix. The click
    // handler uses m_password, which is set by the time a click can arrive.
    m_reveal = new DsIconButton(QStringLiteral("eye"), 16, QStringLiteral("Show password"));
    m_reveal->setObjectName(QStringLiteral("reveal-password"));
    m_reveal->setBoxSize(QSize(32, 20));
    connect(m_reveal, &QAbstractButton::clicked, this, [this] { setPasswordHidden(!m_passwordHidden); });
    m_name = makeField(QStringLiteral("Full name"), QStringLiteral("user"), m_form);
    m_email = makeField(QStringLiteral("Email"), QStringLiteral("mail"), m_form);
    m_password = makeField(QStringLiteral("Password"), QStringLiteral("lock"), m_form, m_reveal);
    text_limits::limit(m_name->editor(), cloud::limits::kMaxDisplayName);
    text_limits::limit(m_email->editor(), cloud::limits::kMaxEmail);
    text_limits::limit(m_password->editor(), cloud::limits::kMaxPassword);
    for (BriskoTextField *field : {m_name, m_email, m_password})
        add(field, 14);
    // These are hints for input methods such as on-screen keyboards; they don't check the text.
    // That is left to validate().
    m_email->lineEdit()->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    // Enter walks down the form: name to email, email to password, password to submit(). In forgot
    // mode the password is hidden, so email is the last field and submits by itself.
    connect(m_name->lineEdit(), &QLineEdit::returnPressed, this, [this] { m_email->lineEdit()->setFocus(); });
    connect(m_email->lineEdit(), &QLineEdit::returnPressed, this, [this] {
        if (m_mode == AuthMode::forgot)
            submit();
        else
            m_password->lineEdit()->setFocus();
    });
    connect(m_password->lineEdit(), &QLineEdit::returnPressed, this, &LoginScreen::submit);

    m_forgotLink = makeLinkText(m_form);
    m_forgotLink->setObjectName(QStringLiteral("forgot-password"));
    m_forgotLink->setParts({{.text = QStringLiteral("Forgot password?"), .link = QStringLiteral("forgot")}});
    // Uses switchTo() rather than setMode(), so listeners hear of the choice and a running request
    // blocks it.
    connect(m_forgotLink, &LinkText::linkActivated, this, [this] { switchTo(AuthMode::forgot); });
    add(m_forgotLink, 4, Qt::AlignRight);

    m_signUpExtras = new QWidget(m_form);
    auto *extras = new QVBoxLayout(m_signUpExtras);
    extras->setContentsMargins(0, 0, 0, 0);
    extras->setSpacing(12);
    // The number is only wording here. The check itself is made by login_validation::password(),
    // and the two have to agree.
    auto *caption = new DsText(QStringLiteral("At least 6 characters."), [](const Theme &t) {
        return briskoFieldCaptionStyle(t).withColor(t.colors.faintText);
    }, m_signUpExtras);
    caption->setObjectName(QStringLiteral("password-caption"));
    extras->addWidget(caption);
    auto *consentRow = new QHBoxLayout;
    consentRow->setSpacing(8);
    // The box carries no text of its own: the wording with its links stands beside it, and the
    // accessible name repeats it for screen readers. Its state isn't part of validate();
    // runSubmit() passes it to registerAccount().
    m_consent = new QCheckBox(m_signUpExtras);
    // The box is drawn by the application's style in the kit's look; it keeps the size that
    // look asks for (with room for its focus ring).
    m_consent->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_consent->setCursor(Qt::PointingHandCursor);
    m_consent->setAccessibleName(QStringLiteral("I agree to the Terms of Service and Privacy Policy"));
    consentRow->addWidget(m_consent, 0, Qt::AlignTop);
    m_consentText = makeLinkText(m_signUpExtras);
    m_consentText->setObjectName(QStringLiteral("consent-text"));
    m_consentText->setParts({{.text = QStringLiteral("I agree to the ")},
                             {.text = QStringLiteral("Terms of Service"), .link = QStringLiteral("terms")},
                             {.text = QStringLiteral(" and ")},
                             {.text = QStringLiteral("Privacy Policy"), .link = QStringLiteral("privacy")},
                             {.text = QStringLiteral(" (v") + currentLegalVersion() + QStringLiteral(").")}});
    // Two link names are in use, "terms" and "privacy". A name other than "privacy" opens the
    // terms, so a further link in this text needs a case of its own.
    connect(m_consentText, &LinkText::linkActivated, this, [this](const QString &which) {
        LegalDocumentScreen::open(this, which == QLatin1String("privacy") ? LegalDocumentKind::Privacy
                                                                          : LegalDocumentKind::Terms);
    });
    consentRow->addWidget(m_consentText, 1);
    extras->addLayout(consentRow);
    add(m_signUpExtras, 4);

    m_error = new ErrorNotice(m_form);
    // Set on the widget, not on its layout, because show() rewrites the layout's margins whenever
    // it runs.
    m_error->setContentsMargins(0, 6, 0, 6);
    column->addWidget(m_error);
    m_notice = new Notice(m_form);
    m_notice->setContentsMargins(0, 6, 0, 6);
    column->addWidget(m_notice);
    column->addSpacing(16);

    m_submit = new BriskoButton(m_form);
    m_submit->setMinimumHeight(40);
    m_submit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_submit, &QAbstractButton::clicked, this, &LoginScreen::submit);
    m_submitSpinner = sign_in_chrome::buttonSpinner(m_submit);
    column->addWidget(m_submit);
    column->addSpacing(20);

    // Prompt and link in one text, so both sit on one baseline.
    m_footer = makeLinkText(m_form);
    m_footer->setObjectName(QStringLiteral("footer"));
    m_footer->setAlignment(Qt::AlignHCenter);
    // The target is worked out at the click, from the mode then current: sign-in leads to sign-up,
    // while sign-up and forgot both lead to sign-in. The link's own name isn't looked at.
    connect(m_footer, &LinkText::linkActivated, this,
            [this] { switchTo(m_mode == AuthMode::signIn ? AuthMode::signUp : AuthMode::signIn); });
    column->addWidget(m_footer);

    connect(&m_auth, &AuthController::changed, this, &LoginScreen::refresh);
    connect(&ActiveTheme::instance(), &ActiveTheme::changed, this, &LoginScreen::applyTheme);
    // From here on every part exists, which these calls rely on: applyTheme() runs refresh(), and
    // that touches the notices, the spinner and the footer. The event filters follow later for the
    // same reason, since placeForm() reads the notices too.
    setPasswordHidden(true);
    applyTheme();
    m_hero->setVisible(width() >= 900);
    m_lockup->setVisible(width() < 900);
    m_form->installEventFilter(this);
    m_scroll->viewport()->installEventFilter(this);
    // Tab follows the form as it reads, whatever order its parts were made in (the eye inside
    // the password field was made before the fields).
    page_focus::chainInReadingOrder(this);
    page_focus::keepReadingOrder(this);
}

LoginScreen::~LoginScreen() = default;

QLineEdit *LoginScreen::nameInput() const { return m_name->lineEdit(); }
QLineEdit *LoginScreen::emailInput() const { return m_email->lineEdit(); }
QLineEdit *LoginScreen::passwordInput() const { return m_password->lineEdit(); }
QWidget *LoginScreen::heroPanel() const { return m_hero; }

// Reads the messages back from the fields, in form order, instead of validating again. The list is
// empty before the first failed submit and after clearValidation(). placeForm() uses it to tell
// whether field errors take up height.
QStringList LoginScreen::validationMessages() const
{
    QStringList messages;
    for (const BriskoTextField *field : {m_name, m_email, m_password}) {
        if (const auto message = field->errorText())
            messages << *message;
    }
    return messages;
}

void LoginScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The form takes the keyboard as it shows, in its first field, unless it has it already.
    QMetaObject::invokeMethod(this, [this] {
        // Runs from the event queue, after the show event is done, so the state is checked afresh:
        // the screen may have been hidden again. With no focus widget at all,
        // isAncestorOf(nullptr) is false and the field takes the focus. The call is dropped if the
        // screen is destroyed first.
        if (isVisible() && !isAncestorOf(QApplication::focusWidget()))
            firstField()->setFocus(Qt::OtherFocusReason);
    }, Qt::QueuedConnection);
}

// Must name a field that is visible in the current mode: name exists only in sign-up, email in all
// three.
QLineEdit *LoginScreen::firstField() const
{
    return (m_mode == AuthMode::signUp ? m_name : m_email)->lineEdit();
}

void LoginScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The same limit as in the constructor. Panel and lockup are always switched as opposites, so
    // the brand appears once at any width: at 899 in the form, at 900 in the panel.
    const bool wide = width() >= 900;
    m_hero->setVisible(wide);
    m_lockup->setVisible(!wide);
}

// Two events can change the resting place: the form's layout being asked to redo itself, as when a
// row or message appears, and the viewport changing size. Both are only observed here and still go
// on to the watched widget.
bool LoginScreen::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == m_form && event->type() == QEvent::LayoutRequest)
        || (watched == m_scroll->viewport() && event->type() == QEvent::Resize))
        placeForm();
    return QWidget::eventFilter(watched, event);
}

// For example, a viewport 800 high less margins of 32 and 32 gives a room of 736. A resting height
// of 500 then puts the form at (736 - 500) / 2 = 118. An error line adding 40 makes the form 540
// high, but the resting height stays 500 and so does the 118.
void LoginScreen::placeForm()
{
    // The form rests where its height without messages (field errors, the error or notice
    // line) centres it; a message then grows it downwards and nothing above it moves, so a
    // box or link does not jump away from under the pointer as the message appears.
    const bool messages = !validationMessages().isEmpty() || m_error->isVisibleTo(m_form) || m_notice->isVisibleTo(m_form);
    // Measured again whenever no message is showing. With a message up, the old height is kept
    // unless there is none yet or it belongs to another mode; in those cases the message is
    // counted in, as a height for the wrong form would be further off.
    if (!messages || m_restingHeight == 0 || m_restingMode != m_mode) {
        m_restingMode = m_mode;
        // Before the first layout the width may not be usable, and the minimum, fixed at 372,
        // stands in. The width matters because wrapped texts make the height depend on it.
        const int width = m_form->width() > 0 ? m_form->width() : m_form->minimumWidth();
        m_restingHeight = m_form->hasHeightForWidth() ? m_form->heightForWidth(width) : m_form->sizeHint().height();
    }
    const QMargins margins = m_scroll->widget()->layout()->contentsMargins();
    const int room = m_scroll->viewport()->height() - margins.top() - margins.bottom();
    // A form taller than the room gets no space above and the page scrolls; a negative height
    // would make no sense for the spacer.
    const int above = std::max(0, (room - m_restingHeight) / 2);
    // Without this return each layout request of the form would cause another pass of the page's
    // layout for nothing.
    if (m_above->sizeHint().height() == above)
        return;
    m_above->changeSize(0, above, QSizePolicy::Minimum, QSizePolicy::Fixed);
    // A layout doesn't notice that a spacer it already holds has changed size, so it has to be
    // invalidated for the new height to take effect.
    m_scroll->widget()->layout()->invalidate();
}

// The page colour goes into the palette, and a plain QWidget paints it only with
// autoFillBackground on. refresh() follows because the error and notice boxes read their colours
// from the theme in show().
void LoginScreen::applyTheme()
{
    const Theme &theme = AppTheme::of(this);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, theme.colors.pageBackground);
    setPalette(palette);
    setAutoFillBackground(true);
    refresh();
}

// Keeps echo mode, icon and wording in step; m_passwordHidden should change only through here. The
// icon and tooltip name what a click will do, not the present state: the open eye stands beside
// hidden text.
void LoginScreen::setPasswordHidden(bool hidden)
{
    m_passwordHidden = hidden;
    m_password->lineEdit()->setEchoMode(hidden ? QLineEdit::Password : QLineEdit::Normal);
    m_reveal->setIconName(hidden ? QStringLiteral("eye") : QStringLiteral("eye-off"));
    m_reveal->setToolTip(hidden ? QStringLiteral("Show password") : QStringLiteral("Hide password"));
    m_reveal->setAccessibleName(m_reveal->toolTip());
}

// Safe to call repeatedly: it derives the display from the current state and leaves typed text,
// field errors and focus alone. Code that changes m_mode or m_submitting has to call it
// afterwards, or the screen keeps showing the old state.
void LoginScreen::refresh()
{
    const AuthMode mode = m_mode;
    const bool busy = m_auth.busy() || m_submitting;
    QString footerPrompt;
    QString footerLink;
    // Each case sets the button's label even while busy; it is emptied further down. That way the
    // first refresh() after the request brings the right label back without it being stored.
    switch (mode) {
    case AuthMode::signIn:
        m_title->setText(QStringLiteral("Welcome back"));
        m_subtitle->setText(QStringLiteral("Sign in to your Brisko workspace."));
        m_submit->setText(QStringLiteral("Sign in"));
        footerPrompt = QStringLiteral("Don't have an account?");
        footerLink = QStringLiteral("Create one");
        break;
    case AuthMode::signUp:
        m_title->setText(QStringLiteral("Create your account"));
        m_subtitle->setText(QStringLiteral("Set up a workspace and connect your ad accounts."));
        m_submit->setText(QStringLiteral("Create account"));
        footerPrompt = QStringLiteral("Already have an account?");
        footerLink = QStringLiteral("Sign in");
        break;
    case AuthMode::forgot:
        m_title->setText(QStringLiteral("Reset your password"));
        m_subtitle->setText(QStringLiteral("Enter your email and we'll send a link to choose a new password."));
        m_submit->setText(QStringLiteral("Send reset link"));
        footerPrompt = QStringLiteral("Remembered it?");
        footerLink = QStringLiteral("Sign in");
        break;
    }
    m_name->setVisible(mode == AuthMode::signUp);
    m_password->setVisible(mode != AuthMode::forgot);
    m_forgotLink->setVisible(mode == AuthMode::signIn);
    m_signUpExtras->setVisible(mode == AuthMode::signUp);
    // Left as a dynamic property on the line edit, to tell a password being chosen from one being
    // entered.
    m_password->lineEdit()->setProperty("autofill", mode == AuthMode::signUp ? QStringLiteral("newPassword")
                                                                             : QStringLiteral("password"));

    // Links are disabled while busy: drawn in the faint colour and not followed.
    m_forgotLink->setEnabled(!busy);
    // The parts are set anew only when the wording differs, since refresh() runs often. The text
    // compared must be put together exactly as the parts are, or the footer would be rebuilt each
    // time. The no-break spaces keep the link on the line of the prompt's last word.
    if (m_footer->text() != footerPrompt + QStringLiteral("\u00A0\u00A0") + footerLink)
        m_footer->setParts({{.text = footerPrompt + QStringLiteral("\u00A0\u00A0")}, {.text = footerLink, .link = QStringLiteral("switch")}});
    m_footer->setEnabled(!busy);
    m_consent->setEnabled(!busy);

    m_error->show(m_auth.error(), m_auth.keychainProblem());
    m_notice->show(m_auth.notice());

    // While busy the button shows the spinner in place of its label and does nothing.
    m_submitSpinner->setVisible(busy);
    // The button isn't disabled here. A click still reaches submit(), whose first test turns it
    // away.
    m_submit->setProperty("busy", busy);
    if (busy)
        m_submit->setText(QString());
}

// Every field is judged before the result is formed, so three bad fields show three messages at
// once. Fields the mode hides get no message, and so can't block a submit with an error the user
// couldn't see. Setting an empty optional also removes a message left from the previous try.
bool LoginScreen::validate()
{
    const AuthMode mode = m_mode;
    const auto nameMessage = mode == AuthMode::signUp ? login_validation::name(m_name->text()) : std::nullopt;
    const auto emailMessage = login_validation::email(m_email->text());
    const auto passwordMessage =
        mode != AuthMode::forgot ? login_validation::password(m_password->text(), mode) : std::nullopt;
    m_name->setErrorText(nameMessage);
    m_email->setErrorText(emailMessage);
    m_password->setErrorText(passwordMessage);
    return !nameMessage && !emailMessage && !passwordMessage;
}

void LoginScreen::clearValidation()
{
    for (BriskoTextField *field : {m_name, m_email, m_password})
        field->setErrorText(std::nullopt);
}

void LoginScreen::submit()
{
    // One submission at a time: Enter while one runs would sign up twice. After a successful
    // sign-in or sign-up the screen is on its way out; a late Enter must not submit again.
    if (m_submitting || m_auth.busy() || m_signedIn)
        return;
    if (!validate())
        return;
    // Mode and texts are handed over as they are now, so the request doesn't depend on what
    // happens to the form while it runs.
    runSubmit(m_mode, m_name->text(), m_email->text(), m_password->text(), m_consent->isChecked());
}

// The parameters are taken by value because the coroutine outlives the call in submit();
// references to its temporaries would dangle after the first suspension. It runs at once up to
// that point, so m_submitting is set before submit() returns and a second Enter is already
// refused.
QCoro::Task<> LoginScreen::runSubmit(AuthMode mode, QString name, QString email, QString password, bool consent)
{
    QPointer self(this);
    m_submitting = true;
    refresh();
    bool sent = false;
    bool signedIn = false;
    if (mode == AuthMode::forgot)
        sent = co_await m_auth.sendPasswordReset(std::move(email));
    else if (mode == AuthMode::signUp)
        signedIn = co_await m_auth.registerAccount(consent, name, email, password);
    else
        signedIn = co_await m_auth.signIn(email, password);
    // The screen may have been destroyed during the wait, for instance because signing in replaced
    // it. No member may be touched between the co_await and this test.
    if (!self)
        co_return;
    m_submitting = false;
    // Stays false after a failed sign-in and after a reset request, so both can be tried again.
    // Only a success makes submit() refuse from then on.
    m_signedIn = signedIn;
    // A sent link is for choosing a new password, so the one typed earlier is dropped, and going
    // back to sign-in starts with that field empty.
    if (sent)
        m_password->setText(QString());
    refresh();
}

// For the user's own choice of mode, ignored while a request runs so that its result doesn't land
// on another form. The signal goes out after setMode(), so listeners find the screen already in
// the new mode.
void LoginScreen::switchTo(AuthMode mode)
{
    if (m_submitting || m_auth.busy())
        return;
    m_auth.clearNotice();
    // Read before setMode(), which may hide the field or link holding the focus and so move it. If
    // the keyboard was elsewhere, it is left there.
    const bool keyboardHere = isAncestorOf(QApplication::focusWidget());
    setMode(mode);
    emit modeChosen(mode);
    // The other form is a page of its own: the keyboard starts in its first field, as it would
    // on a page just shown, rather than on a link whose text has changed under it.
    if (keyboardHere)
        firstField()->setFocus(Qt::OtherFocusReason);
}

// Changes the mode without a signal and without looking at a running request. The early return
// also ends the round when a listener of modeChosen sets the same mode back. A new mode starts
// with the password hidden and no field errors, but with the texts typed so far.
void LoginScreen::setMode(AuthMode mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    setPasswordHidden(true);
    clearValidation();
    refresh();
}
