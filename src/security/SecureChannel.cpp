// The secure channel: its pools of participant generic messages and data
// holders, building a message of a kind for the core, and giving a
// message's tokens back to the plug-ins that issued them.
//
// Ownership: a lent data holder belongs to its pool and returns there
// exactly once (when the message that borrowed it is recycled, or by the
// cleanup of a message that could not be built, which takes it back before
// recycling); a copy of received tokens belongs to its message and is freed
// when the message is recycled, whatever its kind.
#include <cstring>
#include <new>

#include "core/disc/WireData.h"
#include "core/osapi/Guid.h"

#include "core/log/CommonTemplates.h"
#include "core/pres/participant/Participant.h"
#include "core/reda/FastBufferPool.h"
#include "src/security/ParticipantSecurity.h"
#include "src/security/TrustPlugins.h"

using ddssecurity::kSubmodule;
using ddssecurity::logAt;
using ddssecurity::suffixLabel;
using ddssecurity::suffixText;

namespace {

// Also the name under which the functions that build messages and tokens from the wire log their
// failures.
constexpr const char *kGetSample = "DDS_DomainParticipantTrustPluginsChannelGenericMessagePlugin_get_sample";
constexpr const char *kReturnSample = "DDS_DomainParticipantTrustPluginsChannelGenericMessagePlugin_return_sample";

// The kinds whose message lends one data holder from the pool.
bool lendsHolder(DDS_Long kind) {
    switch (kind) {
        case DDS_TRUST_MESSAGE_AUTH:
        case DDS_TRUST_MESSAGE_LEGACY_AUTH_REQUEST:
        case DDS_TRUST_MESSAGE_AUTH_REQUEST:
        case DDS_TRUST_MESSAGE_IDENTITY_CREDENTIAL_TOKEN:
        case DDS_TRUST_MESSAGE_IDENTITY_STATUS_TOKEN:
        case DDS_TRUST_MESSAGE_PERMISSIONS_CREDENTIAL_TOKEN:
            return true;
        // The crypto token and key revision kinds borrow nothing from the pool. Their sequence
        // holds either a copy of its own or storage lent by the plug-in, and return_sample tells
        // the two apart by the owned flag.
        default:
            return false;
    }
}

// Finds the plug-ins through the core participant's user object, which is the DDS participant.
// Gives null once the channel is finalized, since that clears the record's participant.
DDS_DomainParticipantTrustPlugins *pluginsOf(DDS_DomainParticipantTrustPluginsChannel *record) {
    if (record == nullptr || record->participant == nullptr) {
        return nullptr;
    }
    DDS_ParticipantSecurity *state = DDS_ParticipantSecurity_ofI(
        static_cast<DDS_DomainParticipant *>(PRESParticipant_getUserObject(record->participant)));
    return state != nullptr ? &state->plugins : nullptr;
}

// Takes the lent holder back from the message and returns it to its pool.
void releaseLentHolder(DDS_DomainParticipantTrustPluginsChannel *record, DDS_ParticipantGenericMessage *m) {
    DDS_DataHolderSeq &seq = m->message_data;
    // Only an initialized sequence that borrows its buffer has a holder to give back; an owned
    // buffer did not come from the pool.
    if (seq.init_marker != DDS_SEQUENCE_MAGIC_NUMBER || seq.owned || seq.contiguous_buffer == nullptr) {
        return;
    }
    // Read before the unloan, which takes the buffer away from the sequence.
    DDS_DataHolder *holder = seq.contiguous_buffer;
    if (!DDS_DataHolderSeq_unloan(&seq)) {
        DDSLog_exception(kSubmodule, kReturnSample, OVX_LOG_FAILED_TO_RETURN_TEMPLATE, "Handshake token buffer.\n");
        // The sequence still refers to the holder, so it is not put back in the pool, where
        // another message could borrow it.
        return;
    }
    // Zeroed but not finalized, because the plug-in has the strings and properties to free. The
    // zeros matter to the next borrower: the DataHolder get_sample initializes the two property
    // sequences but not class_id.
    std::memset(holder, 0, sizeof *holder);
    REDAFastBufferPool_returnBuffer(record->dataHolderPool, holder);
    if (!DDS_DataHolderSeq_set_maximum(&seq, 0)) {
        DDSLog_exception(kSubmodule, kReturnSample, OVX_LOG_FAILED_TO_RETURN_TEMPLATE, "Handshake token sequence.\n");
    }
}

// Offers each holder to a plug-in's return operation; false after any
// refusal.
template <typename Block>
bool offerHolders(Block *block, DDS_Boolean (*op)(void *, DDS_DataHolder *, DDS_SecurityException *),
                  DDS_DataHolderSeq *seq, const char *refusalText) {
    // A refusal is remembered but does not end the loop, so the holders after it are still
    // offered.
    bool ok = true;
    const DDS_Long n = DDS_DataHolderSeq_get_length(seq);
    for (DDS_Long i = 0; i < n; ++i) {
        // Made anew for each holder, so that one refusal's message is not logged again for the
        // next.
        DDS_SecurityException ex{};
        if (!op(block, DDS_DataHolderSeq_get_reference(seq, i), &ex)) {
            logAt(OVX_LOG_BIT_EXCEPTION, kReturnSample, OVX_LOG_FAILED_TO_RETURN_TEMPLATE, refusalText, suffixLabel(ex),
                  suffixText(ex));
            ok = false;
        }
    }
    return ok;
}

// Gives a message's contents back to the plug-in that issued them, chosen by the kind. The storage
// of the sequence is left to return_sample. Failures are logged and not reported, because the
// message is recycled in any case.
void returnTokens(DDS_Long kind, DDS_DomainParticipantTrustPluginsChannel *record, DDS_ParticipantGenericMessage *m,
                  REDAWorker *worker) {
    DDS_DomainParticipantTrustPlugins *trust = pluginsOf(record);
    // Without a suite no plug-in is left to take the tokens.
    if (trust == nullptr || trust->plugins == nullptr) {
        return;
    }
    DDS_TrustPluginSuite *s = trust->plugins;
    DDS_DataHolderSeq *seq = &m->message_data;
    const DDS_Long n = DDS_DataHolderSeq_get_length(seq);
    switch (kind) {
        case DDS_TRUST_MESSAGE_AUTH:
        case DDS_TRUST_MESSAGE_LEGACY_AUTH_REQUEST:
        case DDS_TRUST_MESSAGE_AUTH_REQUEST:
            // Logged as an error, yet every holder is still offered below, so the surplus ones are
            // not left behind.
            if (n > 1) {
                logAt(
                    OVX_LOG_BIT_EXCEPTION, kReturnSample, OVX_LOG_FAILURE_TEMPLATE, "%s",
                    "\"ParticipantGenericMessage\", containing a handshake message, has more than one \"DataHolder\".");
            }
            // The cast gives the handshake operation the parameter types that offerHolders
            // expects; the authentication block is passed to it as a plain pointer.
            if (!offerHolders(&s->authentication,
                              reinterpret_cast<DDS_Boolean (*)(void *, DDS_DataHolder *, DDS_SecurityException *)>(
                                  s->authentication.return_handshake_message_token),
                              seq, "Handshake message token.%s%s\n")) {
                DDSLog_exception(kSubmodule, kReturnSample, OVX_LOG_FAILED_TO_RETURN_TEMPLATE, "Handshake token");
            }
            break;
        case DDS_TRUST_MESSAGE_IDENTITY_CREDENTIAL_TOKEN:
        case DDS_TRUST_MESSAGE_IDENTITY_STATUS_TOKEN:
            // Both identity kinds share one routine and differ in the operation given to it, one
            // for the credential token and one for the status token.
            if (!DDS_DomainParticipantTrustPlugins_returnIdentityMessage(
                    trust, m,
                    kind == DDS_TRUST_MESSAGE_IDENTITY_CREDENTIAL_TOKEN
                        ? s->authentication.return_identity_credential_token
                        : s->authentication.return_identity_status_token,
                    worker)) {
                DDSLog_exception(kSubmodule, kReturnSample, OVX_LOG_FAILED_TO_RETURN_TEMPLATE,
                                 kind == DDS_TRUST_MESSAGE_IDENTITY_CREDENTIAL_TOKEN ? "Identity credential token"
                                                                                     : "Identity status token");
            }
            break;
        case DDS_TRUST_MESSAGE_PERMISSIONS_CREDENTIAL_TOKEN:
            if (n > 1) {
                logAt(OVX_LOG_BIT_WARN, kReturnSample, OVX_LOG_FAILURE_TEMPLATE, "%s",
                      "\"ParticipantGenericMessage\", containing a status message, has more than one \"DataHolder\".");
            }
            // The same loop as for handshake tokens, but run on the access control block, which
            // issued these tokens.
            if (!offerHolders(&s->access_control, s->access_control.return_permissions_credential_token, seq,
                              "Permissions credential message token.%s%s\n")) {
                DDSLog_exception(kSubmodule, kReturnSample, OVX_LOG_FAILED_TO_RETURN_TEMPLATE,
                                 "Permissions credential token");
            }
            break;
        case DDS_TRUST_MESSAGE_PARTICIPANT_CRYPTO_TOKENS:
        case DDS_TRUST_MESSAGE_WRITER_CRYPTO_TOKENS:
        case DDS_TRUST_MESSAGE_READER_CRYPTO_TOKENS: {
            DDS_SecurityException ex{};
            // The interceptor takes back the whole sequence in one call, not holder by holder, so
            // one exception is enough.
            if (!s->interceptor.return_interceptor_state(&s->interceptor, seq, &ex)) {
                logAt(OVX_LOG_BIT_EXCEPTION, kReturnSample, OVX_LOG_FAILED_TO_RETURN_TEMPLATE,
                      "Interceptor state.%s%s\n", suffixLabel(ex), suffixText(ex));
                DDSLog_exception(kSubmodule, kReturnSample, OVX_LOG_FAILED_TO_RETURN_TEMPLATE, "Crypto tokens.\n");
            }
            break;
        }
        case DDS_TRUST_MESSAGE_KEY_REVISION_TOKENS:
        case DDS_TRUST_MESSAGE_KEY_REVISION_UNUSED:
            // A suite may lack this operation; the tokens are then not offered to the plug-in, and
            // return_sample goes on with the sequence as usual.
            if (s->interceptor.return_local_key_revision_tokens != nullptr) {
                DDS_SecurityException ex{};
                if (!s->interceptor.return_local_key_revision_tokens(&s->interceptor, seq, &ex)) {
                    logAt(OVX_LOG_BIT_EXCEPTION, kReturnSample, OVX_LOG_FAILED_TO_RETURN_TEMPLATE,
                          "Key revision token.%s%s\n", suffixLabel(ex), suffixText(ex));
                    DDSLog_exception(kSubmodule, kReturnSample, OVX_LOG_FAILED_TO_RETURN_TEMPLATE,
                                     "Key revision tokens.\n");
                }
            }
            break;
        // Other kinds carry nothing that a plug-in would take back.
        default:
            break;
    }
}

}  // namespace

// Maps a kind to the class id of its message. The results are string literals, so a message can
// point to one without owning it, and recycling can drop the pointer without freeing it. An
// unmapped kind gives "UNKNOWN", not null.
const char *DDS_DomainParticipantTrustPluginsChannel_classIdOf(DDS_Long kind) {
    switch (kind) {
        case DDS_TRUST_MESSAGE_AUTH:
            return "dds.sec.auth";
        case DDS_TRUST_MESSAGE_LEGACY_AUTH_REQUEST:
            return "com.ovx.sec.auth.request";
        case DDS_TRUST_MESSAGE_PARTICIPANT_CRYPTO_TOKENS:
            return "dds.sec.participant_crypto_tokens";
        case DDS_TRUST_MESSAGE_WRITER_CRYPTO_TOKENS:
            return "dds.sec.datawriter_crypto_tokens";
        case DDS_TRUST_MESSAGE_READER_CRYPTO_TOKENS:
            return "dds.sec.datareader_crypto_tokens";
        case DDS_TRUST_MESSAGE_AUTH_REQUEST:
            return "dds.sec.auth_request";
        case DDS_TRUST_MESSAGE_KEY_REVISION_TOKENS:
            return "dds.sec.key_revision_tokens";
        case DDS_TRUST_MESSAGE_IDENTITY_CREDENTIAL_TOKEN:
            return "dds.sec.identity_credential_token";
        case DDS_TRUST_MESSAGE_IDENTITY_STATUS_TOKEN:
            return "dds.sec.identity_status_token";
        case DDS_TRUST_MESSAGE_PERMISSIONS_CREDENTIAL_TOKEN:
            return "dds.sec.permissions_credential_token";
        default:
            return "UNKNOWN";
    }
}

// Gives each holder of an identity message to the given operation of the authentication plug-in.
// True means that there was at most one holder and that it was accepted.
bool DDS_DomainParticipantTrustPlugins_returnIdentityMessage(DDS_DomainParticipantTrustPlugins *self,
                                                             DDS_ParticipantGenericMessage *message,
                                                             DDS_TrustReturnTokenFunction operation, REDAWorker *) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantTrustPlugins_returnIdentityMessage";
    const DDS_Long n = DDS_DataHolderSeq_get_length(&message->message_data);
    // A message that was never filled has nothing to return, which counts as success.
    if (n == 0) {
        return true;
    }
    bool ok = true;
    if (n > 1) {
        logAt(OVX_LOG_BIT_WARN, METHOD_NAME, OVX_LOG_FAILURE_TEMPLATE, "%s",
              "\"ParticipantGenericMessage\", containing an identity message (credential or status), has more than "
              "one \"DataHolder\".");
        // The surplus is reported in the result, but all holders are still returned. Two holders
        // that are both accepted therefore still give false.
        ok = false;
    }
    for (DDS_Long i = 0; i < n; ++i) {
        DDS_SecurityException ex{};
        if (!operation(&self->plugins->authentication, DDS_DataHolderSeq_get_reference(&message->message_data, i),
                       &ex)) {
            logAt(OVX_LOG_BIT_EXCEPTION, METHOD_NAME, OVX_LOG_FAILED_TO_RETURN_TEMPLATE,
                  "Identity message token.%s%s\n", suffixLabel(ex), suffixText(ex));
            ok = false;
        }
    }
    return ok;
}

// Takes a holder from the pool and, given a source, fills it with a deep copy. Without a source
// the holder comes back empty, which is how the message get_sample obtains the one it lends.
DDS_DataHolder *DDS_DomainParticipantTrustPluginsChannelDataHolderPlugin_get_sample(
    const DDS_TrustChannelSampleRequest *request, REDAWorker *) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantTrustPluginsChannelDataHolderPlugin_get_sample";
    ddssecurity::SecurityActivity activity(true, "GET %s", "SAMPLE");
    auto *holder =
        static_cast<DDS_DataHolder *>(REDAFastBufferPool_getBufferWithSize(request->record->dataHolderPool, -1));
    if (holder == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_GET_TEMPLATE, "DataHolder.\n");
        return nullptr;
    }
    // A pool buffer is raw storage, so the sequences are set up before anything is copied into
    // them.
    DDS_PropertySeq_initialize(&holder->properties);
    DDS_BinaryPropertySeq_initialize(&holder->binary_properties);
    if (request->source != nullptr &&
        DDS_DataHolder_copy(holder, static_cast<const DDS_DataHolder *>(request->source)) == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_COPY_TEMPLATE, "DataHolder.\n");
        // The copy may have stopped halfway. What it allocated is freed first, as the pool takes
        // back just the buffer.
        DDS_DataHolder_finalize(holder);
        REDAFastBufferPool_returnBuffer(request->record->dataHolderPool, holder);
        return nullptr;
    }
    return holder;
}

// Builds a message in four steps: a buffer from the message pool, the class id of the kind, a lent
// holder if the kind needs one, and the contents of the source if there is one. Once the buffer is
// obtained, each failure goes through the failed lambda, which gives back what was taken.
DDS_ParticipantGenericMessage *DDS_DomainParticipantTrustPluginsChannelGenericMessagePlugin_get_sample(
    DDS_Long kind, const DDS_TrustChannelSampleRequest *request, REDAWorker *worker) {
    ddssecurity::SecurityActivity activity(true, "GET %s", "SAMPLE");
    DDS_DomainParticipantTrustPluginsChannel *record = request->record;
    auto *m =
        static_cast<DDS_ParticipantGenericMessage *>(REDAFastBufferPool_getBufferWithSize(record->messagePool, -1));
    if (m == nullptr) {
        DDSLog_exception(kSubmodule, kGetSample, OVX_LOG_FAILED_TO_GET_TEMPLATE, "Generic message.\n");
        return nullptr;
    }
    // Done before any step that can fail, because the recycling reads the sequence's marker and
    // owned flag to decide what to release.
    DDS_DataHolderSeq_initialize(&m->message_data);
    m->message_class_id = DDS_DomainParticipantTrustPluginsChannel_classIdOf(kind);
    auto failed = [&](const char *what, const OVXLogMessageTemplate &t) {
        DDSLog_exception(kSubmodule, kGetSample, t, what);
        // The lent holder goes back here, once; the recycling then finds
        // nothing lent. A copy made into an owned sequence is freed by the
        // recycling.
        if (lendsHolder(kind) && !m->message_data.owned && m->message_data.contiguous_buffer != nullptr) {
            DDS_DataHolder *holder = m->message_data.contiguous_buffer;
            // The unloan leaves the sequence without a buffer, so return_sample below does not
            // return the same holder a second time.
            DDS_DataHolderSeq_unloan(&m->message_data);
            // Finalized here, unlike in releaseLentHolder: the contents are a copy made by this
            // function, perhaps a partial one, and no plug-in will free them.
            DDS_DataHolder_finalize(holder);
            std::memset(holder, 0, sizeof *holder);
            REDAFastBufferPool_returnBuffer(record->dataHolderPool, holder);
        }
        // No tokens are returned, because the contents did not come from a plug-in.
        DDS_DomainParticipantTrustPluginsChannelGenericMessagePlugin_return_sample(kind, record, m, DDS_BOOLEAN_FALSE,
                                                                                   worker);
        // The cast gives the lambda the message's pointer type as its result, so its value can be
        // returned directly.
        return static_cast<DDS_ParticipantGenericMessage *>(nullptr);
    };
    if (lendsHolder(kind)) {
        const DDS_TrustChannelSampleRequest holderRequest{record, nullptr};
        DDS_DataHolder *holder =
            DDS_DomainParticipantTrustPluginsChannelDataHolderPlugin_get_sample(&holderRequest, worker);
        // Lent with length 0 and maximum 1: the sequence is empty but has room for one holder,
        // which is filled either by the copy below or later by whoever receives the message.
        if (holder == nullptr || !DDS_DataHolderSeq_loan_contiguous(&m->message_data, holder, 0, 1)) {
            if (holder != nullptr) {
                // The loan was refused, so the sequence does not know the holder and the failed
                // lambda would not find it. It goes back to the pool here instead.
                REDAFastBufferPool_returnBuffer(record->dataHolderPool, holder);
            }
            return failed("Token buffer.\n", OVX_LOG_FAILED_TO_GET_TEMPLATE);
        }
    }
    // Without a source the caller gets a message with its class id set and an empty sequence.
    if (request->source != nullptr) {
        const auto *src = static_cast<const DDS_ParticipantGenericMessage *>(request->source);
        m->message_identity = src->message_identity;
        m->related_message_identity = src->related_message_identity;
        m->source_endpoint_key = src->source_endpoint_key;
        m->destination_endpoint_key = src->destination_endpoint_key;
        // For a lending kind the copy goes into the lent holder; for the others the sequence
        // allocates storage of its own, which recycling frees.
        if (DDS_DataHolderSeq_copy(&m->message_data, &src->message_data) == nullptr) {
            return failed("DataHolderSeq.\n", OVX_LOG_FAILED_TO_COPY_TEMPLATE);
        }
    }
    return m;
}

// Recycles a message. The tokens go back first if asked for, then the sequence is emptied
// according to who owns its storage, and last the zeroed message returns to its pool. A null
// record or message is ignored.
void DDS_DomainParticipantTrustPluginsChannelGenericMessagePlugin_return_sample(
    DDS_Long kind, DDS_DomainParticipantTrustPluginsChannel *record, DDS_ParticipantGenericMessage *message,
    DDS_Boolean returnTokensFlag, REDAWorker *worker) {
    if (record == nullptr || message == nullptr) {
        return;
    }
    ddssecurity::SecurityActivity activity(true, "RETURN SAMPLE");
    // Comes before the sequence is emptied, since the plug-ins are handed the holders through it.
    if (returnTokensFlag) {
        returnTokens(kind, record, message, worker);
    }
    DDS_DataHolderSeq &seq = message->message_data;
    // The kind alone does not decide. A message read from the wire can be of a lending kind and
    // still own its holders; it must take the next branch, or its copies would not be freed.
    if (lendsHolder(kind) && !seq.owned) {
        // The holder's contents belonged to the plug-in.
        releaseLentHolder(record, message);
    } else if (seq.init_marker == DDS_SEQUENCE_MAGIC_NUMBER && seq.owned) {
        // Reducing the maximum of an owned sequence to 0 frees its holders together with their
        // contents.
        if (!DDS_DataHolderSeq_set_maximum(&seq, 0)) {
            DDSLog_exception(kSubmodule, kReturnSample, OVX_LOG_FAILED_TO_FINALIZE_TEMPLATE,
                             "Copy of received crypto token sequence.\n");
        }
    } else if (seq.init_marker == DDS_SEQUENCE_MAGIC_NUMBER && seq.contiguous_buffer != nullptr) {
        // Storage the plug-in lent stays the plug-in's.
        DDS_DataHolderSeq_unloan(&seq);
    }
    // Clears the marker, the class id pointer and the identities, so the next user of the buffer
    // does not inherit them. get_sample without a source leaves the identities unset and relies on
    // this.
    std::memset(message, 0, sizeof *message);
    // The last step: once the buffer is in the pool, another thread may take it.
    REDAFastBufferPool_returnBuffer(record->messagePool, message);
}

// ---- Creation and enabling ---------------------------------------------------------------------------

namespace {

// The core's way to obtain a sample. The record is the channel given to PRESSecurityChannel_new,
// and the kind decides between a single holder and a message, which come from different pools.
void *coreGetSample(int kind, void *record, void *source, REDAWorker *worker) {
    const DDS_TrustChannelSampleRequest request{static_cast<DDS_DomainParticipantTrustPluginsChannel *>(record),
                                                source};
    if (kind == DDS_TRUST_MESSAGE_DATA_HOLDER) {
        return DDS_DomainParticipantTrustPluginsChannelDataHolderPlugin_get_sample(&request, worker);
    }
    return DDS_DomainParticipantTrustPluginsChannelGenericMessagePlugin_get_sample(kind, &request, worker);
}

// Expects a message. A single holder goes back through coreReturnToken instead, since its buffer
// belongs to the other pool.
void coreReturnSample(int kind, void *record, void *message, bool returnTokensFlag, REDAWorker *worker) {
    DDS_DomainParticipantTrustPluginsChannelGenericMessagePlugin_return_sample(
        kind, static_cast<DDS_DomainParticipantTrustPluginsChannel *>(record),
        static_cast<DDS_ParticipantGenericMessage *>(message), returnTokensFlag ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE,
        worker);
}

// ---- The wire forms of messages and tokens ----

bool holderToWire(const DDS_DataHolder &h, DISCWireToken *out) {
    // A null string becomes an empty one here and below, because a std::string cannot be made from
    // a null pointer.
    out->classId = h.class_id != nullptr ? h.class_id : "";
    // The target may have been used before, and the loops below append.
    out->properties.clear();
    out->binaryProperties.clear();
    // A sequence without the marker was never initialized, as in a zeroed holder. It counts as
    // empty and its length is not read.
    const DDS_Long np =
        h.properties.init_marker == DDS_SEQUENCE_MAGIC_NUMBER ? DDS_PropertySeq_get_length(&h.properties) : 0;
    for (DDS_Long i = 0; i < np; ++i) {
        const DDS_Property_t *p = DDS_PropertySeq_get_reference(&h.properties, i);
        out->properties.emplace_back(p->name != nullptr ? p->name : "", p->value != nullptr ? p->value : "");
    }
    const DDS_Long nb = h.binary_properties.init_marker == DDS_SEQUENCE_MAGIC_NUMBER
                            ? DDS_BinaryPropertySeq_get_length(&h.binary_properties)
                            : 0;
    for (DDS_Long i = 0; i < nb; ++i) {
        const DDS_BinaryProperty_t *p = DDS_BinaryPropertySeq_get_reference(&h.binary_properties, i);
        const DDS_Long n = DDS_OctetSeq_get_length(&p->value);
        const DDS_Octet *octets = n > 0 ? DDS_OctetSeq_get_contiguous_buffer(&p->value) : nullptr;
        // The octets are copied, so the wire form stays valid after the holder has been recycled.
        out->binaryProperties.emplace_back(
            p->name != nullptr ? p->name : "",
            octets != nullptr ? std::vector<DDS_Octet>(octets, octets + n) : std::vector<DDS_Octet>());
    }
    // There is no failing case to report: when memory runs out, the containers throw and noThrow
    // turns that into false.
    return true;
}

// Fills an initialized holder; false (the holder keeps what it got, for
// its finalize) when memory runs out.
bool holderFromWire(const DISCWireToken &in, DDS_DataHolder *h) {
    // Strings are copied into the holder here and below, so it does not depend on the wire form
    // afterwards.
    if (DDS_String_replace(&h->class_id, in.classId.c_str()) == nullptr) {
        return false;
    }
    const auto np = static_cast<DDS_Long>(in.properties.size());
    // The length is set before the loop, so that every index below it has an initialized element
    // to fill.
    if (!DDS_PropertySeq_ensure_length(&h->properties, np, np)) {
        return false;
    }
    for (DDS_Long i = 0; i < np; ++i) {
        DDS_Property_t *p = DDS_PropertySeq_get_reference(&h->properties, i);
        if (DDS_String_replace(&p->name, in.properties[i].first.c_str()) == nullptr ||
            DDS_String_replace(&p->value, in.properties[i].second.c_str()) == nullptr) {
            return false;
        }
    }
    const auto nb = static_cast<DDS_Long>(in.binaryProperties.size());
    if (!DDS_BinaryPropertySeq_ensure_length(&h->binary_properties, nb, nb)) {
        return false;
    }
    for (DDS_Long i = 0; i < nb; ++i) {
        DDS_BinaryProperty_t *p = DDS_BinaryPropertySeq_get_reference(&h->binary_properties, i);
        const std::vector<DDS_Octet> &value = in.binaryProperties[i].second;
        // A name and its octets are copied together. If either fails, the elements filled so far
        // stay in the holder and are freed with it.
        if (DDS_String_replace(&p->name, in.binaryProperties[i].first.c_str()) == nullptr ||
            !DDS_OctetSeq_from_array(&p->value, value.data(), static_cast<DDS_Long>(value.size()))) {
            return false;
        }
    }
    return true;
}

// Writes just the class id and the holders. The guids and sequence numbers of the target are left
// as they are.
bool coreMessageToWire(const void *message, DISCWireGenericMessage *out) {
    const auto *m = static_cast<const DDS_ParticipantGenericMessage *>(message);
    if (m == nullptr) {
        return false;
    }
    out->classId = m->message_class_id != nullptr ? m->message_class_id : "";
    const DDS_Long n =
        m->message_data.init_marker == DDS_SEQUENCE_MAGIC_NUMBER ? DDS_DataHolderSeq_get_length(&m->message_data) : 0;
    // Sized in advance so that each holder is written straight into its own slot.
    out->data.resize(static_cast<std::size_t>(n));
    for (DDS_Long i = 0; i < n; ++i) {
        // The result is not tested because holderToWire has no failing case.
        holderToWire(*DDS_DataHolderSeq_get_reference(&m->message_data, i), &out->data[static_cast<std::size_t>(i)]);
    }
    return true;
}

// A message made from the wire owns its holders (an owned sequence): its
// recycling frees them and returns nothing to the plug-ins.
void *coreMessageFromWire(int kind, void *record, const DISCWireGenericMessage *in, REDAWorker *worker) {
    // The reverse of coreMessageToWire, and it also fills in the identities and keys. It does not
    // go through get_sample, which would lend a pool holder to some kinds, while here every kind
    // must own its data.
    auto *r = static_cast<DDS_DomainParticipantTrustPluginsChannel *>(record);
    auto *m = static_cast<DDS_ParticipantGenericMessage *>(REDAFastBufferPool_getBufferWithSize(r->messagePool, -1));
    if (m == nullptr || in == nullptr) {
        if (m != nullptr) {
            // A buffer was obtained but there is nothing to read. It holds nothing yet, so it goes
            // straight back to the pool.
            REDAFastBufferPool_returnBuffer(r->messagePool, m);
        }
        DDSLog_exception(kSubmodule, kGetSample, OVX_LOG_FAILED_TO_GET_TEMPLATE, "Generic message.\n");
        return nullptr;
    }
    // Everything that is not set below, such as the padding or a field added later, starts as
    // zero.
    std::memset(m, 0, sizeof *m);
    DDS_DataHolderSeq_initialize(&m->message_data);
    // Taken from the kind, not from the text on the wire: the pointer must stay valid without an
    // owner, and a string inside the wire form would end with it.
    m->message_class_id = DDS_DomainParticipantTrustPluginsChannel_classIdOf(kind);
    OVXOsapiGuid_toOctets(&in->sourceGuid, m->message_identity.source_guid.value);
    m->message_identity.sequence_number = in->sequenceNumber;
    OVXOsapiGuid_toOctets(&in->relatedSourceGuid, m->related_message_identity.source_guid.value);
    m->related_message_identity.sequence_number = in->relatedSequenceNumber;
    OVXOsapiGuid_toOctets(&in->destinationParticipant, m->destination_participant_key.value);
    OVXOsapiGuid_toOctets(&in->destinationEndpoint, m->destination_endpoint_key.value);
    OVXOsapiGuid_toOctets(&in->sourceEndpoint, m->source_endpoint_key.value);
    const auto n = static_cast<DDS_Long>(in->data.size());
    // Makes the sequence allocate its own holders, which sets it as owned. return_sample later
    // frees them for that reason, even for the kinds that otherwise lend one.
    bool ok = DDS_DataHolderSeq_ensure_length(&m->message_data, n, n) != DDS_BOOLEAN_FALSE;
    // Stops at the first holder that cannot be filled; those after it stay initialized and empty.
    for (DDS_Long i = 0; ok && i < n; ++i) {
        ok =
            holderFromWire(in->data[static_cast<std::size_t>(i)], DDS_DataHolderSeq_get_reference(&m->message_data, i));
    }
    if (!ok) {
        DDSLog_exception(kSubmodule, kGetSample, OVX_LOG_FAILED_TO_COPY_TEMPLATE, "DataHolderSeq.\n");
        // Frees the holders filled so far through the owned branch. No tokens are returned,
        // because no plug-in issued them.
        DDS_DomainParticipantTrustPluginsChannelGenericMessagePlugin_return_sample(kind, r, m, DDS_BOOLEAN_FALSE,
                                                                                   worker);
        return nullptr;
    }
    return m;
}

bool coreTokenToWire(const void *holder, DISCWireToken *out) {
    // A null holder gives false before it is dereferenced.
    return holder != nullptr && holderToWire(*static_cast<const DDS_DataHolder *>(holder), out);
}

void coreReturnToken(void *record, void *holder) {
    auto *r = static_cast<DDS_DomainParticipantTrustPluginsChannel *>(record);
    auto *h = static_cast<DDS_DataHolder *>(holder);
    if (r == nullptr || h == nullptr) {
        return;
    }
    // Here the holder's contents are finalized, where releaseLentHolder just drops them: no
    // message and no plug-in is left that would free them.
    DDS_DataHolder_finalize(h);
    // Leaves class_id null for the next borrower, which get_sample does not set up itself.
    std::memset(h, 0, sizeof *h);
    REDAFastBufferPool_returnBuffer(r->dataHolderPool, h);
}

void *coreTokenFromWire(void *record, const DISCWireToken *in) {
    auto *r = static_cast<DDS_DomainParticipantTrustPluginsChannel *>(record);
    auto *h = static_cast<DDS_DataHolder *>(REDAFastBufferPool_getBufferWithSize(r->dataHolderPool, -1));
    if (h == nullptr) {
        DDSLog_exception(kSubmodule, kGetSample, OVX_LOG_FAILED_TO_GET_TEMPLATE, "DataHolder.\n");
        return nullptr;
    }
    // The order matters: the holder is initialized before it is filled, and the input is tested
    // before it is dereferenced. Whichever test fails, coreReturnToken takes the holder back along
    // with anything already copied into it.
    if (!DDS_DataHolder_initialize(h) || in == nullptr || !holderFromWire(*in, h)) {
        DDSLog_exception(kSubmodule, kGetSample, OVX_LOG_FAILED_TO_COPY_TEMPLATE, "DataHolder.\n");
        coreReturnToken(record, h);
        return nullptr;
    }
    return h;
}

// The wire forms throw std::bad_alloc like the containers they fill.
template <typename R, typename... A>
R noThrow(R (*fn)(A...), R failed, A... args) noexcept {
    // Turns running out of memory into the given failure value. Another kind of exception would
    // end the program, since the function is noexcept.
    try {
        return fn(args...);
    } catch (const std::bad_alloc &) {
        return failed;
    }
}

// The entries are matched by position with the members of the core's struct, so their order must
// not change. The table has static storage because the channel is given its address and may use it
// for as long as it lives.
constexpr PRESSecurityChannelSamplePlugin kSamplePlugin{
    coreGetSample,
    coreReturnSample,
    [](const void *m, DISCWireGenericMessage *out) { return noThrow(coreMessageToWire, false, m, out); },
    [](int kind, void *record, const DISCWireGenericMessage *in, REDAWorker *worker) {
        // The cast is needed for the template: a bare nullptr has its own type and would conflict
        // with the void pointer result that the function gives for R.
        return noThrow(coreMessageFromWire, static_cast<void *>(nullptr), kind, record, in, worker);
    },
    [](const void *h, DISCWireToken *out) { return noThrow(coreTokenToWire, false, h, out); },
    [](void *record, const DISCWireToken *in) {
        return noThrow(coreTokenFromWire, static_cast<void *>(nullptr), record, in);
    },
    coreReturnToken};

}  // namespace

// Builds the two pools and then the core's channel on top of them. The address of self is handed
// to the core and comes back as the record in each sample call, so self must stay where it is
// until finalize.
DDS_ReturnCode_t DDS_DomainParticipantTrustPluginsChannel_initialize(DDS_DomainParticipantTrustPluginsChannel *self,
                                                                     PRESParticipant *participant, REDAWorker *worker) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantTrustPluginsChannel_initialize";
    ddssecurity::SecurityActivity activity(true, "INITIALIZE SECURE CHANNEL");
    *self = DDS_DomainParticipantTrustPluginsChannel{participant, nullptr, nullptr, nullptr};
    const REDAFastBufferPoolGrowthProperty growth{2, -1, -1};
    auto fail = [&](const char *what) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_CREATE_TEMPLATE, what);
        // finalize accepts a record that is only partly built, so one lambda serves all three
        // failures. It also leaves the members null for a later finalize.
        DDS_DomainParticipantTrustPluginsChannel_finalize(self, worker);
        return DDS_RETCODE_ERROR;
    };
    self->messagePool = REDAFastBufferPool_newWithParams(sizeof(DDS_ParticipantGenericMessage), 8, &growth,
                                                         "DDS_ParticipantGenericMessage");
    if (self->messagePool == nullptr) {
        return fail("Generic message pool.\n");
    }
    self->dataHolderPool =
        REDAFastBufferPool_newWithParams(sizeof(DDS_DataHolder), 8, &growth, "struct DDS_DataHolder");
    if (self->dataHolderPool == nullptr) {
        return fail("Data Holder pool.\n");
    }
    // Created last, because it is given both pools and the sample functions draw on them.
    self->securityChannel =
        PRESSecurityChannel_new(participant, self, &kSamplePlugin, worker, self->dataHolderPool, self->messagePool);
    if (self->securityChannel == nullptr) {
        return fail("Secure channel.\n");
    }
    DDSLog_message(OVX_LOG_BIT_LOCAL, kSubmodule, METHOD_NAME, OVX_LOG_CREATE_TEMPLATE,
                   "Successfully created a secure channel.\n");
    return DDS_RETCODE_OK;
}

// Enables the channel and then has the core post its identity status validation event. The channel
// must exist; the participant's enableI tests that before it calls.
DDS_ReturnCode_t DDS_DomainParticipantTrustPluginsChannel_enableI(DDS_DomainParticipantTrustPluginsChannel *self,
                                                                  REDAWorker *worker) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantTrustPluginsChannel_enableI";
    ddssecurity::SecurityActivity activity(true, "ENABLE SECURE CHANNEL");
    if (!PRESSecurityChannel_enable(self->securityChannel, worker)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_ENABLE_TEMPLATE, "Secure channel");
        return DDS_RETCODE_ERROR;
    }
    DDSLog_message(OVX_LOG_BIT_LOCAL, kSubmodule, METHOD_NAME, OVX_LOG_ENABLE_TEMPLATE,
                   "Successfully enabled a secure channel.\n");
    // Posted once the channel is enabled. If this fails the result is an error, but the channel
    // stays enabled until finalize.
    if (!PRESParticipant_postIdentityStatusValidationEvent(self->participant, worker)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_POST_TEMPLATE, "IdentityStatusValidationEvent");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

// Undoes initialize in reverse. Each member is tested and then set to null, so the call also works
// on a partly built record and does nothing when repeated.
void DDS_DomainParticipantTrustPluginsChannel_finalize(DDS_DomainParticipantTrustPluginsChannel *self,
                                                       REDAWorker *worker) {
    if (self->securityChannel != nullptr) {
        // The channel goes before the pools, because messages and holders it still has must return
        // to them.
        PRESSecurityChannel_delete(self->securityChannel, worker);
        self->securityChannel = nullptr;
    }
    if (self->dataHolderPool != nullptr) {
        REDAFastBufferPool_delete(self->dataHolderPool);
        self->dataHolderPool = nullptr;
    }
    if (self->messagePool != nullptr) {
        REDAFastBufferPool_delete(self->messagePool);
        self->messagePool = nullptr;
    }
    // Cleared last: pluginsOf reads it to find the plug-ins, and messages recycled while the
    // channel is deleted may still have tokens to return.
    self->participant = nullptr;
}
