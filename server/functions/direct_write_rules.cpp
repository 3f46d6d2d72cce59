/*
 * Decides which direct writes a client may make, and who may read profiles, connection attempts
 * and linked accounts. For each write, checkDirectWrites finds the table row of its document,
 * picks a rule from the kind of write and whether the document is stored, and calls it with a
 * Target. A rule accepts by returning and refuses by throwing, so one bad write ends the check of
 * the whole list. The rules share one Commit, which keeps lookups and lets a rule see the other
 * writes, as when an organisation and its owner's membership must be created together. Documents
 * without a row pass unjudged here.
 */
#include "server/functions/direct_write_rules.h"

#include "server/functions/accounts_store.h"
#include "server/functions/agent_rules.h"
#include "server/functions/rule_checks.h"

#include "cloud/cloud_error.h"
#include "cloud/field_value.h"
#include "cloud/firestore_backend.h"
#include "cloud/timestamp.h"
#include "cloud/value_limits.h"

#include <QSet>

#include <algorithm>
#include <unordered_map>

namespace server {

namespace {

const QString kOrganisations = QStringLiteral("organisations");
const QString kMembers = QStringLiteral("organisation_members");
const QString kProjects = QStringLiteral("projects");

// One commit's lookups, each document read once.
class Commit {
public:
    // Keeps references to the backend, the user id and the writes, so all three must outlive this
    // object. checkDirectWrites holds it only for the length of one call.
    Commit(cloud::Firestore &db, const QString &uid, const QList<cloud::Write> &writes)
        : m_backend(*db.backend()), m_uid(uid), m_writes(writes)
    {
    }

    const QString &uid() const { return m_uid; }
    const QList<cloud::Write> &writes() const { return m_writes; }

    // The document as stored before this commit. The reference stays valid for the commit.
    const std::optional<QVariantMap> &stored(const QStringList &document)
    {
        auto it = m_documents.find(document);
        // A missing document is kept as an empty optional, so asking for it again does not read
        // again.
        if (it == m_documents.end())
            it = m_documents.emplace(document, m_backend.readDocument(document).data).first;
        return it->second;
    }

    // The same for a document looked at once, such as the one a write changes: not kept.
    std::optional<QVariantMap> storedOnce(const QStringList &document) const
    {
        // Uses a copy that is already kept but adds none. The result is returned by value, so the
        // caller has to hold it for as long as a Target refers to it.
        const auto it = m_documents.find(document);
        return it != m_documents.end() ? it->second : m_backend.readDocument(document).data;
    }

    // The membership's id joins organisation and user with an underscore, as in o1_u1, and both
    // fields are compared as well, so a document whose content disagrees with its id grants
    // nothing. Only the stored state counts: a membership written in this same commit does not
    // make the caller a member yet.
    bool isMember(const QString &organisationId)
    {
        if (organisationId.isEmpty())
            return false;
        const std::optional<QVariantMap> &membership = stored({kMembers, organisationId + u'_' + m_uid});
        return membership && membership->value(QStringLiteral("organisationId")) == QVariant(organisationId)
            && membership->value(QStringLiteral("userId")) == QVariant(m_uid);
    }

    // Whether the caller is a member of the organisation the stored project belongs to. A
    // commit's writes mostly share one project: its answer is kept.
    bool isProjectMember(const QString &projectId)
    {
        if (m_memberOf && m_memberOf->first == projectId)
            return m_memberOf->second;
        const std::optional<QVariantMap> &project = stored({kProjects, projectId});
        // A missing project, or one whose organisationId is not text, gives false, and that answer
        // is kept like any other.
        const QVariant organisation = project ? project->value(QStringLiteral("organisationId")) : QVariant();
        const bool member = organisation.typeId() == QMetaType::QString && isMember(organisation.toString());
        // Replaces the answer for the previous project. Returning to that one works it out again,
        // but from documents already held in memory.
        m_memberOf.emplace(projectId, member);
        return member;
    }

    // Tells only that the commit holds a plain set of the document, not that the document is new;
    // a caller that needs a new one must also look at the stored state, as createOwnerMembership
    // does.
    bool createsDocument(const QStringList &document) const
    {
        return std::any_of(m_writes.cbegin(), m_writes.cend(), [&document](const cloud::Write &write) {
            return write.kind == cloud::Write::Kind::Set && !write.merge && write.document == document;
        });
    }

private:
    cloud::FirestoreBackend &m_backend;
    const QString &m_uid;
    const QList<cloud::Write> &m_writes;
    // The standard library has no hash for QStringList, so the map borrows Qt's qHash.
    struct PathHash {
        size_t operator()(const QStringList &path) const noexcept { return qHash(path); }
    };
    std::unordered_map<QStringList, std::optional<QVariantMap>, PathHash> m_documents; // nodes: references stay valid
    std::optional<std::pair<QString, bool>> m_memberOf; // the project asked last, and the answer
};

// One write as a row's rule sees it.
struct Target {
    Commit &commit;
    const cloud::Write &write;
    // Refers to a local of the loop in checkDirectWrites, so a Target must not be kept beyond its
    // one write.
    const std::optional<QVariantMap> &stored;

    const QString &uid() const { return commit.uid(); }
    // Collections and ids alternate in a path: in projects/p1/chats/c1, depth 0 is index 1 and
    // gives p1, and depth 1 is index 3 and gives c1. The depth must fit the row's pattern.
    const QString &id(qsizetype depth) const { return write.document.at(2 * depth + 1); } // 0: the outermost id
    QString path() const { return write.document.join(u'/'); }
};

using Rule = void (*)(Target &);

// --- values ------------------------------------------------------------------------------------

using rules::checkForm;
using rules::checkOptional;
using rules::isServerTime;
using rules::isTime;
using rules::onlyKeys;
using rules::requireKeys;

// Accepts both list types a QVariant may hold. An empty list passes, but an empty text inside it
// does not, as each item needs at least one character.
bool isTextList(const QVariant &value, qsizetype maxItems, qsizetype maxLength)
{
    if (value.typeId() != QMetaType::QStringList && value.typeId() != QMetaType::QVariantList)
        return false;
    const QVariantList items = value.toList();
    return items.size() <= maxItems
        && std::all_of(items.cbegin(), items.cend(), [maxLength](const QVariant &item) { return rules::isText(item, 1, maxLength); });
}

// The top-level field an update changes; refuses a deeper path.
QString updatedField(const cloud::FieldPath &path, const QString &what)
{
    // A single-segment path such as name is returned; a nested one such as aiUsage.dailyRequests
    // is refused, so part of a map cannot be changed under the cover of its parent's name.
    if (path.size() != 1)
        rules::refuse(QStringLiteral("%1 cannot change \"%2\" here.").arg(what, path.toString()));
    return path.first();
}

// --- organisations and memberships --------------------------------------------------------------

const QString kOrganisation = QStringLiteral("A new organisation");

void createOrganisation(Target &t)
{
    const QVariantMap &data = t.write.data;
    onlyKeys(data, {"name", "ownerId", "createdAt", "aiUsage"},
             kOrganisation);
    requireKeys(data, {"name", "ownerId"}, kOrganisation);
    // The underscore separates organisation from user in a membership id. An organisation called
    // a_b would be read back as a by createOwnerMembership, so such ids are not let in.
    if (!accounts_store::isOrganisationId(t.id(0)))
        rules::malformed(QStringLiteral("An organisation's id holds letters and digits only."));
    if (data.value(QStringLiteral("ownerId")) != QVariant(t.uid()))
        rules::refuse(QStringLiteral("A new organisation is owned by whoever creates it."));
    const QVariant name = data.value(QStringLiteral("name"));
    rules::checkText(name, 1, cloud::limits::kMaxOrganisationName, kOrganisation, QStringLiteral("name"));
    // A name of only spaces has a valid length, hence the second test on the trimmed text.
    checkForm(!name.toString().trimmed().isEmpty(), kOrganisation, QStringLiteral("name"));
    checkOptional(data, QStringLiteral("createdAt"), kOrganisation, isTime);
    // The limits may be left out, but if they are sent they must equal the defaults as a whole;
    // one changed number or missing key refuses the write.
    if (data.contains(QStringLiteral("aiUsage")) && data.value(QStringLiteral("aiUsage")).toMap() != aiUsageDefaults())
        rules::refuse(QStringLiteral("A new organisation starts with the default AI usage limits."));
    // One half of a pair: createOwnerMembership asks for the organisation in the same commit, so
    // neither document can be created without the other.
    if (!t.commit.createsDocument({kMembers, t.id(0) + u'_' + t.uid()}))
        rules::refuse(QStringLiteral("A new organisation is created together with its owner's membership."));
}

void renameOrganisation(Target &t)
{
    // The fields are checked first, then ownership, then the values. Someone who is not the owner
    // therefore gets the ownership refusal even when the new name is malformed too.
    for (const auto &[path, value] : t.write.fields) {
        if (updatedField(path, QStringLiteral("The organisation")) != QLatin1String("name"))
            rules::refuse(QStringLiteral("Only the organisation's name can be changed here."));
    }
    // An organisation that is not stored has no owner to match, so an update of it is refused here
    // as well.
    if (!t.stored || t.stored->value(QStringLiteral("ownerId")) != QVariant(t.uid()))
        rules::refuse(QStringLiteral("Only the owner can rename the organisation."));
    for (const auto &[path, name] : t.write.fields) {
        if (name.typeId() == QMetaType::QString && name.toString().size() > cloud::limits::kMaxOrganisationName)
            rules::malformed(cloud::limits::tooLong(QStringLiteral("An organisation's name"), cloud::limits::kMaxOrganisationName));
        if (!rules::isText(name, 1, cloud::limits::kMaxOrganisationName) || name.toString().trimmed().isEmpty())
            rules::malformed(QStringLiteral("An organisation's name holds 1 to %1 characters.").arg(cloud::limits::kMaxOrganisationName));
    }
}

// The organisation is the part before the first underscore: o1_u1 gives o1. The whole id is then
// rebuilt and compared, so a user id that itself holds underscores still works.
void createOwnerMembership(Target &t)
{
    const QString &id = t.id(0);
    const QString organisationId = id.section(u'_', 0, 0);
    const QVariantMap expected{{QStringLiteral("organisationId"), organisationId},
                               {QStringLiteral("userId"), t.uid()},
                               {QStringLiteral("role"), QStringLiteral("owner")}};
    const QStringList organisation{kOrganisations, organisationId};
    // Comparing the whole map leaves no room for another role or an extra key. The organisation
    // must be absent from the store and created in this commit, which keeps the rule from granting
    // ownership of one that already exists.
    if (id != organisationId + u'_' + t.uid() || t.write.data != expected || t.commit.stored(organisation)
        || !t.commit.createsDocument(organisation))
        rules::refuse(QStringLiteral("Members join an organisation by accepting an invitation."));
}

// --- users ---------------------------------------------------------------------------------------

const QString kProfile = QStringLiteral("A profile");

// The keys an account may send when it sets its profile. replaceProfile also uses them to tell
// which stored keys may be dropped, so a key added here becomes both writable and removable.
const QSet<QString> &profileKeys()
{
    static const QSet<QString> keys{QStringLiteral("email"),   QStringLiteral("displayName"),
                                    QStringLiteral("createdAt"), QStringLiteral("aiUsage"),
                                    QStringLiteral("legalAcceptedVersion"), QStringLiteral("legalAcceptedAt")};
    return keys;
}

void requireSelf(const Target &t)
{
    if (t.id(0) != t.uid())
        rules::refuse(QStringLiteral("Only the account itself can change its profile."));
}

// Every key is optional, so an empty profile passes. replaceProfile runs this first, so a change
// here applies to both new and replaced profiles.
void createProfile(Target &t)
{
    requireSelf(t);
    const QVariantMap &data = t.write.data;
    onlyKeys(data, profileKeys(), kProfile);
    for (auto it = data.cbegin(); it != data.cend(); ++it) {
        const QString &key = it.key();
        if (key == QLatin1String("aiUsage")) {
            // A value that is not a map turns into an empty map here, which differs from the
            // defaults and is refused too.
            if (it.value().toMap() != aiUsageDefaults())
                rules::refuse(QStringLiteral("A profile's AI usage is kept by the server."));
        } else if (key == QLatin1String("createdAt") || key == QLatin1String("legalAcceptedAt")) {
            checkForm(isTime(it.value()), kProfile, key);
        } else {
            // Reached by email, displayName and legalAcceptedVersion; all three may be empty, and
            // the last shares the email's length limit.
            rules::checkText(it.value(), 0, key == QLatin1String("displayName") ? cloud::limits::kMaxDisplayName : cloud::limits::kMaxEmail,
                             kProfile, key);
        }
    }
}

// Reads t.stored without testing it, which holds because the table calls this rule only for a
// plain set of a document that exists.
void replaceProfile(Target &t)
{
    createProfile(t);
    // Replacing drops what the new data leaves out: only what the account itself writes may go.
    for (auto it = t.stored->cbegin(); it != t.stored->cend(); ++it) {
        if (!profileKeys().contains(it.key()) && it.key() != QLatin1String("mobileInterest"))
            rules::refuse(QStringLiteral("A profile's \"%1\" is kept by the server.").arg(it.key()));
    }
    // Two absent values compare equal. A stored aiUsage that differs from the defaults blocks the
    // replacement altogether: createProfile accepts nothing but the defaults, and leaving the key
    // out does not match the stored value either.
    if (t.stored->value(QStringLiteral("aiUsage")) != t.write.data.value(QStringLiteral("aiUsage")))
        rules::refuse(QStringLiteral("A profile's AI usage is kept by the server."));
}

// The one merge allowed on a profile. It does not look at t.stored, so the note can also be merged
// when no profile exists yet.
void noteMobileInterest(Target &t)
{
    requireSelf(t);
    const QVariantMap &data = t.write.data;
    const QString what = QStringLiteral("The mobile note");
    // Exactly one key is allowed, so no other profile field can travel along with the note and
    // miss the checks of createProfile.
    if (data.size() != 1 || !data.contains(QStringLiteral("mobileInterest")))
        rules::refuse(QStringLiteral("Only the mobile note is merged into a profile."));
    const QVariant value = data.value(QStringLiteral("mobileInterest"));
    checkForm(value.typeId() == QMetaType::QVariantMap, what, QStringLiteral("mobileInterest"));
    const QVariantMap note = value.toMap();
    onlyKeys(note, {"at", "surface", "organisationId"}, what);
    requireKeys(note, {"at", "surface"}, what);
    checkForm(isServerTime(note.value(QStringLiteral("at"))), what, QStringLiteral("at"));
    checkForm(rules::isText(note.value(QStringLiteral("surface")), 1, 40), what, QStringLiteral("surface"));
    checkOptional(note, QStringLiteral("organisationId"), what, [](const QVariant &id) { return rules::isText(id, 1, 128); });
}

// --- projects ------------------------------------------------------------------------------------

const QString kProject = QStringLiteral("A client");

// Keys other than name and description pass through unjudged; both callers check those themselves.
void checkProjectTexts(const QString &key, const QVariant &value)
{
    if (key == QLatin1String("name")) {
        rules::checkText(value, 1, cloud::limits::kMaxClientName, kProject, key);
        checkForm(!value.toString().trimmed().isEmpty(), kProject, key);
    } else if (key == QLatin1String("description"))
        rules::checkText(value, 0, cloud::limits::kMaxClientDescription, kProject, key);
}

void createProject(Target &t)
{
    const QVariantMap &data = t.write.data;
    onlyKeys(data, {"organisationId", "name", "description", "createdAt"},
             kProject);
    requireKeys(data, {"organisationId", "name"}, kProject);
    const QVariant organisation = data.value(QStringLiteral("organisationId"));
    // No stored project exists to ask yet, so membership is checked against the organisation named
    // in the new data.
    if (organisation.typeId() != QMetaType::QString || !t.commit.isMember(organisation.toString()))
        rules::refuse(QStringLiteral("Only members of an organisation can add its clients."));
    for (auto it = data.cbegin(); it != data.cend(); ++it)
        checkProjectTexts(it.key(), it.value());
    checkOptional(data, QStringLiteral("createdAt"), kProject, isTime);
}

// The details (`name`, `description`) or the `dashboard` layout alone, whose form the dashboard's
// own rule checks.
void changeProject(Target &t)
{
    // The two flags record which group of fields the update touches. The groups are compared only
    // after the loop, so the order of the fields does not matter: {name, description} passes and
    // {name, dashboard} is refused either way.
    bool details = false;
    bool layout = false;
    for (const auto &[path, value] : t.write.fields) {
        const QString field = updatedField(path, kProject);
        if (field == QLatin1String("name") || field == QLatin1String("description")) {
            details = true;
            checkProjectTexts(field, value);
        } else if (field == QLatin1String("dashboard")) {
            layout = true;
        } else {
            rules::refuse(QStringLiteral("A client's \"%1\" cannot be changed here.").arg(field));
        }
    }
    if (details && layout)
        rules::refuse(QStringLiteral("A client's dashboard layout is saved on its own."));
    // Membership follows the organisation of the stored project. As organisationId is not among
    // the accepted fields, an update cannot move a client to another organisation.
    if (!t.commit.isProjectMember(t.id(0)))
        rules::refuse(QStringLiteral("Only members of the client's organisation can change it."));
}

void requireProjectMember(Target &t, const QString &refusal)
{
    if (!t.commit.isProjectMember(t.id(0)))
        rules::refuse(refusal);
}

// --- chats and messages -----------------------------------------------------------------------

const QString kChat = QStringLiteral("A chat");
const QString kMessage = QStringLiteral("A message");

void requireChatMember(Target &t)
{
    requireProjectMember(t, QStringLiteral("Only members of the client's organisation can use its chats."));
}

// Membership is checked before the data, so an outsider gets the same refusal whatever the new
// chat holds. A title must be present but may be empty.
void createChat(Target &t)
{
    requireChatMember(t);
    const QVariantMap &data = t.write.data;
    onlyKeys(data, {"title", "createdAt"}, kChat);
    requireKeys(data, {"title"}, kChat);
    rules::checkText(data.value(QStringLiteral("title")), 0, cloud::limits::kMaxChatTitle, kChat, QStringLiteral("title"));
    checkOptional(data, QStringLiteral("createdAt"), kChat, isTime);
}

void changeChat(Target &t)
{
    requireChatMember(t);
    for (const auto &[path, value] : t.write.fields) {
        // The path's depth is part of the rule: title and pinnedBy are changed as whole fields,
        // while readBy takes exactly one more segment, as in readBy.u1. Replacing the whole readBy
        // map would erase other people's marks, and it ends in the last refusal.
        const QStringList &segments = path.segments();
        const QString &field = segments.first();
        if (segments.size() == 1 && field == QLatin1String("title")) {
            rules::checkText(value, 0, cloud::limits::kMaxChatTitle, kChat, field);
        } else if (segments.size() == 2 && field == QLatin1String("readBy")) {
            if (segments.at(1) != t.uid())
                rules::refuse(QStringLiteral("Only your own read mark can be set."));
            // The latest finished reply's id, or the empty text for a chat opened before any reply.
            checkForm(rules::isText(value, 0, 128), kChat, field);
        } else if (segments.size() == 1 && field == QLatin1String("pinnedBy")) {
            // Pins are shared in one array, so only a union or a removal of exactly the caller's
            // own id is accepted. A plain list would overwrite the pins of everyone else.
            const cloud::FieldValue *operation = cloud::FieldValue::from(value);
            if (!operation
                || (operation->kind() != cloud::FieldValue::Kind::ArrayUnion && operation->kind() != cloud::FieldValue::Kind::ArrayRemove)
                || operation->elements() != QVariantList{t.uid()})
                rules::refuse(QStringLiteral("Only your own pin can be set."));
        } else {
            rules::refuse(QStringLiteral("A chat's \"%1\" cannot be changed here.").arg(path.toString()));
        }
    }
}

// Covers new messages only: the table has no replace rule for them, so a prompt cannot be
// rewritten by a second set, and later changes go through markMessage.
void createUserMessage(Target &t)
{
    requireChatMember(t);
    const QVariantMap &data = t.write.data;
    onlyKeys(data, {"role", "content", "status", "timestamp",
                    "latestResearchId"},
             kMessage);
    requireKeys(data, {"role", "content", "status", "timestamp"}, kMessage);
    // Role and status are fixed values, so this path cannot write a message in another role or one
    // that is still in progress. The content may be empty but must be present.
    if (data.value(QStringLiteral("role")) != QVariant(QStringLiteral("user")))
        rules::refuse(QStringLiteral("Only your own prompts are written here; the agent writes its replies."));
    checkForm(data.value(QStringLiteral("status")) == QVariant(QStringLiteral("complete")), kMessage, QStringLiteral("status"));
    rules::checkText(data.value(QStringLiteral("content")), 0, cloud::limits::kMaxMessageLength, kMessage, QStringLiteral("content"));
    checkForm(isTime(data.value(QStringLiteral("timestamp"))), kMessage, QStringLiteral("timestamp"));
    checkOptional(data, QStringLiteral("latestResearchId"), kMessage, [](const QVariant &id) { return rules::isText(id, 1, 128); });
}

void checkMessageFeedback(const QVariant &value)
{
    // Deleting takes earlier feedback back. This has to be tested first, because the delete
    // operation is not a map and would fail the form check below.
    if (rules::isOperation(value, cloud::FieldValue::Kind::Delete))
        return;
    const QString what = QStringLiteral("A message's feedback");
    checkForm(value.typeId() == QMetaType::QVariantMap, kMessage, QStringLiteral("feedback"));
    const QVariantMap feedback = value.toMap();
    onlyKeys(feedback, {"rating", "categories", "text", "at"}, what);
    requireKeys(feedback, {"rating"}, what);
    checkForm(rules::isText(feedback.value(QStringLiteral("rating")), 1, 20), what, QStringLiteral("rating"));
    checkOptional(feedback, QStringLiteral("categories"), what, [](const QVariant &list) { return isTextList(list, 20, 80); });
    if (feedback.contains(QStringLiteral("text")))
        rules::checkText(feedback.value(QStringLiteral("text")), 0, cloud::limits::kMaxReplyFeedbackNote, QStringLiteral("A reply"),
                         QStringLiteral("feedback note"));
    checkOptional(feedback, QStringLiteral("at"), what, isServerTime);
}

// Marks on an existing message: a cancel request, the caller's feedback. A dismissed research
// is the agent's rules' business (agent_rules), and is written alone.
void markMessage(Target &t)
{
    if (isResearchDismissal(t.write))
        return;
    requireChatMember(t);
    // A merging set can create a missing document. Without this test a message could come into
    // being here and miss the checks of createUserMessage.
    if (!t.stored)
        rules::refuse(QStringLiteral("Only an existing message can be marked."));
    const QVariantMap &data = t.write.data;
    onlyKeys(data, {"cancelRequested", "cancelRequestedAt", "feedback"}, kMessage);
    for (auto it = data.cbegin(); it != data.cend(); ++it) {
        const QString &key = it.key();
        if (key == QLatin1String("cancelRequested")) {
            // Only true is accepted, so a cancel request cannot be withdrawn by writing false.
            checkForm(it.value().typeId() == QMetaType::Bool && it.value().toBool(), kMessage, key);
        } else if (key == QLatin1String("cancelRequestedAt")) {
            checkForm(isServerTime(it.value()), kMessage, key);
        } else {
            // onlyKeys has already refused everything else, so the key left for this branch is
            // feedback.
            checkMessageFeedback(it.value());
        }
    }
}

// --- integrations, connection attempts, found accounts --------------------------------------------

const QString kConnectedBy = QStringLiteral("connectedByUserId");

// Serves both new and replaced links, so t.stored may be empty here.
void linkIntegration(Target &t)
{
    requireProjectMember(t, QStringLiteral("Only members of the client's organisation can link its accounts."));
    const QVariantMap &data = t.write.data;
    const QString what = QStringLiteral("A linked account");
    onlyKeys(data, {"platform", "accountName", "accountId", "status",
                    "connectedAt", "connectedByUserId", "authError", "loginCustomerId"},
             what);
    requireKeys(data, {"platform", "accountId", "connectedByUserId"}, what);
    // Both sides are compared with the caller: the new data, so that nobody links in another
    // person's name, and the stored link, so that nobody takes over one that somebody else made.
    if (data.value(kConnectedBy) != QVariant(t.uid()) || (t.stored && t.stored->value(kConnectedBy) != QVariant(t.uid())))
        rules::refuse(QStringLiteral("Accounts can only be linked for yourself."));
    for (auto it = data.cbegin(); it != data.cend(); ++it) {
        // The connection time has its own form; each remaining key allowed above is a text of at
        // most 500 characters.
        if (it.key() == QLatin1String("connectedAt"))
            checkForm(isTime(it.value()), what, it.key());
        else
            checkForm(rules::isText(it.value(), 0, 500), what, it.key());
    }
}

// Asks only who linked the account, not for membership, so a person who has left the organisation
// can still remove their own link. Deleting a link that is not stored passes.
void unlinkIntegration(Target &t)
{
    if (t.stored && t.stored->value(kConnectedBy) != QVariant(t.uid()))
        rules::refuse(QStringLiteral("Only the person who linked an account can remove it."));
}

void startConnection(Target &t)
{
    const QVariantMap &data = t.write.data;
    const QString what = QStringLiteral("A connection attempt");
    onlyKeys(data, {"uid", "projectId", "platform", "createdAt",
                    "returnTo", "verifierHash"},
             what);
    requireKeys(data, {"uid", "projectId", "platform", "createdAt"}, what);
    if (data.value(QStringLiteral("uid")) != QVariant(t.uid()))
        rules::refuse(QStringLiteral("Accounts can only be connected for yourself."));
    // Connection attempts lie outside projects/, so the project comes from the data and not from
    // the path. Its form is checked before it is used for a lookup.
    const QVariant project = data.value(QStringLiteral("projectId"));
    if (!rules::isText(project, 1, 1500) || !t.commit.isProjectMember(project.toString()))
        rules::refuse(QStringLiteral("Only members of the client's organisation can connect its accounts."));
    checkForm(isServerTime(data.value(QStringLiteral("createdAt"))), what, QStringLiteral("createdAt"));
    // platform was required above and the other two may be absent, but none of the three may be an
    // empty text once it is present.
    for (const char *key : {"platform", "returnTo", "verifierHash"}) {
        if (data.contains(QLatin1String(key)))
            checkForm(rules::isText(data.value(QLatin1String(key)), 1, 500), what, QLatin1String(key));
    }
}

// Asks for more than unlinkIntegration does: the caller must be a current member and also the
// person recorded on the entry. An entry that is not stored passes the second test.
void dropDiscovered(Target &t)
{
    requireProjectMember(t, QStringLiteral("Only members of the client's organisation can change its accounts."));
    if (t.stored && t.stored->value(QStringLiteral("discoveredByUserId")) != QVariant(t.uid()))
        rules::refuse(QStringLiteral("Only the person whose access found an account can remove it."));
}

// --- the table -----------------------------------------------------------------------------------

struct Row {
    // Split at its slashes by compiledRows. A null pointer in one of the columns below means that
    // clients are refused that kind of write.
    const char *document;
    Rule create;  // a set of a document that does not exist
    Rule replace; // a set of one that does
    Rule merge;   // a merging set
    Rule update;
    Rule remove;
};

// clang-format off
const Row kRows[] = {
    // document                                create              replace          merge               update              delete
    {"organisations/*",                        createOrganisation, nullptr,         nullptr,            renameOrganisation, nullptr},
    {"organisation_members/*",                 createOwnerMembership, nullptr,      nullptr,            nullptr,            nullptr},
    {"users/*",                                createProfile,      replaceProfile,  noteMobileInterest, nullptr,            nullptr},
    {"projects/*",                             createProject,      nullptr,         nullptr,            changeProject,      nullptr},
    {"projects/*/chats/*",                     createChat,         nullptr,         nullptr,            changeChat,         nullptr},
    {"projects/*/chats/*/messages/*",          createUserMessage,  nullptr,         markMessage,        nullptr,            nullptr},
    {"projects/*/integrations/*",              linkIntegration,    linkIntegration, nullptr,            nullptr,            unlinkIntegration},
    {"oauth_states/*",                         startConnection,    nullptr,         nullptr,            nullptr,            nullptr},
    {"projects/*/google_discovered/*",         nullptr,            nullptr,         nullptr,            nullptr,            dropDiscovered},
    {"projects/*/linkedin_discovered/*",       nullptr,            nullptr,         nullptr,            nullptr,            dropDiscovered},
    {"projects/*/meta_discovered/*",           nullptr,            nullptr,         nullptr,            nullptr,            dropDiscovered},
    {"projects/*/pinterest_discovered/*",      nullptr,            nullptr,         nullptr,            nullptr,            dropDiscovered},
    {"projects/*/shopify_discovered/*",        nullptr,            nullptr,         nullptr,            nullptr,            dropDiscovered},
    {"projects/*/tiktok_discovered/*",         nullptr,            nullptr,         nullptr,            nullptr,            dropDiscovered},
};
// clang-format on

struct CompiledRow {
    QStringList pattern;
    // Points into kRows, whose static storage keeps it valid for the life of the program.
    const Row *row;
};

const QList<CompiledRow> &compiledRows()
{
    // The patterns are split once, at the first use; C++ runs the initialiser of a local static a
    // single time even when several threads arrive together.
    static const QList<CompiledRow> rows = [] {
        QList<CompiledRow> out;
        for (const Row &row : kRows)
            out.append({QString::fromLatin1(row.document).split(u'/'), &row});
        return out;
    }();
    return rows;
}

const Row *rowFor(const QStringList &document)
{
    // The first matching row wins, so a new pattern that overlaps an older one must stand above it
    // to take effect.
    for (const CompiledRow &row : compiledRows()) {
        if (matchesPattern(document, row.pattern))
            return row.row;
    }
    return nullptr;
}

void checkDirectWrites(cloud::Firestore &db, const std::optional<QString> &uid, const QList<cloud::Write> &writes)
{
    // Created at the first write that has a row, so a commit that touches no listed document needs
    // no sign-in and reads nothing here.
    std::optional<Commit> commit;
    for (const cloud::Write &write : writes) {
        const Row *row = rowFor(write.document);
        if (!row)
            continue;
        if (!uid)
            rules::refuse(QStringLiteral("Sign in to make this change."));
        if (!commit)
            commit.emplace(db, *uid, writes);
        // Every write is judged on the state before the commit: two plain sets of the same new
        // document both go to the create rule, not to create and then replace.
        const std::optional<QVariantMap> stored = commit->storedOnce(write.document);
        Rule rule = nullptr;
        switch (write.kind) {
        case cloud::Write::Kind::Set:
            // Merging is decided first, so a merging set uses the merge rule whether or not the
            // document exists; only plain sets are split into replace and create.
            rule = write.merge ? row->merge : stored ? row->replace : row->create;
            break;
        case cloud::Write::Kind::Update:
            rule = row->update;
            break;
        case cloud::Write::Kind::Delete:
        // A recursive delete is judged by the row of the document it names, with the same rule as
        // a plain delete.
        case cloud::Write::Kind::DeleteRecursive:
            rule = row->remove;
            break;
        }
        if (!rule)
            rules::refuse(QStringLiteral("This change to \"%1\" is made by the workspace's server only.").arg(write.document.join(u'/')));
        Target target{*commit, write, stored};
        rule(target);
    }
}

} // namespace

// Patterns and check come from the same table, so a row added to kRows is announced and enforced
// without a second edit.
WriteRuleSet directWriteRules()
{
    WriteRuleSet set;
    for (const Row &row : kRows)
        set.documents << QString::fromLatin1(row.document);
    set.check = &checkDirectWrites;
    return set;
}

namespace {
bool isProfile(const QStringList &document)
{
    return document.size() == 2 && document.at(0) == QLatin1String("users");
}

bool isConnectionAttempt(const QStringList &document)
{
    return document.size() == 2 && document.at(0) == QLatin1String("oauth_states");
}

// Exactly four segments, as in projects/p1/integrations/i1; the project itself and anything deeper
// do not match.
bool isLinkedAccount(const QStringList &document)
{
    return document.size() == 4 && document.at(0) == kProjects && document.at(2) == QLatin1String("integrations");
}
} // namespace

// Uses the same three tests as checkSecretReads. The two must change together: a kind of document
// added only here would be called secret, yet never refused there.
bool isSecret(const QStringList &document)
{
    return isProfile(document) || isConnectionAttempt(document) || isLinkedAccount(document);
}

void checkSecretReads(const std::optional<QString> &uid, const QStringList &document, const std::optional<QVariantMap> &data)
{
    // A missing sign-in becomes an empty id, and each branch tests for it explicitly so that it
    // cannot match an empty owner field in a stored document.
    const QString caller = uid.value_or(QString());
    bool refused = false;
    // A profile names its owner in its path, so it is refused to others even when it does not
    // exist. The other two kinds hold the owner in their data, so a missing document has nothing
    // to compare and is not refused.
    if (isProfile(document))
        refused = caller.isEmpty() || document.at(1) != caller;
    else if (isConnectionAttempt(document))
        refused = data && (caller.isEmpty() || data->value(QStringLiteral("uid")) != QVariant(caller));
    else if (isLinkedAccount(document))
        refused = data && (caller.isEmpty() || data->value(kConnectedBy) != QVariant(caller));
    if (refused)
        rules::refuse(QStringLiteral("\"%1\" belongs to another account.").arg(document.join(u'/')));
}

// createOrganisation and createProfile compare what a client sends with this whole map, so after a
// change of any value here a client that still sends the old map is refused. replaceProfile then
// also refuses stored profiles that hold the old values.
const QVariantMap &aiUsageDefaults()
{
    static const QVariantMap defaults{
        {QStringLiteral("reportCooldownMs"), qlonglong(180000)},
        {QStringLiteral("dailyReportLimit"), qlonglong(1)},
        {QStringLiteral("reportModel"), QStringLiteral("claude-haiku-4-5-20251001")},
        {QStringLiteral("reportMaxTokens"), qlonglong(800)},
        {QStringLiteral("dailyCostUsd"), 0.05},
        {QStringLiteral("dailyRequests"), qlonglong(5)},
        {QStringLiteral("monthlyCostUsd"), 0.05},
        {QStringLiteral("monthlyRequests"), qlonglong(5)},
        {QStringLiteral("expectedCostPerMessageUsd"), 0.06},
        {QStringLiteral("perTurnCostUsd"), 0.4},
    };
    return defaults;
}

} // namespace server
