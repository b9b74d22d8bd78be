// The builtin document type declares every element a QoS profile may hold,
// so that a document the library saves validates when it is read back.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "src/xml/qos/XmlQos.h"

namespace {

TEST(XmlQosDtd, DeclaresEveryPolicyElement) {
    std::vector<std::string> all;
    ddsxmlqos::elementNames(&all);
    const std::set<std::string> names(all.begin(), all.end());
    const std::string dtd = DDS_XML_DTD[0];
    std::string missing;
    for (const std::string &name : names) {
        if (dtd.find("<!ELEMENT " + name + " ") == std::string::npos) {
            missing += name + " ";
        }
    }
    EXPECT_EQ(missing, "");
}

}  // namespace
