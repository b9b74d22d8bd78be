// The instance-state service: a participant answers an instance-state
// request for one of its writers with the last state of every instance in
// that writer's history, and the answer reaches the requesting reader's
// subscriber alone.
#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include "core/log/CommonTemplates.h"
#include "core/osapi/Guid.h"
#include "core/pres/channel/BuiltinChannel.h"
#include "core/pres/channel/ServiceRequestWire.h"
#include "core/pres/endpoint/PsInstanceState.h"
#include "src/builtin/ChannelFamily.h"
#include "src/builtinchannel/ChannelReaders.h"
#include "src/builtinchannel/InstanceStateEndpoints.h"
#include "src/domain/ParticipantAccess.h"

namespace {

constexpr const char *kMethod = "DDS_InstanceStateService_answer";

// The updates of one state, lent to a sequence that the response copies.
struct UpdateList {
    std::vector<std::array<DDS_Octet, sizeof(DDS_KeyHashValue)>> keys;
    std::vector<DDS_InstanceUpdateData> updates;

    void add(const PRESInstanceStateEntry &e) {
        keys.emplace_back();
        std::memcpy(keys.back().data(), e.keyHash, sizeof(DDS_KeyHashValue));
        updates.push_back(DDS_InstanceUpdateData{
            nullptr, DDS_RTPSTime_t{static_cast<DDS_UnsignedLong>(e.timestamp.sec), e.timestamp.frac}, e.sn});
    }
    bool copyTo(DDS_InstanceUpdateDataSeq *list) {
        for (std::size_t i = 0; i < updates.size(); ++i) {
            updates[i].key_hash = reinterpret_cast<DDS_KeyHashValue *>(keys[i].data());
        }
        DDS_InstanceUpdateDataSeq lent = DDS_SEQUENCE_INITIALIZER;
        const auto n = static_cast<DDS_Long>(updates.size());
        if (n > 0 && !DDS_InstanceUpdateDataSeq_loan_contiguous(&lent, updates.data(), n, n)) {
            return false;
        }
        const bool ok = list != nullptr && DDS_InstanceUpdateDataSeq_copy(list, &lent) != nullptr;
        if (n > 0) {
            DDS_InstanceUpdateDataSeq_unloan(&lent);
        }
        return ok;
    }
};

// The response of the writer that body names, or NULL when receiver has no
// such writer.
DDS_InstanceStateDataResponse *responseOf(DDS_DomainParticipant *receiver, const DDS_ServiceRequest *request,
                                          const DDS_InstanceStateRequestData &body) {
    MIGRtpsGuid writer{};
    OVXOsapiGuid_fromOctets(body.writer_guid.value, &writer);
    std::vector<PRESInstanceStateEntry> entries;
    const DDS_ParticipantHead *head = DDS_ParticipantHead_of(receiver);
    if (!PRESPsService_collectInstanceStates(head->ps_service, head->domain_id, &writer, &entries)) {
        return nullptr;
    }
    DDS_TypeAllocationParams_t params = DDS_TYPE_ALLOCATION_PARAMS_DEFAULT;
    params.allocate_optional_members = DDS_BOOLEAN_TRUE;
    DDS_InstanceStateDataResponse *response = DDS_InstanceStateDataResponsePluginSupport_create_data_w_params(&params);
    if (response == nullptr) {
        return nullptr;
    }
    response->writer_guid = body.writer_guid;
    response->reader_guid = request->instance_id;
    response->reader_group_oid = body.reader_group_oid;
    response->complete_snapshot = DDS_BOOLEAN_TRUE;
    UpdateList lists[3];  // alive, disposed, unregistered
    bool ok = true;
    try {
        for (const PRESInstanceStateEntry &e : entries) {
            lists[e.state == PRES_PS_CHANGE_DISPOSE ? 1 : e.state == PRES_PS_CHANGE_UNREGISTER ? 2 : 0].add(e);
        }
    } catch (const std::bad_alloc &) {
        ok = false;
    }
    ok = ok && lists[0].copyTo(response->alive_instances) && lists[1].copyTo(response->disposed_instances) &&
         lists[2].copyTo(response->unregistered_instances);
    if (!ok) {
        DDS_InstanceStateDataResponsePluginSupport_destroy_data(response);
        return nullptr;
    }
    return response;
}

// Answers written by a listener of the service-request reader wait until the
// reader is left: the response's readers are taken from in their own
// listeners, which the worker may not enter while it is inside the reader.
thread_local int t_deferring = 0;
struct Outgoing {
    DDS_DomainParticipant *sender;
    MIGRtpsGuid reader;
    std::vector<unsigned char> cdr;
    DDS_GUID_t writer;  // the writer answered about
};
thread_local std::vector<Outgoing> t_outbox;

// To the participants of this process over the domain's bus, and to the
// asking reader's participant when it lives in another process.
bool send(Outgoing &&out, REDAWorker *worker) {
    if (t_deferring > 0) {
        try {
            t_outbox.push_back(std::move(out));
            return true;
        } catch (const std::bad_alloc &) {
            return false;
        }
    }
    // Sent by the response writer of the answered writer's publisher, which
    // the asking subscriber files the answer under; without one, by the
    // writer answered about. Looked up here, out of any reader's listener:
    // it takes the participant's lock.
    DDS_GUID_t sentBy = out.writer;
    (void)DDS_Publisher_responseWriterOfI(out.sender, out.writer, &sentBy);
    MIGRtpsGuid responder{};
    OVXOsapiGuid_fromOctets(sentBy.value, &responder);
    const auto length = static_cast<std::uint32_t>(out.cdr.size());
    PRESServiceRequestWire_sendInstanceStateResponse(DDS_ParticipantHead_of(out.sender)->ps_service, out.reader,
                                                     out.cdr.data(), length);
    return PRESParticipant_writeBuiltinChannelSample(DDS_ParticipantHead_of(out.sender)->core,
                                                     DDS_INSTANCE_STATE_TOPIC_NAME, out.cdr.data(), length, nullptr,
                                                     worker, &responder);
}

}  // namespace

DDS_InstanceStateServiceDeferral::DDS_InstanceStateServiceDeferral(REDAWorker *worker) : worker_(worker) {
    ++t_deferring;
}

DDS_InstanceStateServiceDeferral::~DDS_InstanceStateServiceDeferral() {
    if (--t_deferring > 0) {
        return;
    }
    auto outbox = std::move(t_outbox);
    t_outbox.clear();
    for (Outgoing &out : outbox) {
        if (!send(std::move(out), worker_)) {
            DDS_ChannelLog_exception(kMethod, OVX_LOG_ANY_FAILURE_s, "send instance state response");
        }
    }
}

void DDS_InstanceStateService_answerI(DDS_DomainParticipant *receiver, const DDS_ServiceRequest *request,
                                      REDAWorker *worker) {
    DDS_InstanceStateRequestData body{};
    if (!DDS_InstanceStateRequestData_initialize(&body)) {
        return;
    }
    const DDS_Octet *bytes = DDS_OctetSeq_get_contiguous_bufferI(&request->request_body);
    if (bytes == nullptr || !DDS_InstanceStateRequestDataPlugin_deserialize_from_cdr_buffer(
                                &body, reinterpret_cast<const char *>(bytes),
                                static_cast<DDS_UnsignedLong>(DDS_OctetSeq_get_length(&request->request_body)))) {
        DDS_ChannelLog_exception(kMethod, OVX_LOG_ANY_FAILURE_s, "read instance state request");
        DDS_InstanceStateRequestData_finalize(&body);
        return;
    }
    DDS_InstanceStateDataResponse *response = responseOf(receiver, request, body);
    DDS_InstanceStateRequestData_finalize(&body);
    if (response == nullptr) {
        return;  // not a writer of this participant
    }
    DDS_UnsignedLong size = 0;
    Outgoing out{receiver, {}, {}, response->writer_guid};
    OVXOsapiGuid_fromOctets(response->reader_guid.value, &out.reader);
    bool ok = DDS_InstanceStateDataResponsePlugin_serialize_to_cdr_buffer(nullptr, &size, response);
    if (ok) {
        try {
            out.cdr.resize(size);
        } catch (const std::bad_alloc &) {
            ok = false;
        }
    }
    ok = ok &&
         DDS_InstanceStateDataResponsePlugin_serialize_to_cdr_buffer(reinterpret_cast<char *>(out.cdr.data()), &size,
                                                                     response) &&
         send(std::move(out), worker);
    if (!ok) {
        DDS_ChannelLog_exception(kMethod, OVX_LOG_ANY_FAILURE_s, "send instance state response");
    }
    DDS_InstanceStateDataResponsePluginSupport_destroy_data(response);
}

void DDS_InstanceStateService_onResponseI(DDS_DomainParticipant *receiver, const DDS_GUID_t *responder,
                                          const unsigned char *cdr, std::uint32_t length, REDAWorker *worker) {
    DDS_TypeAllocationParams_t params = DDS_TYPE_ALLOCATION_PARAMS_DEFAULT;
    DDS_InstanceStateDataResponse *response = DDS_InstanceStateDataResponsePluginSupport_create_data_w_params(&params);
    if (response == nullptr || !DDS_InstanceStateDataResponsePlugin_deserialize_from_cdr_buffer(
                                   response, reinterpret_cast<const char *>(cdr), length)) {
        DDS_ChannelLog_exception("DDS_InstanceStateService_onResponse", OVX_LOG_ANY_FAILURE_s,
                                 "read instance state response");
        DDS_InstanceStateDataResponsePluginSupport_destroy_data(response);
        return;
    }
    // A response is for the participant of the reader that asked.
    DDS_Octet own[16];
    OVXOsapiGuid_toOctets(&DDS_ParticipantHead_of(receiver)->guid, own);
    if (std::memcmp(response->reader_guid.value, own, 12) != 0) {
        DDS_InstanceStateDataResponsePluginSupport_destroy_data(response);
        return;
    }
    if (!DDS_InstanceStateEndpoints_fileResponseI(receiver, response->reader_group_oid, responder, response, worker)) {
        DDS_ChannelLog_exception("DDS_InstanceStateService_onResponse", OVX_LOG_ANY_FAILURE_s,
                                 "file instance state response");
    }
    DDS_InstanceStateDataResponsePluginSupport_destroy_data(response);
}
