#pragma once

#include "src/widgets/ds/ds_text.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <optional>

// The quiet views the account-side screens (settings, members, create organisation, new
// project) are built from. They draw their parameters in the theme in effect and hold no data.

// Upper-cased mono label (weight 600, letter spacing 1.05) in faint text unless a colour is given.
class DsEyebrow : public DsText {
    Q_OBJECT
public:
    DsEyebrow(const QString &text, qreal size = 10.5, std::optional<QColor> color = std::nullopt, QWidget *parent = nullptr);
};

// A small upper-cased mono chip on the soft fill.
class DsTag : public QWidget {
    Q_OBJECT
public:
    DsTag(const QString &text, qreal size = 10, QWidget *parent = nullptr);
    QString text() const { return m_text.toUpper(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TextStyle style() const;
    QString m_text;
    qreal m_size;
};

// A 6 × 6 dot and an upper-cased mono label, in success unless a colour is given.
class DsStatusDot : public QWidget {
    Q_OBJECT
public:
    DsStatusDot(const QString &label, std::optional<QColor> color = std::nullopt, QWidget *parent = nullptr);
    QString text() const { return m_label.toUpper(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TextStyle style() const;
    QColor color() const;
    QString m_label;
    std::optional<QColor> m_color;
};

// A page title with an optional subtitle and a tag at the top right.
class DsPageHeader : public QWidget {
    Q_OBJECT
public:
    struct Metrics {
        qreal letterSpacing;
        int subtitleGap;
    };
    // Size 24 and above: −0.6 and a gap of 4; below: −0.4 and 6.
    static Metrics metrics(qreal size);

    DsPageHeader(const QString &title, const QString &subtitle = {}, DsTag *tag = nullptr, qreal size = 24,
                 QWidget *parent = nullptr);
};

// Rows stacked in a rounded, hairline-bordered box with a 1 px rule between neighbours.
class DsRowGroup : public QWidget {
    Q_OBJECT
public:
    explicit DsRowGroup(const QList<QWidget *> &rows, std::optional<QColor> background = std::nullopt,
                        QWidget *parent = nullptr);
    // The y of each rule between rows (one fewer than the rows).
    QList<int> ruleOffsets() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<QWidget *> m_rows;
    std::optional<QColor> m_background;
};

// An eyebrow title over a group of rows.
class DsSection : public QWidget {
    Q_OBJECT
public:
    DsSection(const QString &title, const QList<QWidget *> &rows, QWidget *parent = nullptr);
    DsRowGroup *group() const { return m_group; }

private:
    DsRowGroup *m_group;
};

struct DsRowOptions {
    QString label{};          // the 160-wide label column; empty: none
    QString value{};          // shown when there is no title
    QString title{};          // replaces the value
    QString subtitle{};       // under the title
    QWidget *leading = nullptr;
    QWidget *trailing = nullptr;
    bool mono = false;        // the value in mono
};

// One row of a group: at least 52 high, insets 16 and 10.
class DsRow : public QWidget {
    Q_OBJECT
public:
    explicit DsRow(const DsRowOptions &options, QWidget *parent = nullptr);
    // The main part's texts as shown ("" for none).
    QStringList shownTexts() const;

private:
    QList<DsText *> m_main;
};

// A text button for rows: muted, or danger when destructive; disabled without an action.
class DsRowAction : public QAbstractButton {
    Q_OBJECT
public:
    DsRowAction(const QString &label, std::function<void()> action, bool destructive = false, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool m_destructive;
    bool m_hovered = false;
};

// A grid of faint dots behind a child.
class DsDotGrid : public QWidget {
    Q_OBJECT
public:
    // The dot centres along one axis: s/2, s/2 + s, ... while less than the extent.
    static QList<qreal> centres(qreal extent, qreal spacing);

    DsDotGrid(qreal spacing, QWidget *child = nullptr, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_spacing;
};

// A 4-high bar: a soft-fill track and a fill of the value's fraction (clamped to 0..1).
class DsMeter : public QWidget {
    Q_OBJECT
public:
    static qreal fraction(qreal value) { return std::clamp<qreal>(value, 0, 1); }

    explicit DsMeter(qreal value, std::optional<QColor> color = std::nullopt, QWidget *parent = nullptr);
    void setValue(qreal value);
    qreal value() const { return m_value; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_value;
    std::optional<QColor> m_color;
};
