#pragma once

#include "src/features/studio/models/studio_records.h"
#include "src/features/studio/stage/studio_framing.h"
#include "src/features/studio/widgets/studio_palette.h"

#include <QCoroTask>
#include <QDialog>
#include <QPointer>

#include <functional>
#include <optional>

class StudioInkButton;
class StudioOutlineButton;
class StudioOutputArt;

// Chooses what part of a generated image stays in view when it is cut to another ratio: the
// image in a frame of the target ratio, dragged to move the focus, then saved for every
// placement of that ratio. The save function stores the framing (a focus, or a reset to the
// smart crop) and answers the new cut; the dialog closes with it. While saving, dragging and
// every button are off; a failure returns to editing with a sentence (the detail goes to the
// log). Closed meanwhile, the dialog drops the result.
class StudioReframeDialog : public QDialog {
    Q_OBJECT
public:
    using SaveFunction = std::function<QCoro::Task<StudioPrepared>(std::optional<StudioFocus> focus, bool reset)>;

    struct Options {
        StudioJobOutput output;
        StudioRatio ratio = StudioRatio::vertical;
        StudioFocus focus{};  // the cut's stored focus, or the centre
        bool framed = false;  // the cut uses a focus chosen by hand
        SaveFunction onSave;
        StudioNoticeHost notice{};
    };

    explicit StudioReframeDialog(Options options, QWidget *parent = nullptr);
    ~StudioReframeDialog() override;

    // Shows the dialog over `parent` and waits: the new cut, or none when it was cancelled or
    // went away.
    static QCoro::Task<std::optional<StudioPrepared>> ask(QWidget *parent, Options options);

    const std::optional<StudioPrepared> &prepared() const { return m_result; }
    StudioFocus focus() const { return m_focus; }
    bool saving() const { return m_saving; }
    StudioFraming framing() const;
    QString title() const;

    StudioReframeSurface *surface() const { return m_surface; }
    StudioOutlineButton *smartCropButton() const { return m_smartCrop; }
    StudioOutlineButton *cancelButton() const { return m_cancel; }
    StudioInkButton *saveButton() const { return m_save; }

    void save(bool reset = false);
    void done(int result) override;
    // The dimmed window under the dialog while it is open; none without a parent.
    QWidget *scrim() const { return m_scrim; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QCoro::Task<> runSave(bool reset);
    void sync();

    Options m_options;
    StudioFocus m_focus;
    bool m_saving = false;
    std::optional<StudioPrepared> m_result;
    StudioReframeSurface *m_surface;
    StudioOutputArt *m_art;
    StudioOutlineButton *m_smartCrop = nullptr;
    StudioOutlineButton *m_cancel;
    StudioInkButton *m_save;
    QPointer<QWidget> m_scrim;
};
