/* Compiled as C: the public headers must stay C-clean, and what this uses
 * must be exported from the shared library. */
#include <stdio.h>
#include <string.h>

#include "dds_c/dds_c.h"

#include "check.h"

static void test_return_codes(void) {
    CHECK(strcmp(DDS_ReturnCode_toString(DDS_RETCODE_TIMEOUT), "DDS_RETCODE_TIMEOUT") == 0);
    CHECK(strcmp(DDS_ReturnCode_toString(42), "UNKNOWN") == 0);
}

static void test_heap(void) {
    char *p = (char *)DDS_Heap_calloc(4, 8);
    CHECK(p != NULL && p[31] == 0);
    DDS_Heap_free(p);
}

int main(void) {
    test_return_codes();
    test_heap();
    if (failures != 0) {
        fprintf(stderr, "%d check(s) failed\n", failures);
        return 1;
    }
    printf("C interface checks passed\n");
    return 0;
}
