// The participant's content-filter types: named wrapper tables the library
// registers and the core calls to compile and evaluate filters.
//
// A type is registered once under its name; a second registration of the
// name is refused (PRES_RETCODE_PRECONDITION_NOT_MET) and keeps the first.
// Users (content-filtered topics, filtering writers) acquire a type by name
// and release it; unregistering a type in use is refused with
// PRES_RETCODE_PRECONDITION_NOT_MET, an unknown name with
// PRES_RETCODE_BAD_PARAMETER.
//
// Locks: the table's mutex is a leaf lock; no wrapper runs under it.
#pragma once

#include <cstdint>

#include "dds_c/dds_c_guid.h"

struct REDAWorker;
struct PRESContentFilterTypeTable;

// What the core knows of a sample besides its data.
struct PRESFilterSampleInfo {
    DDS_SampleIdentity_t relatedSampleIdentity;
    DDS_GUID_t relatedSourceGuid;
    DDS_GUID_t relatedReaderGuid;
    DDS_SampleIdentity_t sampleIdentity;
    DDS_GUID_t sourceGuid;
    DDS_Long priority;
};

// Status words of the compile entries: 0 compiled, 1 failed, 2 bad
// expression or parameters, -1 the parameters could not be prepared.
typedef void *(*PRESContentFilterType_CompileFunction)(void *ignored, void *internal, const char *expression,
                                                       const char *const *parameters, DDS_Long parameterCount,
                                                       const void *typeCode, const char *typeClassName,
                                                       void *oldCompiled, DDS_Long *status);
// parameterBlock: parameterCount consecutive zero-terminated strings;
// property: two 32-bit flags (key only, GUID only); cookie: 16 bytes.
typedef void (*PRESContentFilterType_WriterCompileFunction)(void *internal, void *writerFilterData, DDS_Long *property,
                                                            const char *expression, const char *parameterBlock,
                                                            DDS_Long parameterCount, const void *typeCode,
                                                            const char *typeClassName, const DDS_Octet *cookie,
                                                            DDS_Long *status);
typedef int (*PRESContentFilterType_EvaluateFunction)(void *ignored, void *internal, void *compiled, const void *sample,
                                                      const PRESFilterSampleInfo *info);
typedef void *(*PRESContentFilterType_WriterEvaluateFunction)(void *internal, void *writerFilterData,
                                                              const void *sample, const PRESFilterSampleInfo *info,
                                                              int serialized);
typedef int (*PRESContentFilterType_QueryFunction)(void *ignored, void *internal, void *compiled);
typedef void (*PRESContentFilterType_FinalizeFunction)(void *ignored, void *internal, void *compiled);
typedef void (*PRESContentFilterType_WriterFinalizeFunction)(void *internal, void *writerFilterData,
                                                             const DDS_Octet *cookie);
typedef void *(*PRESContentFilterType_WriterAttachFunction)(void *internal, const void *readerAllocation,
                                                            DDS_Long *error);
typedef void (*PRESContentFilterType_WriterDetachFunction)(void *internal, void *writerFilterData);
typedef void (*PRESContentFilterType_WriterReturnLoanFunction)(void *internal, void *writerFilterData, void *cookies);

// The record of one type, passed back to every wrapper through internal.
struct PRESContentFilterType {
    PRESContentFilterType_CompileFunction compile;
    PRESContentFilterType_WriterCompileFunction writerCompile;
    PRESContentFilterType_EvaluateFunction evaluate;
    PRESContentFilterType_WriterEvaluateFunction writerEvaluate;
    PRESContentFilterType_EvaluateFunction evaluateOnSerialized;  // may be NULL
    PRESContentFilterType_QueryFunction query;
    PRESContentFilterType_FinalizeFunction finalize;
    PRESContentFilterType_WriterFinalizeFunction writerFinalize;
    PRESContentFilterType_WriterAttachFunction writerAttach;  // may be NULL
    PRESContentFilterType_WriterDetachFunction writerDetach;  // may be NULL
    PRESContentFilterType_WriterReturnLoanFunction writerReturnLoan;
    std::uint32_t builtin;
    void *internal;
};

// NULL when the heap refuses.
PRESContentFilterTypeTable *PRESContentFilterTypeTable_new();
// Forgets every type without calling anything; the owner unregisters
// first what it must release.
void PRESContentFilterTypeTable_delete(PRESContentFilterTypeTable *self);

// The record is copied; name must be non-empty.
bool PRESContentFilterTypeTable_register(PRESContentFilterTypeTable *self, std::uint32_t *failReason, const char *name,
                                         const PRESContentFilterType *type, REDAWorker *worker);
// *internal receives the unregistered record's internal pointer.
bool PRESContentFilterTypeTable_unregister(PRESContentFilterTypeTable *self, std::uint32_t *failReason,
                                           const char *name, void **internal, REDAWorker *worker);
// Copies the record of name into *type; false when it is not registered.
bool PRESContentFilterTypeTable_lookup(PRESContentFilterTypeTable *self, const char *name, PRESContentFilterType *type,
                                       REDAWorker *worker);
// lookup that also counts one user; each success is matched by release.
bool PRESContentFilterTypeTable_acquire(PRESContentFilterTypeTable *self, const char *name, PRESContentFilterType *type,
                                        REDAWorker *worker);
bool PRESContentFilterTypeTable_release(PRESContentFilterTypeTable *self, const char *name, REDAWorker *worker);
DDS_Long PRESContentFilterTypeTable_getUserCount(PRESContentFilterTypeTable *self, const char *name);

// The registered names, in name order. names NULL: only *count is set to
// the number registered. Otherwise at most *count pointers are written
// (names owned by the table, valid while the type stays registered) and
// *count becomes the number written; false when more were registered.
bool PRESContentFilterTypeTable_getNames(PRESContentFilterTypeTable *self, const char **names, DDS_Long *count,
                                         REDAWorker *worker);
