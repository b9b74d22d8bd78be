// Saving keeps what reads back: fields the engine writes in their own
// wrappers or as comments elsewhere are written here so that the saved
// text of a QoS element gives the same value again.
#include <gtest/gtest.h>

#include <string>

#include "core/xml/SaveContext.h"
#include "dds_c/dds_c_publication.h"
#include "dds_c/dds_c_xml_qos.h"
#include "tests/support/LogCapture.h"
#include "tests/xml/XmlFixture.h"

namespace {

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
    for (const char *body : bodies) {
        SCOPED_TRACE(body);
        xmltest::Parser first;
        LogCapture log;
        if (!first.parse(library(std::string("<datawriter_qos name=\"q\">") + body + "</datawriter_qos>"))) {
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
        EXPECT_TRUE(DDS_DataWriterQos_equals(a, b)) << text;
    }
}

}  // namespace
