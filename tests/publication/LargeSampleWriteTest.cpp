// Writes of large samples: once a writer has written a sample of a size,
// the next ones of that size take no memory from the heap, whatever the
// size and whatever sizes came before. A heap block this large is one page
// fault per page to fill, which costs more than the sample's copy.
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <vector>

#include "core/osapi/HeapMonitor.h"
#include "dds_c/dds_c.h"

namespace {

constexpr std::size_t KiB = 1024;
constexpr std::size_t MiB = 1024 * KiB;

// A participant with a reliable KEEP_LAST 10 writer of a type, and no
// reader: what a write costs is its own.
class LargeSampleWriteTest : public ::testing::Test {
protected:
    void SetUp() override {
        participant_ = DDS_DomainParticipantFactory_create_participant(DDS_DomainParticipantFactory_get_instance(), 0,
                                                                       &DDS_PARTICIPANT_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(participant_, nullptr);
        publisher_ = DDS_DomainParticipant_create_publisher(participant_, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(publisher_, nullptr);
    }
    void TearDown() override {
        if (participant_ != nullptr) {
            EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(participant_), DDS_RETCODE_OK);
            EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(DDS_DomainParticipantFactory_get_instance(),
                                                                      participant_),
                      DDS_RETCODE_OK);
        }
    }

    DDS_DataWriter *writer(const char *typeName) {
        DDS_Topic *topic =
            DDS_DomainParticipant_create_topic(participant_, "Large", typeName, &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        if (topic == nullptr) {
            return nullptr;
        }
        DDS_DataWriterQos q;
        DDS_DataWriterQos_initialize(&q);
        DDS_Publisher_get_default_datawriter_qos(publisher_, &q);
        q.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        q.history.kind = DDS_KEEP_LAST_HISTORY_QOS;
        q.history.depth = 10;
        DDS_DataWriter *w = DDS_Publisher_create_datawriter(publisher_, topic, &q, nullptr, 0);
        DDS_DataWriterQos_finalize(&q);
        return w;
    }

    // Sizes up and down, across the few MiB a pool might hold for any one
    // size: for each, after two writes of it, four more allocate less than
    // one sample (nothing of the payload's size).
    static void expectSteadyWritesAllocateNothing(const std::function<DDS_ReturnCode_t(std::size_t)> &write) {
        for (const std::size_t size : {1 * MiB, 2 * MiB, 2 * MiB + KiB, 6 * MiB, 16 * MiB, 2 * MiB, 1 * MiB}) {
            SCOPED_TRACE(size);
            ASSERT_EQ(write(size), DDS_RETCODE_OK);
            ASSERT_EQ(write(size), DDS_RETCODE_OK);
            const std::size_t before = OVXOsapiHeap_getAllocatedBytes();
            for (int i = 0; i < 4; ++i) {
                ASSERT_EQ(write(size), DDS_RETCODE_OK);
            }
            EXPECT_LT(OVXOsapiHeap_getAllocatedBytes() - before, size);
        }
    }

    DDS_DomainParticipant *participant_ = nullptr;
    DDS_Publisher *publisher_ = nullptr;
};

TEST_F(LargeSampleWriteTest, SteadyOctetsWritesTakeNoHeapBlockAtAnySize) {
    ASSERT_EQ(DDS_OctetsTypeSupport_register_type(participant_, DDS_OctetsTypeSupport_get_type_name()), DDS_RETCODE_OK);
    DDS_OctetsDataWriter *w = DDS_OctetsDataWriter_narrow(writer(DDS_OctetsTypeSupport_get_type_name()));
    ASSERT_NE(w, nullptr);
    std::vector<DDS_Octet> payload(16 * MiB, 0x5a);
    expectSteadyWritesAllocateNothing([&](std::size_t size) {
        const DDS_Octets sample{static_cast<DDS_Long>(size), payload.data()};
        return DDS_OctetsDataWriter_write(w, &sample, &DDS_HANDLE_NIL);
    });
}

// A struct of one unbounded octet sequence, written as dynamic data.
TEST_F(LargeSampleWriteTest, SteadyDynamicDataWritesTakeNoHeapBlockAtAnySize) {
    DDS_TypeCodeFactory *factory = DDS_TypeCodeFactory_get_instance();
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    DDS_TypeCode *sequence = DDS_TypeCodeFactory_create_sequence_tc(
        factory, DDS_TYPECODE_LENGTH_UNBOUNDED, DDS_TypeCodeFactory_get_primitive_tc(factory, DDS_TK_OCTET), &ex);
    DDS_TypeCode *type = DDS_TypeCodeFactory_create_struct_tc(factory, "LargeImage", nullptr, &ex);
    ASSERT_NE(sequence, nullptr);
    ASSERT_NE(type, nullptr);
    DDS_TypeCode_add_member(type, "data", DDS_TYPECODE_MEMBER_ID_INVALID, sequence, DDS_TYPECODE_MEMBER_REQUIRED, &ex);
    ASSERT_EQ(ex, DDS_TC_EXCEPTION_NONE);
    DDS_DynamicDataTypeSupport *support = DDS_DynamicDataTypeSupport_new(type, &DDS_DYNAMIC_DATA_TYPE_PROPERTY_DEFAULT);
    ASSERT_NE(support, nullptr);
    ASSERT_EQ(DDS_DynamicDataTypeSupport_register_type(support, participant_, "LargeImage"), DDS_RETCODE_OK);
    DDS_DynamicDataWriter *w = DDS_DynamicDataWriter_narrow(writer("LargeImage"));
    ASSERT_NE(w, nullptr);
    DDS_DynamicData *sample = DDS_DynamicDataTypeSupport_create_data(support);
    ASSERT_NE(sample, nullptr);
    std::vector<DDS_Octet> payload(16 * MiB, 0x5a);
    std::size_t set = 0;
    expectSteadyWritesAllocateNothing([&](std::size_t size) {
        if (size != set) {
            DDS_OctetSeq octets = DDS_SEQUENCE_INITIALIZER;
            DDS_OctetSeq_loan_contiguous(&octets, payload.data(), static_cast<DDS_Long>(size),
                                         static_cast<DDS_Long>(size));
            const DDS_ReturnCode_t rc =
                DDS_DynamicData_set_octet_seq(sample, "data", DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED, &octets);
            DDS_OctetSeq_unloan(&octets);
            if (rc != DDS_RETCODE_OK) {
                return rc;
            }
            set = size;
        }
        return DDS_DynamicDataWriter_write(w, sample, &DDS_HANDLE_NIL);
    });
    DDS_DynamicDataTypeSupport_delete_data(support, sample);
    EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(participant_), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DynamicDataTypeSupport_unregister_type(support, participant_, "LargeImage"), DDS_RETCODE_OK);
    DDS_DynamicDataTypeSupport_delete(support);
    DDS_TypeCodeFactory_delete_tc(factory, type, &ex);
    DDS_TypeCodeFactory_delete_tc(factory, sequence, &ex);
}

}  // namespace
