#pragma once

#include "src/features/studio/models/studio_catalog.h"
#include "src/features/studio/widgets/studio_dialog.h"

#include "cloud/firestore.h"

#include <QList>
#include <QString>

#include <optional>

class StudioComposerController;
class StudioTap;
struct StudioJob;

// What the model browser's cards say of a model.
namespace studio_models {
// The mode's line under the mode switch and the browser's tabs.
QString modeDescription(StudioMode mode);
QString modeLabel(StudioMode mode);
// "Source image", "Source + 2 refs", "Text only", "Start frame", "Up to 4 refs".
QString referencesTag(const StudioModel &model, StudioMode mode);
// "Keeps source framing" in edit, else the model's ratios joined by " · ".
QString framingTag(const StudioModel &model, StudioMode mode);
} // namespace studio_models

// "All models": the catalogue's models of each mode; a pick makes it the composer's model,
// switching the composer's mode when needed, and closes the browser.
class StudioModelBrowser : public StudioDialog {
    Q_OBJECT
public:
    StudioModelBrowser(QWidget *anchor, StudioComposerController &controller);

    StudioMode shownMode() const { return m_mode; }
    void showMode(StudioMode mode);
    StudioTap *tab(StudioMode mode) const { return m_tabs.value(int(mode)); }
    QList<StudioTap *> rows() const { return m_rows; }
    // The texts of row i: name, tags (badge, "IN USE"), the provider line and the small tags.
    QStringList rowTexts(int index) const;

private:
    void rebuildList();
    StudioComposerController &m_controller;
    StudioMode m_mode;
    QList<StudioTap *> m_tabs;
    DsText *m_description = nullptr;
    QWidget *m_list = nullptr;
    QList<StudioTap *> m_rows;
};

// "Versions": every run of the creative open in the composer, newest first; a pick opens it.
class StudioVersionsDialog : public StudioDialog {
    Q_OBJECT
public:
    StudioVersionsDialog(QWidget *anchor, StudioComposerController &controller);

    // What the body shows now: "empty", "spinner", "failed" or "list".
    QString state() const { return m_state; }
    QList<StudioTap *> rows() const { return m_rows; }
    QStringList rowTitles() const;
    // The detail line of a run: time, model and "<landed>/<variants> variants".
    static QString detailLine(const StudioJob &run);

private:
    void showBody(const QString &state, QWidget *content);
    void showRuns(const QList<StudioJob> &runs);
    StudioComposerController &m_controller;
    cloud::ListenerRegistration m_runs;
    QString m_state;
    QList<StudioTap *> m_rows;
};

// Closes the composer's open popover and opens the model browser over the anchor's window.
StudioModelBrowser *studioBrowseModels(QWidget *anchor, StudioComposerController &controller);
// Opens the versions dialog over the anchor's window.
StudioVersionsDialog *studioShowVersions(QWidget *anchor, StudioComposerController &controller);
