// A participant answers whether it is vendor specific from the flag of the
// protocol QoS it was created with.
#include <gtest/gtest.h>

#include "dds_c/dds_c.h"

namespace {

TEST(ParticipantVendorSpecific, AnswersTheFlagItWasCreatedWith) {
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    ASSERT_NE(factory, nullptr);
    for (const bool flag : {true, false}) {
        DDS_DomainParticipantQos qos;
        ASSERT_EQ(DDS_DomainParticipantQos_initialize(&qos), DDS_RETCODE_OK);
        ASSERT_EQ(DDS_DomainParticipantFactory_get_default_participant_qos(factory, &qos), DDS_RETCODE_OK);
        qos.protocol.vendor_specific_entity = flag ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        DDS_DomainParticipant *p = DDS_DomainParticipantFactory_create_participant(factory, 62, &qos, nullptr, 0);
        DDS_DomainParticipantQos_finalize(&qos);
        ASSERT_NE(p, nullptr) << flag;
        DDS_Entity *entity = DDS_DomainParticipant_as_entity(p);
        EXPECT_EQ(DDS_Entity_is_vendor_specific(entity) != DDS_BOOLEAN_FALSE, flag);
        // Vendor specific or not, a participant is the application's.
        EXPECT_TRUE(DDS_Entity_is_user(entity));
        EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, p), DDS_RETCODE_OK);
    }
    EXPECT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK);
}

}  // namespace
