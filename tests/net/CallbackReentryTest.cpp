// A listener may call back into the library: it writes on the writer whose
// write called it (an echo), writes on another writer, takes from another
// reader, changes its reader's QoS, deletes a sibling and uses a wait-set.
// Every such call completes, the outer write returns, and each sample is
// taken once and in order; a write nested in a callback tells its readers
// before it returns, so the callbacks nest as deep as the writes do.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/CallbackReentryRoles.h"
#include "net/NetTestSupport.h"
#include "support/Fixture.h"

namespace nettest {
namespace {

enum class Where { SAME_PARTICIPANT, OTHER_PARTICIPANT };
enum class Extra { NONE, WRITE_OTHER, TAKE_OTHER, SET_QOS, DELETE_SIBLING, WAIT_SET };

// writeUpTo is the deepest level that still writes, so the callbacks reach one level more.
struct Row {
    const char *name;
    int writeUpTo;
    Extra extra;
};

const Row kRows[] = {
    {"EchoOnce", 1, Extra::NONE},
    {"EchoToDepthThree", 3, Extra::NONE},
    {"WriteOnAnotherWriter", 1, Extra::WRITE_OTHER},
    {"TakeOnAnotherReader", 1, Extra::TAKE_OTHER},
    {"SetQos", 1, Extra::SET_QOS},
    {"DeleteASibling", 1, Extra::DELETE_SIBLING},
    {"WaitSetOperations", 1, Extra::WAIT_SET},
};

// What the echo must have taken: the test's own s0, then one value for each level that writes.
// With writeUpTo 3 that is s0, e1, e2, e3.
std::vector<std::string> expectedEcho(int writeUpTo) {
    std::vector<std::string> values{"s0"};
    for (int i = 1; i <= writeUpTo; ++i) {
        values.push_back("e" + std::to_string(i));
    }
    return values;
}

// Takes auto so that it fits writer and reader QoS alike. Both sides need it: a reader that asks
// for reliable delivery doesn't match a best-effort writer.
const auto kReliable = [](auto &qos) { qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS; };

// The groups and topics of one participant, as plain pointers: copying a Side copies no entity and
// its end deletes none. That is left to whoever deletes the participant.
struct Side {
    DDS_DomainParticipant *participant = nullptr;
    DDS_Publisher *publisher = nullptr;
    DDS_Subscriber *subscriber = nullptr;
    DDS_Topic *a = nullptr;
    DDS_Topic *b = nullptr;
    DDS_Topic *c = nullptr;

    explicit Side(DDS_DomainParticipant *p) : participant(p) {
        publisher = DDS_DomainParticipant_create_publisher(p, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
        subscriber = DDS_DomainParticipant_create_subscriber(p, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
        a = keyedStringTopic(p, "A");
        b = DDS_DomainParticipant_create_topic(p, "B", DDS_KeyedStringTypeSupport_get_type_name(),
                                               &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        c = DDS_DomainParticipant_create_topic(p, "C", DDS_KeyedStringTypeSupport_get_type_name(),
                                               &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    }
};

// Null is allowed, as second_ stays null when one participant plays both parts. The contained
// entities go first, since a participant that still has some can't be deleted.
void deleteParticipant(DDS_DomainParticipant *p) {
    if (p != nullptr) {
        DDS_DomainParticipant_delete_contained_entities(p);
        DDS_DomainParticipantFactory_delete_participant(DDS_DomainParticipantFactory_get_instance(), p);
    }
}

class CallbackReentryTest : public ::testing::TestWithParam<std::tuple<Where, Row>> {
protected:
    // Runs after a failed ASSERT too, so it works from the members and not from locals of the
    // test. The factory comes last: it can't be finalized while a participant exists.
    void TearDown() override {
        deleteParticipant(second_);
        deleteParticipant(first_);
        DDS_DomainParticipantFactory_finalize_instance();
    }

    // The listeners' data outlive the participants, whose deletion may
    // still call them.
    Echo echo_;
    // Fed by the reader of B; it takes and counts but never writes.
    Echo listening_;
    DDS_DomainParticipant *first_ = nullptr;
    DDS_DomainParticipant *second_ = nullptr;
};

// Sets up the endpoints, gives the echo its extra call, installs the echoing reader last and then
// writes s0, from which everything else follows inside the callbacks. With writeUpTo 1 the first
// callback takes s0 and writes e1, the second takes e1 at depth 2 and stops there.
TEST_P(CallbackReentryTest, TheCallbacksCallsCompleteAndEverySampleIsTakenOnceInOrder) {
    const auto [where, row] = GetParam();
    first_ = openParticipant(0);
    ASSERT_NE(first_, nullptr);
    if (where == Where::OTHER_PARTICIPANT) {
        second_ = openParticipant(0);
        ASSERT_NE(second_, nullptr);
    }
    Side writing(first_);
    std::optional<Side> other(second_ != nullptr ? std::optional<Side>(Side(second_)) : std::nullopt);
    // With one participant both names mean the same Side, so the code below needs no second path.
    Side &reading = other ? *other : writing;
    ASSERT_NE(writing.c, nullptr);
    ASSERT_NE(reading.c, nullptr);

    Echo &echo = echo_;
    echo.writeUpTo = row.writeUpTo;
    echo.writer = DDS_KeyedStringDataWriter_narrow(newWriter(writing.publisher, writing.a, kReliable));
    ASSERT_NE(echo.writer, nullptr);

    // What the extra calls act on. A listener of the writing participant's
    // reader of B runs while the echo's listener, of the other participant,
    // is under way.
    Echo &listening = listening_;
    listening.writeUpTo = 0;
    const DDS_DataReaderListener otherListener = listening.listener();
    DDS_DataReader *readerOfB =
        newReader(writing.subscriber, writing.b, kReliable, &otherListener, DDS_DATA_AVAILABLE_STATUS);
    auto *writerOfB = DDS_KeyedStringDataWriter_narrow(newWriter(reading.publisher, reading.b, kReliable));
    auto *writerOfC = DDS_KeyedStringDataWriter_narrow(newWriter(reading.publisher, reading.c, kReliable));
    DDS_DataReader *readerOfC = newReader(reading.subscriber, reading.c, kReliable);
    DDS_DataReader *sibling = newReader(reading.subscriber, reading.c, kReliable);
    ASSERT_TRUE(readerOfB != nullptr && writerOfB != nullptr && writerOfC != nullptr && readerOfC != nullptr &&
                sibling != nullptr);
    // Without these waits a sample written too early could miss a reader that discovery hasn't
    // matched yet.
    ASSERT_TRUE(awaitMatched(readerOfC) && awaitMatched(DDS_KeyedStringDataWriter_as_datawriter(writerOfB)));
    // Lies ready in readerOfC before the echo starts: TAKE_OTHER must find exactly this one
    // sample.
    ASSERT_EQ(DDS_KeyedStringDataWriter_write_string_w_key(writerOfC, "k", "c", &DDS_HANDLE_NIL), DDS_RETCODE_OK);

    // Declared here and set further down: SET_QOS captures it by reference and reads it only when
    // the callback runs, by which time the reader exists.
    DDS_DataReader *echoing = nullptr;
    std::vector<std::string> takenFromC;
    switch (row.extra) {
        case Extra::NONE:
            break;
        case Extra::WRITE_OTHER:
            echo.extra = [&] {
                return DDS_KeyedStringDataWriter_write_string_w_key(writerOfB, "k", "b", &DDS_HANDLE_NIL);
            };
            break;
        case Extra::TAKE_OTHER:
            // Its outcome is folded into a return code, like the others', so one loop can check
            // them all: one sample is OK, none or two an error.
            echo.extra = [&] {
                takeKeyedStrings(
                    DDS_KeyedStringDataReader_narrow(readerOfC),
                    [&](const DDS_KeyedString &s, const DDS_SampleInfo &) { takenFromC.push_back(s.value); });
                return takenFromC.size() == 1 ? DDS_RETCODE_OK : DDS_RETCODE_ERROR;
            };
            break;
        case Extra::SET_QOS:
            echo.extra = [&] {
                DDS_DataReaderQos qos;
                DDS_DataReaderQos_initialize(&qos);
                DDS_ReturnCode_t result = DDS_DataReader_get_qos(echoing, &qos);
                // Deadline is among the policies that may change on an enabled reader;
                // reliability, for one, may not.
                qos.deadline.period = {5, 0};
                if (result == DDS_RETCODE_OK) {
                    result = DDS_DataReader_set_qos(echoing, &qos);
                }
                DDS_DataReaderQos_finalize(&qos);
                return result;
            };
            break;
        case Extra::DELETE_SIBLING:
            // The sibling shares its subscriber with the reader whose callback is under way, so
            // the group changes during the callback.
            echo.extra = [&] { return DDS_Subscriber_delete_datareader(reading.subscriber, sibling); };
            break;
        case Extra::WAIT_SET:
            echo.extra = [&] {
                std::unique_ptr<DDS_WaitSet, decltype(&DDS_WaitSet_delete)> ws(DDS_WaitSet_new(), DDS_WaitSet_delete);
                auto *condition = reinterpret_cast<DDS_Condition *>(
                    DDS_Entity_get_statuscondition(DDS_DataReader_as_entity(readerOfC)));
                DDS_ConditionSeq active = DDS_SEQUENCE_INITIALIZER;
                const DDS_Duration_t none = {0, 0};
                DDS_ReturnCode_t result =
                    ws == nullptr ? DDS_RETCODE_ERROR : DDS_WaitSet_attach_condition(ws.get(), condition);
                if (result == DDS_RETCODE_OK) {
                    // A zero timeout keeps the callback from blocking. Whether the condition is
                    // active doesn't matter here, so both OK and TIMEOUT pass; another code is
                    // kept as the result.
                    const DDS_ReturnCode_t waited = DDS_WaitSet_wait(ws.get(), &active, &none);
                    result = waited == DDS_RETCODE_TIMEOUT ? DDS_RETCODE_OK : waited;
                }
                if (result == DDS_RETCODE_OK) {
                    result = DDS_WaitSet_detach_condition(ws.get(), condition);
                }
                DDS_ConditionSeq_finalize(&active);
                return result;
            };
            break;
    }
    const DDS_DataReaderListener listener = echo.listener();
    // Created only now, with echo.writer and echo.extra in place, since its callback reads both.
    echoing = newReader(reading.subscriber, reading.a, kReliable, &listener, DDS_DATA_AVAILABLE_STATUS);
    ASSERT_NE(echoing, nullptr);
    ASSERT_TRUE(awaitMatched(echoing));

    ASSERT_EQ(DDS_KeyedStringDataWriter_write_string_w_key(echo.writer, "k", "s0", &DDS_HANDLE_NIL), DDS_RETCODE_OK);
    const std::vector<std::string> expected = expectedEcho(row.writeUpTo);
    // The samples alone aren't enough: the last one is taken while the outer writes are still
    // under way, and each result is stored only after its call returns. EchoToDepthThree waits for
    // 4 samples and 3 results, SetQos for 2 and 2. Using >= lets a surplus sample end the wait and
    // fail the comparison below.
    const bool extraDone = ddstest::waitFor([&] {
        std::lock_guard<std::mutex> lock(echo.mutex);
        return echo.taken.size() >= expected.size() &&
               echo.results.size() == static_cast<std::size_t>(echo.writes + (echo.extra ? 1 : 0));
    });
    // Off before the locals that echo.extra captures go out of scope.
    DDS_DataReader_set_listener(echoing, nullptr, 0);
    std::lock_guard<std::mutex> lock(echo.mutex);
    EXPECT_TRUE(extraDone) << echo.takenText() << " with " << echo.results.size() << " results";
    EXPECT_EQ(echo.taken, expected);
    // The last write still calls the reader back, at a level that doesn't write: 1 + 1 = 2, or 3 +
    // 1 = 4.
    EXPECT_EQ(echo.deepest, row.writeUpTo + 1) << "a write inside a callback tells its readers before it returns";
    EXPECT_EQ(echo.failedTakes, 0);
    for (DDS_ReturnCode_t result : echo.results) {
        EXPECT_EQ(result, DDS_RETCODE_OK);
    }
    if (row.extra == Extra::WRITE_OTHER) {
        // Waited for, because with two participants b may arrive after the write of it has
        // returned. The predicate's lock ends with each call, so locking again afterwards is no
        // deadlock.
        EXPECT_TRUE(ddstest::waitFor([&] {
            std::lock_guard<std::mutex> otherLock(listening.mutex);
            return listening.taken == std::vector<std::string>{"b"};
        }));
        std::lock_guard<std::mutex> otherLock(listening.mutex);
        EXPECT_EQ(listening.failedTakes, 0);
    }
}

// Two places times seven rows make 14 tests, with names such as SetQos_OtherParticipant.
INSTANTIATE_TEST_SUITE_P(Rows, CallbackReentryTest,
                         ::testing::Combine(::testing::Values(Where::SAME_PARTICIPANT, Where::OTHER_PARTICIPANT),
                                            ::testing::ValuesIn(kRows)),
                         [](const ::testing::TestParamInfo<std::tuple<Where, Row>> &info) {
                             return std::string(std::get<1>(info.param).name) +
                                    (std::get<0>(info.param) == Where::SAME_PARTICIPANT ? "_SameParticipant"
                                                                                        : "_OtherParticipant");
                         });

// The echo in another process: its reader hears the first sample on a
// receive thread, and its callback's writes reach its own reader (nested)
// and this process.
class CallbackReentryAcrossProcessesTest : public ::testing::TestWithParam<int> {};

// The child opens domain 0 and topic A, the same as here, so each process has one writer and one
// reader, and each reader hears both writers. The child takes s0 from this process and its own e1
// onwards; this reader hears the same list.
TEST_P(CallbackReentryAcrossProcessesTest, TheEchoNestsAndEverySampleArrivesOnce) {
    const int writeUpTo = GetParam();
    Child echo = spawnChild("cr-echo", {"0", "A", std::to_string(writeUpTo)});
    ASSERT_EQ(lineStarting(echo, "READY", 20000), "READY");
    DDS_DomainParticipant *participant = openParticipant(0);
    Closing closing{participant};
    Side side(participant);
    auto *writer = DDS_KeyedStringDataWriter_narrow(newWriter(side.publisher, side.a, kReliable));
    auto *reader = DDS_KeyedStringDataReader_narrow(newReader(side.subscriber, side.a, kReliable));
    ASSERT_TRUE(writer != nullptr && reader != nullptr);
    // This process's reader and the echo's; the echo's writer to this reader.
    ASSERT_TRUE(awaitMatched(DDS_KeyedStringDataWriter_as_datawriter(writer), 2));
    ASSERT_TRUE(awaitMatched(DDS_KeyedStringDataReader_as_datareader(reader), 2));
    ASSERT_EQ(DDS_KeyedStringDataWriter_write_string_w_key(writer, "k", "s0", &DDS_HANDLE_NIL), DDS_RETCODE_OK);
    std::vector<std::string> heard;
    const std::vector<std::string> expected = expectedEcho(writeUpTo);
    EXPECT_TRUE(ddstest::waitFor([&] {
        takeKeyedStrings(reader, [&](const DDS_KeyedString &s, const DDS_SampleInfo &) { heard.push_back(s.value); });
        return heard.size() >= expected.size();
    }));
    // The child prints its ECHO line only after this, so reading it has to follow, and so does the
    // wait for its exit code.
    release(echo);
    std::string taken = "-";
    std::string depth;
    std::string failed;
    parse(lineStarting(echo, "ECHO", 20000), taken, depth, failed);
    EXPECT_EQ(echo.wait(20000), 0);
    EXPECT_EQ(heard, expected);
    std::string expectedText;
    for (const std::string &v : expected) {
        expectedText += (expectedText.empty() ? "" : ",") + v;
    }
    EXPECT_EQ(taken, expectedText);
    EXPECT_EQ(depth, std::to_string(writeUpTo + 1));
    EXPECT_EQ(failed, "0");
}

INSTANTIATE_TEST_SUITE_P(Depths, CallbackReentryAcrossProcessesTest, ::testing::Values(1, 3),
                         [](const ::testing::TestParamInfo<int> &info) {
                             // 1 and 3 are the only depths above; another value would need a name
                             // of its own here.
                             return info.param == 1 ? std::string("EchoOnce") : std::string("EchoToDepthThree");
                         });

}  // namespace
}  // namespace nettest
