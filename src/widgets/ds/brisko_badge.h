#pragma once

#include <QWidget>

struct Theme;

enum class BriskoBadgeVariant { success, warning, danger, neutral, accent };

// A small status label in mono on a tinted fill ("CONNECTED", "RECONNECT").
class BriskoBadge : public QWidget {
    Q_OBJECT
public:
    struct Colors {
        QColor text;
        QColor fill;
    };
    static Colors colors(const Theme &theme, BriskoBadgeVariant variant);

    BriskoBadge(const QString &label, BriskoBadgeVariant variant, QWidget *parent = nullptr);
    void setLabel(const QString &label);
    void setVariant(BriskoBadgeVariant variant);
    QString label() const { return m_label; }
    BriskoBadgeVariant variant() const { return m_variant; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_label;
    BriskoBadgeVariant m_variant;
};

// A 14 × 14 spinner in the text colour, a gap of 8 and the label: a button's child while it works.
class BriskoButton;

class BriskoBusyLabel : public QWidget {
    Q_OBJECT
public:
    explicit BriskoBusyLabel(const QString &label, QWidget *parent = nullptr);
    // A busy label centred inside `button`, in its text colour (following the theme), hidden: the
    // screen shows it and clears the button's text while the button works. The button keeps the
    // width of its own label.
    static BriskoBusyLabel *inButton(BriskoButton *button, const QString &label);
    void setColor(const QColor &color); // the surrounding text colour; default on surface
    const QString &label() const { return m_label; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_label;
    std::optional<QColor> m_color;
    qreal m_angle = 0;
};
