// What arrives on the wire for discovery: the receiver's listeners, the
// remote endpoints the builtin readers deliver, and the work they bring,
// queued under the mutex and applied to the service and the manager once
// it is released.
#include "core/disc/RtpsDiscoveryImpl.h"

#include <algorithm>

#include "core/pres/service/PsService.h"
#include "core/pres/participant/Participant.h"
#include "core/pres/channel/ServiceRequestWire.h"
#include "core/pres/channel/TypeLookupWire.h"

namespace discrtps {

// An announcement of a remote endpoint, or its dispose. Under the mutex:
// queued for after it.
bool detectorDeliver(void *param, void *writerProxy, const MIGRtpsReceivedChange &change) {
    auto *d = static_cast<DISCRtpsDetector *>(param);
    Self *self = d->owner;
    auto *remote = static_cast<Remote *>(writerProxy);
    try {
        if ((change.statusInfo & (MIG_RTPS_STATUS_INFO_DISPOSED | MIG_RTPS_STATUS_INFO_UNREGISTERED)) != 0) {
            // Some peers name the endpoint that goes only by its serialized
            // key; without it, we would keep the endpoint matched until its
            // participant's lease ran out.
            MIGRtpsGuid guid{};
            if (change.hasKeyHash) {
                guid = DISCWireData_guidFromKeyHash(change.keyHash);
            } else {
                const DISCWireDataSource source{remote->vendorId, remote->protocolVersion, self->domainId};
                const DISCWireDataResult decoded =
                    change.payload == nullptr
                        ? DISCWireDataResult{false, 0, "endpoint dispose without its key"}
                        : DISCWireData_decodeKey(change.payload, change.payloadLength, false, source, &guid);
                if (!decoded.ok) {
                    OVXLog_moduleMessage(DISCLog, OVX_LOG_BIT_WARN, kModule, OVX_LOG_ANY_FAILURE_s, decoded.reason);
                    return true;
                }
            }
            // Only the endpoints its own participant announced: a key
            // naming someone else's removes nothing.
            if (remote->endpoints.erase(guid) != 0) {
                self->actions.push_back({Action::REMOVE, d->ofWriters, guid, nullptr, {}});
            }
            return true;
        }
        if (change.payload == nullptr) {
            return true;
        }
        DISCWireEndpointData data;
        const DISCWireDataSource source{remote->vendorId, remote->protocolVersion, self->domainId};
        MIGRtpsGuid key{};
        if (change.hasKeyHash) {
            key = DISCWireData_guidFromKeyHash(change.keyHash);
        }
        const DISCWireDataResult decoded =
            DISCWireData_decodeEndpoint(change.payload, change.payloadLength, d->ofWriters, source,
                                        change.hasKeyHash ? &key : nullptr, nullptr, &data);
        if (!decoded.ok) {
            // Unusable: dropped, the stream goes on.
            OVXLog_moduleMessage(DISCLog, OVX_LOG_BIT_WARN, kModule, OVX_LOG_ANY_FAILURE_s, decoded.reason);
            return true;
        }
        auto record = std::make_shared<PRESPsRemoteEndpointRecord>(std::move(data.record));
        record->isWriter = d->ofWriters;
        if (participantOf(record->guid).hostId != remote->guid.hostId ||
            participantOf(record->guid).appId != remote->guid.appId ||
            participantOf(record->guid).instanceId != remote->guid.instanceId) {
            return true;  // not its own endpoint
        }
        secureWire().onRemoteEndpoint(self->secure, record->guid, data.hasSecurityInfo ? &data.securityInfo : nullptr);
        if (record->vendorId == 0) {
            record->vendorId = remote->vendorId;
        }
        std::vector<OVXNetioLocator> locators = endpointDestinations(self, *record, *remote);
        remote->endpoints.insert(record->guid);
        self->actions.push_back({Action::ASSERT, d->ofWriters, record->guid, std::move(record), std::move(locators)});
    } catch (const std::bad_alloc &) {
        OVXLog_moduleMessage(DISCLog, OVX_LOG_BIT_EXCEPTION, kModule, OVX_LOG_OUT_OF_RESOURCES_TEMPLATE,
                             "remote endpoint");
    }
    return true;
}

// Applies what the engines delivered, with no lock held.
void applyActions(Self *self, std::vector<Action> &actions, REDAWorker *worker) {
    for (Action &a : actions) {
        std::uint32_t reason = 0;
        if (a.kind == Action::PEER) {
            const MIGRtpsGuidPrefix prefix = MIGRtpsGuid_prefix(a.guid);
            try {
                PRESServiceRequestWire_onPeer(self->property.service, prefix, a.vendorEndpoints, a.locators.data(),
                                              a.locators.size());
                PRESTypeLookupWire_onPeer(self->property.service, prefix, a.builtinEndpoints, a.locators.data(),
                                          a.locators.size());
                // Its liveliness endpoints are builtin ones too.
                PRESPsService_setRemoteParticipantLocators(self->property.service, prefix, a.locators.data(),
                                                           static_cast<DDS_Long>(a.locators.size()));
            } catch (const std::bad_alloc &) {
                OVXLog_moduleMessage(DISCLog, OVX_LOG_BIT_EXCEPTION, kModule, OVX_LOG_OUT_OF_RESOURCES_TEMPLATE,
                                     "remote participant");
            }
        } else if (a.kind == Action::MOVE) {
            PRESPsService_moveRemoteEndpoints(self->property.service, MIGRtpsGuid_prefix(a.guid), a.previous,
                                              a.locators, worker);
        } else if (a.kind == Action::ASSERT) {
            if (PRESParticipant_isRemoteEndpointIgnored(self->property.participant, &a.guid)) {
                continue;
            }
            if (self->property.service != nullptr &&
                !PRESPsService_assertRemoteEndpointShared(
                    self->property.service, &reason, a.record, a.locators.empty() ? nullptr : a.locators.data(),
                    static_cast<DDS_Long>(std::min<std::size_t>(a.locators.size(), PRES_LOCATOR_LIST_MAX_LENGTH)),
                    worker)) {
                OVXLog_moduleMessage(DISCLog, OVX_LOG_BIT_WARN, kModule, OVX_LOG_ANY_FAILURE_s,
                                     "assert remote endpoint");
                continue;
            }
            DISCPluginManager_assertWireEndpoint(self->property.manager, &a.guid, a.isWriter, a.record, worker);
        } else {
            if (self->property.service != nullptr) {
                PRESPsService_removeRemoteEndpoint(self->property.service, &reason, &a.guid, worker);
            }
            // Once unmatched: a pair weighed again before would be
            // registered again.
            secureWire().onRemoteEndpointLost(self->secure, a.guid, worker);
            DISCPluginManager_assertWireEndpoint(self->property.manager, &a.guid, a.isWriter, nullptr, worker);
        }
    }
    actions.clear();
}

// Takes the queued actions out (caller holds the mutex).
std::vector<Action> takeActions(Self *self) {
    OVX_ASSERT_HELD(self->mutex);
    std::vector<Action> out;
    out.swap(self->actions);
    return out;
}

void onSpdpSubmessage(void *param, const MIGRtpsReceiveContext *context, const MIGRtpsSubmessage *submessage,
                      const MIGRtpsGuid *) {
    if (submessage->id == MIG_RTPS_DATA) {
        onParticipantData(static_cast<Self *>(param), *context, submessage->u.data, submessage->flags);
    }
}

namespace {

// A submessage for a builtin writer or reader: its sender is heard from on
// endpoint discovery, and the engine takes it (receive, given the time)
// under the mutex; what it delivered is applied once the mutex is released.
template <typename Receive>
void receiveBuiltin(Self *self, const MIGRtpsReceiveContext *context, Receive receive) {
    std::vector<Action> actions;
    {
        std::lock_guard<std::mutex> lock(self->mutex);
        if (self->stopping) {
            return;
        }
        noteHeard(self, context->sourceGuidPrefix);
        receive(OVXOsapi_monotonicNs());
        actions = takeActions(self);
    }
    applyActions(self, actions, workerOf(self));
}

}  // namespace

void onAnnouncerSubmessage(void *param, const MIGRtpsReceiveContext *context, const MIGRtpsSubmessage *submessage,
                           const MIGRtpsGuid *) {
    auto *a = static_cast<DISCRtpsAnnouncer *>(param);
    receiveBuiltin(a->owner, context, [&](MIGRtpsNanoseconds now) {
        MIGRtpsWriterProtocol_receive(a->engine, context->sourceGuidPrefix, *submessage, now);
    });
}

void onDetectorSubmessage(void *param, const MIGRtpsReceiveContext *context, const MIGRtpsSubmessage *submessage,
                          const MIGRtpsGuid *) {
    auto *d = static_cast<DISCRtpsDetector *>(param);
    receiveBuiltin(d->owner, context, [&](MIGRtpsNanoseconds now) {
        MIGRtpsReaderProtocol_receive(d->engine, *context, *submessage, now);
    });
}

bool spdpAcceptsWriter(void *, const MIGRtpsGuid *writer) { return writer->objectId == MIG_RTPS_ENTITYID_SPDP_WRITER; }

bool detectorAcceptsWriter(void *param, const MIGRtpsGuid *writer) {
    return writer->objectId == static_cast<DISCRtpsDetector *>(param)->writerId;
}

// An endpoint ignored after it was discovered is unmatched by the caller,
// at once (one ignored before is never asserted).
void wireRemoteEndpointIgnored(void *data, const MIGRtpsGuid *guid, REDAWorker *worker) {
    auto *self = static_cast<Self *>(data);
    std::vector<Action> actions;
    {
        std::lock_guard<std::mutex> lock(self->mutex);
        auto it = self->remotes.find(participantOf(*guid));
        if (it == self->remotes.end() || it->second->endpoints.erase(*guid) == 0) {
            return;
        }
        try {
            self->actions.push_back({Action::REMOVE, isWriterGuid(*guid), *guid, nullptr, {}});
        } catch (const std::bad_alloc &) {
            OVXLog_moduleMessage(DISCLog, OVX_LOG_BIT_EXCEPTION, kModule, OVX_LOG_OUT_OF_RESOURCES_TEMPLATE,
                                 "ignored endpoint");
        }
        actions = takeActions(self);
    }
    applyActions(self, actions, worker);
}

}  // namespace discrtps
