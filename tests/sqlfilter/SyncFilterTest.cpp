// The replication-filter data types and the synchronization filter.
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "core/cdr/CdrStream.h"
#include "core/cdr/SampleAccessInfo.h"

#include "sqlfilter/SqlFilterFixture.h"
#include "dds_c/dds_c_string.h"

namespace {

using namespace sqltest;

// Test GUIDs differ in their last byte alone, so one small number names a participant in the
// tables below.
DDS_Filter_Guid guid(unsigned char last) {
    DDS_Filter_Guid g{};
    g.value[15] = last;
    return g;
}

// The same numbering in the GUID type of the sample information: dguid(7) has the bytes of
// guid(7), which is how a sample is made to match a filter entry.
DDS_GUID_t dguid(unsigned char last) {
    DDS_GUID_t g{};
    g.value[15] = last;
    return g;
}

// Appends one component. A failed assertion here leaves this helper but not the calling test,
// which goes on with the component missing or incomplete.
void addComponent(DDS_Filter_ReplicationFilter *f, unsigned char source, unsigned char provider, DDS_Long high,
                  DDS_UnsignedLong low) {
    const DDS_Long n = DDS_Filter_SourceComponentSeq_get_length(&f->source_components);
    ASSERT_TRUE(DDS_Filter_SourceComponentSeq_ensure_length(&f->source_components, n + 1, n + 1));
    // The reference is taken after the sequence has grown, since growth may move the elements. The
    // old length n is the index of the new last element.
    DDS_Filter_SourceComponent *c = DDS_Filter_SourceComponentSeq_get_reference(&f->source_components, n);
    c->source_virtual_guid = guid(source);
    c->selected_remote_provider = guid(provider);
    c->last_published_virtual_sn = {high, low};
}

TEST(ReplicationFilterTypes, CreatedFilterSerializesToItsWireForm) {
    DDS_Filter_ReplicationFilter *f = DDS_Filter_ReplicationFilterPluginSupport_create_data();
    ASSERT_NE(f, nullptr);
    ASSERT_NE(f->user_filter, nullptr);
    EXPECT_STREQ(f->user_filter, "");
    EXPECT_EQ(DDS_Filter_SourceComponentSeq_get_length(&f->source_components), 0);
    DDS_UnsignedLong length = 0;
    // A null buffer asks for the length alone, without writing.
    ASSERT_TRUE(DDS_Filter_ReplicationFilterPlugin_serialize_to_cdr_buffer(nullptr, &length, f));
    EXPECT_EQ(length, 32u);
    char buffer[64];
    // The length argument works both ways: it brings the capacity in and takes the number of bytes
    // written out.
    DDS_UnsignedLong written = sizeof(buffer);
    ASSERT_TRUE(DDS_Filter_ReplicationFilterPlugin_serialize_to_cdr_buffer(buffer, &written, f));
    EXPECT_EQ(written, 32u);
    // The encapsulation header for little-endian CDR, then the string length 1, which counts the
    // terminator, then the terminator itself.
    const unsigned char start[9] = {0x00, 0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(std::memcmp(buffer, start, sizeof(start)), 0);

    // Padding after the string: L = 4 puts the count at 24, L = 5 at 28.
    DDS_String_replace(&f->user_filter, "abc");
    addComponent(f, 1, 2, 0, 5);
    ASSERT_TRUE(DDS_Filter_ReplicationFilterPlugin_serialize_to_cdr_buffer(nullptr, &length, f));
    // The header is 4 bytes. The string takes 4 + 4 and the GUID 16, which puts the count at 24
    // with no padding. The component adds two 16-byte GUIDs and an 8-byte sequence number, so the
    // total is 72.
    EXPECT_EQ(length, 4u + 24 + 4 + 40);
    DDS_String_replace(&f->user_filter, "abcd");
    ASSERT_TRUE(DDS_Filter_ReplicationFilterPlugin_serialize_to_cdr_buffer(nullptr, &length, f));
    // One more character makes the body 4 + 5 + 16 = 25 bytes before the count, which needs 4-byte
    // alignment and moves to 28. The total becomes 76.
    EXPECT_EQ(length, 4u + 28 + 4 + 40);
    // Too small a buffer is refused.
    written = 20;
    // The stated capacity of 20 counts here, not the real size of the array; the filter now needs
    // 76 bytes.
    EXPECT_FALSE(DDS_Filter_ReplicationFilterPlugin_serialize_to_cdr_buffer(buffer, &written, f));
    DDS_Filter_ReplicationFilterPluginSupport_destroy_data(f);
}

// The types' programs lay out their C records, and the interpreter writes
// the same bytes as the types' own serializer.
TEST(ReplicationFilterTypes, InterpreterProgramsMatchTheRecordsAndTheWireForm) {
    // The order of the table matters, because the replication filter is taken from it below as
    // types[3].
    const struct {
        OVXXCdrInterpreterPrograms *programs;
        std::size_t size;
    } types[] = {{DDS_Filter_GuidPlugin_get_programs(), sizeof(DDS_Filter_Guid)},
                 {DDS_Filter_SeqNumberPlugin_get_programs(), sizeof(DDS_Filter_SeqNumber)},
                 {DDS_Filter_SourceComponentPlugin_get_programs(), sizeof(DDS_Filter_SourceComponent)},
                 {DDS_Filter_ReplicationFilterPlugin_get_programs(), sizeof(DDS_Filter_ReplicationFilter)}};
    for (const auto &t : types) {
        ASSERT_NE(t.programs, nullptr);
        // Equal sizes are needed before the programs may be run on the C records, as they read and
        // write the records by offset.
        EXPECT_EQ(OVXXCdrInterpreterPrograms_getSampleSize(t.programs), t.size);
    }
    DDS_Filter_ReplicationFilter *f = DDS_Filter_ReplicationFilterPluginSupport_create_data();
    ASSERT_NE(f, nullptr);
    DDS_String_replace(&f->user_filter, "abcd");
    f->self_guid = guid(9);
    // A negative high half and, in the next component, a low half with all bits set would show a
    // mix-up of signed and unsigned fields.
    addComponent(f, 1, 2, -1, 5);
    addComponent(f, 3, 4, 0, 0xFFFFFFFFu);
    DDS_UnsignedLong length = 0;
    ASSERT_TRUE(DDS_Filter_ReplicationFilterPlugin_serialize_to_cdr_buffer(nullptr, &length, f));
    // Sized by the measuring call. The length then goes back in as the capacity of this buffer.
    std::vector<char> own(length);
    ASSERT_TRUE(DDS_Filter_ReplicationFilterPlugin_serialize_to_cdr_buffer(own.data(), &length, f));
    // Little-endian CDR is chosen because the type's own serializer writes that form, and the
    // comparison below is byte for byte, header included.
    const std::vector<unsigned char> interpreted = serialize(types[3].programs, f, OVX_CDR_ENCAPSULATION_CDR_LE);
    ASSERT_EQ(interpreted.size(), own.size());
    EXPECT_EQ(std::memcmp(interpreted.data(), own.data(), own.size()), 0);
    // Without key members the key is the whole sample: unbounded for the
    // filter, the DHEADER and 16 bytes for a GUID in XCDR2.
    EXPECT_EQ(
        DDS_Filter_ReplicationFilterPlugin_get_serialized_key_max_size(nullptr, 1, OVX_CDR_ENCAPSULATION_CDR_LE, 0),
        2147482623u);
    // The delimiter of 4 bytes and the GUID of 16 give 20.
    EXPECT_EQ(DDS_Filter_GuidPlugin_get_serialized_key_max_size(nullptr, 1, OVX_CDR_ENCAPSULATION_CDR_LE, 0), 20u);
    EXPECT_EQ(DDS_Filter_GuidPlugin_get_serialized_key_max_size_for_keyhash(nullptr, OVX_CDR_ENCAPSULATION_CDR2_BE, 0),
              20u);
    for (const auto &t : types) {
        // Takes the programs off the factory's list, and so has to follow their last use, the
        // serialization above.
        DDS_TypeCodeFactory_remove_programs_from_global_list(DDS_TypeCodeFactory_get_instance(), t.programs);
    }
    DDS_Filter_ReplicationFilterPluginSupport_destroy_data(f);
}

TEST(ReplicationFilterTypes, CopyCreateAndDestroyWithParameters) {
    DDS_TypeAllocationParams_t noMemory = DDS_TYPE_ALLOCATION_PARAMS_DEFAULT;
    // With memory allocation switched off, the create functions of the four types return null
    // instead of a sample with unset pointers.
    noMemory.allocate_memory = DDS_BOOLEAN_FALSE;
    LogCapture log;
    EXPECT_EQ(DDS_Filter_GuidPluginSupport_create_data_w_params(&noMemory), nullptr);
    EXPECT_EQ(DDS_Filter_SeqNumberPluginSupport_create_data_w_params(&noMemory), nullptr);
    EXPECT_EQ(DDS_Filter_SourceComponentPluginSupport_create_data_w_params(&noMemory), nullptr);
    EXPECT_EQ(DDS_Filter_ReplicationFilterPluginSupport_create_data_w_params(&noMemory), nullptr);
    EXPECT_EQ(DDS_Filter_ReplicationFilterPluginSupport_create_data_w_params(nullptr), nullptr);

    DDS_Filter_ReplicationFilter *a = DDS_Filter_ReplicationFilterPluginSupport_create_data();
    DDS_Filter_ReplicationFilter *b = DDS_Filter_ReplicationFilterPluginSupport_create_data();
    DDS_String_replace(&a->user_filter, "x > 1");
    a->self_guid = guid(9);
    addComponent(a, 1, 2, 3, 4);
    // The copy must own its string and components: a is finalized below while b still exists, and
    // b is then destroyed on its own.
    ASSERT_TRUE(DDS_Filter_ReplicationFilter_copy(b, a));
    EXPECT_STREQ(b->user_filter, "x > 1");
    EXPECT_EQ(b->self_guid.value[15], 9);
    ASSERT_EQ(DDS_Filter_SourceComponentSeq_get_length(&b->source_components), 1);
    EXPECT_FALSE(DDS_Filter_ReplicationFilter_copy(nullptr, a));
    // finalize_w_params with NULL parameters leaves the sample; destroy
    // with NULL parameters frees without finalizing.
    DDS_Filter_ReplicationFilter_finalize_w_params(a, nullptr);
    EXPECT_STREQ(a->user_filter, "x > 1");
    // The call below with null parameters frees the record without its contents, so the string and
    // the components have to be released here first or they would leak.
    DDS_Filter_ReplicationFilter_finalize(a);
    DDS_Filter_ReplicationFilterPluginSupport_destroy_data_w_params(a, nullptr);
    DDS_Filter_ReplicationFilterPluginSupport_destroy_data(b);

    // A sequence of filters grows with empty filters and copies deeply.
    DDS_Filter_ReplicationFilterSeq seq = DDS_SEQUENCE_INITIALIZER;
    // The maximum is raised before the length. The elements made this way are ready to use, as the
    // check of the last one, index 2, shows.
    ASSERT_TRUE(DDS_Filter_ReplicationFilterSeq_set_maximum(&seq, 3));
    ASSERT_TRUE(DDS_Filter_ReplicationFilterSeq_set_length(&seq, 3));
    EXPECT_STREQ(DDS_Filter_ReplicationFilterSeq_get_reference(&seq, 2)->user_filter, "");
    DDS_Filter_ReplicationFilterSeq other = DDS_SEQUENCE_INITIALIZER;
    ASSERT_NE(DDS_Filter_ReplicationFilterSeq_copy(&other, &seq), nullptr);
    // The copy is finalized first and the source goes on being used, which works because the
    // elements are not shared.
    DDS_Filter_ReplicationFilterSeq_finalize(&other);
    // Lowering the maximum to 0 succeeds even though the length is still 3, so the elements are
    // given up along with the buffer.
    ASSERT_TRUE(DDS_Filter_ReplicationFilterSeq_set_maximum(&seq, 0));
    DDS_Filter_ReplicationFilterSeq_finalize(&seq);

    EXPECT_NE(DDS_Filter_ReplicationFilter_get_typecode(), nullptr);
    EXPECT_EQ(DDS_Filter_ReplicationFilterPlugin_get_key_kind(), 0);
}

TEST(SyncFilter, EncodeDecodeRoundTrip) {
    DDS_Filter_ReplicationFilter *f = DDS_Filter_ReplicationFilterPluginSupport_create_data();
    DDS_String_replace(&f->user_filter, "i32 < 0");
    f->self_guid = guid(7);
    // The pair -1 and 0xFFFFFFFF sets the bits of both halves, so a lost sign or a narrowed value
    // would show after decoding.
    addComponent(f, 1, 2, -1, 0xFFFFFFFFu);
    addComponent(f, 3, 4, 5, 6);
    char *text = DDS_SyncFilter_encodeReplicationFilter(f);
    ASSERT_NE(text, nullptr);
    // The target is a created sample, because decoding fills an existing record and replaces its
    // string and sequence.
    DDS_Filter_ReplicationFilter *back = DDS_Filter_ReplicationFilterPluginSupport_create_data();
    ASSERT_TRUE(DDS_SyncFilter_decodeReplicationFilter(back, text));
    EXPECT_STREQ(back->user_filter, "i32 < 0");
    // Compares the 16 GUID bytes at once, not just the last one that guid() sets.
    EXPECT_EQ(std::memcmp(&back->self_guid, &f->self_guid, 16), 0);
    ASSERT_EQ(DDS_Filter_SourceComponentSeq_get_length(&back->source_components), 2);
    const DDS_Filter_SourceComponent *c = DDS_Filter_SourceComponentSeq_get_reference(&back->source_components, 0);
    EXPECT_EQ(c->last_published_virtual_sn.high, -1);
    EXPECT_EQ(c->last_published_virtual_sn.low, 0xFFFFFFFFu);
    LogCapture log;
    // This text fails as an encoding, while the next one decodes but holds too few bytes for a
    // sample. Both failures are reported by the return value, and back can still be destroyed
    // afterwards.
    EXPECT_FALSE(DDS_SyncFilter_decodeReplicationFilter(back, "not base64!"));
    EXPECT_FALSE(DDS_SyncFilter_decodeReplicationFilter(back, "AAEAAA=="));  // a header, no sample
    // The encoder hands the string over to the caller, who frees it with the string function of
    // the library.
    DDS_String_free(text);
    DDS_Filter_ReplicationFilterPluginSupport_destroy_data(back);
    DDS_Filter_ReplicationFilterPluginSupport_destroy_data(f);
}

// Runs the filter end to end: compile() builds a replication filter, turns it into text and
// compiles that, and pass() evaluates it on sample_ with made-up sample information. Tests may
// call compile() again to change the filter while the sample stays as it is.
class SyncFilterEvaluate : public ::testing::Test {
protected:
    // A component is given as source, provider, high and low. The long long elements hold both a
    // negative high half and a low half up to 0xFFFFFFFF, and the casts below narrow them to their
    // field types.
    void compile(unsigned char self, std::initializer_list<std::array<long long, 4>> components,
                 const char *userFilter = "") {
        DDS_Filter_ReplicationFilter *f = DDS_Filter_ReplicationFilterPluginSupport_create_data();
        DDS_String_replace(&f->user_filter, userFilter);
        f->self_guid = guid(self);
        for (const auto &c : components) {
            addComponent(f, static_cast<unsigned char>(c[0]), static_cast<unsigned char>(c[1]),
                         static_cast<DDS_Long>(c[2]), static_cast<DDS_UnsignedLong>(c[3]));
        }
        char *text = DDS_SyncFilter_encodeReplicationFilter(f);
        // The text no longer depends on f, so the filter data can go before compilation.
        DDS_Filter_ReplicationFilterPluginSupport_destroy_data(f);
        ASSERT_NE(text, nullptr);
        // The current handle goes in twice, as the place for the result and as the previous filter
        // in the last argument. On the first call it is null; later calls replace the filter,
        // which leaves one handle for TearDown.
        ASSERT_EQ(DDS_SyncFilter_compile(nullptr, &compiled_, text, nullptr, type_.type(), nullptr, compiled_),
                  DDS_RETCODE_OK);
        DDS_String_free(text);
    }
    // Builds the information for one sample. The source is who the data comes from, and the writer
    // with the sequence number is its identity. A related value of 0 leaves the related source at
    // its default, so 0 cannot be tested as a related GUID.
    bool pass(unsigned char source, unsigned char writer, DDS_Long high, DDS_UnsignedLong low,
              unsigned char related = 0) {
        DDS_FilterSampleInfo info = DDS_FILTERSAMPLEINFO_DEFAULT;
        info.source_guid = dguid(source);
        info.sample_identity.writer_guid = dguid(writer);
        // High half first, as in the component's sequence number.
        info.sample_identity.sequence_number = {high, low};
        if (related != 0) {
            info.related_source_guid = dguid(related);
        }
        return DDS_SyncFilter_evaluate(nullptr, compiled_, &sample_, &info) != 0;
    }
    // The filled sample points into the member arrays below, so they have to live as long as it
    // does.
    void SetUp() override { fill(&sample_, inners_, values_, wide_); }
    void TearDown() override {
        // The handle is still null when a test does not call compile(), and the finalizer is
        // called with that null too.
        DDS_SyncFilter_filterFinalize(nullptr, compiled_);
        // The sequence was lent values_, so the loan is returned here rather than leaving the
        // sequence to hold memory it does not own.
        DDS_LongSeq_unloan(&sample_.s.seq);
    }

    // Members are destroyed after TearDown, so the type code outlives the filter compiled from it.
    TestType type_;
    Inner inners_[2] = {{1, 1.0}, {2, 2.0}};
    DDS_Long values_[2] = {100, 200};
    // Zero-terminated, because the wname member is read as a wide string.
    DDS_Wchar wide_[2] = {'w', 0};
    SampleWithShade sample_;
    void *compiled_ = nullptr;
};

// With self 7 and no components, a sample from source 1 passes, one from source 7 is the filter's
// own, and one with a related source is refused since no component names a provider for it.
TEST_F(SyncFilterEvaluate, EmptyFilterRefusesSelfAndRelatedSources) {
    compile(7, {});
    EXPECT_TRUE(pass(1, 1, 0, 1));
    EXPECT_FALSE(pass(7, 1, 0, 1));
    EXPECT_FALSE(pass(1, 1, 0, 1, 5));
    EXPECT_FALSE(DDS_SyncFilter_query(nullptr, compiled_));
}

TEST_F(SyncFilterEvaluate, ComponentsSelectNewerSamplesFromTheirProvider) {
    // The component's source is matched with the writer GUID of the sample identity, not with the
    // source GUID, which is 9 here. A match then asks for a sequence number above 0:5.
    compile(7, {{1, 2, 0, 5}});  // source 1, provider 2, last published 5
    EXPECT_TRUE(pass(9, 1, 0, 6));
    EXPECT_FALSE(pass(9, 1, 0, 5));
    // When a related source is set, it has to be the selected provider. Related 2 passes and
    // related 3 fails, with the same sequence number.
    EXPECT_TRUE(pass(9, 1, 0, 6, 2));
    EXPECT_FALSE(pass(9, 1, 0, 6, 3));
    // Writer 4 matches no component, so its sequence number 1 is not held against the 5 of writer
    // 1.
    EXPECT_TRUE(pass(9, 4, 0, 1));   // another writer
    // The test for own samples comes out on top: this sequence number is new enough, but source 7
    // is the filter itself.
    EXPECT_FALSE(pass(7, 1, 0, 6));  // own samples
    // Sequence numbers: high signed, then low unsigned.
    compile(7, {{1, 2, 0, 1}});
    // Compared as unsigned, 0xFFFFFFFF is above 1. As a signed number it would be -1 and the
    // sample would be refused.
    EXPECT_TRUE(pass(9, 1, 0, 0xFFFFFFFFu));
    // The high half -1 is below 0, and that settles the order whatever the low half holds.
    EXPECT_FALSE(pass(9, 1, -1, 0xFFFFFFFFu));
    compile(7, {{1, 2, 0, 0xFFFFFFFFu}});
    // The carry case: 1:0 directly follows 0:0xFFFFFFFF, so the larger high half wins over the
    // smaller low half.
    EXPECT_TRUE(pass(9, 1, 1, 0));
}

TEST_F(SyncFilterEvaluate, UserFilterRunsOnTheData) {
    compile(7, {}, "i32 < 0");
    // The source tests let this sample through, and fill() set i32 to -100000, so the expression
    // holds.
    EXPECT_TRUE(pass(1, 1, 0, 1));
    // Serialized samples: the source tests, then the user filter on the data.
    DDS_FilterSampleInfo info = DDS_FILTERSAMPLEINFO_DEFAULT;
    OVXXCdrInterpreterPrograms programs;
    ASSERT_TRUE(OVXXCdrInterpreterPrograms_initialize(&programs, type_.type(), nullptr, OVXXCDR_PROGRAM_ALL));
    // Kept because the checks at the end of the test evaluate the in-memory sample again and rely
    // on its negative i32.
    const DDS_Long saved = sample_.s.i32;
    for (DDS_Long i32 : {-3, 3}) {
        sample_.s.i32 = i32;
        std::vector<unsigned char> bytes = serialize(&programs, &sample_, OVX_CDR_ENCAPSULATION_CDR2_BE);
        // The encoding version and byte order given here have to agree with the encapsulation
        // passed to serialize() above.
        OVXCdrStream stream(bytes.data(), bytes.size(), OVXCdrEncodingVersion::XCDR2, false);
        std::uint16_t id = 0;
        // The filter expects the stream to stand after the header, at the start of the sample.
        ASSERT_TRUE(stream.readEncapsulation(id));
        // The default information passes the source tests, so the result follows i32 alone: -3
        // passes and 3 does not.
        EXPECT_EQ(DDS_SyncFilter_evaluateOnSerialized(nullptr, compiled_, &stream, &info) != 0, i32 < 0);
    }
    OVXXCdrInterpreterPrograms_finalize(&programs);
    sample_.s.i32 = saved;
    compile(7, {});
    // The argument is a plain string and not a stream. That works because a filter without a user
    // expression decides on the information and does not touch the data.
    EXPECT_TRUE(DDS_SyncFilter_evaluateOnSerialized(nullptr, compiled_, "cdr", &info));
    info.source_guid = dguid(7);
    EXPECT_FALSE(DDS_SyncFilter_evaluateOnSerialized(nullptr, compiled_, "cdr", &info));
    compile(7, {}, "i32 < 0");
    // Compiles over a filter that already has a user expression. With i32 at -100000 the old
    // expression would pass, so the refusal below shows that the new one is in force.
    compile(7, {}, "i32 > 0");
    EXPECT_FALSE(pass(1, 1, 0, 1));
    // Refused on two grounds, the filter's own source and the expression.
    EXPECT_FALSE(pass(7, 1, 0, 1));
}

TEST_F(SyncFilterEvaluate, CompileFailures) {
    LogCapture log;
    void *compiled = nullptr;
    // This text cannot be decoded into a replication filter, so compilation fails before there is
    // a user expression to look at, and the handle stays null.
    EXPECT_EQ(DDS_SyncFilter_compile(nullptr, &compiled, "@@@@", nullptr, type_.type(), nullptr, nullptr),
              DDS_RETCODE_ERROR);
    EXPECT_EQ(compiled, nullptr);
    DDS_Filter_ReplicationFilter *f = DDS_Filter_ReplicationFilterPluginSupport_create_data();
    // The text made from this filter decodes well; the failure comes later, when the expression
    // names a member that the type does not have.
    DDS_String_replace(&f->user_filter, "nosuch = 1");
    char *text = DDS_SyncFilter_encodeReplicationFilter(f);
    EXPECT_EQ(DDS_SyncFilter_compile(nullptr, &compiled, text, nullptr, type_.type(), nullptr, nullptr),
              DDS_RETCODE_ERROR);
    // The message quotes the user's expression, which is otherwise hidden inside the encoded text.
    EXPECT_TRUE(log.contains("cannot compile user SQL filter expression: nosuch = 1"));
    // The same text with no type code: this is reported as a bad parameter and not as a failed
    // compilation.
    EXPECT_EQ(DDS_SyncFilter_compile(nullptr, &compiled, text, nullptr, nullptr, nullptr, nullptr),
              DDS_RETCODE_BAD_PARAMETER);
    DDS_String_free(text);
    DDS_Filter_ReplicationFilterPluginSupport_destroy_data(f);
    // Finalizing a null filter is accepted.
    DDS_SyncFilter_filterFinalize(nullptr, nullptr);
}

}  // namespace

namespace {

// Builds the bytes by hand instead of with the serializer, so that the reader is checked against
// the encoding itself. Nested parts are built in their own vectors first, because the byte length
// that precedes them has to be known before they are appended.
TEST(ReplicationFilterTypes, ReadsXcdr2AndBigEndian) {
    // Delimited XCDR2, little-endian: user_filter "a", self_guid ...07, one
    // component (source ...01, provider ...02, sequence number 0:5).
    std::vector<unsigned char> body;
    // Appends a little-endian number after padding to 4 bytes, so 5 becomes 05 00 00 00. The
    // padding counts from the start of the given vector, which is right as long as that vector is
    // later placed at a multiple of 4.
    auto u32 = [&](std::vector<unsigned char> &v, DDS_UnsignedLong x) {
        while (v.size() % 4 != 0)
            v.push_back(0);
        for (int i = 0; i < 4; ++i)
            v.push_back(static_cast<unsigned char>(x >> (8 * i)));
    };
    // A delimited GUID: its length 16, then 15 zero bytes and the last byte, 20 bytes together.
    auto guidBytes = [&](std::vector<unsigned char> &v, unsigned char last) {
        u32(v, 16);
        for (int i = 0; i < 15; ++i)
            v.push_back(0);
        v.push_back(last);
    };
    // The length 2 counts the character and the terminator. The body then stands at 6 bytes, and
    // writing the GUID's length pads it to 8.
    u32(body, 2);
    body.push_back('a');
    body.push_back(0);
    guidBytes(body, 7);
    std::vector<unsigned char> component;
    guidBytes(component, 1);
    guidBytes(component, 2);
    std::vector<unsigned char> sn;
    u32(sn, 0);
    u32(sn, 5);
    // The sequence number has a length of its own, 8, in front of it. With the two GUIDs of 20
    // bytes, the component comes to 20 + 20 + 4 + 8 = 52 bytes.
    u32(component, static_cast<DDS_UnsignedLong>(sn.size()));
    component.insert(component.end(), sn.begin(), sn.end());
    std::vector<unsigned char> sequence;
    // The element count comes first, then the length of the one component. With the 52 bytes this
    // makes a sequence of 60.
    u32(sequence, 1);
    u32(sequence, static_cast<DDS_UnsignedLong>(component.size()));
    sequence.insert(sequence.end(), component.begin(), component.end());
    // The sequence's length stands before its count. The body is then 28 + 4 + 60 = 92 bytes long.
    u32(body, static_cast<DDS_UnsignedLong>(sequence.size()));
    body.insert(body.end(), sequence.begin(), sequence.end());
    std::vector<unsigned char> buffer = {0x00, 0x09, 0x00, 0x00};
    u32(buffer, static_cast<DDS_UnsignedLong>(body.size()));
    buffer.insert(buffer.end(), body.begin(), body.end());

    DDS_Filter_ReplicationFilter *f = DDS_Filter_ReplicationFilterPluginSupport_create_data();
    ASSERT_TRUE(DDS_Filter_ReplicationFilterPlugin_deserialize_from_cdr_buffer(
        f, reinterpret_cast<const char *>(buffer.data()), static_cast<DDS_UnsignedLong>(buffer.size())));
    EXPECT_STREQ(f->user_filter, "a");
    EXPECT_EQ(f->self_guid.value[15], 7);
    ASSERT_EQ(DDS_Filter_SourceComponentSeq_get_length(&f->source_components), 1);
    EXPECT_EQ(DDS_Filter_SourceComponentSeq_get_reference(&f->source_components, 0)->last_published_virtual_sn.low, 5u);
    // A length that overruns the buffer is refused.
    buffer[4] = 0xFF;
    // The low byte of the outer length was 92 and is now 255, while 92 bytes follow it.
    EXPECT_FALSE(DDS_Filter_ReplicationFilterPlugin_deserialize_from_cdr_buffer(
        f, reinterpret_cast<const char *>(buffer.data()), static_cast<DDS_UnsignedLong>(buffer.size())));

    // XCDR1 big-endian of a sequence number.
    const unsigned char be[] = {0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFE, 0x00, 0x00, 0x01, 0x02};
    DDS_Filter_SeqNumber number;
    // Initialized first, since the reader fills an existing record.
    ASSERT_TRUE(DDS_Filter_SeqNumber_initialize(&number));
    ASSERT_TRUE(DDS_Filter_SeqNumberPlugin_deserialize_from_cdr_buffer(&number, reinterpret_cast<const char *>(be),
                                                                       sizeof(be)));
    // The bytes FF FF FF FE read from the most significant end give -2, and 00 00 01 02 gives
    // 0x102. In the wrong byte order both values would differ.
    EXPECT_EQ(number.high, -2);
    EXPECT_EQ(number.low, 0x102u);
    // The header names a parameter-list encapsulation, which this type is not read from. The 8
    // bytes after it are the right length, so the refusal is due to the header.
    const unsigned char unknown[] = {0x00, 0x03, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_FALSE(DDS_Filter_SeqNumberPlugin_deserialize_from_cdr_buffer(
        &number, reinterpret_cast<const char *>(unknown), sizeof(unknown)));
    DDS_Filter_ReplicationFilterPluginSupport_destroy_data(f);
}

}  // namespace

namespace {

TEST(ReplicationFilterTypes, MaxSizesAndPrinting) {
    // An unbounded string and an unbounded sequence leave no real maximum, so the result is the
    // library's value for unbounded.
    EXPECT_EQ(DDS_Filter_ReplicationFilterPlugin_get_serialized_sample_max_size(nullptr, 1, 1, 0), 2147482623u);
    // The 4-byte header and the 16 bytes of the GUID.
    EXPECT_EQ(DDS_Filter_GuidPlugin_get_serialized_sample_max_size(nullptr, 1, 1, 0), 20u);
    // Here the header is left out and the sample starts at offset 2: 2 bytes of padding and two
    // 4-byte halves make 10.
    EXPECT_EQ(DDS_Filter_SeqNumberPlugin_get_serialized_sample_max_size(nullptr, 0, 1, 2), 10u);
    // The header, two GUIDs and the sequence number: 4 + 16 + 16 + 8 = 44.
    EXPECT_EQ(DDS_Filter_SourceComponentPlugin_get_serialized_sample_max_size(nullptr, 1, 1, 0), 44u);

    DDS_Filter_ReplicationFilter *f = DDS_Filter_ReplicationFilterPluginSupport_create_data();
    DDS_String_replace(&f->user_filter, "x > 1");
    // A negative high half shows that the printer treats the field as signed.
    addComponent(f, 1, 2, -3, 4);
    LogCapture log;
    DDS_Filter_ReplicationFilterPluginSupport_print_data(f, "filter", 0);
    EXPECT_TRUE(log.contains("filter:")) << log.all();
    EXPECT_TRUE(log.contains("user_filter: \"x > 1\"")) << log.all();
    EXPECT_TRUE(log.contains("high: -3")) << log.all();
    // Printing a null sample is allowed and leaves a mark in the log instead of reading through
    // the pointer.
    DDS_Filter_ReplicationFilterPluginSupport_print_data(nullptr, "none", 0);
    EXPECT_TRUE(log.contains("NULL"));
    DDS_Filter_ReplicationFilterPluginSupport_destroy_data(f);
}

// The core reads a keyless filter's "key" as the whole sample, from where
// its stream stands.
TEST(ReplicationFilterTypes, KeyDeserializationReadsTheWholeSampleFromTheStream) {
    DDS_Filter_ReplicationFilter *f = DDS_Filter_ReplicationFilterPluginSupport_create_data();
    ASSERT_NE(f, nullptr);
    DDS_String_replace(&f->user_filter, "abcd");
    f->self_guid = guid(9);
    addComponent(f, 1, 2, -3, 5);
    DDS_UnsignedLong length = 0;
    ASSERT_TRUE(DDS_Filter_ReplicationFilterPlugin_serialize_to_cdr_buffer(nullptr, &length, f));
    std::vector<unsigned char> bytes(length);
    ASSERT_TRUE(
        DDS_Filter_ReplicationFilterPlugin_serialize_to_cdr_buffer(reinterpret_cast<char *>(bytes.data()), &length, f));
    // The two ways of calling: the function reads the encapsulation header itself, or the caller
    // has read it and the function starts at the sample.
    for (const bool readHeader : {true, false}) {
        DDS_Filter_ReplicationFilter *back = DDS_Filter_ReplicationFilterPluginSupport_create_data();
        // Built for another encoding: the header read sets the right one.
        OVXCdrStream stream(bytes.data(), bytes.size(), OVXCdrEncodingVersion::XCDR2, false);
        if (!readHeader) {
            std::uint16_t id = 0;
            ASSERT_TRUE(stream.readEncapsulation(id));
            // Reading the header by hand does not change how the stream decodes. It was built for
            // big-endian XCDR2 while the bytes are little-endian CDR, so the caller has to set the
            // encoding before the sample is read.
            stream.setEncoding(OVXCdrEncapsulation_version(id), OVXCdrEncapsulation_isLittleEndian(id));
        }
        ASSERT_TRUE(DDS_Filter_ReplicationFilterPlugin_deserialize_key(nullptr, &back, nullptr, &stream, readHeader,
                                                                       DDS_BOOLEAN_TRUE, nullptr));
        // Standing at the end shows that the components were read too, not just the members at the
        // front.
        EXPECT_EQ(stream.position(), bytes.size());
        EXPECT_STREQ(back->user_filter, "abcd");
        EXPECT_EQ(back->self_guid.value[15], 9);
        ASSERT_EQ(DDS_Filter_SourceComponentSeq_get_length(&back->source_components), 1);
        EXPECT_EQ(
            DDS_Filter_SourceComponentSeq_get_reference(&back->source_components, 0)->last_published_virtual_sn.high,
            -3);
        DDS_Filter_ReplicationFilterPluginSupport_destroy_data(back);
    }
    // A cut stream is refused.
    DDS_Filter_ReplicationFilter *back = DDS_Filter_ReplicationFilterPluginSupport_create_data();
    // The last 4 bytes are the low half of the component's sequence number, so the read gets
    // through nearly the whole sample before it fails.
    OVXCdrStream cut(bytes.data(), bytes.size() - 4, OVXCdrEncodingVersion::XCDR1, true);
    EXPECT_FALSE(DDS_Filter_ReplicationFilterPlugin_deserialize_key(nullptr, &back, nullptr, &cut, DDS_BOOLEAN_TRUE,
                                                                    DDS_BOOLEAN_TRUE, nullptr));
    // Without a place for the sample the call is refused as well.
    EXPECT_FALSE(DDS_Filter_ReplicationFilterPlugin_deserialize_key(nullptr, nullptr, nullptr, &cut, DDS_BOOLEAN_TRUE,
                                                                    DDS_BOOLEAN_TRUE, nullptr));
    // A sample that a failed read may have partly filled can still be destroyed in the usual way.
    DDS_Filter_ReplicationFilterPluginSupport_destroy_data(back);
    DDS_Filter_ReplicationFilterPluginSupport_destroy_data(f);
    EXPECT_EQ(DDS_Filter_ReplicationFilter_get_sample_access_info()->typeSize, sizeof(DDS_Filter_ReplicationFilter));
    EXPECT_EQ(DDS_Filter_Guid_get_sample_access_info()->typeSize, 16u);
    // The plug-in information holds the type's initializer and finalizer, and
    // they work through it.
    const OVXXCdrTypePluginInfo *info = DDS_Filter_ReplicationFilter_get_type_plugin_info();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->reserved[0], nullptr);
    // Not set up yet: the initializer below has to run before a member is looked at. As the record
    // is on the stack, the finalizer releases its contents and destroy_data must not be used on
    // it.
    DDS_Filter_ReplicationFilter sample;
    using Init = DDS_Boolean (*)(DDS_Filter_ReplicationFilter *, DDS_Boolean, DDS_Boolean);
    using Fini = DDS_Boolean (*)(DDS_Filter_ReplicationFilter *);
    // The information stores its functions under a general pointer type, so they have to be cast
    // back to their real signatures before the call.
    ASSERT_TRUE(reinterpret_cast<Init>(info->initializeEx)(&sample, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE));
    EXPECT_STREQ(sample.user_filter, "");
    EXPECT_TRUE(reinterpret_cast<Fini>(info->finalizeWithReturn)(&sample));
}

TEST(ReplicationFilterTypes, DataToStringRendersTheSampleAsText) {
    DDS_Filter_ReplicationFilter *f = DDS_Filter_ReplicationFilterPluginSupport_create_data();
    ASSERT_NE(f, nullptr);
    DDS_String_replace(&f->user_filter, "x > 3");
    addComponent(f, 1, 2, 0, 77);
    DDS_UnsignedLong size = 4;
    char small[4];
    // The print format is required. A null one is a bad parameter even though the sample and the
    // buffer are given.
    EXPECT_EQ(DDS_Filter_ReplicationFilterPlugin_data_to_string(f, small, &size, nullptr), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(
        DDS_Filter_ReplicationFilterPlugin_data_to_string(nullptr, small, &size, &DDS_PRINT_FORMAT_PROPERTY_DEFAULT),
        DDS_RETCODE_BAD_PARAMETER);
    // Four characters are too few, so this call fails, but it puts the size it needs into size.
    // The next lines allocate that much and ask again.
    EXPECT_NE(DDS_Filter_ReplicationFilterPlugin_data_to_string(f, small, &size, &DDS_PRINT_FORMAT_PROPERTY_DEFAULT),
              DDS_RETCODE_OK);
    ASSERT_GT(size, 4u);
    std::vector<char> text(size);
    EXPECT_EQ(
        DDS_Filter_ReplicationFilterPlugin_data_to_string(f, text.data(), &size, &DDS_PRINT_FORMAT_PROPERTY_DEFAULT),
        DDS_RETCODE_OK);
    // The text ends with a terminator, so the string is built from the pointer rather than from
    // the size.
    const std::string rendered(text.data());
    EXPECT_NE(rendered.find("user_filter"), std::string::npos) << rendered;
    EXPECT_NE(rendered.find("x > 3"), std::string::npos) << rendered;
    EXPECT_NE(rendered.find("77"), std::string::npos) << rendered;

    DDS_Filter_SeqNumber sn{-1, 4};
    // A null buffer with size 0 is the other way to measure. The return code is not looked at
    // here; the size that comes back is what counts.
    size = 0;
    DDS_Filter_SeqNumberPlugin_data_to_string(&sn, nullptr, &size, &DDS_PRINT_FORMAT_PROPERTY_DEFAULT);
    ASSERT_GT(size, 0u);
    std::vector<char> snText(size);
    EXPECT_EQ(DDS_Filter_SeqNumberPlugin_data_to_string(&sn, snText.data(), &size, &DDS_PRINT_FORMAT_PROPERTY_DEFAULT),
              DDS_RETCODE_OK);
    EXPECT_NE(std::string(snText.data()).find("-1"), std::string::npos) << snText.data();
    DDS_Filter_ReplicationFilterPluginSupport_destroy_data(f);
}

}  // namespace
