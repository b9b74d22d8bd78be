// Every allocation of a parse may fail: the parse then fails, leaves no
// block behind and the parser stays usable.
#include "tests/support/AllocationFailure.h"
#include "tests/xml/XmlFixture.h"

using namespace xmltest;

namespace {

const char *const kDocument = R"XML(<dds>
  <configuration_variables><element><name>N</name><value>4</value></element></configuration_variables>
  <types>
    <struct name="A"><member name="b" type="nonBasic" nonBasicTypeName="B" sequenceMaxLength="$(N)"/></struct>
    <module name="M"><const name="C" type="long" value="2 * 3"/></module>
    <enum name="E"><enumerator name="X"/><enumerator name="Y" defaultLiteral="true"/></enum>
    <union name="U">
      <discriminator type="nonBasic" nonBasicTypeName="E"/>
      <case><caseDiscriminator value="X"/><member name="s" type="string" stringMaxLength="M::C"/></case>
    </union>
    <struct name="B"><member name="v" type="long" arrayDimensions="M::C, 2" default="1"/></struct>
    <struct name="R"><member name="r" type="nonBasic" nonBasicTypeName="R" sequenceMaxLength="2"/></struct>
  </types>
</dds>)XML";

TEST(XmlAllocation, FailedAllocationsFailTheParseCleanly) {
    // The type-code factory and its primitives exist before the sweep.
    DDS_TypeCodeFactory_get_instance();
    DDS_XMLParser *parser = DDS_XMLParser_new();
    ASSERT_NE(parser, nullptr);
    LogCapture quiet;
    // A first parse makes what the library builds once on first use.
    const char *warmUp[] = {kDocument};
    DDS_XMLParser_free_dom(parser, DDS_XMLParser_parse_from_string(parser, nullptr, 0, warmUp, 1, nullptr));
    std::size_t baseline = 0;
    allocationSweep([&] { baseline = OVXOsapiHeap_getLiveBlockCount(); },
                    [&] {
                        const char *fragments[] = {kDocument};
                        return DDS_XMLParser_parse_from_string(parser, nullptr, 0, fragments, 1, nullptr);
                    },
                    [&](DDS_XMLObject *root, long n, bool failed) {
                        if (root != nullptr) {
                            EXPECT_FALSE(failed) << n;
                            DDS_XMLParser_free_dom(parser, root);
                        }
                        EXPECT_EQ(OVXOsapiHeap_getLiveBlockCount(), baseline) << "allocation " << n;
                    });
    DDS_XMLParser_delete(parser);
}

TEST(XmlAllocation, FailedAllocationsFailTheTypeCodeFromAFile) {
    DDS_TypeCodeFactory_get_instance();
    const std::string file = dataPath("shapes.xml");
    LogCapture quiet;
    Ex warmEx = DDS_TC_EXCEPTION_NONE;
    DDS_TypeCodeFactory_delete_tc(
        factory(),
        DDS_TypeCodeFactory_create_tc_from_xml_file(factory(), file.c_str(), "Shape", nullptr, 10, 10, &warmEx),
        &warmEx);
    std::size_t baseline = 0;
    allocationSweep([&] { baseline = OVXOsapiHeap_getLiveBlockCount(); },
                    [&] {
                        Ex ex = DDS_TC_EXCEPTION_NONE;
                        return DDS_TypeCodeFactory_create_tc_from_xml_file(factory(), file.c_str(), "Shape", nullptr,
                                                                           10, 10, &ex);
                    },
                    [&](DDS_TypeCode *tc, long n, bool) {
                        if (tc != nullptr) {
                            Ex ex = DDS_TC_EXCEPTION_NONE;
                            DDS_TypeCodeFactory_delete_tc(factory(), tc, &ex);
                        }
                        EXPECT_EQ(OVXOsapiHeap_getLiveBlockCount(), baseline) << "allocation " << n;
                    });
}

}  // namespace
