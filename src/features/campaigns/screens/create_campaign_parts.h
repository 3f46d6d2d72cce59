#pragma once

#include "src/core/ads/ad_platform.h"

#include <QAbstractButton>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class BriskoButton;
class BusySpinner;
class ComposerPopover;
class DsIconButton;
class DsText;
class QVBoxLayout;

// The pieces of the create-campaign sheet around its editors: the header, the structure rail
// and the footer. They show what they are given and call back; the sheet owns the state.

// Platform tile, "Create · <platform>", the campaign title (and the focused ad set) and "Close".
class WizardHeader : public QWidget {
    Q_OBJECT
public:
    struct Content {
        AdPlatform platform = AdPlatform::meta;
        QString campaignTitle;
        QString adSetName;   // empty: the title stops at the campaign
        bool campaignFocused = false;
        bool busy = false;
        bool operator==(const Content &) const = default;
    };

    WizardHeader(std::function<void()> onClose, QWidget *parent = nullptr);
    void setContent(const Content &content);
    const Content &content() const { return m_content; }
    // The title line as drawn (campaign, then "  ›  " and the ad set).
    QString titleText() const;
    QString eyebrowText() const;
    DsIconButton *closeButton() const { return m_close; }

    QSize sizeHint() const override { return {400, 68}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Content m_content;
    DsIconButton *m_close;
};

// One row of the structure tree.
struct WizardTreeRow {
    enum class Kind { campaign, adSet, ad };
    Kind kind = Kind::campaign;
    QString adSetId;
    QString title;
    QString subtitle;
    bool selected = false;
    bool complete = false;
    bool operator==(const WizardTreeRow &) const = default;
};

class WizardTreeItem : public QAbstractButton {
    Q_OBJECT
public:
    WizardTreeItem(const WizardTreeRow &row, QWidget *parent = nullptr);
    void setRow(const WizardTreeRow &row);
    const WizardTreeRow &row() const { return m_row; }
    // The trailing "More" button (ad-set rows only).
    DsIconButton *moreButton() const { return m_more; }

    QSize sizeHint() const override { return {240, 44}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    WizardTreeRow m_row;
    DsIconButton *m_more = nullptr;
    bool m_hovered = false;
};

// "STRUCTURE", the tree of campaign, ad sets and ads, and "Create <ad set>".
class WizardRail : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> selectCampaign;
        std::function<void(const QString &)> selectAdSet;
        std::function<void(const QString &)> selectAd;
        std::function<void()> addAdSet;
        std::function<void(const QString &)> duplicateAdSet;
        std::function<void(const QString &)> removeAdSet;
    };
    struct Menu {
        QString duplicateLabel; // "Duplicate ad set"
        QString deleteLabel;    // "Delete ad set"
        bool duplicationOffered = true;
        bool deletionOffered = false;
    };

    static constexpr int kWidth = 260;

    WizardRail(Actions actions, QWidget *parent = nullptr);
    ~WizardRail() override;
    // Rebuilds the rows only when their kinds or ad sets changed; otherwise updates them in place.
    void setRows(const QList<WizardTreeRow> &rows, const Menu &menu, const QString &addLabel);
    QList<WizardTreeItem *> items() const { return m_items; }
    BriskoButton *addButton() const { return m_add; }
    // Opens the "More" menu of an ad set's row (as a click on it does).
    void openMenu(const QString &adSetId);
    QWidget *openMenuContent() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Actions m_actions;
    Menu m_menu;
    QVBoxLayout *m_column;
    QList<WizardTreeItem *> m_items;
    BriskoButton *m_add;
    std::shared_ptr<ComposerPopover> m_popover;
};

// "Close", the progress sentence and the publish button.
class WizardFooter : public QWidget {
    Q_OBJECT
public:
    WizardFooter(std::function<void()> onClose, std::function<void()> onSubmit, QWidget *parent = nullptr);
    void setState(bool busy, const QString &publishLabel, const QString &status);
    BriskoButton *closeButton() const { return m_close; }
    BriskoButton *publishButton() const { return m_publish; }
    QString statusText() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    BriskoButton *m_close;
    DsText *m_status;
    BriskoButton *m_publish;
    BusySpinner *m_spinner;
    QString m_label;
};

// The sheet's width in a window `windowWidth` wide: the window's own below 720, else 90 % of it
// between 720 and 1180.
int wizardSheetWidth(int windowWidth);
