#pragma once

#include <QPixmap>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>

class ComposerPopover;
template <typename T> class Animated;

// One choice of a BriskoSelect. Values are compared with QVariant equality.
struct BriskoSelectItem {
    QVariant value;
    QString label;
    QString detail;  // short secondary text at the right in mono (an id's short form); empty: none
    QPixmap leading; // a small image before the label (a 13 × 13 platform logo); null: none
};

// The compact drop-down chooser: a 28-high box showing the chosen item that opens a menu of
// items below or above itself. The chosen value comes back only through onChanged; the owner
// then sets the new value. Without onChanged the control is disabled.
//
// Keyboard: Enter, Space or Arrow Down opens the menu; in the menu the arrows move the cursor
// (wrapping), Enter or Space chooses, Escape closes.
class BriskoSelect : public QWidget {
    Q_OBJECT
public:
    using OnChanged = std::function<void(const QVariant &)>;

    explicit BriskoSelect(QWidget *parent = nullptr);
    ~BriskoSelect() override;

    void setItems(const QList<BriskoSelectItem> &items);
    const QList<BriskoSelectItem> &items() const { return m_items; }
    void setValue(const QVariant &value);
    QVariant value() const { return m_value; }
    void setOnChanged(OnChanged onChanged);
    void setPlaceholder(const QString &placeholder);
    QString placeholder() const { return m_placeholder; }
    void setBoxHeight(int height);
    void setMenuMaxHeight(int height);

    // The box's colours as drawn now (mid-change while they animate).
    QColor borderColor() const;
    QColor backgroundColor() const;

    // The index of the first item whose value equals value(), or -1.
    int chosenIndex() const;
    bool isOpen() const;
    // Opens the menu, or closes it when it is open. Does nothing when disabled or empty.
    void toggleMenu();
    // The open menu's keyboard cursor (-1 when closed).
    int menuCursor() const;
    // The open menu widget (null when closed).
    QWidget *menu() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void choose(const QVariant &value);
    void refreshLook(bool animate = true);

    QList<BriskoSelectItem> m_items;
    QVariant m_value;
    OnChanged m_onChanged;
    QString m_placeholder;
    int m_boxHeight = 28;
    int m_menuMaxHeight = 320;
    bool m_hovered = false;
    std::shared_ptr<ComposerPopover> m_popover;
    std::unique_ptr<Animated<QColor>> m_border;
    std::unique_ptr<Animated<QColor>> m_background;
};
