#include "src/widgets/ds/text_limits.h"

#include "cloud/value_limits.h"

#include <QAbstractSpinBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

namespace {

constexpr char kLimitProperty[] = "briskoTextLimit";
constexpr char kLimiterName[] = "briskoDocumentLimit";
// QLineEdit's own maximum, which every line has until it is given one.
constexpr int kLineDefault = 32767;

// Cuts a multi-line editor's text back to its limit after an edit: what does not fit is taken
// from the end of the last insertion (where a paste ends), never from the text around it.
class DocumentLimit : public QObject {
public:
    DocumentLimit(QWidget *editor, QTextDocument *document, qsizetype limit)
        : QObject(editor)
        , m_editor(editor)
        , m_document(document)
        , m_limit(limit)
    {
        setObjectName(QLatin1String(kLimiterName));
        connect(document, &QTextDocument::contentsChange, this, [this](int position, int, int added) {
            m_insertEnd = position + added;
        });
    }

    void setLimit(qsizetype limit) { m_limit = limit; }

    void enforce()
    {
        const qsizetype length = m_document->characterCount() - 1; // the last paragraph's end
        const qsizetype excess = length - m_limit;
        if (excess <= 0 || m_cutting)
            return;
        m_cutting = true;
        qsizetype end = qBound<qsizetype>(0, m_insertEnd, length);
        if (end < excess)
            end = length;
        QTextCursor cut(m_document);
        cut.setPosition(int(end - excess));
        cut.setPosition(int(end), QTextCursor::KeepAnchor);
        cut.removeSelectedText();
        if (auto *plain = qobject_cast<QPlainTextEdit *>(m_editor))
            plain->setTextCursor(cut);
        else if (auto *rich = qobject_cast<QTextEdit *>(m_editor))
            rich->setTextCursor(cut);
        m_cutting = false;
    }

private:
    QWidget *m_editor;
    QTextDocument *m_document;
    qsizetype m_limit;
    qsizetype m_insertEnd = -1;
    bool m_cutting = false;
};

template <typename Editor>
void limitDocument(Editor *editor, qsizetype maxLength)
{
    // Found by name: the limiter has no meta-object of its own to be found by.
    auto *limit = static_cast<DocumentLimit *>(editor->template findChild<QObject *>(QLatin1String(kLimiterName), Qt::FindDirectChildrenOnly));
    if (limit) {
        limit->setLimit(maxLength);
    } else {
        limit = new DocumentLimit(editor, editor->document(), maxLength);
        QObject::connect(editor, &Editor::textChanged, limit, &DocumentLimit::enforce);
    }
    limit->enforce();
}

// Gives an editor shown without a limit the default one.
class DefaultLimits : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(watched);
            if (text_limits::limitOf(widget) == 0 && text_limits::takesText(widget)) {
                const auto *line = qobject_cast<QLineEdit *>(widget);
                // A line given a maximum of its own keeps it.
                text_limits::limit(widget, line && line->maxLength() != kLineDefault ? line->maxLength()
                                                                                     : cloud::limits::kMaxUnstoredText);
            }
        }
        return false;
    }
};

} // namespace

namespace text_limits {

void limit(QWidget *editor, qsizetype maxLength)
{
    if (!editor || maxLength <= 0)
        return;
    editor->setProperty(kLimitProperty, qint64(maxLength));
    if (auto *line = qobject_cast<QLineEdit *>(editor))
        line->setMaxLength(int(maxLength));
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(editor))
        limitDocument(plain, maxLength);
    else if (auto *rich = qobject_cast<QTextEdit *>(editor))
        limitDocument(rich, maxLength);
}

void checkedOnSubmit(QWidget *editor, qsizetype maxLength)
{
    if (editor && maxLength > 0)
        editor->setProperty(kLimitProperty, qint64(maxLength));
}

qsizetype limitOf(const QWidget *editor)
{
    return editor ? qsizetype(editor->property(kLimitProperty).toLongLong()) : 0;
}

bool takesText(const QWidget *widget)
{
    if (const auto *line = qobject_cast<const QLineEdit *>(widget))
        return !line->isReadOnly() && !qobject_cast<const QAbstractSpinBox *>(widget->parentWidget());
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(widget))
        return !plain->isReadOnly();
    if (const auto *rich = qobject_cast<const QTextEdit *>(widget))
        return !rich->isReadOnly();
    return false;
}

void install(QCoreApplication *app)
{
    // Held by the application: a later application installs its own.
    static QPointer<QObject> installed;
    if (installed && installed->parent() == app)
        return;
    installed = new DefaultLimits(app);
    app->installEventFilter(installed);
}

} // namespace text_limits
