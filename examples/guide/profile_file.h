/* Naming more XML documents for the participant factory to read. */
#ifndef GUIDE_PROFILE_FILE_H
#define GUIDE_PROFILE_FILE_H

#include "dds_c/dds_c.h"

/* guide: profile-file */
/* The profile policy names more documents for the factory to read, after
 * USER_QOS_PROFILES.xml: url is "file://" and a path. Set before anything
 * loads the documents, it costs no second reading (a change later reloads
 * them all). */
static int guide_add_profile_file(DDS_DomainParticipantFactory *factory, const char *url) {
    DDS_DomainParticipantFactoryQos qos;
    int ok;
    DDS_DomainParticipantFactoryQos_initialize(&qos);
    ok = DDS_DomainParticipantFactory_get_qos(factory, &qos) == DDS_RETCODE_OK &&
         DDS_StringSeq_from_delimited_string(&qos.profile.url_profile, url, ',') == DDS_RETCODE_OK &&
         DDS_DomainParticipantFactory_set_qos(factory, &qos) == DDS_RETCODE_OK;
    DDS_DomainParticipantFactoryQos_finalize(&qos);
    return ok;
}
/* guide: end */

#endif
