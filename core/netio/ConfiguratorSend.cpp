// The send path: the transport that reaches a destination is chosen under
// the configurator's mutex and then held by a count of its senders, so that
// sends from every writer and receive thread of a participant run side by
// side and uninstalling waits for them.
#include "core/netio/ConfiguratorRecord.h"

#include <cerrno>

#include "core/netio/Capture.h"
#include "core/osapi/Boundary.h"

using namespace ovxnetioconf;

namespace {

// The errors of a send that say the destination cannot be reached from here
// (no route, a route or filter that refuses it, a peer that is gone), as
// opposed to one that may go next time (a full queue, no buffers).
bool meansUnreachable(int error) {
    switch (error) {
        case ENETUNREACH:
        case EHOSTUNREACH:
        case ENETDOWN:
        case EHOSTDOWN:
        case EACCES:
        case EPERM:
        case EADDRNOTAVAIL:
        case ECONNREFUSED:
        case ENOENT:
            return true;
        default:
            return false;
    }
}

// The mutex held: the transport that sends to destination (the first of its
// class whose network holds it), NULL when there is none or its routes
// refuse it.
OVXNetioTransportEntry *senderTo(OVXNetioConfigurator *self, const OVXNetioLocator &destination) {
    OVX_ASSERT_HELD(self->mutex);
    for (const auto &t : self->transports) {
        OVXNetioTransportPlugin *p = t->plugin;
        if (t->classId() == destination.kind && p->send != nullptr &&
            (!t->addressed() ||
             KLUV_Transport_Address_isInNetwork(t->network.data(), p->property.addressBitCount, destination.address))) {
            return OVXNetioTransportEntry::allows(t->sendRoutes, destination.address) ? t.get() : nullptr;
        }
    }
    return nullptr;
}

// The transport that sends to a destination, held by a count of its users
// rather than by the lock: sends on one configurator (from every writer and
// receive thread of the participant) run side by side, and uninstalling
// waits for them.
class SenderHold {
public:
    SenderHold(OVXNetioConfigurator *self, const OVXNetioLocator &destination) : self_(self) {
        std::lock_guard<std::mutex> lock(self->mutex);
        transform = self->sendTransform;
        transformParam = self->sendTransformParam;
        entry = senderTo(self, destination);
        if (entry != nullptr) {
            ++entry->senders;
        }
    }
    ~SenderHold() {
        if (entry == nullptr) {
            return;
        }
        {
            std::lock_guard<std::mutex> lock(self_->mutex);
            OVX_ASSERT(entry->senders > 0);
            --entry->senders;
        }
        self_->sendersDone.notify_all();
    }
    SenderHold(const SenderHold &) = delete;
    SenderHold &operator=(const SenderHold &) = delete;

    OVXNetioTransportEntry *entry = nullptr;
    OVXNetioSendTransform transform = nullptr;
    void *transformParam = nullptr;

private:
    OVXNetioConfigurator *self_;
};

}  // namespace

bool OVXNetioConfigurator_getMessageSizeMaxTo(OVXNetioConfigurator *self, const OVXNetioLocator *destination,
                                              DDS_Long *size, REDAWorker *worker) {
    if (self == nullptr || destination == nullptr || size == nullptr) {
        return false;
    }
    return OVXOsapi_guardedCall("OVXNetioConfigurator_getMessageSizeMaxTo", false, [&] {
        // Asked without the lock: the plug-in may open the destination.
        const SenderHold hold(self, *destination);
        if (hold.entry == nullptr) {
            return false;
        }
        OVXNetioTransportPlugin *p = hold.entry->plugin;
        DDS_Long carried = p->messageSizeMax;
        if (p->getMessageSizeMaxTo != nullptr && hold.transform == nullptr) {
            const DDS_Long answer = p->getMessageSizeMaxTo(p, destination, worker);
            carried = answer > 0 ? answer : carried;
        }
        *size = carried;
        return true;
    });
}

bool OVXNetioConfigurator_send(OVXNetioConfigurator *self, const OVXNetioLocator *destination,
                               const OVXNetioBuffer *buffers, DDS_Long count, REDAWorker *worker) {
    return OVXNetioConfigurator_sendReporting(self, destination, buffers, count, worker) == OVX_NETIO_SEND_SENT;
}

OVXNetioSendOutcome OVXNetioConfigurator_sendReporting(OVXNetioConfigurator *self, const OVXNetioLocator *destination,
                                                       const OVXNetioBuffer *buffers, DDS_Long count,
                                                       REDAWorker *worker) {
    if (self == nullptr || destination == nullptr || (buffers == nullptr && count > 0)) {
        return OVX_NETIO_SEND_FAILED;
    }
    return OVXOsapi_guardedCall("OVXNetioConfigurator_send", OVX_NETIO_SEND_FAILED, [&] {
        const SenderHold hold(self, *destination);
        if (hold.entry == nullptr) {
            return OVX_NETIO_SEND_FAILED;
        }
        OVXNetioTransportEntry *chosen = hold.entry;
        std::vector<DDS_Octet> transformed;
        if (hold.transform != nullptr && !hold.transform(hold.transformParam, buffers, count, &transformed)) {
            return OVX_NETIO_SEND_FAILED;
        }
        const OVXNetioBuffer whole{static_cast<DDS_UnsignedLong>(transformed.size()), transformed.data()};
        if (!transformed.empty()) {
            buffers = &whole;
            count = 1;
        }
        errno = 0;
        if (!chosen->plugin->send(chosen->plugin, destination, buffers, count, worker)) {
            return meansUnreachable(errno) ? OVX_NETIO_SEND_UNREACHABLE : OVX_NETIO_SEND_FAILED;
        }
        OVXNetioCapture_record(self->capture, true, destination, 0, buffers, count);
        return OVX_NETIO_SEND_SENT;
    });
}

void OVXNetioConfigurator_setSendTransform(OVXNetioConfigurator *self, OVXNetioSendTransform fn, void *param) {
    if (self != nullptr) {
        std::lock_guard<std::mutex> lock(self->mutex);
        self->sendTransform = fn;
        self->sendTransformParam = param;
    }
}
