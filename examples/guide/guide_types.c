/* Defining a type, three ways: SensorReading built with the type-code
 * factory, the same type read from sensor_types.xml, and a sample of it as
 * dynamic data, filled, read back and printed as JSON. It ends with 0 when
 * the two definitions are equal and the sample reads back as written. */
#include <stdio.h>
#include <string.h>

#include "dds_c/dds_c.h"

/* guide: factory-type */
/* struct SensorReading { @key long sensor_id; double value; string<16> unit; } */
static DDS_TypeCode *build_sensor_type(DDS_TypeCodeFactory *factory) {
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    DDS_StructMemberSeq members = DDS_SEQUENCE_INITIALIZER;
    DDS_TypeCode *unit = DDS_TypeCodeFactory_create_string_tc(factory, 16, &ex);
    DDS_TypeCode *type = NULL;
    DDS_StructMember *m;

    if (unit != NULL && DDS_StructMemberSeq_ensure_length(&members, 3, 3)) {
        m = DDS_StructMemberSeq_get_reference(&members, 0);
        m->name = (char *)"sensor_id";
        m->type = &DDS_g_tc_long;
        m->is_key = DDS_BOOLEAN_TRUE;
        m = DDS_StructMemberSeq_get_reference(&members, 1);
        m->name = (char *)"value";
        m->type = &DDS_g_tc_double;
        m = DDS_StructMemberSeq_get_reference(&members, 2);
        m->name = (char *)"unit";
        m->type = unit;
        /* The new type code holds copies of the member types. */
        type = DDS_TypeCodeFactory_create_struct_tc(factory, "SensorReading", &members, &ex);
    }
    DDS_StructMemberSeq_finalize(&members);
    if (unit != NULL) {
        DDS_TypeCodeFactory_delete_tc(factory, unit, &ex);
    }
    return type;
}
/* guide: end */

/* guide: dynamic-data */
/* Fills a sample, reads a member back and prints the sample as JSON. */
static int use_sample(const DDS_TypeCode *type) {
    DDS_DynamicData *sample = DDS_DynamicData_new(type, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
    DDS_Double value = 0;
    char json[256];
    DDS_UnsignedLong size = sizeof json;
    int ok =
        sample != NULL &&
        DDS_DynamicData_set_long(sample, "sensor_id", DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED, 7) == DDS_RETCODE_OK &&
        DDS_DynamicData_set_double(sample, "value", DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED, 21.5) == DDS_RETCODE_OK &&
        DDS_DynamicData_set_string(sample, "unit", DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED, "Celsius") ==
            DDS_RETCODE_OK &&
        DDS_DynamicData_get_double(sample, &value, "value", DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED) == DDS_RETCODE_OK &&
        value == 21.5 && DDS_DynamicDataFormatter_to_json(sample, json, &size, 0) == DDS_RETCODE_OK;
    if (ok) {
        printf("guide_types: sample as JSON: %s", json);
    }
    /* A member of another type, or one the type lacks, is refused. */
    if (ok &&
        DDS_DynamicData_set_short(sample, "sensor_id", DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED, 1) == DDS_RETCODE_OK) {
        ok = 0;
    }
    DDS_DynamicData_delete(sample);
    return ok;
}
/* guide: end */

int main(void) {
    DDS_TypeCodeFactory *factory = DDS_TypeCodeFactory_get_instance();
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    DDS_TypeCode *built = build_sensor_type(factory);
    DDS_TypeCode *read = NULL;
    int ok;

    /* guide: xml-type */
    /* The type as sensor_types.xml defines it: a copy the caller deletes.
     * Strings without a bound would get 255 characters, sequences without
     * one 100 elements. */
    read =
        DDS_TypeCodeFactory_create_tc_from_xml_file(factory, "sensor_types.xml", "SensorReading", NULL, 255, 100, &ex);
    /* guide: end */
    ok = built != NULL && read != NULL && DDS_TypeCode_equal(built, read, &ex);
    printf("guide_types: the factory's and the file's SensorReading are %s\n", ok ? "equal" : "NOT equal");
    ok = ok && use_sample(read);
    if (read != NULL) {
        DDS_TypeCodeFactory_delete_tc(factory, read, &ex);
    }
    if (built != NULL) {
        DDS_TypeCodeFactory_delete_tc(factory, built, &ex);
    }
    return ok ? 0 : 1;
}
