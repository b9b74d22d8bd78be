// The member index: sorted arrays that find members by name, id or label.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/osapi/Heap.h"
#include "src/typecode/TypeCodeImpl.h"

extern "C" {

DDS_C_API int DDS_TypeIndexNameEntry_compare(const void *left, const void *right) {
    return std::strcmp(static_cast<const DDS_TypeIndexNameEntry *>(left)->name,
                       static_cast<const DDS_TypeIndexNameEntry *>(right)->name);
}

DDS_C_API int DDS_TypeIndexIdEntry_compare(const void *left, const void *right) {
    const DDS_Long a = static_cast<const DDS_TypeIndexIdEntry *>(left)->key;
    const DDS_Long b = static_cast<const DDS_TypeIndexIdEntry *>(right)->key;
    return a < b ? -1 : (a > b ? 1 : 0);
}

DDS_C_API int DDS_TypeIndexMutableIdEntry_compare(const void *left, const void *right) {
    const DDS_UnsignedLong a = static_cast<const DDS_TypeIndexMutableIdEntry *>(left)->id;
    const DDS_UnsignedLong b = static_cast<const DDS_TypeIndexMutableIdEntry *>(right)->id;
    return static_cast<int>(static_cast<DDS_Long>(a - b));
}

DDS_C_API void DDS_TypeCodeIndex_delete(DDS_TypeCodeIndex *self) {
    if (self == nullptr) {
        return;
    }
    OVXOsapiHeap_freeArray(self->name_entries);
    OVXOsapiHeap_freeArray(self->id_entries);
    OVXOsapiHeap_freeArray(self->mutable_id_entries);
    OVXOsapiHeap_freeStructure(self);
}

DDS_C_API DDS_TypeCodeIndex *DDS_TypeCodeIndex_new(const DDS_TypeCode *tc) {
    DDS_UnsignedLong kind = 0;
    DDS_UnsignedLong count = 0;
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    if (tc == nullptr || !DDS_TypeCode_get_kindI(tc, &kind)) {
        return nullptr;
    }
    count = DDS_TypeCode_member_count(tc, &ex);
    if (ex != DDS_TC_EXCEPTION_NONE) {
        return nullptr;
    }
    DDS_TypeCodeIndex *index = OVXOsapiHeap_allocateStructure<DDS_TypeCodeIndex>("struct DDS_TypeCodeIndex");
    if (index == nullptr) {
        return nullptr;
    }
    std::memset(static_cast<void *>(index), 0, sizeof *index);
    index->member_count = count;
    bool ok = true;
    DDS_Long defaultIndex = -1;
    std::uint64_t idCount = 0;  // a sum of label counts: kept wide, refused past 32 bits
    if (kind == DDS_TK_STRUCT || kind == DDS_TK_ENUM) {
        idCount = count;
    } else if (kind == DDS_TK_UNION) {
        defaultIndex = DDS_TypeCode_default_index(tc, &ex);
        ok = ex == DDS_TC_EXCEPTION_NONE;
        for (DDS_UnsignedLong i = 0; ok && i < count; ++i) {
            if (static_cast<DDS_Long>(i) != defaultIndex) {
                idCount += DDS_TypeCode_member_label_count(tc, i, &ex);
                ok = ex == DDS_TC_EXCEPTION_NONE && idCount <= 0xFFFFFFFFu;
            }
        }
    }
    bool mutableIds = false;
    if (ok && OVXCdrTCKind_isAggregation(kind)) {
        DDS_ExtensibilityKind e = DDS_EXTENSIBLE_EXTENSIBILITY;
        ok = OVXCdrTypeCode_get_extensibility_kind(tc, &e);
        mutableIds = e == DDS_MUTABLE_EXTENSIBILITY;
    }
    if (ok && count > 0) {
        index->name_entries =
            OVXOsapiHeap_allocateArray<DDS_TypeIndexNameEntry>(count, "struct DDS_TypeIndexNameEntry");
        ok = index->name_entries != nullptr;
    }
    if (ok && idCount > 0) {
        index->id_entries = OVXOsapiHeap_allocateArray<DDS_TypeIndexIdEntry>(idCount, "struct DDS_TypeIndexIdEntry");
        index->id_entry_count = static_cast<DDS_UnsignedLong>(idCount);
        ok = index->id_entries != nullptr;
    }
    if (ok && mutableIds && count > 0) {
        index->mutable_id_entries =
            OVXOsapiHeap_allocateArray<DDS_TypeIndexMutableIdEntry>(count, "struct DDS_TypeIndexMutableIdEntry");
        index->mutable_id_entry_count = count;
        ok = index->mutable_id_entries != nullptr;
    }
    DDS_UnsignedLong idFill = 0;
    for (DDS_UnsignedLong i = 0; ok && i < count; ++i) {
        const char *name = DDS_TypeCode_member_name(tc, i, &ex);
        ok = ex == DDS_TC_EXCEPTION_NONE && name != nullptr;
        if (!ok) {
            break;
        }
        index->name_entries[i] = {name, i};
        if (kind == DDS_TK_STRUCT || kind == DDS_TK_ENUM) {
            const DDS_Long key = kind == DDS_TK_STRUCT
                                     ? static_cast<DDS_Long>(DDS_TypeCode_member_representation_id(tc, i, &ex))
                                     : DDS_TypeCode_member_ordinal(tc, i, &ex);
            index->id_entries[idFill++] = {key, i};
        } else if (kind == DDS_TK_UNION && static_cast<DDS_Long>(i) != defaultIndex) {
            const DDS_UnsignedLong labels = DDS_TypeCode_member_label_count(tc, i, &ex);
            for (DDS_UnsignedLong j = 0; ex == DDS_TC_EXCEPTION_NONE && j < labels && idFill < idCount; ++j) {
                index->id_entries[idFill++] = {DDS_TypeCode_member_label(tc, i, j, &ex), i};
            }
        }
        if (ex == DDS_TC_EXCEPTION_NONE && index->mutable_id_entries != nullptr) {
            index->mutable_id_entries[i] = {DDS_TypeCode_member_representation_id(tc, i, &ex), i};
        }
        ok = ex == DDS_TC_EXCEPTION_NONE;
    }
    if (!ok) {
        DDS_TypeCodeIndex_delete(index);
        return nullptr;
    }
    if (count > 0) {
        std::qsort(index->name_entries, count, sizeof(DDS_TypeIndexNameEntry), DDS_TypeIndexNameEntry_compare);
    }
    if (index->id_entries != nullptr) {
        std::qsort(index->id_entries, index->id_entry_count, sizeof(DDS_TypeIndexIdEntry),
                   DDS_TypeIndexIdEntry_compare);
    }
    if (index->mutable_id_entries != nullptr) {
        std::qsort(index->mutable_id_entries, index->mutable_id_entry_count, sizeof(DDS_TypeIndexMutableIdEntry),
                   DDS_TypeIndexMutableIdEntry_compare);
    }
    return index;
}

}  // extern "C"

DDS_TypeCodeIndex *DDS_TypeCode_get_indexI(const DDS_TypeCode *tc) {
    DDS_Boolean indexed = DDS_BOOLEAN_FALSE;
    if (!OVXCdrTypeCode_is_indexed(tc, &indexed) || !indexed) {
        return nullptr;
    }
    return reinterpret_cast<const DDS_IndexedTypeCode *>(tc)->index;
}

void DDS_TypeCode_rebuild_indexI(DDS_TypeCode *tc, const char *method) {
    DDS_Boolean indexed = DDS_BOOLEAN_FALSE;
    if (!OVXCdrTypeCode_is_indexed(tc, &indexed) || !indexed) {
        return;
    }
    DDS_IndexedTypeCode *record = reinterpret_cast<DDS_IndexedTypeCode *>(tc);
    DDS_TypeCodeIndex_delete(record->index);
    record->index = DDS_TypeCodeIndex_new(tc);
    if (record->index == nullptr) {
        DDS_TypeCodeLog_exception(method, DDS_LOG_OUT_OF_RESOURCES_s, "typecode index");
    }
}
