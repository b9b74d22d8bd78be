// The asking side of type lookup: the types remote endpoints name and this
// process lacks, asked of their participants and remembered per
// participant until the replies make the types whole. Apart from the
// answering side (TypeLookupService.cpp), which needs no memory of asks.
#include "src/builtinchannel/TypeLookupResolver.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "core/disc/PluginManager.h"
#include "core/osapi/Guid.h"
#include "core/osapi/MonotonicClock.h"
#include "core/pres/channel/TypeLookupWire.h"
#include "core/pres/match/TypeMatch.h"
#include "core/pres/participant/Participant.h"
#include "src/builtin/ChannelFamily.h"
#include "src/builtinchannel/BuiltinSubscriber.h"
#include "src/domain/ParticipantAccess.h"
#include "dds_c/dds_c_typeobject.h"
#include "src/typeobject/TypeInformation.h"

namespace {

// A type is asked again only after this long without an answer (the
// channel is reliable: a request is lost only with its peer), and
// forgotten after a while longer.
constexpr std::int64_t kAskAgainNs = 2'000'000'000;
constexpr std::int64_t kForgetNs = 60'000'000'000;
// Bound what the announcements of peers can make a participant hold.
constexpr std::size_t kMaxPending = 1024;
constexpr std::size_t kMaxEndpoints = 1024;

// A type asked of a participant, with the endpoints waiting for it.
struct Pending {
    MIGRtpsGuidPrefix peer{};
    DDS_TypeIdentifierWithSizeI type;
    std::vector<DDS_TypeIdentifierWithSizeI> dependencies;
    // The announcement listed fewer dependencies than there are: they are
    // asked for (getTypeDependencies), by the request of this number.
    bool listedAll = true;
    std::int64_t dependenciesRequest = 0;
    std::vector<MIGRtpsGuid> endpoints;
    std::int64_t askedAtNs = 0;
};

// What one participant asked and waits for, a record its builtin state
// holds.
struct Asked {
    std::mutex mutex;
    std::map<std::string, Pending> pending;  // by complete hash; guarded by mutex

    // Asks are asked again when their endpoints are announced again.
    bool mayGo() const { return true; }
};

std::shared_ptr<Asked> askedOf(DDS_DomainParticipant *participant, bool create = false) {
    return DDS_Builtin_channelRecord<Asked>(participant, DDS_BUILTIN_CHANNEL_RECORD_TYPE_LOOKUP, create);
}

std::string keyOf(const DDS_TypeIdentifierWithSizeI &id) {
    return std::string(reinterpret_cast<const char *>(id.hash.data()), id.hash.size());
}

bool known(const DDS_TypeIdentifierWithSizeI &id) {
    std::vector<DDS_Octet> object;
    return DDS_TypeInformation_findObjectI(id.kind, id.hash.data(), &object);
}

// The request of the call (getTypes or getTypeDependencies) for ids,
// serialized; empty when it cannot be made.
std::vector<unsigned char> requestFor(DDS_DomainParticipant *participant, DDS_Long call,
                                      const std::vector<DDS_TypeIdentifierWithSizeI> &ids) {
    std::vector<unsigned char> bytes;
    DDS_XTypes_TypeLookup_Request *request = DDS_XTypes_TypeLookup_RequestPluginSupport_create_data();
    DDS_GUID_t own{};
    OVXOsapiGuid_toOctets(&DDS_ParticipantHead_of(participant)->guid, own.value);
    const auto n = static_cast<DDS_Long>(ids.size());
    DDS_UnsignedLong size = 0;
    DDS_XTypes_TypeIdentifierSeq *typeIds = nullptr;
    if (request != nullptr) {
        typeIds = call == DDS_XTypes_TypeLookup_getTypes_HashId ? &request->data._u.getTypes.type_ids
                                                                : &request->data._u.getTypeDependencies.type_ids;
    }
    if (typeIds != nullptr && DDS_RequestHeader_from_participant_guid(&request->header, &own) &&
        DDS_XTypes_TypeIdentifierSeq_ensure_length(typeIds, n, n)) {
        request->data._d = call;
        for (DDS_Long i = 0; i < n; ++i) {
            DDS_XTypes_TypeIdentifier *id = DDS_XTypes_TypeIdentifierSeq_get_reference(typeIds, i);
            *id = DDS_XTypes_TypeIdentifier{};
            id->_d = ids[static_cast<std::size_t>(i)].kind;
            std::memcpy(id->_u.equivalence_hash, ids[static_cast<std::size_t>(i)].hash.data(), 14);
        }
        if (DDS_XTypes_TypeLookup_RequestPlugin_serialize_to_cdr_buffer(nullptr, &size, request)) {
            try {
                bytes.resize(size);
                if (!DDS_XTypes_TypeLookup_RequestPlugin_serialize_to_cdr_buffer(reinterpret_cast<char *>(bytes.data()),
                                                                                 &size, request)) {
                    bytes.clear();
                }
            } catch (const std::bad_alloc &) {
                bytes.clear();
            }
        }
    }
    DDS_XTypes_TypeLookup_RequestPluginSupport_destroy_data(request);
    return bytes;
}

// Sends the call for ids to the participant of peer: the request's
// number, 0 when it was not sent (a peer without the service).
std::int64_t ask(DDS_DomainParticipant *participant, const MIGRtpsGuidPrefix &peer, DDS_Long call,
                 const std::vector<DDS_TypeIdentifierWithSizeI> &ids) {
    PRESPsService *service = DDS_ParticipantHead_of(participant)->ps_service;
    const std::vector<unsigned char> bytes = requestFor(participant, call, ids);
    if (bytes.empty()) {
        DDS_ChannelLog_exception("DDS_TypeLookup_resolve", OVX_LOG_ANY_FAILURE_s, "ask a peer for a type");
        return 0;
    }
    return PRESTypeLookupWire_sendRequest(service, &peer, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

// The mutex held: the type and what it depends on that is not known yet.
std::vector<DDS_TypeIdentifierWithSizeI> unknownOf(const Pending &p) {
    std::vector<DDS_TypeIdentifierWithSizeI> out;
    if (!known(p.type)) {
        out.push_back(p.type);
    }
    for (const DDS_TypeIdentifierWithSizeI &d : p.dependencies) {
        if (d.kind == DDS_XTypes_EK_COMPLETE && !known(d)) {
            out.push_back(d);
        }
    }
    return out;
}

}  // namespace

void DDS_TypeLookup_resolveI(DDS_DomainParticipant *participant, const MIGRtpsGuid &endpoint,
                             const std::vector<DDS_Octet> &information) {
    PRESPsService *service = participant != nullptr ? DDS_ParticipantHead_of(participant)->ps_service : nullptr;
    DDS_TypeInformationI parsed;
    if (service == nullptr || PRESTypeLookupWire_announcedEndpoints(service) == 0 ||
        !DDS_TypeInformation_parseI(information.data(), information.size(), &parsed) || !parsed.complete.present ||
        parsed.complete.type.kind != DDS_XTypes_EK_COMPLETE) {
        return;
    }
    // Known already: what the sample lacks is left out on purpose (limits).
    if (DDS_TypeObject *object = DDS_TypeInformation_findTypeObjectI(information)) {
        DDS_TypeObject_delete(object);
        return;
    }
    const std::shared_ptr<Asked> asked = askedOf(participant, true);
    if (asked == nullptr) {
        return;
    }
    std::vector<DDS_TypeIdentifierWithSizeI> types;
    bool dependencies = false;
    const MIGRtpsGuidPrefix peer = MIGRtpsGuid_prefix(endpoint);
    try {
        const std::int64_t now = OVXOsapi_monotonicNs();
        std::lock_guard<std::mutex> lock(asked->mutex);
        std::erase_if(asked->pending, [&](const auto &p) { return now - p.second.askedAtNs > kForgetNs; });
        const std::string key = keyOf(parsed.complete.type);
        auto it = asked->pending.find(key);
        if (it == asked->pending.end()) {
            if (asked->pending.size() >= kMaxPending) {
                return;
            }
            it = asked->pending.emplace(key, Pending{}).first;
            it->second.type = parsed.complete.type;
            it->second.peer = peer;
            it->second.dependencies = parsed.complete.dependencies;
            it->second.listedAll =
                parsed.complete.dependentCount >= 0 &&
                static_cast<std::size_t>(parsed.complete.dependentCount) <= parsed.complete.dependencies.size();
            it->second.askedAtNs = now - kAskAgainNs;
        }
        Pending &p = it->second;
        if (p.endpoints.size() < kMaxEndpoints &&
            std::none_of(p.endpoints.begin(), p.endpoints.end(),
                         [&](const MIGRtpsGuid &g) { return OVXOsapiGuid_equals(g, endpoint); })) {
            p.endpoints.push_back(endpoint);
        }
        if (now - p.askedAtNs < kAskAgainNs) {
            return;
        }
        p.askedAtNs = now;
        // The type and what it depends on that is not known yet, in one call.
        types = unknownOf(p);
        dependencies = !p.listedAll;
    } catch (const std::bad_alloc &) {
        return;
    }
    // A peer without the service is not asked: its endpoints stay without
    // their type.
    if (!types.empty()) {
        (void)ask(participant, peer, DDS_XTypes_TypeLookup_getTypes_HashId, types);
    }
    if (dependencies) {
        // Held while asking: the reply, on another thread, finds the
        // request's number in place.
        std::lock_guard<std::mutex> lock(asked->mutex);
        const std::int64_t sn =
            ask(participant, peer, DDS_XTypes_TypeLookup_getDependencies_HashId, {parsed.complete.type});
        for (auto &[key, p] : asked->pending) {
            if (p.type == parsed.complete.type) {
                p.dependenciesRequest = sn;
            }
        }
    }
}

namespace {

// The dependencies a reply to a getTypeDependencies request names complete
// the types that asked for them; those still unknown are asked for.
void onDependencies(DDS_DomainParticipant *participant, const DDS_XTypes_TypeLookup_Reply *reply) {
    const DDS_SequenceNumber_t &number = reply->header.relatedRequestId.sequence_number;
    const std::int64_t sn = static_cast<std::int64_t>(number.high) << 32 | number.low;
    const DDS_XTypes_TypeIdentifierWithSizeSeq *found =
        &reply->_return._u.getTypeDependencies._u.result.dependent_typeids;
    const std::shared_ptr<Asked> asked = askedOf(participant);
    if (asked == nullptr) {
        return;
    }
    std::vector<std::pair<MIGRtpsGuidPrefix, std::vector<DDS_TypeIdentifierWithSizeI>>> asks;
    try {
        std::lock_guard<std::mutex> lock(asked->mutex);
        for (auto &[key, p] : asked->pending) {
            if (p.listedAll || sn == 0 || p.dependenciesRequest != sn) {
                continue;
            }
            for (DDS_Long i = 0; i < DDS_XTypes_TypeIdentifierWithSizeSeq_get_length(found); ++i) {
                const DDS_XTypes_TypeIdentifierWithSize *e =
                    DDS_XTypes_TypeIdentifierWithSizeSeq_get_reference(found, i);
                DDS_TypeIdentifierWithSizeI d;
                d.kind = e->type_id._d;
                std::memcpy(d.hash.data(), e->type_id._u.equivalence_hash, d.hash.size());
                d.serializedSize = e->typeobject_serialized_size;
                if (d.kind == DDS_XTypes_EK_COMPLETE &&
                    std::find(p.dependencies.begin(), p.dependencies.end(), d) == p.dependencies.end()) {
                    p.dependencies.push_back(d);
                }
            }
            p.listedAll = true;
            asks.emplace_back(p.peer, unknownOf(p));
        }
    } catch (const std::bad_alloc &) {
        return;
    }
    for (const auto &[peer, types] : asks) {
        if (!types.empty()) {
            (void)ask(participant, peer, DDS_XTypes_TypeLookup_getTypes_HashId, types);
        }
    }
}

}  // namespace

void DDS_TypeLookup_onReplyI(DDS_DomainParticipant *participant, const DDS_XTypes_TypeLookup_Reply *reply,
                             REDAWorker *worker) {
    if (participant == nullptr || reply == nullptr || reply->header.remoteEx != REMOTE_EX_OK) {
        return;
    }
    if (reply->_return._d == DDS_XTypes_TypeLookup_getDependencies_HashId &&
        reply->_return._u.getTypeDependencies._d == DDS_RETCODE_OK) {
        onDependencies(participant, reply);
    }
    const bool types =
        reply->_return._d == DDS_XTypes_TypeLookup_getTypes_HashId && reply->_return._u.getType._d == DDS_RETCODE_OK;
    // A pair's object is the standard TypeObject less its DHEADER; what does
    // not hash to its identifier is not taken.
    const DDS_XTypes_TypeIdentifierTypeObjectPairSeq *pairs = &reply->_return._u.getType._u.result.types;
    std::vector<DDS_Octet> object;
    for (DDS_Long i = 0; types && i < DDS_XTypes_TypeIdentifierTypeObjectPairSeq_get_length(pairs); ++i) {
        const DDS_XTypes_TypeIdentifierTypeObjectPair *pair =
            DDS_XTypes_TypeIdentifierTypeObjectPairSeq_get_reference(pairs, i);
        const auto length = static_cast<std::uint32_t>(DDS_OctetSeq_get_length(&pair->type_object));
        const auto *body = DDS_OctetSeq_get_contiguous_bufferI(const_cast<DDS_OctetSeq *>(&pair->type_object));
        try {
            object.assign({static_cast<DDS_Octet>(length), static_cast<DDS_Octet>(length >> 8),
                           static_cast<DDS_Octet>(length >> 16), static_cast<DDS_Octet>(length >> 24)});
            object.insert(object.end(), body, body + length);
        } catch (const std::bad_alloc &) {
            return;
        }
        (void)DDS_TypeInformation_learnObjectI(pair->type_identifier._d, pair->type_identifier._u.equivalence_hash,
                                               object.data(), object.size());
    }
    // The endpoints whose types are now whole are shown again.
    std::vector<MIGRtpsGuid> refresh;
    if (const std::shared_ptr<Asked> asked = askedOf(participant)) {
        std::lock_guard<std::mutex> lock(asked->mutex);
        for (auto it = asked->pending.begin(); it != asked->pending.end();) {
            Pending &p = it->second;
            if (!p.listedAll || !known(p.type) ||
                !std::all_of(p.dependencies.begin(), p.dependencies.end(),
                             [](const auto &d) { return d.kind != DDS_XTypes_EK_COMPLETE || known(d); })) {
                ++it;
                continue;
            }
            std::vector<DDS_TypeIdentifierWithSizeI> complete;
            std::copy_if(p.dependencies.begin(), p.dependencies.end(), std::back_inserter(complete),
                         [](const auto &d) { return d.kind == DDS_XTypes_EK_COMPLETE; });
            (void)DDS_TypeInformation_learnDependenciesI(p.type.kind, p.type.hash.data(), complete);
            refresh.insert(refresh.end(), p.endpoints.begin(), p.endpoints.end());
            it = asked->pending.erase(it);
        }
    }
    for (const MIGRtpsGuid &endpoint : refresh) {
        (void)DISCPluginManager_refreshRemoteEndpoint(DDS_ParticipantHead_of(participant)->disc_manager, &endpoint);
        PRESPsService_weighRemoteEndpoint(DDS_ParticipantHead_of(participant)->ps_service, &endpoint, worker);
    }
}

namespace {

// Matching met an endpoint whose type it cannot weigh.
void askForType(PRESPsService *service, const MIGRtpsGuid *endpoint, const DDS_Octet *information,
                std::size_t informationLength) {
    auto *participant =
        static_cast<DDS_DomainParticipant *>(PRESParticipant_getUserObject(PRESPsService_getParticipant(service)));
    if (participant == nullptr || endpoint == nullptr || informationLength == 0) {
        return;
    }
    try {
        DDS_TypeLookup_resolveI(participant, *endpoint,
                                std::vector<DDS_Octet>(information, information + informationLength));
    } catch (const std::bad_alloc &) {
    }
}

}  // namespace

void DDS_TypeLookup_installAskerI() { PRESTypeMatch_setAskFunction(askForType); }
