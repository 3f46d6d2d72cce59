/*
 * Lets the user drag an image inside a frame of the target ratio and saves the chosen focus
 * through a coroutine the caller supplies. m_focus and m_saving are the editing state: a drag, a
 * save starting or a save failing changes one of them and then calls sync(), which pushes both
 * into the art, the surface and the buttons. save() holds the guards and runSave() does the
 * waiting; it stores the result before accepting, because ask() reads it from the dialog once
 * finished has fired. A scrim on the parent's window is made with the dialog and removed in
 * done(), or in the destructor if done() was not reached.
 */
#include "src/features/studio/dialogs/studio_reframe_dialog.h"

#include "src/core/async/signal_or_gone.h"
#include "src/design/theme/app_theme.h"
#include "src/features/studio/services/studio_service.h"
#include "src/features/studio/stage/studio_stage_geometry.h"
#include "src/features/studio/widgets/studio_marks.h"
#include "src/features/studio/widgets/studio_output_art.h"
#include "src/features/studio/widgets/studio_tap.h"
#include "src/features/studio/widgets/studio_video_player.h"
#include "src/widgets/ds/ds_paint.h"

#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace {

const QString kSaveFailed = QStringLiteral("Couldn\u2019t save the framing. Try again in a moment.");
constexpr int kContentWidth = 420;
constexpr int kPreviewHeight = 380;
constexpr qreal kReframeScrimOpacity = 0.54;

// A line of text in a studio style, wrapped to its width.
class StudioText : public QWidget {
public:
    StudioText(QString text, std::function<TextStyle(const StudioPalette &)> style, QWidget *parent)
        : QWidget(parent), m_text(std::move(text)), m_style(std::move(style))
    {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    bool hasHeightForWidth() const override { return true; }
    // Measures the wrapped text in a box 10000 high, so the height is not what limits it, and
    // rounds up so that the last line is not cut. The font and the wrap flag must stay the same as
    // in paintEvent(), or the reserved height no longer fits what is drawn.
    int heightForWidth(int width) const override
    {
        const QFontMetricsF fm(m_style(StudioPalette::of(this)).font());
        return int(std::ceil(fm.boundingRect(QRectF(0, 0, width, 10000), Qt::TextWordWrap, m_text).height()));
    }
    QSize sizeHint() const override { return QSize(kContentWidth, heightForWidth(kContentWidth)); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const TextStyle style = m_style(StudioPalette::of(this));
        p.setFont(style.font());
        p.setPen(style.colorOr(StudioPalette::of(this).ink));
        p.drawText(QRectF(rect()), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, m_text);
    }

private:
    QString m_text;
    std::function<TextStyle(const StudioPalette &)> m_style;
};

// The dialog is a window of its own: while it is open the window under it is dimmed as under
// every other studio dialog, following the window's size and the theme.
class DialogScrim : public QWidget {
public:
    explicit DialogScrim(QWidget *window) : QWidget(window)
    {
        setObjectName(QStringLiteral("studio-reframe-scrim"));
        setGeometry(window->rect());
        window->installEventFilter(this);
        ds::repaintOnThemeChange(this);
        // A child added to a window that is already visible stays hidden until it is shown, and
        // raise() puts it above its siblings.
        show();
        raise();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parentWidget() && event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        // The event is watched, not consumed, so the window still handles its own resize.
        return false;
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), ThemeTokens::withOpacity(AppTheme::of(this).scheme.scrim, kReframeScrimOpacity));
    }
};

// The preview's place: the ratio's aspect, at most 420 by 380, centred.
QSize previewSize(StudioRatio ratio)
{
    // Takes the full width first and falls back to the full height when the result is too tall. An
    // aspect of 2 gives 420 by 210 and stays; an aspect of 1 gives 420 by 420, over the limit, and
    // becomes 380 by 380. Rounding down keeps both sides within the limits.
    const double a = ratioValue(ratio);
    double w = kContentWidth;
    double h = w / a;
    if (h > kPreviewHeight) {
        h = kPreviewHeight;
        w = h * a;
    }
    return QSize(int(std::floor(w)), int(std::floor(h)));
}

} // namespace

StudioReframeDialog::StudioReframeDialog(Options options, QWidget *parent)
    : QDialog(parent)
    , m_options(std::move(options))
    , m_focus(m_options.focus)
{
    setObjectName(QStringLiteral("studio-reframe-dialog"));
    setWindowTitle(title());
    setModal(true);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 22, 24, 20);
    column->setSpacing(12);
    column->addWidget(new StudioText(title(), [](const StudioPalette &p) { return studioSans(700, p.ink, 17); }, this));
    column->addWidget(new StudioText(QStringLiteral("Drag the image to keep what matters in shot. This framing is used everywhere this ")
                                         + aspectLabel(m_options.ratio) + QStringLiteral(" cut goes."),
                                     [](const StudioPalette &p) { return studioSans(400, p.inkSoft, 12.5); }, this));

    m_art = new StudioOutputArt(m_options.output, {.autoplay = false, .controls = false, .alignment = framing().alignment(m_focus)});
    m_surface = new StudioReframeSurface(m_art, {}, this);
    m_surface->setObjectName(QStringLiteral("studio-reframe-surface"));
    m_surface->setFixedSize(previewSize(m_options.ratio));
    column->addWidget(m_surface, 0, Qt::AlignHCenter);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch();
    // With no hand-made framing there is nothing to reset, so the button is not built. m_smartCrop
    // then stays null, and sync() has to test for it.
    if (m_options.framed) {
        m_smartCrop = new StudioOutlineButton({.label = QStringLiteral("Smart crop"), .onTap = [this] { save(true); }, .height = 34, .fontSize = 13},
                                              this);
        m_smartCrop->setObjectName(QStringLiteral("studio-reframe-smart-crop"));
        actions->addWidget(m_smartCrop);
    }
    m_cancel = new StudioOutlineButton({.label = QStringLiteral("Cancel"), .onTap = [this] { reject(); }, .height = 34, .fontSize = 13}, this);
    m_cancel->setObjectName(QStringLiteral("studio-reframe-cancel"));
    actions->addWidget(m_cancel);
    m_save = new StudioInkButton({.label = QStringLiteral("Save framing")}, this);
    m_save->setObjectName(QStringLiteral("studio-reframe-save"));
    actions->addWidget(m_save);
    column->addSpacing(4);
    column->addLayout(actions);
    // The 48 is the column's left and right margins of 24 each, which leaves the content its full
    // 420.
    setFixedWidth(kContentWidth + 48);
    ds::repaintOnThemeChange(this);
    if (parent)
        m_scrim = new DialogScrim(parent->window());
    // The save button was built without a tap handler; this first sync() gives it one.
    sync();
}

StudioReframeDialog::~StudioReframeDialog()
{
    // Harmless after done(): the QPointer has gone null by then, and deleting null does nothing.
    delete m_scrim.data();
}

// Accepting and rejecting both end here, so this one override takes the scrim away for either
// outcome.
void StudioReframeDialog::done(int result)
{
    delete m_scrim.data(); // the window under it is live again at once
    QDialog::done(result);
}

QString StudioReframeDialog::title() const
{
    return QStringLiteral("Reframe for ") + aspectLabel(m_options.ratio);
}

StudioFraming StudioReframeDialog::framing() const
{
    // An output whose size is not known (or not positive) is taken as square.
    return StudioFraming(studio_stage::sourceAspect(m_options.output, StudioRatio::square), ratioValue(m_options.ratio));
}

// Derives the whole look from m_focus and m_saving, so it has to run after any change to either.
// Props are replaced as a whole, which is why even the unchanged ones are passed again.
void StudioReframeDialog::sync()
{
    const bool editing = !m_saving;
    m_art->setProps({.autoplay = false, .controls = false, .alignment = framing().alignment(m_focus)});
    m_surface->setProps({.framing = framing(),
                         .focus = m_focus,
                         .onChanged =
                             [this](StudioFocus next) {
                                 // The surface does not keep the new focus for itself: it reports
                                 // it here, and sync() hands it back together with the matching
                                 // alignment of the art.
                                 m_focus = next;
                                 sync();
                             },
                         .onEnd = {},
                         .enabled = editing});
    if (m_smartCrop) {
        // While saving, the handler is emptied as well as the button disabled, so no tap can start
        // a second action.
        m_smartCrop->setOnTap(editing ? std::function<void()>([this] { save(true); }) : std::function<void()>());
        m_smartCrop->setEnabled(editing);
    }
    m_cancel->setOnTap(editing ? std::function<void()>([this] { reject(); }) : std::function<void()>());
    m_cancel->setEnabled(editing);
    m_save->setProps({.label = m_saving ? QString() : QStringLiteral("Save framing"),
                      .onTap = editing ? std::function<void()>([this] { save(false); }) : std::function<void()>(),
                      .busy = m_saving});
}

// Reached from the buttons and from the Enter key, so the check for a running save sits here and
// not in the callers. Without a save function the dialog simply stays open.
void StudioReframeDialog::save(bool reset)
{
    if (m_saving || !m_options.onSave)
        return;
    runSave(reset);
}

QCoro::Task<> StudioReframeDialog::runSave(bool reset)
{
    // The coroutine can outlive the dialog, so what is needed around the wait is held in its own
    // frame and `self` tells whether members may still be touched.
    QPointer self(this);
    const SaveFunction onSave = m_options.onSave;     // the dialog may be gone when the save ends
    const StudioNoticeHost notice = m_options.notice;
    QPointer<QWidget> anchor = parentWidget();
    // A reset sends no focus along with the flag; otherwise the focus is taken now, as it stood
    // when the save began.
    const std::optional<StudioFocus> focus = reset ? std::nullopt : std::optional<StudioFocus>(m_focus);
    m_saving = true;
    sync();
    std::optional<StudioPrepared> prepared;
    QString failure;
    try {
        prepared = co_await onSave(focus, reset);
    } catch (const StudioServiceException &e) {
        failure = e.message();
    } catch (const std::exception &e) {
        // Whatever else went wrong, the user gets the dialog back and a sentence; the log the detail.
        qWarning().noquote() << "[studio] saving the framing failed:" << e.what();
        failure = kSaveFailed;
    }
    // Visibility is tested too, because a closed dialog can exist for a while before its deferred
    // deletion.
    if (!self || !self->isVisible())
        co_return; // closed meanwhile: the result is dropped
    if (prepared) {
        // Must come before accept(), which fires the signal ask() is waiting for.
        m_result = prepared;
        accept();
        co_return;
    }
    // Editing comes back first, with the dragged focus intact, so the user can try again while the
    // notice shows.
    m_saving = false;
    sync();
    if (notice)
        notice(anchor ? anchor.data() : this, failure, studioNoticeMs);
}

QCoro::Task<std::optional<StudioPrepared>> StudioReframeDialog::ask(QWidget *parent, Options options)
{
    QPointer<StudioReframeDialog> dialog = new StudioReframeDialog(std::move(options), parent);
    // The dialog deletes itself once closed, so ask() holds it through a QPointer and never
    // deletes it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    auto finished = signalOrGone(dialog.data(), &QDialog::finished);
    const std::optional<int> code = co_await finished;
    // No code means the dialog went away without finishing; any code but Accepted means it was
    // cancelled.
    if (!code || *code != QDialog::Accepted || !dialog)
        co_return std::nullopt;
    // Copied out here because the dialog, and its m_result with it, is about to be deleted.
    const std::optional<StudioPrepared> result = dialog->prepared();
    co_return result;
}

void StudioReframeDialog::keyPressEvent(QKeyEvent *event)
{
    // Taken before QDialog sees the key, which would otherwise look for a default button to press.
    // Escape still reaches the base class and closes the dialog even during a save, in which case
    // runSave() drops the result.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        save(false);
        return;
    }
    QDialog::keyPressEvent(event);
}

void StudioReframeDialog::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), StudioPalette::of(this).surface);
}
