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

#include "core/log/CommonTemplates.h"
#include "core/pres/Participant.h"
#include "core/reda/FastBufferPool.h"
#include "src/domain/DomainParticipantImpl.h"
#include "src/security/TrustPlugins.h"

using ddssecurity::kSubmodule;
using ddssecurity::suffixLabel;
using ddssecurity::suffixText;

namespace {

template <typename... A>
void logAt(std::uint32_t level, const char *method, const OVXLogMessageTemplate &t, const char *format, A... args) {
    DDSLog_messageParamString(level, kSubmodule, method, t, format, args...);
}

constexpr const char *kGetSample = "DDS_DomainParticipantTrustPluginsChannelGenericMessagePlugin_get_sample";
constexpr const char *kReturnSample = "DDS_DomainParticipantTrustPluginsChannelGenericMessagePlugin_return_sample";

// The kinds whose message lends one data holder from the pool.
bool lendsHolder(DDS_Long kind) {
    return kind == 1 || kind == 2 || kind == 6 || kind == 9 || kind == 10 || kind == 11;
}

DDS_DomainParticipantTrustPlugins *pluginsOf(DDS_DomainParticipantTrustPluginsChannel *record) {
    if (record == nullptr || record->participant == nullptr) {
        return nullptr;
    }
    auto *p = static_cast<DDS_DomainParticipantImpl *>(PRESParticipant_getUserObject(record->participant));
    return p != nullptr ? &p->trust_plugins : nullptr;
}

// Takes the lent holder back from the message and returns it to its pool.
void releaseLentHolder(DDS_DomainParticipantTrustPluginsChannel *record, DDS_ParticipantGenericMessage *m) {
    DDS_DataHolderSeq &seq = m->message_data;
    if (seq.init_marker != DDS_SEQUENCE_MAGIC_NUMBER || seq.owned || seq.contiguous_buffer == nullptr) {
        return;
    }
    DDS_DataHolder *holder = seq.contiguous_buffer;
    if (!DDS_DataHolderSeq_unloan(&seq)) {
        DDSLog_exception(kSubmodule, kReturnSample, OVX_LOG_FAILED_TO_RETURN_TEMPLATE, "Handshake token buffer.\n");
        return;
    }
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
    bool ok = true;
    const DDS_Long n = DDS_DataHolderSeq_get_length(seq);
    for (DDS_Long i = 0; i < n; ++i) {
        DDS_SecurityException ex{};
        if (!op(block, DDS_DataHolderSeq_get_reference(seq, i), &ex)) {
            logAt(OVX_LOG_BIT_EXCEPTION, kReturnSample, OVX_LOG_FAILED_TO_RETURN_TEMPLATE, refusalText, suffixLabel(ex),
                  suffixText(ex));
            ok = false;
        }
    }
    return ok;
}

void returnTokens(DDS_Long kind, DDS_DomainParticipantTrustPluginsChannel *record, DDS_ParticipantGenericMessage *m,
                  REDAWorker *worker) {
    DDS_DomainParticipantTrustPlugins *trust = pluginsOf(record);
    if (trust == nullptr || trust->plugins == nullptr) {
        return;
    }
    DDS_TrustPluginSuite *s = trust->plugins;
    DDS_DataHolderSeq *seq = &m->message_data;
    const DDS_Long n = DDS_DataHolderSeq_get_length(seq);
    switch (kind) {
    case 1:
    case 2:
    case 6:
        if (n > 1) {
            logAt(OVX_LOG_BIT_EXCEPTION, kReturnSample, OVX_LOG_FAILURE_TEMPLATE, "%s",
                  "\"ParticipantGenericMessage\", containing a handshake message, has more than one \"DataHolder\".");
        }
        if (!offerHolders(&s->authentication,
                          reinterpret_cast<DDS_Boolean (*)(void *, DDS_DataHolder *, DDS_SecurityException *)>(
                              s->authentication.return_handshake_message_token),
                          seq, "Handshake message token.%s%s\n")) {
            DDSLog_exception(kSubmodule, kReturnSample, OVX_LOG_FAILED_TO_RETURN_TEMPLATE, "Handshake token");
        }
        break;
    case 9:
    case 10:
        if (!DDS_DomainParticipantTrustPlugins_returnIdentityMessage(
                trust, m,
                kind == 9 ? s->authentication.return_identity_credential_token
                          : s->authentication.return_identity_status_token,
                worker)) {
            DDSLog_exception(kSubmodule, kReturnSample, OVX_LOG_FAILED_TO_RETURN_TEMPLATE,
                             kind == 9 ? "Identity credential token" : "Identity status token");
        }
        break;
    case 11:
        if (n > 1) {
            logAt(OVX_LOG_BIT_WARN, kReturnSample, OVX_LOG_FAILURE_TEMPLATE, "%s",
                  "\"ParticipantGenericMessage\", containing a status message, has more than one \"DataHolder\".");
        }
        if (!offerHolders(&s->access_control, s->access_control.return_permissions_credential_token, seq,
                          "Permissions credential message token.%s%s\n")) {
            DDSLog_exception(kSubmodule, kReturnSample, OVX_LOG_FAILED_TO_RETURN_TEMPLATE,
                             "Permissions credential token");
        }
        break;
    case 3:
    case 4:
    case 5: {
        DDS_SecurityException ex{};
        if (!s->interceptor.return_interceptor_state(&s->interceptor, seq, &ex)) {
            logAt(OVX_LOG_BIT_EXCEPTION, kReturnSample, OVX_LOG_FAILED_TO_RETURN_TEMPLATE, "Interceptor state.%s%s\n",
                  suffixLabel(ex), suffixText(ex));
            DDSLog_exception(kSubmodule, kReturnSample, OVX_LOG_FAILED_TO_RETURN_TEMPLATE, "Crypto tokens.\n");
        }
        break;
    }
    case 7:
    case 8:
        if (s->interceptor.return_local_key_revision_tokens != nullptr) {
            DDS_SecurityException ex{};
            if (!s->interceptor.return_local_key_revision_tokens(&s->interceptor, seq, &ex)) {
                logAt(OVX_LOG_BIT_EXCEPTION, kReturnSample, OVX_LOG_FAILED_TO_RETURN_TEMPLATE,
                      "Key revision token.%s%s\n", suffixLabel(ex), suffixText(ex));
                DDSLog_exception(kSubmodule, kReturnSample, OVX_LOG_FAILED_TO_RETURN_TEMPLATE, "Key revision tokens.\n");
            }
        }
        break;
    default:
        break;
    }
}

}  // namespace

const char *DDS_DomainParticipantTrustPluginsChannel_classIdOf(DDS_Long kind) {
    switch (kind) {
    case 1:
        return "dds.sec.auth";
    case 2:
        return "com.ovx.sec.auth.request";
    case 3:
        return "dds.sec.participant_crypto_tokens";
    case 4:
        return "dds.sec.datawriter_crypto_tokens";
    case 5:
        return "dds.sec.datareader_crypto_tokens";
    case 6:
        return "dds.sec.auth_request";
    case 7:
        return "dds.sec.key_revision_tokens";
    case 9:
        return "dds.sec.identity_credential_token";
    case 10:
        return "dds.sec.identity_status_token";
    case 11:
        return "dds.sec.permissions_credential_token";
    default:
        return "UNKNOWN";
    }
}

bool DDS_DomainParticipantTrustPlugins_returnIdentityMessage(DDS_DomainParticipantTrustPlugins *self,
                                                             DDS_ParticipantGenericMessage *message,
                                                             DDS_TrustReturnTokenFunction operation, REDAWorker *) {
    static const char *const METHOD = "DDS_DomainParticipantTrustPlugins_returnIdentityMessage";
    const DDS_Long n = DDS_DataHolderSeq_get_length(&message->message_data);
    if (n == 0) {
        return true;
    }
    bool ok = true;
    if (n > 1) {
        logAt(OVX_LOG_BIT_WARN, METHOD, OVX_LOG_FAILURE_TEMPLATE, "%s",
              "\"ParticipantGenericMessage\", containing an identity message (credential or status), has more than "
              "one \"DataHolder\".");
        ok = false;
    }
    for (DDS_Long i = 0; i < n; ++i) {
        DDS_SecurityException ex{};
        if (!operation(&self->plugins->authentication, DDS_DataHolderSeq_get_reference(&message->message_data, i),
                       &ex)) {
            logAt(OVX_LOG_BIT_EXCEPTION, METHOD, OVX_LOG_FAILED_TO_RETURN_TEMPLATE, "Identity message token.%s%s\n",
                  suffixLabel(ex), suffixText(ex));
            ok = false;
        }
    }
    return ok;
}

DDS_DataHolder *DDS_DomainParticipantTrustPluginsChannelDataHolderPlugin_get_sample(
    const DDS_TrustChannelSampleRequest *request, REDAWorker *) {
    static const char *const METHOD = "DDS_DomainParticipantTrustPluginsChannelDataHolderPlugin_get_sample";
    ddssecurity::SecurityActivity activity(true, "GET %s", "SAMPLE");
    auto *holder = static_cast<DDS_DataHolder *>(REDAFastBufferPool_getBufferWithSize(request->record->dataHolderPool, -1));
    if (holder == nullptr) {
        DDSLog_exception(kSubmodule, METHOD, OVX_LOG_FAILED_TO_GET_TEMPLATE, "DataHolder.\n");
        return nullptr;
    }
    DDS_PropertySeq_initialize(&holder->properties);
    DDS_BinaryPropertySeq_initialize(&holder->binary_properties);
    if (request->source != nullptr &&
        DDS_DataHolder_copy(holder, static_cast<const DDS_DataHolder *>(request->source)) == nullptr) {
        DDSLog_exception(kSubmodule, METHOD, OVX_LOG_FAILED_TO_COPY_TEMPLATE, "DataHolder.\n");
        DDS_DataHolder_finalize(holder);
        REDAFastBufferPool_returnBuffer(request->record->dataHolderPool, holder);
        return nullptr;
    }
    return holder;
}

DDS_ParticipantGenericMessage *DDS_DomainParticipantTrustPluginsChannelGenericMessagePlugin_get_sample(
    DDS_Long kind, const DDS_TrustChannelSampleRequest *request, REDAWorker *worker) {
    ddssecurity::SecurityActivity activity(true, "GET %s", "SAMPLE");
    DDS_DomainParticipantTrustPluginsChannel *record = request->record;
    auto *m = static_cast<DDS_ParticipantGenericMessage *>(REDAFastBufferPool_getBufferWithSize(record->messagePool, -1));
    if (m == nullptr) {
        DDSLog_exception(kSubmodule, kGetSample, OVX_LOG_FAILED_TO_GET_TEMPLATE, "Generic message.\n");
        return nullptr;
    }
    DDS_DataHolderSeq_initialize(&m->message_data);
    m->message_class_id = DDS_DomainParticipantTrustPluginsChannel_classIdOf(kind);
    auto failed = [&](const char *what, const OVXLogMessageTemplate &t) {
        DDSLog_exception(kSubmodule, kGetSample, t, what);
        // The lent holder goes back here, once; the recycling then finds
        // nothing lent. A copy made into an owned sequence is freed by the
        // recycling.
        if (lendsHolder(kind) && !m->message_data.owned && m->message_data.contiguous_buffer != nullptr) {
            DDS_DataHolder *holder = m->message_data.contiguous_buffer;
            DDS_DataHolderSeq_unloan(&m->message_data);
            DDS_DataHolder_finalize(holder);
            std::memset(holder, 0, sizeof *holder);
            REDAFastBufferPool_returnBuffer(record->dataHolderPool, holder);
        }
        DDS_DomainParticipantTrustPluginsChannelGenericMessagePlugin_return_sample(kind, record, m, DDS_BOOLEAN_FALSE,
                                                                                   worker);
        return static_cast<DDS_ParticipantGenericMessage *>(nullptr);
    };
    if (lendsHolder(kind)) {
        const DDS_TrustChannelSampleRequest holderRequest{record, nullptr};
        DDS_DataHolder *holder = DDS_DomainParticipantTrustPluginsChannelDataHolderPlugin_get_sample(&holderRequest,
                                                                                                     worker);
        if (holder == nullptr || !DDS_DataHolderSeq_loan_contiguous(&m->message_data, holder, 0, 1)) {
            if (holder != nullptr) {
                REDAFastBufferPool_returnBuffer(record->dataHolderPool, holder);
            }
            return failed("Token buffer.\n", OVX_LOG_FAILED_TO_GET_TEMPLATE);
        }
    }
    if (request->source != nullptr) {
        const auto *src = static_cast<const DDS_ParticipantGenericMessage *>(request->source);
        m->message_identity = src->message_identity;
        m->related_message_identity = src->related_message_identity;
        m->source_endpoint_key = src->source_endpoint_key;
        m->destination_endpoint_key = src->destination_endpoint_key;
        if (DDS_DataHolderSeq_copy(&m->message_data, &src->message_data) == nullptr) {
            return failed("DataHolderSeq.\n", OVX_LOG_FAILED_TO_COPY_TEMPLATE);
        }
    }
    return m;
}

void DDS_DomainParticipantTrustPluginsChannelGenericMessagePlugin_return_sample(
    DDS_Long kind, DDS_DomainParticipantTrustPluginsChannel *record, DDS_ParticipantGenericMessage *message,
    DDS_Boolean returnTokensFlag, REDAWorker *worker) {
    if (record == nullptr || message == nullptr) {
        return;
    }
    ddssecurity::SecurityActivity activity(true, "RETURN SAMPLE");
    if (returnTokensFlag) {
        returnTokens(kind, record, message, worker);
    }
    DDS_DataHolderSeq &seq = message->message_data;
    if (lendsHolder(kind) && !seq.owned) {
        // The holder's contents belonged to the plug-in.
        releaseLentHolder(record, message);
    } else if (seq.init_marker == DDS_SEQUENCE_MAGIC_NUMBER && seq.owned) {
        if (!DDS_DataHolderSeq_set_maximum(&seq, 0)) {
            DDSLog_exception(kSubmodule, kReturnSample, OVX_LOG_FAILED_TO_FINALIZE_TEMPLATE,
                             "Copy of received crypto token sequence.\n");
        }
    } else if (seq.init_marker == DDS_SEQUENCE_MAGIC_NUMBER && seq.contiguous_buffer != nullptr) {
        // Storage the plug-in lent stays the plug-in's.
        DDS_DataHolderSeq_unloan(&seq);
    }
    std::memset(message, 0, sizeof *message);
    REDAFastBufferPool_returnBuffer(record->messagePool, message);
}

// ---- Creation and enabling ---------------------------------------------------------------------------

namespace {

void *coreGetSample(int kind, void *record, void *source, REDAWorker *worker) {
    const DDS_TrustChannelSampleRequest request{static_cast<DDS_DomainParticipantTrustPluginsChannel *>(record), source};
    if (kind == -1) {
        return DDS_DomainParticipantTrustPluginsChannelDataHolderPlugin_get_sample(&request, worker);
    }
    return DDS_DomainParticipantTrustPluginsChannelGenericMessagePlugin_get_sample(kind, &request, worker);
}

void coreReturnSample(int kind, void *record, void *message, bool returnTokensFlag, REDAWorker *worker) {
    DDS_DomainParticipantTrustPluginsChannelGenericMessagePlugin_return_sample(
        kind, static_cast<DDS_DomainParticipantTrustPluginsChannel *>(record),
        static_cast<DDS_ParticipantGenericMessage *>(message), returnTokensFlag ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE,
        worker);
}

constexpr PRESSecurityChannelSamplePlugin kSamplePlugin{coreGetSample, coreReturnSample};

}  // namespace

DDS_ReturnCode_t DDS_DomainParticipantTrustPluginsChannel_initialize(DDS_DomainParticipantTrustPluginsChannel *self,
                                                                     PRESParticipant *participant, REDAWorker *worker) {
    static const char *const METHOD = "DDS_DomainParticipantTrustPluginsChannel_initialize";
    ddssecurity::SecurityActivity activity(true, "INITIALIZE SECURE CHANNEL");
    *self = DDS_DomainParticipantTrustPluginsChannel{participant, nullptr, nullptr, nullptr};
    const REDAFastBufferPoolGrowthProperty growth{2, -1, -1};
    auto fail = [&](const char *what) {
        DDSLog_exception(kSubmodule, METHOD, OVX_LOG_FAILED_TO_CREATE_TEMPLATE, what);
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
    self->securityChannel = PRESSecurityChannel_new(participant, self, &kSamplePlugin, worker, self->dataHolderPool,
                                                    self->messagePool);
    if (self->securityChannel == nullptr) {
        return fail("Secure channel.\n");
    }
    DDSLog_message(OVX_LOG_BIT_LOCAL, kSubmodule, METHOD, OVX_LOG_CREATE_TEMPLATE,
                   "Successfully created a secure channel.\n");
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DomainParticipantTrustPluginsChannel_enableI(DDS_DomainParticipantTrustPluginsChannel *self,
                                                                  REDAWorker *worker) {
    static const char *const METHOD = "DDS_DomainParticipantTrustPluginsChannel_enableI";
    ddssecurity::SecurityActivity activity(true, "ENABLE SECURE CHANNEL");
    if (!PRESSecurityChannel_enable(self->securityChannel, worker)) {
        DDSLog_exception(kSubmodule, METHOD, OVX_LOG_FAILED_TO_ENABLE_TEMPLATE, "Secure channel");
        return DDS_RETCODE_ERROR;
    }
    DDSLog_message(OVX_LOG_BIT_LOCAL, kSubmodule, METHOD, OVX_LOG_ENABLE_TEMPLATE,
                   "Successfully enabled a secure channel.\n");
    if (!PRESParticipant_postIdentityStatusValidationEvent(self->participant, worker)) {
        DDSLog_exception(kSubmodule, METHOD, OVX_LOG_FAILED_TO_POST_TEMPLATE, "IdentityStatusValidationEvent");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

void DDS_DomainParticipantTrustPluginsChannel_finalize(DDS_DomainParticipantTrustPluginsChannel *self,
                                                       REDAWorker *worker) {
    if (self->securityChannel != nullptr) {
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
    self->participant = nullptr;
}
