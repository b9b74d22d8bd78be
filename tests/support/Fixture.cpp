/*
 * Switches the entity_factory policy on the factory and on the entities that carry it, and polls
 * for events with a deadline. The policy changes read the current QoS, alter one field and write
 * it back. Two small trait templates pick the right C functions, so setAutoenable starts from an
 * entity type and qosWithoutAutoenable from a QoS type. The absence check is built on the polling
 * wait: it lets a later event arrive first and only then looks.
 */
#include "support/Fixture.h"

#include <thread>

namespace ddstest {

namespace {

// The QoS is initialized before get_qos fills it and finalized after set_qos has read it; the
// other factory settings pass through unchanged.
void setFactoryAutoenable(DDS_DomainParticipantFactory *factory, DDS_Boolean on) {
    DDS_DomainParticipantFactoryQos qos;
    DDS_DomainParticipantFactoryQos_initialize(&qos);
    DDS_DomainParticipantFactory_get_qos(factory, &qos);
    qos.entity_factory.autoenable_created_entities = on;
    DDS_DomainParticipantFactory_set_qos(factory, &qos);
    DDS_DomainParticipantFactoryQos_finalize(&qos);
}

// The calls that differ between the three kinds of QoS holding the
// entity_factory policy.
template <typename E>
struct GroupOps;

// Ties an entity type to its QoS type and C calls. The primary template is only declared, so
// setAutoenable with another entity type does not compile.
template <>
struct GroupOps<DDS_DomainParticipant> {
    using Qos = DDS_DomainParticipantQos;
    static void initialize(Qos *q) { DDS_DomainParticipantQos_initialize(q); }
    static void finalize(Qos *q) { DDS_DomainParticipantQos_finalize(q); }
    static DDS_ReturnCode_t get(DDS_DomainParticipant *e, Qos *q) { return DDS_DomainParticipant_get_qos(e, q); }
    static DDS_ReturnCode_t set(DDS_DomainParticipant *e, const Qos *q) { return DDS_DomainParticipant_set_qos(e, q); }
};

template <>
struct GroupOps<DDS_Publisher> {
    using Qos = DDS_PublisherQos;
    static void initialize(Qos *q) { DDS_PublisherQos_initialize(q); }
    static void finalize(Qos *q) { DDS_PublisherQos_finalize(q); }
    static DDS_ReturnCode_t get(DDS_Publisher *e, Qos *q) { return DDS_Publisher_get_qos(e, q); }
    static DDS_ReturnCode_t set(DDS_Publisher *e, const Qos *q) { return DDS_Publisher_set_qos(e, q); }
};

template <>
struct GroupOps<DDS_Subscriber> {
    using Qos = DDS_SubscriberQos;
    static void initialize(Qos *q) { DDS_SubscriberQos_initialize(q); }
    static void finalize(Qos *q) { DDS_SubscriberQos_finalize(q); }
    static DDS_ReturnCode_t get(DDS_Subscriber *e, Qos *q) { return DDS_Subscriber_get_qos(e, q); }
    static DDS_ReturnCode_t set(DDS_Subscriber *e, const Qos *q) { return DDS_Subscriber_set_qos(e, q); }
};

// The lookup in the other direction: qosWithoutAutoenable knows only the QoS type, and inheriting
// from GroupOps gives it the matching initialize.
template <typename Q>
struct OpsOfQos;
template <>
struct OpsOfQos<DDS_DomainParticipantQos> : GroupOps<DDS_DomainParticipant> {};
template <>
struct OpsOfQos<DDS_PublisherQos> : GroupOps<DDS_Publisher> {};
template <>
struct OpsOfQos<DDS_SubscriberQos> : GroupOps<DDS_Subscriber> {};

}  // namespace

// previous_ is filled before the setting changes, since the destructor writes it back as it
// stands.
FactoryAutoenableOff::FactoryAutoenableOff() : factory_(DDS_DomainParticipantFactory_get_instance()) {
    DDS_DomainParticipantFactoryQos_initialize(&previous_);
    DDS_DomainParticipantFactory_get_qos(factory_, &previous_);
    setFactoryAutoenable(factory_, DDS_BOOLEAN_FALSE);
}

// The QoS must be set before it is finalized, because finalizing gives up what previous_ holds.
FactoryAutoenableOff::~FactoryAutoenableOff() {
    DDS_DomainParticipantFactory_set_qos(factory_, &previous_);
    DDS_DomainParticipantFactoryQos_finalize(&previous_);
}

template <typename Q>
Q qosWithoutAutoenable() {
    Q qos;
    OpsOfQos<Q>::initialize(&qos);
    qos.entity_factory.autoenable_created_entities = DDS_BOOLEAN_FALSE;
    // Not finalized here: whatever the QoS holds passes to the caller with the returned struct.
    return qos;
}

// The template bodies live in this source file, so other files can link only against the kinds
// instantiated here. A new kind needs a line here as well as its traits.
template DDS_DomainParticipantQos qosWithoutAutoenable<DDS_DomainParticipantQos>();
template DDS_PublisherQos qosWithoutAutoenable<DDS_PublisherQos>();
template DDS_SubscriberQos qosWithoutAutoenable<DDS_SubscriberQos>();

// Returns the code of the first call that fails. When the QoS cannot be read, nothing is written
// to the entity, and the local QoS is finalized on both paths.
template <typename E>
DDS_ReturnCode_t setAutoenable(E *entity, bool on) {
    using Ops = GroupOps<E>;
    typename Ops::Qos qos;
    Ops::initialize(&qos);
    DDS_ReturnCode_t rc = Ops::get(entity, &qos);
    if (rc == DDS_RETCODE_OK) {
        qos.entity_factory.autoenable_created_entities = on ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        rc = Ops::set(entity, &qos);
    }
    Ops::finalize(&qos);
    return rc;
}

template DDS_ReturnCode_t setAutoenable<DDS_DomainParticipant>(DDS_DomainParticipant *, bool);
template DDS_ReturnCode_t setAutoenable<DDS_Publisher>(DDS_Publisher *, bool);
template DDS_ReturnCode_t setAutoenable<DDS_Subscriber>(DDS_Subscriber *, bool);

// done is tested before the clock, so it runs at least once even with a deadline of 0, and once
// more after a sleep that crosses the deadline. The steady clock keeps wall-clock steps out of the
// wait.
bool waitFor(const std::function<bool()> &done, std::chrono::milliseconds deadline) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

::testing::AssertionResult absentBefore(const std::function<void()> &fence, const std::function<bool()> &fenceSeen,
                                        const std::function<bool()> &absent, std::chrono::milliseconds deadline) {
    fence();
    if (!waitFor(fenceSeen, deadline)) {
        return ::testing::AssertionFailure() << "the fence event never came, so the absence proves nothing";
    }
    // Evaluated once, and only after the fence was seen: looking earlier could pass merely because
    // the unwanted event was still on its way.
    if (!absent()) {
        return ::testing::AssertionFailure() << "what must not happen came before the fence event";
    }
    return ::testing::AssertionSuccess();
}

}  // namespace ddstest
