/*
 * Stands in for image generation with two server functions that share nothing but the run's
 * document and the fixture's fields. The start call stores a running run and hands back its id;
 * the refresh call loads that run by id, fills in its outputs and closes it. The outcome, image
 * size and colour are read when a refresh arrives, so a test may change them between the two
 * calls.
 */
#include "tests/features/studio/studio_hosted_fixture.h"
#include "tests/features/studio/hosted_studio_runs.h"

#include "server/function_error.h"
#include "server/function_registry.h"
#include "server/functions/accounts_store.h"
#include "server/functions/studio_store.h"


using namespace server;


void StudioHostedFixture::install(FunctionRegistry &registry)
{
    // The counter goes up on arrival, ahead of the membership check, so a refused call is counted
    // too.
    registry.add(QStringLiteral("startStudioGeneration"), [this](const CallContext &call) -> QVariant {
        ++starts;
        QVariantMap request = call.dataMap();
        const auto project = studio_store::requireProjectMember(
            call, accounts_store::requireId(request, QStringLiteral("projectId")));
        request.remove(QStringLiteral("projectId"));
        // A missing or non-numeric value reads as 0 and becomes 1 output; 9 becomes 4.
        const qint64 variants = std::clamp<qint64>(request.value(QStringLiteral("variants")).toLongLong(), 1, 4);
        QVariantList outputs;
        for (qint64 i = 0; i < variants; ++i)
            outputs << QVariantMap{{QStringLiteral("index"), i}, {QStringLiteral("status"), QStringLiteral("starting")}};
        QVariantMap run{
            {QStringLiteral("orgId"), project.organisationId},
            {QStringLiteral("projectId"), project.projectId},
            {QStringLiteral("status"), QStringLiteral("running")},
            {QStringLiteral("createdAt"), studio_store::nowMs()},
            {QStringLiteral("brief"), request},
            {QStringLiteral("outputs"), outputs},
        };
        for (const char *key : {"mode", "modelId", "prompt", "aspectRatio", "variants", "duration", "lineageId"})
            if (request.contains(QLatin1String(key)))
                run.insert(QLatin1String(key), request.value(QLatin1String(key)));
        const cloud::DocumentReference ref =
            accounts_store::database(call).collection(studio_store::jobsCollection()).doc();
        ref.setNow(run);
        return QVariantMap{{QStringLiteral("jobId"), ref.id()}};
    });
    registry.add(QStringLiteral("refreshStudioGeneration"), [this](const CallContext &call) -> QVariant {
        ++refreshes;
        const auto run = studio_store::requireRunMember(
            call, accounts_store::requireId(call.dataMap(), QStringLiteral("jobId")));
        // A finished run answers with its stored status, so a repeated refresh neither stores
        // images again nor changes the outputs, even if the outcome was altered since.
        if (run.data.value(QStringLiteral("status")).toString() != QLatin1String("running"))
            return QVariantMap{{QStringLiteral("status"), run.data.value(QStringLiteral("status"))}};
        QVariantList outputs = run.data.value(QStringLiteral("outputs")).toList();
        for (int i = 0; i < outputs.size(); ++i) {
            QVariantMap output = outputs[i].toMap();
            // With the partial outcome and three outputs, index 0 succeeds while 1 and 2 end as
            // failed; with blocked, none is made.
            const bool made = outcome == Outcome::succeeded || (outcome == Outcome::partial && i == 0);
            if (made) {
                output.insert(QStringLiteral("status"), QStringLiteral("succeeded"));
                output.insert(QStringLiteral("url"), studio_store::storeFile(call, hosted_studio::sampleJpeg(imageSize, colour, i)));
                output.insert(QStringLiteral("contentType"), QStringLiteral("image/jpeg"));
                output.insert(QStringLiteral("width"), imageSize.width());
                output.insert(QStringLiteral("height"), imageSize.height());
            } else {
                const bool blocked = outcome == Outcome::blocked;
                output.insert(QStringLiteral("status"), blocked ? QStringLiteral("blocked") : QStringLiteral("failed"));
                output.insert(QStringLiteral("error"), blocked ? QStringLiteral("The prompt was refused.")
                                                               : QStringLiteral("The model did not finish."));
            }
            // The map above is a copy of the list's entry, so the changes are lost unless it is
            // put back.
            outputs[i] = output;
        }
        const QString status = outcome == Outcome::succeeded ? QStringLiteral("succeeded")
            : outcome == Outcome::partial                    ? QStringLiteral("partial")
                                                             : QStringLiteral("blocked");
        // Outputs and status go in one update, so that no reader finds a finished run whose
        // outputs are still starting.
        run.ref.updateNow(QVariantMap{{QStringLiteral("outputs"), outputs}, {QStringLiteral("status"), status}});
        return QVariantMap{{QStringLiteral("status"), status}};
    });
}
