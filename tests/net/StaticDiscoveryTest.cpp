// Two processes that discover each other's participants on the wire but
// not their endpoints: each one's endpoint discovery plug-in asserts the
// peer's endpoint by hand (StaticDiscoveryRoles.h), and data flows.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "net/NetTestSupport.h"

namespace {

using namespace nettest;

TEST(StaticDiscovery, HandAssertedEndpointsOfTwoProcessesExchangeData) {
    char pattern[] = "/tmp/dds_c_static_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    const std::string domain = std::to_string(1 + (getpid() + 100) % 200);
    const int count = 12;
    Child writer = spawnChild("static-writer", {domain, dir, std::to_string(count)});
    Child reader = spawnChild("static-reader", {domain, dir, std::to_string(count)});
    EXPECT_EQ(lineStarting(writer, "LOCAL", 20000), "LOCAL writer+ StaticFruit");
    EXPECT_EQ(lineStarting(reader, "LOCAL", 20000), "LOCAL reader+ StaticFruit");
    EXPECT_EQ(lineStarting(writer, "MATCHED", 30000), "MATCHED");
    EXPECT_EQ(lineStarting(reader, "MATCHED", 30000), "MATCHED");
    std::map<std::string, std::vector<int>> got;
    for (int i = 0; i < count; ++i) {
        const std::string line = lineStarting(reader, "GOT", 20000);
        ASSERT_FALSE(line.empty()) << "after " << i << " samples";
        std::istringstream in(line);
        std::string word, key;
        int value = -1;
        in >> word >> key >> value;
        got[key].push_back(value);
    }
    // In order per instance, every one of them.
    for (const auto &[key, values] : got) {
        for (std::size_t i = 0; i < values.size(); ++i) {
            EXPECT_EQ(values[i], static_cast<int>(i * 3) + (key[1] - '0')) << key;
        }
    }
    EXPECT_EQ(reader.wait(20000), 0);
    EXPECT_EQ(writer.wait(20000), 0);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

}  // namespace
