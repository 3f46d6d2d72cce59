#pragma once

#include "src/features/accounts/models/legal_document.h"
#include "src/widgets/shell/modal_overlay.h"

#include <QCoroTask>
#include <QUrl>

#include <functional>

class BriskoButton;
class QLabel;
class QPlainTextEdit;
struct Theme;

// The Terms of Service or the Privacy Policy in a modal card over the calling window. A click
// on the dimmed area around the card, Escape or "Close" closes it; "Open in browser" opens the
// published page and leaves the card open. The keyboard starts in the text, whose arrows and
// page keys scroll it, and goes back where it was when the card closes.
class LegalDocumentScreen : public ModalOverlay {
    Q_OBJECT
public:
    // Opens a URL; false when nothing on the system can open it.
    using UrlOpener = std::function<bool(const QUrl &)>;

    // `host` is any widget of the window to cover (null: the active window).
    LegalDocumentScreen(LegalDocumentKind kind, QWidget *host);
    ~LegalDocumentScreen() override;

    // Shows the document over `context`'s window and completes when it has been closed.
    static QCoro::Task<> open(QWidget *context, LegalDocumentKind kind);

    LegalDocumentKind kind() const { return m_kind; }
    bool isClosed() const { return !isOpen(); }
    QString title() const;
    QString text() const;
    BriskoButton *openInBrowserButton() const { return m_openInBrowser; }
    BriskoButton *closeButton() const { return m_close; }

    // Replaces the system's URL launcher (tests use this).
    void setUrlOpener(UrlOpener opener) { m_opener = std::move(opener); }

    // Whether a line of the built-in texts is shown as a heading.
    static bool isHeadingLine(const QString &line);

    static constexpr int kContentWidth = 520;
    static constexpr int kContentHeight = 420;

private:
    void openInBrowser();
    void applyTheme();
    void styleHeadings(const Theme &theme);

    LegalDocumentKind m_kind;
    QLabel *m_title = nullptr;
    QPlainTextEdit *m_text = nullptr;
    BriskoButton *m_openInBrowser = nullptr;
    BriskoButton *m_close = nullptr;
    UrlOpener m_opener;
};
