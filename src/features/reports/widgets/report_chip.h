#pragma once

#include <QAbstractButton>

// A text chip of the reports' filters and scope pickers: the theme's chip look, a check mark
// when it is selected in a multi-select group, cut with an ellipsis past `maxWidth`.
class ReportChip : public QAbstractButton {
    Q_OBJECT
public:
    ReportChip(const QString &label, bool selected, bool multi = false, int maxWidth = 260, QWidget *parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool m_selected;
    bool m_multi;
    int m_maxWidth;
    bool m_hovered = false;
};
