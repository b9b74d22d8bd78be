// Whether a writer's and a reader's types match under the reader's type
// consistency policy, decided on their full type objects. Installed into
// the core as its matcher, so that the core need not know type objects.
#include "src/typeobject/TypeConsistencyMatch.h"

#include <cstring>
#include <memory>
#include <new>

#include "core/osapi/Heap.h"
#include "core/pres/match/TypeMatch.h"
#include "dds_c/dds_c_qos.h"
#include "dds_c/dds_c_typeobject.h"
#include "src/infrastructure/qos/QosPolicy.h"
#include "src/typeobject/TypeInformation.h"
#include "src/typeobject/TypeObjectCodec.h"

namespace {

// Type objects come from OVXOsapiHeap_new, so the unique_ptr must hand them back to the same heap;
// the default delete would not pair with that allocation.
struct TypeObjectDeleter {
    void operator()(DDS_TypeObject *object) const { OVXOsapiHeap_delete(object); }
};
using TypeObjectPtr = std::unique_ptr<DDS_TypeObject, TypeObjectDeleter>;

// Takes ownership of the new object; null means that neither the sent object nor the known types
// gave one, or that memory ran out.
TypeObjectPtr objectOf(const PRESTypeView &view) {
    return TypeObjectPtr(
        DDS_TypeConsistency_typeObjectI(view.object, view.objectLength, view.information, view.informationLength));
}

// True only when both sides yield a 14-octet complete hash and the two agree. Information that is
// absent, unreadable or names a strongly connected component yields none, so false means "not
// shown to be the same", not "different".
bool sameCompleteType(const PRESTypeView &a, const PRESTypeView &b) {
    DDS_Octet left[14];
    DDS_Octet right[14];
    return DDS_TypeInformation_completeHashI(a.information, a.informationLength, left) &&
           DDS_TypeInformation_completeHashI(b.information, b.informationLength, right) &&
           std::memcmp(left, right, sizeof left) == 0;
}

// Tries the cheapest evidence first: equal hashes, then full type objects under the policy, then
// bare names. The hash shortcut looks at neither the policy nor the type names.
PRESTypeMatchResult matchTypes(const PRESTypeConsistencyEnforcementQosPolicy *policy, const PRESTypeView *reader,
                               const PRESTypeView *writer) {
    // One identifier is one type: nothing to build.
    if (sameCompleteType(*reader, *writer)) {
        return PRESTypeMatchResult::MATCH;
    }
    try {
        const TypeObjectPtr readerObject = objectOf(*reader);
        const TypeObjectPtr writerObject = objectOf(*writer);
        DDS_TypeConsistencyEnforcementQosPolicy dds{};
        DDS_TypeConsistencyEnforcementQosPolicy_from_presentation_qos_policy(&dds, policy);
        // Both named their types by identifiers, which differ: the names
        // alone do not say that the types agree.
        if ((readerObject == nullptr || writerObject == nullptr) && reader->informationLength > 0 &&
            writer->informationLength > 0 && reader->typeName != nullptr && writer->typeName != nullptr &&
            std::strcmp(reader->typeName, writer->typeName) == 0) {
            // Reached when, say, both announce "Shape" with information but the writer's object
            // cannot be found. If either side had sent no information, the call below would
            // compare the names and answer MATCH.
            return PRESTypeMatchResult::UNKNOWN;
        }
        // The reader goes first because assignability has a direction; swapping the pairs would
        // ask whether the writer could take the reader's data.
        if (DDS_TypeConsistencyEnforcementQosPolicy_match_types(&dds, reader->typeName, readerObject.get(),
                                                                writer->typeName, writerObject.get())) {
            return PRESTypeMatchResult::MATCH;
        }
        // With both objects at hand, the refusal came from comparing the types. With one missing,
        // only the names were compared, so they differ or one is null.
        return readerObject != nullptr && writerObject != nullptr ? PRESTypeMatchResult::REFUSED
                                                                  : PRESTypeMatchResult::DIFFERENT_NAMES;
    } catch (const std::bad_alloc &) {
        // Without the memory to weigh them, the names decide.
        return reader->typeName != nullptr && writer->typeName != nullptr &&
                       std::strcmp(reader->typeName, writer->typeName) == 0
                   ? PRESTypeMatchResult::MATCH
                   : PRESTypeMatchResult::DIFFERENT_NAMES;
    }
}

}  // namespace

// The caller owns the result. The sent object is tried first, and any failure there falls through
// to the lookup by information rather than ending the search.
DDS_TypeObject *DDS_TypeConsistency_typeObjectI(const DDS_Octet *object, std::size_t objectLength,
                                                const DDS_Octet *information, std::size_t informationLength) {
    try {
        if (objectLength > 0) {
            TypeObjectPtr announced(OVXOsapiHeap_new<DDS_TypeObject>("DDS_TypeObject"));
            // The order of the tests below matters: the first blob is hashed only once the object
            // has been read and validated. Where the information yields no complete hash, there is
            // nothing to compare and validation alone decides.
            DDS_Octet named[14];
            // An object that is not the type the identifier names is not taken.
            if (announced != nullptr && OVXCdrTypeObject_deserializeSeq(object, objectLength, *announced) &&
                OVXCdrTypeObject_validate(*announced) &&
                (!DDS_TypeInformation_completeHashI(information, informationLength, named) ||
                 std::memcmp(OVXCdrTypeObject_hash(announced->objects.front()).data(), named, sizeof named) == 0)) {
                return announced.release();
            }
        }
        if (informationLength == 0) {
            return nullptr;
        }
        // The lookup copies the blobs out under the table's lock, so the result stays valid on its
        // own. It is null when the type or its dependency list is not known; a single unknown
        // dependency is merely left out.
        return DDS_TypeInformation_findTypeObjectI(
            std::vector<DDS_Octet>(information, information + informationLength));
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

void DDS_TypeConsistency_installMatcherI() { PRESTypeMatch_setFunction(matchTypes); }

std::vector<DDS_Octet> DDS_TypeConsistency_serializedTypeObjectI(const DDS_TypeCode *tc) {
    if (tc == nullptr) {
        return {};
    }
    try {
        DDS_TypeObject object;
        if (!OVXCdrTypeObject_build(tc, object)) {
            return {};
        }
        // Written in the form that DDS_TypeConsistency_typeObjectI reads back. The empty results
        // above have length 0, which that function takes as no object sent.
        return OVXCdrTypeObject_serializeSeq(object);
    } catch (const std::bad_alloc &) {
        return {};
    }
}

// Without both objects the names decide, and a null name matches nothing, not even another null.
extern "C" DDS_C_API DDS_Boolean DDS_TypeConsistencyEnforcementQosPolicy_match_types(
    const DDS_TypeConsistencyEnforcementQosPolicy *self, const char *first_type_name,
    const DDS_TypeObject *first_type_object, const char *second_type_name, const DDS_TypeObject *second_type_object) {
    if (first_type_object == nullptr || second_type_object == nullptr) {
        return first_type_name != nullptr && second_type_name != nullptr &&
                       std::strcmp(first_type_name, second_type_name) == 0
                   ? DDS_BOOLEAN_TRUE
                   : DDS_BOOLEAN_FALSE;
    }
    // Disallowing coercion demands equal types; a null policy or any other kind settles for the
    // second type being assignable to the first.
    if (self != nullptr && self->kind == DDS_DISALLOW_TYPE_COERCION) {
        return DDS_TypeObject_equal(first_type_object, second_type_object);
    }
    return DDS_TypeObject_is_assignable(first_type_object, second_type_object);
}
