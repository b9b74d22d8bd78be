// The participant's content-filter registry: the builtin classes every
// participant holds, registration of an application class with its
// refusals, lookups, listing into owned and loaned sequences,
// unregistration (refused for builtin classes and while in use), and the
// wrappers through which the core calls a class.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "dds_c/dds_c.h"
#include "support/HeadAccess.h"
#include "src/topic/ContentFilterRegistry.h"
#include "support/LogCapture.h"

namespace {

constexpr DDS_DomainId_t kDomain = 81;

// A test class: remembers the last compile and evaluate.
struct Recorder {
    std::string expression;
    // A set, so the order and repeats of the parameters are not recorded.
    std::set<std::string> parameters;
    // What recordCompile answers; a test sets it to see how the wrapper translates a failure.
    DDS_ReturnCode_t compileResult = DDS_RETCODE_OK;
    // Starts at -1 so that an evaluate passing the default priority 0 leaves a visible change.
    DDS_Long priority = -1;
    int finalized = 0;
};

// Reaches its Recorder through the filter_data pointer, and hands the same Recorder out as the
// compiled filter, also when compileResult is a failure. Tests can therefore recognise the
// compiled pointer by its address.
DDS_ReturnCode_t recordCompile(void *data, void **compiled, const char *expression, const DDS_StringSeq *params,
                               const DDS_TypeCode *, const char *, void *) {
    auto *r = static_cast<Recorder *>(data);
    r->expression = expression != nullptr ? expression : "";
    r->parameters.clear();
    for (DDS_Long i = 0; i < DDS_StringSeq_get_length(params); ++i) {
        // Copied into std::string, so the recorded text does not depend on the sequence after the
        // call.
        r->parameters.insert(*DDS_StringSeq_get_reference(params, i));
    }
    *compiled = r;
    return r->compileResult;
}

DDS_Boolean recordEvaluate(void *data, void *, const void *, const DDS_FilterSampleInfo *info) {
    static_cast<Recorder *>(data)->priority = info->priority;
    return DDS_BOOLEAN_TRUE;
}

void recordFinalize(void *data, void *) { ++static_cast<Recorder *>(data)->finalized; }

// Sets the three required callbacks and leaves the writer-side ones null. The Recorder doubles as
// filter_data, which is what lookup_contentfilter returns, so tests can tell by address whose
// class is registered.
DDS_ContentFilter filterOf(Recorder *r) {
    DDS_ContentFilter f{};
    f.compile = recordCompile;
    f.evaluate = recordEvaluate;
    f.finalize = recordFinalize;
    f.filter_data = r;
    return f;
}

// Gives each test a participant of its own, so a test starts with the builtin classes alone and a
// name registered in one test cannot collide in another.
class ContentFilterRegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        factory_ = DDS_DomainParticipantFactory_get_instance();
        participant_ = DDS_DomainParticipantFactory_create_participant(factory_, kDomain, &DDS_PARTICIPANT_QOS_DEFAULT,
                                                                       nullptr, 0);
        ASSERT_NE(participant_, nullptr);
    }
    void TearDown() override {
        // The participant goes before the factory instance that made it. EXPECT rather than ASSERT
        // lets the second step run even if the first one fails.
        EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, participant_), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK);
    }
    // Lists the registered names through the public call. The result is a set, so tests do not
    // depend on the listing order; the names are copied out before the sequence is finalized.
    std::set<std::string> names() {
        DDS_StringSeq seq = DDS_SEQUENCE_INITIALIZER;
        EXPECT_EQ(DDS_DomainParticipant_get_registered_contentfilters(participant_, &seq), DDS_RETCODE_OK);
        std::set<std::string> out;
        for (DDS_Long i = 0; i < DDS_StringSeq_get_length(&seq); ++i) {
            out.insert(*DDS_StringSeq_get_reference(&seq, i));
        }
        DDS_StringSeq_finalize(&seq);
        return out;
    }
    DDS_DomainParticipantFactory *factory_ = nullptr;
    DDS_DomainParticipant *participant_ = nullptr;
};

TEST_F(ContentFilterRegistryTest, EveryParticipantHoldsTheFourBuiltinClasses) {
    // An exact comparison, so an additional name would fail it as well as a missing one.
    EXPECT_EQ(names(), (std::set<std::string>{"DDSPRIFLTR", "DDSSQL", "DDSSTRINGMATCH", "DDSSyncFilter"}));
    EXPECT_NE(DDS_DomainParticipant_lookup_contentfilter(participant_, "DDSSQL"), nullptr);
    EXPECT_NE(DDS_DomainParticipant_lookup_contentfilter(participant_, "DDSSyncFilter"), nullptr);
    // Each SQL registration has a generator QoS of its own.
    EXPECT_NE(DDS_DomainParticipant_lookup_contentfilter(participant_, "DDSSQL"),
              DDS_DomainParticipant_lookup_contentfilter(participant_, "DDSSTRINGMATCH"));
    // The priority filter has no filter data.
    EXPECT_EQ(DDS_DomainParticipant_lookup_contentfilter(participant_, "DDSPRIFLTR"), nullptr);
    auto *p = participant_;
    // Reads the registry behind the public calls: the four flags add up to 4, one for each builtin
    // class.
    const DDS_ContentFilterRegistry &r = *ddstest::headOf(p)->content_filters;
    EXPECT_EQ(r.sql_filter_registered + r.stringmatch_filter_registered + r.priority_filter_registered +
                  r.sync_filter_registered,
              4);
    for (const char *name : {"DDSSQL", "DDSSTRINGMATCH", "DDSPRIFLTR", "DDSSyncFilter"}) {
        // A fresh capture for each name, so a message from an earlier pass cannot satisfy this
        // one.
        LogCapture log;
        EXPECT_EQ(DDS_DomainParticipant_unregister_contentfilter(participant_, name), DDS_RETCODE_BAD_PARAMETER);
        EXPECT_TRUE(log.contains(std::string("Cannot unregister builtin filter: ") + name)) << name;
    }
}

// Follows one name through its life. Two recorders are used so that the address returned by lookup
// shows which of the two registrations is in force.
TEST_F(ContentFilterRegistryTest, RegisterLookupAndUnregisterAnApplicationClass) {
    Recorder first;
    Recorder second;
    const DDS_ContentFilter f1 = filterOf(&first);
    const DDS_ContentFilter f2 = filterOf(&second);
    EXPECT_EQ(DDS_DomainParticipant_lookup_contentfilter(participant_, "mine"), nullptr);
    ASSERT_EQ(DDS_DomainParticipant_register_contentfilter(participant_, "mine", &f1), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_lookup_contentfilter(participant_, "mine"), &first);
    EXPECT_EQ(names().count("mine"), 1u);
    // A second class under the name is refused and the first stays.
    EXPECT_EQ(DDS_DomainParticipant_register_contentfilter(participant_, "mine", &f2),
              DDS_RETCODE_PRECONDITION_NOT_MET);
    // A builtin name is taken in the same way as an application's, and gives the same return code.
    EXPECT_EQ(DDS_DomainParticipant_register_contentfilter(participant_, "DDSSQL", &f2),
              DDS_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_EQ(DDS_DomainParticipant_lookup_contentfilter(participant_, "mine"), &first);
    EXPECT_EQ(DDS_DomainParticipant_unregister_contentfilter(participant_, "mine"), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_lookup_contentfilter(participant_, "mine"), nullptr);
    // The name is unknown by now, which is a bad parameter and not an unmet precondition.
    EXPECT_EQ(DDS_DomainParticipant_unregister_contentfilter(participant_, "mine"), DDS_RETCODE_BAD_PARAMETER);
    // Registered again after the unregistration, and left for the
    // participant's destruction to release.
    EXPECT_EQ(DDS_DomainParticipant_register_contentfilter(participant_, "mine", &f2), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_lookup_contentfilter(participant_, "mine"), &second);
}

// Each case spoils one thing about an otherwise good registration and expects the same return
// code, so the logged text is what tells the refusals apart.
TEST_F(ContentFilterRegistryTest, MalformedRegistrationsAreRefused) {
    Recorder r;
    const DDS_ContentFilter good = filterOf(&r);
    DDS_ContentFilter noCompile = good;
    noCompile.compile = nullptr;
    DDS_ContentFilter noEvaluate = good;
    noEvaluate.evaluate = nullptr;
    DDS_ContentFilter attachOnly = good;
    // One writer-side callback without the others is refused. WriterCompileReadsTheParameterBlock
    // registers a class with all six.
    attachOnly.writer_attach = [](void *, void **, void *) -> DDS_ReturnCode_t { return DDS_RETCODE_OK; };
    DDS_ContentFilter compileOnly = good;
    compileOnly.writer_compile = [](void *, void *, DDS_ExpressionProperty *, const char *, const DDS_StringSeq *,
                                    const DDS_TypeCode *, const char *,
                                    const DDS_Cookie_t *) -> DDS_ReturnCode_t { return DDS_RETCODE_OK; };
    // The two sides of the name limit: 255 characters are accepted further down, 256 are refused.
    const std::string longest(255, 'n');
    const std::string tooLong(256, 'n');
    struct Case {
        const char *name;
        const DDS_ContentFilter *filter;
        // A fragment the log must contain, naming the argument or callback at fault.
        const char *logged;
    };
    const Case cases[] = {
        {nullptr, &good, "filter_name"},
        {"", &good, "filter_name"},
        {tooLong.c_str(), &good, "filter_name"},
        {"f", nullptr, "contentFilter"},
        {"f", &noCompile, "compile of content filter"},
        {"f", &noEvaluate, "evaluate of content filter"},
        {"f", &attachOnly, "writer filter api"},
        {"f", &compileOnly, "writer filter api"},
    };
    for (const Case &c : cases) {
        LogCapture log;
        EXPECT_EQ(DDS_DomainParticipant_register_contentfilter(participant_, c.name, c.filter),
                  DDS_RETCODE_BAD_PARAMETER)
            << c.logged;
        EXPECT_TRUE(log.contains(c.logged)) << c.logged;
    }
    // Outside the table, whose cases all use a valid participant.
    EXPECT_EQ(DDS_DomainParticipant_register_contentfilter(nullptr, "f", &good), DDS_RETCODE_BAD_PARAMETER);
    // Still only the four builtin names, so no refused case left an entry. This has to be checked
    // before the next line adds a fifth.
    EXPECT_EQ(names().size(), 4u);
    EXPECT_EQ(DDS_DomainParticipant_register_contentfilter(participant_, longest.c_str(), &good), DDS_RETCODE_OK);
    // Lookup has no return code, so a null name gives a null result, while the calls that return a
    // code answer with a bad parameter.
    EXPECT_EQ(DDS_DomainParticipant_lookup_contentfilter(participant_, nullptr), nullptr);
    EXPECT_EQ(DDS_DomainParticipant_unregister_contentfilter(participant_, nullptr), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DomainParticipant_get_registered_contentfilters(participant_, nullptr), DDS_RETCODE_BAD_PARAMETER);
}

TEST_F(ContentFilterRegistryTest, UnregisteringAClassInUseIsRefused) {
    Recorder r;
    const DDS_ContentFilter f = filterOf(&r);
    ASSERT_EQ(DDS_DomainParticipant_register_contentfilter(participant_, "used", &f), DDS_RETCODE_OK);
    PRESContentFilterTypeTable *table = DDS_DomainParticipant_get_contentfilter_typesI(participant_);
    PRESContentFilterType type{};
    // Marks the class as in use. Until the release below, the unregister call must fail and the
    // class must stay findable.
    ASSERT_TRUE(PRESContentFilterTypeTable_acquire(table, "used", &type, nullptr));
    EXPECT_EQ(DDS_DomainParticipant_unregister_contentfilter(participant_, "used"), DDS_RETCODE_PRECONDITION_NOT_MET);
    // The refusal changed nothing: the same recorder is still registered.
    EXPECT_EQ(DDS_DomainParticipant_lookup_contentfilter(participant_, "used"), &r);
    ASSERT_TRUE(PRESContentFilterTypeTable_release(table, "used", nullptr));
    EXPECT_EQ(DDS_DomainParticipant_unregister_contentfilter(participant_, "used"), DDS_RETCODE_OK);
    // Still held when the participant goes: its record goes too (the leak
    // check of the sanitizer build watches it).
    ASSERT_EQ(DDS_DomainParticipant_register_contentfilter(participant_, "held", &f), DDS_RETCODE_OK);
    ASSERT_TRUE(PRESContentFilterTypeTable_acquire(table, "held", &type, nullptr));
}

// Four names are listed into a loaned buffer that cannot grow, first one that is too small and
// then one with room to spare.
TEST_F(ContentFilterRegistryTest, ALoanedSequenceIsFilledUpToItsMaximumOnly) {
    // The array has three slots but only two are loaned. The third is a marker that shows a write
    // past the loaned maximum.
    char *buffer[3] = {nullptr, nullptr, const_cast<char *>("untouched")};
    DDS_StringSeq seq = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_StringSeq_loan_contiguous(&seq, buffer, 0, 2));
    // Four names do not fit in two slots. The call reports this, yet still delivers the two that
    // do, so the length is 2 and not 0.
    EXPECT_EQ(DDS_DomainParticipant_get_registered_contentfilters(participant_, &seq), DDS_RETCODE_OUT_OF_RESOURCES);
    EXPECT_EQ(DDS_StringSeq_get_length(&seq), 2);
    EXPECT_STREQ(buffer[2], "untouched");
    // Which two of the names arrive is left open; the test asks only that both are builtin ones.
    EXPECT_TRUE(DDS_ContentFilter_is_builtin(buffer[0]));
    EXPECT_TRUE(DDS_ContentFilter_is_builtin(buffer[1]));
    // Ends the loan so that the same sequence can take the larger buffer below.
    DDS_StringSeq_unloan(&seq);

    char *room[6] = {};
    ASSERT_TRUE(DDS_StringSeq_loan_contiguous(&seq, room, 0, 6));
    EXPECT_EQ(DDS_DomainParticipant_get_registered_contentfilters(participant_, &seq), DDS_RETCODE_OK);
    // The length is the number of names, 4, and not the loaned maximum of 6; the slot after the
    // last name stays null.
    EXPECT_EQ(DDS_StringSeq_get_length(&seq), 4);
    EXPECT_EQ(room[4], nullptr);
    DDS_StringSeq_unloan(&seq);
}

TEST(ContentFilterNames, BuiltinNamesAndFreeingNames) {
    // OVXSQLFILTER counts as a builtin name although a participant does not list it among its
    // registered classes.
    for (const char *name : {"DDSSQL", "DDSSTRINGMATCH", "DDSPRIFLTR", "OVXSQLFILTER", "DDSSyncFilter"}) {
        EXPECT_TRUE(DDS_ContentFilter_is_builtin(name)) << name;
    }
    // The comparison is case-sensitive, and a null name is simply not builtin.
    EXPECT_FALSE(DDS_ContentFilter_is_builtin("ddssql"));
    EXPECT_FALSE(DDS_ContentFilter_is_builtin(nullptr));
    char *copy = DDS_String_dup("DDSSQL");
    // Takes the address of the pointer so that it can reset it to null, which makes the repeated
    // call at the end harmless.
    DDS_ContentFilter_free_filter_name(&copy);
    EXPECT_EQ(copy, nullptr);
    // Both kinds of null are accepted: no address at all here, and the address of a null pointer
    // on the next line.
    DDS_ContentFilter_free_filter_name(nullptr);
    DDS_ContentFilter_free_filter_name(&copy);
}

// Needs no participant: these calls work on the plain record alone.
TEST(FilterSampleInfo, InitializeCopyAndEquals) {
    DDS_FilterSampleInfo a;
    DDS_FilterSampleInfo_initialize(&a);
    EXPECT_EQ(a.priority, 0);
    // The default sequence number has all bits set in both halves, so a record that is merely
    // zeroed does not equal the default.
    EXPECT_EQ(a.sample_identity.sequence_number.high, -1);
    EXPECT_EQ(a.sample_identity.sequence_number.low, 0xffffffffu);
    EXPECT_TRUE(DDS_FilterSampleInfo_equals(&a, &DDS_FILTERSAMPLEINFO_DEFAULT));
    DDS_FilterSampleInfo b;
    // b was never initialized, so what it holds comes from the copy alone. The call returns its
    // destination.
    EXPECT_EQ(DDS_FilterSampleInfo_copy(&b, &a), &b);
    // Changes only the last of the 16 GUID bytes, so a comparison that stopped short would still
    // call the two equal.
    b.related_reader_guid.value[15] = 1;
    EXPECT_FALSE(DDS_FilterSampleInfo_equals(&a, &b));
    // Two nulls are equal, and a null never equals a record.
    EXPECT_TRUE(DDS_FilterSampleInfo_equals(nullptr, nullptr));
    EXPECT_FALSE(DDS_FilterSampleInfo_equals(&a, nullptr));
    LogCapture log;
    // A null source gives a null result, and the log names the argument.
    EXPECT_EQ(DDS_FilterSampleInfo_copy(&b, nullptr), nullptr);
    EXPECT_TRUE(log.contains("src"));
}

// The wrappers the core calls, over a registered class's record.
TEST_F(ContentFilterRegistryTest, WrappersConvertForTheClass) {
    Recorder r;
    const DDS_ContentFilter f = filterOf(&r);
    ASSERT_EQ(DDS_DomainParticipant_register_contentfilter(participant_, "wrapped", &f), DDS_RETCODE_OK);
    PRESContentFilterType type{};
    ASSERT_TRUE(PRESContentFilterTypeTable_lookup(DDS_DomainParticipant_get_contentfilter_typesI(participant_),
                                                  "wrapped", &type, nullptr));
    // An application class is not marked builtin and has no evaluation on serialized data.
    // filterOf sets no writer callbacks, so the writer wrappers are null as well.
    EXPECT_EQ(type.builtin, 0u);
    EXPECT_EQ(type.evaluateOnSerialized, nullptr);
    EXPECT_EQ(type.writerAttach, nullptr);
    EXPECT_EQ(type.writerDetach, nullptr);

    // The core passes parameters as an array and a count; the wrapper turns them into the
    // DDS_StringSeq that recordCompile reads.
    const char *params[] = {"1", "'x'"};
    struct Status {
        DDS_ReturnCode_t compiled;
        DDS_Long status;
    };
    // The expected translation of return codes: OK becomes 0, a bad parameter 2 and a general
    // error 1.
    for (const Status &s :
         {Status{DDS_RETCODE_OK, 0}, Status{DDS_RETCODE_BAD_PARAMETER, 2}, Status{DDS_RETCODE_ERROR, 1}}) {
        r.compileResult = s.compiled;
        // None of the expected values, so a wrapper that left the status alone would be noticed.
        DDS_Long status = -5;
        void *compiled = type.compile(nullptr, type.internal, "x = %0", params, 2, nullptr, "T", nullptr, &status);
        EXPECT_EQ(status, s.status);
        // Holds in all three passes: the wrapper hands back the class's pointer even when
        // compiling failed.
        EXPECT_EQ(compiled, &r);
    }
    EXPECT_EQ(r.expression, "x = %0");
    EXPECT_EQ(r.parameters, (std::set<std::string>{"1", "'x'"}));

    // Without the core's information the class sees the defaults.
    r.priority = -1;
    {
        LogCapture log;
        EXPECT_EQ(type.evaluate(nullptr, type.internal, &r, nullptr, nullptr), 1);
    }
    // The null information was replaced by the default record, whose priority is 0; the -1 set
    // before the call is gone.
    EXPECT_EQ(r.priority, 0);
    PRESFilterSampleInfo info{};
    info.priority = 7;
    EXPECT_EQ(type.evaluate(nullptr, type.internal, &r, nullptr, &info), 1);
    // With information given, the priority reaches the class unchanged.
    EXPECT_EQ(r.priority, 7);
    EXPECT_EQ(type.query(nullptr, type.internal, &r), 0);
    type.finalize(nullptr, type.internal, &r);
    // One call of the wrapper is one call of the class's finalize.
    EXPECT_EQ(r.finalized, 1);
}

// A writer-side class gets its parameters out of the core's block.
struct WriterRecorder {
    // The parameters joined in order, each in brackets, so that an empty one still shows up as [].
    std::string parameters;
    DDS_Long cookieLength = 0;
};

TEST_F(ContentFilterRegistryTest, WriterCompileReadsTheParameterBlock) {
    // Static because the callbacks below are lambdas turned into plain function pointers. They
    // cannot capture, but they can name a static variable.
    static WriterRecorder w;
    // The static outlives the test, so it is cleared in case the test runs again in the same
    // process.
    w = WriterRecorder{};
    // Recorder's callbacks are used only to satisfy registration. filter_data stays null, so
    // compile and evaluate of this class must not be called here.
    DDS_ContentFilter f{};
    f.compile = recordCompile;
    f.evaluate = recordEvaluate;
    f.writer_attach = [](void *, void **out, void *) -> DDS_ReturnCode_t {
        *out = &w;
        return DDS_RETCODE_OK;
    };
    f.writer_detach = [](void *, void *) {};
    f.writer_compile = [](void *, void *, DDS_ExpressionProperty *prop, const char *, const DDS_StringSeq *params,
                          const DDS_TypeCode *, const char *, const DDS_Cookie_t *cookie) -> DDS_ReturnCode_t {
        for (DDS_Long i = 0; i < DDS_StringSeq_get_length(params); ++i) {
            // Appends, which is why the test clears the string before the second compile.
            w.parameters += std::string("[") + *DDS_StringSeq_get_reference(params, i) + "]";
        }
        w.cookieLength = DDS_OctetSeq_get_length(&cookie->value);
        // Sets one flag and leaves the rest, so the test can see in the core's property array
        // which slot it lands in.
        prop->key_only_filter = DDS_BOOLEAN_TRUE;
        return DDS_RETCODE_OK;
    };
    f.writer_evaluate = [](void *, void *, const void *, const DDS_FilterSampleInfo *) -> DDS_CookieSeq * {
        return nullptr;
    };
    f.writer_finalize = [](void *, void *, const DDS_Cookie_t *) {};
    f.writer_return_loan = [](void *, void *, DDS_CookieSeq *) {};
    ASSERT_EQ(DDS_DomainParticipant_register_contentfilter(participant_, "writer", &f), DDS_RETCODE_OK);
    PRESContentFilterType type{};
    ASSERT_TRUE(PRESContentFilterTypeTable_lookup(DDS_DomainParticipant_get_contentfilter_typesI(participant_),
                                                  "writer", &type, nullptr));
    // Checked with ASSERT because the pointer is called next. Here it is set, unlike for a class
    // without writer callbacks.
    ASSERT_NE(type.writerAttach, nullptr);
    // Starts at a value other than 0, so the 0 expected below must have been written by the
    // wrapper.
    DDS_Long error = 5;
    void *wfd = type.writerAttach(type.internal, nullptr, &error);
    EXPECT_EQ(error, 0);
    // The pointer the class stored through its out argument comes back as the wrapper's return
    // value.
    EXPECT_EQ(wfd, &w);
    // The strings lie one after another, each ended by a zero byte. The third, empty one is the
    // zero that the compiler adds to the literal, and the count of 3 passed along says where to
    // stop.
    const char block[] = "a\0bc\0";  // a, bc and an empty string
    const DDS_Octet cookie[16] = {1};
    // Both slots start at -1, so the 1 and the 0 expected after the call are both the wrapper's
    // doing.
    DDS_Long property[2] = {-1, -1};
    DDS_Long status = -5;
    type.writerCompile(type.internal, wfd, property, "x", block, 3, nullptr, "T", cookie, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(w.parameters, "[a][bc][]");
    // The core passes a bare pointer to the cookie; the class sees a sequence of 16 octets.
    EXPECT_EQ(w.cookieLength, 16);
    // Slot 0 carries key_only_filter, which the class set; slot 1 comes out as 0.
    EXPECT_EQ(property[0], 1);
    EXPECT_EQ(property[1], 0);
    // A missing cookie is refused before the class is called.
    w.parameters.clear();
    {
        LogCapture log;
        type.writerCompile(type.internal, wfd, property, "x", block, 3, nullptr, "T", nullptr, &status);
    }
    // The status was 0 from the first compile, so the 1 was written by this call, and the empty
    // string shows that the class was not reached.
    EXPECT_EQ(status, 1);
    EXPECT_EQ(w.parameters, "");
}

}  // namespace
