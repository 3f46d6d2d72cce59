#pragma once

#include "src/features/studio/models/studio_records.h"
#include "src/features/studio/widgets/studio_palette.h"

#include "cloud/firestore.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class DsText;
class KnowledgeService;
class QPlainTextEdit;
class QVBoxLayout;
class StudioComposerController;
class StudioFieldBox;
class StudioSwitch;
class StudioTap;
class StudioTrack;
class StudioOutlineButton;
struct KnowledgeCard;

// What the brief panel derives from the composer, without pixels.
namespace studio_brief {

// The purpose of the next image added: "source", "reference" or none.
std::optional<QString> addTarget(const StudioComposerController &controller);
// The references heading and its count.
QString referencesTitle(StudioMode mode);
QString referencesCount(const StudioComposerController &controller);
// The line beside the source image (edit and animate).
QString sourceLine(StudioMode mode, bool hasSource);
// The reference status lines: the problem or how the model uses the images, the greyed count
// and the notice; empty lines are left out.
QStringList statusLines(const StudioComposerController &controller);
// The fix button's label, or empty when no fix is offered.
QString fixLabel(const StudioComposerController &controller);
// "<used> / <limit>".
QString counterText(const StudioComposerController &controller);
// The over-length sentence, empty while the prompt fits.
QString overLengthText(const StudioComposerController &controller);

// The seven style presets: id, label, placeholder text and thumbnail name.
struct StylePreset {
    QString id;
    QString label;
    QString placeholder;
    QString thumbnail;
};
const QList<StylePreset> &stylePresets();

} // namespace studio_brief

// Where the brief panel's add buttons and brand kit go: the dialogs that bring an image in or
// edit the kit. Each is given the panel, the composer and the purpose ("source", "reference").
struct StudioBriefDialogs {
    std::function<QCoro::Task<std::optional<StudioAsset>>(QWidget *, StudioComposerController &, QString)> upload;
    std::function<QCoro::Task<std::optional<StudioAsset>>(QWidget *, StudioComposerController &, QString)> library;
    std::function<QCoro::Task<std::optional<StudioAsset>>(QWidget *, StudioComposerController &, QString)> products;
    std::function<void(QWidget *, StudioComposerController &)> editBrandKit;
};

// The left column of the composer: mode, prompt, negative prompt, references, brand context,
// style and the text overlay. Its fields and controls follow the composer in place on every
// notification; a field takes the composer's text only when it differs, so typing is never
// interrupted and a half-typed brief stays in the composer.
class StudioBriefPanel : public QWidget {
    Q_OBJECT
public:
    StudioBriefPanel(StudioComposerController &controller, QString projectId, QString projectName,
                     KnowledgeService *knowledge, StudioBriefDialogs dialogs, StudioNoticeHost notice,
                     QWidget *parent = nullptr);
    ~StudioBriefPanel() override;

    StudioComposerController &controller() const { return m_controller; }

    // For tests.
    StudioTrack *modeTrack() const { return m_modeTrack; }
    QString modeDescription() const;
    QPlainTextEdit *promptEditor() const { return m_prompt; }
    StudioFieldBox *promptBox() const { return m_promptBox; }
    QPlainTextEdit *negativeEditor() const { return m_negative; }
    QString counter() const;
    bool counterIsDanger() const;
    QString overLength() const;
    StudioTap *enhanceButton() const { return m_enhance; }
    QString enhanceLabel() const;
    StudioTap *negativeToggle() const { return m_negativeToggle; }
    QString referencesHeading() const;
    QString referencesCountText() const;
    QStringList referenceStatus() const;
    QString busyText() const;
    StudioOutlineButton *uploadButton() const { return m_upload; }
    StudioOutlineButton *libraryButton() const { return m_library; }
    StudioOutlineButton *productsButton() const { return m_products; }
    StudioOutlineButton *fixButton() const { return m_fix; }
    QList<QWidget *> referenceThumbs() const;
    QWidget *sourceThumb() const { return m_sourceThumb; }
    StudioSwitch *brandSwitch() const { return m_brandSwitch; }
    QWidget *brandCard() const { return m_brandCard; }
    QString kitTitle() const;
    QString kitColoursText() const;
    StudioTap *editKitButton() const { return m_editKit; }
    QStringList knowledgeChips() const;
    StudioTap *styleTile(const QString &id) const;
    QWidget *copyBlock() const { return m_copy; }

    // Adds an image through one of the dialogs, as the buttons do ("upload", "library",
    // "products").
    void addImage(const QString &picker);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildModeBlock();
    QWidget *buildPromptBlock();
    QWidget *buildReferencesBlock();
    QWidget *buildBrandBlock();
    QWidget *buildStyleBlock();
    void refresh();
    void refreshMode();
    void refreshPrompt();
    void refreshReferences();
    void refreshBrand();
    void refreshStyle();
    void showKnowledge(const QList<KnowledgeCard> &cards);
    void watchKnowledge(bool on);
    void setNegativeOpen(bool open);
    QCoro::Task<> runAdd(QString picker, QString purpose);

    StudioComposerController &m_controller;
    QString m_projectId;
    QString m_projectName;
    KnowledgeService *m_knowledge;
    StudioBriefDialogs m_dialogs;
    StudioNoticeHost m_notice;
    // Mode.
    StudioTrack *m_modeTrack = nullptr;
    DsText *m_modeText = nullptr;
    // Prompt.
    DsText *m_counter = nullptr;
    StudioFieldBox *m_promptBox = nullptr;
    QPlainTextEdit *m_prompt = nullptr;
    StudioTap *m_enhance = nullptr;
    DsText *m_enhanceText = nullptr;
    StudioTap *m_negativeToggle = nullptr;
    QWidget *m_negativeChevron = nullptr;
    DsText *m_over = nullptr;
    QWidget *m_negativeGap = nullptr;
    StudioFieldBox *m_negativeBox = nullptr;
    QPlainTextEdit *m_negative = nullptr;
    QVBoxLayout *m_promptColumn = nullptr;
    // References.
    DsText *m_refTitle = nullptr;
    DsText *m_refCount = nullptr;
    QWidget *m_sourceRow = nullptr;
    QWidget *m_sourceSlot = nullptr;
    QWidget *m_sourceThumb = nullptr;
    DsText *m_sourceText = nullptr;
    QWidget *m_thumbs = nullptr;
    QString m_thumbsKey;
    QWidget *m_status = nullptr;
    QString m_statusKey;
    StudioOutlineButton *m_fix = nullptr;
    DsText *m_promptAlone = nullptr;
    QWidget *m_busyRow = nullptr;
    DsText *m_busyText = nullptr;
    StudioOutlineButton *m_upload = nullptr;
    StudioOutlineButton *m_library = nullptr;
    StudioOutlineButton *m_products = nullptr;
    bool m_adding = false;
    // Brand.
    StudioSwitch *m_brandSwitch = nullptr;
    QWidget *m_brandCard = nullptr;
    QWidget *m_kitLogo = nullptr;
    DsText *m_kitTitle = nullptr;
    DsText *m_kitEmpty = nullptr;
    QWidget *m_kitSwatches = nullptr;
    StudioTap *m_editKit = nullptr;
    QWidget *m_chips = nullptr;
    QStringList m_chipTitles;
    bool m_knowledgeDelivered = false;
    cloud::ListenerRegistration m_knowledgeStream;
    bool m_watchingKnowledge = false;
    StudioTap *m_logoRow = nullptr;
    StudioTap *m_coloursRow = nullptr;
    // Style.
    QList<QPair<QString, StudioTap *>> m_styleTiles;
    // Copy.
    QWidget *m_copy = nullptr;
};
