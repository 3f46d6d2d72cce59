/*
 * Brings images into the studio and edits the brand kit: an upload from disk, pickers that import
 * a picture from earlier runs or from a product catalogue, and a dialog for the logo and colours.
 * Uploads, imports, kit saves and catalogue loads go through StudioAssetCalls, which of() binds to
 * one project. The slow work runs in coroutines that hold guarded pointers, because a dialog or
 * the controller can go away during a wait. The dialogs keep their state in members and redraw
 * from it through refresh() or rebuild(). A picker stores its choice as its result and closes, and
 * runPicker() then hands that result to the caller.
 */
#include "src/features/studio/widgets/studio_asset_dialogs.h"

#include "cloud/value_limits.h"
#include "cloud/work_pools.h"
#include "src/widgets/ds/text_limits.h"

#include "src/core/text/bidi_isolate.h"
#include "src/core/ads/ad_platform.h"
#include "src/core/async/release_on_worker.h"
#include "src/core/async/take_result.h"
#include "src/core/async/signal_or_gone.h"
#include "src/design/platform_visuals.h"
#include "src/design/theme/active_theme.h"
#include "src/features/reports/widgets/report_flow_layout.h"
#include "src/features/studio/composer/studio_composer_controller.h"
#include "src/features/studio/widgets/studio_marks.h"
#include "src/features/studio/widgets/studio_output_art.h"
#include "src/features/studio/widgets/studio_picker_grid.h"
#include "src/features/studio/widgets/studio_tap.h"
#include "src/features/studio/widgets/studio_text.h"
#include "src/features/studio/widgets/studio_video_player.h"
#include "src/widgets/ds/arrival_guard.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/prepared_file_dialog.h"

#include <QCoroFuture>
#include <QDebug>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStandardPaths>
#include <QDir>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace studio_assets {

// Brings a typed colour into one form, or refuses it: " 2f4a3a " becomes "#2F4A3A", while "#abc"
// gives nothing because six digits are required. The single form lets addColour() find duplicates
// by plain comparison.
std::optional<QString> kitColour(const QString &entry)
{
    // Static, so the pattern is built once and not on each keystroke that hexEdited() checks.
    static const QRegularExpression pattern(QStringLiteral("^#?[0-9a-fA-F]{6}$"));
    const QString text = entry.trimmed();
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    QString digits = text;
    if (digits.startsWith(QLatin1Char('#')))
        digits.remove(0, 1);
    return QStringLiteral("#") + digits.toUpper();
}

// Has three outcomes that the caller tells apart: the bytes, nothing when the file is over the
// cap, and an exception when it cannot be opened. A file of exactly the cap passes. A missing file
// has size 0 here, so it gets past the first check and fails at open().
std::optional<QByteArray> readCapped(const QString &path, qint64 cap)
{
    QFile file(path);
    if (QFileInfo(path).size() > cap)
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(file.errorString().toStdString());
    QByteArray bytes = file.read(cap + 1); // a file that grew since is caught here
    if (bytes.size() > cap)
        return std::nullopt;
    return bytes;
}

} // namespace studio_assets

namespace {

// The brand kit's logo box inside its 4 px margin.
constexpr QSize kLogoBox(88, 56);
const QString kTooBig = QStringLiteral("Images up to 7 MB — export a smaller JPEG or PNG.");
// hexEdited() compares the shown error with this constant to know whether it concerns the entry,
// so addColour() must set exactly this text.
const QString kHexRefused = QStringLiteral("Enter a colour as a 6-digit hex code, like #2F4A3A.");

// Gives nothing when the user cancels, when the dialog is destroyed during the wait, or when no
// path comes back. The title is taken by value because the coroutine can outlast the caller's
// string.
QCoro::Task<std::optional<QString>> platformFilePicker(QWidget *parent, QString title)
{
    QPointer<QFileDialog> dialog = prepared_file_dialog::take(parent, title, QString(), QStringLiteral("Images (*.jpg *.jpeg *.png *.webp)"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // Without a pictures folder on disk the dialog starts in the home folder.
    dialog->setDirectory(QDir(pictures).exists() ? pictures : QDir::homePath());
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // open() returns at once, unlike exec(), so the coroutine waits for the finished signal
    // instead of running a nested event loop.
    dialog->open();
    auto finished = signalOrGone(dialog.data(), &QDialog::finished);
    const std::optional<int> result = co_await finished;
    // The dialog is tested as well as its result, since it is read again just below.
    if (!result || *result != QDialog::Accepted || !dialog)
        co_return std::nullopt;
    // value(0) gives an empty string for an empty list, where an index would be out of range.
    const QString path = dialog->selectedFiles().value(0);
    if (path.isEmpty())
        co_return std::nullopt;
    co_return path;
}


// Does nothing without a notice host. Callers often pass the anchor from a QPointer, so it may be
// null after a wait.
void notify(const StudioNoticeHost &notice, QWidget *anchor, const QString &text)
{
    if (notice)
        notice(anchor, text, studioNoticeMs);
}


StudioTap *tabButton(const QString &label, std::function<void()> onTap, QWidget *parent)
{
    auto *text = studioText(label, [](const StudioPalette &p) { return studioSans(600, p.ink, 12.5); });
    text->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *tab = new StudioTap(text, {.onTap = std::move(onTap), .radius = 8, .padding = QMargins(12, 0, 12, 0), .height = 30}, parent);
    // The cast relies on StudioTap using a QVBoxLayout; if that changes, this line has to change
    // with it.
    static_cast<QVBoxLayout *>(tab->layout())->setAlignment(text, Qt::AlignCenter);
    tab->setAccessibleName(label);
    return tab;
}

// The fill and border come from the palette where the tab is shown: a chip built before it
// was placed in a dark dialog, or a theme change, still gets the dark fill.
void markTab(StudioTap *tab, bool selected)
{
    tab->setLook([selected](const StudioPalette &palette) {
        return StudioTap::Look{.base = selected ? std::optional<QColor>(palette.selectedFill) : std::nullopt,
                               .border = selected ? palette.lineActive : palette.lineStrong};
    });
}

// A brand kit chip: the swatch, the hex text and a remove cross.
QWidget *colourChip(const QString &hex, std::function<void()> onRemove, QWidget *parent)
{
    auto *chip = new QWidget(parent);
    auto *row = new QHBoxLayout(chip);
    row->setContentsMargins(6, 4, 4, 4);
    row->setSpacing(6);
    auto *swatch = new QWidget(chip);
    swatch->setFixedSize(20, 20);
    bool ok = false;
    // The first character is dropped and the rest read as hex: "#2F4A3A" gives 0x2F4A3A. Text that
    // does not parse leaves ok false and the swatch black.
    const uint value = hex.mid(1).toUInt(&ok, 16);
    // A plain QWidget paints its palette's window colour only with this switched on.
    swatch->setAutoFillBackground(true);
    QPalette fill = swatch->palette();
    fill.setColor(QPalette::Window, ok ? QColor::fromRgb(value | 0xFF000000u) : QColor(Qt::black));
    swatch->setPalette(fill);
    row->addWidget(swatch);
    row->addWidget(studioText(hex, [](const StudioPalette &p) { return studioMono(p.ink, 12); }, chip));
    auto *remove = new StudioTap(new StudioGlyph(QStringLiteral("x"), 11, [](const StudioPalette &p) { return p.inkSoft; }),
                                 {.onTap = std::move(onRemove), .radius = 8, .padding = QMargins(3, 3, 3, 3),
                                  .tooltip = QStringLiteral("Remove ") + hex},
                                 chip);
    remove->setObjectName(QStringLiteral("studio-kit-remove"));
    remove->setAccessibleName(QStringLiteral("Remove ") + hex);
    row->addWidget(remove);
    chip->setObjectName(QStringLiteral("studio-kit-chip"));
    return chip;
}

// Changes the look alone, so callers also take the tap handler away. The effect is made once and
// kept, with full opacity when the widget is not dimmed. The cast expects that no other kind of
// graphics effect has been set on the widget.
void dim(QWidget *widget, bool off)
{
    if (!widget->graphicsEffect())
        widget->setGraphicsEffect(new QGraphicsOpacityEffect(widget));
    static_cast<QGraphicsOpacityEffect *>(widget->graphicsEffect())->setOpacity(off ? 0.45 : 1.0);
}

} // namespace

// The functions capture the service pointer and copies of the ids, not the backend itself. They
// may outlive the backend reference, but not the service.
StudioAssetCalls StudioAssetCalls::of(const ProjectStudioBackend &backend)
{
    StudioService *service = &backend.service();
    const QString projectId = backend.projectId();
    const QString organisationId = backend.organisationId();
    StudioAssetCalls calls;
    calls.upload = [service, projectId](QByteArray bytes, QString fileName, QString kind) {
        return service->uploadAsset(std::move(bytes), std::move(fileName), std::move(kind), projectId);
    };
    // The order of arguments differs from the service's: the project id goes third there, before
    // source and url. Several of them are strings, so the compiler would not notice a swap.
    calls.import = [service, projectId](QString kind, QString label, QString source, QString url) {
        return service->importAsset(std::move(kind), std::move(label), projectId, std::move(source), std::move(url));
    };
    calls.saveKit = [service, projectId](QStringList colours, std::optional<QString> logo) {
        return service->saveBrandKit(std::move(colours), std::move(logo), projectId);
    };
    calls.shopify = [service, projectId] { return service->shopifyProducts(projectId); };
    calls.watchAssets = [service, projectId, organisationId](StudioService::Handler<QList<StudioAsset>> onData,
                                                             StudioService::ErrorHandler onError) {
        return service->watchAssets(organisationId, projectId, std::move(onData), std::move(onError));
    };
    calls.chooseFile = [](QWidget *parent, QString title) { return platformFilePicker(parent, std::move(title)); };
    return calls;
}

// ---- Upload.

QCoro::Task<std::optional<StudioAsset>> studioUploadImage(QWidget *context, StudioComposerController &controller,
                                                         StudioAssetCalls calls, StudioNoticeHost notice, QString kind)
{
    // Goes through choosing, reading and uploading, and returns an asset only if all three work. A
    // cancelled choice ends quietly, while a failure shows a notice first. The controller came as
    // a reference and may be destroyed during a wait, so it is used only through this guarded
    // pointer.
    QPointer<QWidget> anchor(context);
    QPointer<StudioComposerController> composer(&controller);
    const QString title = kind == QLatin1String("logo") ? QStringLiteral("Choose your logo") : QStringLiteral("Choose an image");
    std::optional<QString> path;
    try {
        auto choosing = calls.chooseFile(context, title);
        path = co_await choosing;
    } catch (const std::exception &failure) {
        notify(notice, anchor, QStringLiteral("Couldn’t open the file picker: ") + QString::fromUtf8(failure.what()));
        co_return std::nullopt;
    }
    if (!path || !composer)
        co_return std::nullopt;
    // Read on a worker: several megabytes from a slow disk would hold the window.
    struct Read {
        // With both fields empty the file was over the cap; failure is set when readCapped()
        // threw. The exception is turned into text on the worker, so the code after the wait can
        // simply test it.
        std::optional<QByteArray> bytes;
        std::optional<std::string> failure;
    };
    // The path is copied into the task, which runs on another thread and must not look into this
    // coroutine's frame.
    QFuture<Read> reading = QtConcurrent::run(&cloud::waitPool(), [file = *path]() -> Read {
        try {
            return {studio_assets::readCapped(file), std::nullopt};
        } catch (const std::exception &failure) {
            return {std::nullopt, std::string(failure.what())};
        }
    });
    Read read = co_await takeResult(std::move(reading));
    std::optional<QByteArray> bytes = std::move(read.bytes);
    // Tested before the bytes, because a failed read leaves them empty too and would otherwise be
    // reported as too big.
    if (read.failure) {
        qWarning().noquote() << "Studio upload: the file did not read:" << QString::fromStdString(*read.failure);
        notify(notice, anchor, QStringLiteral("Couldn’t read that file."));
        co_return std::nullopt;
    }
    if (!composer) {
        if (bytes)
            releaseOnWorker(std::move(*bytes));
        co_return std::nullopt;
    }
    // Nothing was read and nothing failed, which leaves the size as the reason.
    if (!bytes) {
        notify(notice, anchor, kTooBig);
        co_return std::nullopt;
    }
    const QString fileName = QFileInfo(*path).fileName();
    // The name is isolated so that right-to-left characters in it cannot reorder the words around
    // it.
    composer->setBusy(QStringLiteral("Uploading ") + bidi::isolate(fileName) + QStringLiteral("…"));
    std::optional<StudioAsset> asset;
    try {
        auto uploading = calls.upload(std::move(*bytes), fileName, kind);
        asset = co_await uploading;
    } catch (const StudioServiceException &failure) {
        notify(notice, anchor, failure.message());
    } catch (const std::exception &failure) {
        qWarning().noquote() << "Studio upload failed:" << failure.what();
        notify(notice, anchor, QStringLiteral("Couldn’t upload ") + bidi::isolate(fileName) + QStringLiteral("."));
    }
    // Reached after success and after failure alike, so the busy text does not stay behind when an
    // upload fails.
    if (composer)
        composer->setBusy(std::nullopt);
    co_return asset;
}

// ---- Brand kit.

StudioBrandKitDialog::StudioBrandKitDialog(QWidget *anchor, StudioComposerController &controller, StudioAssetCalls calls,
                                           StudioNoticeHost notice)
    : StudioDialog(anchor, QStringLiteral("Brand kit"), 460, std::nullopt)
    , m_controller(controller)
    , m_calls(std::move(calls))
    , m_notice(std::move(notice))
    , m_colours(controller.brandKit().colours)
    , m_logo(controller.brandKit().logo)
{
    // The dialog works on its own copies of the colours and the logo. The controller's kit stays
    // as it was until runSave() succeeds, so Cancel has nothing to undo.
    setObjectName(QStringLiteral("studio-brand-kit"));
    keepTypedText(); // edits are not thrown away without asking
    auto *column = studioColumn(body());
    column->addWidget(studioText(QStringLiteral("Colours steer every run while “Use brand colours” is on. The logo is placed on creatives "
                                                "you save with text, never drawn by the model."),
                                 [](const StudioPalette &p) { return studioSans(400, p.inkSoft, 13, {.height = 1.45}); }, body(), 4));
    column->addSpacing(16);
    column->addWidget(new StudioEyebrow(QStringLiteral("LOGO"), body()));
    column->addSpacing(8);
    auto *logoRow = new QHBoxLayout;
    logoRow->setSpacing(10);
    m_logoBox = new QWidget(body());
    m_logoBox->setFixedSize(96, 64);
    new QVBoxLayout(m_logoBox);
    m_logoBox->layout()->setContentsMargins(4, 4, 4, 4);
    auto *logoFrame = new StudioTap(m_logoBox, {.radius = 8});
    m_logoBox->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    logoFrame->setBorder(StudioPalette::of(anchor).line);
    logoRow->addWidget(logoFrame);
    m_logoButton = new StudioOutlineButton({.label = QStringLiteral("Upload logo"), .icon = QStringLiteral("upload"),
                                            .onTap = [this] { uploadLogo(); }},
                                           body());
    m_logoButton->setObjectName(QStringLiteral("studio-kit-upload"));
    logoRow->addWidget(m_logoButton, 0, Qt::AlignVCenter);
    m_removeLogo = studioTextButton(QStringLiteral("Remove"), [this] {
        m_logo.reset();
        refresh();
    }, body());
    logoRow->addWidget(m_removeLogo, 0, Qt::AlignVCenter);
    logoRow->addStretch(1);
    column->addLayout(logoRow);
    column->addSpacing(6);
    column->addWidget(studioText(QStringLiteral("PNG with a transparent background works best."),
                                 [](const StudioPalette &p) { return studioSans(400, p.muted, 12); }, body()));
    column->addSpacing(16);
    column->addWidget(new StudioEyebrow(QStringLiteral("COLOURS"), body()));
    column->addSpacing(8);
    m_chips = new QWidget(body());
    new ReportFlowLayout(6, false, m_chips);
    column->addWidget(m_chips);
    column->addSpacing(8);
    auto *entry = new QHBoxLayout;
    entry->setSpacing(8);
    m_hex = new QLineEdit;
    text_limits::limit(m_hex, cloud::limits::kMaxColourText);
    m_hex->setFrame(false);
    m_hex->setPlaceholderText(QStringLiteral("#2F4A3A"));
    m_hex->setObjectName(QStringLiteral("studio-kit-hex"));
    connect(m_hex, &QLineEdit::returnPressed, this, &StudioBrandKitDialog::addColour);
    // Each change of the text gives hexEdited() the chance to drop an error that no longer
    // applies.
    connect(m_hex, &QLineEdit::textChanged, this, &StudioBrandKitDialog::hexEdited);
    entry->addWidget(new StudioFieldBox(m_hex, {.padding = QMargins(10, 7, 10, 7),
                                                .style = [](const StudioPalette &p) { return studioMono(p.ink, 13); }},
                                        body()),
                     1);
    m_add = new StudioOutlineButton({.label = QStringLiteral("Add colour"), .icon = QStringLiteral("plus"), .onTap = [this] { addColour(); }},
                                    body());
    m_add->setObjectName(QStringLiteral("studio-kit-add"));
    entry->addWidget(m_add);
    column->addLayout(entry);
    m_errorText = studioText(QString(), [](const StudioPalette &p) { return studioSans(600, p.bad, 12); }, body(), 3);
    m_errorText->setObjectName(QStringLiteral("studio-kit-error"));
    m_errorText->setContentsMargins(0, 8, 0, 0);
    column->addWidget(m_errorText);

    m_cancel = studioTextButton(QStringLiteral("Cancel"), [this] { finish(); });
    addAction(m_cancel);
    m_save = new StudioInkButton({.label = QStringLiteral("Save brand kit"), .onTap = [this] { save(); }});
    m_save->setObjectName(QStringLiteral("studio-kit-save"));
    addAction(m_save);
    // Fills what was left empty above, such as the logo box and the chips, and sets the handlers
    // and dimming, so it has to run once the widgets exist.
    refresh();
}

// Text still waiting in the field counts as an edit. The colours are compared in order, so
// removing the first of several and adding it again at the end counts too. Logos are compared by
// id, and no logo equals an empty id.
bool StudioBrandKitDialog::holdsEdits() const
{
    const StudioBrandKit &kit = m_controller.brandKit();
    return !m_hex->text().trimmed().isEmpty() || m_colours != kit.colours
           || (m_logo ? m_logo->id : QString()) != (kit.logo ? kit.logo->id : QString());
}

// Escape is ignored while a save runs, in line with the Cancel button, whose handler refresh()
// takes away.
void StudioBrandKitDialog::escapePressed()
{
    if (!m_saving)
        finish();
}

// Redraws the dialog from m_colours, m_logo, m_error and the two busy flags, so code that changes
// them calls this afterwards. The text in the hex field is not touched, and a half-typed colour
// survives a redraw.
void StudioBrandKitDialog::refresh()
{
    const bool busy = m_saving;
    studioClearLayout(m_logoBox->layout());
    if (m_logo && !m_logo->url.isEmpty())
        // Decoded on a worker at about the box's size: a picture near the upload limit, kept at
        // its full size, would be scaled down on the window's thread at every paint.
        m_logoBox->layout()->addWidget(new StudioRemoteImage(m_logo->url, true, 0, m_logoBox, kLogoBox));
    else {
        auto *none = studioText(QStringLiteral("No logo"), [](const StudioPalette &p) { return studioSans(500, p.muted, 12); }, m_logoBox);
        none->setObjectName(QStringLiteral("studio-kit-no-logo"));
        none->setAlignment(Qt::AlignCenter);
        m_logoBox->layout()->addWidget(none);
    }
    m_logoButton->setLabel(m_logo ? QStringLiteral("Replace") : QStringLiteral("Upload logo"));
    // An upload blocks only this button, while a save blocks editing as a whole. Colours can still
    // be changed while a logo is on its way.
    m_logoButton->setOnTap(busy || m_uploading ? std::function<void()>() : [this] { uploadLogo(); });
    dim(m_logoButton, busy || m_uploading);
    m_removeLogo->setVisible(bool(m_logo));
    m_removeLogo->setOnTap(busy ? std::function<void()>() : [this] {
        m_logo.reset();
        refresh();
    });

    studioClearLayout(m_chips->layout());
    for (const QString &colour : std::as_const(m_colours)) {
        std::function<void()> remove;
        // The colour is captured by value, because removeColour() changes the list this loop
        // refers to and the chip outlasts the loop.
        if (!busy)
            remove = removal_guard::guarded(m_chips, [this, colour] { removeColour(colour); });
        QWidget *chip = colourChip(colour, std::move(remove), m_chips);
        m_chips->layout()->addWidget(chip);
    }
    // Six colours is the limit, and addColour() tests the same number. A full list switches off
    // the field and the button until a colour is removed.
    const bool full = m_colours.size() >= 6;
    m_hex->setEnabled(!busy && !full);
    m_add->setOnTap(busy || full ? std::function<void()>() : [this] { addColour(); });
    dim(m_add, busy || full);
    m_errorText->setText(m_error.value_or(QString()));
    m_errorText->setVisible(bool(m_error));
    m_cancel->setOnTap(busy ? std::function<void()>() : [this] { finish(); });
    dim(m_cancel, busy);
    m_save->setProps({.label = busy ? QStringLiteral("Saving…") : QStringLiteral("Save brand kit"),
                      .onTap = busy ? std::function<void()>() : [this] { save(); }});
    // Chips, logo and error line change the height of the content, so the card is measured again
    // before it is placed.
    card()->adjustSize();
    layoutCard();
}

// Takes the field's text into the list. A colour that is already there is no error: with "#2F4A3A"
// in the list, typing "2f4a3a" clears the field and adds nothing.
void StudioBrandKitDialog::addColour()
{
    if (m_saving || m_colours.size() >= 6)
        return;
    const std::optional<QString> colour = studio_assets::kitColour(m_hex->text());
    if (!colour) {
        // The refused text stays in the field to be corrected, and save() reads m_error to see
        // that it must stop.
        m_error = kHexRefused;
        refresh();
        return;
    }
    m_error.reset();
    if (!m_colours.contains(*colour))
        m_colours << *colour;
    m_hex->clear();
    refresh();
}

// Runs on each change of the field. An empty m_error never equals kHexRefused, so with no error
// showing it leaves at once.
void StudioBrandKitDialog::hexEdited(const QString &text)
{
    // The hex sentence goes once the entry is emptied or reads as a colour; a save failure's
    // sentence is not the entry's and stays.
    if (m_error != kHexRefused || !(text.trimmed().isEmpty() || studio_assets::kitColour(text)))
        return;
    // Only the error line is hidden here. A full refresh() would rebuild the logo and the chips
    // while the user types.
    m_error.reset();
    m_errorText->setVisible(false);
    card()->adjustSize();
    layoutCard();
}

void StudioBrandKitDialog::removeColour(const QString &colour)
{
    // The colours have already been sent, so a removal now would show a list that differs from
    // what is being saved.
    if (m_saving)
        return;
    m_colours.removeAll(colour);
    refresh();
}

void StudioBrandKitDialog::uploadLogo()
{
    if (m_saving || m_uploading)
        return;
    runUpload();
}

// Waits for studioUploadImage() to do the whole upload. The flag is set before refresh(), so the
// button is off before the file dialog opens.
QCoro::Task<> StudioBrandKitDialog::runUpload()
{
    QPointer<StudioBrandKitDialog> self(this);
    m_uploading = true;
    refresh();
    auto uploading = studioUploadImage(this, m_controller, m_calls, m_notice, QStringLiteral("logo"));
    const std::optional<StudioAsset> asset = co_await uploading;
    // The guarded pointer comes first, because isOpen() is a call on this dialog and may not be
    // made once it is gone.
    if (!self || !isOpen())
        co_return;
    m_uploading = false;
    // An empty result means the user cancelled or has already been told of a failure, so the
    // present logo stays.
    if (asset)
        m_logo = asset;
    refresh();
}

// Takes a colour still in the field along before saving: "2f4a3a" is added and saved, while "#12"
// shows the hex sentence and stops the save.
void StudioBrandKitDialog::save()
{
    if (m_saving)
        return;
    if (!m_hex->text().trimmed().isEmpty()) {
        addColour();
        if (m_error)
            return;
    }
    runSave();
}

// Sends the kit and, if that works, hands the kit that comes back to the controller. A failure
// leaves the dialog open with the edits and an error sentence.
QCoro::Task<> StudioBrandKitDialog::runSave()
{
    QPointer<StudioBrandKitDialog> self(this);
    // Set before the first wait, so a second tap on Save finds the flag and returns.
    m_saving = true;
    m_error.reset();
    refresh();
    std::optional<QString> logoId;
    // No logo, or one without an id, is sent as no logo id at all.
    if (m_logo && !m_logo->id.isEmpty())
        logoId = m_logo->id;
    // Controller, notice host and anchor are copied into locals, because the members cannot be
    // read after the wait if the dialog is gone.
    QPointer<StudioComposerController> composer(&m_controller);
    const StudioNoticeHost notice = m_notice;
    QPointer<QWidget> anchor(parentWidget());
    try {
        auto saving = m_calls.saveKit(m_colours, logoId);
        const StudioBrandKit kit = co_await saving;
        // The kit from the service is stored, not the dialog's copy. This and the notice happen
        // even if the dialog was destroyed during the save.
        if (composer)
            composer->setBrandKit(kit);
        notify(notice, anchor, QStringLiteral("Brand kit saved."));
        if (self)
            finish();
        co_return;
    } catch (const StudioServiceException &failure) {
        if (self)
            m_error = failure.message();
    } catch (const std::exception &failure) {
        qWarning().noquote() << "Studio brand kit: the save failed:" << failure.what();
        if (self)
            m_error = QStringLiteral("Couldn’t save the brand kit. Try again.");
    }
    // Only a failed save gets here, since success returned above. Clearing the flag makes the
    // dialog editable again for another try.
    if (!self || !isOpen())
        co_return;
    m_saving = false;
    refresh();
}

StudioBrandKitDialog *studioEditBrandKit(QWidget *context, StudioComposerController &controller, StudioAssetCalls calls,
                                         StudioNoticeHost notice)
{
    // Opens the dialog and returns without waiting for it; a saved kit reaches the controller
    // through runSave(), not through the returned pointer. Without a context the dialog gets a
    // null anchor.
    auto *dialog = new StudioBrandKitDialog(context ? context->window() : nullptr, controller, std::move(calls), std::move(notice));
    dialog->openOn(dialog->hexField());
    return dialog;
}

// ---- Library picker.

StudioLibraryPicker::StudioLibraryPicker(QWidget *anchor, StudioComposerController &controller, StudioAssetCalls calls,
                                         StudioNoticeHost notice, QString kind)
    : StudioDialog(anchor, kind == QLatin1String("source") ? QStringLiteral("Choose the image to start from") : QStringLiteral("Choose a reference"),
                   720, 480)
    , m_controller(controller)
    , m_calls(std::move(calls))
    , m_notice(std::move(notice))
    , m_kind(std::move(kind))
{
    // The kind picks the title and goes along with an import; it does not filter what is listed.
    // The closing showCreatives(true) needs m_area and both tabs, so it stays last.
    setObjectName(QStringLiteral("studio-library-picker"));
    auto *column = studioColumn(body(), 12);
    auto *tabs = new QHBoxLayout;
    tabs->setSpacing(6);
    // The order is fixed: showCreatives() and the names below take index 0 as the creatives and 1
    // as the uploads.
    m_tabs << tabButton(QStringLiteral("Creatives"), [this] { showCreatives(true); }, body())
           << tabButton(QStringLiteral("Uploads"), [this] { showCreatives(false); }, body());
    m_tabs[0]->setObjectName(QStringLiteral("studio-library-creatives"));
    m_tabs[1]->setObjectName(QStringLiteral("studio-library-uploads"));
    tabs->addWidget(m_tabs[0]);
    tabs->addWidget(m_tabs[1]);
    tabs->addStretch(1);
    column->addLayout(tabs);
    m_area = new QWidget(body());
    new QVBoxLayout(m_area);
    m_area->layout()->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_area, 1);
    addAction(studioTextButton(QStringLiteral("Cancel"), [this] { finish(); }));
    showCreatives(true);
}

// Switches the tab and starts its stream when it is first needed. Once rows or a failure are held,
// a switch back only redraws, so a tab that has been loaded appears without a new spinner.
void StudioLibraryPicker::showCreatives(bool creatives)
{
    const bool switched = creatives != m_creatives;
    m_creatives = creatives;
    markTab(m_tabs[0], creatives);
    markTab(m_tabs[1], !creatives);
    if (creatives && !m_runsStream.isActive() && !m_runs && !m_runsFailed && m_controller.backend()) {
        m_runsStream = m_controller.backend()->watchRuns(
            [this](const QList<StudioJob> &runs) {
                m_runs = runs;
                // A later update clears an earlier failure, because rebuild() looks at the failure
                // before the rows.
                m_runsFailed = false;
                rebuild();
            },
            [this](const cloud::Error &error) {
                qWarning().noquote() << "Studio library picker: the runs did not load:" << error.message();
                m_runsFailed = true;
                rebuild();
            },
            60);
    }
    if (!creatives && !m_uploadsStream.isActive() && !m_uploads && !m_uploadsFailed && m_calls.watchAssets) {
        m_uploadsStream = m_calls.watchAssets(
            [this](const QList<StudioAsset> &assets) {
                m_uploads = assets;
                m_uploadsFailed = false;
                rebuild();
            },
            [this](const cloud::Error &error) {
                qWarning().noquote() << "Studio library picker: the uploads did not load:" << error.message();
                m_uploadsFailed = true;
                rebuild();
            });
    }
    rebuild();
    // Only a real change of tab goes back to the top. Tapping the current tab keeps the scroll
    // position.
    if (switched && m_grid)
        m_grid->scrollToTop();
}

// Puts a message in place of the grid. Clearing the layout takes the grid away, so its pointer is
// reset and the taps go with it; rebuild() makes a new grid when there are rows again.
void StudioLibraryPicker::showMessage(const QString &state, QWidget *content)
{
    studioClearLayout(m_area->layout());
    m_grid = nullptr;
    m_taps.clear();
    m_state = state;
    m_area->layout()->addWidget(content);
}

// Turns the current tab's data into a message or into grid rows. A failure is looked at first,
// then missing data as a spinner, then an empty list. Tiles and taps are appended in pairs, so the
// tap at position 3 belongs to the tile at position 3.
void StudioLibraryPicker::rebuild()
{
    QList<StudioPickerTile> tiles;
    QList<std::function<void()>> taps;
    if (m_creatives) {
        if (m_runsFailed)
            return showMessage(QStringLiteral("failed"), studioDialogEmpty(QStringLiteral("Couldn’t load the runs.")));
        if (!m_runs)
            return showMessage(QStringLiteral("spinner"), studioDialogSpinner());
        for (const StudioJob &run : std::as_const(*m_runs)) {
            for (const StudioJobOutput &output : run.outputs) {
                // Only finished still images with at least one url can be reused.
                if (!output.succeeded() || output.isVideo() || (!output.compositeUrl && !output.url))
                    continue;
                // Output 2 of run "abc" has the key "abc-2". useOutput() builds the same text for
                // m_importing, which is how the grid finds the tile to mark as busy.
                const QString key = run.id + QLatin1Char('-') + QString::number(output.index);
                tiles << StudioPickerTile{.key = key, .url = output.url.value_or(output.compositeUrl.value_or(QString())), .tip = run.prompt};
                // Run and output are captured by value, since a stream update may replace m_runs
                // before the tap comes.
                taps << [this, run, output] { useOutput(run, output); };
            }
        }
        if (tiles.isEmpty())
            return showMessage(QStringLiteral("empty"), studioDialogEmpty(QStringLiteral("No finished images yet. Generate one, then reuse it here.")));
    } else {
        if (m_uploadsFailed)
            return showMessage(QStringLiteral("failed"), studioDialogEmpty(QStringLiteral("Couldn’t load the uploads.")));
        if (!m_uploads)
            return showMessage(QStringLiteral("spinner"), studioDialogSpinner());
        for (const StudioAsset &asset : std::as_const(*m_uploads)) {
            // Logos belong to the brand kit and are left out here, so a client with nothing but
            // logos sees the empty message.
            if (asset.kind == QLatin1String("logo"))
                continue;
            tiles << StudioPickerTile{.key = asset.id, .url = asset.url, .tip = asset.label.isEmpty() ? asset.source : asset.label,
                                      .hatchWhenBroken = false};
            taps << [this, asset] { choose(asset); };
        }
        if (tiles.isEmpty())
            return showMessage(QStringLiteral("empty"), studioDialogEmpty(QStringLiteral("Nothing uploaded for this client yet.")));
    }
    // One grid for the dialog's life: a stream's update or an import changes its rows in place.
    if (!m_grid) {
        // The area may still hold a spinner or a message, which has to go before the grid is
        // added.
        studioClearLayout(m_area->layout());
        m_grid = new StudioPickerGrid(StudioPickerShape::square(), m_area);
        connect(m_grid, &StudioPickerGrid::tileActivated, this, [this](int row) {
            // The row is checked against the present taps, and taps are ignored while an import
            // runs.
            if (row < 0 || row >= m_taps.size() || m_importing)
                return;
            const std::function<void()> tap = m_taps.at(row); // a tap may rebuild the rows
            tap();
        });
        m_area->layout()->addWidget(m_grid);
    }
    m_state = QStringLiteral("grid");
    // Taps and tiles are replaced in the same call, or a row number from the grid would lead to
    // another image.
    m_taps = taps;
    m_grid->tileModel()->setTiles(tiles);
    m_grid->tileModel()->setBusyKey(m_importing);
    m_grid->setTapsOff(m_importing.has_value());
}

void StudioLibraryPicker::choose(const StudioAsset &asset)
{
    // The result is set before finish(), because runPicker() reads it once the dialog has closed.
    // An upload is already an asset, so this path needs no import.
    m_result = asset;
    finish();
}

// Imports a picture from a run as a new asset and then chooses it. Run and output are taken by
// value because the coroutine outlasts the tap that started it.
QCoro::Task<> StudioLibraryPicker::useOutput(StudioJob run, StudioJobOutput output)
{
    if (m_importing)
        co_return;
    QPointer<StudioLibraryPicker> self(this);
    // Serves as the lock against a second import and as the key of the busy tile.
    m_importing = run.id + QLatin1Char('-') + QString::number(output.index);
    rebuild();
    // The version with text is imported if there is one, although the tile shows the plain picture
    // first.
    const QString url = output.compositeUrl.value_or(output.url.value_or(QString()));
    const StudioNoticeHost notice = m_notice;
    QPointer<QWidget> anchor(parentWidget());
    try {
        auto importing = m_calls.import(m_kind, run.prompt, QStringLiteral("library"), url);
        const StudioAsset asset = co_await importing;
        // A picker closed during the import takes no result.
        if (self && isOpen())
            choose(asset);
        co_return;
    } catch (const StudioServiceException &failure) {
        notify(notice, anchor, failure.message());
    } catch (const std::exception &failure) {
        qWarning().noquote() << "Studio library picker: the import failed:" << failure.what();
        notify(notice, anchor, QStringLiteral("Couldn’t bring that image in. Try again."));
    }
    if (!self || !isOpen())
        co_return;
    // Only a failure leads here. Releasing the lock turns the tiles on again, so the same or
    // another image can be tried.
    m_importing.reset();
    rebuild();
}

// ---- Shopify picker.

StudioShopifyPicker::StudioShopifyPicker(QWidget *anchor, StudioComposerController &controller, StudioAssetCalls calls,
                                         StudioNoticeHost notice, QString kind)
    : StudioDialog(anchor, QStringLiteral("Choose a product"), 720, 480)
    , m_controller(controller)
    , m_calls(std::move(calls))
    , m_notice(std::move(notice))
    , m_kind(std::move(kind))
{
    setObjectName(QStringLiteral("studio-shopify-picker"));
    auto *logo = new QLabel;
    logo->setPixmap(PlatformVisuals::logo(AdPlatform::shopify, 18, devicePixelRatioF()));
    logo->setFixedSize(18, 18);
    titleRow()->insertWidget(0, logo);
    auto *column = new QVBoxLayout(body());
    column->setContentsMargins(0, 0, 0, 0);
    m_area = new QWidget(body());
    new QVBoxLayout(m_area);
    m_area->layout()->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_area);
    addAction(studioTextButton(QStringLiteral("Cancel"), [this] { finish(); }));
    // The spinner goes in before load(), because a QCoro task runs at once up to its first wait.
    // If the catalogue came without a wait, a spinner added later would land on top of the result.
    m_state = QStringLiteral("spinner");
    m_area->layout()->addWidget(studioDialogSpinner());
    load();
}

// Fetches the catalogue once and ends in rebuild() whether it worked or not. Of the catalogue and
// the failure, just one is set by then.
QCoro::Task<> StudioShopifyPicker::load()
{
    QPointer<StudioShopifyPicker> self(this);
    std::optional<StudioShopifyCatalog> catalog;
    std::optional<QString> failure;
    try {
        auto loading = m_calls.shopify();
        catalog = co_await loading;
    } catch (const StudioServiceException &error) {
        failure = error.message();
    } catch (const std::exception &error) {
        // Not the studio's own failure (a catalogue that does not read): the reader sees a
        // sentence, the log the detail.
        qWarning().noquote() << "[studio] the product catalogue could not be loaded:" << error.what();
        failure = QStringLiteral("Couldn’t load products: ") + StudioService::unavailableSentence();
    }
    if (!self)
        co_return;
    m_catalog = catalog;
    m_failure = failure;
    rebuild();
}

// Filters by one store, or by none when the value is empty. Only the chips' marks and the rows
// change, so the search field keeps its text and focus.
void StudioShopifyPicker::setShop(std::optional<QString> shop)
{
    m_shop = std::move(shop);
    // Optionals compare equal when both are empty, so the "All stores" chip is marked when no
    // store is chosen.
    for (const auto &[chip, store] : std::as_const(m_chips))
        markTab(chip, store == m_shop);
    rebuildGrid();
}

// Builds the area from nothing. Clearing the layout takes the old widgets away, so the pointers to
// them are reset before anything can use them.
void StudioShopifyPicker::rebuild()
{
    studioClearLayout(m_area->layout());
    m_grid = nullptr;
    m_search = nullptr;
    m_chips.clear();
    m_shown.clear();
    if (m_failure || !m_catalog || m_catalog->products.isEmpty()) {
        // A failure shows its own sentence, a catalogue without products shows the catalogue's
        // message, and with neither the load is still under way.
        m_state = m_failure || m_catalog ? QStringLiteral("empty") : QStringLiteral("spinner");
        m_emptyText = m_failure ? *m_failure : m_catalog ? m_catalog->emptyMessage() : QString();
        m_area->layout()->addWidget(m_state == QLatin1String("spinner") ? studioDialogSpinner() : studioDialogEmpty(m_emptyText));
        return;
    }
    m_state = QStringLiteral("grid");
    const StudioShopifyCatalog &catalog = *m_catalog;
    auto *column = static_cast<QVBoxLayout *>(m_area->layout());
    column->setSpacing(10);
    // With a single store there is nothing to choose between, so the chips appear from two stores
    // on.
    if (catalog.stores.size() >= 2) {
        auto *chips = new QWidget(m_area);
        auto *flow = new ReportFlowLayout(6, false, chips);
        const auto chip = [&](const QString &text, std::optional<QString> shop, bool selectable) {
            auto *tab = tabButton(text, selectable ? std::function<void()>([this, shop] { setShop(shop); }) : nullptr, chips);
            markTab(tab, m_shop == shop);
            if (!selectable)
                dim(tab, true);
            flow->addWidget(tab);
            m_chips.append({tab, shop});
        };
        chip(QStringLiteral("All stores · %1").arg(catalog.products.size()), std::nullopt, true);
        for (const StudioShopifyStore &store : catalog.stores) {
            QString name = store.shop;
            // The ending is cut from the label only. The filter keeps the full shop value, which
            // is what the products are compared with.
            if (name.endsWith(QLatin1String(".myshopify.com")))
                name.chop(int(QStringLiteral(".myshopify.com").size()));
            // A store without photos keeps its chip, but dimmed and without a tap, because it
            // would lead to an empty grid.
            chip(name + QStringLiteral(" · %1").arg(store.photos), store.shop, store.photos > 0);
        }
        column->addWidget(chips);
    }
    for (const QString &note : catalog.notes()) {
        auto *line = new QWidget(m_area);
        auto *row = studioRow(line, 6);
        row->addWidget(new StudioGlyph(QStringLiteral("info"), 12, [](const StudioPalette &p) { return p.muted; }));
        row->addWidget(studioText(note, [](const StudioPalette &p) { return studioSans(500, p.inkSoft, 12); }, line), 1);
        column->addWidget(line);
    }
    m_search = new QLineEdit;
    text_limits::limit(m_search, cloud::limits::kMaxSearchText);
    m_search->setFrame(false);
    m_search->setPlaceholderText(QStringLiteral("Search products"));
    // The text is put back before the signal is connected, so restoring a query does not start a
    // filter run.
    m_search->setText(m_query);
    m_search->setObjectName(QStringLiteral("studio-shopify-search"));
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        // Kept in lower case because rebuildGrid() compares it with lower-cased titles.
        m_query = text.trimmed().toLower();
        rebuildGrid();
    });
    column->addWidget(new StudioFieldBox(m_search, {.padding = QMargins(10, 7, 10, 7)}, m_area));
    // One grid for the catalogue: the store filter, the search and an import change its rows.
    m_grid = new StudioPickerGrid(StudioPickerShape::product(), m_area);
    connect(m_grid, &StudioPickerGrid::tileActivated, this, [this](int row) {
        // Row numbers refer to m_shown, the filtered list, and not to the whole catalogue.
        if (row >= 0 && row < m_shown.size() && !m_importing)
            use(m_shown.at(row));
    });
    column->addWidget(m_grid, 1);
    rebuildGrid();
    m_search->setFocus();
}

// Applies the store filter and the search together and refills m_shown along with the tiles, so
// both have the same order. The search " Mug " is held as "mug" and finds "Blue MUG".
void StudioShopifyPicker::rebuildGrid()
{
    if (!m_grid || !m_catalog)
        return;
    const bool manyStores = m_catalog->stores.size() >= 2;
    QList<StudioPickerTile> tiles;
    m_shown.clear();
    for (const StudioShopifyProduct &product : std::as_const(m_catalog->products)) {
        if (m_shop && product.shop != *m_shop)
            continue;
        if (!m_query.isEmpty() && !product.title.toLower().contains(m_query))
            continue;
        // The image url is the key, and use() puts the same url into m_importing to mark the tile
        // as busy. The store is named only when there are several.
        tiles << StudioPickerTile{.key = product.imageUrl, .url = product.imageUrl, .tip = product.title, .hatchWhenBroken = false,
                                  .title = product.title, .caption = manyStores ? product.shop : QString()};
        m_shown << product;
    }
    m_grid->tileModel()->setTiles(tiles);
    m_grid->tileModel()->setBusyKey(m_importing);
    m_grid->setTapsOff(m_importing.has_value());
}

// Imports the product's photo and returns it as the result. The product is taken by value:
// rebuildGrid() below clears m_shown, which held the one that was tapped.
QCoro::Task<> StudioShopifyPicker::use(StudioShopifyProduct product)
{
    if (m_importing)
        co_return;
    QPointer<StudioShopifyPicker> self(this);
    m_importing = product.imageUrl;
    rebuildGrid();
    const StudioNoticeHost notice = m_notice;
    QPointer<QWidget> anchor(parentWidget());
    try {
        auto importing = m_calls.import(m_kind, product.title, QStringLiteral("shopify"), product.imageUrl);
        const StudioAsset asset = co_await importing;
        if (self && isOpen()) {
            // Stored before closing, because runPicker() reads the result afterwards.
            m_result = asset;
            finish();
        }
        co_return;
    } catch (const StudioServiceException &failure) {
        notify(notice, anchor, failure.message());
    } catch (const std::exception &failure) {
        qWarning().noquote() << "Studio Shopify picker: the import failed:" << failure.what();
        notify(notice, anchor, QStringLiteral("Couldn’t bring that product in. Try again."));
    }
    if (!self || !isOpen())
        co_return;
    // After a failure the picker stays open, and this makes its tiles usable again.
    m_importing.reset();
    rebuildGrid();
}

// ---- Openers.

namespace {

// Opens a picker, waits for it to close and returns what it chose. It serves both picker types
// because they share the constructor arguments, openOn() and result().
template <typename Picker>
QCoro::Task<std::optional<StudioAsset>> runPicker(QWidget *context, StudioComposerController &controller, StudioAssetCalls calls,
                                                  StudioNoticeHost notice, QString kind)
{
    QPointer<Picker> picker = new Picker(context ? context->window() : nullptr, controller, std::move(calls), std::move(notice), kind);
    picker->openOn();
    auto closed = signalOrGone(picker.data(), &ModalOverlay::closed);
    const bool done = co_await closed;
    // Without the closed signal, or with the picker gone, there is no result to read. A picker
    // closed through Cancel is still there and gives whatever result() holds, which is empty
    // unless something was chosen.
    if (!done || !picker)
        co_return std::nullopt;
    co_return picker->result();
}

} // namespace

QCoro::Task<std::optional<StudioAsset>> studioPickFromLibrary(QWidget *context, StudioComposerController &controller,
                                                             StudioAssetCalls calls, StudioNoticeHost notice, QString kind)
{
    // Passes on the task from runPicker() without waiting itself. The strings and calls move into
    // that task, but the controller stays a reference and must live until the picker has taken it.
    return runPicker<StudioLibraryPicker>(context, controller, std::move(calls), std::move(notice), std::move(kind));
}

QCoro::Task<std::optional<StudioAsset>> studioPickShopifyProduct(QWidget *context, StudioComposerController &controller,
                                                                StudioAssetCalls calls, StudioNoticeHost notice, QString kind)
{
    return runPicker<StudioShopifyPicker>(context, controller, std::move(calls), std::move(notice), std::move(kind));
}
