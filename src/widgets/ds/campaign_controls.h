#pragma once

#include <QAbstractButton>
#include <QString>

#include <functional>

// The compact switch of the campaign screens and the settings pages: a 26 × 15 track with an
// 11-pixel knob. It never changes itself: a tap (or Space while focused) calls onChanged with the
// opposite value and the owner sets the new value. Without onChanged it is disabled.
class CampaignToggle : public QAbstractButton {
    Q_OBJECT
public:
    CampaignToggle(bool value, std::function<void(bool)> onChanged, const QString &tooltip = {},
                   QWidget *parent = nullptr);

    bool value() const { return m_value; }
    void setValue(bool value);
    void setOnChanged(std::function<void(bool)> onChanged);
    bool isInteractive() const { return bool(m_onChanged); }

    QSize sizeHint() const override { return {26, 15}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void nextCheckState() override {}

private:
    void refreshState();
    bool m_value;
    std::function<void(bool)> m_onChanged;
};
