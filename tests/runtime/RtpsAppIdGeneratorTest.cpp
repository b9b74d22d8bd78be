// The RTPS identifier generator.
#include <gtest/gtest.h>

#include <cstring>

#include "src/runtime/RtpsAppIdGenerator.h"

namespace {

// Builds one generator for process id 1234 and drives it through its C functions, checking that
// instance ids count up from 1, that identifiers are cut from the hardware address, and that the
// host id stays stable.
TEST(RtpsAppIdGenerator, CountsInstancesAndSplitsTheHardwareAddress) {
    DDS_RtpsAppIdGenerator *generator = DDS_RtpsAppIdGenerator_new(1234);
    ASSERT_NE(generator, nullptr);
    EXPECT_EQ(DDS_RtpsAppIdGenerator_generate_rtps_instance_id(generator), 1u);
    EXPECT_EQ(DDS_RtpsAppIdGenerator_generate_rtps_instance_id(generator), 2u);
    const std::uint8_t address[8] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x00, 0x00};
    // Octets 0 to 3 read big-endian give 0x00112233, octets 4 to 7 give 0x44550000.
    std::memcpy(generator->hwAddress, address, sizeof address);
    EXPECT_EQ(DDS_RtpsAppIdGenerator_get_rtps_host_id_from_mac(generator), 0x00112233u);
    EXPECT_EQ(DDS_RtpsAppIdGenerator_generate_rtps_app_instance_id_from_mac(generator), 0x44550000u);
    // The host id is read once and kept.
    const std::uint32_t host = DDS_RtpsAppIdGenerator_get_rtps_host_id(generator);
    EXPECT_EQ(DDS_RtpsAppIdGenerator_get_rtps_host_id(generator), host);
    EXPECT_EQ(generator->processId, 1234u);
    DDS_RtpsAppIdGenerator_delete(generator);
}

}  // namespace
