// The domain reaches the builtin channels and the builtin subscriber only
// through the builtin service they register: a lost registration would
// leave every participant without channels, silently.
#include <gtest/gtest.h>

#include "src/builtinchannel/BuiltinChannels.h"
#include "src/builtinchannel/BuiltinSubscriber.h"
#include "src/builtinchannel/InstanceStateEndpoints.h"
#include "src/domain/BuiltinService.h"

namespace {

TEST(BuiltinService, TheChannelsAnswerTheDomain) {
    const DDS_BuiltinService *s = DDS_BuiltinService_getI();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->enableChannels, &DDS_Builtin_enableChannelsI);
    EXPECT_EQ(s->createChannelEndpoints, &DDS_Builtin_createChannelEndpointsI);
    EXPECT_EQ(s->disableChannels, &DDS_Builtin_disableChannelsI);
    EXPECT_EQ(s->lookupDiscoveryReader, &DDS_Builtin_lookup_discovery_datareaderI);
    EXPECT_EQ(s->unbindReader, &DDS_Builtin_unbind_datareaderI);
    EXPECT_EQ(s->endUnbind, &DDS_Builtin_end_unbindI);
    EXPECT_EQ(s->deleteBuiltinEntities, &DDS_DomainParticipant_delete_builtin_entitiesI);
    EXPECT_EQ(s->releaseState, &DDS_DomainParticipant_release_builtin_stateI);
    EXPECT_EQ(s->groupCount, &DDS_DomainParticipant_get_builtin_group_countI);
    EXPECT_EQ(s->assertInstanceStateWriter, &DDS_Publisher_assertInstanceStateWriter);
    EXPECT_EQ(s->assertInstanceStateReader, &DDS_Subscriber_assertInstanceStateReader);
}

// Without a registered service the domain still gets a whole table: the
// answers of a participant that has no channels and no builtin entities.
TEST(BuiltinService, WithoutOneTheDomainSeesNoChannels) {
    const DDS_BuiltinService *registered = DDS_BuiltinService_getI();
    DDS_BuiltinService_registerI(nullptr);
    const DDS_BuiltinService *s = DDS_BuiltinService_getI();
    DDS_BuiltinService_registerI(registered);
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s, registered);
    EXPECT_TRUE(s->enableChannels(nullptr));
    s->createChannelEndpoints(nullptr);
    s->disableChannels(nullptr);
    EXPECT_EQ(s->lookupDiscoveryReader(nullptr, "DCPSParticipant"), nullptr);
    EXPECT_EQ(s->unbindReader(nullptr), nullptr);
    s->endUnbind(nullptr, true);
    s->releaseState(nullptr);
    EXPECT_EQ(s->groupCount(nullptr, true), 0);
    EXPECT_EQ(s->groupCount(nullptr, false), 0);
    // Recovering instance states needs the channel: refused, not faked.
    EXPECT_FALSE(s->assertInstanceStateWriter(nullptr, false, nullptr));
    EXPECT_FALSE(s->assertInstanceStateReader(nullptr, false, nullptr));
    EXPECT_EQ(DDS_BuiltinService_getI(), registered);
}

}  // namespace
