// The services above the domain hook into it by registering themselves from
// their own objects: a lost registration would silently switch a service
// off, so the registered set and its order are pinned here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OneParticipantFixture.h"
#include "src/domain/participant/DomainParticipantImpl.h"
#include "src/domain/DomainService.h"
#include "src/domain/ParticipantAccess.h"

namespace {

TEST(DomainService, EveryServiceIsRegistered) {
    int count = 0;
    const DDS_DomainService *const *services = DDS_DomainService_allI(&count);
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        names.emplace_back(services[i]->name);
        if (i > 0) {
            EXPECT_LE(services[i - 1]->rank, services[i]->rank);
        }
    }
    // Monitoring hears of an enable before the network capture starts.
    EXPECT_EQ(names, (std::vector<std::string>{"monitoring", "network capture"}));
}

using DomainServiceParticipant = OneParticipantFixture<62>;

// The monitoring state is the service's own, made with the participant
// whether or not a monitoring library is configured.
TEST_F(DomainServiceParticipant, ParticipantHoldsTheStateItsServiceMade) {
    EXPECT_NE(participant_->monitoring, nullptr);
    EXPECT_EQ(DDS_DomainParticipant_monitoringI(participant_), participant_->monitoring);
}

}  // namespace
