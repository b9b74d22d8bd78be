// Allocation-failure sweeps of exported functions that use containers: with
// the n-th allocation failing (operator new and the core heap counted
// together), every run answers the function's failure value, lets no
// exception out and leaves no block behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/log/AdvLogger.h"
#include "core/netio/Configurator.h"
#include "core/osapi/Boundary.h"
#include "dds_c/dds_c_string.h"
#include "dds_c/dds_c_typecode.h"
#include "src/infrastructure/property/Property.h"
#include "src/infrastructure/qos/QosPolicy.h"
#include "src/infrastructure/transport/QosPolicyTransport.h"
#include "support/AllocationFailure.h"
#include "support/LogCapture.h"
#include "typecode/TypeCodeFixture.h"

namespace {

// Sweeps call, which answers a value: a run that met a failure answers
// failValue, a run that met none answers successValue, and a failed run
// leaves as many live heap blocks as it found and logs what failed. outcome() (default: the answer) turns a
// run's answer into what is compared, outside the injection. Returns the
// number of runs.
template <typename R, typename Call>
long sweep(R failValue, R successValue, Call call) {
    // The longer form is declared further down. The call still finds it when the template is
    // instantiated, by argument-dependent lookup through the lambdas, whose types belong to this
    // namespace.
    return sweep(
        failValue, successValue, [] {}, call, [](R r) { return r; });
}

// The prepare step runs before each run and outside the block count, so it may allocate or reset
// what the previous run left behind.
template <typename V, typename Prepare, typename Call, typename Outcome>
long sweep(V failValue, V successValue, Prepare prepare, Call call, Outcome outcome) {
    LogCapture log;
    std::size_t live = 0;
    long runs = 0;
    // Once with the n-th allocation failing alone, once with every
    // allocation from the n-th on failing.
    for (const bool repeat : {false, true}) {
        const long n = allocationSweep(
            [&] {
                prepare();
                log.clear();
                // Taken after prepare, so that blocks made there are not mistaken for a leak of
                // the call.
                live = OVXOsapiHeap_getLiveBlockCount();
            },
            call,
            [&](auto result, long n, bool failed) {
                // The trailing digit of the message is the repeat flag: "allocation 31" means the
                // third allocation in the pass where all later ones fail too.
                EXPECT_EQ(outcome(result), failed ? failValue : successValue) << "allocation " << n << repeat;
                if (failed) {
                    // Compared for failed runs alone, since a successful call may rightly keep
                    // blocks, such as a filled output sequence.
                    EXPECT_EQ(OVXOsapiHeap_getLiveBlockCount(), live) << "allocation " << n << repeat;
                    EXPECT_GT(log.count(), 0u) << "allocation " << n << ": the failure was not reported";
                }
            },
            repeat);
        // Keeps the count of the first pass. The run that meets no failure is counted as well, so
        // 1 means that the call allocated nothing, and callers expect more than 1 to know that a
        // failure was really injected.
        runs = repeat ? runs : n;
    }
    return runs;
}

// Returns void because ASSERT_EQ leaves the function with a plain return; a failure ends this
// helper, not the calling test.
void addProperties(DDS_PropertyQosPolicy *p, std::initializer_list<std::pair<const char *, const char *>> list) {
    for (const auto &[name, value] : list) {
        ASSERT_EQ(DDS_PropertyQosPolicyHelper_add_property(p, name, value, DDS_BOOLEAN_FALSE), DDS_RETCODE_OK);
    }
}

}  // namespace

TEST(BoundarySweep, GuardTurnsAnyExceptionIntoTheFailureValue) {
    LogCapture log;
    // Three kinds of throw take three paths: bad_alloc is logged as lack of resources with the
    // function's name, a standard exception with its own text, and anything else, like the int
    // below, as unknown.
    EXPECT_EQ(OVXOsapi_guardedCall("f", -1, []() -> int { throw std::bad_alloc(); }), -1);
    EXPECT_EQ(OVXOsapi_guardedCall("g", -1, []() -> int { throw std::runtime_error("broken"); }), -1);
    EXPECT_EQ(OVXOsapi_guardedCall("h", -1, []() -> int { throw 7; }), -1);
    EXPECT_EQ(OVXOsapi_guardedCall("i", -1, [] { return 3; }), 3);
    bool ran = false;
    // This form has no failure value to compare, so the flag proves that the body ran before it
    // threw.
    OVXOsapi_guardedCall("j", [&] {
        ran = true;
        throw std::bad_alloc();
    });
    EXPECT_TRUE(ran);
    EXPECT_EQ(log.count("Out of resources: f"), 1u) << log.all();
    EXPECT_EQ(log.count("Out of resources: j"), 1u) << log.all();
    EXPECT_EQ(log.count("exception at the C interface: broken"), 1u) << log.all();
    EXPECT_EQ(log.count("exception at the C interface: unknown"), 1u) << log.all();
}

TEST(BoundarySweep, TestOperatorNewFailsAsArmed) {
    {
        // Armed from the second allocation on: the first new succeeds, the second throws, and the
        // third, being nothrow, answers null. That makes two hits.
        AllocationFailure failure(2, true);
        auto *first = new int(1);
        EXPECT_THROW((void)new int(2), std::bad_alloc);
        EXPECT_EQ(new (std::nothrow) int(3), nullptr);
        EXPECT_EQ(failure.failuresHit(), 2u);
        delete first;
    }
    delete new int(4);  // disarmed
}

// Saving writes into the caller's buffer and allocates nothing at all.
TEST(BoundarySweep, QosPolicySaveNeedsNoAllocation) {
    DDS_DiscoveryConfigQosPolicy config;
    DDS_DiscoveryConfigQosPolicy_initialize(&config);
    DDS_DiscoveryConfigQosPolicy_get_default(&config);
    // Set so that the saved text has a known name to look for at the end.
    config.enabled_builtin_channels = DDS_DISCOVERYCONFIG_SERVICE_REQUEST_CHANNEL;
    DDS_ThreadSettings_t thread;
    DDS_ThreadSettings_t_initialize(&thread);
    thread.mask = 0xff;
    // Allocated before the sweep, so it is not counted. It starts zero-filled and keeps the text
    // of the last run for the search below.
    std::vector<char> buffer(1 << 16);
    // The answer is an error flag, so 1 is the failure value and 0 the success value. An empty
    // result counts as an error too.
    const long runs = sweep(1, 0, [&] {
        OVXXMLSaveContext context;
        OVXXMLSaveContext_initialize(&context, buffer.data(), buffer.size());
        DDS_DiscoveryConfigQosPolicy_save(&config, nullptr, DDS_BOOLEAN_TRUE, &context);
        DDS_ThreadSettings_save("thread", &thread, nullptr, DDS_BOOLEAN_TRUE, &context);
        return context.error != 0 || context.length == 0 ? 1 : 0;
    });
    // A single run means that the very first one met no allocation to fail.
    EXPECT_EQ(runs, 1);
    EXPECT_NE(std::string(buffer.data()).find("DDS_DISCOVERYCONFIG_SERVICE_REQUEST_CHANNEL"), std::string::npos);
    DDS_ThreadSettings_t_finalize(&thread);
    DDS_DiscoveryConfigQosPolicy_finalize(&config);
}

TEST(BoundarySweep, PropertyValidation) {
    DDS_PropertyQosPolicy policy;
    DDS_PropertyQosPolicy_initialize(&policy);
    addProperties(&policy, {{"dds.transport.UDPv4.builtin.parent.message_size_max", "9216"},
                            {"dds.flow_controller.token_bucket.fc1.token_bucket.period.sec", "1"},
                            {"dds.transport.load_plugins", "dds.transport.mine,dds.transport.UDPv4.second"},
                            {"dds.transport.UDPv4.second.subtransport", "tcpv4"},
                            {"dds.transport.UDPv4.second.tcpv4.server_bind_port", "7400"}});
    // The builtin transports' prefixes are only logged when they cannot be
    // added: validation then goes on without them.
    LogCapture log;
    std::size_t live = 0;
    // Calls allocationSweep directly, because a failed run has no single right answer here: the
    // names may be found valid or not.
    const long runs = allocationSweep(
        [&] {
            log.clear();
            live = OVXOsapiHeap_getLiveBlockCount();
        },
        [&] {
            return DDS_PropertyQosPolicy_validate_property_names_per_entity(
                &policy, DDS_PROPERTY_ENTITY_KIND_PARTICIPANT, DDS_PROPERTY_VALIDATION_ACTION_EXCEPTION);
        },
        [&](DDS_Boolean valid, long n, bool failed) {
            // Checked after successful runs as well, since validation has nothing to hand back
            // that could keep a block.
            EXPECT_EQ(OVXOsapiHeap_getLiveBlockCount(), live) << n;
            if (!failed) {
                EXPECT_TRUE(valid) << log.all();
            } else if (valid) {
                // A run that lost an allocation yet answers valid must at least have logged the
                // shortage.
                EXPECT_TRUE(log.contains("Out of resources")) << n << ": " << log.all();
            } else {
                EXPECT_GT(log.count(), 0u) << n;
            }
        });
    EXPECT_GT(runs, 1);
    DDS_PropertyQosPolicy_finalize(&policy);
}

TEST(BoundarySweep, TypeCodePrint) {
    using namespace tctest;
    DDS_TypeCode *inner = makeStruct("Inner", {{"x", &DDS_g_tc_long}});
    DDS_TypeCode *array = makeArray({2, 3}, &DDS_g_tc_short);
    DDS_TypeCode *outer = makeStruct("Outer", {{"in", inner, 0, true}, {"a", array}});
    ASSERT_NE(outer, nullptr);
    for (const bool complete : {false, true}) {
        const DDS_TypeCodeTextFormat format = {0, 0, 0, complete};
        // The null buffer asks just for the size, yet the call must still allocate along the way,
        // or the sweep would end after one run.
        EXPECT_GT(sweep(DDS_BOOLEAN_FALSE, DDS_BOOLEAN_TRUE,
                        [&] {
                            DDS_UnsignedLong size = 0;
                            Ex e = DDS_TC_EXCEPTION_NONE;
                            return DDS_TypeCode_to_string_w_format(outer, nullptr, &size, &format, &e);
                        }),
                  1)
            << complete;
    }
    Ex ex = DDS_TC_EXCEPTION_NONE;
    // The outer struct goes first, then the types it was built from.
    for (DDS_TypeCode *tc : {outer, array, inner}) {
        DDS_TypeCodeFactory_delete_tc(factory(), tc, &ex);
    }
}

TEST(BoundarySweep, MulticastAddressesFromPeers) {
    DDS_StringSeq peers = DDS_SEQUENCE_INITIALIZER;
    // Each peer tests one form: the first is kept whole, "[1]@" is cut from the second, "rtps@"
    // and ":7400" from the third, and "x", which is no multicast address, is dropped.
    ASSERT_EQ(DDS_StringSeq_from_delimited_string(&peers, "udpv4://224.0.0.1,[1]@ff02::1,rtps@239.1.2.3:7400,x", ','),
              DDS_RETCODE_OK);
    // A failure leaves the output as it was.
    DDS_StringSeq out = DDS_SEQUENCE_INITIALIZER;
    // The prepare step puts "stale" back before each run, so a failed copy can be told from one
    // that cleared or half filled the output.
    EXPECT_GT(sweep(
                  std::string("stale"), std::string("udpv4://224.0.0.1,ff02::1,239.1.2.3"),
                  [&] { ASSERT_EQ(DDS_StringSeq_from_delimited_string(&out, "stale", ','), DDS_RETCODE_OK); },
                  [&] {
                      // The lambda answers a constant; what counts is the content of out, which
                      // the outcome step reads.
                      DDS_DiscoveryQosPolicy_copy_multicast_addresses(&out, &peers);
                      return 0;
                  },
                  [&](int) {
                      char joined[256] = "";
                      // EXPECT rather than ASSERT, because this lambda returns a value and ASSERT
                      // needs a void function.
                      EXPECT_EQ(DDS_StringSeq_to_delimited_string(&out, joined, sizeof joined, ','), DDS_RETCODE_OK);
                      return std::string(joined);
                  }),
              1);
    DDS_StringSeq_finalize(&out);
    DDS_StringSeq_finalize(&peers);
}

TEST(BoundarySweep, MulticastMappingChoosesAnAddress) {
    DDS_TransportMulticastMappingQosPolicy policy;
    DDS_TransportMulticastMappingQosPolicy_initialize(&policy);
    // The length must be set before references to the two elements can be taken.
    DDS_TransportMulticastMappingSeq_ensure_length(&policy.value, 2, 2);
    auto *first = DDS_TransportMulticastMappingSeq_get_reference(&policy.value, 0);
    // Duplicated because the policy owns its strings and frees them when finalized.
    first->addresses = DDS_String_dup("239.0.0.7");
    first->topic_expression = DDS_String_dup("x, y*");
    auto *second = DDS_TransportMulticastMappingSeq_get_reference(&policy.value, 1);
    second->addresses = DDS_String_dup("[239.0.0.1-239.0.0.3]");
    second->topic_expression = DDS_String_dup("a*");
    // The answer is "no address chosen", hence true for failure. Topic "abc" matches "a*" but
    // neither "x" nor "y*", so the address has to come from the second mapping's range.
    EXPECT_GT(sweep(true, false,
                    [&] {
                        DDS_TransportMulticastSettings_t settings;
                        DDS_TransportMulticastSettings_t_initialize(&settings);
                        const DDS_ReturnCode_t rc =
                            DDS_TransportMulticastMappingQosPolicy_to_TransportMulticastSettings(&policy, "abc",
                                                                                                 &settings);
                        // Read before the settings are finalized, which releases the address.
                        const bool chosen = rc == DDS_RETCODE_OK && settings.receive_address != nullptr;
                        DDS_TransportMulticastSettings_t_finalize(&settings);
                        return !chosen;
                    }),
              1);
    DDS_TransportMulticastMappingQosPolicy_finalize(&policy);
}

TEST(BoundarySweep, NetworkConfiguratorLocators) {
    // The configurator lives and dies within one run, so a failure at any step from creation to
    // parsing must leave the block count as it was.
    EXPECT_GT(sweep(0, 1,
                    [] {
                        OVXNetioConfigurator *c = OVXNetioConfigurator_new();
                        int ok = c != nullptr && OVXNetioConfigurator_registerBuiltinTransports(c, 0x1 | 0x2);
                        OVXNetioLocator locators[4];
                        DDS_Long count = 0;
                        int excess = 0;
                        // Skipped once an earlier step failed, so a missing configurator is not
                        // used; count then stays 0 and the run answers 0.
                        ok = ok &&
                             OVXNetioConfigurator_populateLocatorsFromLocatorString(
                                 c, &excess, &count, locators, 4, "udpv4://127.0.0.1", 7400, nullptr, nullptr, nullptr);
                        OVXNetioConfigurator_delete(c);
                        return ok != 0 && count == 1 ? 1 : 0;
                    }),
              1);
}

// The log path builds its lines on the stack: with every allocation failing
// a message still arrives whole.
TEST(BoundarySweep, LoggingNeedsNoAllocation) {
    LogCapture log;
    {
        // Armed from the first allocation on, so a single attempt while logging would show up as a
        // hit.
        AllocationFailure failure(1, true);
        DDSLog_exception(DDS_SUBMODULE_MASK_SEQUENCE, "f", DDS_LOG_OUT_OF_RESOURCES_s, "everything");
        EXPECT_EQ(failure.failuresHit(), 0u);
    }
    // Looked up after the scope ends, when allocation works again.
    EXPECT_TRUE(log.contains("Out of resources for everything"));
}
