// The listener events of writers and readers: what sets one apart is its
// core slot and status bit, the listener's callback, and how the DDS status
// handed to the callback is made from the core's record (and released
// after it). The forwarders of each entity kind are written once over these.
#pragma once

#include <type_traits>

#include "core/pres/service/PsService.h"
#include "dds_c/dds_c_infrastructure.h"

template <PRESPsServiceListenerSlot Slot, DDS_StatusMask Bit, auto Callback>
struct DDS_ListenerEventI {
    static constexpr PRESPsServiceListenerSlot slot = Slot;
    static constexpr DDS_StatusMask bit = Bit;
    static constexpr auto callback = Callback;
    // A listener without the callback is logged: its mask asked for it.
    static constexpr bool silentWithoutCallback = false;
    // Most callbacks take the status alone.
    template <typename F, typename Entity, typename Status>
    static void call(F f, void *listenerData, Entity *entity, const Status *status) {
        f(listenerData, entity, status);
    }
};

// A status that Convert makes from the core's CoreStatus by value.
template <PRESPsServiceListenerSlot Slot, DDS_StatusMask Bit, auto Callback, typename CoreStatus, auto Convert>
struct DDS_ConvertedListenerEventI : DDS_ListenerEventI<Slot, Bit, Callback> {
    using Status = std::invoke_result_t<decltype(Convert), const CoreStatus &>;
    static bool make(Status *out, const void *core) {
        *out = Convert(*static_cast<const CoreStatus *>(core));
        return true;
    }
    static void finish(Status *) {}
};

// An incompatible-QoS status: its policy counts are owned by the status
// for the callback's duration.
template <PRESPsServiceListenerSlot Slot, DDS_StatusMask Bit, auto Callback, typename StatusType, typename CoreStatus,
          auto FromCore>
struct DDS_IncompatibleListenerEventI : DDS_ListenerEventI<Slot, Bit, Callback> {
    using Status = StatusType;
    static bool make(Status *out, const void *core) {
        DDS_QosPolicyCountSeq_initialize(&out->policies);
        return FromCore(out, static_cast<const CoreStatus *>(core)) == DDS_RETCODE_OK;
    }
    static void finish(Status *s) { DDS_QosPolicyCountSeq_finalize(&s->policies); }
};
