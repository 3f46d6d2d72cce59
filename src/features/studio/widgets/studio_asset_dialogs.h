#pragma once

#include "src/features/studio/models/studio_records.h"
#include "src/features/studio/services/studio_service.h"
#include "src/features/studio/widgets/studio_dialog.h"
#include "src/features/studio/widgets/studio_palette.h"

#include "cloud/firestore.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class DsText;
class QLineEdit;
class StudioComposerController;
class StudioInkButton;
class StudioOutlineButton;
class StudioPickerGrid;
class StudioTap;

// What the brand kit, the upload and the pickers ask of the project's studio: its calls and
// streams, and the file picker. Built from the composer's backend in the program; tests give
// their own.
struct StudioAssetCalls {
    std::function<QCoro::Task<StudioAsset>(QByteArray bytes, QString fileName, QString kind)> upload;
    std::function<QCoro::Task<StudioAsset>(QString kind, QString label, QString source, QString url)> import;
    std::function<QCoro::Task<StudioBrandKit>(QStringList colours, std::optional<QString> logoAssetId)> saveKit;
    std::function<QCoro::Task<StudioShopifyCatalog>()> shopify;
    std::function<cloud::ListenerRegistration(StudioService::Handler<QList<StudioAsset>>, StudioService::ErrorHandler)> watchAssets;
    // The path of one chosen image file, or none when cancelled; throws when no picker opens.
    std::function<QCoro::Task<std::optional<QString>>(QWidget *parent, QString title)> chooseFile;

    // The calls of a project's backend and the platform's file dialog.
    static StudioAssetCalls of(const ProjectStudioBackend &backend);
};

namespace studio_assets {

inline constexpr qint64 kMaxUploadBytes = 7 * 1024 * 1024; // 7,340,032
// The brand kit's colour entry: "#" and six upper-case digits, or none.
std::optional<QString> kitColour(const QString &entry);
// The file's bytes when it holds at most the cap: the size on disk is checked before reading,
// and at most the cap plus one byte is read. None when it is too big; throws when unreadable.
std::optional<QByteArray> readCapped(const QString &path, qint64 cap = kMaxUploadBytes);

} // namespace studio_assets

// Brings a local image into the project: the file picker ("Choose your logo" for a logo, else
// "Choose an image"), the 7 MB cap, the composer's busy label while it uploads; every failure is
// one notice and none. The busy label never stays set.
QCoro::Task<std::optional<StudioAsset>> studioUploadImage(QWidget *context, StudioComposerController &controller,
                                                         StudioAssetCalls calls, StudioNoticeHost notice, QString kind);

// "Brand kit": a logo and up to six colours; "Save brand kit" stores them and gives the composer
// the saved kit.
class StudioBrandKitDialog : public StudioDialog {
    Q_OBJECT
public:
    StudioBrandKitDialog(QWidget *anchor, StudioComposerController &controller, StudioAssetCalls calls, StudioNoticeHost notice);

    QStringList colours() const { return m_colours; }
    std::optional<StudioAsset> logo() const { return m_logo; }
    bool saving() const { return m_saving; }
    std::optional<QString> error() const { return m_error; }
    QLineEdit *hexField() const { return m_hex; }
    StudioOutlineButton *addButton() const { return m_add; }
    StudioOutlineButton *logoButton() const { return m_logoButton; }
    StudioTap *removeLogoButton() const { return m_removeLogo; }
    StudioInkButton *saveButton() const { return m_save; }
    StudioTap *cancelButton() const { return m_cancel; }

    void addColour();
    void removeColour(const QString &colour);
    void uploadLogo();
    void save();

protected:
    bool holdsEdits() const override;
    bool dismissible() const override { return !m_saving; }
    void barrierClicked() override {}
    void escapePressed() override;

private:
    void refresh();
    void hexEdited(const QString &text);
    QCoro::Task<> runUpload();
    QCoro::Task<> runSave();

    StudioComposerController &m_controller;
    StudioAssetCalls m_calls;
    StudioNoticeHost m_notice;
    QStringList m_colours;
    std::optional<StudioAsset> m_logo;
    bool m_saving = false;
    bool m_uploading = false;
    std::optional<QString> m_error;
    QWidget *m_logoBox = nullptr;
    StudioOutlineButton *m_logoButton = nullptr;
    StudioTap *m_removeLogo = nullptr;
    QWidget *m_chips = nullptr;
    QLineEdit *m_hex = nullptr;
    StudioOutlineButton *m_add = nullptr;
    DsText *m_errorText = nullptr;
    StudioTap *m_cancel = nullptr;
    StudioInkButton *m_save = nullptr;
};

// The library picker: the project's finished images ("Creatives") and uploads ("Uploads"); an
// output is imported, an upload handed back as it is.
class StudioLibraryPicker : public StudioDialog {
    Q_OBJECT
public:
    StudioLibraryPicker(QWidget *anchor, StudioComposerController &controller, StudioAssetCalls calls, StudioNoticeHost notice,
                        QString kind);

    std::optional<StudioAsset> result() const { return m_result; }
    void showCreatives(bool creatives);
    bool showsCreatives() const { return m_creatives; }
    // "spinner", "empty", "failed" or "grid".
    QString state() const { return m_state; }
    // The grid of the shown tab while it has tiles, else none.
    StudioPickerGrid *grid() const { return m_grid; }
    std::optional<QString> importing() const { return m_importing; }

private:
    void rebuild();
    void showMessage(const QString &state, QWidget *content);
    QCoro::Task<> useOutput(StudioJob run, StudioJobOutput output);
    void choose(const StudioAsset &asset);

    StudioComposerController &m_controller;
    StudioAssetCalls m_calls;
    StudioNoticeHost m_notice;
    QString m_kind;
    bool m_creatives = true;
    std::optional<QList<StudioJob>> m_runs;
    std::optional<QList<StudioAsset>> m_uploads;
    bool m_runsFailed = false;
    bool m_uploadsFailed = false;
    cloud::ListenerRegistration m_runsStream;
    cloud::ListenerRegistration m_uploadsStream;
    std::optional<QString> m_importing;
    std::optional<StudioAsset> m_result;
    QList<StudioTap *> m_tabs;
    QWidget *m_area = nullptr;
    QString m_state;
    StudioPickerGrid *m_grid = nullptr;
    QList<std::function<void()>> m_taps; // what a tap on each row of the grid does
};

// The Shopify picker: the product photos of the project's stores, filtered by store and search;
// a pick is imported.
class StudioShopifyPicker : public StudioDialog {
    Q_OBJECT
public:
    StudioShopifyPicker(QWidget *anchor, StudioComposerController &controller, StudioAssetCalls calls, StudioNoticeHost notice,
                        QString kind);

    std::optional<StudioAsset> result() const { return m_result; }
    QString state() const { return m_state; }
    QString emptyText() const { return m_emptyText; }
    // The products' grid once the catalogue has photos, else none.
    StudioPickerGrid *grid() const { return m_grid; }
    QLineEdit *searchField() const { return m_search; }
    void setShop(std::optional<QString> shop);
    std::optional<QString> importing() const { return m_importing; }

private:
    QCoro::Task<> load();
    void rebuild();
    void rebuildGrid();
    QCoro::Task<> use(StudioShopifyProduct product);

    StudioComposerController &m_controller;
    StudioAssetCalls m_calls;
    StudioNoticeHost m_notice;
    QString m_kind;
    std::optional<StudioShopifyCatalog> m_catalog;
    std::optional<QString> m_failure;
    QString m_query;
    std::optional<QString> m_shop;
    std::optional<QString> m_importing;
    std::optional<StudioAsset> m_result;
    QWidget *m_area = nullptr;
    StudioPickerGrid *m_grid = nullptr;
    QList<std::pair<StudioTap *, std::optional<QString>>> m_chips; // each store chip and its store
    QList<StudioShopifyProduct> m_shown;                          // the products of the grid's rows
    QLineEdit *m_search = nullptr;
    QString m_state;
    QString m_emptyText;
};

// Opens the dialogs over the context's window and waits for their result.
QCoro::Task<std::optional<StudioAsset>> studioPickFromLibrary(QWidget *context, StudioComposerController &controller,
                                                             StudioAssetCalls calls, StudioNoticeHost notice, QString kind);
QCoro::Task<std::optional<StudioAsset>> studioPickShopifyProduct(QWidget *context, StudioComposerController &controller,
                                                                StudioAssetCalls calls, StudioNoticeHost notice, QString kind);
StudioBrandKitDialog *studioEditBrandKit(QWidget *context, StudioComposerController &controller, StudioAssetCalls calls,
                                         StudioNoticeHost notice);
