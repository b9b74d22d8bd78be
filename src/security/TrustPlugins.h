// The participant's binding to the security plug-ins: its records, the
// operations the participant's creation, enabling, QoS change and
// destruction call, the topic and endpoint attribute queries, the secure
// channel's samples, and the helpers every forwarder shares.
#pragma once

#include <cstdint>

#include "core/osapi/Library.h"
#include "core/sec/SecTemplates.h"
#include "core/sec/Security.h"
#include "dds_c/dds_c_builtin_topic_data.h"
#include "dds_c/dds_c_domain_qos.h"
#include "dds_c/dds_c_log.h"
#include "dds_c/dds_c_security.h"

struct REDAWorker;
struct REDAWorkerFactory;
struct REDAFastBufferPool;
struct DDS_DomainParticipantImpl;
struct DDS_TopicQos;

// A pool of buffers for the discovery data of remote entities whose
// permissions are checked: the limits it was sized with, and whether its
// buffers exist (not when the remote allocation's maximum is 0).
struct DDS_BuiltinTopicDataPool {
    DDS_Long limits[14];
    DDS_Long initialCount;
    DDS_Long maximalCount;
    DDS_Boolean buffersInitialized;
};

struct DDS_DomainParticipantTrustPlugins {
    DDS_TrustPluginSuite *plugins;
    DDS_BuiltinTopicDataPool *participantPool;
    DDS_BuiltinTopicDataPool *publicationPool;
    DDS_BuiltinTopicDataPool *subscriptionPool;
    OVXOsapiLibrary *library;
    DDS_Boolean allowUnauthenticatedParticipants;
    DDS_Boolean isPreSharedKeyEnabled;
};

// The secure channel; its first three members are the sample-plug-in
// record the core hands back with each sample request.
struct DDS_DomainParticipantTrustPluginsChannel {
    PRESParticipant *participant;
    REDAFastBufferPool *messagePool;
    REDAFastBufferPool *dataHolderPool;
    PRESSecurityChannel *securityChannel;
};

struct DDS_LocalParticipantSecurityHandles {
    DDS_SecurityHandle crypto;
    DDS_SecurityHandle identity;
    DDS_SecurityHandle permissions;
};

// The identity token, then the permissions token (240 bytes).
struct DDS_ParticipantSecurityData {
    DDS_DataHolder identity_token;
    DDS_DataHolder permissions_token;
};

// What the participant keeps of its local security state.
struct DDS_DomainParticipantLocalSecurity {
    DDS_LocalParticipantSecurityHandles handles;
    DDS_ParticipantSecurityData data;
    // The tokens in data came from the plug-ins and go back to them.
    DDS_Boolean tokensHeld;
    PRESParticipantSecurity record;
    DDS_Long overheads[3];
};

// ---- Loading and validation -----------------------------------------------------------------

DDS_ReturnCode_t DDS_DomainParticipantTrustPlugins_initialize(DDS_DomainParticipantTrustPlugins *self,
                                                              const DDS_DomainParticipantQos *qos,
                                                              REDAWorkerFactory *workerFactory,
                                                              DDS_UnsignedLong workerKey, REDAWorker *worker);
DDS_ReturnCode_t DDS_PropertyQosPolicyHelper_getTrustPluginsProperties(const DDS_PropertyQosPolicy *source,
                                                                       DDS_PropertyQosPolicy *destination,
                                                                       const char *prefix, REDAWorker *worker);
bool DDS_DomainParticipantTrustPlugins_checkValidity(const DDS_TrustPluginSuite *suite, REDAWorker *worker);
bool DDS_DomainParticipantTrustPlugins_checkLoggingValidity(const DDS_TrustLoggingPlugin *block, REDAWorker *worker);
bool DDS_DomainParticipantTrustPlugins_checkAuthenticationValidity(const DDS_TrustAuthenticationPlugin *block,
                                                                   REDAWorker *worker);
bool DDS_DomainParticipantTrustPlugins_checkAccessControlValidity(const DDS_TrustAccessControlPlugin *block,
                                                                  REDAWorker *worker);
bool DDS_DomainParticipantTrustPlugins_checkInterceptorValidity(const DDS_TrustInterceptorPlugin *block,
                                                                REDAWorker *worker);
bool DDS_DomainParticipantTrustPluginsHelper_arePackagedFunctionsConsistent(const DDS_TrustInterceptorPlugin *block,
                                                                            REDAWorker *worker);
bool DDS_DomainParticipantTrustPlugins_finalize(DDS_DomainParticipantTrustPlugins *self, REDAWorker *worker);
void DDS_DomainParticipantTrustPlugins_returnLocalParticipantSecurityHandles(DDS_DomainParticipantTrustPlugins *self,
                                                                             DDS_LocalParticipantSecurityHandles *h,
                                                                             REDAWorker *worker);
// The size functions of the interceptor block, as the overhead takes them.
using DDS_TrustOverheadFunction = DDS_UnsignedLong (*)(void *block, void *unused, DDS_SecurityException *ex);
DDS_Long DDS_DomainParticipantTrustPlugins_getOverhead(const DDS_DomainParticipantQos *qos, const char *propertyName,
                                                       DDS_UnsignedLong baseOverhead, DDS_UnsignedLong macOverhead,
                                                       DDS_TrustInterceptorPlugin *block, int count,
                                                       const DDS_TrustOverheadFunction *functions);

// ---- Local participant security state --------------------------------------------------------

bool DDS_DomainParticipantTrustPlugins_getLocalParticipantSecurityState(
    DDS_DomainParticipantTrustPlugins *self, DDS_LocalParticipantSecurityHandles *handles,
    PRESParticipantSecurityAttributes *attributes, DDS_ParticipantSecurityData *data, DDS_Long overheads[3],
    DDS_UnsignedLong participantKey[4], DDS_UnsignedLong domainId, const DDS_DomainParticipantQos *qos,
    REDAWorker *worker);
// Gives the two tokens back, permissions first.
void DDS_DomainParticipantTrustPlugins_returnLocalParticipantSecurityTokens(DDS_DomainParticipantTrustPlugins *self,
                                                                            DDS_ParticipantSecurityData *data,
                                                                            REDAWorker *worker);

// ---- Topic and endpoint attributes -----------------------------------------------------------

bool DDS_DomainParticipantTrustPlugins_getTopicSecAttributes(DDS_DomainParticipantTrustPlugins *self,
                                                             DDS_SecurityException *exceptionCopy,
                                                             DDS_TopicSecurityAttributes *attributes,
                                                             DDS_SecurityHandle permissions, const char *topicName,
                                                             DDS_Boolean finalAttempt, REDAWorker *worker);
bool DDS_DomainParticipantTrustPlugins_getEndpointSecAttributes(DDS_DomainParticipantTrustPlugins *self,
                                                                DDS_EndpointTrustAttributes *attributes,
                                                                const DDS_UnsignedLong algorithms[4],
                                                                DDS_SecurityHandle permissions, const char *topicName,
                                                                DDS_UnsignedLong entityId, DDS_Boolean finalAttempt,
                                                                REDAWorker *worker);
bool DDS_DomainParticipantTrustPlugins_returnEndpointSecAttributes(DDS_DomainParticipantTrustPlugins *self,
                                                                   DDS_EndpointTrustAttributes *attributes,
                                                                   DDS_Long endpointKind, DDS_SecurityException *ex);
bool DDS_EndpointTrustAttributes_toSecAttributes(PRESEndpointSecurityAttributes *out,
                                                 const DDS_EndpointTrustAttributes *in);
bool DDS_EndpointTrustAttributes_fromSecAttributes(DDS_EndpointTrustAttributes *out,
                                                   const PRESEndpointSecurityAttributes *in);
using DDS_TrustRosCheck = int (*)(DDS_DomainParticipantTrustPlugins *self, const char *candidate,
                                  DDS_Boolean finalAttempt, REDAWorker *worker, void *arguments);
int DDS_DomainParticipantTrustPlugins_checkWithRosTopicNames(DDS_DomainParticipantTrustPlugins *self,
                                                             const char *topicName,
                                                             const PRESSequenceString *candidates,
                                                             DDS_UnsignedLong rosFlags, DDS_TrustRosCheck check,
                                                             REDAWorker *worker, void *arguments);
// Arguments of the retry callbacks.
struct DDS_TrustCheckCreateTopicArgs {
    const PRESParticipantSecurity *security;
    DDS_UnsignedLong domainId;
    const DDS_TopicQos *qos;
};
int DDS_DomainParticipantTrustPlugins_checkCreateTopicImplWithArgs(DDS_DomainParticipantTrustPlugins *self,
                                                                   const char *candidate, DDS_Boolean finalAttempt,
                                                                   REDAWorker *worker, void *arguments);
struct DDS_TrustCheckRemoteEndpointArgs {
    const PRESParticipantSecurity *security;
    DDS_UnsignedLong domainId;
    void *data;  // DDS publication or subscription data
    DDS_SecurityHandle remotePermissions;
    DDS_SecurityException *exception;
};
int DDS_DomainParticipantTrustPlugins_checkRemoteDataWriterWithArgs(DDS_DomainParticipantTrustPlugins *self,
                                                                    const char *candidate, DDS_Boolean finalAttempt,
                                                                    REDAWorker *worker, void *arguments);
int DDS_DomainParticipantTrustPlugins_checkRemoteDataReaderWithArgs(DDS_DomainParticipantTrustPlugins *self,
                                                                    const char *candidate, DDS_Boolean finalAttempt,
                                                                    REDAWorker *worker, void *arguments);
struct DDS_TrustTopicAttributesArgs {
    DDS_TopicSecurityAttributes *attributes;
    DDS_SecurityHandle permissions;
};
int DDS_DomainParticipantTrustPlugins_getTopicSecAttributesWithArgs(DDS_DomainParticipantTrustPlugins *self,
                                                                    const char *candidate, DDS_Boolean finalAttempt,
                                                                    REDAWorker *worker, void *arguments);
struct DDS_TrustEndpointAttributesArgs {
    DDS_EndpointTrustAttributes *attributes;
    const DDS_UnsignedLong *algorithms;
    DDS_SecurityHandle permissions;
    DDS_UnsignedLong entityId;
};
int DDS_DomainParticipantTrustPlugins_getEndpointSecAttributesWithArgs(DDS_DomainParticipantTrustPlugins *self,
                                                                       const char *candidate, DDS_Boolean finalAttempt,
                                                                       REDAWorker *worker, void *arguments);
void DDS_DomainParticipantTrustPlugins_configureRosEndpointSecurity(PRESEndpointSecurityAttributes *attributes,
                                                                    DDS_UnsignedLong participantRosFlags,
                                                                    const DDS_PropertyQosPolicy *properties,
                                                                    DDS_Octet entityKind);
// Endpoint kind (2 data writer, 1 data reader, 0 other) and its word.
DDS_Long DDS_DomainParticipantTrustPlugins_endpointKindFromOid(DDS_UnsignedLong entityId, const char **word);

// ---- Secure channel ---------------------------------------------------------------------------

// The secure channel's message kinds: the numbers the core passes back to
// the channel's sample plug-ins, each with its class id. 8 is never made;
// a message of that kind is returned like a key-revision one.
enum DDS_TrustMessageKind : DDS_Long {
    DDS_TRUST_MESSAGE_DATA_HOLDER = -1,
    DDS_TRUST_MESSAGE_AUTH = 1,
    DDS_TRUST_MESSAGE_LEGACY_AUTH_REQUEST = 2,
    DDS_TRUST_MESSAGE_PARTICIPANT_CRYPTO_TOKENS = 3,
    DDS_TRUST_MESSAGE_WRITER_CRYPTO_TOKENS = 4,
    DDS_TRUST_MESSAGE_READER_CRYPTO_TOKENS = 5,
    DDS_TRUST_MESSAGE_AUTH_REQUEST = 6,
    DDS_TRUST_MESSAGE_KEY_REVISION_TOKENS = 7,
    DDS_TRUST_MESSAGE_KEY_REVISION_UNUSED = 8,
    DDS_TRUST_MESSAGE_IDENTITY_CREDENTIAL_TOKEN = 9,
    DDS_TRUST_MESSAGE_IDENTITY_STATUS_TOKEN = 10,
    DDS_TRUST_MESSAGE_PERMISSIONS_CREDENTIAL_TOKEN = 11,
};

DDS_ReturnCode_t DDS_DomainParticipantTrustPluginsChannel_initialize(DDS_DomainParticipantTrustPluginsChannel *self,
                                                                     PRESParticipant *participant, REDAWorker *worker);
DDS_ReturnCode_t DDS_DomainParticipantTrustPluginsChannel_enableI(DDS_DomainParticipantTrustPluginsChannel *self,
                                                                  REDAWorker *worker);
void DDS_DomainParticipantTrustPluginsChannel_finalize(DDS_DomainParticipantTrustPluginsChannel *self,
                                                       REDAWorker *worker);
// The request of a sample: the sample-plug-in record and an optional
// source.
struct DDS_TrustChannelSampleRequest {
    DDS_DomainParticipantTrustPluginsChannel *record;
    const void *source;
};
DDS_ParticipantGenericMessage *DDS_DomainParticipantTrustPluginsChannelGenericMessagePlugin_get_sample(
    DDS_Long kind, const DDS_TrustChannelSampleRequest *request, REDAWorker *worker);
DDS_DataHolder *DDS_DomainParticipantTrustPluginsChannelDataHolderPlugin_get_sample(
    const DDS_TrustChannelSampleRequest *request, REDAWorker *worker);
void DDS_DomainParticipantTrustPluginsChannelGenericMessagePlugin_return_sample(
    DDS_Long kind, DDS_DomainParticipantTrustPluginsChannel *record, DDS_ParticipantGenericMessage *message,
    DDS_Boolean returnTokens, REDAWorker *worker);
using DDS_TrustReturnTokenFunction = DDS_Boolean (*)(void *block, DDS_DataHolder *token, DDS_SecurityException *ex);
bool DDS_DomainParticipantTrustPlugins_returnIdentityMessage(DDS_DomainParticipantTrustPlugins *self,
                                                             DDS_ParticipantGenericMessage *message,
                                                             DDS_TrustReturnTokenFunction operation,
                                                             REDAWorker *worker);
const char *DDS_DomainParticipantTrustPluginsChannel_classIdOf(DDS_Long kind);

// ---- Forwarders ----------------------------------------------------------------------------------

extern const void *const DDS_DOMAIN_PARTICIPANT_TRUST_PLUGINS_FORWARDER[PRES_SEC_FORWARDER_SLOT_COUNT];
extern const void *const DDS_TRANSPORT_DOMAIN_PARTICIPANT_TRUST_PLUGINS_FORWARDER[3];
DDS_Boolean DDS_DomainParticipantTrustPluginsForwarderHelper_populateHandshakeMessageSample(
    DDS_ParticipantGenericMessage *message, PRESParticipant *participant, const MIGRtpsGuid *remote, DDS_Long kind,
    REDAWorker *worker);

// ---- Shared by the security code ----------------------------------------------------------------------

namespace ddssecurity {

inline constexpr DDS_UnsignedLong kSubmodule = 0x8;  // domain
inline constexpr const char *kPluginMessage = " Plugin message: ";

// The bits of the core's participant security mask.
inline constexpr std::uint32_t kMaskRtpsProtected = 0x1u;
inline constexpr std::uint32_t kMaskDiscoveryProtected = 0x2u;
inline constexpr std::uint32_t kMaskLivelinessProtected = 0x4u;
inline constexpr std::uint32_t kMaskFurtherProtection = 0x8u;
inline constexpr std::uint32_t kMaskPreSharedKeyProtected = 0x10u;
// Set on every mask made from granted attributes.
inline constexpr std::uint32_t kMaskValid = 0x80000000u;

// The ROS naming flags: names are ROS names (either mode), the
// interoperability mode on top of that, and whether the default names are
// the other form than the mode's own.
inline constexpr DDS_UnsignedLong kRosNames = 0x1u;
inline constexpr DDS_UnsignedLong kRosInteroperability = 0x2u;
inline constexpr DDS_UnsignedLong kRosOtherFormByDefault = 0x4u;

// Logs at level under the security submodule, the message's parameters
// formatted into its one string parameter.
template <typename... A>
void logAt(std::uint32_t level, const char *method, const OVXLogMessageTemplate &t, const char *format, A... args) {
    DDSLog_messageParamString(level, kSubmodule, method, t, format, args...);
}

// The two values that end a plug-in failure message.
inline const char *suffixLabel(const DDS_SecurityException &ex) { return ex.message != nullptr ? kPluginMessage : ""; }
inline const char *suffixText(const DDS_SecurityException &ex) { return ex.message != nullptr ? ex.message : ""; }

// Marks the calling thread's work as security work (category 2) and
// pushes the participant's entry and a label, for a scope. The two entries
// are pushed only when both fit, and only what was pushed is popped.
class SecurityActivity {
public:
    SecurityActivity(bool mark, const char *label, const char *param = nullptr);
    ~SecurityActivity();
    SecurityActivity(const SecurityActivity &) = delete;
    SecurityActivity &operator=(const SecurityActivity &) = delete;
    int pushed() const { return pushed_; }

private:
    void *context_;
    std::uint32_t savedCategories_;
    bool marked_;
    int pushed_;
};

// 16 octets, each word most significant byte first, and back.
void guidToOctets(DDS_GUID_t *out, const MIGRtpsGuid &guid);
void guidFromOctets(MIGRtpsGuid *out, const DDS_GUID_t &guid);

}  // namespace ddssecurity
