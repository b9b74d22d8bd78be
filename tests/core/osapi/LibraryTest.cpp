// A library loaded on first use: its table is bound once and kept; one that
// is not installed, or lacks a symbol, gives no table and says why.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/osapi/Library.h"

namespace {

struct Libc {
    static constexpr const char *kName = "libc.so.6";
    decltype(&::strlen) strlen = nullptr;
    bool bind(OVXOsapiLibrary *library) { return OVXOsapiLibrary_bindSymbol(library, "strlen", &strlen); }
};

struct NotInstalled {
    static constexpr const char *kName = "libdds_c_not_installed.so.0";
    bool bind(OVXOsapiLibrary *) { return true; }
};

struct LacksASymbol {
    static constexpr const char *kName = "libc.so.6";
    void *symbol = nullptr;
    bool bind(OVXOsapiLibrary *library) { return OVXOsapiLibrary_bindSymbol(library, "dds_c_no_such_symbol", &symbol); }
};

}  // namespace

TEST(Library, ATableIsBoundOnceOnFirstUse) {
    const char *why = "unset";
    const Libc *libc = OVXOsapiLibrary_loadOnce<Libc>(&why);
    ASSERT_NE(libc, nullptr);
    EXPECT_STREQ(why, "");
    EXPECT_EQ(libc->strlen("four"), 4u);
    EXPECT_EQ(OVXOsapiLibrary_loadOnce<Libc>(), libc);
}

TEST(Library, AMissingLibraryOrSymbolGivesNoTableAndSaysWhy) {
    const struct {
        const void *(*load)(const char **);
        const char *reason;
    } cases[] = {
        {[](const char **why) -> const void * { return OVXOsapiLibrary_loadOnce<NotInstalled>(why); },
         "cannot load libdds_c_not_installed.so.0"},
        {[](const char **why) -> const void * { return OVXOsapiLibrary_loadOnce<LacksASymbol>(why); },
         "cannot load libc.so.6: a symbol is missing"},
    };
    for (const auto &c : cases) {
        // The first outcome holds: asking again changes nothing.
        for (int attempt = 0; attempt < 2; ++attempt) {
            const char *why = nullptr;
            EXPECT_EQ(c.load(&why), nullptr) << c.reason;
            ASSERT_NE(why, nullptr);
            EXPECT_EQ(std::string(why).rfind(c.reason, 0), 0u) << why;
        }
    }
}
