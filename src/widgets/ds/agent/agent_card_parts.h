#pragma once

#include <QAbstractButton>
#include <QLineEdit>
#include <QWidget>

#include <functional>
#include <optional>

class DsText;
class QHBoxLayout;
class QSpacerItem;
class QVBoxLayout;
struct AgentChatTokens;

// The building blocks every agent card is made of. They hold no state beyond an input's focus
// and call no service: the card that composes them owns all behaviour.

// The card frame: surface, a 1 px border and radius 12 that clips its children, stacked
// top to bottom at the card's width.
class AgentCard : public QWidget {
    Q_OBJECT
public:
    explicit AgentCard(const QList<QWidget *> &children = {}, QWidget *parent = nullptr);
    void addChild(QWidget *child);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *m_layout;
};

struct AgentCardHeaderOptions {
    QString title;
    QString subtitle{};
    std::optional<QString> platform{};  // an ad platform's wire id: its logo leads
    QString icon{};                     // an icon name, when no platform is given
    QString body{};
    QWidget *trailing = nullptr;
    QString tooltip{};
};

// Title row of a card: a 28 px tile with the platform's logo, the icon or the agent glyph, then
// the title (up to three lines), the subtitle and the body, and the trailing view at the top
// right. A line of the column that starts below the trailing view runs on under it, so a narrow
// card keeps its one-line subtitle whole where there is room.
class AgentCardHeader : public QWidget {
    Q_OBJECT
public:
    explicit AgentCardHeader(const AgentCardHeaderOptions &options, QWidget *parent = nullptr);

    // What the tile shows: "platform:<id>", "icon:<name>" or "icon:<the agent glyph>".
    QString leadingMark() const { return m_leading; }
    bool showsSubtitle() const { return m_subtitle != nullptr; }
    bool showsBody() const { return m_body != nullptr; }
    DsText *titleLabel() const { return m_title; }
    DsText *subtitleLabel() const { return m_subtitle; }

    static QString defaultGlyph();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Places the column and the trailing view at `width` (when `apply`); returns the height.
    int place(int width, bool apply) const;

    QString m_leading;
    std::optional<QString> m_platform;
    DsText *m_title = nullptr;
    DsText *m_subtitle = nullptr;
    DsText *m_body = nullptr;
    QWidget *m_trailing = nullptr;
};

// Label column of 110 px and the field beside it.
class AgentFieldRow : public QWidget {
    Q_OBJECT
public:
    AgentFieldRow(const QString &label, QWidget *field, QWidget *parent = nullptr);
};

// Rows 8 apart, inset 14 left and right, 4 on top and 12 below.
class AgentFieldGrid : public QWidget {
    Q_OBJECT
public:
    explicit AgentFieldGrid(const QList<AgentFieldRow *> &rows, QWidget *parent = nullptr);
};

// A band with a divider on top: a note and the actions, in one row when there is room (120 px
// per action, 160 for a note), else the note above a right-aligned wrapping run of actions.
class AgentCardFooter : public QWidget {
    Q_OBJECT
public:
    AgentCardFooter(QWidget *note, const QList<QWidget *> &actions, QWidget *parent = nullptr);

    // Whether a footer of this kind lays out in one row at `width` (the band's full width).
    static bool fitsOneRow(qreal width, int actionCount, bool hasNote);
    bool isOneRow() const { return m_oneRow; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int place(int width, bool apply);

    QWidget *m_note;
    QList<QWidget *> m_actions;
    bool m_oneRow = true;
};

// The filled button of a card (or, with `agentStyle`, the agent accent button); while busy a
// 12 px progress ring and the busy label, and it cannot be pressed.
class AgentInkButton : public QAbstractButton {
    Q_OBJECT
public:
    AgentInkButton(const QString &label, std::function<void()> onPressed, QWidget *parent = nullptr);

    void setOnPressed(std::function<void()> onPressed);
    void setBusy(bool busy, const QString &busyLabel = {});
    bool isBusy() const { return m_busy; }
    void setAgentStyle(bool agent);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString shownLabel() const;
    void refreshEnabled();

    std::function<void()> m_onPressed;
    bool m_busy = false;
    QString m_busyLabel;
    bool m_agent = false;
    bool m_hovered = false;
    qreal m_spin = 0;
};

// A text button with the same size; outlined or plain; without an action it is disabled.
class AgentQuietButton : public QAbstractButton {
    Q_OBJECT
public:
    AgentQuietButton(const QString &label, std::function<void()> onPressed, bool outlined = false,
                     QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_outlined;
};

class AgentChip : public QWidget {
    Q_OBJECT
public:
    AgentChip(const QString &label, bool mono = false, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_label;
    bool m_mono;
};

// A 16 px check box drawn from its flag; the row that holds it toggles it.
class AgentCheck : public QWidget {
    Q_OBJECT
public:
    explicit AgentCheck(bool ticked = false, QWidget *parent = nullptr);
    void setTicked(bool ticked);
    bool isTicked() const { return m_ticked; }
    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_ticked;
    qreal m_t;
    class QVariantAnimation *m_animation;
};

// A warning glyph and wrapping text in the warning colour.
class AgentWarningLine : public QWidget {
    Q_OBJECT
public:
    explicit AgentWarningLine(const QString &text, QWidget *parent = nullptr);
    QString text() const;

private:
    DsText *m_text;
};

// The 28 px frame of a card's inputs: field fill, a primary outline and soft ring while focused.
class AgentFieldFrame : public QWidget {
    Q_OBJECT
public:
    AgentFieldFrame(QWidget *focusSource, int inset, QWidget *parent = nullptr);
    QHBoxLayout *row() const { return m_row; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_focusSource;
    QHBoxLayout *m_row;
    qreal m_focusT = 0;
    class QVariantAnimation *m_animation;
};

// A borderless single-line field at 13 inside a field frame. The text lives in the QLineEdit
// the caller reads (`edit()`).
class AgentTextInput : public QWidget {
    Q_OBJECT
public:
    explicit AgentTextInput(const QString &hint = {}, QWidget *parent = nullptr);
    QLineEdit *edit() const { return m_edit; }

protected:
    void changeEvent(QEvent *event) override;

private:
    QLineEdit *m_edit;
};

// An amount field with an optional currency prefix and a stepper of ±`step`; the arrows clamp
// to 1 … 1,000,000. Typing accepts only digits and ".". A trailing view stands 10 pixels right of
// the field, or under it when the width does not hold both.
class AgentAmountInput : public QWidget {
    Q_OBJECT
public:
    AgentAmountInput(const QString &prefix, double step = 5, QWidget *trailing = nullptr, QWidget *parent = nullptr);
    QLineEdit *edit() const { return m_edit; }
    // The symbol before the amount ("$", "£"; none when empty).
    void setPrefix(const QString &prefix);
    QString prefix() const;
    // One press of an arrow: up adds the step, down subtracts it.
    void bump(int direction);

    // The text after one step from `text` (unparsable text counts as 0).
    static QString bumped(const QString &text, double delta);
    // `text` with every character but digits and "." dropped.
    static QString filtered(const QString &text);

    // Whether the trailing view stands beside the field at `width` (true when there is none).
    bool fitsOneRow(int width) const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void changeEvent(QEvent *event) override;
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();
    QSize fieldSize() const; // the framed field, which is never stretched

    QLineEdit *m_edit;
    DsText *m_symbol = nullptr;
    QSpacerItem *m_symbolGap = nullptr;
    double m_step;
    class AgentStepper *m_stepper;
    QWidget *m_frame;
    QWidget *m_trailing;
};
