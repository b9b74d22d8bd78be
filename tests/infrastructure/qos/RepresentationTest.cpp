/*
 * Checks the data representation policy: choosing a representation from a type's mask, consistency
 * of identifiers and compression settings, copying, conversion to and from the core form, and
 * saving as XML. Most cases are table rows run against a fresh policy and a fresh log capture, so
 * that messages from one row cannot satisfy another. A small wrapper initializes and finalizes the
 * policy around each use.
 */
#include <gtest/gtest.h>

#include <vector>

#include "src/infrastructure/qos/QosPolicy.h"
#include "support/LogCapture.h"
#include "tests/infrastructure/qos/QosTestSupport.h"

namespace {

// A type's mask carries one bit per identifier, 1 shifted by its value: XCDR is 0x1, XML 0x2 and
// XCDR2 0x4. AUTO is -1 and has no bit of its own.
constexpr DDS_DataRepresentationId_t AUTO = DDS_AUTO_DATA_REPRESENTATION;
constexpr DDS_DataRepresentationId_t XCDR = DDS_XCDR_DATA_REPRESENTATION;
constexpr DDS_DataRepresentationId_t XML = DDS_XML_DATA_REPRESENTATION;
constexpr DDS_DataRepresentationId_t XCDR2 = DDS_XCDR2_DATA_REPRESENTATION;

// Owns a policy for one scope. The policy must be initialized before the list is filled, and the
// destructor releases the list even when an ASSERT leaves the test early.
struct Rep {
    DDS_DataRepresentationQosPolicy p;
    explicit Rep(std::vector<DDS_DataRepresentationId_t> ids = {}) {
        DDS_DataRepresentationQosPolicy_initialize(&p);
        DDS_DataRepresentationIdSeq_from_array(&p.value, ids.data(), static_cast<DDS_Long>(ids.size()));
    }
    ~Rep() { DDS_DataRepresentationQosPolicy_finalize(&p); }
};

TEST(DataRepresentation, Resolution) {
    // Resolving and finding the native encapsulation differ when the mask lacks the identifier.
    // XCDR2 with mask 0x1 resolves to XCDR, yet its encapsulation is 0xffff, the failure value.
    // AUTO takes XCDR when the mask offers it (0x5) and XCDR2 when only that is there (0x4). XML
    // resolves to itself under 0x2 but still has no native encapsulation.
    struct Case {
        DDS_DataRepresentationId_t id;
        DDS_UnsignedLong mask;
        DDS_DataRepresentationId_t resolved;
        unsigned short native;
    } cases[] = {
        {AUTO, 0x4, XCDR2, 7}, {AUTO, 0x5, XCDR, 1},   {XCDR2, 0x1, XCDR, 0xffff}, {XCDR, 0x4, XCDR2, 0xffff},
        {XCDR, 0x1, XCDR, 1},  {XCDR2, 0x5, XCDR2, 7}, {XML, 0x2, XML, 0xffff},    {7, 0x7, XCDR, 0xffff},
    };
    for (const Case &c : cases) {
        LogCapture log;
        EXPECT_EQ(DDS_DataRepresentationQosPolicy_resolve_data_representation_id(c.id, c.mask), c.resolved)
            << c.id << " " << c.mask;
        EXPECT_EQ(DDS_DataRepresentationQosPolicy_getNativeEncapsulationWithRepresentationMask(c.id, c.mask), c.native)
            << c.id << " " << c.mask;
        // Something is logged exactly when the encapsulation lookup fails; a fallback made by
        // resolving does not count as success here.
        EXPECT_EQ(log.count() > 0, c.native == 0xffff);
    }
    LogCapture log;
    EXPECT_EQ(DDS_DataRepresentationQosPolicy_getNativeEncapsulation(AUTO), 1);
    EXPECT_EQ(DDS_DataRepresentationQosPolicy_getNativeEncapsulation(XCDR2), 7);
    EXPECT_EQ(DDS_DataRepresentationQosPolicy_getNativeEncapsulation(XML), 0xffff);
    EXPECT_TRUE(log.contains("This type does not allow xml data representation"));

    // Mask 0x1 lacks the XCDR2 bit 0x4. The topic and type names passed in must appear in the
    // message.
    EXPECT_FALSE(DDS_DataRepresentationQosPolicy_is_representation_allowed(XCDR2, 0x1, "T", "Ty", OVX_LOG_BIT_WARN));
    EXPECT_TRUE(
        log.contains("DDS_DataRepresentationQosPolicy_is_representation_allowed: This type does not allow xcdr2 data "
                     "representation (topic: 'T', type: 'Ty')"));
}

TEST(DataRepresentation, ConsistencyOfIds) {
    // A warning does not imply rejection. An unknown identifier such as 5, or AUTO against an
    // XML-only mask, is reported but accepted; the same AUTO is refused for flat data, and XML is
    // refused even though mask 0x7 contains its bit. An empty list counts as XCDR, not AUTO: under
    // mask 0x4 it warns about xcdr.
    struct Case {
        std::vector<DDS_DataRepresentationId_t> ids;
        DDS_UnsignedLong mask;
        bool flat;
        bool ok;
        const char *warning;  // nullptr: silent
    } cases[] = {
        {{AUTO}, 0x7, false, true, nullptr},
        {{AUTO}, 0x2, false, true, "does not allow xcdr data representation"},
        {{AUTO}, 0x2, true, false, "Data Representation 'AUTO' not allowed for flat data"},
        {{}, 0x4, false, true, "does not allow xcdr data representation"},
        {{XML}, 0x7, false, false, "The XML data representation is currently not supported."},
        {{5}, 0x7, false, true, "does not match xcdr, xcdr2, or auto"},
        {{XCDR, XCDR2}, 0x5, false, true, nullptr},
    };
    for (const Case &c : cases) {
        Rep r(c.ids);
        LogCapture log;
        EXPECT_EQ(DDS_DataRepresentationQosPolicy_is_consistentI(&r.p, nullptr, nullptr, c.mask, DDS_BOOLEAN_FALSE,
                                                                 DDS_BOOLEAN_FALSE, c.flat) != 0,
                  c.ok)
            << log.all();
        if (c.warning != nullptr) {
            EXPECT_TRUE(log.contains(c.warning)) << log.all();
        } else {
            EXPECT_EQ(log.count(), 0u) << log.all();
        }
    }
}

TEST(DataRepresentation, ConsistencyOfCompression) {
    // Settings are listed as compression ids, level and threshold. The id bits are ZLIB 0x1, BZIP2
    // 0x2 and LZ4 0x4, so 3 means two methods: fine for a reader, refused for a writer. A batching
    // writer accepts ZLIB only, which is why 4 fails there. A threshold of -1 is the lowest valid
    // value.
    struct Case {
        DDS_CompressionSettings_t settings;
        bool writer, batching, ok;
        const char *message;
    } cases[] = {
        {{3, 10, 8192}, false, false, true, nullptr},
        {{3, 10, 8192}, true, false, false, "DataWriters only support one compression method."},
        {{4, 10, 8192}, true, true, false, "only support compression using the ZLIB compression algorithm"},
        {{1, 10, -1}, true, true, true, nullptr},
        {{1, 10, -2}, true, false, false, "threshold (-2) is not within bounds [-1, 2147483647]."},
        {{1, 11, 8192}, false, false, false, "The writer compression level (11) is out of bounds."},
        {{8, 10, 8192}, false, false, false, "does not match zlib, bzip2 or lz4."},
    };
    for (const Case &c : cases) {
        // AUTO together with the full mask 0x7 passes the identifier checks, leaving the
        // compression settings to decide the result.
        Rep r({AUTO});
        r.p.compression_settings = c.settings;
        LogCapture log;
        EXPECT_EQ(DDS_DataRepresentationQosPolicy_is_consistentI(&r.p, nullptr, nullptr, 0x7, c.writer, c.batching,
                                                                 DDS_BOOLEAN_FALSE) != 0,
                  c.ok)
            << log.all();
        if (c.message != nullptr) {
            EXPECT_TRUE(log.contains(c.message)) << log.all();
            // A rejected policy logs both the specific reason and this general line.
            EXPECT_TRUE(log.contains("inconsistent compression_settings"));
        }
    }
}

TEST(DataRepresentation, WriterCopyKeepsOneCompressionId) {
    Rep from({AUTO}), to;
    // 0x6 is BZIP2 | LZ4. Copying for a writer keeps the lowest set bit, 0x2.
    from.p.compression_settings.compression_ids = 0x6;
    LogCapture log;
    // The notice about the chosen method is asserted below, so its log level has to be enabled
    // before the copy.
    DDSLog_g_instrumentationMask |= OVX_LOG_BIT_LOCAL;
    ASSERT_EQ(DDS_DataRepresentationQosPolicy_copyI(&to.p, &from.p, DDS_BOOLEAN_TRUE), &to.p);
    EXPECT_EQ(to.p.compression_settings.compression_ids, 0x2u);
    EXPECT_TRUE(log.contains("\"DDS_COMPRESSION_ID_BZIP2\" will be used"));
    EXPECT_TRUE(DDS_DataRepresentationQosPolicy_contains(&to.p, AUTO));

    // In both values the lowest bit is 0x8, which names no known method, so the writer copy fails
    // with a null result.
    for (DDS_UnsignedLong ids : {0x8u, 0x18u}) {
        from.p.compression_settings.compression_ids = ids;
        EXPECT_EQ(DDS_DataRepresentationQosPolicy_copyI(&to.p, &from.p, DDS_BOOLEAN_TRUE), nullptr) << ids;
    }
    EXPECT_TRUE(log.contains("Failed to get get_compression_id_name"));
    // Not for a writer: copied whole.
    from.p.compression_settings.compression_ids = 0x6;
    ASSERT_EQ(DDS_DataRepresentationQosPolicy_copy(&to.p, &from.p), &to.p);
    EXPECT_TRUE(DDS_DataRepresentationQosPolicy_equals(&to.p, &from.p));
}

TEST(DataRepresentation, CoreConversions) {
    LogCapture log;
    Rep five({XCDR, XCDR, XCDR, XCDR, XCDR});
    PRESDataRepresentationQosPolicy core{};
    EXPECT_EQ(DDS_DataRepresentationQosPolicy_to_presentation_qos(&five.p, &core, 0x7), DDS_RETCODE_ERROR);
    EXPECT_TRUE(log.contains("Maximum number of data representations currently supported are 4"));

    // A list with room for more than four announces no more than four.
    Rep two({AUTO, XCDR2});
    ASSERT_TRUE(DDS_DataRepresentationIdSeq_set_maximum(&two.p.value, 10));
    // Entries are resolved against the mask on the way out: under 0x1 both AUTO and XCDR2 turn
    // into XCDR, and the duplicate is kept.
    ASSERT_EQ(DDS_DataRepresentationQosPolicy_to_presentation_qos(&two.p, &core, 0x1), DDS_RETCODE_OK);
    EXPECT_EQ(core.maximum, 4);
    EXPECT_EQ(core.length, 2);
    EXPECT_EQ(core.value[0], XCDR);
    EXPECT_EQ(core.value[1], XCDR);

    Rep back;
    core.length = 2;
    core.value[1] = XCDR2;
    // The last argument limits how many elements are taken. Two are offered and one is copied,
    // which is logged but still returns OK; the plain variant below takes both.
    ASSERT_EQ(DDS_DataRepresentationQosPolicy_from_presentation_qos_ext(&back.p, &core, 1), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DataRepresentationIdSeq_get_length(&back.p.value), 1);
    EXPECT_TRUE(log.contains("Excess elements in source sequence. Only copying 1 elements"));
    ASSERT_EQ(DDS_DataRepresentationQosPolicy_from_presentation_qos(&back.p, &core), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DataRepresentationIdSeq_get(&back.p.value, 1), XCDR2);
}

TEST(DataRepresentation, Save) {
    Rep r({AUTO, XCDR2}), base({AUTO, XCDR2});
    // 0x5 is ZLIB | LZ4, written as names joined by a bar. With no base policy every field is
    // written, defaults included.
    r.p.compression_settings.compression_ids = 0x5;
    EXPECT_EQ(saved([&](OVXXMLSaveContext *c) { DDS_DataRepresentationQosPolicy_save(&r.p, nullptr, c); }),
              "<representation>\n"
              "    <value>\n        <element>-1</element>\n        <element>2</element>\n    </value>\n"
              "    <compression_settings>\n"
              "        <compression_ids>ZLIB | LZ4</compression_ids>\n"
              "        <writer_compression_level>10</writer_compression_level>\n"
              "        <writer_compression_threshold>8192</writer_compression_threshold>\n"
              "    </compression_settings>\n"
              "</representation>\n");
    // Back to the value the base holds, so only the level differs and only that element appears
    // inside its parents.
    r.p.compression_settings.compression_ids = 0;
    r.p.compression_settings.writer_compression_level = 5;
    EXPECT_EQ(saved([&](OVXXMLSaveContext *c) { DDS_DataRepresentationQosPolicy_save(&r.p, &base.p, c); }),
              "<representation>\n    <compression_settings>\n"
              "        <writer_compression_level>5</writer_compression_level>\n"
              "    </compression_settings>\n</representation>\n");
    // With no difference at all, not even the enclosing tag is written.
    EXPECT_EQ(saved([&](OVXXMLSaveContext *c) { DDS_DataRepresentationQosPolicy_save(&base.p, &base.p, c); }), "");
}

}  // namespace
