#include "src/features/accounts/screens/legal_document_screen.h"

#include "src/core/net/safe_url.h"
#include "src/design/brisko_button.h"
#include "src/design/theme/active_theme.h"
#include "src/design/theme/app_theme.h"
#include "src/widgets/ds/item_keys.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

#include <coroutine>

namespace {

// Resumes the waiting coroutine on the event loop once the screen has closed, also when it was
// destroyed with its window (a queued signal awaiter would then never resume).
struct ClosedAwaiter {
    QPointer<LegalDocumentScreen> screen;

    bool await_ready() const noexcept { return !screen || screen->isClosed(); }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        QObject::connect(screen.data(), &LegalDocumentScreen::closed, [waiting] {
            QTimer::singleShot(0, [waiting] { waiting.resume(); });
        });
    }
    void await_resume() const noexcept {}
};

// The dialog's card: the theme's dialog fill inside rounded corners and a hairline border, and
// the kit's focus ring around the text while the keyboard reads it.
class Card : public QWidget {
public:
    using QWidget::QWidget;

    void ringWhileFocused(QWidget *text)
    {
        m_text = text;
        text->installEventFilter(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const Theme &theme = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(theme.colors.divider, 1));
        p.setBrush(theme.dialog.background);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), theme.dialog.radius, theme.dialog.radius);
        if (m_text && m_text->hasFocus())
            item_keys::paintFocusRing(p, QRectF(m_text->geometry()).adjusted(-4, -4, 4, 4), 6, this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_text && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
            update();
        return QWidget::eventFilter(watched, event);
    }

private:
    QPointer<QWidget> m_text;
};

// A section heading of the built-in texts: a line that starts with its number ("3. Who can see it").
bool isHeading(const QString &line)
{
    static const QRegularExpression numbered(QStringLiteral("^\\d+\\. \\S"));
    return numbered.match(line).hasMatch();
}

bool openWithSystem(const QUrl &url)
{
    // Only https pages: a build setting that is anything else is never handed to the system.
    return safe_url::launch(url);
}

} // namespace

LegalDocumentScreen::LegalDocumentScreen(LegalDocumentKind kind, QWidget *host)
    : ModalOverlay(host, QColor(0, 0, 0, 0x8A))
    , m_kind(kind)
    , m_opener(&openWithSystem)
{
    setObjectName(QStringLiteral("legalDocumentScreen"));

    auto *card = new Card(this);
    card->setObjectName(QStringLiteral("legalDocumentCard"));
    setCard(card);

    m_title = new QLabel(legal_document::title(kind), card);

    m_text = new QPlainTextEdit(card);
    m_text->setReadOnly(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_text->setPlainText(legal_document::text(kind));
    m_text->setFixedSize(kContentWidth, kContentHeight);
    m_text->setFrameShape(QFrame::NoFrame);
    card->ringWhileFocused(m_text);

    m_openInBrowser = new BriskoButton(card, QStringLiteral("Open in browser"), ButtonVariant::Ghost);
    m_close = new BriskoButton(card, QStringLiteral("Close"), ButtonVariant::Primary);
    connect(m_openInBrowser, &BriskoButton::clicked, this, &LegalDocumentScreen::openInBrowser);
    connect(m_close, &BriskoButton::clicked, this, &LegalDocumentScreen::dismiss);

    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    actions->addWidget(m_openInBrowser);
    actions->addWidget(m_close);

    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(24, 24, 24, 16);
    cardLayout->setSpacing(16);
    cardLayout->addWidget(m_title);
    cardLayout->addWidget(m_text);
    cardLayout->addLayout(actions);
    card->adjustSize();

    applyTheme();
    connect(&ActiveTheme::instance(), &ActiveTheme::changed, this, &LegalDocumentScreen::applyTheme);
    if (parentWidget())
        setGeometry(parentWidget()->rect());
    else
        setWindowTitle(legal_document::title(kind));
}

LegalDocumentScreen::~LegalDocumentScreen()
{
    // Taken down with its window before it was closed: whoever waits for it still resumes.
    if (isOpen())
        emit closed();
}

QCoro::Task<> LegalDocumentScreen::open(QWidget *context, LegalDocumentKind kind)
{
    auto *screen = new LegalDocumentScreen(kind, context);
    screen->ModalOverlay::open(screen->m_text);
    // A named awaiter: g++ 12 destroys a temporary operand of co_await twice.
    ClosedAwaiter untilClosed{screen};
    co_await untilClosed;
}

QString LegalDocumentScreen::title() const { return m_title->text(); }

QString LegalDocumentScreen::text() const { return m_text->toPlainText(); }

void LegalDocumentScreen::openInBrowser()
{
    // When nothing can open the address there is nothing to say: the card simply stays.
    if (m_opener)
        m_opener(legal_document::webAddress(m_kind));
}

void LegalDocumentScreen::applyTheme()
{
    const Theme &theme = AppTheme::of(this);

    m_title->setFont(theme.dialog.title.font());
    QPalette titlePalette = m_title->palette();
    titlePalette.setColor(QPalette::WindowText, theme.dialog.title.colorOr(theme.scheme.onSurface));
    m_title->setPalette(titlePalette);

    const TextStyle &body = theme.text.bodyMedium;
    m_text->setFont(body.font());
    QPalette textPalette = m_text->palette();
    textPalette.setColor(QPalette::Base, theme.dialog.background);
    textPalette.setColor(QPalette::Text, body.colorOr(theme.scheme.onSurface));
    textPalette.setColor(QPalette::Highlight, ThemeTokens::withOpacity(theme.scheme.primary, 0.25));
    textPalette.setColor(QPalette::HighlightedText, body.colorOr(theme.scheme.onSurface));
    m_text->setPalette(textPalette);
    styleHeadings(theme);
    update();
}

void LegalDocumentScreen::styleHeadings(const Theme &theme)
{
    // The texts stay plain (they are copied as they are); only the look of their lines changes.
    QTextCharFormat heading;
    heading.setFont(theme.text.titleSmall.font());
    heading.setForeground(theme.text.titleSmall.colorOr(theme.scheme.onSurface));
    QTextCharFormat date;
    date.setFont(theme.eyebrow.font());
    date.setForeground(theme.colors.faintText);
    QTextCharFormat body;
    body.setFont(theme.text.bodyMedium.font());
    body.setForeground(theme.text.bodyMedium.colorOr(theme.scheme.onSurface));
    QTextDocument *document = m_text->document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        QTextCursor cursor(block);
        cursor.select(QTextCursor::BlockUnderCursor);
        const QString line = block.text();
        const bool dateLine = block == document->begin();
        cursor.setCharFormat(dateLine ? date : isHeading(line) ? heading : body);
    }
}

bool LegalDocumentScreen::isHeadingLine(const QString &line)
{
    return isHeading(line);
}
