/* The factory, its QoS and the logger configuration from C. */
#include <stdio.h>
#include <string.h>

#include "dds_c/dds_c.h"

#include "check.h"

/* Checks the participant factory as a single shared instance, then its QoS, the default
   participant QoS and the logger's settings, and finally tears the factory down. No participant is
   created, so nothing stands in the way of finalizing. The QoS values are local copies: a change
   reaches the factory through set_qos alone. */
int main(void) {
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    DDS_DomainParticipantFactoryQos qos;
    DDS_DomainParticipantQos participantQos;
    KLUV_Config_Logger *logger = KLUV_Config_Logger_get_instance();
    unsigned i;

    CHECK(factory != NULL);
    CHECK(logger != NULL);
    /* The calls below pass these two pointers on, so the program ends here if either is missing. */
    if (factory == NULL || logger == NULL) {
        return 1;
    }
    CHECK(factory == DDS_DomainParticipantFactory_get_instance());
    CHECK(DDS_DomainParticipantFactoryQos_initialize(&qos) == DDS_RETCODE_OK);
    CHECK(DDS_DomainParticipantFactory_get_qos(factory, &qos) == DDS_RETCODE_OK);
    CHECK(DDS_DomainParticipantFactoryQos_equals(&qos, &DDS_DOMAINPARTICIPANTFACTORY_QOS_DEFAULT));
    qos.entity_factory.autoenable_created_entities = DDS_BOOLEAN_FALSE;
    CHECK(DDS_DomainParticipantFactory_set_qos(factory, &qos) == DDS_RETCODE_OK);
    /* Puts the local copy back to true after false was stored. The false seen after get_qos must
       therefore come from the factory and not from a leftover value. */
    qos.entity_factory.autoenable_created_entities = DDS_BOOLEAN_TRUE;
    CHECK(DDS_DomainParticipantFactory_get_qos(factory, &qos) == DDS_RETCODE_OK);
    CHECK(!qos.entity_factory.autoenable_created_entities);
    CHECK(DDS_DomainParticipantFactoryQos_finalize(&qos) == DDS_RETCODE_OK);

    CHECK(DDS_DomainParticipantQos_initialize(&participantQos) == DDS_RETCODE_OK);
    CHECK(DDS_DomainParticipantFactory_get_default_participant_qos(factory, &participantQos) == DDS_RETCODE_OK);
    CHECK(DDS_PropertyQosPolicyHelper_lookup_property(&participantQos.property, "dds.sys_info.hostname") != NULL);
    CHECK(DDS_DomainParticipantQos_finalize(&participantQos) == DDS_RETCODE_OK);

    KLUV_Config_Logger_set_verbosity_by_category(logger, KLUV_CONFIG_LOG_CATEGORY_API,
                                                 KLUV_CONFIG_LOG_VERBOSITY_WARNING);
    CHECK(KLUV_Config_Logger_get_verbosity_by_category(logger, KLUV_CONFIG_LOG_CATEGORY_API) ==
          KLUV_CONFIG_LOG_VERBOSITY_WARNING);
    KLUV_Config_Logger_set_verbosity(logger, KLUV_CONFIG_LOG_VERBOSITY_ERROR);
    CHECK(KLUV_Config_Logger_set_print_format(logger, KLUV_CONFIG_LOG_PRINT_FORMAT_TIMESTAMPED));
    CHECK(KLUV_Config_Logger_get_print_format(logger) == KLUV_CONFIG_LOG_PRINT_FORMAT_TIMESTAMPED);
    CHECK(strstr(KLUV_Config_Version_to_string(), "KLUVC_BUILD_") != NULL);
    /* The second round finds the instance already finalized and must still return OK, so teardown
       can be repeated. The factory pointer must not be used after the first. */
    for (i = 0; i < 2; ++i) {
        CHECK(DDS_DomainParticipantFactory_finalize_instance() == DDS_RETCODE_OK);
    }
    if (failures != 0) {
        fprintf(stderr, "%d check(s) failed\n", failures);
        return 1;
    }
    return 0;
}
