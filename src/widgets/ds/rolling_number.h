#pragma once

#include "src/design/text_style.h"

#include <QEasingCurve>
#include <QMap>
#include <QWidget>

#include <optional>

class QVariantAnimation;

// An odometer-style whole number that rolls to each new value; digits roll upwards as the
// number grows and thousands are separated by ",". The first value is shown without a roll.
class RollingNumber : public QWidget {
    Q_OBJECT
public:
    struct Digit {
        int place = 0;       // 0 for the units
        int digit = 0;       // the digit shown
        qreal fraction = 0;  // how far it has rolled towards the next digit (0..1)
        bool operator==(const Digit &) const = default;
    };
    // The digits of a shown value v, most significant first.
    static QList<Digit> digits(qreal v);
    // The text at rest: 1234567 → "1,234,567".
    static QString text(qint64 value);

    RollingNumber(qint64 value, const TextStyle &style, int durationMs = 650,
                  const QEasingCurve &curve = QEasingCurve::OutCubic, QWidget *parent = nullptr);

    void setValue(qint64 value);
    // A new look (the theme changed); the value stays.
    void setStyle(const TextStyle &style);
    const TextStyle &style() const { return m_style; }
    qint64 target() const { return m_target; }
    qreal shown() const { return m_shown; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TextStyle resolvedStyle() const;

    TextStyle m_style;
    qint64 m_target = 0;
    qreal m_shown = 0;
    QVariantAnimation *m_animation;
};

// A line of text whose decimal digits roll to each new value, as on a counter. Every character
// is keyed by its position counted from the end (the last is 1), so the ones digit keeps its
// animation when the text gains or loses leading characters ("9" to "10": the ones roll from 9
// to 0, the new tens digit appears at rest). Other characters are drawn as plain text. Narrower
// than its text, it scales the line down (never up), aligned left.
class RollingText : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRollMs = 280;

    RollingText(const QString &text, const TextStyle &style, QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return m_text; }
    void setStyle(const TextStyle &style);
    const TextStyle &style() const { return m_style; }

    // The line height: the style's size (14 without one) times its height factor (1.15 without).
    qreal lineHeight() const;
    // The digit at a key (position from the end, 1 for the last character): where it stands now
    // (0..9, fractional while rolling) and whether it is rolling; none when no digit stands there.
    struct DigitState {
        int target = 0;
        qreal shown = 0;
        bool rolling = false;
    };
    std::optional<DigitState> digitAt(int key) const;
    // The scale the line is drawn at (below 1 when the widget is narrower than the text).
    qreal drawScale() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(0, sizeHint().height()); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Roll {
        int target = 0;
        qreal shown = 0;
        QVariantAnimation *animation = nullptr;
    };
    TextStyle resolvedStyle() const;
    qreal naturalWidth() const;

    QString m_text;
    TextStyle m_style;
    QMap<int, Roll> m_rolls; // key (position from the end) -> its digit
};

// The application icon drawn size × size in a box with corner radius 0.235 × size; with `glow`
// a soft blue shadow around it.
class BrandMark : public QWidget {
    Q_OBJECT
public:
    explicit BrandMark(int size, bool glow = false, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_size;
    bool m_glow;
};

// The mark and the word "Brisko" beside it; read by accessibility tools as "Brisko".
class BrandLockup : public QWidget {
    Q_OBJECT
public:
    BrandLockup(int size, bool onDark = false, bool glow = false, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TextStyle wordStyle() const;
    int m_size;
    bool m_onDark;
    BrandMark *m_mark;
};
