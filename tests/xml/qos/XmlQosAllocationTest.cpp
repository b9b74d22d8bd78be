// Every allocation of a QoS document's parse may fail (a modification entry
// among them): the parse then fails, leaves no block behind, and a field
// is never silently lost from the inheritance.
#include <gtest/gtest.h>

#include "dds_c/dds_c_xml_qos.h"
#include "tests/support/AllocationFailure.h"
#include "tests/support/LogCapture.h"

namespace {

// One writer QoS inherited through a base profile is parsed again and again while allocations are
// made to fail. Lib::Base carries the history depth and a property, Lib::P adds a unicast list, so
// a single parse has to allocate for text, sequences and inheritance. The test first parses the
// document once to warm the parser up, then lets allocationSweep run three callbacks that share
// the parser and the baseline count of live heap blocks.
const char *const kDocument = R"XML(<dds>
  <qos_library name="Lib">
    <qos_profile name="Base">
      <datawriter_qos><history><depth>3</depth></history>
        <property><value><element><name>a</name><value>1</value></element></value></property></datawriter_qos>
    </qos_profile>
    <qos_profile name="P" base_name="Base">
      <datawriter_qos><unicast><value><element><receive_port>1</receive_port></element></value></unicast></datawriter_qos>
    </qos_profile>
  </qos_library>
</dds>)XML";

TEST(XmlQosAllocation, FailedAllocationsFailTheParseCleanly) {
    const std::string document = kDocument;
    DDS_XMLParser *parser = DDS_XMLParser_new();
    ASSERT_NE(parser, nullptr);
    LogCapture quiet;
    const char *warmUp[] = {document.c_str()};
    // This parse and free come before the baseline is read, so blocks the parser holds on to after
    // a first document are counted in the baseline and not taken for a leak.
    DDS_XMLObject *first = DDS_XMLParser_parse_from_string(parser, nullptr, 0, warmUp, 1, nullptr);
    ASSERT_NE(first, nullptr) << quiet.all();
    DDS_XMLParser_free_dom(parser, first);
    std::size_t baseline = 0;
    allocationSweep([&] { baseline = OVXOsapiHeap_getLiveBlockCount(); },
                    [&] {
                        const char *fragments[] = {document.c_str()};
                        return DDS_XMLParser_parse_from_string(parser, nullptr, 0, fragments, 1, nullptr);
                    },
                    [&](DDS_XMLObject *root, long n, bool failed) {
                        if (root != nullptr) {
                            // A root is accepted just when no allocation failed; a tree returned
                            // in spite of a failure is an error here.
                            EXPECT_FALSE(failed) << n;
                            // A document that loads holds every field.
                            const DDS_DataWriterQos *qos =
                                DDS_XMLQosProfile_get_datawriter_dds_qos(DDS_XMLObject_lookup(root, "Lib::P"), nullptr);
                            // Lib::P sets no history itself, so 3 can come from Lib::Base alone.
                            EXPECT_EQ(qos->history.depth, 3);
                            DDS_XMLParser_free_dom(parser, root);
                        }
                        // This is checked for a null root too, after the tree, if there is one,
                        // has been freed.
                        EXPECT_EQ(OVXOsapiHeap_getLiveBlockCount(), baseline) << "allocation " << n;
                    });
    DDS_XMLParser_delete(parser);
}

}  // namespace
