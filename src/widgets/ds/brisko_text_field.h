#pragma once

#include "src/design/text_style.h"
#include "src/widgets/ds/field_styles.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class DsText;
class QLineEdit;
class QPlainTextEdit;
template <typename T> class Animated;

struct BriskoTextFieldOptions {
    QString label{};                        // above the box; empty: none
    QString hint{};                         // placeholder inside the empty box
    QString helperText{};                   // help caption under the box, at most 3 lines
    std::optional<QString> errorText{};     // the error state; replaces the help caption
    QString initialValue{};
    std::function<std::optional<QString>(const QString &)> validator{};
    std::function<void(const QString &)> onChanged{}; // every edit
    std::function<void(const QString &)> onSubmitted{};// Enter in a single-line field
    std::function<void()> onTap{};
    bool autofocus = false;
    bool enabled = true;
    bool obscureText = false; // a password: always one line
    int maxLines = 1;
    int minLines = 0;
    bool grows = false;                     // several lines: as tall as the text, from minLines to maxLines
    int maxLength = 0;                    // 0: no limit; never shows a count by itself
    std::optional<QString> counterText{};   // the counter slot's text; none: nothing drawn
    QString prefixIcon{};                   // an icon name of the icon font; empty: none
    QWidget *suffix = nullptr;            // a trailing view inside the box (show password)
    std::optional<TextStyle> style{};       // the value's text style; replaces the default
};

// The labelled text field: label, a filled box with a 1 px border whose colour follows hover,
// focus, error and enabled state (120 ms), and the help or error caption under it.
class BriskoTextField : public QWidget {
    Q_OBJECT
public:
    explicit BriskoTextField(const BriskoTextFieldOptions &options = {}, QWidget *parent = nullptr);
    ~BriskoTextField() override;

    QString text() const;
    void setText(const QString &text);
    void setErrorText(const std::optional<QString> &error);
    std::optional<QString> errorText() const;
    void setHelperText(const QString &text);
    void setCounterText(const std::optional<QString> &text);
    void setFieldEnabled(bool enabled);
    bool isFieldEnabled() const { return m_options.enabled; }

    // Runs the validator; its message shows as the error until the next validation.
    bool validate();

    // The states the look follows, and the look itself.
    FieldState state() const;
    FieldLook look() const;
    int visibleLines() const;
    // The editing widget (a QLineEdit for one line, else a QPlainTextEdit).
    QWidget *editor() const;
    QLineEdit *lineEdit() const { return m_line; }

signals:
    void textChanged(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    class Box;
    void refresh(bool animate = true);
    void refreshCaptions();
    void fitEditorHeight();

    BriskoTextFieldOptions m_options;
    std::optional<QString> m_validationError;
    DsText *m_label = nullptr;
    Box *m_box = nullptr;
    QLineEdit *m_line = nullptr;
    QPlainTextEdit *m_plain = nullptr;
    DsText *m_caption = nullptr;
    DsText *m_counter = nullptr;
    bool m_hovered = false;
    bool m_focused = false;
};

// A label above any control, in the field label style, 6 above the control.
class BriskoField : public QWidget {
    Q_OBJECT
public:
    BriskoField(const QString &label, QWidget *child, bool enabled = true, QWidget *parent = nullptr);
};
