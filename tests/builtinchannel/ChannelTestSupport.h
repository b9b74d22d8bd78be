// What the channel tests share: a participant with one publisher and one
// subscriber, and taking everything a typed reader holds.
#pragma once

#include <gtest/gtest.h>

#include "dds_c/dds_c_domain.h"
#include "dds_c/dds_c_publication.h"
#include "dds_c/dds_c_subscription.h"
#include "dds_c/dds_c_topic.h"

namespace channeltest {

// The GUID of octets from, from + 1, ... from + 15.
inline DDS_GUID_t guidFrom(unsigned char from) {
    DDS_GUID_t g{};
    for (int i = 0; i < 16; ++i) {
        g.value[i] = static_cast<DDS_Octet>(from + i);
    }
    return g;
}

// A participant of domain 73 with a publisher and a subscriber, all gone
// after the test.
class ParticipantWithGroups : public ::testing::Test {
protected:
    void SetUp() override {
        factory_ = DDS_DomainParticipantFactory_get_instance();
        participant_ =
            DDS_DomainParticipantFactory_create_participant(factory_, 73, &DDS_PARTICIPANT_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(participant_, nullptr);
        publisher_ = DDS_DomainParticipant_create_publisher(participant_, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
        subscriber_ = DDS_DomainParticipant_create_subscriber(participant_, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(publisher_, nullptr);
        ASSERT_NE(subscriber_, nullptr);
    }
    void TearDown() override {
        if (participant_ != nullptr) {
            EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(participant_), DDS_RETCODE_OK);
            EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, participant_), DDS_RETCODE_OK);
        }
        EXPECT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK);
    }

    // A keep-all reader of the subscriber on a new topic of typeName
    // (reliable when asked); NULL on failure.
    DDS_DataReader *keepAllReader(const char *topicName, const char *typeName, bool reliable = false) {
        DDS_Topic *topic =
            DDS_DomainParticipant_create_topic(participant_, topicName, typeName, &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        DDS_DataReaderQos qos;
        DDS_DataReaderQos_initialize(&qos);
        DDS_DataReader *reader = nullptr;
        if (topic != nullptr && DDS_Subscriber_get_default_datareader_qos(subscriber_, &qos) == DDS_RETCODE_OK) {
            qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
            if (reliable) {
                qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
            }
            reader =
                DDS_Subscriber_create_datareader(subscriber_, DDS_Topic_as_topicdescription(topic), &qos, nullptr, 0);
        }
        DDS_DataReaderQos_finalize(&qos);
        return reader;
    }

    DDS_DomainParticipantFactory *factory_ = nullptr;
    DDS_DomainParticipant *participant_ = nullptr;
    DDS_Publisher *publisher_ = nullptr;
    DDS_Subscriber *subscriber_ = nullptr;
};

template <class Seq>
using TakeFunction = DDS_ReturnCode_t (*)(DDS_DataReader *, Seq *, DDS_SampleInfoSeq *, DDS_Long, DDS_SampleStateMask,
                                          DDS_ViewStateMask, DDS_InstanceStateMask);
template <class Seq>
using ReturnLoanFunction = DDS_ReturnCode_t (*)(DDS_DataReader *, Seq *, DDS_SampleInfoSeq *);

// Takes every sample of reader (any state) with the typed reader's take;
// check(samples, infos) sees them on loan, which goes back afterwards. The
// take's result.
template <class Seq, class Check>
DDS_ReturnCode_t takeAll(DDS_DataReader *reader, TakeFunction<Seq> take, ReturnLoanFunction<Seq> returnLoan,
                         Check &&check) {
    Seq samples = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    const DDS_ReturnCode_t rc = take(reader, &samples, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                     DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE);
    if (rc == DDS_RETCODE_OK) {
        check(samples, infos);
        EXPECT_EQ(returnLoan(reader, &samples, &infos), DDS_RETCODE_OK);
    }
    return rc;
}

// The same with a typed reader's functions named by its sample type T.
#define CHANNELTEST_TAKE_ALL(T, reader, check) \
    ::channeltest::takeAll<T##Seq>((reader), &T##DataReader_take, &T##DataReader_return_loan, (check))

}  // namespace channeltest
