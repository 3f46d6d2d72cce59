/*
 * Refuses a whole commit as soon as one of its writes has a path in a studio collection; neither
 * the caller nor the database is consulted.
 */
#include "server/functions/studio_rules.h"

#include "server/functions/rule_checks.h"

namespace server {

void checkStudioWrites(cloud::Firestore &, const std::optional<QString> &, const QList<cloud::Write> &writes)
{
    static const QStringList collections{QStringLiteral("studio_jobs"), QStringLiteral("studio_assets"),
                                         QStringLiteral("studio_brand_kits")};
    // Only the first segment is compared, so a document nested below a studio document is refused
    // as well.
    for (const cloud::Write &write : writes)
        if (!write.document.isEmpty() && collections.contains(write.document.first()))
            rules::refuse(QStringLiteral("Studio runs, images and brand kits are saved by the studio itself."));
}

} // namespace server
