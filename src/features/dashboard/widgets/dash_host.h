#pragma once

#include "src/features/dashboard/models/dashboard_config.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <exception>
#include <functional>
#include <memory>

class CampaignActionService;
class HomeDashboardController;
class QWidget;
struct DashData;

// What the dashboard's tiles reach beyond their data: the shell's notices and hand-offs, the
// action service the approval rows decide through and the clock. The page
// (or the gallery, or a test) fills it; a missing piece makes its control inert, never faked.
struct DashHost {
    // A transient notice over the anchor's window.
    std::function<void(QWidget *anchor, const QString &text)> notice{};
    // Opens the agent dock with the prompt waiting in its composer; nothing is sent.
    std::function<void(const QString &prompt, const QString &source)> sendToAgent{};
    // Opens the agent dock on its Approvals tab.
    std::function<void()> openApprovals{};
    CampaignActionService *actions = nullptr;
    std::function<QDateTime()> now{};

    QDateTime currentTime() const { return now ? now() : QDateTime::currentDateTime(); }
};

// The sentence of a failure for a notice: a server function's or the database's own message
// (never the transport's whole text form); a call that timed out says the outcome is not
// confirmed and that the live list shows the truth.
QString dashFailureMessage(const std::exception_ptr &error);

// Stores a changed layout from inside a tile as a change that cannot be undone. On failure the
// controller has already put the stored layout back; the notice "Could not save the dashboard: "
// and the reason shows over the window the tile was in, even when the tile has gone since.
// Never throws.
void dashSave(QWidget *context, HomeDashboardController &controller, DashboardConfig config, const DashHost &host);
QCoro::Task<> dashSaveTask(QWidget *context, HomeDashboardController *controller, DashboardConfig config, DashHost host);

// The body of a series-driven tile while the filtered series is missing: the failure line when
// the series load failed, else the loading rows.
QWidget *dashPending(const DashData &data, int rows = 3);
