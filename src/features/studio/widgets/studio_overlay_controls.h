#pragma once

#include "src/features/studio/widgets/studio_dialog.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

class DsText;
class QLineEdit;
class StudioAnchoredPopover;
class StudioTap;
namespace item_keys { class SegmentCursor; }

// The overlay panel's controls: a drop-down over fixed values, a segmented choice, a slider, a
// colour button and the colour picker it opens. They hold no composer state: each shows what it
// is given and reports the user's choice through its callback.
namespace studio_colours {

// "#" and the red, green and blue channels as six upper-case digits.
QString hexText(quint32 argb);
// The colour a hex field's text gives: trimmed, its first "#" removed, exactly six hex digits,
// made opaque; none otherwise.
std::optional<quint32> parseHex(const QString &text);
// The 24 preset swatches.
const QList<quint32> &presets();
// Brand kit colour texts as swatches: the first "#" removed, read as hex, made opaque; texts
// that do not read are skipped.
QList<quint32> brandSwatches(const QStringList &colours);

} // namespace studio_colours

// A drop-down: a 34 px box showing the current entry (or the hint), a chevron, and the list of
// entries in a popover. Disabled: drawn on `sunken`, does not open.
class StudioMenu : public QWidget {
    Q_OBJECT
public:
    struct Entry {
        QVariant value;
        QString text;
        QString family{};  // the entry's own font family, when it is shown in it
        int weight = 500;
    };
    StudioMenu(QList<Entry> entries, std::function<void(const QVariant &)> onPick, QString hint = {}, QWidget *parent = nullptr);

    void setValue(const QVariant &value);
    void setMenuEnabled(bool enabled);
    bool isMenuEnabled() const { return m_enabled; }
    // The text shown in the box: the current entry's, else the hint, else empty.
    QString shownText() const;
    bool isOpen() const { return m_open; }
    void setOpen(bool open);
    // Picks the entry with that value as a click in the list does.
    void pick(const QVariant &value);
    StudioAnchoredPopover *popover() const { return m_popover; }

private:
    void refresh();
    QList<Entry> m_entries;
    std::function<void(const QVariant &)> m_onPick;
    QString m_hint;
    std::optional<QVariant> m_value;
    bool m_enabled = true;
    bool m_open = false;
    StudioTap *m_box;
    DsText *m_text;
    StudioAnchoredPopover *m_popover;
};

// A segmented choice: a 34 px `sunken` track of equal segments, each an icon or a short label;
// the current one on `surface`. A tap reports the segment's value, also when already selected.
class StudioSegments : public QWidget {
    Q_OBJECT
public:
    struct Segment {
        QVariant value;
        QString icon{};
        QString label{};
    };
    StudioSegments(QList<Segment> segments, std::function<void(const QVariant &)> onPick, QWidget *parent = nullptr);
    void setValue(const QVariant &value);
    QVariant value() const { return m_value; }
    QRectF segmentRect(int index) const;
    QSize sizeHint() const override { return {120, 34}; }
    // The segment under the keyboard's cursor while the row has the keyboard, else -1.
    int keyboardSegment() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    int segmentAt(const QPoint &pos) const;
    QList<Segment> m_segments;
    std::function<void(const QVariant &)> m_onPick;
    QVariant m_value;
    int m_hovered = -1;
    item_keys::SegmentCursor *m_keys = nullptr;
};

// A slider in a 34 px box: a 3 px track and a round thumb; moves in steps between the bounds and
// reports every move. While dragged it may show its value label over the thumb.
class StudioSlider : public QWidget {
    Q_OBJECT
public:
    StudioSlider(double min, double max, int steps, std::function<void(double)> onChanged,
                 std::function<QString(double)> dragLabel = {}, QWidget *parent = nullptr);
    void setValue(double value);
    double value() const { return m_value; }
    bool isDragging() const { return m_dragging; }
    // The value a point of the track gives, snapped to the steps.
    double valueAt(qreal x) const;
    QSize sizeHint() const override { return {120, 34}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QRectF track() const;
    void moveTo(double value);
    double m_min, m_max;
    int m_steps;
    std::function<void(double)> m_onChanged;
    std::function<QString(double)> m_dragLabel;
    double m_value;
    bool m_dragging = false;
};

class StudioColourPicker;

// A colour button: a 34 px box with a circle of the colour and the label; a tap opens the colour
// picker ("<label> colour") and reports the colour it returns.
class StudioColourButton : public QWidget {
    Q_OBJECT
public:
    StudioColourButton(QString label, std::function<void(quint32)> onPicked, QWidget *parent = nullptr);
    void setState(const QString &label, quint32 colour, const QList<quint32> &brand);
    QString label() const { return m_label; }
    quint32 colour() const { return m_colour; }
    // Opens the picker (what a tap does); the picker reports through the button's callback.
    StudioColourPicker *openPicker();

private:
    QString m_label;
    quint32 m_colour = 0xFFFFFFFF;
    QList<quint32> m_brand;
    std::function<void(quint32)> m_onPicked;
    StudioTap *m_tap;
    QWidget *m_circle;
    DsText *m_text;
};

// The colour picker: the brand swatches, 24 presets, a preview and the hex field; "Use colour"
// (only while the hex reads) reports the colour, "Cancel", Escape or a click beside it nothing.
class StudioColourPicker : public StudioDialog {
    Q_OBJECT
public:
    StudioColourPicker(QWidget *anchor, const QString &title, quint32 initial, const QList<quint32> &brand);

    quint32 current() const { return m_current; }
    QLineEdit *hexField() const { return m_hex; }
    std::optional<QString> error() const { return m_error; }
    bool canUse() const { return !m_error; }
    bool hasBrandRow() const { return m_hasBrand; }
    QList<StudioTap *> swatches() const { return m_swatches; }
    // Whether the swatch of that colour is ringed now.
    bool isRinged(quint32 argb) const;
    void pickSwatch(quint32 argb);
    // "Use colour".
    void use();

signals:
    void picked(quint32 argb);

protected:
    // A colour other than the one it opened with, typed or chosen.
    bool holdsEdits() const override;

private:
    void typed(const QString &text);
    void refresh();
    quint32 m_current;
    QLineEdit *m_hex = nullptr;
    std::optional<QString> m_error;
    bool m_hasBrand = false;
    QList<StudioTap *> m_swatches;
    QList<quint32> m_swatchColours;
    QWidget *m_preview = nullptr;
    DsText *m_errorText = nullptr;
    StudioTap *m_use = nullptr;
    QString m_openedWith;
};
