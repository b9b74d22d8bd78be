// Several writers and readers on their own threads: every sample written
// is taken once by every reader, in each writer's order.
#include "subscription/KeyedReaderFixture.h"

#include <map>
#include <thread>
#include <vector>

#include "dds_c/dds_c_waitset.h"

namespace {

using ConcurrentReadWriteTest = KeyedReaderFixture;

constexpr int kWriters = 3;
constexpr int kReaders = 3;
constexpr int kSamplesPerWriter = 300;
// At most 10: the check at the end reads the key's number from its last character alone. With 4
// keys and 300 samples, each key gets 75 values.
constexpr int kKeysPerWriter = 4;

TEST_F(ConcurrentReadWriteTest, ManyWritersAndReadersLoseNothing) {
    std::vector<DDS_DataReader *> readers;
    // Readers and writers all exist before a thread starts, so no sample is written ahead of an
    // endpoint that should receive it.
    for (int i = 0; i < kReaders; ++i) {
        readers.push_back(makeReader());
        ASSERT_NE(readers.back(), nullptr);
    }
    std::vector<DDS_DataWriter *> writers;
    for (int i = 0; i < kWriters; ++i) {
        writers.push_back(makeWriter([](DDS_DataWriterQos &) {}));
        ASSERT_NE(writers.back(), nullptr);
    }
    // What each reader took: per key, the values in the order taken.
    std::vector<std::map<std::string, std::vector<int>>> taken(kReaders);
    std::vector<std::thread> threads;
    for (int r = 0; r < kReaders; ++r) {
        // The reader's index is captured by value because the loop goes on changing it; what is
        // captured by reference lives until the threads are joined.
        threads.emplace_back([&, r] {
            DDS_DataReader *reader = readers[static_cast<std::size_t>(r)];
            // The condition holds while unread samples are present. The loop below takes them all,
            // so the next wait blocks until something new arrives.
            DDS_ReadCondition *condition = DDS_DataReader_create_readcondition(
                reader, DDS_NOT_READ_SAMPLE_STATE, DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE);
            DDS_WaitSet *waitset = DDS_WaitSet_new();
            DDS_WaitSet_attach_condition(waitset, reinterpret_cast<DDS_Condition *>(condition));
            DDS_ConditionSeq active = DDS_SEQUENCE_INITIALIZER;
            const DDS_Duration_t patience = {30, 0};
            int received = 0;
            // Each reader expects the samples of all writers, 3 * 300 = 900.
            while (received < kWriters * kSamplesPerWriter) {
                if (DDS_WaitSet_wait(waitset, &active, &patience) != DDS_RETCODE_OK) {
                    break;  // nothing came for a long time: the counts below tell
                }
                KeyedLoan loan(reader);
                // Takes batches of at most 16 until a call returns something other than OK, which
                // is how an emptied reader ends the loop.
                while (loan.call([&](DDS_Boolean *l, void ***d, DDS_Long *c, DDS_SampleInfoSeq *i) {
                    return DDS_DataReader_read_or_take_w_condition_untypedI(reader, KEYED_LOAN_ARGS(l, d, c, i, 16),
                                                                            condition, DDS_BOOLEAN_TRUE);
                }) == DDS_RETCODE_OK) {
                    for (DDS_Long k = 0; k < loan.count; ++k) {
                        // An entry without valid data only reports a change of instance state;
                        // counting it would end the loop before all samples came.
                        if (loan.info(k).valid_data) {
                            // No lock is needed: the outer vector has its full size from the start
                            // and each thread touches only its own element.
                            taken[static_cast<std::size_t>(r)][loan.at(k).key].push_back(std::stoi(loan.at(k).value));
                            ++received;
                        }
                    }
                }
            }
            DDS_ConditionSeq_finalize(&active);
            // The waitset goes before the condition, so the condition is no longer attached when
            // the reader deletes it.
            DDS_WaitSet_delete(waitset);
            DDS_DataReader_delete_readcondition(reader, condition);
        });
    }
    for (int w = 0; w < kWriters; ++w) {
        threads.emplace_back([&, w] {
            for (int n = 0; n < kSamplesPerWriter; ++n) {
                // For w = 1 and n = 6 this gives key "w1-2" and value "6". No two writers share a
                // key, so the order within a key is the order of one writer.
                const std::string key = "w" + std::to_string(w) + "-" + std::to_string(n % kKeysPerWriter);
                const std::string value = std::to_string(n);
                const DDS_KeyedString s = sample(key.c_str(), value.c_str());
                EXPECT_EQ(DDS_DataWriter_write_untyped_generalI(writers[static_cast<std::size_t>(w)], nullptr, nullptr,
                                                                &s, &DDS_HANDLE_NIL),
                          DDS_RETCODE_OK);
            }
        });
    }
    // Joining comes first, as the results are read below without a lock.
    for (std::thread &t : threads) {
        t.join();
    }
    for (int r = 0; r < kReaders; ++r) {
        const auto &byKey = taken[static_cast<std::size_t>(r)];
        ASSERT_EQ(byKey.size(), static_cast<std::size_t>(kWriters * kKeysPerWriter)) << "reader " << r;
        for (const auto &[key, values] : byKey) {
            const int slot = key.back() - '0';
            std::vector<int> expected;
            // For slot 2 the expected values are 2, 6, 10 and so on up to 298. Comparing whole
            // vectors catches a lost, repeated or reordered sample alike.
            for (int n = slot; n < kSamplesPerWriter; n += kKeysPerWriter) {
                expected.push_back(n);
            }
            EXPECT_EQ(values, expected) << "reader " << r << " key " << key;
        }
    }
}

}  // namespace
