// A participant's flow controllers and the property a new one takes when
// the application gives none.
//
// Lock: `flowcontroller_mutex`, a leaf lock, guards the three fields after
// creation.
#pragma once

#include <mutex>

#include "core/pres/FlowController.h"
#include "dds_c/dds_c_publication.h"

struct DDS_ParticipantFlowControllers {
    PRESFlowControllerTable *flow_controllers;
    DDS_FlowControllerProperty_t default_flowcontroller_property;
    std::mutex *flowcontroller_mutex;
};
