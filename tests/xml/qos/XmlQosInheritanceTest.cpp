// Inheritance as long as the documents make it: chains of any length
// resolve, only real loops are refused (naming where), and a profile
// defined twice keeps its first definition with a warning.
#include <gtest/gtest.h>

#include <string>

#include "dds_c/dds_c_xml_qos.h"
#include "tests/support/LogCapture.h"
#include "tests/xml/XmlFixture.h"

namespace {

// chains chains of length profiles each: C<c>_0 sets the history depth,
// every profile its own max_samples, and each inherits from the one before.
std::string chainedProfiles(int chains, int length) {
    // The line break after the library tag and after each profile puts one profile on one line.
    // Profile i names profile i - 1 of its own chain, and i = 0 has no base.
    std::string text = "<dds><qos_library name=\"L\">\n";
    for (int c = 0; c < chains; ++c) {
        for (int i = 0; i < length; ++i) {
            const std::string name = "C" + std::to_string(c) + "_" + std::to_string(i);
            text += "<qos_profile name=\"" + name + "\"";
            if (i > 0) {
                text += " base_name=\"C" + std::to_string(c) + "_" + std::to_string(i - 1) + "\"";
            }
            text += "><datawriter_qos>";
            if (i == 0) {
                // The depth differs from chain to chain, so a value taken from the wrong chain
                // shows: chain 13 has depth 15.
                text +=
                    "<history><kind>KEEP_LAST_HISTORY_QOS</kind><depth>" + std::to_string(c + 2) + "</depth></history>";
            }
            // Each profile overrides the inherited max_samples with its own, so the value tells
            // which profile of the chain was read, for example 1049 for i = 49.
            text += "<resource_limits><max_samples>" + std::to_string(1000 + i) +
                    "</max_samples></resource_limits></datawriter_qos></qos_profile>\n";
        }
    }
    return text + "</qos_library></dds>";
}

TEST(XmlQosInheritance, LongChainsResolve) {
    const struct {
        int chains;
        int length;
    } rows[] = {{40, 50}, {1, 1000}};
    // The first row has many chains, 40 times 50 or 2000 profiles, the second a single chain 1000
    // profiles deep.
    for (const auto &row : rows) {
        SCOPED_TRACE(std::to_string(row.chains) + " chains of " + std::to_string(row.length));
        xmltest::Parser parser;
        LogCapture log;
        ASSERT_TRUE(parser.parse(chainedProfiles(row.chains, row.length))) << log.all();
        // A sample is enough: chains 0, 13, 26 and 39 of the 40, and chain 0 in the second row. In
        // each, the middle and the last profile are read, 25 and 49 or 500 and 999.
        for (int c = 0; c < row.chains; c += 13) {
            for (int i : {row.length / 2, row.length - 1}) {
                const std::string name = "L::C" + std::to_string(c) + "_" + std::to_string(i);
                DDS_Boolean notFound = DDS_BOOLEAN_TRUE;
                const DDS_DataWriterQos *qos =
                    DDS_XMLQosProfile_get_datawriter_dds_qos(parser.find(name.c_str()), &notFound);
                ASSERT_NE(qos, nullptr) << name;
                // Only C<c>_0 sets the depth, so it has travelled through i steps of inheritance
                // to get here.
                EXPECT_EQ(qos->history.depth, c + 2) << name;
                EXPECT_EQ(qos->resource_limits.max_samples, 1000 + i) << name;
            }
        }
    }
}

TEST(XmlQosInheritance, ALoopIsRefusedNamingItsElements) {
    xmltest::Parser parser;
    LogCapture log;
    EXPECT_FALSE(
        parser.parse("<dds><qos_library name=\"L\">\n<qos_profile name=\"P\" base_name=\"P::w\">"
                     "<datawriter_qos name=\"w\"/></qos_profile></qos_library></dds>"));
    EXPECT_TRUE(log.contains("Inheritance loop detected at line 2: 'L::P::w' refers to itself")) << log.all();
}

TEST(XmlQosInheritance, AProfileDefinedTwiceKeepsTheFirstWithAWarning) {
    xmltest::Parser parser;
    LogCapture log;
    ASSERT_TRUE(
        parser.parse("<dds><qos_library name=\"L\">\n"
                     "<qos_profile name=\"P\"><datawriter_qos><history><kind>KEEP_LAST_HISTORY_QOS</kind>"
                     "<depth>3</depth></history></datawriter_qos></qos_profile>\n"
                     "<qos_profile name=\"P\"><datawriter_qos><history><kind>KEEP_LAST_HISTORY_QOS</kind>"
                     "<depth>4</depth></history></datawriter_qos></qos_profile>\n"
                     "</qos_library></dds>"))
        << log.all();
    DDS_Boolean notFound = DDS_BOOLEAN_TRUE;
    const DDS_DataWriterQos *qos = DDS_XMLQosProfile_get_datawriter_dds_qos(parser.find("L::P"), &notFound);
    ASSERT_NE(qos, nullptr);
    EXPECT_EQ(qos->history.depth, 3);
    EXPECT_TRUE(log.contains("QoS profile 'L::P' at line 3 is defined already at line 2: the first definition is used"))
        << log.all();
}

}  // namespace
