#pragma once

#include "src/features/studio/models/studio_enums.h"
#include "src/widgets/ds/ds_animation.h"

#include <QWidget>

class StudioComposerController;
class StudioSpinner;
class StudioTap;

// The pill at the top of a reframeable rendition: "Smart crop · drag to reframe", "Your framing ·
// drag to adjust" with a control back to the smart crop, or "Saving framing…" with a spinner.
class StudioReframeHint : public QWidget {
    Q_OBJECT
public:
    StudioReframeHint(StudioComposerController &controller, QWidget *parent = nullptr);
    void setTarget(qint64 index, StudioRatio ratio);
    QString text() const;
    // The reset control (null unless the rendition is framed by hand and not saving).
    StudioTap *resetButton() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void sync();

    StudioComposerController &m_controller;
    qint64 m_index = 0;
    StudioRatio m_ratio = StudioRatio::square;
    StudioSpinner *m_spinner;
    StudioTap *m_reset;
};

// The completion notice over the lower frames area: "4 variants ready · 5 renditions adapted"
// and "Dismiss". It rises into place as it appears.
class StudioStageToast : public QWidget {
    Q_OBJECT
public:
    explicit StudioStageToast(StudioComposerController &controller, QWidget *parent = nullptr);
    void sync();
    QString text() const;
    StudioTap *dismissButton() const { return m_dismiss; }
    // Plays the entrance (called when it appears).
    void enter();
    qreal entrance() const { return m_entrance.value(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    StudioComposerController &m_controller;
    StudioTap *m_dismiss;
    Animated<qreal> m_entrance{this, 280};
};

// The card that lists the renditions being adapted, one row each: done, current or pending.
class StudioAdaptCard : public QWidget {
    Q_OBJECT
public:
    explicit StudioAdaptCard(StudioComposerController &controller, QWidget *parent = nullptr);
    void sync();
    // "3/5": the adapted count (never above the renditions) over the renditions.
    QString counter() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    StudioComposerController &m_controller;
};
