#pragma once

#include "src/features/studio/publish/add_to_campaigns_state.h"

#include <QImage>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <map>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QScrollArea;
class QVBoxLayout;
class BriskoSelect;
class DsText;
class StudioCreativeOptions;
class StudioSwitch;
class StudioTap;
struct StudioPalette;
namespace item_keys { class ListCursor; }

// The Where step's campaign list, painted: platform headers, campaign rows (a tristate check,
// the name, objective, status and picks, "LIVE", the chevron), the open rows' ad sets and the
// count of hidden campaigns. Only the rows in view are drawn, so five hundred campaigns cost
// what a screenful does.
class AddToCampaignsCampaignList : public QWidget {
    Q_OBJECT
public:
    enum class Kind { header, campaign, adSet, loading, empty, failed, noMatch, hidden };
    struct Item {
        Kind kind = Kind::campaign;
        QRect rect;
        int campaign = -1; // index into the shown campaigns
        AdGroup group;
        QString text;
    };

    explicit AddToCampaignsCampaignList(AddToCampaignsState &state, QWidget *parent = nullptr);
    void rebuild();
    const QList<Item> &items() const { return m_items; }
    const QList<Campaign> &shown() const { return m_shown; }
    // Does what a click at `pos` does.
    void clickAt(QPoint pos);
    // The item the ring is drawn on now: -1 while the list is without the keyboard, or has it
    // from a click and no key yet. The list is one Tab stop whose arrows walk the campaigns and
    // ad sets, Space ticks, Return opens a campaign's ad sets (ticks an ad set), Right and Left
    // open and close them.
    int ringItem() const;
    // Where the row of the campaign (by document id) and its check box are; empty when not shown.
    QRect rowOf(const QString &campaignId) const;
    QRect checkOf(const QString &campaignId) const;
    QRect adSetLine(const QString &campaignId, const QString &adGroupId) const;
    QSize sizeHint() const override { return {400, m_height}; }

    // Where the keyboard is, for the scroll area around the list: the current row (it otherwise
    // takes the list's middle and scrolls there as the keyboard leaves).
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // The group a campaign is listed under: its platform, or the id of one Brisko does not know.
    static QString groupOf(const Campaign &campaign);
    QString keyOf(int item) const;
    bool isStop(int item) const;
    // What a click on the item does: its check when `check`, else the row itself.
    void act(int item, bool check);
    void expand(int item, bool open);

    AddToCampaignsState &m_state;
    item_keys::ListCursor *m_keys;
    bool m_ringShown = false;
    QList<Campaign> m_shown;
    QList<Item> m_items;
    int m_height = 0;
    int m_laidOutWidth = 0;
};

// Step 1: pick ad sets.
class AddToCampaignsWhereStep : public QWidget {
    Q_OBJECT
public:
    explicit AddToCampaignsWhereStep(AddToCampaignsState &state, QWidget *parent = nullptr);
    void sync();

    QLineEdit *search() const { return m_search; }
    AddToCampaignsCampaignList *list() const { return m_list; }
    QWidget *chips() const { return m_chips; }
    // The chip of a platform, or "All" for none.
    StudioTap *chip(std::optional<AdPlatform> platform) const;
    QWidget *panel() const { return m_panel; }
    // The selection panel's list of picks, which scrolls.
    QScrollArea *picksArea() const { return m_picksArea; }
    // The picks' remove buttons by pick key ("<campaign id>/<ad set id>").
    StudioTap *removeButton(const QString &key) const;
    // The texts of the list of picks in the order shown: each campaign's name, then its ad sets.
    QStringList pickLines() const;
    // The whole-body message shown now (loading failed, nothing fits), else empty.
    QString note() const;

private:
    void syncChips();
    void syncPanel();
    QWidget *pickRow(const AddToCampaignsTarget &target, bool title);

    AddToCampaignsState &m_state;
    QWidget *m_body;        // filter row, list and panel
    QWidget *m_whole;       // spinner or note in place of the body
    QVBoxLayout *m_wholeColumn;
    QLineEdit *m_search;
    QWidget *m_chips;
    // The chips by key (a platform's wire id, "all"), in the order shown; kept while the
    // platforms stay the same, so the keyboard stays on a chip it pressed.
    std::map<QString, StudioTap *> m_chipByKey;
    QStringList m_chipKeys;
    QScrollArea *m_scroll;
    AddToCampaignsCampaignList *m_list;
    QWidget *m_panel;
    StudioTap *m_clear;
    DsText *m_count;
    DsText *m_hint;
    QScrollArea *m_picksArea;
    QVBoxLayout *m_picks;
    // The rows of the list of picks by key ("c:" and a campaign id for its title, else the pick's
    // key), in the order shown: kept across changes, so the list keeps its scroll.
    std::map<QString, QPointer<QWidget>> m_pickRowByKey;
    QStringList m_pickKeys;
    QString m_note;
    QString m_wholeKey;
};

// A text field of the Ad step with its label, the combined limit of its text over the picked
// platforms (caption, counter, maximum) and, for primary text, several lines.
class AddToCampaignsLimitedField : public QWidget {
    Q_OBJECT
public:
    AddToCampaignsLimitedField(AddToCampaignsState &state, QString key, QString label, QString *value, int maxLines = 1,
                               QWidget *parent = nullptr);
    // Reads the limit again (the picked platforms may have changed).
    void refresh();
    QString counterText() const;
    QString captionText() const;
    // The colour role of the counter now: "danger", "warning" or "muted".
    QString counterTone() const;
    QLineEdit *line() const { return m_line; }
    QPlainTextEdit *lines() const { return m_lines; }
    void setText(const QString &text);

private:
    void edited();
    // How long the text may be now: the limit, or what it holds when that is longer.
    int allowedLength() const;

    AddToCampaignsState &m_state;
    QString m_key;
    QString *m_value;
    QLineEdit *m_line = nullptr;
    QPlainTextEdit *m_lines = nullptr;
    DsText *m_caption;
    DsText *m_counter;
    AddToCampaignsLimit m_limit;
};

// Step 2: the shared ad and each platform's settings.
class AddToCampaignsAdStep : public QWidget {
    Q_OBJECT
public:
    explicit AddToCampaignsAdStep(AddToCampaignsState &state, QWidget *parent = nullptr);
    void sync();

    QLineEdit *nameField() const { return m_name; }
    QLineEdit *linkField() const { return m_link; }
    QLineEdit *businessNameField() const;
    AddToCampaignsLimitedField *headline() const { return m_headline; }
    AddToCampaignsLimitedField *message() const { return m_message; }
    QList<QLineEdit *> nameFields() const { return m_names; }
    QWidget *platformCard(AdPlatform platform) const;
    QWidget *errorBox() const { return m_errorBox; }
    // Every text shown in the platform cards, in order (for tests and the gallery).
    QStringList cardTexts(AdPlatform platform) const;

private:
    // A platform's card, kept across changes: its options block, the count of ads, the call to
    // action and a destination block per account with the key of what it shows.
    struct Card {
        QPointer<QWidget> box;
        StudioCreativeOptions *options = nullptr;
        DsText *count = nullptr;
        BriskoSelect *cta = nullptr;
        QVBoxLayout *destinations = nullptr;
        std::map<QString, std::pair<QString, QPointer<QWidget>>> blocks;
    };
    void buildCard(Card &card, AdPlatform platform);
    void syncCard(Card &card, const AddToCampaignsState::PlatformSetup &setup);
    QString destinationKey(const AddToCampaignsState::PlatformSetup &setup, const QString &account) const;
    QWidget *destinationBlock(const AddToCampaignsState::PlatformSetup &setup, const QString &account);

    AddToCampaignsState &m_state;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_link = nullptr;
    QList<QLineEdit *> m_names;
    AddToCampaignsLimitedField *m_headline;
    AddToCampaignsLimitedField *m_message;
    AddToCampaignsLimitedField *m_business;
    AddToCampaignsLimitedField *m_description;
    QWidget *m_googleRow;
    QWidget *m_burnRow = nullptr;
    StudioSwitch *m_burn = nullptr;
    QVBoxLayout *m_cards;
    QWidget *m_errorBox;
    DsText *m_errorText;
    std::map<AdPlatform, Card> m_cardByPlatform;
};

// A destination's picture in the Ad step's drop-down: the picture cover-fit in a circle, or, while
// it loads or when it cannot, the name's initial on the sunken fill.
constexpr int kDestinationAvatarSize = 16;
QPixmap studioDestinationAvatar(const QImage &picture, const QString &name, const StudioPalette &palette, qreal dpr = 1);

// Step 3: the run's progress: the headline and a row per ad set and creative, each brought up
// to date in place as the run goes.
class AddToCampaignsPublishStep : public QWidget {
    Q_OBJECT
public:
    explicit AddToCampaignsPublishStep(AddToCampaignsState &state, QWidget *parent = nullptr);
    void sync();

private:
    struct Row {
        QPointer<QWidget> card;
        QHBoxLayout *markLine = nullptr;
        QWidget *mark = nullptr;
        AddToCampaignsState::Pair pair = AddToCampaignsState::Pair::waiting;
        DsText *title = nullptr;
        DsText *error = nullptr;
        DsText *stage = nullptr;
    };
    AddToCampaignsState &m_state;
    QWidget *m_spinner;
    DsText *m_headline;
    QVBoxLayout *m_rows;
    std::map<QString, Row> m_rowByKey;
};

QWidget *addToCampaignsPublishStep(AddToCampaignsState &state, QWidget *parent = nullptr);
