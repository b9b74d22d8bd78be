// A test that works on one participant of its own domain, deleted with
// everything it contains when the test ends.
#ifndef tests_domain_OneParticipantFixture_h
#define tests_domain_OneParticipantFixture_h

#include <gtest/gtest.h>

#include "dds_c/dds_c.h"

// Gives a derived test a participant with the default QoS and no listener, in the domain chosen by
// the template argument.
template <DDS_DomainId_t Domain>
class OneParticipantFixture : public ::testing::Test {
protected:
    static constexpr DDS_DomainId_t kDomain = Domain;
    void SetUp() override {
        factory_ = DDS_DomainParticipantFactory_get_instance();
        participant_ = DDS_DomainParticipantFactory_create_participant(factory_, kDomain, &DDS_PARTICIPANT_QOS_DEFAULT,
                                                                       nullptr, 0);
        ASSERT_NE(participant_, nullptr);
    }
    void TearDown() override {
        // The order matters: a participant that still holds entities refuses its deletion, and the
        // factory can be finalized only once its participants are gone.
        EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(participant_), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, participant_), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK);
    }
    DDS_DomainParticipantFactory *factory_ = nullptr;
    DDS_DomainParticipant *participant_ = nullptr;
};

#endif
