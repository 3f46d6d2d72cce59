#pragma once

#include <QWidget>

#include <functional>
#include <optional>

class DsText;
class QLineEdit;
class QPlainTextEdit;

struct DsCompactFieldOptions {
    QString hint{};
    bool autofocus = false;
    int maxLines = 1;                     // more than 1: a multi-line input that always shows them
    int maxLength = 0;                    // 0: no limit; never shows a counter
    std::function<void(const QString &)> onSubmitted{};
    std::function<void(const QString &)> onChanged{};
    std::optional<QString> errorText{};
    QString initialText{};
};

// The compact text input of the account forms: page-background fill, radius 7, a hairline
// border that turns accent when focused and danger when showing an error.
class DsCompactField : public QWidget {
    Q_OBJECT
public:
    explicit DsCompactField(const DsCompactFieldOptions &options = {}, QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);
    void setErrorText(const std::optional<QString> &error);
    QWidget *editor() const;
    // The border for the current state.
    QColor borderColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void restyle();

    DsCompactFieldOptions m_options;
    QWidget *m_box;
    QLineEdit *m_line = nullptr;
    QPlainTextEdit *m_plain = nullptr;
    DsText *m_error;
};

// A form line: a label column of `labelWidth`, then the field with an optional hint under it.
class DsFormRow : public QWidget {
    Q_OBJECT
public:
    DsFormRow(const QString &label, QWidget *field, const QString &hint = {}, int labelWidth = 116,
              bool topAligned = false, QWidget *parent = nullptr);
};

struct DsDialogFrameOptions {
    QString title{};
    QWidget *body = nullptr;
    QList<QWidget *> actions{};
    QWidget *footerNote = nullptr;
    std::function<void()> onSubmit{};     // Ctrl+Enter / Cmd+Enter; none while busy
    int width = 520;
    QString titleIcon{};                  // a glyph at 16 in the primary colour before the title
};

// The content of a small modal dialog: a 48-high title bar with a close button, the body, and a
// footer with a note and the actions.
class DsDialogFrame : public QWidget {
    Q_OBJECT
public:
    explicit DsDialogFrame(const DsDialogFrameOptions &options, QWidget *parent = nullptr);

    // Replaces the submit action (pass none while the owner is busy).
    void setOnSubmit(std::function<void()> onSubmit);
    QWidget *closeButton() const { return m_close; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::function<void()> m_onSubmit;
    QWidget *m_close;
    QWidget *m_titleBar;
    QWidget *m_footer;
};
