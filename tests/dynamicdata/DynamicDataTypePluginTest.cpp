// The dynamic-data type plug-in and type support: the table the core
// calls serializes, sizes and keys a dynamic-data sample exactly as the
// interpreter does the same sample of the generated layout, readers reuse
// their pool samples, and the type support prepares, registers and makes
// samples of its type.
#include <gtest/gtest.h>

#include <vector>

#include "core/cdr/Interpreter.h"
#include "dds_c/dds_c_domain.h"
#include "dds_c/dds_c_domain_qos.h"
#include "dynamicdata/DynamicDataFixture.h"
#include "src/dynamicdata/TypePlugin.h"
#include "support/LogCapture.h"

using namespace ddtest;

namespace {

using Bytes = std::vector<unsigned char>;

// A type support of the Sample type with a writer and a reader endpoint
// attached through its table, as the core attaches them.
class DynamicDataTypePlugin : public ::testing::Test {
protected:
    // Prepares the same values twice: c_ in the generated C layout, handled by the interpreter as
    // the reference, and dd_ as dynamic data, handled by the table under test. The programs come
    // first because c_ is initialized through them.
    void SetUp() override {
        OVXXCdrInterpreterProgramsGenProperty property;
        OVXXCdrInterpreterProgramsGenProperty_setDefault(&property);
        ASSERT_TRUE(OVXXCdrInterpreterPrograms_initialize(&programs_, types_.sample, &property, OVXXCDR_PROGRAM_ALL));
        ASSERT_TRUE(OVXXCdrSample_initialize(&programs_, &c_));
        fillCSample(&c_);
        fillSample(dd_);
        attach(DDS_DYNAMIC_DATA_TYPE_PROPERTY_DEFAULT);
    }
    // Runs in the reverse order of SetUp. The programs go last, since finalizing c_ still needs
    // them.
    void TearDown() override {
        detach();
        OVXXCdrSample_finalize(&programs_, &c_);
        OVXXCdrInterpreterPrograms_finalize(&programs_);
    }
    // Builds the chain in which each step needs the result of the one before: type support, table,
    // participant data, endpoint data. It overwrites the members without releasing what they held,
    // so detach must come first if something is attached. An ASSERT here ends only this method.
    void attach(const DDS_DynamicDataTypeSupportProperty &property) {
        support_ = DDS_DynamicDataTypeSupport_new(types_.sample, &property);
        ASSERT_NE(support_, nullptr);
        table_ = DDS_DynamicDataTypePlugin_newI(nullptr, support_);
        ASSERT_NE(table_, nullptr);
        const PRESTypePluginParticipantInfo info{};
        // The registration data belongs to the type support, so the support has to outlive the
        // participant attachment.
        participant_ = table_->onParticipantAttached(DDS_DynamicDataTypeSupport_get_registration_data(support_), &info,
                                                     1, nullptr, table_->typeCode);
        ASSERT_NE(participant_, nullptr);
        PRESTypePluginEndpointInfo endpoint{};
        endpoint.maxSamples = -1;
        endpoint.endpointKind = PRES_TYPEPLUGIN_ENDPOINT_WRITER;
        writer_ = table_->onEndpointAttached(participant_, &endpoint, 1, nullptr, nullptr);
        // The same description is used again with only the kind changed. The kind matters later: a
        // reader can keep samples serialized, a writer does not.
        endpoint.endpointKind = PRES_TYPEPLUGIN_ENDPOINT_READER;
        reader_ = table_->onEndpointAttached(participant_, &endpoint, 1, nullptr, nullptr);
        ASSERT_NE(writer_, nullptr);
        ASSERT_NE(reader_, nullptr);
    }
    // Releases in the opposite order of attach: endpoints, participant data, table, then the type
    // support that the table was made from. Clearing table_ and support_ lets a test detach,
    // attach again with another property, and still have TearDown work.
    void detach() {
        if (table_ != nullptr) {
            table_->onEndpointDetached(reader_);
            table_->onEndpointDetached(writer_);
            table_->onParticipantDetached(participant_);
            DDS_DynamicDataTypePlugin_delete(table_);
        }
        // Outside the condition because support_ may exist when the table could not be made;
        // deleting a null type support is allowed.
        DDS_DynamicDataTypeSupport_delete(support_);
        table_ = nullptr;
        support_ = nullptr;
    }

    // Serializes the C sample in two passes. The null buffer makes the first pass report the
    // length, and the second fills a buffer of exactly that size. These bytes are the expected
    // value for what the table writes.
    Bytes interpreterBytes(std::uint16_t id, bool keyOnly = false) {
        std::size_t length = 0;
        EXPECT_TRUE(OVXXCdrSample_serialize(&programs_, &c_, id, keyOnly, nullptr, 0, &length));
        Bytes bytes(length);
        EXPECT_TRUE(OVXXCdrSample_serialize(&programs_, &c_, id, keyOnly, bytes.data(), bytes.size(), &length));
        return bytes;
    }
    // A sample through the writer's table, sized by the table first.
    Bytes pluginBytes(const DDS_DynamicData *sample, std::uint16_t id, bool keyOnly = false) {
        // The size call measures whole samples and has no key form, so keys get a fixed 4096
        // bytes. For a sample the buffer is exactly what the table announced, so an announced size
        // that is too small makes serialize fail.
        const std::uint32_t size = keyOnly ? 4096 : table_->getSerializedSampleSize(writer_, 1, id, 0, sample);
        Bytes bytes(size);
        // The stream is set up the same way for all encodings. The id handed to serialize decides
        // what is written, big-endian and XCDR2 included.
        OVXCdrStream stream(bytes.data(), bytes.size(), OVXCdrEncodingVersion::XCDR1, true);
        EXPECT_TRUE((keyOnly ? table_->serializeKey : table_->serialize)(writer_, sample, &stream, 1, id, 1, nullptr));
        // Cuts the buffer to what was written. This is needed for keys, but it also hides an
        // announced sample size that is too large; the size test compares that number directly.
        bytes.resize(stream.position());
        return bytes;
    }
    // The reader's pool sample after reading bytes.
    DDS_DynamicData *received(const Bytes &bytes) {
        void *sample = table_->getSample(reader_);
        EXPECT_NE(sample, nullptr);
        OVXCdrStream stream(bytes.data(), bytes.size(), OVXCdrEncodingVersion::XCDR1, true);
        int drop = 0;
        // The address of the pointer is passed, and the pointer is read again afterwards, so the
        // table decides which sample is returned.
        EXPECT_TRUE(table_->deserialize(reader_, &sample, &drop, &stream, 1, 1, nullptr));
        return static_cast<DDS_DynamicData *>(sample);
    }

    Types types_;
    OVXXCdrInterpreterPrograms programs_{};
    CSample c_{};
    Data dd_{types_.sample};
    DDS_DynamicDataTypeSupport *support_ = nullptr;
    // Null means that nothing is attached; detach relies on this.
    PRESTypePlugin *table_ = nullptr;
    void *participant_ = nullptr;
    void *writer_ = nullptr;
    void *reader_ = nullptr;
};

// Compares the table with the interpreter in both directions and for the key hash. Agreement with
// independent bytes matters more than a round trip, because a writer and reader with the same
// mistake would still understand each other.
TEST_F(DynamicDataTypePlugin, SerializesTheInterpretersBytesAndReadsThemBack) {
    EXPECT_STREQ(table_->endpointTypeName, DDS_DYNAMIC_DATA_PLUGIN_TYPE_NAME);
    EXPECT_STREQ(DDS_DYNAMIC_DATA_PLUGIN_TYPE_NAME, "@DynamicData");
    EXPECT_EQ(table_->typePluginVersion.tag, PRES_TYPEPLUGIN_TAG_DYNAMIC_DATA);
    EXPECT_EQ(table_->getKeyKind(), PRES_TYPEPLUGIN_USER_KEY);
    // The type is appendable: XCDR2 goes out as D_CDR2, which names its DHEADER.
    const std::pair<std::uint16_t, std::uint16_t> asked[] = {
        {OVX_CDR_ENCAPSULATION_CDR_LE, OVX_CDR_ENCAPSULATION_CDR_LE},
        {OVX_CDR_ENCAPSULATION_CDR_BE, OVX_CDR_ENCAPSULATION_CDR_BE},
        {OVX_CDR_ENCAPSULATION_CDR2_LE, OVX_CDR_ENCAPSULATION_D_CDR2_LE}};
    // The plug-in is asked with the first id of each pair, and the interpreter with the second,
    // the one expected on the wire. They differ only in the last row.
    for (const auto &[id, wire] : asked) {
        SCOPED_TRACE(id);
        const Bytes expected = interpreterBytes(wire);
        EXPECT_EQ(pluginBytes(dd_, id), expected);
        EXPECT_EQ(pluginBytes(dd_, id, true), interpreterBytes(wire, true));
        // Reads the interpreter's bytes and not the plug-in's own, so reading is tested apart from
        // writing.
        DDS_DynamicData *sample = received(expected);
        EXPECT_TRUE(DDS_DynamicData_equal(sample, dd_));
        // Returned in each round, so that no sample from the pool is still out when the next one
        // is asked for.
        table_->returnSample(reader_, sample);
    }
    // The key hash of the sample and of its serialized form are the interpreter's.
    unsigned char expected[16];
    // The reference hash comes from the C sample, so neither check below depends on dynamic data
    // for its expected value.
    ASSERT_TRUE(OVXXCdrSample_computeKeyHash(&programs_, &c_, expected));
    PRESTypePluginKeyHash hash{};
    ASSERT_TRUE(table_->instanceToKeyHash(writer_, &hash, dd_));
    EXPECT_EQ(Bytes(hash.value, hash.value + 16), Bytes(expected, expected + 16));
    EXPECT_EQ(hash.length, 16u);
    const Bytes bytes = interpreterBytes(OVX_CDR_ENCAPSULATION_CDR_LE);
    OVXCdrStream stream(bytes.data(), bytes.size(), OVXCdrEncodingVersion::XCDR1, true);
    // Cleared so that the result of the first computation cannot satisfy the second check.
    hash = PRESTypePluginKeyHash{};
    // This path has only the serialized sample and must find the key members within it, yet arrive
    // at the same 16 bytes.
    ASSERT_TRUE(table_->serializedSampleToKeyHash(reader_, &stream, &hash, 1, nullptr));
    EXPECT_EQ(Bytes(hash.value, hash.value + 16), Bytes(expected, expected + 16));
}

TEST_F(DynamicDataTypePlugin, APooledSampleTakesEachReceptionWhole) {
    // A second sample differing where a reused sample could keep stale
    // values: absent optional, another union case, shorter collections.
    Data other(types_.sample);
    // Only these three values are set. The rest stays at its default, in contrast to dd_, where
    // fillSample has set the members.
    ASSERT_EQ(DDS_DynamicData_set_long(other, "id", 0, 5), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DynamicData_set_long(other, "choice.num", 0, 1), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DynamicData_set_long(other, "inners[0].x", 0, 3), DDS_RETCODE_OK);
    // One pool sample out at a time: the same one comes back each time.
    DDS_DynamicData *first = received(pluginBytes(dd_, OVX_CDR_ENCAPSULATION_CDR_LE));
    EXPECT_TRUE(DDS_DynamicData_equal(first, dd_));
    {
        // A lent sample keeps the values it was given.
        LogCapture log;
        // The four bytes are a proper encapsulation header for little-endian CDR, so the refusal
        // is due to the sample being lent out and not to the bytes.
        const char header[4] = {0, 1, 0, 0};
        EXPECT_EQ(DDS_DynamicData_set_cdr_buffer(first, header, 4), DDS_RETCODE_PRECONDITION_NOT_MET);
        EXPECT_EQ(DDS_DynamicData_set_buffer(first, nullptr, 0), DDS_RETCODE_PRECONDITION_NOT_MET);
        EXPECT_TRUE(log.contains("This DynamicData is reader-owned and immutable"));
        EXPECT_TRUE(DDS_DynamicData_equal(first, dd_));
    }
    table_->returnSample(reader_, first);
    // The second reception also changes the encoding, from CDR to CDR2, on the same reader.
    DDS_DynamicData *second = received(pluginBytes(other, OVX_CDR_ENCAPSULATION_CDR2_LE));
    // The equal pointer shows that the object really was reused; without that, the checks for
    // leftovers below would prove nothing.
    EXPECT_EQ(second, first);
    EXPECT_TRUE(DDS_DynamicData_equal(second, other));
    EXPECT_FALSE(DDS_DynamicData_member_exists(second, "maybe", 0));
    table_->returnSample(reader_, second);

    // Copies into a sample without type (a sequence slot) and keys.
    DDS_DynamicData slot = {nullptr};
    // A null type is accepted here and leaves the type open; copySample then supplies it.
    ASSERT_TRUE(DDS_DynamicData_initialize(&slot, nullptr, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT));
    ASSERT_TRUE(table_->copySample(reader_, &slot, dd_));
    EXPECT_TRUE(DDS_DynamicData_equal(&slot, dd_));
    void *key = table_->getKey(reader_);
    ASSERT_NE(key, nullptr);
    ASSERT_TRUE(table_->instanceToKey(reader_, key, other));
    // The slot still holds the values of dd_ at this point, so equality with other shows that
    // going through the key replaced them all.
    ASSERT_TRUE(table_->keyToInstance(reader_, &slot, key));
    EXPECT_TRUE(DDS_DynamicData_equal(&slot, other));
    // A key taken with getKey goes back through returnKey, just as samples have their own pair of
    // calls.
    table_->returnKey(reader_, key);
    DDS_DynamicData_finalize(&slot);

    // A key alone: the other members take their defaults.
    DDS_DynamicData *keyed = static_cast<DDS_DynamicData *>(table_->getSample(reader_));
    // These bytes hold the key members of dd_ and nothing else, so id 42 must come from them and
    // not from an earlier use of the pooled sample.
    const Bytes keyBytes = pluginBytes(dd_, OVX_CDR_ENCAPSULATION_CDR_LE, true);
    OVXCdrStream stream(keyBytes.data(), keyBytes.size(), OVXCdrEncodingVersion::XCDR1, true);
    void *target = keyed;
    ASSERT_TRUE(table_->deserializeKey(reader_, &target, nullptr, &stream, 1, 1, nullptr));
    DDS_Long id = 0;
    EXPECT_EQ(DDS_DynamicData_get_long(keyed, &id, "id", 0), DDS_RETCODE_OK);
    EXPECT_EQ(id, 42);
    // maybe was set in dd_ but is not part of the key, so it has to be absent.
    EXPECT_FALSE(DDS_DynamicData_member_exists(keyed, "maybe", 0));
    table_->returnSample(reader_, keyed);
}

// Compares the size functions with the interpreter's for the large sample, whose maximum is
// unbounded, and then for a small bounded type, where a finite maximum can be checked.
TEST_F(DynamicDataTypePlugin, SizesComeFromTheInterpreter) {
    constexpr std::uint32_t unbounded = PRES_TYPEPLUGIN_UNBOUNDED_SERIALIZED_SIZE;
    EXPECT_EQ(table_->getSerializedSampleMaxSize(writer_, 1, OVX_CDR_ENCAPSULATION_CDR_LE, 0), unbounded);
    EXPECT_EQ(table_->getSerializedKeyMaxSize(writer_, 1, OVX_CDR_ENCAPSULATION_CDR_LE, 0),
              OVXXCdrSample_getMaxSerializedSize(&programs_, OVX_CDR_ENCAPSULATION_CDR_LE, true, true, 0, nullptr));
    // Asks without a header and from offset 2, so the padding that this start requires has to be
    // counted the same way on both sides.
    EXPECT_EQ(table_->getSerializedSampleMinSize(writer_, 0, OVX_CDR_ENCAPSULATION_CDR2_LE, 2),
              OVXXCdrSample_getMinSerializedSize(&programs_, OVX_CDR_ENCAPSULATION_CDR2_LE, false, false, 2));
    EXPECT_EQ(DDS_DynamicDataTypeSupport_get_registration_data(support_)->maxSerializedSizeXcdr2.load(), unbounded);
    // Without header a sample's size follows the alignment it starts at.
    const std::uint32_t whole = table_->getSerializedSampleSize(writer_, 1, OVX_CDR_ENCAPSULATION_CDR_LE, 0, dd_);
    EXPECT_EQ(whole, interpreterBytes(OVX_CDR_ENCAPSULATION_CDR_LE).size());
    // The difference of 4 is the encapsulation header.
    EXPECT_EQ(table_->getSerializedSampleSize(writer_, 0, OVX_CDR_ENCAPSULATION_CDR_LE, 0, dd_), whole - 4);
    // CDR aligns to at most 8 bytes, so starting at offset 8 needs the same padding as starting at
    // 0 and gives the same size.
    EXPECT_EQ(table_->getSerializedSampleSize(writer_, 0, OVX_CDR_ENCAPSULATION_CDR_LE, 8, dd_), whole - 4);
    // A null sample yields size 0 and not an error code, so callers have to treat 0 as a failure.
    EXPECT_EQ(table_->getSerializedSampleSize(writer_, 1, OVX_CDR_ENCAPSULATION_CDR_LE, 0, nullptr), 0u);

    // A bounded type: finite maxima, the same as the interpreter's.
    Owned own;
    // The struct stays bounded because the string in Inner has a bound; its key is a single long.
    DDS_TypeCode *small =
        own(makeStruct("Small", {{"k", &DDS_g_tc_long, DDS_TYPECODE_MEMBER_ID_INVALID, true}, {"v", types_.inner}}));
    DDS_DynamicDataTypeSupport *support =
        DDS_DynamicDataTypeSupport_new(small, &DDS_DYNAMIC_DATA_TYPE_PROPERTY_DEFAULT);
    ASSERT_NE(support, nullptr);
    // This table is attached by hand, apart from the fixture's, which stays attached to the Sample
    // type meanwhile.
    PRESTypePlugin *table = DDS_DynamicDataTypePlugin_newI(nullptr, support);
    const PRESTypePluginParticipantInfo info{};
    void *pd = table->onParticipantAttached(DDS_DynamicDataTypeSupport_get_registration_data(support), &info, 1,
                                            nullptr, table->typeCode);
    PRESTypePluginEndpointInfo endpoint{PRES_TYPEPLUGIN_ENDPOINT_WRITER, 0, 0, 0, -1, 0};
    void *ed = table->onEndpointAttached(pd, &endpoint, 1, nullptr, nullptr);
    ASSERT_NE(ed, nullptr);
    const std::uint32_t max = table->getSerializedSampleMaxSize(ed, 1, OVX_CDR_ENCAPSULATION_CDR_LE, 0);
    EXPECT_LT(max, unbounded);
    // The reference uses the programs prepared by this type support, since the fixture's programs_
    // describe Sample and not Small.
    EXPECT_EQ(max, OVXXCdrSample_getMaxSerializedSize(
                       &DDS_DynamicDataTypeSupport_get_registration_data(support)->prepared->programs,
                       OVX_CDR_ENCAPSULATION_CDR_LE, false, true, 0, nullptr));
    // The stored maximum is compared with the big-endian id; byte order does not change how many
    // bytes are needed.
    EXPECT_EQ(DDS_DynamicDataTypeSupport_get_registration_data(support)->maxSerializedSizeXcdr2.load(),
              table->getSerializedSampleMaxSize(ed, 1, OVX_CDR_ENCAPSULATION_CDR2_BE, 0));
    // The same release order as in detach, for the same reasons.
    table->onEndpointDetached(ed);
    table->onParticipantDetached(pd);
    DDS_DynamicDataTypePlugin_delete(table);
    DDS_DynamicDataTypeSupport_delete(support);
}

// With keep_serialized set, a reader's sample stays in its CDR form instead of being decoded. The
// test follows such a sample through access, size, writing, key, copy and a buffer that is too
// small, and then shows that a writer's sample is decoded regardless.
TEST_F(DynamicDataTypePlugin, KeepSerializedReadersHoldTheBytesTheyReceive) {
    // SetUp has already attached with the default property. That has to be released before attach
    // overwrites the pointers.
    detach();
    DDS_DynamicDataTypeSupportProperty property = DDS_DYNAMIC_DATA_TYPE_PROPERTY_DEFAULT;
    property.serialization.keep_serialized = DDS_BOOLEAN_TRUE;
    attach(property);
    EXPECT_NE(table_->keepSerialized, nullptr);
    // Written from dd_, which is not in CDR form, so these are freshly serialized bytes to compare
    // with.
    const Bytes bytes = pluginBytes(dd_, OVX_CDR_ENCAPSULATION_CDR2_LE);
    DDS_DynamicData *sample = received(bytes);
    ASSERT_TRUE(DDS_DynamicData_is_cdr(sample));
    DDS_UnsignedLong length = 0;
    const char *held = DDS_DynamicData_get_cdr_buffer(sample, &length);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(Bytes(held, held + length), bytes);
    using CdrBuffer = const char *(*)(void *, const void *, DDS_UnsignedLong *);
    // The table stores this entry under another function type, so it is cast back to its real
    // signature before the call. The result is the very buffer the sample holds, not a copy.
    EXPECT_EQ(reinterpret_cast<CdrBuffer>(table_->getSampleCdrBuffer)(reader_, sample, &length), held);
    // dd_ holds decoded values and therefore has no buffer to hand out.
    EXPECT_EQ(reinterpret_cast<CdrBuffer>(table_->getSampleCdrBuffer)(reader_, dd_, &length), nullptr);

    // The held form is written as it is, sized as it is, keyed from its
    // bytes and copied as bytes.
    EXPECT_EQ(table_->getSerializedSampleSize(writer_, 1, OVX_CDR_ENCAPSULATION_CDR2_BE, 0, sample), bytes.size());
    EXPECT_EQ(pluginBytes(sample, OVX_CDR_ENCAPSULATION_CDR2_BE), bytes);
    // A key cannot be passed on as held, because the bytes contain the whole sample; its members
    // are taken out and written in the requested form.
    EXPECT_EQ(pluginBytes(sample, OVX_CDR_ENCAPSULATION_CDR2_LE, true),
              interpreterBytes(OVX_CDR_ENCAPSULATION_D_CDR2_LE, true));
    DDS_DynamicData slot = {nullptr};
    ASSERT_TRUE(DDS_DynamicData_initialize(&slot, nullptr, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT));
    ASSERT_TRUE(table_->copySample(reader_, &slot, sample));
    const char *copied = DDS_DynamicData_get_cdr_buffer(&slot, &length);
    ASSERT_NE(copied, nullptr);
    // Different address, same bytes: the copy does not depend on the pool sample, which goes back
    // to the reader later.
    EXPECT_NE(copied, held);
    EXPECT_EQ(Bytes(copied, copied + length), bytes);
    DDS_DynamicData_finalize(&slot);
    {
        LogCapture log;
        // One byte less than the held form needs, so this checks the exact limit: the write must
        // fail and not be cut short.
        Bytes small(bytes.size() - 1);
        OVXCdrStream stream(small.data(), small.size(), OVXCdrEncodingVersion::XCDR1, true);
        EXPECT_FALSE(table_->serialize(writer_, sample, &stream, 1, OVX_CDR_ENCAPSULATION_CDR2_LE, 1, nullptr));
        EXPECT_TRUE(log.contains("not enough space to copy CDR buffer"));
    }
    table_->returnSample(reader_, sample);
    // The writer's samples are never kept serialized.
    void *own = table_->getSample(writer_);
    OVXCdrStream stream(bytes.data(), bytes.size(), OVXCdrEncodingVersion::XCDR1, true);
    // The same bytes and the same type support as for the reader, so only the kind of endpoint
    // explains the different result.
    ASSERT_TRUE(table_->deserialize(writer_, &own, nullptr, &stream, 1, 1, nullptr));
    EXPECT_FALSE(DDS_DynamicData_is_cdr(static_cast<DDS_DynamicData *>(own)));
    table_->returnSample(writer_, own);
}

// Each call gets one bad argument while the others are usable, so every refusal has a single
// cause.
TEST_F(DynamicDataTypePlugin, RefusesMissingSamplesAndBadPayloads) {
    LogCapture log;
    // The buffer has room and the stream is valid, which leaves the null sample as the reason for
    // the first refusal.
    Bytes buffer(64);
    OVXCdrStream out(buffer.data(), buffer.size(), OVXCdrEncodingVersion::XCDR1, true);
    EXPECT_FALSE(table_->serialize(writer_, nullptr, &out, 1, OVX_CDR_ENCAPSULATION_CDR_LE, 1, nullptr));
    EXPECT_FALSE(table_->serialize(writer_, dd_, nullptr, 1, OVX_CDR_ENCAPSULATION_CDR_LE, 1, nullptr));
    PRESTypePluginKeyHash hash{};
    EXPECT_FALSE(table_->instanceToKeyHash(writer_, &hash, nullptr));
    EXPECT_FALSE(table_->copySample(writer_, nullptr, dd_));
    // One sample serves all the bad payloads and is still returned at the end, so a failed read
    // does not take it out of the caller's hands.
    void *sample = table_->getSample(reader_);
    const std::vector<Bytes> bad = {
        {0x00, 0x01},                          // shorter than the header
        {0x00, 0x05, 0x00, 0x00, 1, 2, 3, 4},  // unknown encapsulation
        {0x00, 0x01, 0x00, 0x00, 42, 0},       // a sample cut short
    };
    for (const Bytes &payload : bad) {
        OVXCdrStream in(payload.data(), payload.size(), OVXCdrEncodingVersion::XCDR1, true);
        EXPECT_FALSE(table_->deserialize(reader_, &sample, nullptr, &in, 1, 1, nullptr));
    }
    // The address passed is valid but the pointer stored there is null: deserialize needs a sample
    // to fill and does not make one.
    void *none = nullptr;
    OVXCdrStream in(buffer.data(), buffer.size(), OVXCdrEncodingVersion::XCDR1, true);
    EXPECT_FALSE(table_->deserialize(reader_, &none, nullptr, &in, 1, 1, nullptr));
    table_->returnSample(reader_, sample);
}

// ------------------------------------------------------------ type support

TEST(DynamicDataTypeSupport, NewChecksItsArgumentsAndProperty) {
    Types types;
    struct Case {
        const char *name;
        const DDS_TypeCode *type;
        DDS_Long maxSizeSerialized;
        DDS_Long bufferMaxSize;
        bool made;
    };
    // The rows around the limit show that 2 is the smallest positive size accepted: 0 and 1 are
    // refused, while -1 stands for no limit. The object property is checked as well, so -5 fails
    // even with a good type.
    const Case cases[] = {
        {"no type", nullptr, -1, -1, false},
        {"unlimited", types.sample, -1, -1, true},
        {"zero", types.sample, 0, -1, false},
        {"one", types.sample, 1, -1, false},
        {"two", types.sample, 2, -1, true},
        {"bad object property", types.sample, -1, -5, false},
        {"a sequence type", types.shorts, -1, -1, false},
        {"a union type", types.choice, -1, -1, true},
    };
    LogCapture log;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from the defaults in each round, so a value from one row cannot influence the
        // next.
        DDS_DynamicDataTypeSupportProperty property = DDS_DYNAMIC_DATA_TYPE_PROPERTY_DEFAULT;
        property.serialization.max_size_serialized = c.maxSizeSerialized;
        property.data.buffer_max_size = c.bufferMaxSize;
        DDS_DynamicDataTypeSupport *support = DDS_DynamicDataTypeSupport_new(c.type, &property);
        EXPECT_EQ(support != nullptr, c.made);
        // Also runs for refused rows, where support is null; delete accepts that.
        DDS_DynamicDataTypeSupport_delete(support);
    }
    EXPECT_EQ(DDS_DynamicDataTypeSupport_new(types.sample, nullptr), nullptr);
    EXPECT_TRUE(log.contains("props"));
    // The capture spans the whole loop, so this message comes from the rows with a refused size.
    EXPECT_TRUE(log.contains("property.serialization.max_size_serialized"));
}

// Follows the two ways of owning a sample: create_data returns an object that delete_data_ex
// releases, while initialize_data fills a handle provided by the caller, which finalize_data_ex
// empties again.
TEST(DynamicDataTypeSupport, MakesCopiesAndDeletesSamplesOfItsType) {
    Types types;
    DDS_DynamicDataTypeSupport *support =
        DDS_DynamicDataTypeSupport_new(types.sample, &DDS_DYNAMIC_DATA_TYPE_PROPERTY_DEFAULT);
    ASSERT_NE(support, nullptr);
    EXPECT_STREQ(DDS_DynamicDataTypeSupport_get_type_name(support), "Sample");
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    EXPECT_TRUE(DDS_TypeCode_equal(DDS_DynamicDataTypeSupport_get_data_type(support), types.sample, &ex));

    DDS_DynamicData *made = DDS_DynamicDataTypeSupport_create_data(support);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(DDS_TypeCode_equal(DDS_DynamicData_get_type(made), types.sample, &ex));
    fillSample(made);
    DDS_DynamicData held = {nullptr};
    ASSERT_EQ(DDS_DynamicDataTypeSupport_initialize_data(support, &held), DDS_RETCODE_OK);
    // Both samples already have the type here, unlike the copies into untyped slots in the plug-in
    // tests.
    ASSERT_EQ(DDS_DynamicDataTypeSupport_copy_data(support, &held, made), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_DynamicData_equal(&held, made));
    // Finalizing leaves the handle holding no object, never a deleted one.
    ASSERT_EQ(DDS_DynamicDataTypeSupport_finalize_data_ex(support, &held), DDS_RETCODE_OK);
    EXPECT_EQ(held._impl, nullptr);
    {
        LogCapture log;
        // The handle was emptied above, so a second finalize, or a delete, is refused and not
        // carried out on an object that is gone.
        EXPECT_EQ(DDS_DynamicDataTypeSupport_finalize_data(support, &held), DDS_RETCODE_BAD_PARAMETER);
        EXPECT_EQ(DDS_DynamicDataTypeSupport_delete_data(support, &held), DDS_RETCODE_BAD_PARAMETER);
        EXPECT_TRUE(log.contains("a_data"));
        // The refusal must leave made untouched: it is used again just below and properly deleted
        // at the end.
        EXPECT_EQ(DDS_DynamicDataTypeSupport_delete_data(nullptr, made), DDS_RETCODE_BAD_PARAMETER);
        EXPECT_EQ(DDS_DynamicDataTypeSupport_initialize_data(support, nullptr), DDS_RETCODE_BAD_PARAMETER);
        EXPECT_EQ(DDS_DynamicDataTypeSupport_copy_data(support, nullptr, made), DDS_RETCODE_BAD_PARAMETER);
        EXPECT_EQ(DDS_DynamicDataTypeSupport_copy_data(support, made, nullptr), DDS_RETCODE_BAD_PARAMETER);
        EXPECT_EQ(DDS_DynamicDataTypeSupport_get_type_name(nullptr), nullptr);
        EXPECT_EQ(DDS_DynamicDataTypeSupport_get_data_type(nullptr), nullptr);
        EXPECT_EQ(DDS_DynamicDataTypeSupport_get_registration_data(nullptr), nullptr);
        EXPECT_EQ(DDS_DynamicDataTypePlugin_newI(nullptr, nullptr), nullptr);
        // Returns nothing, so all that is checked is that a null sample does not bring the process
        // down.
        DDS_DynamicDataTypeSupport_print_data(support, nullptr);
    }
    {
        // create_data answers a missing type support silently, the _ex form logs it.
        LogCapture log;
        EXPECT_EQ(DDS_DynamicDataTypeSupport_create_data(nullptr), nullptr);
        EXPECT_EQ(log.count(), 0u);
        EXPECT_EQ(DDS_DynamicDataTypeSupport_create_data_ex(nullptr), nullptr);
        EXPECT_TRUE(log.contains("self"));
    }
    // The sample goes before the type support, because deleting it needs the support.
    EXPECT_EQ(DDS_DynamicDataTypeSupport_delete_data_ex(support, made), DDS_RETCODE_OK);
    DDS_DynamicDataTypeSupport_delete(support);
    DDS_DynamicDataTypeSupport_delete(nullptr);
}

// One type support is registered under two names, and under one of them twice. Registrations are
// counted per name, so the test has to undo each of them before the type is gone.
TEST(DynamicDataTypeSupport, RegistersUnderAnyNameWithItsOneRegistrationData) {
    Types types;
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    DDS_DomainParticipant *participant =
        DDS_DomainParticipantFactory_create_participant(factory, 64, &DDS_PARTICIPANT_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(participant, nullptr);
    DDS_DynamicDataTypeSupport *support =
        DDS_DynamicDataTypeSupport_new(types.sample, &DDS_DYNAMIC_DATA_TYPE_PROPERTY_DEFAULT);
    ASSERT_NE(support, nullptr);
    EXPECT_EQ(DDS_DynamicDataTypeSupport_register_type(support, participant, "First"), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DynamicDataTypeSupport_register_type(support, participant, "Second"), DDS_RETCODE_OK);
    // Registering again under a taken name finds an equal table.
    EXPECT_EQ(DDS_DynamicDataTypeSupport_register_type(support, participant, "First"), DDS_RETCODE_OK);
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    // Looks up the second name, to show that it leads to the same type as the first.
    EXPECT_TRUE(DDS_TypeCode_equal(DDS_DomainParticipant_get_typecode(participant, "Second"), types.sample, &ex));
    {
        LogCapture log;
        EXPECT_EQ(DDS_DynamicDataTypeSupport_register_type(nullptr, participant, "X"), DDS_RETCODE_BAD_PARAMETER);
        EXPECT_EQ(DDS_DynamicDataTypeSupport_register_type(support, nullptr, "X"), DDS_RETCODE_BAD_PARAMETER);
        EXPECT_EQ(DDS_DynamicDataTypeSupport_register_type(support, participant, nullptr), DDS_RETCODE_BAD_PARAMETER);
        EXPECT_EQ(DDS_DynamicDataTypeSupport_unregister_type(support, participant, nullptr), DDS_RETCODE_BAD_PARAMETER);
        EXPECT_TRUE(log.contains("type_name"));
    }
    // First is listed twice because it was registered twice; each successful registration needs an
    // unregistration of its own.
    for (const char *name : {"First", "First", "Second"}) {
        EXPECT_EQ(DDS_DynamicDataTypeSupport_unregister_type(support, participant, name), DDS_RETCODE_OK);
    }
    EXPECT_FALSE(DDS_DomainParticipant_is_type_registered(participant, "First"));
    // Cleanup goes from the user to what it uses: the participant first, then the type support
    // whose data was registered with it, and the factory last.
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, participant), DDS_RETCODE_OK);
    DDS_DynamicDataTypeSupport_delete(support);
    EXPECT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK);
}

}  // namespace
