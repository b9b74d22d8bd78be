/* A user's program: only the installed headers and library. */
#include <stdio.h>
#include <string.h>

#include "dds_c/dds_c.h"

int main(void) {
    char *text = DDS_String_dup("installed");
    int ok = text != NULL && strcmp(text, "installed") == 0 &&
             strcmp(DDS_ReturnCode_toString(DDS_RETCODE_TIMEOUT), "DDS_RETCODE_TIMEOUT") == 0;
    DDS_String_free(text);
    printf("%s\n", ok ? "ok" : "failed");
    return ok ? 0 : 1;
}
