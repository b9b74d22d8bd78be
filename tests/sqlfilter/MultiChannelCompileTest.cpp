// Compilation of a multi-channel writer's channel expressions with the
// class its policy names, and the callbacks the compiled policy evaluates
// and releases the channels with.
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/osapi/Heap.h"
#include "dds_c/dds_c.h"
#include "src/sqlfilter/MultiChannelFilter.h"
#include "sqlfilter/SqlFilterFixture.h"
#include "support/Fixture.h"

namespace {

using namespace sqltest;

// Compiles lists of channel expressions into a locator filter policy, checks the entry made for
// each channel, and then runs the callbacks the policy carries. The compile helper builds a
// temporary QoS, can make one heap allocation fail, and leaves its result in policy_. Tests
// finalize policy_ after each use of that helper, because the next compile writes to the same
// object and because channels compiled by the application's class keep that class from being
// unregistered in TearDown.
constexpr DDS_DomainId_t kDomain = 85;

// An application's class: compiles anything but "bad" into a heap copy of
// the expression.
int g_finalized = 0;
DDS_ReturnCode_t appCompile(void *, void **out, const char *expression, const DDS_StringSeq *, const DDS_TypeCode *,
                            const char *, void *) {
    if (std::strcmp(expression, "bad") == 0) {
        return DDS_RETCODE_ERROR;
    }
    *out = DDS_String_dup(expression);
    return DDS_RETCODE_OK;
}
// The compiled form is the expression text itself, so a channel built from "pass" lets samples
// through and another one blocks them. Neither the sample nor its info is looked at.
DDS_Boolean appEvaluate(void *, void *compiled, const void *, const DDS_FilterSampleInfo *) {
    return std::strcmp(static_cast<const char *>(compiled), "pass") == 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}
// Frees the copy made by appCompile and counts the call, which lets a test prove that each
// compiled channel was released once.
void appFinalize(void *, void *compiled) {
    ++g_finalized;
    DDS_String_free(static_cast<char *>(compiled));
}

// The comparable part of a policy entry. The compiled pointer differs from run to run, so it is
// reduced to whether there is one.
struct Entry {
    bool compiled;
    DDS_Long isEmpty;
    DDS_Long queryResult;
    DDS_Long isPriority;
};

class MultiChannelCompile : public ::testing::Test {
protected:
    void SetUp() override {
        // Left disabled: the heap accounting below must not see the
        // allocations of an enabled participant's own threads.
        {
            ddstest::FactoryAutoenableOff off;
            participant_ = DDS_DomainParticipantFactory_create_participant(off.factory(), kDomain,
                                                                           &DDS_PARTICIPANT_QOS_DEFAULT, nullptr, 0);
        }
        ASSERT_NE(participant_, nullptr);
        // Value initialization leaves the members not assigned below at zero.
        DDS_ContentFilter app{};
        app.compile = appCompile;
        app.evaluate = appEvaluate;
        app.finalize = appFinalize;
        ASSERT_EQ(DDS_DomainParticipant_register_contentfilter(participant_, "AppFilter", &app), DDS_RETCODE_OK);
        // Only the type code and the type name are filled in; the rest of the plug-in stays zero,
        // so the compile may rely on nothing else in it.
        std::memset(&plugin_, 0, sizeof plugin_);
        plugin_.typeCode = type_.type();
        plugin_.endpointTypeName = "Sample";
    }
    void TearDown() override {
        // The order matters: the class is unregistered while its participant exists, and the
        // participant is deleted before the factory is finalized. Unregistering fails if policy_
        // still holds channels of this class.
        EXPECT_EQ(DDS_DomainParticipant_unregister_contentfilter(participant_, "AppFilter"), DDS_RETCODE_OK);
        EXPECT_EQ(
            DDS_DomainParticipantFactory_delete_participant(DDS_DomainParticipantFactory_get_instance(), participant_),
            DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK);
    }

    // Compiles channels (nullopt: a channel without expression) with the
    // class named name (nullopt: no name) into policy_.
    // failAt: the allocation of the compile that fails (0: none).
    DDS_ReturnCode_t compile(std::optional<std::string> name, const std::vector<std::optional<std::string>> &channels,
                             long failAt = 0) {
        DDS_MultiChannelQosPolicy qos;
        DDS_MultiChannelQosPolicy_initialize(&qos);
        qos.filter_name = name ? DDS_String_dup(name->c_str()) : nullptr;
        const DDS_Long n = static_cast<DDS_Long>(channels.size());
        // A channel given as nullopt gets its element here but no expression, which is different
        // from an empty string.
        EXPECT_TRUE(DDS_ChannelSettingsSeq_ensure_length(&qos.channels, n, n));
        for (DDS_Long i = 0; i < n; ++i) {
            if (channels[i]) {
                DDS_ChannelSettingsSeq_get_reference(&qos.channels, i)->filter_expression =
                    DDS_String_dup(channels[i]->c_str());
            }
        }
        // Armed only after the QoS is built, so failAt counts the allocations of the compile and
        // not those of the preparation.
        OVXOsapiHeap_failAfter(failAt);
        const DDS_ReturnCode_t rc =
            DDS_MultiChannelQosPolicy_compile(participant_, topic(), &plugin_, &qos, &policy_, nullptr);
        // Read before the failure is disarmed. Zero means the compile made fewer than failAt
        // allocations, which is how the allocation test knows it has tried them all.
        injected_ = OVXOsapiHeap_getInjectedFailureCount();
        OVXOsapiHeap_failAfter(0);
        // The QoS and its strings are gone before the caller looks at policy_, so the compiled
        // channels must not point into them.
        DDS_MultiChannelQosPolicy_finalize(&qos);
        return rc;
    }
    // Also used after a failed compile, when the policy still has one entry per channel and those
    // not compiled are blank.
    std::vector<Entry> entries() const {
        std::vector<Entry> out;
        for (DDS_Long i = 0; i < policy_.length; ++i) {
            const PRESLocatorFilterPolicyEntry &e = policy_.entries[i];
            out.push_back({e.compiled != nullptr, e.isEmpty, e.queryResult, e.isPriority});
        }
        return out;
    }
    // Only the address counts: it gives the compile a topic that is not null. Reading through it
    // as a DDS_Topic would be invalid, since an int lies there.
    DDS_Topic *topic() { return reinterpret_cast<DDS_Topic *>(&topicStandIn_); }

    TestType type_;
    DDS_DomainParticipant *participant_ = nullptr;
    PRESTypePlugin plugin_;
    PRESLocatorFilterPolicy policy_{};
    int topicStandIn_ = 0;
    std::size_t injected_ = 0;
};

TEST_F(MultiChannelCompile, ChannelsCompileWithTheNamedClass) {
    using Channels = std::vector<std::optional<std::string>>;
    // One row of the table: the input, then what is expected. A null logged skips the log check,
    // and flag is compared only when the compile succeeds.
    struct Case {
        std::optional<std::string> name;
        Channels channels;
        DDS_ReturnCode_t rc;
        std::vector<Entry> entries;
        const char *logged;
        DDS_Long flag;
    };
    // The fields are compiled, isEmpty, queryResult and isPriority, in that order. An empty
    // expression is marked as such and not compiled, whereas none describes a channel that failed
    // or was never reached.
    const Entry sql{true, 0, 0, 0};
    const Entry empty{false, 1, 0, 0};
    const Entry priority{true, 0, 0, 1};
    const Entry none{false, 0, 0, 0};
    // An empty expression is accepted, but a missing one is a bad parameter. It also stops the
    // compile: of "i32 > 3", nullopt, "i32 < 3" only the first is compiled, though the third is
    // valid. Without a class name the SQL expression "id = 1" still compiles, and its queryResult
    // is 1, unlike that of the expressions on i32 and name.
    const std::vector<Case> cases = {
        {"DDSSQL", {"i32 > 3", ""}, DDS_RETCODE_OK, {sql, empty}, nullptr, 1},
        {std::nullopt, {"id = 1"}, DDS_RETCODE_OK, {{true, 0, 1, 0}}, nullptr, 1},
        {"DDSSTRINGMATCH", {"name MATCH 'h*'"}, DDS_RETCODE_OK, {sql}, nullptr, 1},
        {"DDSPRIFLTR", {"@priority > 5 AND @priority <= 10", ""}, DDS_RETCODE_OK, {priority, empty}, nullptr, 0},
        {"DDSPRIFLTR", {"@priority > 5 AND"}, DDS_RETCODE_ERROR, {none}, "UNMATCHED_NESTING", 0},
        {"DDSSQL", {"i32 >"}, DDS_RETCODE_ERROR, {none}, "compilation failure", 1},
        {"DDSSQL",
         {"i32 > 3", std::nullopt, "i32 < 3"},
         DDS_RETCODE_BAD_PARAMETER,
         {sql, none, none},
         "missing filter_expression",
         1},
        {"MyFilter", {"i32 > 3"}, DDS_RETCODE_ERROR, {none}, "specified locator filter not found MyFilter", 0},
        {"AppFilter", {"pass", "", "fail"}, DDS_RETCODE_OK, {sql, empty, sql}, nullptr, 0},
        {"AppFilter", {"bad"}, DDS_RETCODE_ERROR, {none}, "compilation failure", 0},
        {"DDSSQL", {}, DDS_RETCODE_OK, {}, nullptr, 0},
    };
    for (const Case &c : cases) {
        const std::string label = c.name.value_or("(none)") + " " + std::to_string(c.channels.size());
        LogCapture log;
        EXPECT_EQ(compile(c.name, c.channels), c.rc) << label;
        const std::vector<Entry> got = entries();
        // Must stop the test on a mismatch, because the loop below indexes both lists with the
        // same i.
        ASSERT_EQ(got.size(), c.entries.size()) << label;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].compiled, c.entries[i].compiled) << label << " channel " << i;
            EXPECT_EQ(got[i].isEmpty, c.entries[i].isEmpty) << label << " channel " << i;
            EXPECT_EQ(got[i].queryResult, c.entries[i].queryResult) << label << " channel " << i;
            EXPECT_EQ(got[i].isPriority, c.entries[i].isPriority) << label << " channel " << i;
        }
        if (c.rc == DDS_RETCODE_OK) {
            EXPECT_EQ(policy_.flag, c.flag) << label;
        }
        if (c.logged != nullptr) {
            EXPECT_TRUE(log.contains(c.logged)) << label << ": " << log.all();
        }
        // Needed after failures too, since channels before the failing one may already hold
        // compiled filters.
        PRESLocatorFilterPolicy_finalize(&policy_);
        EXPECT_EQ(policy_.entries, nullptr);
    }
}

TEST_F(MultiChannelCompile, TheCompiledPolicyEvaluatesAndReleasesItsChannels) {
    SampleWithShade sample;
    Inner inners[2] = {{1, 1.0}, {2, 2.0}};
    DDS_Long values[2] = {100, 200};
    DDS_Wchar wide[2] = {'w', 0};
    // The sample is filled from the local arrays above, which therefore have to live as long as it
    // is evaluated.
    fill(&sample, inners, values, wide);
    PRESFilterSampleInfo info{};
    // The priority decides most results below: 7 satisfies "@priority = 7" and "@priority > 5" but
    // not "@priority < 5".
    info.priority = 7;
    // Reads policy_ at the time of the call, so the same lambda serves all three policies compiled
    // in turn.
    auto passes = [&](DDS_Long channel) {
        return policy_.evaluate(policy_.callbackParam, policy_.filterData, policy_.entries[channel].compiled, &sample,
                                &info);
    };

    // The first channel mixes a sample field with the priority, so it passes only if both the
    // sample and info reach the filter.
    ASSERT_EQ(compile("DDSSQL", {"i32 < 0 AND @priority = 7", "s16 > 0"}), DDS_RETCODE_OK);
    EXPECT_EQ(passes(0), 1);
    EXPECT_EQ(passes(1), 0);
    PRESLocatorFilterPolicy_finalize(&policy_);

    ASSERT_EQ(compile("DDSPRIFLTR", {"@priority > 5", "@priority < 5"}), DDS_RETCODE_OK);
    EXPECT_EQ(passes(0), 1);
    EXPECT_EQ(passes(1), 0);
    // The priority class uses one function for both forms of a sample, as its expressions here
    // name nothing but the priority.
    EXPECT_EQ(policy_.evaluateOnSerialized, policy_.evaluate);
    PRESLocatorFilterPolicy_finalize(&policy_);

    // The counter is global and other tests finalize channels too, so it starts again from zero
    // here.
    g_finalized = 0;
    ASSERT_EQ(compile("AppFilter", {"pass", "fail"}), DDS_RETCODE_OK);
    EXPECT_EQ(passes(0), 1);
    EXPECT_EQ(passes(1), 0);
    {
        // The class is in use while the policy holds what it compiled.
        LogCapture log;
        EXPECT_EQ(DDS_DomainParticipant_unregister_contentfilter(participant_, "AppFilter"),
                  DDS_RETCODE_PRECONDITION_NOT_MET);
    }
    // Releases both channels through appFinalize, hence the count of 2, and frees the class for
    // TearDown to unregister.
    PRESLocatorFilterPolicy_finalize(&policy_);
    EXPECT_EQ(g_finalized, 2);
    // Ends the sequence's loan of memory it does not own before the local arrays go away.
    DDS_LongSeq_unloan(&sample.s.seq);
}

// Fails the first allocation of a compile, then the second, and so on until a run has none left to
// fail. If a compile made five allocations, runs 1 to 5 would each lose one and run 6 would end
// the loop.
TEST_F(MultiChannelCompile, FailedAllocationsLeakNothingAndNeverReportAPartialSuccess) {
    for (const char *name : {"DDSSQL", "DDSPRIFLTR", "AppFilter"}) {
        // The priority class gets expressions in its own syntax; the other two share a list. The
        // empty middle channel checks that an entry without a compiled filter survives the cleanup
        // as well.
        const std::vector<std::optional<std::string>> channels =
            std::string(name) == "DDSPRIFLTR"
                ? std::vector<std::optional<std::string>>{"@priority > 1", "", "@priority < 9"}
                : std::vector<std::optional<std::string>>{"i32 > 3", "", "name LIKE 'h%'"};
        // Once, so that what the type-code factory caches for good is made.
        ASSERT_EQ(compile(name, channels), DDS_RETCODE_OK);
        PRESLocatorFilterPolicy_finalize(&policy_);
        for (long n = 1;; ++n) {
            // Taken anew for each run, so a leak is reported for the allocation that caused it.
            const std::size_t live = OVXOsapiHeap_getLiveBlockCount();
            LogCapture quiet;
            const DDS_ReturnCode_t rc = compile(name, channels, n);
            // Some allocations have a fallback; a compile that reports
            // success compiled every channel.
            if (rc == DDS_RETCODE_OK) {
                ASSERT_EQ(policy_.length, 3) << name << " failing allocation " << n;
                EXPECT_NE(policy_.entries[0].compiled, nullptr) << name << " failing allocation " << n;
                EXPECT_EQ(policy_.entries[1].isEmpty, 1) << name << " failing allocation " << n;
                EXPECT_NE(policy_.entries[2].compiled, nullptr) << name << " failing allocation " << n;
            } else {
                EXPECT_EQ(rc, DDS_RETCODE_ERROR) << name << " failing allocation " << n;
            }
            // Runs whether or not the compile succeeded; only after it can the block count be back
            // at its starting value.
            PRESLocatorFilterPolicy_finalize(&policy_);
            EXPECT_EQ(OVXOsapiHeap_getLiveBlockCount(), live) << name << " failing allocation " << n;
            // No failure was injected, so this was an undisturbed compile and has to succeed.
            if (injected_ == 0) {
                EXPECT_EQ(rc, DDS_RETCODE_OK) << name;
                break;
            }
        }
    }
}

// Passes null for one of the first five pointers at a time while the others stay valid, so a
// refusal can only come from that argument. The last argument is null throughout and is not what
// is being tested.
TEST_F(MultiChannelCompile, MissingArgumentsAreRefused) {
    DDS_MultiChannelQosPolicy qos;
    DDS_MultiChannelQosPolicy_initialize(&qos);
    LogCapture log;
    EXPECT_EQ(DDS_MultiChannelQosPolicy_compile(nullptr, topic(), &plugin_, &qos, &policy_, nullptr),
              DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_MultiChannelQosPolicy_compile(participant_, nullptr, &plugin_, &qos, &policy_, nullptr),
              DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_MultiChannelQosPolicy_compile(participant_, topic(), nullptr, &qos, &policy_, nullptr),
              DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_MultiChannelQosPolicy_compile(participant_, topic(), &plugin_, nullptr, &policy_, nullptr),
              DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_MultiChannelQosPolicy_compile(participant_, topic(), &plugin_, &qos, nullptr, nullptr),
              DDS_RETCODE_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("bad parameter"));
    DDS_MultiChannelQosPolicy_finalize(&qos);
}

}  // namespace
