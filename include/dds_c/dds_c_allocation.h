/* How far the initialization and finalization of a sample reach: whether
 * pointer members and optional members are allocated or released, and
 * whether memory is allocated at all. Every sequence keeps one of each for
 * its elements. */
#ifndef dds_c_allocation_h
#define dds_c_allocation_h

#include "dds_c/dds_c_types.h"

DDS_C_BEGIN_DECLS

typedef struct DDS_TypeAllocationParams_t {
    /* members held through a pointer are allocated (false leaves them NULL) */
    DDS_Boolean allocate_pointers;
    /* optional members, held through a pointer, are allocated */
    DDS_Boolean allocate_optional_members;
    /* memory is allocated at all; when false an initializer only resets what
     * is already there, and a sequence refuses to allocate */
    DDS_Boolean allocate_memory;
} DDS_TypeAllocationParams_t;

typedef struct DDS_TypeDeallocationParams_t {
    /* handed to the finalization of pointer members */
    DDS_Boolean delete_pointers;
    /* optional members are released */
    DDS_Boolean delete_optional_members;
} DDS_TypeDeallocationParams_t;

/* Static initializers with the default values. */
#define DDS_TYPE_ALLOCATION_PARAMS_INITIALIZER \
    { DDS_BOOLEAN_TRUE, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_TRUE }
#define DDS_TYPE_DEALLOCATION_PARAMS_INITIALIZER \
    { DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE }

extern DDS_C_API const DDS_TypeAllocationParams_t DDS_TYPE_ALLOCATION_PARAMS_DEFAULT;
extern DDS_C_API const DDS_TypeDeallocationParams_t DDS_TYPE_DEALLOCATION_PARAMS_DEFAULT;

DDS_C_API void DDS_TypeAllocationParams_t_initialize(DDS_TypeAllocationParams_t *self);
DDS_C_API void DDS_TypeAllocationParams_t_finalize(DDS_TypeAllocationParams_t *self);
/* Returns self, or NULL when self or src is NULL. */
DDS_C_API DDS_TypeAllocationParams_t *DDS_TypeAllocationParams_t_copy(DDS_TypeAllocationParams_t *self,
                                                                      const DDS_TypeAllocationParams_t *src);

DDS_C_API void DDS_TypeDeallocationParams_t_initialize(DDS_TypeDeallocationParams_t *self);
DDS_C_API void DDS_TypeDeallocationParams_t_finalize(DDS_TypeDeallocationParams_t *self);
DDS_C_API DDS_TypeDeallocationParams_t *DDS_TypeDeallocationParams_t_copy(DDS_TypeDeallocationParams_t *self,
                                                                          const DDS_TypeDeallocationParams_t *src);

DDS_C_END_DECLS

#endif
