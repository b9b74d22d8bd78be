// Reading when the heap runs out: every allocation of a take, a read through
// a query condition and a query condition's creation fails in turn. A call
// that meets the shortage answers it (OUT_OF_RESOURCES or NULL) with a log
// line and loses nothing; one that answers OK handed out every sample.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "dds_c/dds_c_builtin_types.h"
#include "subscription/KeyedReaderFixture.h"
#include "support/AllocationFailure.h"
#include "support/LogCapture.h"

namespace {

constexpr int kSamples = 8;
const char *const kQuery = "key = 'key-longer-than-a-key-hash-1'";

class ReadOnExhaustedHeap : public KeyedReaderFixture {
protected:
    void SetUp() override {
        KeyedReaderFixture::SetUp();
        reader_ = DDS_KeyedStringDataReader_narrow(makeReader());
        ASSERT_NE(reader_, nullptr);
        ASSERT_NE(writer(), nullptr);
    }

    // kSamples samples over two keys, each value naming its index; longer
    // at each round, so that the reader's samples grow to take them.
    void writeAll() {
        ++round_;
        for (int i = 0; i < kSamples; ++i) {
            char key[64];
            std::snprintf(key, sizeof key, "key-longer-than-a-key-hash-%d", i % 2);
            const std::string value = "value-" + std::to_string(i) + "-" + std::string(64 * round_, 'x');
            write(key, value.c_str());
        }
    }

    // What call took, checked and given back: the number of intact valid
    // samples; -1 with the call's error when it answered one.
    template <typename Call>
    int takeWith(Call call, DDS_ReturnCode_t *rc) {
        DDS_KeyedStringSeq data = DDS_SEQUENCE_INITIALIZER;
        DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
        *rc = call(&data, &infos);
        if (*rc == DDS_RETCODE_NO_DATA) {
            *rc = DDS_RETCODE_OK;
            return 0;
        }
        if (*rc != DDS_RETCODE_OK) {
            return -1;
        }
        int intact = 0;
        for (DDS_Long i = 0; i < DDS_KeyedStringSeq_get_length(&data); ++i) {
            const DDS_KeyedString *s = DDS_KeyedStringSeq_get_reference(&data, i);
            int index = -1;
            char key[64];
            if (DDS_SampleInfoSeq_get_reference(&infos, i)->valid_data &&
                std::sscanf(s->value, "value-%d-", &index) == 1 &&
                std::snprintf(key, sizeof key, "key-longer-than-a-key-hash-%d", index % 2) > 0 &&
                std::strcmp(key, s->key) == 0) {
                ++intact;
            }
        }
        EXPECT_EQ(DDS_KeyedStringDataReader_return_loan(reader_, &data, &infos), DDS_RETCODE_OK);
        return intact;
    }

    int takeAll(DDS_ReturnCode_t *rc) {
        return takeWith(
            [this](DDS_KeyedStringSeq *data, DDS_SampleInfoSeq *infos) {
                return DDS_KeyedStringDataReader_take(reader_, data, infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                                      DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE);
            },
            rc);
    }

    DDS_KeyedStringDataReader *reader_ = nullptr;
    int round_ = 0;
};

// A take and a read through a query condition, each with its n-th
// allocation failing, on a cache that holds kSamples samples.
TEST_F(ReadOnExhaustedHeap, AReadThatRunsOutKeepsEverySampleForTheNext) {
    DDS_QueryCondition *query =
        DDS_DataReader_create_querycondition(DDS_KeyedStringDataReader_as_datareader(reader_), DDS_ANY_SAMPLE_STATE,
                                             DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE, kQuery, nullptr);
    ASSERT_NE(query, nullptr);
    struct Case {
        const char *name;
        bool query;
    };
    for (const Case &c : {Case{"take", false}, Case{"read_w_condition", true}}) {
        LogCapture log;
        long shortages = 0;
        allocationSweep(
            [&] {
                log.clear();
                writeAll();
            },
            [&] {
                DDS_ReturnCode_t rc = DDS_RETCODE_ERROR;
                const int got = c.query ? takeWith(
                                              [&](DDS_KeyedStringSeq *data, DDS_SampleInfoSeq *infos) {
                                                  return DDS_KeyedStringDataReader_read_w_condition(
                                                      reader_, data, infos, DDS_LENGTH_UNLIMITED, query);
                                              },
                                              &rc)
                                        : takeAll(&rc);
                return std::make_pair(rc, got);
            },
            [&](std::pair<DDS_ReturnCode_t, int> outcome, long n, bool) {
                const int expected = c.query ? kSamples / 2 : kSamples;
                if (outcome.first == DDS_RETCODE_OUT_OF_RESOURCES) {
                    ++shortages;
                    EXPECT_TRUE(log.contains("Out of resources")) << c.name << ", allocation " << n << ":\n"
                                                                  << log.all();
                } else {
                    EXPECT_EQ(outcome.first, DDS_RETCODE_OK) << c.name << ", allocation " << n;
                    EXPECT_EQ(outcome.second, expected) << c.name << ", allocation " << n;
                }
                // Whatever the outcome, every sample is still there (or was
                // handed out intact).
                DDS_ReturnCode_t rc = DDS_RETCODE_ERROR;
                const int rest = takeAll(&rc);
                EXPECT_EQ(rc, DDS_RETCODE_OK) << c.name << ", allocation " << n;
                EXPECT_EQ(rest, outcome.first == DDS_RETCODE_OK && !c.query ? 0 : kSamples)
                    << c.name << ", allocation " << n;
            });
        EXPECT_GT(shortages, 0) << c.name;
    }
    EXPECT_EQ(DDS_DataReader_delete_readcondition(DDS_KeyedStringDataReader_as_datareader(reader_), query),
              DDS_RETCODE_OK);
}

TEST_F(ReadOnExhaustedHeap, AQueryConditionRefusedForWantOfMemorySaysSo) {
    LogCapture log;
    allocationSweep(
        [&] { log.clear(); },
        [&] {
            return DDS_DataReader_create_querycondition(DDS_KeyedStringDataReader_as_datareader(reader_),
                                                        DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                        DDS_ANY_INSTANCE_STATE, kQuery, nullptr);
        },
        [&](DDS_QueryCondition *query, long n, bool) {
            if (query == nullptr) {
                EXPECT_GT(log.count(), 0u) << "allocation " << n << ": refused without a log line";
                return;
            }
            EXPECT_EQ(DDS_DataReader_delete_readcondition(DDS_KeyedStringDataReader_as_datareader(reader_), query),
                      DDS_RETCODE_OK);
        });
}

}  // namespace
