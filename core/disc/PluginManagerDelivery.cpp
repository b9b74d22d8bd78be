// What discovery tells: the wire, the outside plug-ins and the builtin
// topics, in order, from the manager's queue.
#include "core/disc/PluginManagerImpl.h"

using namespace discpluginmanager;

namespace discpluginmanager {

// The manager argument is unnamed because the answer does not depend on it: publish passes this
// same announcer and detector mask into each announcement it builds.
DDS_UnsignedLong builtinEndpointsOf(const DISCPluginManager *) {
    return DISC_BUILTIN_ENDPOINT_PARTICIPANT_ANNOUNCER | DISC_BUILTIN_ENDPOINT_PARTICIPANT_DETECTOR |
           DISC_BUILTIN_ENDPOINT_PUBLICATION_ANNOUNCER | DISC_BUILTIN_ENDPOINT_PUBLICATION_DETECTOR |
           DISC_BUILTIN_ENDPOINT_SUBSCRIPTION_ANNOUNCER | DISC_BUILTIN_ENDPOINT_SUBSCRIPTION_DETECTOR |
           DISC_BUILTIN_ENDPOINT_PARTICIPANT_MESSAGE_WRITER | DISC_BUILTIN_ENDPOINT_PARTICIPANT_MESSAGE_READER;
}

}  // namespace discpluginmanager

namespace {

bool onDrainEvent(void *data, void *, REDAWorker *worker) {
    auto *self = static_cast<DISCPluginManager *>(data);
    {
        REDALeafLock lock(self->mutex);
        // Must come before the drain. A notification queued while drain runs then sees 0 and posts
        // a new event; cleared afterwards, one queued just after drain found the queue empty would
        // see the old handle, post nothing and stay undelivered.
        self->drainEvent = 0;
    }
    drain(self, worker);
    return false;
}

}  // namespace

namespace discpluginmanager {

void enqueue(DISCPluginManager *self, DISCPluginManager::Notification notification) {
    OVX_ASSERT_HELD(self->mutex);
    try {
        self->pending.push_back(std::move(notification));
    } catch (const std::bad_alloc &) {
        OVXLog_moduleMessage(DISCLog, OVX_LOG_BIT_EXCEPTION, kModule, OVX_LOG_OUT_OF_RESOURCES_TEMPLATE,
                             "discovery notification");
        return;
    }
    // One posted event serves the whole queue: three notifications queued in a row post one event,
    // and its drain delivers all three. After shutdown the entry stays queued but no event is
    // posted for it.
    if (self->drainEvent != 0 || self->shutdown) {
        return;
    }
    const OVXNtpTime now{0, 0};
    if (!OVXEvent_post(self->event, &self->drainEvent, &now, nullptr, onDrainEvent, self, nullptr)) {
        self->drainEvent = 0;  // the database is going: so is the participant
    }
}

}  // namespace discpluginmanager

namespace {

// Reads the builtin array, so the caller must hold self->mutex. The copy lets deliver use the
// readers after the lock is released; a registration changed meanwhile takes effect from the next
// notification.
BuiltinTopics builtinTopicsOf(const DISCPluginManager *self) {
    BuiltinTopics topics;
    std::copy(std::begin(self->builtin), std::end(self->builtin), topics.begin());
    return topics;
}

}  // namespace

namespace discpluginmanager {

void feed(const DISCPluginManager::BuiltinTopic &topic, const MIGRtpsGuid &key, const void *record) {
    if (!topic.registered) {
        return;
    }
    if (record == nullptr) {
        topic.reader.dispose(topic.reader.data, &key);
        return;
    }
    // A sample taken here must end in exactly one of two places: stored in the reader when the
    // transform succeeds, or returned to it when the transform fails. Otherwise it would stay out
    // of the reader for good.
    void *sample = topic.reader.takeSample(topic.reader.data);
    if (sample == nullptr) {
        return;
    }
    if (topic.transform(sample, record, topic.poolRecord)) {
        topic.reader.store(topic.reader.data, sample, &key);
    } else {
        topic.reader.returnSample(topic.reader.data, sample);
    }
}

}  // namespace discpluginmanager

namespace {

// Runs with no lock held, because it enters readers, the wire and plug-in callbacks. ENDPOINT and
// LOST return early, so the tail handles only DISCOVERED and CHANGED, which must carry an
// announcement.
void deliver(DISCPluginManager *self, const DISCPluginManager::Notification &n, const BuiltinTopics &topics,
             REDAWorker *worker) {
    using Kind = DISCPluginManager::NotificationKind;
    const DISCPluginManager::BuiltinTopic &participants = topics[DISC_BUILTIN_TOPIC_PARTICIPANT];
    if (n.kind == Kind::ENDPOINT) {
        // Set by loseEndpointsOf for endpoints asserted by hand. The service is entered here and
        // not there, since that function runs under self->mutex.
        if (n.handService != nullptr && n.endpoint == nullptr) {
            std::uint32_t reason = 0;
            PRESPsService_removeRemoteEndpoint(n.handService, &reason, &n.guid, worker);
        }
        // A writer is filed under publications, a reader under subscriptions. For an endpoint that
        // went, get() yields null and feed disposes the key instead of storing a sample.
        feed(topics[n.isWriter ? DISC_BUILTIN_TOPIC_PUBLICATION : DISC_BUILTIN_TOPIC_SUBSCRIPTION], n.guid,
             n.endpoint.get());
        return;
    }
    if (n.kind == Kind::LOST) {
        if (participants.registered && participants.reader.dispose != nullptr) {
            participants.reader.dispose(participants.reader.data, &n.guid);
        }
        callWire(self, [&](const DISCPluginManagerWire &w) {
            if (w.onRemoteParticipantLost != nullptr) {
                w.onRemoteParticipantLost(w.data, &n.guid, worker);
            }
        });
        callPlugins(self, Audience::ALL, [&](DISCDiscoveryPlugin *p) {
            if (p->listener->onRemoteParticipantGoneCallback != nullptr) {
                // The callback takes a non-const pointer, so each plug-in gets its own copy of the
                // key and cannot alter what the next one sees.
                MIGRtpsGuid key = n.guid;
                p->listener->onRemoteParticipantGoneCallback(p, nullptr, &key, n.reason, &p->param);
            }
        });
        return;
    }
    // The record lives inside the announcement, which n keeps alive until the callbacks below have
    // returned.
    const DISCParticipantRecord *record = &n.announcement->record;
    feed(participants, record->key, record);
    // A CHANGED participant only refreshes the builtin reader; the plug-ins hear of a participant
    // once, when it is DISCOVERED.
    if (n.kind == Kind::DISCOVERED) {
        callPlugins(self, Audience::ALL, [&](DISCDiscoveryPlugin *p) {
            if (p->listener->onAfterRemoteParticipantEnabledCallback != nullptr) {
                p->listener->onAfterRemoteParticipantEnabledCallback(p, nullptr, record, &p->param, worker);
            }
        });
    }
}

}  // namespace

namespace discpluginmanager {

void drain(DISCPluginManager *self, REDAWorker *worker) {
    std::unique_lock<std::mutex> lock(self->mutex);
    // Leaving is enough: the running drainer looks at the queue again, under the lock, after each
    // delivery, so it picks up whatever was added meanwhile. This also keeps the order, as two
    // threads never deliver at once.
    if (self->draining) {
        return;
    }
    self->draining = true;
    self->drainingThread = OVXOsapiThread_getCurrentThreadId();
    while (!self->pending.empty()) {
        DISCPluginManager::Notification n = std::move(self->pending.front());
        self->pending.pop_front();
        const BuiltinTopics topics = builtinTopicsOf(self);
        lock.unlock();
        deliver(self, n, topics, worker);
        lock.lock();
    }
    // Cleared in the same hold of the mutex that found the queue empty. With a gap between the
    // two, a second drain could return on the flag while its notification was left behind.
    self->draining = false;
    self->drainingThread = 0;
    self->drained.notify_all();
}

void loseEndpointsOf(DISCPluginManager *self, const MIGRtpsGuid &participant) {
    OVX_ASSERT_HELD(self->mutex);
    for (auto it = self->remoteEndpoints.begin(); it != self->remoteEndpoints.end();) {
        if (OVXOsapiGuid_samePrefix(it->first, participant)) {
            // The reason is a filler, as deliver reads it for LOST alone. The GUID and isWriter
            // are copied because the table entry is erased below.
            DISCPluginManager::Notification n{DISCPluginManager::NotificationKind::ENDPOINT,
                                              nullptr,
                                              it->first,
                                              DISC_REMOTE_PARTICIPANT_LOST_UNANNOUNCED,
                                              it->second.isWriter,
                                              nullptr};
            // erase returns 1 only for an endpoint asserted by hand, and it is forgotten at the
            // same time, so its removal from the service is requested once.
            if (self->handEndpoints.erase(it->first) != 0) {
                n.handService = self->handService;
            }
            enqueue(self, std::move(n));
            it = self->remoteEndpoints.erase(it);
        } else {
            ++it;
        }
    }
}

// Changes the table and queues the notification in one hold of the mutex, so the queue has the
// same order as the table's changes. The worker is unused: delivery happens later, with the worker
// of the draining thread.
void onRemoteEndpoint(DISCPluginManager *self, const MIGRtpsGuid &guid, bool isWriter, const EndpointPtr &record,
                      REDAWorker *) {
    {
        REDALeafLock lock(self->mutex);
        if (self->shutdown || self->participant == nullptr) {
            return;
        }
        // An endpoint ignored after it was discovered still goes.
        if (record != nullptr && PRESParticipant_isRemoteEndpointIgnored(self->participant, &guid)) {
            return;
        }
        auto it = self->remoteEndpoints.find(guid);
        if (record == nullptr) {
            // Withdrawing an endpoint that is not in the table queues nothing, so a repeated
            // withdrawal has no effect.
            if (it == self->remoteEndpoints.end()) {
                return;
            }
            self->remoteEndpoints.erase(it);
        } else {
            try {
                // A repeated announcement replaces the stored record and is queued again, which
                // updates the sample in the builtin reader. If the insertion throws, the table is
                // unchanged and nobody is told.
                self->remoteEndpoints[guid] = KnownEndpoint{isWriter, record};
            } catch (const std::bad_alloc &) {
                OVXLog_moduleMessage(DISCLog, OVX_LOG_BIT_EXCEPTION, kModule, OVX_LOG_OUT_OF_RESOURCES_TEMPLATE,
                                     "remote endpoint");
                return;
            }
        }
        enqueue(self, {DISCPluginManager::NotificationKind::ENDPOINT, nullptr, guid,
                       DISC_REMOTE_PARTICIPANT_LOST_UNANNOUNCED, isWriter, record});
    }
}

}  // namespace discpluginmanager
