/* The property and data-tag interface compiled as C and linked against the
 * shared library: every call goes through an exported symbol. */
#include <stdio.h>
#include <string.h>

#include "dds_c/dds_c.h"
#include "dds_c/dds_c_qos_property.h"

#include "check.h"

/* Adds, looks up, copies, compares, removes and prints named properties, then does the same in
   brief for data tags and checks the capacity of a binary property sequence. The helper functions
   work directly on the policy they are given, while copies are independent of their source. Each
   local policy and sequence is initialized before its first use and finalized at the end of its
   function. */
static void properties(void) {
    DDS_PropertyQosPolicy policy;
    DDS_PropertyQosPolicy copy;
    DDS_PropertySeq out;
    DDS_Long number = 0;
    DDS_Boolean flag = DDS_BOOLEAN_FALSE;
    char buffer[1024];
    OVXXMLSaveContext context;

    DDS_PropertyQosPolicy_initialize(&policy);
    DDS_PropertyQosPolicy_initialize(&copy);
    DDS_PropertySeq_initialize(&out);
    CHECK(DDS_PropertyQosPolicyHelper_add_property(&policy, "dds.x.a", "1", DDS_BOOLEAN_TRUE) == DDS_RETCODE_OK);
    CHECK(DDS_PropertyQosPolicyHelper_add_integer_property(&policy, "dds.x.n", 42) == DDS_RETCODE_OK);
    /* The name is not there yet, so assert adds it, which brings the count to three. */
    CHECK(DDS_PropertyQosPolicyHelper_assert_property(&policy, "dds.x.b", "yes", DDS_BOOLEAN_FALSE) == DDS_RETCODE_OK);
    CHECK(DDS_PropertyQosPolicyHelper_get_number_of_properties(&policy) == 3);
    CHECK(DDS_PropertyQosPolicyHelper_lookup_integer_property(&policy, &number, "dds.x.n") && number == 42);
    /* flag starts false and the last argument is false as well, so a true result has to come from
       reading the text "yes". */
    CHECK(DDS_PropertyQosPolicyHelper_lookup_boolean_property(&policy, &flag, "dds.x.b", DDS_BOOLEAN_FALSE) ==
              DDS_RETCODE_OK &&
          flag);
    CHECK(DDS_PropertyQosPolicyHelper_get_properties_without_prefix(&policy, &out, "dds.x", DDS_BOOLEAN_FALSE) ==
          DDS_RETCODE_OK);
    /* Four elements come back although the policy holds three properties, so the length must not
       be taken as the number of matches. */
    CHECK(DDS_PropertySeq_get_length(&out) == 4);
    /* The dot after the prefix is removed as well: "dds.x.a" becomes "a", not ".a". */
    CHECK(strcmp(DDS_PropertySeq_get_reference(&out, 0)->name, "a") == 0);
    CHECK(DDS_PropertyQosPolicy_copy(&copy, &policy) == &copy);
    CHECK(DDS_PropertyQosPolicy_equals(&copy, &policy, DDS_BOOLEAN_TRUE));
    /* Removes the entry from the copy alone. policy keeps it, as the inequality and the XML text
       below both show. */
    CHECK(DDS_PropertyQosPolicyHelper_remove_property(&copy, "dds.x.a") == DDS_RETCODE_OK);
    CHECK(!DDS_PropertyQosPolicy_equals(&copy, &policy, DDS_BOOLEAN_TRUE));
    CHECK(DDS_PropertyQosPolicy_is_consistentI(&policy, DDS_PROPERTY_ENTITY_KIND_DATA_WRITER, 3, 100));
    CHECK(DDS_PropertyQosPolicy_validate_property_names_per_entity(&policy, DDS_PROPERTY_ENTITY_KIND_PARTICIPANT,
                                                                   DDS_PROPERTY_VALIDATION_ACTION_EXCEPTION));

    OVXXMLSaveContext_initialize(&context, buffer, sizeof(buffer));
    DDS_PropertyQosPolicy_save(&policy, NULL, &context);
    CHECK(strstr(buffer, "<name>dds.x.a</name>") != NULL);
    OVXXMLSaveContext_finalize(&context);

    DDS_PropertySeq_finalize(&out);
    DDS_PropertyQosPolicy_finalize(&copy);
    DDS_PropertyQosPolicy_finalize(&policy);
}

static void tags(void) {
    DDS_DataTagQosPolicy tagPolicy;
    DDS_BinaryPropertySeq binary;

    DDS_DataTags_initialize(&tagPolicy);
    CHECK(DDS_DataTagQosPolicyHelper_add_tag(&tagPolicy, "team", "red") == DDS_RETCODE_OK);
    /* Adding a name that exists is refused and does not overwrite: the lookup that follows still
       finds "red". */
    CHECK(DDS_DataTagQosPolicyHelper_add_tag(&tagPolicy, "team", "blue") == DDS_RETCODE_PRECONDITION_NOT_MET);
    CHECK(strcmp(DDS_DataTagQosPolicyHelper_lookup_tag(&tagPolicy, "team")->value, "red") == 0);
    CHECK(DDS_DataTagQosPolicy_is_consistent(&tagPolicy, DDS_PROPERTY_ENTITY_KIND_DATA_WRITER, 1, 9));
    CHECK(DDS_DataTagQosPolicyHelper_remove_tag(&tagPolicy, "team") == DDS_RETCODE_OK);
    CHECK(DDS_DataTagQosPolicyHelper_get_number_of_tags(&tagPolicy) == 0);
    DDS_DataTags_finalize(&tagPolicy);

    DDS_BinaryPropertySeq_initialize(&binary);
    /* Asks for two elements with room for four. The maximum reported next is the room, not the
       length. */
    CHECK(DDS_BinaryPropertySeq_ensure_length(&binary, 2, 4));
    CHECK(DDS_BinaryPropertySeq_get_maximum(&binary) == 4);
    CHECK(DDS_BinaryPropertySeq_finalize(&binary));
}

int main(void) {
    properties();
    tags();
    return failures == 0 ? 0 : 1;
}
