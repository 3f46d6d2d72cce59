/*
 * Builds, edits and checks a campaign draft, turns it into the creation request and reads the
 * reply or the failure that comes back. start() and changePlatform() seed one ad set, and adding,
 * duplicating or removing one moves `focus` along, so that it keeps naming an ad set in the list.
 * validate() writes its first failure into `error`, `errorField` and `focus`; requestArgs()
 * repeats none of those checks, so it belongs after a validate() that returned true. Ad-set ids
 * come from the one counter `adSetSeq`, which is not reset when the platform changes, so a draft
 * does not use an id twice.
 */
#include "src/features/campaigns/models/campaign_draft.h"

#include "src/core/text/bidi_isolate.h"
#include "src/core/firebase/server_function_error.h"
#include "src/features/campaigns/models/campaign_vocab.h"
#include "src/features/campaigns/models/creative_specs.h"
#include "src/features/integrations/utils/reconnect_handling.h"

#include <QRegularExpression>

#include <cmath>

namespace {

// The value's text form; empty for a missing or null value.
QString textOf(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    return value.isNull() ? QString() : value.toString();
}

// Tells an empty text from a missing one. textOf() gives an empty string for both, so callers ask
// this where a fallback is meant only for an absent or null value.
bool holds(const QVariantMap &map, const QString &key)
{
    return map.contains(key) && !map.value(key).isNull();
}

// Accepts ASCII capitals only, so the caller upper-cases first: "US" passes, "us", "U1" and "USA"
// do not.
bool isTwoLetterCode(const QString &code)
{
    return code.size() == 2 && code.at(0) >= u'A' && code.at(0) <= u'Z' && code.at(1) >= u'A' && code.at(1) <= u'Z';
}

} // namespace

// ---- one ad set ----------------------------------------------------------------------------------

QString AdSetDraft::name() const
{
    const QString trimmed = nameText.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("Untitled") : trimmed;
}

std::optional<QString> AdSetDraft::countryHint() const
{
    for (const QVariantMap &location : locations) {
        const QString code = textOf(location, QStringLiteral("countryCode"));
        if (!code.isEmpty())
            return code;
    }
    return std::nullopt;
}

QVariantList AdSetDraft::locationPayload() const
{
    QVariantList payload;
    for (const QVariantMap &location : locations) {
        const QString id = textOf(location, QStringLiteral("id"));
        if (id.isEmpty())
            continue;
        // The id stands in only when the name is missing or null; a name stored as an empty text
        // is sent empty.
        QString name = textOf(location, QStringLiteral("name"));
        if (!holds(location, QStringLiteral("name")))
            name = id;
        QVariantMap entry{{QStringLiteral("id"), id}, {QStringLiteral("name"), name}};
        // These two keys are left out when the location lacks them, not sent as empty texts.
        for (const QString &key : {QStringLiteral("type"), QStringLiteral("countryCode")}) {
            if (holds(location, key))
                entry.insert(key, textOf(location, key));
        }
        payload << entry;
    }
    return payload;
}

QStringList AdSetDraft::geoCountries() const
{
    QStringList codes;
    for (const QVariantMap &location : locations) {
        if (textOf(location, QStringLiteral("type")) != QLatin1String("country"))
            continue;
        // A country entry without a code falls back to its id. An id of "us" ends up as "US",
        // while one such as "2840" fails the two-letter test below and adds nothing.
        QString code = textOf(location, QStringLiteral("countryCode"));
        if (code.isEmpty())
            code = textOf(location, QStringLiteral("id"));
        code = code.toUpper();
        if (isTwoLetterCode(code) && !codes.contains(code))
            codes << code;
    }
    return codes;
}

bool AdSetDraft::hasCreative() const
{
    return creative.file.has_value() || !creative.youtubeVideoId.isEmpty() || creative.format == QLatin1String("text");
}

// Sends the picked locations in two forms: in full, and as the bare country codes drawn from the
// same list. A picked city therefore appears only in `locations`. The creative is not part of this
// payload.
QVariantMap AdSetDraft::toAdSetPayload() const
{
    QVariantList picked;
    for (const QVariantMap &interest : interests)
        picked << interest;
    return {{QStringLiteral("name"), name()},
            {QStringLiteral("audienceType"), QStringLiteral("prospecting")},
            {QStringLiteral("interests"), picked},
            {QStringLiteral("locations"), locationPayload()},
            {QStringLiteral("geoCountries"), geoCountries()},
            {QStringLiteral("ageMin"), ageMin},
            {QStringLiteral("ageMax"), ageMax}};
}

AdSetDraft AdSetDraft::duplicate(const QString &newId) const
{
    AdSetDraft copy;
    copy.id = newId;
    // Uses name(), not the typed text, so the copy of an ad set with a blank name is called "Copy
    // of Untitled".
    copy.nameText = QStringLiteral("Copy of ") + name();
    copy.interests = interests;
    copy.locations = locations;
    copy.ageMin = ageMin;
    copy.ageMax = ageMax;
    copy.adNameText = adNameText.trimmed() + QStringLiteral(" copy");
    // The creative is copied field by field, so a field added to AdCreativeDraft keeps its default
    // in duplicates until it gets a line here.
    AdCreativeDraft &c = copy.creative;
    c.platform = creative.platform;
    c.format = creative.format;
    c.headline = creative.headline;
    c.message = creative.message;
    c.description = creative.description;
    c.link = creative.link;
    c.destinationId = creative.destinationId;
    c.businessName = creative.businessName;
    c.headlines = creative.headlines;
    c.descriptions = creative.descriptions;
    return copy;
}

// ---- the campaign --------------------------------------------------------------------------------

const QStringList &CampaignDraft::currencies()
{
    static const QStringList list{QStringLiteral("USD"), QStringLiteral("EUR"), QStringLiteral("GBP"), QStringLiteral("AUD"),
                                  QStringLiteral("CAD")};
    return list;
}

// The list is filtered once, on the first call, and keeps the order of allAdPlatforms(). The
// returned reference stays valid for the life of the program.
const QList<AdPlatform> &creatableAdPlatforms()
{
    static const QList<AdPlatform> platforms = [] {
        QList<AdPlatform> ads;
        for (AdPlatform p : allAdPlatforms()) {
            if (category(p) == AdPlatformCategory::ads)
                ads << p;
        }
        return ads;
    }();
    return platforms;
}

CampaignDraft CampaignDraft::start(std::optional<AdPlatform> platform)
{
    CampaignDraft draft;
    draft.platform = platform && category(*platform) == AdPlatformCategory::ads ? *platform : AdPlatform::meta;
    const PlatformCampaignVocab vocab = PlatformCampaignVocab::of(draft.platform);
    // The objective has to be settled before the first ad set is made, because newAdSet() picks
    // the ad format from the platform and the objective.
    draft.objective = vocab.resolveObjective(CampaignObjective::traffic);
    draft.adSets << draft.newAdSet(vocab.firstAdSetName());
    draft.focus = {WizardFocusKind::adSet, draft.adSets.first().id};
    return draft;
}

// Returns the ad set without adding it to the draft; the callers append it. Each call uses up a
// number, and `platform` and `objective` must already hold their final values.
AdSetDraft CampaignDraft::newAdSet(const QString &name)
{
    AdSetDraft set;
    set.id = QStringLiteral("as_") + QString::number(adSetSeq++);
    set.nameText = name;
    set.creative.platform = platform;
    // A platform and objective with no list of formats, or with an empty one, fall back to
    // "image".
    const QStringList formats = CreativeSpecs::allowedFormats(platform, toWire(objective)).value_or(QStringList());
    set.creative.format = formats.isEmpty() ? QStringLiteral("image") : formats.first();
    return set;
}

bool CampaignDraft::changePlatform(AdPlatform next)
{
    // A second tap on the chosen platform keeps the draft: starting afresh would throw away the
    // audiences, creatives and account the user has set up.
    if (next == platform || category(next) != AdPlatformCategory::ads)
        return false;
    platform = next;
    // With the account cleared, validate() fails until one is chosen again for the new platform.
    accountId.reset();
    const PlatformCampaignVocab vocab = PlatformCampaignVocab::of(platform);
    // Starts from the objective chosen so far, not from traffic as start() does, and lets the new
    // platform's vocabulary settle it.
    objective = vocab.resolveObjective(objective);
    // Must come before clear(): dropFile() works on the ad sets still in the list, and afterwards
    // none is left to call it on.
    dropFiles();
    adSets.clear();
    adSets << newAdSet(vocab.firstAdSetName());
    focus = {WizardFocusKind::adSet, adSets.first().id};
    return true;
}

std::optional<QString> CampaignDraft::addAdSet()
{
    const PlatformCampaignVocab vocab = PlatformCampaignVocab::of(platform);
    // The notice is only returned. The ad sets, the focus and the stored error stay as they were,
    // so the caller has to show it.
    if (vocab.singleAdSetPerCampaign() && !adSets.isEmpty())
        return vocab.campaignLabel() + QStringLiteral(" on ") + label(platform) + QStringLiteral(" supports one ")
            + vocab.adSetLabel().toLower() + QStringLiteral(" in Brisko create for now.");
    // The number follows the present size, so a draft with two ad sets names the new one with a 3.
    // Ad sets are told apart by id, not by this name.
    adSets << newAdSet(vocab.adSetLabel() + u' ' + QString::number(adSets.size() + 1));
    focus = {WizardFocusKind::adSet, adSets.last().id};
    error.reset();
    return std::nullopt;
}

// Puts the copy right after its original and focuses it: with as_1 and as_2 in the list and the
// counter at 3, duplicating as_1 gives as_1, as_3, as_2. An id that is not in the list changes
// nothing and uses up no number.
void CampaignDraft::duplicateAdSet(const QString &id)
{
    for (qsizetype i = 0; i < adSets.size(); ++i) {
        if (adSets.at(i).id != id)
            continue;
        const QString copyId = QStringLiteral("as_") + QString::number(adSetSeq++);
        adSets.insert(i + 1, adSets.at(i).duplicate(copyId));
        focus = {WizardFocusKind::adSet, copyId};
        error.reset();
        return;
    }
}

void CampaignDraft::dropFiles()
{
    for (AdSetDraft &set : adSets)
        set.creative.dropFile();
}

void CampaignDraft::removeAdSet(const QString &id)
{
    // The last ad set stays, which also guarantees that first() below has an element to return.
    if (adSets.size() <= 1)
        return;
    for (qsizetype i = 0; i < adSets.size(); ++i) {
        if (adSets.at(i).id == id) {
            // The media is let go while the ad set is still in the list; after removeAt() this
            // index means another ad set or none.
            adSets[i].creative.dropFile();
            adSets.removeAt(i);
            // The focus may have named the removed ad set, so it moves to one that still exists.
            focus = {WizardFocusKind::adSet, adSets.first().id};
            return;
        }
    }
}

void CampaignDraft::focusCampaign()
{
    focus = {WizardFocusKind::campaign, {}};
    error.reset();
}

// The id is not checked here. Should it match no ad set, focusedAdSet() falls back to the first
// one.
void CampaignDraft::focusAdSet(const QString &id)
{
    focus = {WizardFocusKind::adSet, id};
    error.reset();
}

void CampaignDraft::focusAd(const QString &id)
{
    focus = {WizardFocusKind::creative, id};
    error.reset();
}

// The pointer leads into `adSets`, so it must not be kept across a call that adds, removes or
// replaces ad sets. An unknown id gives null.
AdSetDraft *CampaignDraft::adSet(const QString &id)
{
    for (AdSetDraft &set : adSets) {
        if (set.id == id)
            return &set;
    }
    return nullptr;
}

// With the campaign in focus `adSetId` is empty and the first ad set is returned. The result is
// null only when the draft has no ad sets at all.
AdSetDraft *CampaignDraft::focusedAdSet()
{
    if (AdSetDraft *named = focus.adSetId.isEmpty() ? nullptr : adSet(focus.adSetId))
        return named;
    return adSets.isEmpty() ? nullptr : &adSets.first();
}

// Borrows the non-const lookup, which alters no ad set, so that both versions follow the same
// rule.
const AdSetDraft *CampaignDraft::focusedAdSet() const
{
    return const_cast<CampaignDraft *>(this)->focusedAdSet();
}

QString CampaignDraft::campaignTitle() const
{
    const QString trimmed = name.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("New ") + PlatformCampaignVocab::of(platform).campaignLabel().toLower() : trimmed;
}

std::optional<double> CampaignDraft::budget() const
{
    bool ok = false;
    const double value = budgetText.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value) || value <= 0)
        return std::nullopt;
    return value;
}

bool CampaignDraft::validate()
{
    const PlatformCampaignVocab vocab = PlatformCampaignVocab::of(platform);
    // Records the message, the place to show and the field in one step and returns false, so that
    // each check below can end with a single return.
    const auto fail = [this](const QString &sentence, WizardFocus where, const char *field) {
        error = sentence;
        focus = where;
        errorField = QString::fromLatin1(field);
        return false;
    };
    errorField.clear();
    if (!budget())
        return fail(QStringLiteral("Enter a positive budget."), {WizardFocusKind::campaign, {}}, "budget");
    if (name.trimmed().isEmpty())
        return fail(vocab.campaignLabel() + QStringLiteral(" name is required."), {WizardFocusKind::campaign, {}}, "name");
    if (!accountId || accountId->isEmpty())
        return fail(QStringLiteral("Select an ad account."), {WizardFocusKind::campaign, {}}, "account");
    // Ad sets are checked in list order, interests before locations, and the first gap ends the
    // check. An ad set without a creative passes, since hasCreative() is not asked here.
    for (const AdSetDraft &set : std::as_const(adSets)) {
        // Isolated so that a name in a right-to-left script does not reorder the sentence around
        // it.
        const QString quoted = QStringLiteral("“") + bidi::isolate(set.name()) + QStringLiteral("”.");
        if (set.interests.isEmpty())
            return fail((vocab.interestsAsKeywords() ? QStringLiteral("Add at least one keyword on ")
                                                     : QStringLiteral("Add at least one interest on "))
                            + quoted,
                        {WizardFocusKind::adSet, set.id}, "interests");
        if (set.locations.isEmpty())
            return fail(QStringLiteral("Add at least one location on ") + quoted, {WizardFocusKind::adSet, set.id}, "locations");
    }
    return true;
}

QVariantMap CampaignDraft::requestArgs() const
{
    QVariantMap args{{QStringLiteral("platform"), toWire(platform)},
                     {QStringLiteral("name"), name.trimmed()},
                     {QStringLiteral("objective"), toWire(objective)},
                     {QStringLiteral("budgetAmount"), budget().value_or(0)},
                     {QStringLiteral("budgetType"), toWire(budgetType)},
                     {QStringLiteral("currency"), currency},
                     {QStringLiteral("accountId"), accountId.value_or(QString())},
                     {QStringLiteral("reason"), QStringLiteral("Created from Campaign Manager")}};
    // This branch returns early and sends no `adSets`, so ad-set names and the age range are not
    // among its arguments. The loops merge every ad set the draft holds, though addAdSet() keeps
    // it to one where the vocabulary says so.
    if (platform == AdPlatform::google) {
        // Google takes one ad group: its audience travels with the campaign.
        QStringList keywords;
        QVariantList locations;
        QStringList locationIds;
        for (const AdSetDraft &set : adSets) {
            for (const QVariantMap &entry : set.interests) {
                QString keyword = textOf(entry, QStringLiteral("name"));
                if (!holds(entry, QStringLiteral("name")))
                    keyword = textOf(entry, QStringLiteral("id"));
                // Compared exactly: "shoes" picked twice is sent once, but "Shoes" and "shoes"
                // both go out.
                if (!keyword.isEmpty() && !keywords.contains(keyword))
                    keywords << keyword;
            }
            // Going through locationPayload() has already dropped the entries without an id, so
            // the id can serve as the key for leaving out repeats. The first entry with an id
            // wins.
            const QVariantList payload = set.locationPayload();
            for (const QVariant &entry : payload) {
                const QString id = entry.toMap().value(QStringLiteral("id")).toString();
                if (locationIds.contains(id))
                    continue;
                locationIds << id;
                locations << entry;
            }
        }
        args.insert(QStringLiteral("keywords"), keywords);
        args.insert(QStringLiteral("locations"), locations);
        return args;
    }
    // The list order matters: createdAdSetIds() gives the new ids by position.
    QVariantList sets;
    for (const AdSetDraft &set : adSets)
        sets << set.toAdSetPayload();
    args.insert(QStringLiteral("adSets"), sets);
    return args;
}

// ---- replies and failures ------------------------------------------------------------------------

QStringList createdAdSetIds(const QVariantMap &result)
{
    // The first of these keys that holds a non-empty list decides the result; an empty list passes
    // the turn to the next key.
    for (const QString &key : {QStringLiteral("adSets"), QStringLiteral("adGroups"), QStringLiteral("campaigns")}) {
        const QVariant value = result.value(key);
        if (value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QStringList)
            continue;
        const QVariantList list = value.toList();
        if (list.isEmpty())
            continue;
        QStringList ids;
        for (const QVariant &element : list) {
            if (element.typeId() != QMetaType::QVariantMap) {
                // An element that is not a map still takes its place, so later ids keep their
                // position: a map with id 7, a null and a map with adSetId 9 give "7", "" and "9".
                ids << QString();
                continue;
            }
            const QVariantMap map = element.toMap();
            ids << (holds(map, QStringLiteral("id")) ? textOf(map, QStringLiteral("id")) : textOf(map, QStringLiteral("adSetId")));
        }
        return ids;
    }
    // Without a usable list, a single id at the top level makes a list of one. A reply with
    // neither gives an empty list.
    for (const QString &key : {QStringLiteral("adGroupId"), QStringLiteral("adSetId")}) {
        if (holds(result, key))
            return {textOf(result, key)};
    }
    return {};
}

QString friendlyCreateError(const std::exception &error, AdPlatform platform)
{
    // Asked first, because an authorisation failure that is also a ServerFunctionError would
    // otherwise get one of the general messages below.
    if (isIntegrationAuthError(error))
        return authErrorUserMessage(error);
    if (const auto *server = dynamic_cast<const ServerFunctionError *>(&error)) {
        if (server->code() == QLatin1String("deadline-exceeded")) {
            // The platform goes on creating after the wait ends: a second publish could make it twice.
            const QString level = PlatformCampaignVocab::of(platform).campaignLabel().toLower();
            return QStringLiteral("The ") + level + QStringLiteral(" is not confirmed: it may have been created on ")
                + label(platform) + QStringLiteral(". Check the campaign manager before you publish again.");
        }
        // A blank message or a bare "internal", in any case, tells the user nothing, so the
        // message in the details is tried next and the error code comes last.
        const QString message = server->message().trimmed();
        if (!message.isEmpty() && message.toUpper() != QLatin1String("INTERNAL"))
            return message;
        if (server->details().typeId() == QMetaType::QVariantMap) {
            const QVariantMap details = server->details().toMap();
            if (details.contains(QStringLiteral("message")))
                return details.value(QStringLiteral("message")).toString();
        }
        return QStringLiteral("Campaign create failed (") + server->code() + QStringLiteral("). Check targeting and try again.");
    }
    const QString text = QString::fromUtf8(error.what());
    QString line = text;
    // Takes the first line that is not blank. If there is none, `line` keeps the whole text and is
    // trimmed to nothing at the end.
    for (const QString &candidate : text.split(u'\n')) {
        if (!candidate.trimmed().isEmpty()) {
            line = candidate;
            break;
        }
    }
    // Strips a leading "[area/code]" tag: "[functions/aborted] Quota reached" becomes "Quota
    // reached". Brackets without a slash inside stay.
    static const QRegularExpression tag(QStringLiteral("^\\s*\\[[^\\]/]+/[^\\]]+\\]\\s*"));
    line.remove(tag);
    return line.trimmed();
}
