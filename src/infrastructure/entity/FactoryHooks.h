// The factory's entity hooks around creating, deleting and re-listening
// publishers, subscribers, topics, writers and readers: one course for
// every kind, told apart only by a small table of slots and value types.
//
// Hooks are application code. They run with no lock of this library held
// by these helpers, so a hook may call back into the library; whatever the
// caller holds around them is the caller's business (and the callback
// guard's).
#pragma once

#include "dds_c/dds_c_domain.h"
#include "dds_c/dds_c_publication.h"
#include "dds_c/dds_c_subscription.h"
#include "dds_c/dds_c_topic.h"
#include "src/infrastructure/entity/ParticipantHead.h"
#include "src/runtime/EntityMonitoringHooks.h"

namespace ddshooks {

// The slots and value types of one entity kind.
#define DDS_FACTORY_HOOK_KIND(NAME, KIND, QOS, LISTENER, MONITORING)                                           \
    struct NAME {                                                                                              \
        static constexpr unsigned monitoringCreated = MONITORING;                                              \
        using Qos = QOS;                                                                                       \
        using Listener = LISTENER;                                                                             \
        static constexpr auto beforeCreate = &DDS_FactoryEntityListener::on_before_##KIND##_created;           \
        static constexpr auto afterCreate = &DDS_FactoryEntityListener::on_after_##KIND##_created;             \
        static constexpr auto beforeDelete = &DDS_FactoryEntityListener::on_before_##KIND##_deleted;           \
        static constexpr auto afterDelete = &DDS_FactoryEntityListener::on_after_##KIND##_deleted;             \
        static constexpr auto beforeSetListener = &DDS_FactoryEntityListener::on_before_##KIND##_set_listener; \
        static constexpr auto afterSetListener = &DDS_FactoryEntityListener::on_after_##KIND##_set_listener;   \
        static DDS_ReturnCode_t initialize(Qos *q) { return QOS##_initialize(q); }                             \
        static DDS_ReturnCode_t copy(Qos *out, const Qos *in) { return QOS##_copy(out, in); }                  \
        static DDS_ReturnCode_t finalize(Qos *q) { return QOS##_finalize(q); }                                 \
    };

DDS_FACTORY_HOOK_KIND(PublisherKind, Publisher, DDS_PublisherQos, DDS_PublisherListener,
                      DDS_MONITORING_SLOT_PUBLISHER_CREATE)
// A subscriber reports its creation itself (DDS_Subscriber_createI).
DDS_FACTORY_HOOK_KIND(SubscriberKind, Subscriber, DDS_SubscriberQos, DDS_SubscriberListener, DDS_MONITORING_SLOT_COUNT)
DDS_FACTORY_HOOK_KIND(TopicKind, Topic, DDS_TopicQos, DDS_TopicListener, DDS_MONITORING_SLOT_TOPIC_CREATE)
DDS_FACTORY_HOOK_KIND(WriterKind, DataWriter, DDS_DataWriterQos, DDS_DataWriterListener,
                      DDS_MONITORING_SLOT_WRITER_CREATE)
DDS_FACTORY_HOOK_KIND(ReaderKind, DataReader, DDS_DataReaderQos, DDS_DataReaderListener,
                      DDS_MONITORING_SLOT_READER_CREATE)

#undef DDS_FACTORY_HOOK_KIND

// A copy of the hooks as they stand: one operation runs with one set even
// when the application replaces them meanwhile.
inline DDS_FactoryEntityListener hooksOf(DDS_DomainParticipant *participant) {
    return DDS_ParticipantHead_of(participant)->ops->entityHooks(participant);
}

// Creation between the before- and after-create hooks. The before-hook
// works on copies of the QoS, the listener (blank when none was given) and
// the mask, and those are what create(qos, listener, mask) gets; a veto it
// writes means no entity. The after-hook learns every outcome once a
// before-hook ran, and the plain outcome (cookie NULL) otherwise. lead are
// the before-hook's arguments ahead of the QoS (parent, topic...).
template <typename Kind, typename Create, typename... Lead>
auto createWithHooks(const DDS_FactoryEntityListener &hooks, const typename Kind::Qos *qos,
                     const typename Kind::Listener *listener, DDS_StatusMask mask, const typename Kind::Listener &blank,
                     Create create, Lead... lead) -> decltype(create(qos, listener, mask)) {
    const auto before = hooks.*Kind::beforeCreate;
    const auto after = hooks.*Kind::afterCreate;
    decltype(create(qos, listener, mask)) entity = nullptr;
    DDS_ReturnCode_t veto = DDS_RETCODE_OK;
    void *cookie = nullptr;
    if (before == nullptr) {
        entity = create(qos, listener, mask);
    } else {
        typename Kind::Listener listenerCopy = listener != nullptr ? *listener : blank;
        typename Kind::Qos qosCopy;
        Kind::initialize(&qosCopy);
        // A QoS that cannot be copied never reaches the hooks.
        if (Kind::copy(&qosCopy, qos) != DDS_RETCODE_OK) {
            Kind::finalize(&qosCopy);
            return nullptr;
        }
        cookie = before(lead..., &qosCopy, &listenerCopy, &mask, &veto, hooks.listener_data);
        if (veto == DDS_RETCODE_OK) {
            entity = create(&qosCopy, &listenerCopy, mask);
        }
        Kind::finalize(&qosCopy);
    }
    if (entity != nullptr) {
        DDS_Monitoring_onEntityEventI(&entity->_entity, Kind::monitoringCreated);
    }
    if (after != nullptr) {
        after(entity != nullptr ? &entity->_entity : nullptr, veto, cookie, hooks.listener_data);
    }
    return entity;
}

// Deletion between the before- and after-delete hooks: a code the
// before-hook writes vetoes and is the result; the after-hook gets the
// result. After a deletion entity names no object any more: the hook may
// compare it, not follow it.
template <typename Kind, typename Delete>
DDS_ReturnCode_t deleteWithHooks(const DDS_FactoryEntityListener &hooks, DDS_Entity *parent, DDS_Entity *entity,
                                 Delete destroy) {
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    void *cookie = nullptr;
    if (const auto before = hooks.*Kind::beforeDelete; before != nullptr) {
        cookie = before(parent, entity, &result, hooks.listener_data);
    }
    if (result == DDS_RETCODE_OK) {
        result = destroy();
    }
    if (const auto after = hooks.*Kind::afterDelete; after != nullptr) {
        after(parent, entity, result, cookie, hooks.listener_data);
    }
    return result;
}

// set_listener between the before- and after-set-listener hooks. The
// before-hook works on a copy of the listener (blank when none was given)
// and of the mask, which install(listener, mask) then gets; with no hook
// install gets the caller's own (NULL stays NULL). A code the hook writes
// vetoes and is the result.
template <typename Kind, typename Install>
DDS_ReturnCode_t setListenerWithHooks(const DDS_FactoryEntityListener &hooks, DDS_Entity *entity,
                                      const typename Kind::Listener *listener, DDS_StatusMask mask, Install install) {
    typename Kind::Listener copy = listener != nullptr ? *listener : typename Kind::Listener{};
    const typename Kind::Listener *chosen = listener;
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    void *cookie = nullptr;
    if (const auto before = hooks.*Kind::beforeSetListener; before != nullptr) {
        cookie = before(entity, &copy, &mask, &result, hooks.listener_data);
        chosen = &copy;
    }
    if (result == DDS_RETCODE_OK) {
        result = install(chosen, mask);
    }
    if (const auto after = hooks.*Kind::afterSetListener; after != nullptr) {
        after(entity, result, cookie, hooks.listener_data);
    }
    return result;
}

}  // namespace ddshooks
