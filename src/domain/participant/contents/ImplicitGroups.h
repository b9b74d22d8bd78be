// The participant's implicit publisher and subscriber: the groups that hold
// the writers and readers created directly on the participant. Nothing in
// a group marks it implicit; only the participant's pointer does.
//
// Locks: the pointers are made under the participant's table area (so that
// two threads never make two) and read without it.
#pragma once

#include "dds_c/dds_c_domain.h"
#include "dds_c/dds_c_publication.h"
#include "dds_c/dds_c_subscription.h"

// The implicit group, or NULL. With createIfMissing it is made on first
// need through the public get_implicit operation, which also enables it as
// the participant's entity-factory policy says; *needsEnable (when given)
// is therefore always false, and *created (when given) tells whether this
// call made it.
DDS_Publisher *DDS_DomainParticipant_get_implicit_publisherI(DDS_DomainParticipant *self, bool *created,
                                                             bool *needsEnable, bool createIfMissing);
DDS_Subscriber *DDS_DomainParticipant_get_implicit_subscriberI(DDS_DomainParticipant *self, bool *created,
                                                               bool *needsEnable, bool createIfMissing);
bool DDS_DomainParticipant_is_implicit_publisherI(const DDS_DomainParticipant *self, const DDS_Publisher *publisher);
bool DDS_DomainParticipant_is_implicit_subscriberI(const DDS_DomainParticipant *self, const DDS_Subscriber *subscriber);
// Forgets both groups without deleting them.
void DDS_DomainParticipant_set_implicit_entities_nullI(DDS_DomainParticipant *self);
