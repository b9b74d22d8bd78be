// The discovery element's multicast default: initial peers bring the
// default multicast receive address once along an inheritance chain,
// unless a multicast list came before; a list given later replaces it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dds_c/dds_c_qos_discovery.h"
#include "dds_c/dds_c_string.h"
#include "dds_c/dds_c_xml_qos.h"
#include "tests/support/LogCapture.h"
#include "tests/xml/XmlFixture.h"

namespace {

// Small documents with one or two participant elements are parsed and the resulting multicast
// receive addresses compared. This helper looks an element up by its path and copies the addresses
// out as strings, so that the test can compare whole vectors.
std::vector<std::string> multicastOf(xmltest::Parser &doc, const char *name) {
    const DDS_DomainParticipantQos *qos = DDS_XMLParticipantQos_get_dds_qos(doc.find(name));
    EXPECT_NE(qos, nullptr) << name;
    std::vector<std::string> out;
    // EXPECT_NE does not leave the function, hence the return before qos is used. The empty vector
    // equals what the empty list row expects, so only the expectation above tells a missing
    // element from an empty list.
    if (qos == nullptr) {
        return out;
    }
    const DDS_StringSeq &seq = qos->discovery.multicast_receive_addresses;
    for (DDS_Long i = 0; i < DDS_StringSeq_get_length(&seq); ++i) {
        out.emplace_back(DDS_StringSeq_get(&seq, i));
    }
    return out;
}

const char *const kPeers = "<initial_peers><element>udpv4://127.0.0.1</element></initial_peers>";
const char *const kList =
    "<multicast_receive_addresses><element>udpv4://239.255.0.9</element>"
    "</multicast_receive_addresses>";
const char *const kEmptyList = "<multicast_receive_addresses/>";
const std::vector<std::string> kDefault = {"builtin.udpv4://239.255.0.1"};
const std::vector<std::string> kGiven = {"udpv4://239.255.0.9"};

TEST(XmlQosDiscovery, InitialPeersBringTheMulticastDefaultOnce) {
    struct Row {
        const char *label;
        std::string base;     // the base element's discovery children ("" : no base)
        std::string derived;  // the element read
        std::vector<std::string> expected;
    };
    // Order decides the result. In the last row the base's peers bring the default, its list
    // replaces that, and the derived peers must not bring the default back, so the given address
    // stays.
    const Row rows[] = {
        {"peers alone", "", kPeers, kDefault},
        {"list first", "", std::string(kList) + kPeers, kGiven},
        {"list after", "", std::string(kPeers) + kList, kGiven},
        {"empty list", "", std::string(kPeers) + kEmptyList, {}},
        {"inherited default", kPeers, "", kDefault},
        {"derived list wins", kPeers, kList, kGiven},
        {"base list stays", kList, kPeers, kGiven},
        {"default not applied twice", std::string(kPeers) + kList, kPeers, kGiven},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.label);
        std::string text = "<dds><qos_library name=\"Lib\">";
        // Element b is written only when the row has base children, and base_name below follows
        // the same condition, since d would otherwise name a base that is not in the document.
        if (!row.base.empty()) {
            text +=
                "<domain_participant_qos name=\"b\"><discovery>" + row.base + "</discovery></domain_participant_qos>";
        }
        text += std::string("<domain_participant_qos name=\"d\"") + (row.base.empty() ? "" : " base_name=\"b\"") +
                "><discovery>" + row.derived + "</discovery></domain_participant_qos></qos_library></dds>";
        xmltest::Parser doc;
        LogCapture log;
        ASSERT_TRUE(doc.parse(text)) << log.all();
        EXPECT_EQ(multicastOf(doc, "Lib::d"), row.expected);
    }
}

}  // namespace
