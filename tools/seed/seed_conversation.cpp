/*
 * Fills a project with a sample agent conversation and a separate approval queue. It writes a chat
 * with several finished turns, then hangs proposed actions and a set of audience research results
 * beneath the last reply. The queue goes into a collection of the project itself, not of the chat.
 * The ids of the chat, reply and research, with the number of queued actions, go back to the
 * caller. Times are counted back from one reading of the clock, and small steps between them keep
 * the documents in order. Each call adds new documents, so a second run on the same project leaves
 * two chats and a longer queue.
 */
#include "tools/seed/seed_conversation.h"

#include "cloud/firestore.h"
#include "cloud/timestamp.h"

#include <QDateTime>

namespace {

using Map = QVariantMap;
using List = QVariantList;

// Gives the fields a Timestamp value; a bare qint64 in the map would be stored as an integer.
QVariant timeAt(qint64 ms) { return QVariant::fromValue(cloud::Timestamp::fromMillis(ms)); }

// Builds one row of an action's diff. The flag is false for a value being replaced and true for a
// new one, so a budget change is a false row followed by a true row.
Map line(const QString &label, const QString &value, bool addition)
{
    return {{QStringLiteral("label"), label}, {QStringLiteral("value"), value}, {QStringLiteral("isAddition"), addition}};
}

// Pairs of question and answer, oldest first; the order here is the order of their timestamps. The
// texts hold UTF-8 characters such as the dash in "25–44", so they are read with fromUtf8. They
// never pass through arg(), so their percent signs stay as written.
const char *const kEarlier[][2] = {
    {"How did the spring campaigns do last week?",
     "Spend was **$4,210** across Meta and Google, up 12 % on the week before. Meta prospecting carried most of "
     "the conversions at a cost per purchase of $18.40, while Google search held steady.\n\n- Meta: 142 purchases\n"
     "- Google: 61 purchases\n- TikTok: 9 purchases, still learning"},
    {"Which ad sets are limited by budget?",
     "Two Meta ad sets spent their whole daily budget before 3 pm on five of the last seven days: **Runners 25–44** "
     "and **Trail lookalike 2 %**. Both convert below the account's average cost, so more budget would likely buy "
     "more purchases at a similar price."},
    {"Find me new audiences for trail running.",
     "I searched Meta's interests for trail running and related outdoor sports. Twelve audiences look relevant; "
     "they are below the composer, ticked and ready to use."},
};

} // namespace

SeededConversation seedConversation(cloud::Firestore &db, const QString &projectId)
{
    SeededConversation out;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const cloud::CollectionReference chats = db.collection(QStringLiteral("projects/%1/chats").arg(projectId));
    const cloud::DocumentReference chat = chats.doc();
    // The reference has its id before anything is written, so the id can be kept here and the
    // messages can hang beneath it.
    out.chatId = chat.id();
    chat.setNow({{QStringLiteral("title"), QStringLiteral("Spring push")}, {QStringLiteral("createdAt"), timeAt(now - 3'600'000)}});
    const cloud::CollectionReference messages = chat.collection(QStringLiteral("messages"));

    // Starts ten minutes after the chat's creation. The three earlier pairs and the final pair
    // make eight messages a minute apart, so the last reply lands at now - 2'580'000, before the
    // actions and research below.
    qint64 t = now - 3'000'000;
    // Writes one message at the current t and then moves t on a minute, so the order of calls is
    // the order of the conversation. Only assistant messages get a status and token counts. The
    // reference is returned because the last reply needs it for its subcollections.
    const auto write = [&](const QString &role, const QString &content) {
        const cloud::DocumentReference ref = messages.doc();
        Map data{{QStringLiteral("role"), role}, {QStringLiteral("content"), content}, {QStringLiteral("timestamp"), timeAt(t)}};
        if (role == QLatin1String("assistant")) {
            data.insert(QStringLiteral("status"), QStringLiteral("complete"));
            data.insert(QStringLiteral("inputTokens"), 2400);
            data.insert(QStringLiteral("outputTokens"), 380);
        }
        ref.setNow(data);
        t += 60'000;
        return ref;
    };
    for (const auto &turn : kEarlier) {
        write(QStringLiteral("user"), QString::fromUtf8(turn[0]));
        write(QStringLiteral("assistant"), QString::fromUtf8(turn[1]));
    }
    write(QStringLiteral("user"), QStringLiteral("Raise the budget of the runners ad set and set up a trail campaign."));
    // Kept because the actions and the research are stored beneath this message. Its text sums up
    // the five actions below, so a change to one of their lifecycles needs a matching change here.
    const cloud::DocumentReference reply =
        write(QStringLiteral("assistant"),
              QStringLiteral("Here is what I suggest. The budget change and the new campaign wait for your approval; the "
                             "earlier pause went through, the creative swap failed on Meta, and you turned down the bid change."));
    out.replyId = reply.id();
    const cloud::CollectionReference actions = reply.collection(QStringLiteral("actions"));
    // Moved on by a second before each write: the first action gets now - 599'000 and the fifth
    // now - 595'000. Distinct times let a query ordered by createdAt return them in the order
    // written here.
    qint64 created = now - 600'000;
    const auto action = [&](Map data) {
        data.insert(QStringLiteral("createdAt"), timeAt(created += 1000));
        actions.addNow(data);
    };
    // The new budget appears twice, as the text "$50" in the diff and as the number 50 in args;
    // change both together.
    action({{QStringLiteral("tool"), QStringLiteral("marketing.updateBudget")},
            {QStringLiteral("platform"), QStringLiteral("meta")},
            {QStringLiteral("title"), QStringLiteral("Raise the Runners 25–44 daily budget")},
            {QStringLiteral("lifecycle"), QStringLiteral("awaiting_approval")},
            {QStringLiteral("confidenceLabel"), QStringLiteral("High confidence")},
            {QStringLiteral("estimateText"), QStringLiteral("About 30 more purchases a month at the current cost per purchase.")},
            {QStringLiteral("entityLevel"), QStringLiteral("ad_set")},
            {QStringLiteral("entityName"), QStringLiteral("Runners 25–44")},
            {QStringLiteral("reversible"), true},
            {QStringLiteral("diff"), List{line(QStringLiteral("Current daily budget"), QStringLiteral("$40"), false),
                                          line(QStringLiteral("New daily budget"), QStringLiteral("$50"), true)}},
            {QStringLiteral("args"), Map{{QStringLiteral("budgetAmount"), 50}, {QStringLiteral("adSetId"), QStringLiteral("23851")},
                                         {QStringLiteral("accountId"), QStringLiteral("act_1029384756")}}}});
    // Creating something has no former value to show, so every diff row is marked as an addition.
    // The account, pixel and conversion lists hold several choices each, while args names none of
    // them. Name, budget and objective in args repeat the diff rows, and the two ad set rows match
    // the count in the estimate text. The first warning refers to the second pixel option by name.
    action({{QStringLiteral("tool"), QStringLiteral("marketing.createCampaign")},
            {QStringLiteral("platform"), QStringLiteral("meta")},
            {QStringLiteral("title"), QStringLiteral("Create the Trail season campaign")},
            {QStringLiteral("lifecycle"), QStringLiteral("awaiting_approval")},
            {QStringLiteral("confidenceLabel"), QStringLiteral("Proposed")},
            {QStringLiteral("estimateText"), QStringLiteral("Two ad sets built from the researched trail audiences; created paused.")},
            {QStringLiteral("entityLevel"), QStringLiteral("campaign")},
            {QStringLiteral("entityName"), QStringLiteral("Trail season")},
            {QStringLiteral("reversible"), false},
            {QStringLiteral("warnings"), QStringList{QStringLiteral("The Blog pixel has not fired in 14 days."),
                                                     QStringLiteral("Learning starts again for both ad sets.")}},
            {QStringLiteral("accountOptions"),
             List{Map{{QStringLiteral("accountId"), QStringLiteral("act_1029384756")}, {QStringLiteral("accountName"), QStringLiteral("Acme Running EU")}},
                  Map{{QStringLiteral("accountId"), QStringLiteral("act_5647382910")}, {QStringLiteral("accountName"), QStringLiteral("Acme Running US")}}}},
            {QStringLiteral("pixelOptions"),
             List{Map{{QStringLiteral("pixelId"), QStringLiteral("889900112233")}, {QStringLiteral("pixelName"), QStringLiteral("Store pixel")}},
                  Map{{QStringLiteral("pixelId"), QStringLiteral("445566778899")}, {QStringLiteral("pixelName"), QStringLiteral("Blog pixel")}}}},
            {QStringLiteral("conversionOptions"),
             List{Map{{QStringLiteral("key"), QStringLiteral("purchase")}, {QStringLiteral("label"), QStringLiteral("Purchase")}},
                  Map{{QStringLiteral("key"), QStringLiteral("add_to_cart")}, {QStringLiteral("label"), QStringLiteral("Add to cart")}},
                  Map{{QStringLiteral("key"), QStringLiteral("lead")}, {QStringLiteral("label"), QStringLiteral("Lead")}}}},
            {QStringLiteral("diff"),
             List{line(QStringLiteral("Platform"), QStringLiteral("Meta"), true),
                  line(QStringLiteral("Name"), QStringLiteral("Trail season"), true),
                  line(QStringLiteral("Objective"), QStringLiteral("Sales"), true),
                  line(QStringLiteral("Daily budget"), QStringLiteral("$30"), true),
                  line(QStringLiteral("Status"), QStringLiteral("Paused"), true),
                  line(QStringLiteral("Ad set — Trail runners"),
                       QStringLiteral("Interests: trail running, ultramarathon · Age: 25-44 · Locations: UK, Ireland · automatic placements"), true),
                  line(QStringLiteral("Ad set — Hikers crossover"),
                       QStringLiteral("Interests: hiking, fell running · Age: 30-54 · Locations: UK"), true)}},
            {QStringLiteral("args"), Map{{QStringLiteral("name"), QStringLiteral("Trail season")}, {QStringLiteral("budgetAmount"), 30},
                                         {QStringLiteral("objective"), QStringLiteral("sales")}}}});
    // A finished action: it has an outcome text and a warning, but no diff or args.
    action({{QStringLiteral("tool"), QStringLiteral("marketing.updateStatus")},
            {QStringLiteral("platform"), QStringLiteral("google")},
            {QStringLiteral("title"), QStringLiteral("Pause Brand – exact")},
            {QStringLiteral("lifecycle"), QStringLiteral("completed")},
            {QStringLiteral("estimateText"), QStringLiteral("Paused on Google Ads; saves about $35 a day.")},
            {QStringLiteral("warnings"), QStringList{QStringLiteral("Brand searches may go to a competitor while it is paused.")}}});
    // The failed case, with a nested error map that holds the platform, the operation, the reason
    // and a suggestion.
    action({{QStringLiteral("tool"), QStringLiteral("marketing.updateCreative")},
            {QStringLiteral("platform"), QStringLiteral("meta")},
            {QStringLiteral("title"), QStringLiteral("Swap the hero video")},
            {QStringLiteral("lifecycle"), QStringLiteral("failed")},
            {QStringLiteral("error"), Map{{QStringLiteral("platform"), QStringLiteral("meta")},
                                          {QStringLiteral("operation"), QStringLiteral("Creative update")},
                                          {QStringLiteral("reason"), QStringLiteral("The video is still processing on Meta.")},
                                          {QStringLiteral("suggestion"), QStringLiteral("Try again in ten minutes.")}}}});
    // The rejected case carries the fewest fields, with no estimate, diff or error, so a reader of
    // these documents has to cope with their absence.
    action({{QStringLiteral("tool"), QStringLiteral("marketing.updateBid")},
            {QStringLiteral("platform"), QStringLiteral("google")},
            {QStringLiteral("title"), QStringLiteral("Lower the target CPA to $16")},
            {QStringLiteral("lifecycle"), QStringLiteral("rejected")}});

    // Twelve researched interests.
    const char *const interests[] = {"Trail running", "Ultramarathon", "Fell running", "Hiking", "Mountain running",
                                     "Orienteering", "Parkrun", "Running shoes", "Outdoor recreation", "Camping",
                                     "Triathlon", "Strava"};
    List rows;
    int i = 0;
    for (const char *name : interests) {
        // Spreads the sizes so that each row differs, with the upper bound a quarter above the
        // lower. The first row runs from 180,000 to 225,000, the second from 277,000 to 346,250
        // and the last from 1,247,000 to 1,558,750.
        const qint64 lower = 180'000 + 97'000 * i;
        // The step of 7919 gives each row its own id: the first is "6003109876", the second
        // "6003117795". The number stays at seven digits through the last row, so the ids are
        // equally long.
        rows << Map{{QStringLiteral("id"), QStringLiteral("600%1").arg(3109876 + 7919 * i)},
                    {QStringLiteral("name"), QString::fromUtf8(name)},
                    {QStringLiteral("audienceSizeLower"), lower},
                    {QStringLiteral("audienceSizeUpper"), lower + lower / 4}};
        ++i;
    }
    // The document is made before it is filled so that its id can go to the caller. The rows are
    // stored inside it as one array, not as documents of their own, and its time falls just after
    // the last action's.
    const cloud::DocumentReference research = reply.collection(QStringLiteral("research")).doc();
    out.researchId = research.id();
    research.setNow({{QStringLiteral("platform"), QStringLiteral("meta")}, {QStringLiteral("category"), QStringLiteral("interests")},
                     {QStringLiteral("query"), QStringLiteral("trail running")}, {QStringLiteral("results"), rows},
                     {QStringLiteral("createdAt"), timeAt(now - 590'000)}});

    // The approval queue: three budget changes with an account choice and one being applied.
    const cloud::CollectionReference queue = db.collection(QStringLiteral("projects/%1/campaignActions").arg(projectId));
    // Shared by every queued row below, so each offers the same two accounts.
    const List accounts{Map{{QStringLiteral("accountId"), QStringLiteral("act_1029384756")}, {QStringLiteral("accountName"), QStringLiteral("Acme Running EU")}},
                        Map{{QStringLiteral("accountId"), QStringLiteral("act_5647382910")}, {QStringLiteral("accountName"), QStringLiteral("Acme Running US")}}};
    // The initialisers are positional: title, entity, old budget, new budget, lifecycle. Swapping
    // the two ints would still compile but would turn a raise into a cut.
    const struct {
        const char *title;
        const char *entity;
        int from;
        int to;
        const char *lifecycle;
    } queued[] = {{"Raise the Spring sale budget", "Spring sale", 60, 80, "awaiting_approval"},
                  {"Lower the Retargeting budget", "Retargeting 30d", 45, 30, "awaiting_approval"},
                  {"Raise the Brand search budget", "Brand search", 25, 35, "awaiting_approval"},
                  {"Raise the Lookalike budget", "Lookalike 2 %", 50, 65, "executing"}};
    // Stepped before use like the actions above, so the rows get now - 399'000 to now - 396'000 in
    // table order.
    qint64 queuedAt = now - 400'000;
    for (const auto &q : queued) {
        // Both diff texts and args come from the same two ints, so they can't disagree: 60 and 80
        // give "$60", "$80" and a budgetAmount of 80. No reference is kept, since the caller gets
        // only a count.
        queue.addNow({{QStringLiteral("tool"), QStringLiteral("marketing.updateBudget")},
                      {QStringLiteral("platform"), QStringLiteral("meta")},
                      {QStringLiteral("title"), QString::fromUtf8(q.title)},
                      {QStringLiteral("lifecycle"), QString::fromUtf8(q.lifecycle)},
                      {QStringLiteral("confidenceLabel"), QStringLiteral("Proposed")},
                      {QStringLiteral("entityLevel"), QStringLiteral("campaign")},
                      {QStringLiteral("entityName"), QString::fromUtf8(q.entity)},
                      {QStringLiteral("reversible"), true},
                      {QStringLiteral("accountOptions"), accounts},
                      {QStringLiteral("diff"), List{line(QStringLiteral("Current daily budget"), QStringLiteral("$%1").arg(q.from), false),
                                                    line(QStringLiteral("New daily budget"), QStringLiteral("$%1").arg(q.to), true)}},
                      {QStringLiteral("args"), Map{{QStringLiteral("budgetAmount"), q.to}}},
                      {QStringLiteral("source"), QStringLiteral("agent")},
                      {QStringLiteral("createdAt"), timeAt(queuedAt += 1000)}});
        // Counts the executing row as well as those awaiting approval.
        ++out.queuedActions;
    }
    return out;
}
