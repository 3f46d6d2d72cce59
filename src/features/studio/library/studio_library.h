#pragma once

#include "src/features/studio/library/studio_library_grid.h"
#include "src/features/studio/library/studio_library_state.h"
#include "src/features/studio/publish/add_to_campaigns_state.h"
#include "src/features/studio/widgets/studio_palette.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLineEdit;
class QStackedLayout;
class StudioComposerController;
class StudioInkButton;
class StudioOutlineButton;
class StudioTap;
class StudioTileArt;
class StudioTrack;
class DsText;
struct Project;

// What the library reaches beyond the composer controller.
struct StudioLibraryServices {
    // The publishing wizard's services (the project, call to action and logo are filled per use).
    AddToCampaignsServices publishing;
    // Opens the placement board for a run; none where the board is not available.
    std::function<void(QWidget *context, StudioComposerController &controller, const StudioJob &run)> placementBoard{};
    StudioNoticeHost notice{};
    // The time sections are reckoned from (the system's by default).
    StudioLibraryState::Clock clock{};
};

// The studio's run library, shown under the composer's header in place of its columns: a
// toolbar (kind filter, prompt search, Select, New creative) over the grid of the project's runs
// by date, its empty and failure states, and in selection mode a floating bar that adds the
// picked runs to campaigns or deletes them. It reads and changes the studio only through the
// composer controller; its filter, search, page and picks go when it is left.
class StudioLibrary : public QWidget {
    Q_OBJECT
public:
    StudioLibrary(StudioComposerController &controller, StudioLibraryServices services, QWidget *parent = nullptr);
    ~StudioLibrary() override;

    StudioLibraryState &state() const { return *m_state; }
    StudioLibraryModel &model() const { return *m_model; }
    StudioLibraryGrid *grid() const { return m_grid; }
    StudioTileArt &art() const { return *m_art; }

    // What tests and the gallery reach.
    StudioTrack *kindTrack() const { return m_track; }
    QLineEdit *searchField() const { return m_search; }
    StudioOutlineButton *selectButton() const { return m_select; }
    // The empty or failure state's title ("No creatives yet"); empty while the grid shows.
    QString emptyTitle() const;
    QWidget *selectionBar() const { return m_bar; }
    QString selectionCount() const;
    StudioTap *selectAllButton() const { return m_selectAll; }
    StudioOutlineButton *deleteButton() const { return m_delete; }
    StudioInkButton *addButton() const { return m_add; }
    StudioTap *doneButton() const { return m_done; }
    bool deleteEnabled() const;

    // The actions, as the controls call them.
    void addPicked();
    void deletePicked();
    // "New creative": asks "Discard this draft?" first when the composer holds one.
    void newCreative();
    void act(const StudioJob &run, StudioRunAction action);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void refreshBody();
    void refreshBar();
    void placeBar();
    QWidget *emptyState(const QString &icon, const QString &title, const QString &message, bool newCreative);
    QCoro::Task<> runNewCreative();
    QCoro::Task<> runAddPicked(QList<StudioAdCreative> creatives);
    QCoro::Task<> runDeletePicked(QList<StudioJob> runs);
    QCoro::Task<> runDeleteOne(StudioJob run);
    void addToCampaign(const StudioJob &run);
    void download(const StudioJob &run);
    AddToCampaignsServices publishingFor() const;

    StudioComposerController &m_controller;
    StudioLibraryServices m_services;
    StudioLibraryState *m_state;
    StudioLibraryModel *m_model;
    StudioTileArt *m_art;

    StudioTrack *m_track;
    QLineEdit *m_search;
    StudioOutlineButton *m_select;
    QWidget *m_body;
    QStackedLayout *m_pages;
    QWidget *m_empty = nullptr;
    QString m_emptyKey;
    QString m_emptyTitle;
    StudioLibraryGrid *m_grid;
    QWidget *m_spinner;

    QWidget *m_bar;
    DsText *m_count;
    StudioTap *m_selectAll;
    StudioOutlineButton *m_delete;
    StudioInkButton *m_add;
    StudioTap *m_done;

    // What the grid's rows were built from; a change rebuilds them.
    struct Shown {
        quint64 revision = 0;
        int filter = -1;
        QString query;
        QDate day;
        bool operator==(const Shown &) const = default;
    };
    Shown m_shown;
};

// The composer page's library view over these services.
std::function<QWidget *(StudioComposerController &, const Project &, QWidget *)> studioLibraryPart(
    StudioLibraryServices services);
