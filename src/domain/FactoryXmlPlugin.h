// The factory's XML plug-in: creates participants and their contents from
// "domain_participant" elements, and keeps the type registrations (which
// type name is registered, for which participant, by which proxy).
#pragma once

#include "dds_c/dds_c_factory_plugin.h"

struct DDS_FactoryXmlPlugin;

DDS_FactoryXmlPlugin *DDS_FactoryXmlPlugin_new(DDS_DomainParticipantFactory *factory);
void DDS_FactoryXmlPlugin_delete(DDS_FactoryXmlPlugin *self);
