#pragma once

#include "src/features/campaigns/models/campaign.h"
#include "src/features/dashboard/controllers/home_dashboard_controller.h"

#include <QList>
#include <QString>

#include <optional>

// What the home page hands to its header, its grid and every tile during one rebuild, so that
// all of them read the same project, controller, filtered series, campaigns and insights. Built
// afresh on every rebuild; the controller stays owned by the page. The pending approvals travel
// beside it, not in it.
struct DashData {
    QString projectId;
    HomeDashboardController *controller = nullptr;
    std::optional<HomeSeries> view;  // the controller's view; none before the series loads
    QList<Campaign> campaigns;       // the campaigns stream's latest list; empty until it delivers
    QList<DashInsight> insights;     // from the view; empty without one

    // The bundle of the controller's current state and the page's campaigns.
    static DashData of(HomeDashboardController &controller, QList<Campaign> campaigns)
    {
        std::optional<HomeSeries> view = controller.view();
        QList<DashInsight> insights =
            view ? buildInsights(*view, campaigns, controller.range(), controller.config().kpis) : QList<DashInsight>();
        return DashData{controller.projectId(), &controller, std::move(view), std::move(campaigns), std::move(insights)};
    }
};
