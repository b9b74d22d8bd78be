// Saving keeps what reads back: fields the engine writes in their own
// wrappers or as comments elsewhere are written here so that the saved
// text of a QoS element gives the same value again.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/xml/SaveContext.h"
#include "dds_c/dds_c_publication.h"
#include "dds_c/dds_c_qos_property.h"
#include "dds_c/dds_c_string.h"
#include "dds_c/dds_c_xml_qos.h"
#include "src/publication/DataWriterQos.h"
#include "tests/support/LogCapture.h"
#include "tests/xml/XmlFixture.h"

namespace {

// QoS values are written as XML text, read back by a fresh parser and compared with the value they
// came from. Saving takes two passes: a context without a buffer counts the characters, then a
// second one writes into a string of that length plus one. The extra character is cut off again by
// the resize, so the result can be put inside a library as it is.
std::string saved(const DDS_XMLObject *object) {
    OVXXMLSaveContext counting;
    OVXXMLSaveContext_initialize(&counting, nullptr, 0);
    DDS_XMLQos_save(object, &counting);
    std::string text(counting.length + 1, '\0');
    OVXXMLSaveContext context;
    OVXXMLSaveContext_initialize(&context, text.data(), text.size());
    DDS_XMLQos_save(object, &context);
    text.resize(context.length);
    return text;
}

// The wrapper fixes the paths the tests look up: an element named q is found as Lib::P::q, an
// unnamed one through the profile Lib::P.
std::string library(const std::string &body) {
    return "<dds><qos_library name=\"Lib\"><qos_profile name=\"P\">" + body + "</qos_profile></qos_library></dds>";
}

TEST(XmlQosSave, WriterFieldsReadBackEqual) {
    const char *const bodies[] = {
        "<property><value><element><name>n</name><value>v</value><propagate>true</propagate></element>"
        "</value></property>",
        "<encapsulation><value><element><transports><element>udpv4</element></transports>"
        "<encapsulations><element>DDS_ENCAPSULATION_ID_CDR_LE</element><element>0x80</element></encapsulations>"
        "</element></value></encapsulation>",
        "<writer_resource_limits><cookie_max_length>64</cookie_max_length></writer_resource_limits>",
        "<protocol><vendor_specific_entity>true</vendor_specific_entity></protocol>",
        "<protocol><virtual_guid><value>1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,250</value></virtual_guid></protocol>",
        "<protocol><rtps_reliable_writer><disable_positive_acks_sample_min_separation><sec>1</sec>"
        "</disable_positive_acks_sample_min_separation></rtps_reliable_writer></protocol>",
    };
    // Every body goes through read, save, read and compare on its own, so the trace names the
    // policy that was lost.
    for (const char *body : bodies) {
        SCOPED_TRACE(body);
        xmltest::Parser first;
        LogCapture log;
        if (!first.parse(library(std::string("<datawriter_qos name=\"q\">") + body + "</datawriter_qos>"))) {
            // A body that cannot be read is recorded and skipped, so the rest still run; the
            // assertions further down end the whole test.
            ADD_FAILURE() << "not read: " << log.all();
            continue;
        }
        const DDS_DataWriterQos *a = DDS_XMLDataWriterQos_get_dds_qos(first.find("Lib::P::q"));
        ASSERT_NE(a, nullptr);
        const std::string text = saved(first.find("Lib::P::q"));
        xmltest::Parser second;
        ASSERT_TRUE(second.parse(library(text))) << text << log.all();
        const DDS_DataWriterQos *b = DDS_XMLDataWriterQos_get_dds_qos(second.find("Lib::P::q"));
        ASSERT_NE(b, nullptr);
        // The whole writer QoS is compared, so a field the saved text adds or drops shows as well
        // as the one the body sets.
        EXPECT_TRUE(DDS_DataWriterQos_equals(a, b)) << text;
    }
}

// Strings keep their blanks at both ends, carriage returns and text that
// looks like markup through a save and a load: a reader drops the layout
// around a text, never what the value holds.
TEST(XmlQosSave, StringsReadBackWithTheirBlanks) {
    // The values aim at the ways XML loses characters: blanks at the ends look like layout, a bare
    // carriage return is turned into a line feed by an XML reader, and ]]> ends a CDATA section.
    const char *const values[] = {" &\u00e9':: ", "\ttab first", "newline last\n", "  ",
                                  "mid\rreturn",  "\r",          "x]]>y ",         " <![CDATA[ ]]> "};
    for (const char *value : values) {
        SCOPED_TRACE(testing::PrintToString(std::string(value)));
        DDS_DataWriterQos qos;
        ASSERT_EQ(DDS_DataWriterQos_initialize(&qos), DDS_RETCODE_OK);
        ASSERT_EQ(DDS_DataWriterQos_get_defaultI(&qos), DDS_RETCODE_OK);
        // The same value goes into a string field and into a property, so both ways of writing
        // text are tried.
        DDS_String_replace(&qos.publication_name.name, value);
        ASSERT_EQ(DDS_PropertyQosPolicyHelper_add_property(&qos.property, "p", value, DDS_BOOLEAN_FALSE),
                  DDS_RETCODE_OK);
        DDS_UnsignedLong size = 0;
        // The call with a null buffer only asks for the size; the next one fills a buffer of that
        // size.
        ASSERT_EQ(DDS_DataWriterQos_to_string(&qos, nullptr, &size), DDS_RETCODE_OK);
        std::string text(size, '\0');
        ASSERT_EQ(DDS_DataWriterQos_to_string(&qos, text.data(), &size), DDS_RETCODE_OK);
        // The text is cut at its terminator, since the null characters behind it must not get into
        // the document parsed next.
        text.resize(std::strlen(text.c_str()));
        xmltest::Parser parser;
        LogCapture log;
        ASSERT_TRUE(parser.parse(library(text))) << text << log.all();
        DDS_Boolean notFound = DDS_BOOLEAN_TRUE;
        const DDS_DataWriterQos *back = DDS_XMLQosProfile_get_datawriter_dds_qos(parser.find("Lib::P"), &notFound);
        ASSERT_NE(back, nullptr);
        EXPECT_STREQ(back->publication_name.name, value) << text;
        EXPECT_TRUE(DDS_DataWriterQos_equals(&qos, back)) << text;
        DDS_DataWriterQos_finalize(&qos);
    }
}

}  // namespace
