#pragma once

#include <QString>

#include <functional>

class QPlainTextEdit;
class QWidget;

namespace ds {

// A frameless, transparent multi-line editor for the kit's fields: Tab moves focus, and with a
// maximum length it refuses characters beyond it (without a counter). `onText` hears the text
// after every edit, already cut to the maximum.
QPlainTextEdit *plainEditor(QWidget *parent, const QString &text, const QString &hint, int maxLength,
                            std::function<void(const QString &)> onText);

} // namespace ds
