// The forwarder table through which the core reaches the security
// plug-ins: the simple forwarders as rows of one table driven by the
// engine, the few with logic of their own, and the transport's table.
#include <cstddef>

#include "core/clock/NtpTime.h"
#include "core/pres/participant/Participant.h"
#include "src/security/ForwarderEngine.h"
#include "src/security/ForwarderSlots.h"

using namespace ddssecurity;

namespace ddssecurity {

// Asks quietly whether the core participant has a DDS participant behind it: a null core or a
// missing user object gives false, with nothing logged, where bind logs for a participant it finds
// no security state for.
bool hasUserObject(PRESParticipant *core) { return core != nullptr && PRESParticipant_getUserObject(core) != nullptr; }

// Turns the core's participant into what a forwarder works on: the participant head, the security
// state, the trust record and the plug-in suite. A forwarder calls it before it touches the suite
// and, on false, returns its own failure value. On false, out is not fit for use, since it may be
// untouched or hold a null suite.
bool bind(PRESParticipant *core, Bound *out) {
    // A null core and a core without a user object both become a null participant here, so the two
    // share the lookup below and its one failure path.
    auto *p = core != nullptr ? static_cast<DDS_DomainParticipant *>(PRESParticipant_getUserObject(core)) : nullptr;
    DDS_ParticipantSecurity *state = DDS_ParticipantSecurity_ofI(p);
    if (state == nullptr) {
        DDSLog_exception(kSubmodule, "DDS_DomainParticipant_getTrustPlugins", DDS_LOG_BAD_PARAMETER_s, "self");
        return false;
    }
    out->head = DDS_ParticipantHead_of(p);
    out->security = state;
    out->trust = &state->plugins;
    out->suite = state->plugins.plugins;
    // A security state can exist with no plug-ins loaded. That case gives false without a log
    // line, and by then the other fields of out are already set.
    return out->suite != nullptr;
}

// Gives the address of one plug-in struct inside the suite. The IC, AU and AC macros measure their
// offsets from the start of these same structs, so each case has to return the struct that its
// macro names; a mismatch would compile and pick a wrong function pointer.
void *blockOf(DDS_TrustPluginSuite *suite, Block block) {
    switch (block) {
        case Block::Logging:
            return &suite->logging;
        case Block::Interceptor:
            return &suite->interceptor;
        case Block::Authentication:
            return &suite->authentication;
        case Block::AccessControl:
            return &suite->access_control;
    }
    // Reached by a value with no case above, so a new Block needs its own case here before a row
    // can use it.
    return nullptr;
}

// Logs a plug-in's refusal in the words of its row. The row's text must fit its word: three %s
// when word is set (word, label, text), two when it is null (label, text). The compiler does not
// check this, and a row that breaks it would make the formatter read arguments that were not
// passed.
void logRefusal(const ForwarderRow &s, const DDS_SecurityException &ex) {
    if (s.word != nullptr) {
        DDSLog_messageParamString(s.level, kSubmodule, s.method, *s.failure, s.text, s.word, suffixLabel(ex),
                                  suffixText(ex));
    } else {
        DDSLog_messageParamString(s.level, kSubmodule, s.method, *s.failure, s.text, suffixLabel(ex), suffixText(ex));
    }
}

// Gives the message's first token, or null when there is no message or its list is empty. The
// pointer leads into the message's own sequence, so it must not be used after the message has been
// given back.
DDS_DataHolder *firstToken(void *message) {
    DDS_ParticipantGenericMessage *m = asMessage(message);
    if (m == nullptr || DDS_DataHolderSeq_get_length(&m->message_data) < 1) {
        return nullptr;
    }
    return DDS_DataHolderSeq_get_reference(&m->message_data, 0);
}

// Borrows a message of the given kind from the participant's channel. Null means there is no pool,
// or that the pool handed out nothing, so the caller must check. A message obtained here goes back
// through giveMessage with the same kind.
DDS_ParticipantGenericMessage *takeMessage(const Bound &b, DDS_Long kind, REDAWorker *worker) {
    DDS_DomainParticipantTrustPluginsChannel *channel = &b.security->channel;
    if (channel->messagePool == nullptr) {
        return nullptr;
    }
    const DDS_TrustChannelSampleRequest request{channel, nullptr};
    return DDS_DomainParticipantTrustPluginsChannelGenericMessagePlugin_get_sample(kind, &request, worker);
}

// Returns a message from takeMessage to its channel. Null is accepted, so a cleanup path can call
// this whether or not the borrowing worked.
void giveMessage(const Bound &b, DDS_Long kind, DDS_ParticipantGenericMessage *m, REDAWorker *worker) {
    if (m != nullptr) {
        DDS_DomainParticipantTrustPluginsChannelGenericMessagePlugin_return_sample(kind, &b.security->channel, m,
                                                                                   DDS_BOOLEAN_TRUE, worker);
    }
}

}  // namespace ddssecurity

namespace {

// Each of these three macros expands to two neighbouring fields of a row, the block and the
// operation's byte offset in that block's struct. Writing them as one keeps the pair matched, and
// a misspelt operation fails to compile.
#define IC(m) Block::Interceptor, offsetof(DDS_TrustInterceptorPlugin, m)
#define AU(m) Block::Authentication, offsetof(DDS_TrustAuthenticationPlugin, m)
#define AC(m) Block::AccessControl, offsetof(DDS_TrustAccessControlPlugin, m)
// Joins two adjacent string literals, so the argument must itself be a literal: FWD("PrivateSign")
// becomes "DDS_DomainParticipantTrustPlugins_forwardPrivateSign", the method name shown in the
// log.
#define FWD(name) "DDS_DomainParticipantTrustPlugins_forward" name

// clang-format off
constexpr ForwarderRow kReturnIdentityHandle{FWD("ReturnIdentityHandle"), AU(return_identity_handle), &OVX_LOG_FAILED_TO_RETURN_TEMPLATE, kError, "Identity handle.%s%s\n", nullptr, false, false, 0, true};
constexpr ForwarderRow kReturnIdentityToken{FWD("ReturnIdentityToken"), AU(return_identity_token), &OVX_LOG_FAILED_TO_RETURN_TEMPLATE, kError, "Identity token.%s%s\n", nullptr, false, false, 0, true};
constexpr ForwarderRow kReturnPermissionsHandle{FWD("ReturnPermissionsHandle"), AC(return_permission_handle), &OVX_LOG_FAILED_TO_RETURN_TEMPLATE, kError, "Permissions handle.%s%s\n", nullptr, false, false, 0, true};
constexpr ForwarderRow kReturnPermissionsToken{FWD("ReturnPermissionsToken"), AC(return_permissions_token), &OVX_LOG_FAILED_TO_RETURN_TEMPLATE, kError, "Permissions token.%s%s\n", nullptr, false, false, 0, true};
// The word fills the first %s of the text: here "%s.%s%s\n" with "DP" prints "DP." followed by the
// exception's label and text. Rows with a null word, such as the one for the identity token, leave
// that first %s out.
constexpr ForwarderRow kUnregisterParticipant{FWD("UnregisterParticipant"), IC(unregister_participant), &OVX_LOG_FAILED_TO_UNREGISTER_TEMPLATE, kError, "%s.%s%s\n", "DP", false, false, 0, true};
constexpr ForwarderRow kReturnHandshakeHandle{FWD("ReturnHandshakeHandle"), AU(return_handshake_handle), &OVX_LOG_FAILED_TO_RETURN_TEMPLATE, kError, "Handshake handle.%s%s\n", nullptr, false, false, 0, false};
constexpr ForwarderRow kReturnSharedSecretHandle{FWD("ReturnSharedSecretHandle"), AU(return_sharedsecret_handle), &OVX_LOG_FAILED_TO_RETURN_TEMPLATE, kError, "Shared secret handle.%s%s\n", nullptr, false, false, 0, false};
constexpr ForwarderRow kSetLocalTrustedState{FWD("SetLocalParticipantTrustedState"), AU(set_local_trusted_state), &OVX_LOG_FAILED_TO_SET_TEMPLATE, kError, "Local %s trusted state.%s%s\n", "DP", false, true, 1, false};
constexpr ForwarderRow kVerifyRemoteTrustedState{FWD("VerifyRemoteParticipantTrustedState"), AU(verify_remote_trusted_state), &OVX_LOG_FAILED_TO_VALIDATE_TEMPLATE, kError, "Remote %s trusted state.%s%s\n", "DP", false, true, 1, false};
constexpr ForwarderRow kVerifyPrivateSignature{FWD("VerifyPrivateSignature"), AU(verify_private_signature), &OVX_LOG_FAILED_TO_VALIDATE_TEMPLATE, kError, "Signature.%s%s\n", nullptr, false, true, 1, false};
// Run through privateSign and not placed in the table directly, because a suite without this
// operation must be dealt with before the row is invoked.
constexpr ForwarderRow kPrivateSign{FWD("PrivateSign"), AU(private_sign), &OVX_LOG_FAILURE_TEMPLATE, kError, "sign data with private key.%s%s\n", nullptr, false, false, 0, false};
constexpr ForwarderRow kPreunregisterDataReader{FWD("PreunregisterDataReader"), IC(preunregister_datareader), &OVX_LOG_FAILED_TO_UNREGISTER_TEMPLATE, kError, "%s.%s%s\n", "DR", false, false, 0, false};
constexpr ForwarderRow kPreunregisterDataWriter{FWD("PreunregisterDataWriter"), IC(preunregister_datawriter), &OVX_LOG_FAILED_TO_UNREGISTER_TEMPLATE, kError, "%s.%s%s\n", "DW", false, false, 0, false};
constexpr ForwarderRow kUnregisterDataReader{FWD("UnregisterDataReader"), IC(unregister_datareader), &OVX_LOG_FAILED_TO_UNREGISTER_TEMPLATE, kError, "%s.%s%s\n", "DR", false, false, 0, false};
constexpr ForwarderRow kUnregisterDataWriter{FWD("UnregisterDataWriter"), IC(unregister_datawriter), &OVX_LOG_FAILED_TO_UNREGISTER_TEMPLATE, kError, "%s.%s%s\n", "DW", false, false, 0, false};
constexpr ForwarderRow kSetRemoteParticipantState{FWD("SetRemoteParticipantInterceptorState"), IC(set_remote_participant_interceptor_state), &OVX_LOG_FAILED_TO_SET_TEMPLATE, kError, "Remote %s interceptor state.%s%s\n", "DP", false, false, 0, false};
constexpr ForwarderRow kSetRemoteWriterState{FWD("SetRemoteDataWriterInterceptorState"), IC(set_remote_datawriter_interceptor_state), &OVX_LOG_FAILED_TO_SET_TEMPLATE, kError, "Remote %s interceptor state.%s%s\n", "DW", false, false, 0, false};
constexpr ForwarderRow kSetRemoteReaderState{FWD("SetRemoteDataReaderInterceptorState"), IC(set_remote_datareader_interceptor_state), &OVX_LOG_FAILED_TO_SET_TEMPLATE, kError, "Remote %s interceptor state.%s%s.\n", "DR", false, false, 0, false};
constexpr ForwarderRow kOutWriterSubmessage{FWD("TransformOutgoingDataWriterSubmessage"), IC(transform_outgoing_datawriter_submessage), &OVX_LOG_FAILED_TO_TRANSFORM_TEMPLATE, kError, "Outgoing %s submessage.%s%s\n", "DW", true, false, 0, false};
constexpr ForwarderRow kOutReaderSubmessage{FWD("TransformOutgoingDataReaderSubmessage"), IC(transform_outgoing_datareader_submessage), &OVX_LOG_FAILED_TO_TRANSFORM_TEMPLATE, kError, "Outgoing %s submessage.%s%s\n", "DR", true, false, 0, false};
constexpr ForwarderRow kOutRtps{FWD("TransformOutgoingRtpsMessage"), IC(transform_outgoing_rtps_message), &OVX_LOG_FAILED_TO_TRANSFORM_TEMPLATE, kError, "Outgoing RTPS message.%s%s\n", nullptr, true, false, 0, false};
// The three rows for incoming RTPS messages and submessages log at kRemote, since the refused data
// came from another participant. The remaining rows, the one for incoming serialized data
// included, log at kError.
constexpr ForwarderRow kInRtps{FWD("TransformIncomingRtpsMessage"), IC(transform_incoming_rtps_message), &OVX_LOG_FAILED_TO_TRANSFORM_TEMPLATE, kRemote, "Incoming RTPS message.%s%s\n", nullptr, true, false, 0, false};
constexpr ForwarderRow kInWriterSubmessage{FWD("TransformIncomingDataWriterSubmessage"), IC(transform_incoming_datawriter_submessage), &OVX_LOG_FAILED_TO_TRANSFORM_TEMPLATE, kRemote, "Incoming %s message.%s%s\n", "DW", true, false, 0, false};
constexpr ForwarderRow kInReaderSubmessage{FWD("TransformIncomingDataReaderSubmessage"), IC(transform_incoming_datareader_submessage), &OVX_LOG_FAILED_TO_TRANSFORM_TEMPLATE, kRemote, "Incoming %s message.%s%s\n", "DR", true, false, 0, false};
constexpr ForwarderRow kOutSerialized{FWD("TransformOutgoingSerializedData"), IC(transform_outgoing_serialized_data), &OVX_LOG_FAILED_TO_TRANSFORM_TEMPLATE, kError, "Outgoing serialized data.%s%s\n", nullptr, true, false, 0, false};
constexpr ForwarderRow kInSerialized{FWD("TransformIncomingSerializedData"), IC(transform_incoming_serialized_data), &OVX_LOG_FAILED_TO_TRANSFORM_TEMPLATE, kError, "Incoming serialized data.%s%s.\n", nullptr, true, false, 0, false};
constexpr ForwarderRow kRetransform{FWD("RetransformOutgoingSerializedData"), IC(retransform_outgoing_serialized_data), &OVX_LOG_FAILED_TO_TRANSFORM_TEMPLATE, kError, "Outgoing serialized data.%s%s\n", nullptr, true, false, 0, false};
constexpr ForwarderRow kSetLocalWriterState{FWD("SetLocalDataWriterInterceptorState"), IC(set_local_datawriter_interceptor_state), &OVX_LOG_FAILED_TO_SET_TEMPLATE, kError, "Local %s interceptor state.%s%s.\n", "DW", false, false, 0, false};
constexpr ForwarderRow kOutLocalWriterState{FWD("TransformOutgoingLocalDataWriterInterceptorState"), IC(transform_outgoing_local_datawriter_interceptor_state), &OVX_LOG_FAILED_TO_TRANSFORM_TEMPLATE, kError, "Outgoing local %s interceptor state.%s%s\n", "DW", true, false, 0, false};
constexpr ForwarderRow kInLocalWriterState{FWD("TransformIncomingLocalDataWriterInterceptorState"), IC(transform_incoming_local_datawriter_interceptor_state), &OVX_LOG_FAILED_TO_TRANSFORM_TEMPLATE, kError, "Incoming local %s interceptor state.%s%s\n", "DW", true, false, 0, false};
// This row and the next share their method name and text, so a log line does not tell which of the
// two checks refused. forwardCheckMatchPermissions chooses between them.
constexpr ForwarderRow kCheckWriterMatch{FWD("CheckMatchPermissions"), AC(check_local_datawriter_match), &OVX_LOG_INCOMPATIBLE_QOS_TEMPLATE, kError, "Permissions of local and remote endpoints.%s%s\n", nullptr, false, false, 0, false};
constexpr ForwarderRow kCheckReaderMatch{FWD("CheckMatchPermissions"), AC(check_local_datareader_match), &OVX_LOG_INCOMPATIBLE_QOS_TEMPLATE, kError, "Permissions of local and remote endpoints.%s%s\n", nullptr, false, false, 0, false};
// forwardRetransformDurable runs this row, and also borrows its method name for the error it logs
// when the operation is not set.
constexpr ForwarderRow kRetransformDurable{FWD("RetransformOutgoingSerializedDataFromDurableWriterHistory"), IC(retransform_outgoing_serialized_data_from_durable_writer_history), &OVX_LOG_FAILED_TO_TRANSFORM_TEMPLATE, kError, "retransform outgoing serialized data from durable writer history.%s%s\n", nullptr, true, false, 0, false};
// clang-format on

// ---- Forwarders with logic of their own ----------------------------------------------------

DDS_Boolean forwardLog(PRESParticipant *participant, DDS_UnsignedLong level, void *a2, void *a3, void *a4,
                       REDAWorker *) {
    Bound b;
    if (!bind(participant, &b)) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_SecurityException ex{};
    // The plug-in operations are plain function pointers, so the block is passed explicitly as the
    // first argument, as in the other direct calls below.
    const DDS_Boolean ok = b.suite->logging.log(&b.suite->logging, level, a2, a3, a4, &ex);
    // A failure is logged only if the plug-in left a message; otherwise the false result is the
    // sole sign. The line goes out at kError whatever level the caller's own entry had.
    if (!ok && ex.message != nullptr) {
        DDSLog_messageParamString(kError, kSubmodule, FWD("Log"), OVX_LOG_FAILURE_TEMPLATE,
                                  "Security plugin returned error message: \"%s\".\n", ex.message);
    }
    return ok;
}

// The plug-in's next status time in the core's form.
void toCoreTime(PRESSecurityTime *out, const DDS_Time_t &t) {
    // The order of the tests matters. Any negative second becomes the core's invalid time, {-1,
    // 0xffffffff}. The infinite time must match in both fields and becomes {0xffffffff,
    // 0xffffffff}. Other times keep their seconds, and the nanoseconds become an NTP fraction in
    // units of 2^-32 second, so 500000000 ns is about 0x80000000.
    if (t.sec < 0) {
        *out = PRESSecurityTime{-1, 0xffffffffu};
    } else if (t.sec == 0x7fffffffffffffffLL && t.nanosec == 0xffffffffu) {
        *out = PRESSecurityTime{0xffffffffLL, 0xffffffffu};
    } else {
        *out = PRESSecurityTime{t.sec, OVXNtpTime_fractionFromNanosec(t.nanosec)};
    }
}

// One body serves two slots: true asks the authentication plug-in (slot 14) and false the access
// control plug-in (slot 15). The early returns leave next unwritten, so a caller must not read a
// time from it after them.
template <bool Authentication>
DDS_Long forwardValidateStatus(PRESParticipant *participant, PRESSecurityTime *next, void *a2, DDS_UnsignedLong a3) {
    Bound b;
    if (!bind(participant, &b)) {
        return 1;
    }
    // Both operations must keep the same function type for this choice to compile. That is why the
    // block is handed over below as a void pointer and not as its own struct type.
    auto fn = Authentication ? b.suite->authentication.validate_status : b.suite->access_control.validate_status;
    if (fn == nullptr) {
        // A missing operation has its own result, 6 for authentication and 2 for access control,
        // distinct from the 1 given when the participant has no plug-ins.
        return Authentication ? 6 : 2;
    }
    // The authentication plug-in is not asked when the caller supplies neither a place for the
    // next time nor a2. The access control form has no such test and makes the call even then.
    if (Authentication && next == nullptr && a2 == nullptr) {
        return 1;
    }
    // Starting from the invalid time means that a plug-in which sets nothing makes toCoreTime
    // report an invalid time, not an arbitrary one.
    DDS_Time_t when = DDS_TIME_INVALID;
    DDS_SecurityException ex{};
    void *block =
        Authentication ? static_cast<void *>(&b.suite->authentication) : static_cast<void *>(&b.suite->access_control);
    const DDS_Long result = fn(block, &when, a2, a3, &ex);
    // The time is handed over whatever the result was, so the caller has to judge it together with
    // the returned value.
    if (next != nullptr) {
        toCoreTime(next, when);
    }
    return result;
}

// Gives the largest signature the plug-in may produce. Without plug-ins or without the operation
// the answer is 0, which agrees with the empty signature privateSign writes when signing is not
// provided.
DDS_Long getMaxPrivateSignatureSize(PRESParticipant *participant, REDAWorker *) {
    Bound b;
    if (!bind(participant, &b) || b.suite->authentication.get_max_private_signature_size == nullptr) {
        return 0;
    }
    DDS_SecurityException ex{};
    const DDS_Long size = b.suite->authentication.get_max_private_signature_size(&b.suite->authentication, &ex);
    // A negative size is the plug-in's failure. It is logged and then returned unchanged, so the
    // caller must test the sign before using the value as a buffer size.
    if (size < 0) {
        DDSLog_messageParamString(kError, kSubmodule, FWD("GetMaxPrivateSignatureSize"), OVX_LOG_FAILED_TO_GET_TEMPLATE,
                                  "Maximum private signature size.%s%s\n", suffixLabel(ex), suffixText(ex));
    }
    return size;
}

// Signs data through the plug-in. A participant without plug-ins fails, but a suite that merely
// lacks the signing operation succeeds with an empty signature.
DDS_Boolean privateSign(PRESParticipant *participant, void *signature, void *data, REDAWorker *worker) {
    Bound b;
    if (!bind(participant, &b)) {
        return DDS_BOOLEAN_FALSE;
    }
    if (b.suite->authentication.private_sign == nullptr) {
        // Without the operation the signature is empty.
        if (signature != nullptr) {
            // Four zero bytes are written at the start of the signature, so a non-null pointer
            // must have at least that much room behind it. memcpy does this without assuming the
            // type or alignment of the target.
            std::uint32_t zero = 0;
            std::memcpy(signature, &zero, sizeof zero);
        }
        return DDS_BOOLEAN_TRUE;
    }
    // The types after the row are those of the plug-in's own arguments and must match its
    // signature in number and order, because the operation is found by offset and not by type.
    return invoke<kPrivateSign, void *, void *>(b, worker, signature, data);
}

// Gets the subject name in two plug-in calls, identity handle to subject handle and then subject
// handle to string, and translates the outcome into the core's return codes. buffer and size go to
// the plug-in as they came.
std::uint32_t forwardGetSubjectNameString(PRESParticipant *participant, char *buffer, DDS_UnsignedLong *size,
                                          void *identity, REDAWorker *) {
    Bound b;
    if (!bind(participant, &b)) {
        return 0x020D1001u;
    }
    DDS_TrustAuthenticationPlugin *auth = &b.suite->authentication;
    DDS_SecurityException ex{};
    void *subject = auth->get_subject_name_handle_from_identity_handle(auth, identity, &ex);
    // Exception code 24 is singled out and gets its own return code, with no log line, so the
    // caller can tell this case from a general failure.
    if (subject == nullptr && ex.code == 24) {
        return 0x020D1018u;
    }
    // Cleared between the calls so that an error logged below describes the second call and not
    // something left over from the first.
    ex = {};
    // The mapping is a table, not arithmetic: 2 becomes 0x020D1002, but 3 becomes 0x020D100D.
    // Results 0, 2 and 3 are passed on without logging; anything else is logged and becomes the
    // general failure 0x020D1001.
    switch (auth->get_subject_name_string_from_subject_name_handle(auth, buffer, size, subject, &ex)) {
        case 0:
            return 0x020D1000u;
        case 2:
            return 0x020D1002u;
        case 3:
            return 0x020D100Du;
        default:
            DDSLog_messageParamString(kError, kSubmodule, FWD("GetSubjectNameString"), OVX_LOG_FAILED_TO_GET_TEMPLATE,
                                      "Subject name string from subject name handle.%s%s\n", suffixLabel(ex),
                                      suffixText(ex));
            return 0x020D1001u;
    }
}

// Registers a matched remote endpoint and returns the plug-in's handle. kind describes the remote
// side: 2 is a writer, and any other value is treated as a reader. Null means failure, either no
// plug-ins or a logged refusal.
void *forwardRegisterMatchedRemoteEndpoint(PRESParticipant *participant, void *a1, void *a2, void *a3, DDS_Long kind,
                                           REDAWorker *) {
    Bound b;
    if (!bind(participant, &b)) {
        return nullptr;
    }
    DDS_TrustInterceptorPlugin *ic = &b.suite->interceptor;
    DDS_SecurityException ex{};
    void *handle = kind == 2 ? ic->register_matched_remote_datawriter(ic, a1, a2, a3, &ex)
                             : ic->register_matched_remote_datareader(ic, a1, a2, a3, &ex);
    if (handle == nullptr) {
        DDSLog_messageParamString(kError, kSubmodule, FWD("RegisterMatchedRemoteEndpoint"),
                                  OVX_LOG_FAILED_TO_REGISTER_TEMPLATE, "Matched remote %s.%s%s\n",
                                  kind == 2 ? "DW" : "DR", suffixLabel(ex), suffixText(ex));
    }
    return handle;
}

DDS_Boolean forwardCheckMatchPermissions(PRESParticipant *participant, void *a1, void *a2, DDS_Long kind,
                                         REDAWorker *worker) {
    Bound b;
    if (!bind(participant, &b)) {
        return DDS_BOOLEAN_FALSE;
    }
    // kind again tells of the remote side, so the local check is the opposite one: 2, a remote
    // writer, runs the check for the local reader. Swapping the rows would compile and test the
    // wrong endpoint. The last two plug-in arguments are not available from this slot and are
    // passed as null.
    return kind == 2 ? invoke<kCheckReaderMatch, void *, void *, void *, void *>(b, worker, a1, a2, nullptr, nullptr)
                     : invoke<kCheckWriterMatch, void *, void *, void *, void *>(b, worker, a1, a2, nullptr, nullptr);
}

// Lets the plug-in classify an incoming protected submessage and translates its category into the
// core's numbering. If there are no plug-ins or the plug-in refuses, category is left as the
// caller had it.
DDS_Boolean forwardPreprocessInterceptorSubmsg(PRESParticipant *participant, DDS_UnsignedLong *category, void *a2,
                                               void *a3, void *a4, void *a5, void *a6, REDAWorker *worker) {
    Bound b;
    if (!bind(participant, &b)) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_TrustInterceptorPlugin *ic = &b.suite->interceptor;
    // Kept apart from the caller's variable because the numbering differs. Starting at 0 means a
    // plug-in that succeeds without setting a category ends in the unsupported case below.
    DDS_UnsignedLong pluginCategory = 0;
    DDS_SecurityException ex{};
    if (!ic->preprocess_interceptor_submsg(ic, &pluginCategory, a2, a3, a4, a5, a6, worker, &ex)) {
        DDSLog_messageParamString(kRemote, kSubmodule, FWD("PreprocessInterceptorSubmsg"),
                                  OVX_LOG_FAILED_TO_PREPROCESS_TEMPLATE, "Interceptor submessage.%s%s\n",
                                  suffixLabel(ex), suffixText(ex));
        return DDS_BOOLEAN_FALSE;
    }
    // Plug-in category 2 stays 2, while 3 becomes 1. Any other value, say 1, stores 0 and returns
    // false even though the plug-in itself reported success.
    if (pluginCategory == 2 || pluginCategory == 3) {
        *category = pluginCategory == 2 ? 2 : 1;
        return DDS_BOOLEAN_TRUE;
    }
    *category = 0;
    DDSLog_messageParamString(kRemote, kSubmodule, FWD("PreprocessInterceptorSubmsg"), OVX_LOG_NOT_SUPPORTED_TEMPLATE,
                              "%s", "Unknown SecureSubmessageCategory.\n");
    return DDS_BOOLEAN_FALSE;
}

// Asks how large serialized data of the given size becomes once transformed. -1 stands for a
// participant without plug-ins; otherwise the plug-in's answer is returned as it is, with no log
// line of its own.
DDS_Long forwardGetTransformedOutgoingSerializedSampleSize(PRESParticipant *participant, DDS_UnsignedLong size) {
    Bound b;
    if (!bind(participant, &b)) {
        return -1;
    }
    DDS_SecurityException ex{};
    return b.suite->interceptor.get_transformed_outgoing_serialized_sample_size(&b.suite->interceptor, size, &ex);
}

DDS_Boolean forwardRetransformDurable(PRESParticipant *participant, void *a1, void *a2, void *a3, void *message,
                                      DDS_Boolean a5, REDAWorker *worker) {
    Bound b;
    if (!bind(participant, &b)) {
        return DDS_BOOLEAN_FALSE;
    }
    // Here a missing operation is a configuration error and fails, unlike in privateSign, where it
    // counts as success. The test must come before invoke, which would otherwise be given a row
    // whose function pointer is null.
    if (b.suite->interceptor.retransform_outgoing_serialized_data_from_durable_writer_history == nullptr) {
        DDSLog_messageParamString(kError, kSubmodule, kRetransformDurable.method, OVX_LOG_CONFIG_FAILURE_TEMPLATE, "%s",
                                  "Trust plugins retransform_outgoing_serialized_data_from_durable_writer_history "
                                  "function is not set.");
        return DDS_BOOLEAN_FALSE;
    }
    // The plug-in receives the message's token sequence, not the message, and a flag reduced to
    // exactly true or false, so a nonzero value such as 4 arrives as DDS_BOOLEAN_TRUE.
    return invoke<kRetransformDurable, void *, void *, void *, DDS_DataHolderSeq *, DDS_Boolean>(
        b, worker, a1, a2, a3, tokensOf(message), a5 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE);
}

// Stores a function of any signature as an untyped table entry. The type is lost here, so the
// reader of a slot must cast it back to the exact signature; changing a forwarder's parameters
// without changing its caller would still compile.
template <typename F>
const void *entry(F f) {
    return reinterpret_cast<const void *>(f);
}

}  // namespace

// Gives the file-local function a name with external linkage, so it can be called directly as well
// as through slot 16 of the table.
DDS_Long DDS_DomainParticipantTrustPlugins_forwardGetMaxPrivateSignatureSize(PRESParticipant *participant,
                                                                             REDAWorker *worker) {
    return getMaxPrivateSignatureSize(participant, worker);
}

// The directly callable form of privateSign, also used for slot 17, so both routes treat a missing
// signing operation alike.
DDS_Boolean DDS_DomainParticipantTrustPlugins_forwardPrivateSign(PRESParticipant *participant, void *signature,
                                                                 void *data, REDAWorker *worker) {
    return privateSign(participant, signature, data, worker);
}

// clang-format off
const void *const DDS_DOMAIN_PARTICIPANT_TRUST_PLUGINS_FORWARDER[PRES_SEC_FORWARDER_SLOT_COUNT] = {
    /* 0 */ entry(&forwardPlain<kReturnIdentityHandle, void *>),
    /* 1 */ entry(&forwardPlain<kReturnIdentityToken, void *>),
    /* 2 */ entry(&forwardPlain<kReturnPermissionsHandle, void *>),
    /* 3 */ entry(&forwardPlain<kReturnPermissionsToken, void *>),
    /* 4 */ entry(&forwardPlain<kUnregisterParticipant, void *>),
    /* 5 */ entry(&forwardLog),
    /* 6 */ entry(&DDS_DomainParticipantTrustPlugins_forwardGetPreAuthenticatedRemoteParticipantSecurityState),
    /* 7 */ entry(&forwardPlain<kReturnHandshakeHandle, void *>),
    /* 8 */ entry(&DDS_DomainParticipantTrustPlugins_forwardGetAuthenticatedRemoteParticipantSecurityState),
    /* 9 */ entry(&DDS_DomainParticipantTrustPlugins_forwardCheckUpdatedRemoteParticipantAccess),
    /* 10 */ entry(&DDS_DomainParticipantTrustPlugins_forwardPopulateTrustedToken),
    /* 11 */ entry(&forwardPlain<kReturnSharedSecretHandle, void *>),
    /* 12 */ entry(&forwardPlain<kSetLocalTrustedState, void *, void *>),
    /* 13 */ entry(&forwardPlain<kVerifyRemoteTrustedState, void *, void *, void *>),
    /* 14 */ entry(&forwardValidateStatus<true>),
    /* 15 */ entry(&forwardValidateStatus<false>),
    /* 16 */ entry(&DDS_DomainParticipantTrustPlugins_forwardGetMaxPrivateSignatureSize),
    /* 17 */ entry(&DDS_DomainParticipantTrustPlugins_forwardPrivateSign),
    /* 18 */ entry(&forwardPlain<kVerifyPrivateSignature, void *, void *, void *>),
    /* 19 */ entry(&forwardGetSubjectNameString),
    /* 20 */ entry(&DDS_DomainParticipantTrustPlugins_forwardGetTopicAttributes),
    /* 21 */ entry(&DDS_DomainParticipantTrustPlugins_forwardGetEndpointAttributes),
    /* 22 */ entry(&DDS_DomainParticipantTrustPlugins_forwardReturnEndpointAttributes),
    /* 23 */ entry(&forwardPlain<kPreunregisterDataReader, void *>),
    /* 24 */ entry(&forwardPlain<kPreunregisterDataWriter, void *>),
    /* 25 */ entry(&forwardPlain<kUnregisterDataReader, void *>),
    /* 26 */ entry(&forwardPlain<kUnregisterDataWriter, void *>),
    /* 27 */ entry(&DDS_DomainParticipantTrustPlugins_forwardCheckRemoteDataReader),
    /* 28 */ entry(&DDS_DomainParticipantTrustPlugins_forwardCheckRemoteDataWriter),
    /* 29 */ entry(&DDS_DomainParticipantTrustPlugins_forwardBeginHandshakeReply),
    /* 30 */ entry(&DDS_DomainParticipantTrustPlugins_forwardProcessHandshake),
    /* 31 */ entry(&DDS_DomainParticipantTrustPlugins_forwardRegisterLocalDataReader),
    /* 32 */ entry(&DDS_DomainParticipantTrustPlugins_forwardRegisterLocalDataWriter),
    /* 33 */ entry(&forwardRegisterMatchedRemoteEndpoint),
    /* 34 */ entry(&forwardCheckMatchPermissions),
    /* 35 */ entry(&forwardSwappedTokens<kSetRemoteParticipantState>),
    /* 36 */ entry(&forwardSwappedTokens<kSetRemoteWriterState>),
    /* 37 */ entry(&forwardSwappedTokens<kSetRemoteReaderState>),
    /* 38 */ entry(&DDS_DomainParticipantTrustPlugins_forwardAssertLocalEntityInterceptorState),
    /* 39 */ entry(&forwardPlain<kOutWriterSubmessage, void *, void *, DDS_UnsignedLong, void *, void *>),
    /* 40 */ entry(&forwardPlain<kOutReaderSubmessage, void *, void *, DDS_UnsignedLong, void *, void *>),
    /* 41 */ entry(&forwardPlain<kOutRtps, void *, void *, DDS_UnsignedLong, void *, void *, DDS_Boolean>),
    /* 42 */ entry(&forwardPlain<kInRtps, void *, void *, void *, void *>),
    /* 43 */ entry(&forwardPreprocessInterceptorSubmsg),
    /* 44 */ entry(&forwardPlain<kInWriterSubmessage, void *, void *, void *, void *>),
    /* 45 */ entry(&forwardPlain<kInReaderSubmessage, void *, void *, void *, void *>),
    /* 46 */ entry(&forwardGetTransformedOutgoingSerializedSampleSize),
    /* 47 */ entry(&forwardPlain<kOutSerialized, void *, void *, DDS_UnsignedLong, void *>),
    /* 48 */ entry(&forwardPlain<kInSerialized, void *, void *, void *, void *>),
    /* 49 */ entry(&forwardTokens<kSetLocalWriterState>),
    /* 50 */ entry(&forwardTokens<kOutLocalWriterState, void *>),
    /* 51 */ entry(&forwardTokens<kInLocalWriterState, void *>),
    /* 52 */ entry(&DDS_DomainParticipantTrustPlugins_forwardCreateLocalKeyRevision),
    /* 53 */ entry(&DDS_DomainParticipantTrustPlugins_forwardSetRemoteKeyRevisionTokens),
    /* 54 */ entry(&DDS_DomainParticipantTrustPlugins_forwardActivateLocalKeyRevision),
    /* 55 */ entry(&forwardPlain<kRetransform, void *, void *, void *>),
    /* 56 */ entry(&forwardRetransformDurable),
    /* 57 */ entry(&DDS_DomainParticipantTrustPlugins_forwardSetRemoteTrustedToken),
};
// clang-format on

// ---- The transport's table -------------------------------------------------------------------------

namespace {

// The transport's calls bring no worker, unlike most of the core's, so the calling thread's own
// one is looked up. The participant must be valid, as its head is read unchecked; the callers make
// sure by calling suiteOf first. A failure is logged under the caller's method name.
REDAWorker *workerOf(DDS_DomainParticipantImpl *participant, const char *method) {
    const DDS_ParticipantHead *head = DDS_ParticipantHead_of(participant);
    REDAWorker *worker = DDS_DomainParticipantGlobals_get_worker_per_threadI(head->globals);
    if (worker == nullptr) {
        DDSLog_exception(kSubmodule, method, OVX_LOG_FAILED_TO_GET_TEMPLATE, "worker.\n");
    }
    return worker;
}

// The transport's counterpart of bind, starting from the DDS participant and not the core's. Null
// covers both a missing security state, which is logged, and a state without plug-ins, which is
// not.
DDS_TrustPluginSuite *suiteOf(DDS_DomainParticipantImpl *participant) {
    const DDS_ParticipantSecurity *state = DDS_ParticipantSecurity_ofI(participant);
    if (state == nullptr) {
        DDSLog_exception(kSubmodule, "DDS_DomainParticipant_getTrustPlugins", DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    return state->plugins.plugins;
}

// Returns the most room a message may need once transformed with the preshared secret. It is 0
// when there are no plug-ins or they do not offer the operation, and neither of these counts as an
// error here.
DDS_UnsignedLong transportMessageSize(DDS_DomainParticipantImpl *participant, void *a1) {
    DDS_TrustPluginSuite *s = suiteOf(participant);
    auto fn =
        s != nullptr ? s->interceptor.get_transformed_rtps_message_with_preshared_secret_max_serialized_size : nullptr;
    if (fn == nullptr) {
        return 0;
    }
    DDS_SecurityException ex{};
    return fn(&s->interceptor, a1, &ex);
}

DDS_Boolean transportOutgoing(DDS_DomainParticipantImpl *participant, void *a1, void *a2, DDS_UnsignedLong a3) {
    static const char *const METHOD_NAME = "DDS_TransportDomainParticipantTrustPlugins_forwardTransformOutgoingMessage";
    DDS_TrustPluginSuite *s = suiteOf(participant);
    // The worker is looked up only once a suite is found, and stays null if either is missing. The
    // single test below therefore covers both failures and guards the use of s after it.
    REDAWorker *worker = s != nullptr ? workerOf(participant, METHOD_NAME) : nullptr;
    if (worker == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_SecurityException ex{};
    // The same plug-in operation that kOutRtps reaches for the core. The transport has no values
    // for the two arguments after a3 and passes null, with the final flag set to true, to ask for
    // the preshared secret form.
    if (s->interceptor.transform_outgoing_rtps_message(&s->interceptor, a1, a2, a3, nullptr, nullptr, DDS_BOOLEAN_TRUE,
                                                       worker, &ex)) {
        return DDS_BOOLEAN_TRUE;
    }
    DDSLog_messageParamString(kError, kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_TRANSFORM_TEMPLATE,
                              "Outgoing RTPS message with preshared secret.%s%s\n", suffixLabel(ex), suffixText(ex));
    return DDS_BOOLEAN_FALSE;
}

DDS_Boolean transportIncoming(DDS_DomainParticipantImpl *participant, void *a1, void *a2) {
    static const char *const METHOD_NAME = "DDS_TransportDomainParticipantTrustPlugins_forwardTransformIncomingMessage";
    DDS_TrustPluginSuite *s = suiteOf(participant);
    REDAWorker *worker = s != nullptr ? workerOf(participant, METHOD_NAME) : nullptr;
    if (worker == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_SecurityException ex{};
    // Shares its operation with kInRtps, but passes null for the last two arguments. This
    // operation takes no flag as the outgoing one does, so nothing else marks the call as coming
    // from the transport.
    if (s->interceptor.transform_incoming_rtps_message(&s->interceptor, a1, a2, nullptr, nullptr, worker, &ex)) {
        return DDS_BOOLEAN_TRUE;
    }
    DDSLog_messageParamString(kError, kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_TRANSFORM_TEMPLATE,
                              "Incoming RTPS message with preshared secret.%s%s\n", suffixLabel(ex), suffixText(ex));
    return DDS_BOOLEAN_FALSE;
}

}  // namespace

// The position is the only thing that identifies an entry: 0 gives the size, 1 transforms outgoing
// and 2 incoming messages. These functions take the DDS participant, while the larger table's take
// the core's, so entries cannot be moved between the two.
const void *const DDS_TRANSPORT_DOMAIN_PARTICIPANT_TRUST_PLUGINS_FORWARDER[3] = {
    entry(&transportMessageSize), entry(&transportOutgoing), entry(&transportIncoming)};
