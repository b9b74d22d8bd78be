/* Demo of the library's C interface. */
#include <stdio.h>

#include "dds_c/dds_c.h"

int main(void) {
    printf("dds_c demo\n");
    printf("DDS_RETCODE_TIMEOUT is %s\n", DDS_ReturnCode_toString(DDS_RETCODE_TIMEOUT));
    return 0;
}
