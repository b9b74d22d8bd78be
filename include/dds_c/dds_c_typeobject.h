/* Type objects: the representation of a type that peers exchange and
 * compare in discovery. A type object holds the DDS-XTypes COMPLETE
 * TypeObject of a named type (struct, union, enumeration, alias; value
 * types as structs with their base) and those of every named type it
 * depends on. It serializes as a DDS-XTypes TypeObjectSeq (the type's own
 * object first) in XCDR2 little endian; a type is identified by the first
 * 14 bytes of the MD5 of its serialized TypeObject. Recursive types have
 * no type object here. */
#ifndef dds_c_typeobject_h
#define dds_c_typeobject_h

#include "dds_c/dds_c_typecode.h"
#include "dds_c/dds_c_typeobject_seq.h"

DDS_C_BEGIN_DECLS

typedef struct DDS_TypeObject DDS_TypeObject;
typedef struct DDS_TypeObject DDS_TypeObjectV2;
typedef struct DDS_TypeObjectFactory DDS_TypeObjectFactory;

/* Relaxations of the assignability rules (the type-consistency policy's
 * flags). Without them, string and sequence bounds are compared in key
 * members only, member names must match, and a reader may have more or
 * fewer members than the writer where the extensibility allows. */
typedef struct OVXCdrTypeObjectAssignabilityProperty {
    DDS_Boolean ignore_sequence_bounds;
    DDS_Boolean ignore_string_bounds;
    DDS_Boolean ignore_member_names;
    DDS_Boolean prevent_type_widening;
} OVXCdrTypeObjectAssignabilityProperty;

DDS_C_API DDS_TypeObject *DDS_TypeObject_create_from_typecode(const DDS_TypeCode *typecode);
DDS_C_API void DDS_TypeObject_delete(DDS_TypeObject *self);
DDS_C_API DDS_Boolean DDS_TypeObject_equal(const DDS_TypeObject *self, const DDS_TypeObject *other);
/* TRUE when data of other's type can be received as self's type. */
DDS_C_API DDS_Boolean DDS_TypeObject_is_assignable(const DDS_TypeObject *self, const DDS_TypeObject *other);
DDS_C_API DDS_Boolean DDS_TypeObject_is_assignable_w_property(const DDS_TypeObject *self, const DDS_TypeObject *other,
                                                              const OVXCdrTypeObjectAssignabilityProperty *property);
DDS_C_API DDS_UnsignedLong DDS_TypeObject_get_serialized_size(const DDS_TypeObject *self);
/* *ser_buffer_size: in, the buffer's size; out, the bytes written. */
DDS_C_API DDS_ReturnCode_t DDS_TypeObject_serialize(const DDS_TypeObject *self, char *ser_buffer,
                                                    DDS_UnsignedLong *ser_buffer_size);
/* A new type code of the type, deleted by the caller through the factory. */
DDS_C_API DDS_TypeCode *DDS_TypeObject_convert_to_typecode(const DDS_TypeObject *self);
DDS_C_API DDS_TypeCode *DDS_TypeObject_convert_to_typecode_w_vendor_id(const DDS_TypeObject *self,
                                                                       DDS_UnsignedShort vendor_id);
/* The equivalence hash of the type (14 bytes). */
DDS_C_API DDS_Boolean DDS_TypeObject_get_equivalence_hash(const DDS_TypeObject *self, DDS_Octet hash[14]);

DDS_C_API DDS_TypeObjectFactory *DDS_TypeObjectFactory_new(void);
DDS_C_API void DDS_TypeObjectFactory_delete(DDS_TypeObjectFactory *self);
DDS_C_API DDS_TypeObject *DDS_TypeObjectFactory_create_typeobject_from_serialize_buffer(
    DDS_TypeObjectFactory *self, const char *ser_buffer, DDS_UnsignedLong ser_buffer_size);
DDS_C_API DDS_TypeObject *DDS_TypeObjectFactory_clone_typeobject(DDS_TypeObjectFactory *self,
                                                                 const DDS_TypeObject *src_type_object);
DDS_C_API void DDS_TypeObjectFactory_delete_typeobject(DDS_TypeObjectFactory *self, DDS_TypeObject *type_object);

DDS_C_API DDS_TypeObjectV2 *DDS_TypeObjectV2_create_from_typecode(const DDS_TypeCode *typecode);
DDS_C_API DDS_TypeCode *DDS_TypeObjectV2_convert_to_typecode(const DDS_TypeObjectV2 *type_object);
DDS_C_API void DDS_TypeObjectV2_delete(DDS_TypeObjectV2 *type_object);

DDS_C_API int DDS_TypeId_compare(const DDS_TypeId *left, const DDS_TypeId *right);
DDS_C_API const DDS_TypeLibraryElement *DDS_TypeObjectLibrary_find_type(const DDS_TypeObjectLibrary *self,
                                                                        const DDS_TypeId *type_id);

/* Type codes through their type objects. */
DDS_C_API DDS_UnsignedLong DDS_TypeCode_get_type_object_serialized_size(const DDS_TypeCode *self,
                                                                        DDS_TypeCodeExceptionCode *ex);
DDS_C_API DDS_Boolean DDS_TypeCode_equivalent(const DDS_TypeCode *self, const DDS_TypeCode *other,
                                              DDS_TypeCodeExceptionCode *ex);
/* TRUE when data of other's type can be received as self's type. */
DDS_C_API DDS_Boolean DDS_TypeCode_is_assignable_from(const DDS_TypeCode *self, const DDS_TypeCode *other,
                                                      DDS_TypeCodeExceptionCode *ex);

DDS_C_END_DECLS

#endif
