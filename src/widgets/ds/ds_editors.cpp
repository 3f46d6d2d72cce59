#include "src/widgets/ds/ds_editors.h"

#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTextBlock>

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
    QObject::connect(editor, &QPlainTextEdit::textChanged, editor, [editor, maxLength, onText] {
        QString value = editor->toPlainText();
        if (maxLength > 0 && value.size() > maxLength) {
            value.truncate(maxLength);
            const QSignalBlocker block(editor);
            editor->setPlainText(value);
            editor->moveCursor(QTextCursor::End);
        }
        if (onText)
            onText(value);
    });
    return editor;
}

} // namespace ds
