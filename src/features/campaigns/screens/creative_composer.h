#pragma once

#include "src/features/campaigns/models/ad_creative_draft.h"
#include "src/features/campaigns/models/creative_records.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class BriskoButton;
class BriskoSelect;
class BriskoTextField;
class CreativeService;
class QVBoxLayout;

struct CreativeComposerOptions {
    // The creative being edited, owned by the host; null once it is gone.
    std::function<AdCreativeDraft *()> draft;
    CreativeService *service = nullptr;
    QString projectId;
    std::optional<QString> objective{}; // wire id
    std::optional<QString> accountId{};
    std::function<void()> onChanged{};  // after every change the user makes
    CreativeLibraryLookup library{};
};

// The limited field's rules: the counter, and the error or note under it.
struct LimitedFieldText {
    QString counter;              // "<length> / <max>"
    std::optional<QString> error; // the minimum's sentence, else the truncation note
    static LimitedFieldText of(const QString &text, const TextLimit &limit);
};

// The sentence over an empty list of publishing destinations.
QString emptyDestinationsSentence(AdPlatform platform, const CreativeDestinations &destinations, const QString &label);
// "Facebook Page", "Board", "Company Page", "Identity", else "Destination".
QString defaultDestinationLabel(AdPlatform platform);
// The facts line of a format's spec card.
QString specFacts(const CreativeFormatSpec &format);

// Edits one ad's creative in place: its format, its media (a file, a YouTube video or a studio
// creative), where it is published (Page, Board, Company Page or TikTok identity), its URL, call
// to action and texts within the platform's limits. It never uploads or publishes; the host does.
class CreativeComposer : public QWidget {
    Q_OBJECT
public:
    CreativeComposer(CreativeComposerOptions options, QWidget *parent = nullptr);
    ~CreativeComposer() override;

    // New arguments from the host: another account loads the destinations again; another objective
    // only changes which formats are offered.
    void setArguments(const std::optional<QString> &objective, const std::optional<QString> &accountId);

    // What tests and the gallery look at.
    const CreativeDestinations &destinations() const { return m_destinations; }
    bool isLoadingDestinations() const { return m_loadingDestinations; }
    std::optional<QString> destinationError() const { return m_destinationError; }
    std::optional<QString> mediaError() const { return m_mediaError; }
    bool isManualDestination() const { return m_manualDestination; }
    QStringList formatChoices() const;

    // The user's moves, as the controls make them.
    void chooseFormat(const QString &format);
    void pickFile();
    void pickFromLibrary();
    void removeFile();
    void enterDestinationManually();
    void retryDestinations();

    // Makes sure the draft's format is one the objective allows (clearing its media if not);
    // fires nothing. True when it changed the draft.
    static bool ensureFormatIsAllowed(AdCreativeDraft &draft, const std::optional<QString> &objective);

private:
    AdCreativeDraft *draft() const { return m_options.draft ? m_options.draft() : nullptr; }
    void changed();
    void rebuild();
    QCoro::Task<> loadDestinations();
    QCoro::Task<> runPickFile();
    QCoro::Task<> runPickFromLibrary();
    QWidget *buildFormats();
    QWidget *buildMedia();
    QWidget *buildDestination();
    QWidget *buildCopy();
    QWidget *manualDestinationField(const QString &label);
    void ensureRsaControllers();

    CreativeComposerOptions m_options;
    AdPlatform m_platform = AdPlatform::meta;
    CreativeDestinations m_destinations;
    bool m_loadingDestinations = false;
    std::optional<QString> m_destinationError;
    bool m_manualDestination = false;
    QString m_manualDestinationText;
    std::optional<QString> m_mediaError;
    int m_loadSeq = 0;
    // The responsive search ad's texts as typed (Google), kept across rebuilds.
    QStringList m_headlineTexts;
    QStringList m_descriptionTexts;
    QVBoxLayout *m_column;
    QPointer<QWidget> m_body;
};
