/*
 * Small independent checks of the heap, the log masks, the return codes and string replacement.
 * Heap blocks travel through a slot, a pointer passed by address, which a resize may rewrite when
 * it succeeds and leaves alone when it fails. The tests share no fixture, but injected heap
 * failure is state of the whole process, so the test that arms it also disarms it before it ends.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/osapi/Heap.h"
#include "src/infrastructure/value/ReturnCode.h"
#include "support/LogCapture.h"

TEST(Heap, TaggedBlocksResizeKeepingContents) {
    void *p = nullptr;
    ASSERT_TRUE(OVXOsapiHeap_reallocateMemoryInternal(&p, 4, -1, 0, 0, "t", OVX_OSAPI_HEAP_KIND_ARRAY, "T"));
    // Four bytes take the terminator along, which the string comparison after the resize relies
    // on.
    std::memcpy(p, "abc", 4);
    // The 1 goes with a slot that already holds a block, where the first call passes 0. 4096 bytes
    // cannot fit where 4 did, so the contents have to be carried over.
    ASSERT_TRUE(OVXOsapiHeap_reallocateMemoryInternal(&p, 4096, -1, 1, 0, "t", OVX_OSAPI_HEAP_KIND_ARRAY, "T"));
    EXPECT_STREQ(static_cast<char *>(p), "abc");
    OVXOsapiHeap_freeMemoryInternal(p, 0, "t", OVX_OSAPI_HEAP_KIND_ARRAY, -1);
}

TEST(Heap, InjectedFailureLeavesSlotUntouched) {
    void *p = nullptr;
    ASSERT_TRUE(OVXOsapiHeap_reallocateMemoryInternal(&p, 8, -1, 0, 0, "t", OVX_OSAPI_HEAP_KIND_ARRAY, "T"));
    void *before = p;
    // Counting starts at the next request, so 1 fails the very next one, the resize below.
    OVXOsapiHeap_failAfter(1);
    EXPECT_FALSE(OVXOsapiHeap_reallocateMemoryInternal(&p, 64, -1, 1, 0, "t", OVX_OSAPI_HEAP_KIND_ARRAY, "T"));
    EXPECT_EQ(p, before);
    // The product of count and size exceeds size_t, so no block can satisfy it and the answer is
    // null.
    EXPECT_EQ(OVXOsapiHeap_calloc(static_cast<size_t>(-1), 16), nullptr);
    OVXOsapiHeap_freeMemoryInternal(p, 0, "t", OVX_OSAPI_HEAP_KIND_ARRAY, -1);
    OVXOsapiHeap_failAfter(0);
}

TEST(Log, MasksGateMessagesAndHookSeesText) {
    LogCapture log;
    DDSLog_exception(DDS_SUBMODULE_MASK_SEQUENCE, "f", DDS_LOG_BAD_PARAMETER_s, "self");
    ASSERT_EQ(log.count(), 1u);
    EXPECT_EQ(log.entries()[0].text, "ERROR: Bad parameter: self\n");
    EXPECT_EQ(log.entries()[0].method, "f");
    // With the submodule mask at zero the same message no longer reaches the capture, so the count
    // stays at 1.
    DDSLog_setMask(DDSLog_g_submoduleMask, 0);
    DDSLog_exception(DDS_SUBMODULE_MASK_SEQUENCE, "f", DDS_LOG_BAD_PARAMETER_s, "self");
    EXPECT_EQ(log.count(), 1u);
}

TEST(ReturnCode, NamesAndCoreTranslation) {
    struct {
        DDS_ReturnCode_t code;
        const char *name;
    } names[] = {{0, "DDS_RETCODE_OK"}, {12, "DDS_RETCODE_ILLEGAL_OPERATION"},         {13, "UNKNOWN"},
                 {999, "UNKNOWN"},      {1000, "DDS_RETCODE_NOT_ALLOWED_BY_SECURITY"}, {-1, "UNKNOWN"}};
    for (const auto &c : names) {
        EXPECT_STREQ(DDS_ReturnCode_toString(c.code), c.name) << c.code;
    }
    // The translation is no plain offset from 0x020d1000: 0x020d100a gives a timeout, while its
    // neighbour 0x020d100b falls back to the general error. The rows 0x020d0fff and 0x020d1020 lie
    // just outside the codes and catch a range check that is off by one.
    struct {
        DDS_UnsignedLong core;
        DDS_ReturnCode_t dds;
    } table[] = {{0x020d1000, DDS_RETCODE_OK},
                 {0x020d101f, DDS_RETCODE_NOT_ALLOWED_BY_SECURITY},
                 {0x020d1020, DDS_RETCODE_ERROR},
                 {0, DDS_RETCODE_ERROR},
                 {0x020d0fff, DDS_RETCODE_ERROR},
                 {0x020d1003, DDS_RETCODE_OUT_OF_RESOURCES},
                 {0x020d1007, DDS_RETCODE_PRECONDITION_NOT_MET},
                 {0x020d1008, DDS_RETCODE_ERROR},
                 {0x020d100b, DDS_RETCODE_ERROR},
                 {0x020d100a, DDS_RETCODE_TIMEOUT}};
    for (const auto &c : table) {
        EXPECT_EQ(DDS_ReturnCode_from_presentation_return_codeI(c.core), c.dds) << std::hex << c.core;
    }
}

#include "core/osapi/Utility.h"

TEST(Utility, ReplaceWithAPartOfItself) {
    char *s = OVXOsapiUtility_strDuplicate("hello world");
    // The source, "world" at offset 6, lies inside the string being replaced, so it must be copied
    // before the old string is released or overwritten.
    ASSERT_TRUE(OVXOsapiUtility_strReplaceSized(&s, s + 6, 5));
    EXPECT_STREQ(s, "world");
    // Only the first 6 characters count, and the result is terminated after them.
    ASSERT_TRUE(OVXOsapiUtility_strReplaceSized(&s, "a much longer replacement", 6));
    EXPECT_STREQ(s, "a much");
    OVXOsapiHeap_freeString(s);
}
