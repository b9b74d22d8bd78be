// The receive ports of a participant: the participant-index search that
// reserves them through the network configurator (real binds, host-wide),
// their release, and their move when the host's interfaces change.
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/log/CommonTemplates.h"
#include "core/osapi/Boundary.h"
#include "src/domain/participant/DomainParticipantImpl.h"

using ddsparticipant::kSubmodule;

namespace {

constexpr const char *kReserve = "DDS_DomainParticipantPresentation_reserve_participant_index_entryports";

}  // namespace

// ---- Entry ports ---------------------------------------------------------------------------------

namespace {

// Asks the participant's facade for one port. The entry is first reset to a null handle and port
// -1, the state releaseOne treats as unreserved, so a handle left from an earlier use is never
// mistaken for a new one.
bool reserveOne(PRESParticipant *participant, PRESEntryPort *port, const char *aliases, const OVXNetioLocator &locator,
                REDAWorker *worker) {
    *port = PRESEntryPort{nullptr, -1};
    PRESEntryPortRequest request{};
    request.locator = locator;
    // A null alias list becomes an empty one. snprintf cuts a list that is too long for the
    // request and always terminates it.
    std::snprintf(request.aliasList, sizeof(request.aliasList), "%s", aliases != nullptr ? aliases : "");
    PRESParticipantFacade *facade = PRESParticipant_getFacade(participant);
    return facade->reserveEntryPort(facade, port, &request, worker);
}

// Gives back one port and resets the entry. Because the reset marks it unreserved, releasing the
// same entry a second time does nothing, which lets the failure paths release without tracking
// what was taken.
void releaseOne(PRESParticipant *participant, PRESEntryPort *port, REDAWorker *worker) {
    if (port->handle != nullptr && port->port != -1) {
        PRESParticipantFacade *facade = PRESParticipant_getFacade(participant);
        facade->releaseEntryPort(facade, port, worker);
    }
    *port = PRESEntryPort{nullptr, -1};
}

// Releases the first count entries and returns how many there were. Entries at or beyond count are
// not looked at, so whoever fills ports must keep count in step.
DDS_Long releaseSet(PRESParticipant *participant, DDS_DomainParticipantEntryPortSet *set, REDAWorker *worker) {
    const DDS_Long count = set->count;
    for (DDS_Long i = 0; i < count; ++i) {
        releaseOne(participant, &set->ports[i], worker);
    }
    set->count = 0;
    return count;
}

// Reserves one port per locator, all or nothing: when one is refused, those already taken are
// released and the set is left empty. An empty list succeeds with a count of 0. The set must hold
// no ports on entry, since its count is overwritten without a release.
bool reserveSet(PRESParticipant *participant, const char *aliases, const PRESLocatorQosPolicy &list,
                DDS_DomainParticipantEntryPortSet *set, REDAWorker *worker) {
    set->count = 0;
    // Locators past kEntryPortSetMax get no port, and the call still succeeds.
    for (DDS_Long i = 0; i < list.count && i < kEntryPortSetMax; ++i) {
        if (!reserveOne(participant, &set->ports[i], aliases, list.locators[i], worker)) {
            releaseSet(participant, set, worker);
            return false;
        }
        // Raised after each success, so releaseSet in the failure branch covers exactly the ports
        // taken so far. If the third locator is refused, count is 2 and entries 0 and 1 are
        // released.
        set->count = i + 1;
    }
    return true;
}

// The real reservation: the network configurator binds the port host-wide.
bool reserveThroughConfigurator(void *data, const PRESEntryPortRequest *request, void **handle, REDAWorker *worker) {
    // The caller's handle is written only once the configurator has accepted the port; on refusal
    // it keeps its earlier value.
    OVXNetioEntryPort *port = nullptr;
    if (!OVXNetioConfigurator_reserveEntryPort(static_cast<OVXNetioConfigurator *>(data), &port, &request->locator,
                                               request->aliasList, worker)) {
        return false;
    }
    *handle = port;
    return true;
}
// Counterpart of reserveThroughConfigurator: the untyped handle is the OVXNetioEntryPort that
// function gave out, so the two casts must stay in agreement.
void releaseThroughConfigurator(void *data, void *handle, REDAWorker *worker) {
    OVXNetioConfigurator_releaseEntryPort(static_cast<OVXNetioConfigurator *>(data),
                                          static_cast<OVXNetioEntryPort *>(handle), worker);
}
bool activeThroughConfigurator(void *data, REDAWorker *worker) {
    // Starts as false, so the answer is "not active" unless the configurator sets it.
    bool stillActive = false;
    OVXNetioConfigurator_checkActiveEntryPorts(static_cast<OVXNetioConfigurator *>(data), &stillActive, 0, worker);
    return stillActive;
}

}  // namespace

// Connects the participant core to the network configurator. The configurator travels as the
// reserver's data pointer and comes back as the first argument of the three callbacks above, which
// cast it to its real type.
void DDS_DomainParticipantPresentation_install_entryport_reserverI(DDS_DomainParticipantPresentation *self) {
    const PRESEntryPortReserver reserver{self->netio_configurator, reserveThroughConfigurator,
                                         releaseThroughConfigurator, activeThroughConfigurator};
    PRESParticipant_setEntryPortReserver(self->participant, &reserver);
    // The receive threads of the entry ports are the receiver pool's (the
    // platform's defaults when the property cannot be read).
    OVXOsapi_guardedCall("DDS_DomainParticipantPresentation_install_entryport_reserverI", [&] {
        // The property lives on the heap only for the length of this lambda; the four thread
        // values are copied into settings before it is freed.
        auto property = std::make_unique<PRESParticipantProperty>();
        if (PRESParticipant_getProperty(self->participant, property.get(), nullptr)) {
            const PRESThreadProperty &thread = property->receiveThreads.thread;
            const OVXNetioReceiveThreadSettings settings{thread.priority, static_cast<int>(thread.mask),
                                                         thread.stack_size, thread.cpu_bitmap};
            OVXNetioConfigurator_setReceiveThreadSettings(self->netio_configurator, &settings);
        }
    });
}

DDS_Boolean DDS_DomainParticipant_set_receive_listenerI(DDS_DomainParticipant *self,
                                                        const OVXNetioReceiveListener *listener) {
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, "DDS_DomainParticipant_set_receive_listenerI", DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    REDAWorker *worker = DDS_DomainParticipant_get_workerI(self);
    return OVXNetioConfigurator_setReceiveListener(self->transports.configurator.netio_configurator, listener, worker)
               ? DDS_BOOLEAN_TRUE
               : DDS_BOOLEAN_FALSE;
}

// Releases the unicast ports of both sets, and the two multicast ports only on request. The
// unicast ports depend on the participant index, while the user multicast port is computed without
// it, so a caller may drop the first and keep the second.
void DDS_DomainParticipantPresentation_release_all_entryportsI(DDS_DomainParticipantPresentation *self,
                                                               bool multicastToo, REDAWorker *worker) {
    // Releases go through the participant's facade, so without a participant there is nothing to
    // call.
    if (self->participant == nullptr) {
        return;
    }
    releaseSet(self->participant, &self->metatraffic_unicast_entryports, worker);
    releaseSet(self->participant, &self->default_unicast_entryports, worker);
    if (multicastToo) {
        releaseOne(self->participant, &self->metatraffic_multicast_entryport, worker);
        releaseOne(self->participant, &self->default_multicast_entryport, worker);
    }
}

// Computes the highest index the automatic search may try, or a negative value when none fits.
// With base 7400, domain gain 250, participant gain 2 and unicast offsets 10 and 11: 250 / 2 - 1 =
// 124, less 11 / 2 = 5, gives 119. Index 119 then uses offsets up to 11 + 238 = 249, still inside
// the domain's 250 ports; index 120 would reach 251, in the next domain's range.
DDS_Long DDS_DomainParticipantPresentation_get_max_participant_indexI(const DDS_RtpsWellKnownPorts_t *ports) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantPresentation_get_max_participant_indexI";
    const DDS_Long base = ports->port_base;
    const DDS_Long dg = ports->domain_id_gain;
    const DDS_Long pg = ports->participant_id_gain;
    // The larger of the two unicast offsets decides how far an index reaches, so it alone sets the
    // limit.
    const DDS_Long u = ports->builtin_unicast_port_offset > ports->user_unicast_port_offset
                           ? ports->builtin_unicast_port_offset
                           : ports->user_unicast_port_offset;
    // A zero divisor yields 0 instead of a crash, as this function does not check the gains
    // itself.
    auto divide = [](DDS_Long a, DDS_Long b) { return b == 0 ? 0 : a / b; };
    if (base >= 65535) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                         "rtps_well_known_ports.port_base must be less than 65535.");
        return -1;
    }
    DDS_Long max = 0;
    // With the participant gain below the domain gain, a domain's participants share one block of
    // ports and the block size is the limit. Otherwise the limit is the end of the port range:
    // base 7400 and gain 250 give 58135 / 250 - 1 = 231.
    if (pg < dg) {
        max = divide(dg, pg) - 1;
    } else {
        max = divide(65535 - base, pg) - 1;
        // Negative only when not even one gain fits above the base: base 65000 and gain 600 give
        // 535 / 600 - 1 = -1.
        if (max < 0) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                             "rtps_well_known_ports.participant_id_gain must be less than (65535 - port_base).");
            return -1;
        }
    }
    // Takes off the indexes whose offset would push them past the block. The result may drop below
    // zero without a log here: domain gain 10, participant gain 2 and offset 11 give 4 - 5 = -1,
    // which the caller reports as no index available.
    if (pg < u) {
        max -= divide(u, pg);
    }
    return max;
}

// Finds an index whose ports can be reserved and stores its locator lists. A negative
// *participantIndex starts a search from 0; any other value is tried alone. RESERVED means the
// index and lists are set, NO_LOCATOR that neither unicast list has an entry, and FAILED covers
// bad settings, refused multicast ports and an exhausted search.
DDS_PortReservation DDS_DomainParticipantPresentation_reserve_participant_index_entryports(
    DDS_DomainParticipantPresentation *self, DDS_Long *participantIndex, REDAWorker *worker) {
    const DDS_RtpsWellKnownPorts_t &ports = self->rtps_well_known_ports;
    const DDS_Long domain = self->domain_id;
    const DDS_UnsignedLong mask = self->rtps_reserved_port_mask;
    PRESParticipant *core = self->participant;
    // Checked before any port is computed: with a participant gain of 0, every index would map to
    // the same ports.
    if (ports.participant_id_gain < 1 || ports.domain_id_gain < 1) {
        DDSLog_exception(kSubmodule, kReserve, OVX_LOG_INCONSISTENT_QOS_TEMPLATE,
                         "Gains of wire_protocol.rtps_well_known_ports should be higher than 0");
        return DDS_PortReservation::FAILED;
    }
    char aliases[PRES_ALIAS_LIST_MAX_LENGTH + 1] = "";
    PRESLocatorQosPolicy multicast{};
    if (DDS_DiscoveryQosPolicy_to_multicast_locators(&self->discovery_qos, &multicast, aliases, &ports, domain,
                                                     self->netio_configurator, worker) != DDS_RETCODE_OK) {
        DDSLog_warn(kSubmodule, kReserve, OVX_LOG_ANY_FAILURE_s, "multicast transport locators");
        return DDS_PortReservation::FAILED;
    }
    // Multicast ports are handled once, ahead of the index loop, because they do not change from
    // one index to the next. With neither multicast bit in the mask, none is reserved.
    if (multicast.count > 0 &&
        (mask & (DDS_RTPS_RESERVED_PORT_BUILTIN_MULTICAST | DDS_RTPS_RESERVED_PORT_USER_MULTICAST)) != 0) {
        // User multicast reuses the discovery addresses and changes only the port. With base 7400,
        // domain gain 250, domain 1 and offset 1, the port is 7400 + 250 + 1 = 7651, the same for
        // all participants of the domain with these settings.
        self->default_multicast_locators = multicast;
        for (DDS_Long i = 0; i < multicast.count && i < 4; ++i) {
            self->default_multicast_locators.locators[i].port = static_cast<DDS_UnsignedLong>(
                ports.port_base + ports.domain_id_gain * domain + ports.user_multicast_port_offset);
        }
        // Only the first locator of the list gets a multicast port, here and for user data below.
        if ((mask & DDS_RTPS_RESERVED_PORT_BUILTIN_MULTICAST) != 0 &&
            !reserveOne(core, &self->metatraffic_multicast_entryport, aliases, multicast.locators[0], worker)) {
            return DDS_PortReservation::FAILED;
        }
        if ((mask & DDS_RTPS_RESERVED_PORT_USER_MULTICAST) != 0 &&
            !reserveOne(core, &self->default_multicast_entryport, aliases, self->default_multicast_locators.locators[0],
                        worker)) {
            // Undoes the metatraffic reservation so that both multicast ports are held or neither
            // is; it does nothing if that port was not reserved.
            releaseOne(core, &self->metatraffic_multicast_entryport, worker);
            return DDS_PortReservation::FAILED;
        }
    }
    self->metatraffic_multicast_locators = multicast;
    const bool automatic = *participantIndex < 0;
    DDS_Long first = *participantIndex;
    DDS_Long last = *participantIndex;
    if (automatic) {
        first = 0;
        // The bound is inclusive: a result of 119 allows 120 candidates, 0 to 119.
        last = DDS_DomainParticipantPresentation_get_max_participant_indexI(&ports);
        if (last < 0) {
            DDSLog_exception(kSubmodule, kReserve, OVX_LOG_ANY_FAILURE_s, "No index available for participant");
            return DDS_PortReservation::FAILED;
        }
    }
    // An automatic search has to take at least one port even with an empty mask, because a
    // successful host-wide bind is what shows that the index is free. A fixed index with no
    // unicast bit in the mask is accepted without binding.
    const bool reserveUnicast =
        automatic || (mask & (DDS_RTPS_RESERVED_PORT_BUILTIN_UNICAST | DDS_RTPS_RESERVED_PORT_USER_UNICAST)) != 0;
    for (DDS_Long i = first; i <= last; ++i) {
        // An index with invalid ports ends the whole search, unlike a port that is merely taken,
        // which moves on to the next index.
        if (!DDS_RtpsWellKnownPorts_isUnicastValid(&ports, domain, i)) {
            DDSLog_exception(kSubmodule, kReserve, OVX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                             "wire_protocol.rtps_well_known_ports");
            return DDS_PortReservation::FAILED;
        }
        // Built anew in each round, since the unicast ports depend on i.
        PRESLocatorQosPolicy metaUnicast{};
        if (DDS_DiscoveryQosPolicy_to_unicast_locators(&self->discovery_qos, &metaUnicast, aliases, &ports,
                                                       self->max_announced_locator_list_size, domain, i,
                                                       self->netio_configurator, worker) != DDS_RETCODE_OK) {
            DDSLog_warn(kSubmodule, kReserve, OVX_LOG_ANY_FAILURE_s, "unicast transport locators");
            return DDS_PortReservation::FAILED;
        }
        if (reserveUnicast && metaUnicast.count > 0) {
            bool reserved = true;
            // Three cases claim the index. With the builtin bit, all metatraffic ports are
            // reserved; with neither unicast bit, a single port stands for the index; with only
            // the user bit, nothing is taken here and the user ports further down make the claim.
            if ((mask & DDS_RTPS_RESERVED_PORT_BUILTIN_UNICAST) != 0) {
                reserved = reserveSet(core, aliases, metaUnicast, &self->metatraffic_unicast_entryports, worker);
            } else if ((mask & DDS_RTPS_RESERVED_PORT_USER_UNICAST) == 0) {
                // Claims the index with one port: the locator of the smallest kind.
                DDS_Long smallest = 0;
                for (DDS_Long k = 1; k < metaUnicast.count; ++k) {
                    // The strict comparison keeps the earliest locator on a tie: kinds 3, 1, 1
                    // select position 1.
                    if (metaUnicast.locators[k].kind < metaUnicast.locators[smallest].kind) {
                        smallest = k;
                    }
                }
                reserved = reserveOne(core, &self->metatraffic_unicast_entryports.ports[0], aliases,
                                      metaUnicast.locators[smallest], worker);
                // The port was put in slot 0 directly, so the count must be set by hand for
                // releaseSet to find it later.
                self->metatraffic_unicast_entryports.count = reserved ? 1 : 0;
            }
            // Nothing of this index is held at this point, as reserveSet has undone its own work.
            // A fixed index has no alternative and leaves the loop for the final error; a search
            // tries the next one.
            if (!reserved) {
                if (!automatic) {
                    break;
                }
                continue;
            }
        }
        PRESLocatorQosPolicy defaultUnicast{};
        if (DDS_TransportUnicastQosPolicy_to_default_locators(
                reinterpret_cast<const DDS_TransportUnicastQosPolicy *>(&self->default_unicast), &defaultUnicast,
                self->max_announced_locator_list_size, domain, i, &ports, "", self->netio_configurator,
                DDS_BOOLEAN_FALSE, worker) != DDS_RETCODE_OK) {
            DDSLog_warn(kSubmodule, kReserve, OVX_LOG_ANY_FAILURE_s, "default unicast transport locators");
            // The metatraffic ports of this index are already held, so each failure from here on
            // must give them back.
            releaseSet(core, &self->metatraffic_unicast_entryports, worker);
            return DDS_PortReservation::FAILED;
        }
        if ((mask & DDS_RTPS_RESERVED_PORT_USER_UNICAST) != 0 && defaultUnicast.count > 0 &&
            !reserveSet(core, "", defaultUnicast, &self->default_unicast_entryports, worker)) {
            // Without this release, the next round would reset the set's count and overwrite its
            // handles, leaving these ports bound with no way to release them.
            releaseSet(core, &self->metatraffic_unicast_entryports, worker);
            DDSLog_warn(kSubmodule, kReserve, OVX_LOG_EMPTY_TEMPLATE, "Trying next port...");
            if (!automatic) {
                break;
            }
            continue;
        }
        // Both lists being empty means no unicast port was taken in this round, so there is
        // nothing to release.
        if (defaultUnicast.count == 0 && metaUnicast.count == 0) {
            return DDS_PortReservation::NO_LOCATOR;
        }
        // True only for an automatic search, where the caller's value was negative; a fixed index
        // equals i and is neither rewritten nor logged.
        if (i != *participantIndex) {
            *participantIndex = i;
            char text[80];
            std::snprintf(text, sizeof(text), "Reserved participant index %d on domain %d\n", static_cast<int>(i),
                          static_cast<int>(self->domain_id));
            DDSLog_message(OVX_LOG_BIT_LOCAL, kSubmodule, kReserve, OVX_LOG_ANY_s, text);
        }
        // The unicast lists are stored only after the ports the mask calls for are held, so
        // rejected indexes leave no trace in them.
        self->default_unicast_locators = defaultUnicast;
        self->metatraffic_unicast_locators = metaUnicast;
        self->participant_index_ports_reserved = 1;
        return DDS_PortReservation::RESERVED;
    }
    // Reached when a fixed index was refused or when every candidate of the search was taken.
    DDSLog_exception(kSubmodule, kReserve, OVX_LOG_ANY_FAILURE_s, "No index available for participant");
    return DDS_PortReservation::FAILED;
}

// ---- Locator updates -------------------------------------------------------------------------

namespace {

// Compares position by position on kind, port and address, so the same locators in another order
// count as a change. Two empty lists are equal.
bool sameLocators(const PRESLocatorQosPolicy &a, const PRESLocatorQosPolicy &b) {
    if (a.count != b.count) {
        return false;
    }
    for (DDS_Long i = 0; i < a.count; ++i) {
        const OVXNetioLocator &x = a.locators[i];
        const OVXNetioLocator &y = b.locators[i];
        if (x.kind != y.kind || x.port != y.port || std::memcmp(x.address, y.address, sizeof(x.address)) != 0) {
            return false;
        }
    }
    return true;
}

// Takes the new list, moving the list's reserved ports to it; a list whose
// ports cannot be reserved keeps the old list and ports. An empty list (the
// interfaces it used are down) keeps the ports it had: they stay this
// participant's, and receive again as soon as an interface comes back,
// when the list moves to it.
void moveLocators(DDS_DomainParticipantPresentation *self, PRESLocatorQosPolicy *current,
                  DDS_DomainParticipantEntryPortSet *ports, bool reserve, const char *aliases,
                  const PRESLocatorQosPolicy &next, const char *name, REDAWorker *worker) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantPresentation_update_participant_locatorsI";
    // An unchanged list returns before any reservation, so the ports in use are not bound again.
    if (sameLocators(*current, next)) {
        return;
    }
    DDSLog_paramString(OVX_LOG_BIT_LOCAL, kSubmodule, METHOD_NAME, "%s locators have changed (%d to %d).\n", name,
                       static_cast<int>(current->count), static_cast<int>(next.count));
    // Without reserve, the list is replaced and the ports are left as they are.
    if (reserve && next.count > 0) {
        // The new ports are gathered in a separate set and the old ones released only after all
        // are reserved, so a refusal leaves the current set intact.
        DDS_DomainParticipantEntryPortSet moved{};
        if (!reserveSet(self->participant, aliases, next, &moved, worker)) {
            DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_SET_FAILURE_s, name);
            // The caller is not told of the refusal; it carries on with the old list, which still
            // matches the ports held.
            return;
        }
        // Must come before the copy, which overwrites the old handles. After the copy, ports owns
        // the new handles, so moved is not released.
        releaseSet(self->participant, ports, worker);
        *ports = moved;
    }
    *current = next;
}

}  // namespace

// Rebuilds the three locator lists for the index already held, moves each one that changed, then
// hands the result to the participant. No new index is searched for. If a list cannot be built, it
// returns false at once, before the participant is given anything; lists moved earlier in the call
// stay moved.
bool DDS_DomainParticipantPresentation_update_participant_locatorsI(DDS_DomainParticipantPresentation *self,
                                                                    DDS_DomainParticipant *participant,
                                                                    DDS_Long participantIndex, REDAWorker *worker) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantPresentation_update_participant_locatorsI";
    (void)participant;
    const DDS_RtpsWellKnownPorts_t &ports = self->rtps_well_known_ports;
    char aliases[PRES_ALIAS_LIST_MAX_LENGTH + 1] = "";
    PRESLocatorQosPolicy defaultUnicast{};
    if (DDS_TransportUnicastQosPolicy_to_default_locators(
            reinterpret_cast<const DDS_TransportUnicastQosPolicy *>(&self->default_unicast), &defaultUnicast,
            self->max_announced_locator_list_size, self->domain_id, participantIndex, &ports, "",
            self->netio_configurator, DDS_BOOLEAN_FALSE, worker) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_SET_FAILURE_s, "default unicast locators");
        return false;
    }
    moveLocators(self, &self->default_unicast_locators, &self->default_unicast_entryports,
                 (self->rtps_reserved_port_mask & DDS_RTPS_RESERVED_PORT_USER_UNICAST) != 0, "", defaultUnicast,
                 "Default unicast", worker);
    PRESLocatorQosPolicy metaUnicast{};
    if (DDS_DiscoveryQosPolicy_to_unicast_locators(
            &self->discovery_qos, &metaUnicast, aliases, &ports, self->max_announced_locator_list_size, self->domain_id,
            participantIndex, self->netio_configurator, worker) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_SET_FAILURE_s, "metatraffic unicast locators");
        return false;
    }
    // When the index was claimed with a single port, the builtin bit is clear, so reserve is false
    // here: the list may change while the claiming port stays held.
    moveLocators(self, &self->metatraffic_unicast_locators, &self->metatraffic_unicast_entryports,
                 (self->rtps_reserved_port_mask & DDS_RTPS_RESERVED_PORT_BUILTIN_UNICAST) != 0, aliases, metaUnicast,
                 "Metatraffic unicast", worker);
    PRESLocatorQosPolicy metaMulticast{};
    if (DDS_DiscoveryQosPolicy_to_multicast_locators(&self->discovery_qos, &metaMulticast, aliases, &ports,
                                                     self->domain_id, self->netio_configurator,
                                                     worker) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_SET_FAILURE_s, "metatraffic multicast locators");
        return false;
    }
    // Only the list is replaced. With reserve false, the port set passed here is never touched,
    // and the multicast ports stay as first reserved.
    moveLocators(self, &self->metatraffic_multicast_locators, &self->metatraffic_unicast_entryports, false, aliases,
                 metaMulticast, "Metatraffic multicast", worker);
    // Passes the stored lists, not the ones just built: where moveLocators had to keep an old
    // list, the participant goes on using locators whose ports it still holds.
    if (!PRESParticipant_setLocators(self->participant, &self->default_unicast_locators,
                                     &self->metatraffic_unicast_locators, &self->metatraffic_multicast_locators,
                                     worker)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_SET_FAILURE_s, "participant locators");
        return false;
    }
    return true;
}
