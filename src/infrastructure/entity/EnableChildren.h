// Enabling the entities a parent made while it was disabled: the parent's
// enable (or its participant's) walks its list of children.
#pragma once

#include "dds_c/dds_c_entity.h"
#include "src/infrastructure/entity/Entity.h"

// Enables each child of the list that is not enabled yet, holding the
// entity lock that guards the list; the children's enable must only take
// locks of a higher level. False when one refused (the others are still
// enabled).
template <typename Child>
bool DDS_Entity_enable_childrenI(DDS_Entity *listOwner, Child *const *head) {
    DDS_EntityLock locked(listOwner);
    if (!locked.held()) {
        return false;
    }
    bool all = true;
    for (Child *child = *head; child != nullptr; child = child->_next) {
        if (!DDS_Entity_is_enabled(&child->_entity) && DDS_Entity_enable(&child->_entity) != DDS_RETCODE_OK) {
            all = false;
        }
    }
    return all;
}
