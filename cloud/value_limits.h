#pragma once

#include <QLocale>
#include <QString>

// Limits a value has wherever it is checked: in the program before it is sent or saved, and by
// the workspace's rules and server functions when it arrives. Sentences that name a limit write
// it with these numbers, so a refusal can never name another figure than the one applied.
namespace cloud::limits {

// The longest chat message a person may send, in characters as QString counts them.
inline constexpr qsizetype kMaxMessageLength = 200'000;
// The longest report narrative (and its kept AI version).
inline constexpr qsizetype kMaxNarrativeLength = 200'000;
// A client's name and description.
inline constexpr qsizetype kMaxClientName = 80;
inline constexpr qsizetype kMaxClientDescription = 5'000;
// A chat's title, as the rail renames it.
inline constexpr qsizetype kMaxChatTitle = 200;
// An organisation's name, as it is created and renamed.
inline constexpr qsizetype kMaxOrganisationName = 80;
// An e-mail address (the longest an address can be), and a list of them as one field takes it.
inline constexpr qsizetype kMaxEmail = 320;
inline constexpr qsizetype kMaxEmailList = 2'000;
// A person's name on their profile.
inline constexpr qsizetype kMaxDisplayName = 320;
// A password: the sign-in service takes no longer one.
inline constexpr qsizetype kMaxPassword = 4'096;
// What Send feedback and a support request carry, and a support request's subject.
inline constexpr qsizetype kMaxFeedbackMessage = 5'000;
inline constexpr qsizetype kMaxSupportSubject = 120;
// The note under a reply's thumbs.
inline constexpr qsizetype kMaxReplyFeedbackNote = 1'000;
// A knowledge card's title and what the agent should remember (longer imports are cut to these
// when stored); the text a source brings to read (notes, a brief's field, constraints).
inline constexpr qsizetype kMaxKnowledgeTitle = 60;
inline constexpr qsizetype kMaxKnowledgeSummary = 320;
inline constexpr qsizetype kMaxKnowledgeSource = 20'000;
// A campaign's, ad set's or ad's name; an id the ad platforms give (an account, an identity, a
// video); the reason given for a change.
inline constexpr qsizetype kMaxCampaignName = 400;
inline constexpr qsizetype kMaxPlatformId = 200;
inline constexpr qsizetype kMaxReason = 500;
// An ad's text where its platform names no limit of its own.
inline constexpr qsizetype kMaxAdText = 5'000;
// A web address typed in (a landing page, a website to read).
inline constexpr qsizetype kMaxUrl = 2'048;
// A report e-mail's subject and personal note; a report's keywords; a metric's label and value.
inline constexpr qsizetype kMaxEmailSubject = 200;
inline constexpr qsizetype kMaxEmailNote = 5'000;
inline constexpr qsizetype kMaxReportKeywords = 500;
inline constexpr qsizetype kMaxMetricLabel = 80;
inline constexpr qsizetype kMaxMetricValue = 40;
// The studio's brief: what to draw, and what to leave out.
inline constexpr qsizetype kMaxStudioPrompt = 2'000;
inline constexpr qsizetype kMaxStudioNegative = 500;
// The texts laid over a studio image: the headline, the offer line and the badge.
inline constexpr qsizetype kMaxOverlayHeadline = 80;
inline constexpr qsizetype kMaxOverlayOffer = 90;
inline constexpr qsizetype kMaxOverlayBadge = 16;
// An AI provider's key.
inline constexpr qsizetype kMaxApiKey = 512;
// A number or a date typed as text (an amount, a goal, a start): longer is never one the program
// takes.
inline constexpr qsizetype kMaxNumberText = 24;
// A colour typed as "#RRGGBB".
inline constexpr qsizetype kMaxColourText = 9;
// A file's name as the file dialog takes it (not its folder): the longest most file systems allow.
inline constexpr qsizetype kMaxFileName = 255;
// A search or filter: never stored.
inline constexpr qsizetype kMaxSearchText = 200;
// Any other text the program shows an editor for without a limit of its own: nothing stores it,
// and a long paste stops here instead of holding the window.
inline constexpr qsizetype kMaxUnstoredText = 1'000;
// The largest budget: above it an amount is a typing slip, not a budget. Campaign and proposal
// budgets and the monthly budget goal share it.
inline constexpr double kMaxBudget = 100'000'000;

// A whole number with its thousands grouped as the program's sentences write them: "200,000".
inline QString grouped(qint64 value)
{
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(value);
}

// The refusal of a text longer than its limit: "<what> can be at most 5,000 characters."
inline QString tooLong(const QString &what, qsizetype limit)
{
    return QStringLiteral("%1 can be at most %2 characters.").arg(what, grouped(limit));
}

// The refusal of a budget outside (0, kMaxBudget].
inline QString budgetRefusal()
{
    return QStringLiteral("The budget must be above 0 and at most %1.").arg(grouped(qint64(kMaxBudget)));
}

} // namespace cloud::limits
