/*
 * Builds a bare multi-line editor whose edits pass through a length limit before they reach the
 * caller's callback; the connection lives as long as the editor.
 */
#include "src/widgets/ds/ds_editors.h"

#include "src/widgets/ds/text_limits.h"

#include <QPlainTextEdit>

namespace ds {

QPlainTextEdit *plainEditor(QWidget *parent, const QString &text, const QString &hint, int maxLength,
                            std::function<void(const QString &)> onText)
{
    auto *editor = new QPlainTextEdit(parent);
    editor->setFrameShape(QFrame::NoFrame);
    editor->setPlainText(text);
    editor->setPlaceholderText(hint);
    editor->document()->setDocumentMargin(0);
    editor->viewport()->setAutoFillBackground(false);
    editor->setAutoFillBackground(false);
    editor->setTabChangesFocus(true);
    // The limit cuts first, so that `onText` only ever hears text within it.
    text_limits::limit(editor, maxLength);
    // Connected after the initial text is set, so that text is not reported.
    QObject::connect(editor, &QPlainTextEdit::textChanged, editor, [editor, maxLength, onText] {
        const QString value = editor->toPlainText();
        // A maximum of 0 or less lets all text through; with 10, a text of 11 UTF-16 units is not
        // reported.
        if (onText && (maxLength <= 0 || value.size() <= maxLength))
            onText(value);
    });
    return editor;
}

} // namespace ds
