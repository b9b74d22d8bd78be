// The security steps of a participant's creation, enabling, QoS change and
// destruction, and of topic creation.
#include "src/security/ParticipantSecurity.h"

#include <cstdlib>
#include <cstring>

#include "core/log/CommonTemplates.h"
#include "core/osapi/thread/ActivityContext.h"
#include "core/pres/participant/Participant.h"
#include "dds_c/dds_c_builtin_channel.h"

using ddssecurity::kSubmodule;
using ddssecurity::suffixLabel;
using ddssecurity::suffixText;

namespace {

// Both bindI and attachI log under this name, so a failure in either step appears in the log as a
// failure of the creation.
constexpr const char *kCreate = "DDS_DomainParticipant_createI";

// Raises the security category of the calling thread for a scope.
class SecurityCategory {
public:
    // The context can be null; the constructor and the destructor then both do nothing.
    SecurityCategory() : context_(OVXOsapiContextSupport_getContext()) {
        if (context_ != nullptr) {
            saved_ = context_->categories;
            // The bit is or-ed in, so categories set before stay set: 0x1 becomes 0x3 for the
            // scope.
            context_->categories |= 0x2u;
        }
    }
    ~SecurityCategory() {
        if (context_ != nullptr) {
            // Puts back the saved value rather than clearing the bit. In a nested scope the bit
            // was already set when saved, so it stays set until the outer scope ends.
            context_->categories = saved_;
        }
    }
    // A copy would restore the categories a second time, at the end of its own life.
    SecurityCategory(const SecurityCategory &) = delete;
    SecurityCategory &operator=(const SecurityCategory &) = delete;

private:
    OVXOsapiActivityContext *context_;
    std::uint32_t saved_ = 0;
};

// Gives back everything the binding holds, in the order channel, tokens,
// handles, suite.
void release(DDS_ParticipantSecurity *state, PRESParticipant *core, REDAWorker *worker) {
    DDS_DomainParticipantTrustPlugins *trust = &state->plugins;
    DDS_DomainParticipantLocalSecurity *local = &state->local;
    // The channel first: the peers give back what they hold for this
    // participant while its record is still known.
    DDS_DomainParticipantTrustPluginsChannel_finalize(&state->channel, worker);
    if (core != nullptr) {
        // attachI passed the core addresses inside local. They are withdrawn here, before the
        // tokens and handles they lead to are given back and local is zeroed.
        PRESParticipant_setSecurity(core, nullptr, nullptr, nullptr);
    }
    // Set by bindI once the local security state was obtained. After a bindI that failed earlier
    // there are no tokens to return.
    if (local->tokensHeld) {
        DDS_DomainParticipantTrustPlugins_returnLocalParticipantSecurityTokens(trust, &local->data, worker);
        local->tokensHeld = DDS_BOOLEAN_FALSE;
    }
    // Unlike the tokens, the handles have no flag: this call is also made when bindI failed before
    // it obtained them.
    DDS_DomainParticipantTrustPlugins_returnLocalParticipantSecurityHandles(trust, &local->handles, worker);
    // bindI initializes both tokens before its first step that can fail, so they can be finalized
    // on every path that leads here.
    DDS_DataHolder_finalize(&local->data.identity_token);
    DDS_DataHolder_finalize(&local->data.permissions_token);
    // A failure is logged and the release goes on, since teardown has no result to report it with.
    if (!DDS_DomainParticipantTrustPlugins_finalize(trust, worker)) {
        DDSLog_exception(kSubmodule, "DDS_DomainParticipant_finalizeI", OVX_LOG_FAILED_TO_FINALIZE_TEMPLATE,
                         "trust plugins");
    }
    std::memset(local, 0, sizeof *local);
}

// How many key revisions the participant keeps; 0 (no regeneration)
// unless the property gives a positive count.
std::uint32_t keyRevisionDepth(const DDS_DomainParticipantQos *qos) {
    const DDS_Property_t *p = DDS_PropertyQosPolicyHelper_lookup_property(
        &qos->property, "dds.participant.trust_plugins.key_revision_max_history_depth");
    if (p == nullptr || p->value == nullptr) {
        return 0;
    }
    char *end = nullptr;
    const long depth = std::strtol(p->value, &end, 10);
    // The whole text must be a positive number. "12" gives 12; "12x" stops at the x, "abc" leaves
    // end at the start and "-3" is not positive, so these three give 0.
    return end != p->value && *end == '\0' && depth > 0 ? static_cast<std::uint32_t>(depth) : 0;
}

}  // namespace

// First step of the binding. It works on parts alone and needs no participant; attachI later moves
// the result into one. After a false result nothing is undone here: teardownI releases what parts
// holds.
bool DDS_DomainParticipantSecurity_bindI(DDS_DomainParticipantSecurityParts *parts, const DDS_DomainParticipantQos *qos,
                                         MIGRtpsGuid *guid, DDS_DomainId_t domainId, DDS_UnsignedLong workerKey,
                                         REDAWorker *worker) {
    // Without security parts stays unbound, which makes attachI succeed at once and leaves
    // teardownI nothing to release.
    if (!DDS_DomainParticipantQos_is_security_enabled(qos)) {
        return true;
    }
    SecurityCategory category;
    // Set before the first step that can fail, so that teardownI also releases a binding that was
    // only half made.
    parts->bound = true;
    DDS_DomainParticipantLocalSecurity &local = parts->state.local;
    DDS_DataHolder_initialize(&local.data.identity_token);
    DDS_DataHolder_initialize(&local.data.permissions_token);
    if (DDS_DomainParticipantTrustPlugins_initialize(&parts->state.plugins, qos,
                                                     DDS_DomainParticipantGlobals_get_worker_factoryI(), workerKey,
                                                     worker) != DDS_RETCODE_OK) {
        DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, kSubmodule, kCreate, OVX_LOG_FAILED_TO_INITIALIZE_TEMPLATE,
                                  "Trust plugins support for new %s.\n", "DP");
        return false;
    }
    // The plug-ins work on a copy of the guid. It is written back after success, so a failed bind
    // leaves the caller's guid as it was.
    DDS_UnsignedLong key[4] = {guid->hostId, guid->appId, guid->instanceId, guid->objectId};
    if (!DDS_DomainParticipantTrustPlugins_getLocalParticipantSecurityState(
            &parts->state.plugins, &local.handles, &local.record.attributes, &local.data, local.overheads, key,
            static_cast<DDS_UnsignedLong>(domainId), qos, worker)) {
        DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, kSubmodule, kCreate, OVX_LOG_CONFIG_FAILURE_TEMPLATE,
                                  "New %s's security state is incorrect.\n", "DP");
        return false;
    }
    // From here on release has tokens to give back.
    local.tokensHeld = DDS_BOOLEAN_TRUE;
    // The record is filled in two steps: the attributes and this depth here, the forwarder and the
    // handles in attachI.
    local.record.keyRevisionMaxHistoryDepth = keyRevisionDepth(qos);
    *guid = MIGRtpsGuid{key[0], key[1], key[2], key[3]};
    DDSLog_messageParamString(OVX_LOG_BIT_LOCAL, kSubmodule, kCreate, OVX_LOG_INITIALIZE_TEMPLATE,
                              "Trust plugins support for new %s.\n", "DP");
    return true;
}

// Second step, after bindI and once the participant's head and core exist. A false result leaves
// everything in place: the attached flag is already set, so teardownI finds the state in the
// participant and releases it there.
bool DDS_DomainParticipantSecurity_attachI(DDS_DomainParticipantImpl *p, DDS_DomainParticipantSecurityParts *parts,
                                           REDAWorker *worker) {
    // Nothing was bound because security is off, which is no failure.
    if (!parts->bound) {
        return true;
    }
    SecurityCategory category;
    // The participant holds the binding from here; the parts no longer do.
    DDS_ParticipantHead *head = DDS_ParticipantHead_of(p);
    DDS_ParticipantSecurity *state = head->security;
    *state = parts->state;
    // The struct was copied member by member, so the old one is emptied to leave a single holder;
    // otherwise both could give back the same tokens and handles.
    parts->state = {};
    // Comes before the first step that can fail, because teardownI chooses by this flag which of
    // the two states to release.
    parts->attached = true;
    PRESParticipant *core = head->core;
    // The participant's own state, not the one in parts: the addresses handed to the core below
    // must outlast the creation.
    DDS_DomainParticipantLocalSecurity &local = state->local;
    local.record.forwarder = DDS_DOMAIN_PARTICIPANT_TRUST_PLUGINS_FORWARDER;
    local.record.cryptoHandle = local.handles.crypto;
    local.record.identityHandle = local.handles.identity;
    local.record.permissionsHandle = local.handles.permissions;
    if (!PRESParticipant_setSecurity(core, &local.record, &local.data.identity_token, &local.data.permissions_token)) {
        DDSLog_exception(kSubmodule, kCreate, OVX_LOG_FAILED_TO_SET_TEMPLATE, "participant security record");
        return false;
    }
    DDS_TrustPluginSuite *s = state->plugins.plugins;
    // One plug-in's operation, the block of the suite it takes as its first argument, and the text
    // logged when it refuses.
    struct Hook {
        DDS_TrustSetParticipantFunction set;
        void *block;
        const char *text;
    };
    const Hook hooks[] = {
        {s->logging.set_domain_participant, &s->logging, "DomainParticipant. Logging plugin message: %s"},
        {s->authentication.set_domain_participant, &s->authentication,
         "DomainParticipant. Authentication plugin message: %s"},
        {s->access_control.set_domain_participant, &s->access_control,
         "DomainParticipant. Access control plugin message: %s"},
    };
    for (const Hook &h : hooks) {
        // A plug-in may leave this operation out and is then skipped. The first refusal ends the
        // loop, so the plug-ins after it are not told of the participant.
        if (h.set != nullptr && !h.set(h.block, p, worker)) {
            DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, kSubmodule, kCreate, OVX_LOG_FAILED_TO_SET_TEMPLATE,
                                      h.text, "");
            return false;
        }
    }
    // Built in place in the participant's state, because the channel keeps the address of its
    // record. If this fails, the channel has already finalized itself, and the second finalize
    // during teardown finds only null members.
    if (DDS_DomainParticipantTrustPluginsChannel_initialize(&state->channel, core, worker) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, kCreate, OVX_LOG_FAILED_TO_INITIALIZE_TEMPLATE, "Secure channel.");
        return false;
    }
    return true;
}

// Releases a binding at whatever stage creation or use left it: the participant's state once
// attached, otherwise the state still in parts, or nothing when neither flag is set.
void DDS_DomainParticipantSecurity_teardownI(DDS_DomainParticipantSecurityParts *parts, DDS_DomainParticipantImpl *p,
                                             PRESParticipant *core, REDAWorker *worker) {
    // Null when there is no participant yet.
    DDS_ParticipantSecurity *state = DDS_ParticipantSecurity_ofI(p);
    if (parts->attached && state != nullptr) {
        DDS_TrustPluginSuite *s = state->plugins.plugins;
        // The logging plug-in is deleted before release, which finalizes the suite that this block
        // belongs to. A failure is logged and does not stop the teardown.
        if (s != nullptr && s->logging.delete_function != nullptr && !s->logging.delete_function(&s->logging)) {
            DDSLog_exception(kSubmodule, "DDS_DomainParticipant_destroyI", OVX_LOG_FAILED_TO_DELETE_TEMPLATE,
                             "logging plugin");
        }
        release(state, core, worker);
        parts->attached = false;
    } else if (parts->bound) {
        // Never attached: the parts still hold it, without a channel.
        release(&parts->state, core, worker);
    }
    // With both flags cleared, a second call releases nothing.
    parts->bound = false;
}

// Enables the secure channel. A participant without security state, plug-in suite or channel has
// nothing to enable, and that counts as success.
DDS_ReturnCode_t DDS_DomainParticipantSecurity_enableI(DDS_DomainParticipantImpl *p, REDAWorker *worker) {
    DDS_ParticipantSecurity *state = DDS_ParticipantSecurity_ofI(p);
    if (state == nullptr || state->plugins.plugins == nullptr || state->channel.securityChannel == nullptr) {
        return DDS_RETCODE_OK;
    }
    return DDS_DomainParticipantTrustPluginsChannel_enableI(&state->channel, worker);
}

// Hands the plug-ins the security properties of a changed QoS. Nothing is done for a participant
// without a suite or for a QoS that names no plug-in to load.
DDS_ReturnCode_t DDS_DomainParticipantSecurity_setQosI(DDS_DomainParticipantImpl *p,
                                                       const DDS_DomainParticipantQos *qos, REDAWorker *worker) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_set_qos";
    DDS_ParticipantSecurity *state = DDS_ParticipantSecurity_ofI(p);
    DDS_TrustPluginSuite *s = state != nullptr ? state->plugins.plugins : nullptr;
    const DDS_Property_t *load =
        DDS_PropertyQosPolicyHelper_lookup_property(&qos->property, "com.ovx.serv.load_plugin");
    if (s == nullptr || load == nullptr || load->value == nullptr) {
        return DDS_RETCODE_OK;
    }
    SecurityCategory category;
    // Logs the general failure and passes the code through, so each error exit is a single return.
    auto failed = [&](DDS_ReturnCode_t rc) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s,
                         "update the DomainParticipant's secure properties");
        return rc;
    };
    // The value is used whole in the lookup below, so a list such as "a,b" is refused before the
    // lookup instead of being taken as one name.
    if (std::strchr(load->value, ',') != nullptr) {
        DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, kSubmodule, METHOD_NAME, OVX_LOG_FAILURE_TEMPLATE,
                                  "Only one Security Plugin is supported at a time. Unexpected value of the sequence "
                                  "length from property value (%s).\n",
                                  load->value);
        return failed(DDS_RETCODE_ERROR);
    }
    DDS_PropertyQosPolicy properties;
    DDS_PropertyQosPolicy_initialize(&properties);
    if (DDS_PropertyQosPolicyHelper_getTrustPluginsProperties(&qos->property, &properties, load->value, worker) !=
        DDS_RETCODE_OK) {
        // The lookup may have added some properties before it failed, so the sequence is finalized
        // on this path too.
        DDS_PropertyQosPolicy_finalize(&properties);
        return failed(DDS_RETCODE_ERROR);
    }
    using SetProperties = DDS_Boolean (*)(void *, const DDS_PropertyQosPolicy *, DDS_SecurityException *);
    struct Update {
        SetProperties set;
        void *block;
    };
    // Asked in this order: authentication, access control, interceptor. The logging plug-in is not
    // told of the change.
    const Update updates[] = {{s->authentication.set_property_qos, &s->authentication},
                              {s->access_control.set_property_qos, &s->access_control},
                              {s->interceptor.set_property_qos, &s->interceptor}};
    DDS_ReturnCode_t rc = DDS_RETCODE_OK;
    for (const Update &u : updates) {
        // A new exception for each plug-in, so the message logged is that of the one that refused.
        DDS_SecurityException ex{};
        if (u.set != nullptr && !u.set(u.block, &properties, &ex)) {
            DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_ASSERT_TEMPLATE,
                                      "Property QoS.%s%s\n", suffixLabel(ex), suffixText(ex));
            rc = ex.code == 25 ? DDS_RETCODE_NOT_ALLOWED_BY_SECURITY : DDS_RETCODE_ERROR;
            // Stops at the first refusal and takes nothing back. If access control refuses,
            // authentication already has the new properties and the interceptor is not asked.
            break;
        }
    }
    // The properties end here, so a plug-in can count on them only during its call.
    DDS_PropertyQosPolicy_finalize(&properties);
    return rc == DDS_RETCODE_OK ? rc : failed(rc);
}

// Asks access control whether the topic may be created. A participant without plug-ins, or a null
// one, is not restricted.
bool DDS_DomainParticipantSecurity_checkCreateTopicI(DDS_DomainParticipantImpl *p, const char *topicName,
                                                     const DDS_TopicQos *qos, REDAWorker *worker) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_create_topic";
    if (!DDS_ParticipantSecurity_isOnI(p)) {
        return true;
    }
    SecurityCategory category;
    const DDS_ParticipantHead *head = DDS_ParticipantHead_of(p);
    DDS_DomainParticipantTrustPlugins *trust = &head->security->plugins;
    PRESParticipantSecurity security{};
    PRESParticipant_getSecurity(head->core, &security);
    const bool ros = (security.attributes.rosFlags & ddssecurity::kRosNames) != 0;
    DDS_TrustCheckCreateTopicArgs args{&security, static_cast<DDS_UnsignedLong>(head->domain_id), qos};
    // With ROS names on, a refusal at this point is not final. The flag passed here tells the two
    // cases apart.
    bool allowed = DDS_DomainParticipantTrustPlugins_checkCreateTopicImplWithArgs(
                       trust, topicName, ros ? DDS_BOOLEAN_FALSE : DDS_BOOLEAN_TRUE, worker, &args) != 0;
    // Second attempt, made only when the plain name was refused and the ROS flag is set; a name
    // allowed at first is not checked again.
    if (!allowed && ros) {
        allowed = DDS_DomainParticipantTrustPlugins_checkWithRosTopicNames(
                      trust, topicName, nullptr, security.attributes.rosFlags,
                      DDS_DomainParticipantTrustPlugins_checkCreateTopicImplWithArgs, worker, &args) != 0;
    }
    if (!allowed) {
        DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_VALIDATE_TEMPLATE,
                                  "Access denied for topic \"%s\".%s%s\n", topicName, "", "");
        DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_CREATE_TEMPLATE,
                                  "Topic \"%s\": permission denied.\n", topicName);
    }
    return allowed;
}

namespace {

// Creation and deletion walk the same table, so a topic added here is handled by both.
struct MessageTopic {
    const char *name;
    const char *label;  // in the creation failure
};
constexpr MessageTopic kMessageTopics[] = {
    {DDS_PARTICIPANT_STATELESS_MESSAGE_TOPIC_NAME, "participant stateless message topic"},
    {DDS_PARTICIPANT_TRUSTED_VOLATILE_MESSAGE_TOPIC_NAME, "participant volatile message secure topic"},
};

}  // namespace

// Decides by the QoS, not by the binding. When the second topic fails the first one stays, for
// deleteMessageTopicsI to remove.
bool DDS_DomainParticipantSecurity_createMessageTopicsI(DDS_DomainParticipantImpl *p,
                                                        const DDS_DomainParticipantQos *qos, REDAWorker *worker) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantFactory_create_participant_disabledI";
    if (!DDS_DomainParticipantQos_is_security_enabled(qos)) {
        return true;
    }
    SecurityCategory category;
    // The operations table stands in for the participant's own declaration, which this code does
    // not include.
    const DDS_ParticipantOps *ops = DDS_ParticipantHead_of(p)->ops;
    for (const MessageTopic &t : kMessageTopics) {
        if (ops->assertInternalTopic(p, t.name, DDS_PARTICIPANT_GENERIC_MESSAGE_TYPE_NAME,
                                     DDS_ParticipantGenericMessageTypeSupport_register_type, worker,
                                     METHOD_NAME) == nullptr) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, t.label);
            return false;
        }
    }
    return true;
}

// Does not ask whether security is on: without it the lookups find nothing and the result is true.
bool DDS_DomainParticipantSecurity_deleteMessageTopicsI(DDS_DomainParticipantImpl *p) {
    bool all = true;
    const DDS_ParticipantOps *ops = DDS_ParticipantHead_of(p)->ops;
    for (const MessageTopic &t : kMessageTopics) {
        if (DDS_TopicDescription *d = ops->lookupTopicDescription(p, t.name)) {
            if (DDS_Topic *topic = DDS_Topic_narrow(d)) {
                // The deletion stands left of the && so that it also runs after an earlier
                // failure. With the operands swapped, one failed topic would keep the next from
                // being deleted.
                all = ops->deleteTopic(p, topic) == DDS_RETCODE_OK && all;
            }
        }
    }
    return all;
}
