// What most tests need around the entities they check: the factory or a
// group creating its children disabled, and bounded waits for what other
// threads (or processes) do.
#pragma once

#include <chrono>
#include <functional>

#include <gtest/gtest.h>

#include "dds_c/dds_c.h"

namespace ddstest {

// The process-wide factory with entity_factory.autoenable_created_entities
// off for this object's life; the previous factory QoS comes back in the
// destructor, so one test's setting never leaks into the next. Keep it in a
// scope that ends before the factory instance is finalized.
class FactoryAutoenableOff {
public:
    FactoryAutoenableOff();
    ~FactoryAutoenableOff();
    FactoryAutoenableOff(const FactoryAutoenableOff &) = delete;
    FactoryAutoenableOff &operator=(const FactoryAutoenableOff &) = delete;

    DDS_DomainParticipantFactory *factory() const { return factory_; }

private:
    DDS_DomainParticipantFactory *factory_;
    DDS_DomainParticipantFactoryQos previous_;
};

// A QoS of kind Q (DDS_DomainParticipantQos, DDS_PublisherQos,
// DDS_SubscriberQos) with autoenable off: the default QoS with that one field
// changed. The caller finalizes it.
template <typename Q>
Q qosWithoutAutoenable();

// Turns autoenable on or off in the QoS an existing participant, publisher or
// subscriber has, keeping the rest of it.
template <typename E>
DDS_ReturnCode_t setAutoenable(E *entity, bool on);

// Polls done every 2 ms until it answers true (true) or the deadline passes
// (false). The deadline only bounds a failure: a passing wait returns as soon
// as done holds.
bool waitFor(const std::function<bool()> &done, std::chrono::milliseconds deadline = std::chrono::seconds(20));

// An absence that no sleep can prove: fence() causes an event that must come
// after the one that must not, and once fenceSeen() holds (within the
// deadline) absent() is evaluated. Fails naming which of the two did not hold.
::testing::AssertionResult absentBefore(const std::function<void()> &fence, const std::function<bool()> &fenceSeen,
                                        const std::function<bool()> &absent,
                                        std::chrono::milliseconds deadline = std::chrono::seconds(20));

}  // namespace ddstest
