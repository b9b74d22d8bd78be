// The table of the services registered on the domain and the calls that
// walk it at each moment of a participant's life. Kept apart from the
// participant so that the domain knows the services only through this
// table, never by name.
#include "src/domain/DomainService.h"

namespace {

// Process-wide: services register once, as their libraries load, before
// any participant exists. Constant-initialized, so a service registering
// from another object's static initializer finds it ready whatever the
// order of initialization.
struct Registry {
    const DDS_DomainService *services[kDomainServiceMax];
    int count;
};
constinit Registry g_registry{};

// Calls hook on every service that has it, in rank order, until one answers
// a failure; answers that service (NULL: none failed).
template <typename Hook, typename Call, typename Failed>
const DDS_DomainService *eachUntil(Hook DDS_DomainService::*hook, Call call, Failed failed) {
    for (int i = 0; i < g_registry.count; ++i) {
        const DDS_DomainService *service = g_registry.services[i];
        if (service->*hook != nullptr && failed(call(service->*hook))) {
            return service;
        }
    }
    return nullptr;
}
template <typename Hook, typename Call>
void each(Hook DDS_DomainService::*hook, Call call) {
    for (int i = 0; i < g_registry.count; ++i) {
        if (g_registry.services[i]->*hook != nullptr) {
            call(g_registry.services[i]->*hook);
        }
    }
}
constexpr auto kFalse = [](bool ok) { return !ok; };
constexpr auto kNotOk = [](DDS_ReturnCode_t code) { return code != DDS_RETCODE_OK; };

}  // namespace

bool DDS_DomainService_registerI(const DDS_DomainService *service) {
    if (service == nullptr || g_registry.count == kDomainServiceMax) {
        return false;
    }
    int at = g_registry.count;
    while (at > 0 && g_registry.services[at - 1]->rank > service->rank) {
        g_registry.services[at] = g_registry.services[at - 1];
        --at;
    }
    g_registry.services[at] = service;
    ++g_registry.count;
    return true;
}

const DDS_DomainService *const *DDS_DomainService_allI(int *count) {
    *count = g_registry.count;
    return g_registry.services;
}

const DDS_DomainService *DDS_DomainService_factoryAttachedI(OVXClock *clock, OVXOsapiThreadTssFactory *tssFactory) {
    return eachUntil(
        &DDS_DomainService::factoryAttached, [&](auto hook) { return hook(clock, tssFactory); }, kFalse);
}

const DDS_DomainService *DDS_DomainService_factoryQosChangedI(DDS_DomainParticipantFactory *factory,
                                                              const DDS_MonitoringQosPolicy *policy) {
    return eachUntil(
        &DDS_DomainService::factoryQosChanged, [&](auto hook) { return hook(factory, policy); }, kFalse);
}

void DDS_DomainService_factoryDetachedI(DDS_DomainParticipantFactory *factory) {
    each(&DDS_DomainService::factoryDetached, [&](auto hook) { hook(factory); });
}

DDS_ReturnCode_t DDS_DomainService_participantCreatedI(DDS_DomainParticipantFactory *factory,
                                                       DDS_DomainParticipant *participant,
                                                       const DDS_DomainParticipantQos *qos) {
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    eachUntil(
        &DDS_DomainService::participantCreated, [&](auto hook) { return result = hook(factory, participant, qos); },
        kNotOk);
    return result;
}

bool DDS_DomainService_participantMadeI(DDS_DomainParticipant *participant) {
    return eachUntil(
               &DDS_DomainService::participantMade, [&](auto hook) { return hook(participant); }, kFalse) == nullptr;
}

void DDS_DomainService_participantEnabledI(DDS_DomainParticipant *participant) {
    each(&DDS_DomainService::participantEnabled, [&](auto hook) { hook(participant); });
}

DDS_ReturnCode_t DDS_DomainService_participantShutdownI(DDS_DomainParticipant *participant) {
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    eachUntil(
        &DDS_DomainService::participantShutdown, [&](auto hook) { return result = hook(participant); }, kNotOk);
    return result;
}

void DDS_DomainService_participantReleasedI(DDS_DomainParticipant *participant, DDS_DomainServiceReleased *released) {
    *released = DDS_DomainServiceReleased{};
    if (participant == nullptr) {
        return;
    }
    for (int i = 0; i < g_registry.count; ++i) {
        if (g_registry.services[i]->participantReleased != nullptr) {
            released->kept[i] = g_registry.services[i]->participantReleased(participant);
        }
    }
}

void DDS_DomainService_participantDeletedI(DDS_DomainServiceReleased *released) {
    for (int i = 0; i < g_registry.count; ++i) {
        if (g_registry.services[i]->participantDeleted != nullptr) {
            g_registry.services[i]->participantDeleted(released->kept[i]);
        }
        released->kept[i] = nullptr;
    }
}
