// The DDS flow controller: the object built in its core controller's
// user-object area, its property's rules and conversion, and what the
// participant uses to create, list and delete its controllers.
#pragma once

#include "core/pres/FlowController.h"
#include "dds_c/dds_c_publication.h"

struct REDAWorker;
struct DDS_FlowControllerLookupI;

struct DDS_FlowController {
    DDS_Long user_object_asserted;
    // The application's area after this object (NULL without one).
    void *user_object;
    DDS_DomainParticipant *participant;
    PRESFlowController *presentation;
    DDS_Boolean is_vendor_specific;
};

// What the core table reserves in each controller: this object, then the
// application's area at its alignment.
DDS_Long DDS_FlowController_get_user_object_sizeI(const DDS_UserObjectSettings_t *settings);
DDS_Long DDS_FlowController_get_user_object_alignmentI(const DDS_UserObjectSettings_t *settings);

// Builds a controller in the participant's core table (table); the property has
// been checked. vendor_specific is the builtin controllers' flag. NULL
// (logged "name not unique" or the cause) on failure.
DDS_FlowController *DDS_FlowController_createI(DDS_DomainParticipant *participant, PRESFlowControllerTable *table,
                                               const char *name, DDS_Boolean vendor_specific,
                                               const DDS_FlowControllerProperty_t *property);
void *DDS_FlowController_get_user_objectI(DDS_FlowController *self);
void *DDS_FlowController_assert_user_objectI(DDS_FlowController *self);

// rtps_overhead: the participant's, -1 when unknown.
DDS_Boolean DDS_FlowControllerProperty_is_consistentI(const DDS_FlowControllerProperty_t *property,
                                                      DDS_Long rtps_overhead);
DDS_Boolean DDS_FlowControllerProperty_is_period_infiniteI(const DDS_Duration_t *period);
DDS_ReturnCode_t DDS_FlowControllerProperty_to_presentation_qos(const DDS_FlowControllerProperty_t *property,
                                                                PRESFlowControllerProperty *core);
void DDS_FlowControllerProperty_from_presentation_qos(DDS_FlowControllerProperty_t *property,
                                                      const PRESFlowControllerProperty *core,
                                                      DDS_Boolean is_vendor_specific);

// ---- The participant's side ---------------------------------------------------------------

DDS_FlowController *DDS_DomainParticipant_create_flowcontrollerI(DDS_DomainParticipant *self, const char *name,
                                                                 int builtin,
                                                                 const DDS_FlowControllerProperty_t *property);
// 0 when every builtin controller found was deleted, 1 at the first failure.
int DDS_DomainParticipant_deleteBuiltinFlowControllersI(DDS_DomainParticipant *self);
// Creates or changes the controllers the properties (those named with the
// "dds.flow_controller.token_bucket." prefix) define; 0 on success, 1 when
// a resource fails.
int DDS_DomainParticipant_setup_flow_controllers(DDS_DomainParticipant *self, const DDS_PropertySeq *properties);
// The controllers policy's properties define, created or changed; false
// when a resource fails. Participant creation and QoS changes run it.
bool DDS_DomainParticipant_apply_flowcontroller_propertiesI(DDS_DomainParticipant *self,
                                                            const DDS_PropertyQosPolicy *policy);
// Participant creation: the table, the default property, the builtin
// controllers and those of qos's properties. False (logged) fails creation.
bool DDS_DomainParticipant_initialize_flowcontrollersI(DDS_DomainParticipant *self, const DDS_DomainParticipantQos *qos,
                                                       REDAWorker *worker);
// Participant destruction: the builtin controllers, then the rest with the
// table.
void DDS_DomainParticipant_finalize_flowcontrollersI(DDS_DomainParticipant *self, REDAWorker *worker);
// How writers find the participant's controllers by name.
DDS_FlowControllerLookupI DDS_DomainParticipant_get_flowcontroller_lookupI(DDS_DomainParticipant *self);
