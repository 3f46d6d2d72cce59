#pragma once

#include "src/core/ads/ad_platform.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <optional>

class BriskoTextField;
class BusySpinner;
class CampaignActionService;
class DsIconButton;
class DsText;
class QKeyEvent;
class QScrollArea;
class QTimer;
class QVBoxLayout;
class TargetingResultsPanel;
namespace item_keys { class ListCursor; }

enum class TargetingPickerMode { audience, locations };

struct TargetingPickerOptions {
    QString projectId;
    AdPlatform platform = AdPlatform::meta;
    QList<QVariantMap> selected;                          // owned by the host
    std::function<void(QList<QVariantMap>)> onChanged{};  // a new list after every add or remove
    std::optional<QString> accountId{};
    bool keywordMode = false;
    TargetingPickerMode mode = TargetingPickerMode::audience;
    std::optional<QString> countryCode{}; // sent in locations mode only
    std::optional<QString> objective{};   // sent in locations mode only
};

// The secondary line of a targeting row: its type in capitalised words, " · " and its path;
// the path alone without a type; none without either.
std::optional<QString> describeTargetingRow(const QVariantMap &row);
// What identifies a row: its "id", else its "name", as text.
QString targetingIdentity(const QVariantMap &row);
// The entry a picked row becomes: "id", "name" and the facts worth keeping.
QVariantMap targetingEntryFrom(const QVariantMap &row);
// The search type sent: "location", "keyword" (Google, or keyword mode) or "interest".
QString targetingSearchType(TargetingPickerMode mode, AdPlatform platform, bool keywordMode);
// The failure as the user reads it: the reconnect sentence for an expired connection, else the
// failure's message.
QString targetingErrorText(const std::exception &error, AdPlatform platform);

// Finds and collects locations, or interests, member facets and keywords, for one ad set. Each
// pause in typing (280 ms, two characters at least) asks the server; the answers show in a
// panel under the field with their audience size; a tap adds or removes one. The picker keeps
// no selection: it shows the host's and hands every changed list back.
//
// By keys: Down in the field enters the answers, whose keyboard is the kit's list cursor; Return
// or Space adds or removes the answer under it, Escape (or Up from the first answer) goes back to
// the field. Each picked entry's "Remove" is a Tab stop; when one goes, the keyboard moves to the
// next entry's, else to the field.
class TargetingPicker : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDebounceMs = 280;

    TargetingPicker(CampaignActionService &actions, TargetingPickerOptions options, QWidget *parent = nullptr);
    ~TargetingPicker() override;

    // The host's selection after it stored a change.
    void setSelected(const QList<QVariantMap> &selected);
    void setAccountId(const std::optional<QString> &accountId) { m_options.accountId = accountId; }
    void setCountryCode(const std::optional<QString> &countryCode) { m_options.countryCode = countryCode; }
    void setObjective(const std::optional<QString> &objective) { m_options.objective = objective; }

    const TargetingPickerOptions &options() const { return m_options; }
    BriskoTextField *searchField() const { return m_field; }
    bool isOpen() const { return m_open; }
    bool isSearching() const { return m_searching; }
    const QList<QVariantMap> &results() const { return m_results; }
    std::optional<QString> errorText() const { return m_error; }
    TargetingResultsPanel *resultsPanel() const { return m_panel; }
    QTimer *debounceTimer() const { return m_debounce; }
    int requestCount() const { return m_requestSeq; }

    void toggle(const QVariantMap &row);
    void clear();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool fieldKey(const QKeyEvent *event);
    bool resultsKey(const QKeyEvent *event);
    void onQueryChanged(const QString &text);
    QCoro::Task<> search(QString query);
    void refresh();
    void rebuildSelection();

    CampaignActionService &m_actions;
    TargetingPickerOptions m_options;
    QList<QVariantMap> m_results;
    bool m_searching = false;
    bool m_open = false;
    std::optional<QString> m_error;
    int m_requestSeq = 0;
    QString m_pendingQuery;

    QTimer *m_debounce;
    QVBoxLayout *m_selectedColumn;
    BriskoTextField *m_field;
    BusySpinner *m_spinner;
    DsIconButton *m_clear;
    DsText *m_errorLine;
    QScrollArea *m_scroll;
    TargetingResultsPanel *m_panel;
};

// The painted list of search answers: a spinner line while searching, a sentence when nothing
// matched, else one row per answer (plus or check, type line, name, size) that toggles on a tap.
class TargetingResultsPanel : public QWidget {
    Q_OBJECT
public:
    struct Row {
        QVariantMap data;
        std::optional<QString> secondary;
        QString name;
        QString size;
        bool selected = false;
    };

    explicit TargetingResultsPanel(QString sizeCaption, std::function<void(const QVariantMap &)> onTap, QWidget *parent = nullptr);

    void setSearching(bool searching);
    void setRows(QList<Row> rows);
    // The selection marks only (after a toggle).
    void setSelectedIdentities(const QStringList &identities);
    const QList<Row> &rows() const { return m_rows; }
    // The keyboard of the answers.
    item_keys::ListCursor *cursor() const { return m_cursor; }
    // The rectangle of row `index` in the panel.
    QRect rowRect(int index) const;
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void layoutRows(int width) const;
    int rowAt(const QPoint &point) const;

    QString m_sizeCaption;
    std::function<void(const QVariantMap &)> m_onTap;
    item_keys::ListCursor *m_cursor;
    QList<Row> m_rows;
    bool m_searching = false;
    int m_hovered = -1;
    mutable QList<int> m_tops; // row tops, plus the total height at the end
    mutable int m_laidOutWidth = -1;
};
