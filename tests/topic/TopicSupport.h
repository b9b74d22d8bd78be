// A participant fixture for topic tests, with two small type plug-ins of its
// own: an unkeyed one and a keyed one.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/pres/topic/TypePlugin.h"
#include "dds_c/dds_c_domain_qos.h"
#include "dds_c/dds_c_topic.h"

namespace topictest {

inline int noKey() { return PRES_TYPEPLUGIN_NO_KEY; }
inline int userKey() { return PRES_TYPEPLUGIN_USER_KEY; }

// Everything but the two slots set here stays null, so a test that needs another one, such as
// typeCode, fills it in on its own copy.
inline PRESTypePlugin plugin(bool keyed) {
    PRESTypePlugin p;
    std::memset(&p, 0, sizeof(p));
    p.getKeyKind = keyed ? userKey : noKey;
    p.endpointTypeName = keyed ? "KeyedTestType" : "TestType";
    return p;
}

// A domain of its own, away from the other test programs.
constexpr DDS_DomainId_t kDomain = 83;

class TopicFixture : public ::testing::Test {
protected:
    void SetUp() override {
        factory_ = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(factory_, nullptr);
        participant_ = make();
        ASSERT_NE(participant_, nullptr);
        // This struct ends with SetUp, yet the type stays registered for the whole test.
        const PRESTypePlugin unkeyed = plugin(false);
        ASSERT_EQ(DDS_DomainParticipant_register_type(participant_, "TestType", &unkeyed, nullptr), DDS_RETCODE_OK);
    }
    void TearDown() override {
        // Contained entities go first because a participant that still has topics refuses
        // deletion. The factory is finalized last, once no recorded participant is left.
        for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
            EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(*it), DDS_RETCODE_OK);
            EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, *it), DDS_RETCODE_OK);
        }
        made_.clear();
        EXPECT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK);
    }
    // Each participant made here is recorded for TearDown, so a test that deletes one itself must
    // also take it out of made_. A failed creation returns null and records nothing.
    DDS_DomainParticipant *make(DDS_DomainId_t domain = kDomain) {
        DDS_DomainParticipant *p =
            DDS_DomainParticipantFactory_create_participant(factory_, domain, &DDS_PARTICIPANT_QOS_DEFAULT, nullptr, 0);
        if (p != nullptr) {
            made_.push_back(p);
        }
        return p;
    }
    // A null p means participant_, the only one on which SetUp registers TestType. For another
    // participant the test has to register the type first.
    DDS_Topic *topic(const char *name, const char *type = "TestType", DDS_DomainParticipant *p = nullptr) {
        return DDS_DomainParticipant_create_topic(p != nullptr ? p : participant_, name, type, &DDS_TOPIC_QOS_DEFAULT,
                                                  nullptr, 0);
    }

    DDS_DomainParticipantFactory *factory_ = nullptr;
    DDS_DomainParticipant *participant_ = nullptr;
    std::vector<DDS_DomainParticipant *> made_;
};

}  // namespace topictest
