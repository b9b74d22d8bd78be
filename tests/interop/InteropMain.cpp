// The entry of test_interop: GoogleTest, or with DDS_C_NET_CHILD=ours our
// side of a run (see OursRoles.h), started by the tests as a child process,
// or with DDS_C_NET_CHILD=soak the long soak (see Soak.h).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "interop/OursRoles.h"
#include "interop/Soak.h"

int main(int argc, char **argv) {
    if (const char *role = std::getenv("DDS_C_NET_CHILD"); role != nullptr && std::strcmp(role, "ours") == 0) {
        return interop::oursRole(argc, argv);
    }
    if (const char *role = std::getenv("DDS_C_NET_CHILD"); role != nullptr && std::strcmp(role, "soak") == 0) {
        return interop::soakRole(argc, argv);
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
