// The engine behind DDS_CHANNEL_TYPE_DEFINE: type codes made with the
// factory, the plug-in table over the interpreted entries, CDR buffers and
// printing.
#include "src/builtin/ChannelFamily.h"

#include <cstring>
#include <vector>

#include "core/cdr/Print.h"
#include "core/osapi/Heap.h"
#include "core/pres/topic/TypePluginInterpreted.h"
#include "dds_c/dds_c_domain_qos.h"
#include "dds_c/dds_c_dynamicdata.h"
#include "src/builtin/FixedTypeHashes.h"
#include "src/infrastructure/entity/ParticipantTypes.h"

namespace {

constexpr const char *kBuild = "DDS_ChannelTypeCode_build";
// Compared for equality rather than tested as a bit: a mask of 5, this bit plus another, does not
// make a type XCDR2 only.
constexpr DDS_UnsignedLong kXcdr2Mask = 4;

// What the plug-in's participant data holds: the programs first, so that
// the interpreted entries read them as the participant data's userData.
struct ChannelTypeInfo {
    OVXXCdrInterpreterPrograms programs;
    // Borrowed, not owned, and the key of the lookup in programsOfTypeCode, so the type code has
    // to stay alive at the same address as long as the entry does.
    const DDS_TypeCode *typeCode;
    const DDS_ChannelSampleAdapter *adapter;  // NULL: the sample has the type code's layout
};

// Casts the programs back to the ChannelTypeInfo around them. This is valid only for programs made
// by DDS_ChannelPrograms_make and only while programs stays the first member. NULL is accepted, so
// callers may ask for the adapter before they check their arguments.
const DDS_ChannelSampleAdapter *adapterOf(const OVXXCdrInterpreterPrograms *programs) {
    return programs == nullptr ? nullptr : reinterpret_cast<const ChannelTypeInfo *>(programs)->adapter;
}

// A sample of the type code's layout that lives for one conversion.
class WireSample {
public:
    // With NULL programs nothing is allocated and get() returns NULL. WireView uses this to hold
    // an idle WireSample for types that need no conversion.
    explicit WireSample(const OVXXCdrInterpreterPrograms *programs) : programs_(programs) {
        if (programs == nullptr) {
            return;
        }
        object_ = OVXOsapiHeap_allocateArray<unsigned char>(OVXXCdrInterpreterPrograms_getSampleSize(programs),
                                                            "DDS_ChannelWireSample");
        // A failed initialization ends in the same state as a failed allocation, so users of the
        // class test get() and nothing else.
        if (object_ != nullptr && !OVXXCdrSample_initialize(programs, object_)) {
            release();
        }
    }
    // A copy would finalize and free the same object a second time.
    WireSample(const WireSample &) = delete;
    WireSample &operator=(const WireSample &) = delete;
    ~WireSample() { release(); }
    void *get() const { return object_; }

private:
    // The members are finalized before the block goes, since their memory is reached through it.
    // Clearing the pointer makes a second call do nothing, which matters when the constructor has
    // already released a failed object and the destructor runs later.
    void release() {
        if (object_ != nullptr) {
            OVXXCdrSample_finalize(programs_, object_);
            OVXOsapiHeap_freeArray(object_);
            object_ = nullptr;
        }
    }
    const OVXXCdrInterpreterPrograms *programs_;
    unsigned char *object_ = nullptr;
};

// The wire image of an adapted sample, or the sample itself.
class WireView {
public:
    // Only an adapted type gives its programs to wire_, so a plain type costs no allocation and
    // the view is simply the caller's sample.
    WireView(const OVXXCdrInterpreterPrograms *programs, const void *sample)
        : adapter_(adapterOf(programs)), wire_(adapter_ != nullptr ? programs : nullptr), view_(sample) {
        if (adapter_ != nullptr) {
            // The order of the tests means toWire is called only with a wire object and a sample
            // that both exist. A failure at any step leaves the view NULL, the one sign of failure
            // callers look for.
            view_ = wire_.get() != nullptr && sample != nullptr && adapter_->toWire(programs, sample, wire_.get())
                        ? wire_.get()
                        : nullptr;
        }
    }
    // For an adapted type the pointer leads into wire_ and dies with this object, so the WireView
    // must stay in scope until the result has been used.
    const void *get() const { return view_; }

private:
    // Must be declared before wire_, because members are initialized in declaration order and the
    // initializer of wire_ reads adapter_.
    const DDS_ChannelSampleAdapter *adapter_;
    WireSample wire_;
    const void *view_;
};

// The programs of the channel types, made once per type for the process
// (the types are static) and found again by type code; never freed, as a
// channel may still run while the process exits.
std::mutex g_infoMutex;
// The vector holds pointers rather than the structures themselves, so an entry keeps its address
// when the vector grows. Endpoints and callers keep pointers to the programs long after the lock
// is released.
std::vector<ChannelTypeInfo *> g_infos;  // guarded by g_infoMutex

// Matches by address, not by content: an equal type code built separately is not found. The result
// stays usable after the lock is dropped because entries are never removed.
const OVXXCdrInterpreterPrograms *programsOfTypeCode(const DDS_TypeCode *tc) {
    std::lock_guard<std::mutex> lock(g_infoMutex);
    for (ChannelTypeInfo *info : g_infos) {
        if (info->typeCode == tc) {
            return &info->programs;
        }
    }
    return nullptr;
}

DDS_TypeCodeFactory *factory() { return DDS_TypeCodeFactory_get_instance(); }

// flag and slot are statics of the calling getter, so every getter has its own pair and one getter
// may call another while its own type code is being made.
template <class Make>
const DDS_TypeCode *once(OVXOsapiOnce &flag, const DDS_TypeCode *&slot, Make make) {
    return OVXOsapiOnce_make(flag, slot, make);
}

// ------------------------------------------------------------ the plug-in

int createSample(void **slot, void *param) {
    // param is the programs pointer that onEndpointAttached registered together with this
    // callback.
    const auto *programs = static_cast<const OVXXCdrInterpreterPrograms *>(param);
    const DDS_ChannelSampleAdapter *adapter = adapterOf(programs);
    // An adapted sample has the size its adapter states, because its layout is not that of the
    // type code; a plain sample's size comes from the programs.
    const std::size_t size =
        adapter != nullptr ? adapter->sampleSize : OVXXCdrInterpreterPrograms_getSampleSize(programs);
    auto *sample = OVXOsapiHeap_allocateArray<unsigned char>(size, "DDS_ChannelSample");
    if (sample != nullptr) {
        // Cleared before the initialization so that, should that fail halfway, the finalize call
        // below finds zeroes rather than random pointers in the members not yet reached.
        std::memset(sample, 0, size);
        if (!DDS_ChannelSample_initialize(programs, sample)) {
            DDS_ChannelSample_finalize(programs, sample);
            OVXOsapiHeap_freeArray(sample);
            sample = nullptr;
        }
    }
    *slot = sample;
    // The result is 1 in either case; a failure shows in *slot, which is then NULL.
    return 1;
}

void destroySample(void **slot, void *param) {
    // A slot already emptied is accepted, so destroying twice through the same slot does nothing
    // the second time.
    if (slot == nullptr || *slot == nullptr) {
        return;
    }
    DDS_ChannelSample_finalize(static_cast<const OVXXCdrInterpreterPrograms *>(param), *slot);
    OVXOsapiHeap_freeArray(static_cast<unsigned char *>(*slot));
    *slot = nullptr;
}

// A key holder is a complete sample, which is why destroySample can also serve as the key's
// destroy callback.
void createKey(void **slot, void *param) { (void)createSample(slot, param); }

void *onParticipantAttached(void *, const PRESTypePluginParticipantInfo *info, int, void *,
                            const DDS_TypeCode *typeCode) {
    // The programs must already have been made for this very type code object; otherwise attaching
    // fails with a log message.
    const OVXXCdrInterpreterPrograms *programs = programsOfTypeCode(typeCode);
    if (programs == nullptr) {
        DDS_ChannelLog_exception("DDS_ChannelPlugin_on_participant_attached", OVX_LOG_ANY_FAILURE_s, "assert_programs");
        return nullptr;
    }
    PRESTypePluginDefaultParticipantData *pd = PRESTypePluginDefaultParticipantData_new(info);
    if (pd != nullptr) {
        // Only lent to the participant data: the programs still belong to g_infos. The cast
        // removes const because the field is not const, and onEndpointAttached reads the pointer
        // back from here.
        pd->userData = const_cast<OVXXCdrInterpreterPrograms *>(programs);
    }
    return pd;
}

void onParticipantDetached(void *participantData) {
    PRESTypePluginDefaultParticipantData_delete(static_cast<PRESTypePluginDefaultParticipantData *>(participantData));
}

void *onEndpointAttached(void *participantData, const PRESTypePluginEndpointInfo *info, int, void *, void *) {
    auto *pd = static_cast<PRESTypePluginDefaultParticipantData *>(participantData);
    // Without programs no sample could be created, so the endpoint is refused before anything is
    // allocated.
    if (pd == nullptr || pd->userData == nullptr) {
        return nullptr;
    }
    void *programs = pd->userData;
    const bool keyed = OVXXCdrInterpreterPrograms_isKeyed(static_cast<OVXXCdrInterpreterPrograms *>(programs));
    // Each callback is followed by the parameter it will be called with, here always the programs,
    // which is what createSample and destroySample cast their param back to. Types without a key
    // get NULL in place of the key callbacks.
    PRESTypePluginDefaultEndpointData *ed = PRESTypePluginDefaultEndpointData_newWithNotification(
        pd, info, &createSample, programs, &destroySample, programs, keyed ? &createKey : nullptr, programs,
        keyed ? &destroySample : nullptr, programs);
    if (ed == nullptr) {
        return nullptr;
    }
    // Both sizes are asked through ed, so they can only be computed once the endpoint data exists.
    // The key size is what the MD5 stream below is created with.
    const std::uint32_t keySize = PRESTypePlugin_interpretedGetSerializedKeyMaxSize(ed, 0, 6, 0);
    ed->maxSizeSerializedSample = PRESTypePlugin_interpretedGetSerializedSampleMaxSize(ed, 0, 0, 0);
    // Only a writer gets a serialization pool. A NULL info counts as not being a writer.
    const bool writer = info != nullptr && info->endpointKind == PRES_TYPEPLUGIN_ENDPOINT_WRITER;
    // The stream is made first and the pool only if that worked. When either fails, the endpoint
    // data is deleted and NULL returned, so the caller never sees a half-built endpoint.
    if (!PRESTypePluginDefaultEndpointData_createMD5StreamWithInfo(ed, info, keySize, 0) ||
        (writer && !PRESTypePluginDefaultEndpointData_createWriterPool(
                       ed, info, &PRESTypePlugin_interpretedGetSerializedSampleMaxSize, ed,
                       &PRESTypePlugin_interpretedGetSerializedSampleSize, ed))) {
        PRESTypePluginDefaultEndpointData_delete(ed);
        return nullptr;
    }
    return ed;
}

void onEndpointDetached(void *endpointData) {
    PRESTypePluginDefaultEndpointData_delete(static_cast<PRESTypePluginDefaultEndpointData *>(endpointData));
}

// Turns the bool of the shared copy routine into the int the plug-in table expects; the programs
// come from the endpoint data.
int copySample(void *endpointData, void *dst, const void *src) {
    const OVXXCdrInterpreterPrograms *programs = PRESTypePlugin_interpretedGetPrograms(endpointData);
    return DDS_ChannelSample_copy(programs, dst, src) ? 1 : 0;
}

// Adapted types reach the interpreted entries through their wire image.
int adaptedSerialize(void *endpointData, const void *sample, OVXCdrStream *stream, int serializeEncapsulation,
                     std::uint16_t encapsulationId, int serializeSample, void *endpointQos) {
    // The view lives to the end of the function, so the image is still there while the interpreter
    // reads it. If the conversion fails, the result is 0 and nothing has been written to the
    // stream.
    const WireView wire(PRESTypePlugin_interpretedGetPrograms(endpointData), sample);
    return wire.get() != nullptr &&
           PRESTypePlugin_interpretedSerialize(endpointData, wire.get(), stream, serializeEncapsulation,
                                               encapsulationId, serializeSample, endpointQos);
}

int adaptedDeserialize(void *endpointData, void **sample, int *dropSample, OVXCdrStream *stream,
                       int deserializeEncapsulation, int deserializeSample, void *endpointQos) {
    const OVXXCdrInterpreterPrograms *programs = PRESTypePlugin_interpretedGetPrograms(endpointData);
    const DDS_ChannelSampleAdapter *adapter = adapterOf(programs);
    WireSample wire(programs);
    // The interpreted entry takes the address of a sample pointer, so it is given this local one,
    // and the caller's sample is not involved in the decoding.
    void *slot = wire.get();
    // The steps run strictly left to right: arguments, decoding into the wire object, then
    // conversion. The caller's sample is written only by fromWire, so a decoding failure leaves it
    // as it was.
    return adapter != nullptr && slot != nullptr && sample != nullptr && *sample != nullptr &&
           PRESTypePlugin_interpretedDeserializeWithAlloc(endpointData, &slot, dropSample, stream,
                                                          deserializeEncapsulation, deserializeSample, endpointQos) &&
           adapter->fromWire(programs, *sample, wire.get());
}

std::uint32_t adaptedSerializedSampleSize(void *endpointData, int includeEncapsulation, std::uint16_t encapsulationId,
                                          std::uint32_t currentAlignment, const void *sample) {
    // This builds a wire image of its own, so asking for the size and then serializing converts
    // the sample twice. A size of 0 means that no image could be made.
    const WireView wire(PRESTypePlugin_interpretedGetPrograms(endpointData), sample);
    return wire.get() == nullptr
               ? 0
               : PRESTypePlugin_interpretedGetSerializedSampleSize(endpointData, includeEncapsulation, encapsulationId,
                                                                   currentAlignment, wire.get());
}

// Key holders have the sample's layout: the key is copied with the rest.
int keyCopy(void *endpointData, void *dst, const void *src) { return copySample(endpointData, dst, src); }

// The key kind is a function pointer in the plug-in table, hence two tiny functions between which
// DDS_ChannelPlugin_new chooses.
int keyedKind() { return PRES_TYPEPLUGIN_USER_KEY; }
int unkeyedKind() { return PRES_TYPEPLUGIN_NO_KEY; }

// ---------------------------------------------------------------- print

void printValue(const OVXXCdrLayout *layout, const void *value, const char *name, int indent);

// Expects a sample in the type code's layout, since the members are found by the layout's offsets.
// Adapted samples must therefore be converted first, as DDS_Channel_print does.
void printMembers(const OVXXCdrLayout *layout, const void *sample, int indent) {
    const std::uint32_t count = OVXXCdrLayout_getMemberCount(layout);
    for (std::uint32_t i = 0; i < count; ++i) {
        const OVXXCdrLayoutMember m = OVXXCdrLayout_getMember(layout, i);
        const void *place = static_cast<const unsigned char *>(sample) + m.offset;
        // Such a member holds the address of its value, so one more step is needed to reach it. A
        // NULL there is printed as such, and the loop goes on with the next member.
        if (m.pointer) {
            place = *static_cast<const void *const *>(place);
            if (place == nullptr) {
                OVXCdrType_printLine(indent, "%s: NULL", m.name);
                continue;
            }
        }
        printValue(m.type, place, m.name, indent);
    }
}

// value is always the address of the value, for strings too, where it leads to the char pointer.
// Structs, arrays and sequences come back here for their parts, one level deeper each time.
void printValue(const OVXXCdrLayout *layout, const void *value, const char *name, int indent) {
    switch (OVXXCdrLayout_getKind(layout)) {
        case OVXXCdrLayoutKind::Struct:
            OVXCdrType_printLine(indent, "%s:", name);
            printMembers(layout, value, indent + 1);
            return;
        case OVXXCdrLayoutKind::String:
            OVXCdrType_printString(*static_cast<const char *const *>(value), name, indent);
            return;
        case OVXXCdrLayoutKind::Array: {
            const OVXXCdrLayout *element = OVXXCdrLayout_getElement(layout);
            const std::uint32_t n = OVXXCdrLayout_getElementCount(layout);
            const std::uint32_t size = OVXXCdrLayout_getSize(element);
            OVXCdrType_printLine(indent, "%s:", name);
            for (std::uint32_t i = 0; i < n; ++i) {
                // The longest label, "[4294967295]", needs 13 bytes with its terminator, so 32 is
                // ample.
                char label[32];
                std::snprintf(label, sizeof label, "[%u]", i);
                // Elements lie one element size apart: with a size of 4, element 3 starts at byte
                // 12.
                printValue(element, static_cast<const unsigned char *>(value) + i * size, label, indent + 1);
            }
            return;
        }
        case OVXXCdrLayoutKind::Sequence: {
            const OVXXCdrLayout *element = OVXXCdrLayout_getElement(layout);
            const std::uint32_t size = OVXXCdrLayout_getSize(element);
            const auto *seq = static_cast<const DDS_OctetSeq *>(value);  // every sequence record has this layout
            OVXCdrType_printLine(indent, "%s:", name);
            // An empty sequence prints just its heading.
            for (DDS_Long i = 0; i < seq->length; ++i) {
                const void *e =
                    seq->discontiguous_buffer != nullptr
                        ? static_cast<const void *>(seq->discontiguous_buffer[i])
                        : static_cast<const void *>(reinterpret_cast<const unsigned char *>(seq->contiguous_buffer) +
                                                    static_cast<std::size_t>(i) * size);
                char label[32];
                std::snprintf(label, sizeof label, "[%d]", i);
                printValue(element, e, label, indent + 1);
            }
            return;
        }
        // An enum is printed as its number; no enumerator name is looked up.
        case OVXXCdrLayoutKind::Enum:
            OVXCdrType_printLong(value, name, indent);
            return;
        default:
            break;
    }
    // Reached only by kinds the first switch did not handle, whose primitive kind then selects the
    // printer and with it the number of bytes read.
    switch (OVXXCdrLayout_getPrimitiveKind(layout)) {
        case DDS_TK_OCTET:
            OVXCdrType_printOctet(value, name, indent);
            return;
        case DDS_TK_ULONG:
            OVXCdrType_printUnsignedLong(value, name, indent);
            return;
        case DDS_TK_LONGLONG:
            OVXCdrType_printLongLong(value, name, indent);
            return;
        case DDS_TK_SHORT:
            OVXCdrType_printShort(value, name, indent);
            return;
        case DDS_TK_BOOLEAN:
            OVXCdrType_printBoolean(value, name, indent);
            return;
        // Every kind without its own case is read as a DDS_Long. A primitive of another width
        // needs a case above before a channel type uses it, or the wrong number of bytes is read.
        default:
            OVXCdrType_printLong(value, name, indent);
            return;
    }
}

}  // namespace

// ------------------------------------------------------------ type codes

DDS_ChannelTypeCodeBuilder::DDS_ChannelTypeCodeBuilder(const char *name, DDS_ExtensibilityKind extensibility) {
    // Starts from a struct with no members; member() and adopt() add them one by one. A failure
    // here is kept in failed, so the chain of calls may still be written without checks in
    // between.
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    DDS_StructMemberSeq none = DDS_SEQUENCE_INITIALIZER;
    tc = DDS_TypeCodeFactory_create_struct_tc_ex(factory(), name, extensibility, &none, &ex);
    failed = tc == nullptr || ex != DDS_TC_EXCEPTION_NONE;
}

DDS_ChannelTypeCodeBuilder &DDS_ChannelTypeCodeBuilder::member(const char *name, DDS_UnsignedLong id,
                                                               const DDS_TypeCode *type, DDS_Octet flags) {
    // After the first failure further members are skipped, and done() reports the failure once at
    // the end of the chain.
    if (!failed) {
        DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
        const DDS_Long index = DDS_TypeCode_add_member(tc, name, id, type, flags, &ex);
        // A NULL type fails the build whatever the factory reported, so a member type that could
        // not be created needs no check by the caller.
        failed = type == nullptr || ex != DDS_TC_EXCEPTION_NONE;
        // Hashes known for the member's type are only noted here, together with the index the
        // member received. done() applies them once the struct is complete.
        const OVXCdrFixedTypeHashes *hashes = failed ? nullptr : OVXCdrTypeObject_fixedHashes(type);
        // A member beyond the capacity of fixedMembers gets no fixed hashes.
        if (hashes != nullptr && fixedMemberCount < fixedMembers.size()) {
            fixedMembers[fixedMemberCount++] = {index, hashes};
        }
    }
    return *this;
}

DDS_ChannelTypeCodeBuilder &DDS_ChannelTypeCodeBuilder::adopt(const char *name, DDS_UnsignedLong id, DDS_TypeCode *type,
                                                              DDS_Octet flags) {
    // The type is deleted after this call even when the builder had already failed, so a failing
    // chain does not leak it. The caller gives up the type here and must not use it again.
    member(name, id, type, flags);
    if (type != nullptr) {
        // A separate exception code, so trouble while deleting does not mark the builder as
        // failed.
        DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
        DDS_TypeCodeFactory_delete_tc(factory(), type, &ex);
    }
    return *this;
}

DDS_TypeCode *DDS_ChannelTypeCodeBuilder::done(const OVXCdrFixedTypeHashes *hashes) {
    if (failed) {
        DDS_ChannelLog_exception(kBuild, DDS_LOG_CREATE_FAILURE_s, "type code");
        return nullptr;
    }
    // The hashes noted for members are used only when the struct itself has fixed ones; with NULL
    // they are ignored.
    if (hashes != nullptr) {
        OVXCdrTypeObject_fixHashes(tc, hashes);
        for (std::size_t i = 0; i < fixedMemberCount; ++i) {
            const auto &[index, memberHashes] = fixedMembers[i];
            // The hashes are set on the member type as tc holds it, found by index, and not on the
            // type code once passed to member(), which adopt() may have deleted.
            OVXCdrTypeObject_fixHashes(OVXCdrTypeCode_get_member_typeFunc(tc, static_cast<DDS_UnsignedLong>(index)),
                                       memberHashes);
        }
    }
    return tc;
}

// Gives a new type code that the caller has to release, usually by handing it to adopt(). A NULL
// from the factory is passed on, and adopt() turns it into a failed build.
DDS_TypeCode *DDS_ChannelTypeCode_octetArray(DDS_UnsignedLong length) {
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    DDS_UnsignedLongSeq dims = DDS_SEQUENCE_INITIALIZER;
    DDS_UnsignedLong dim[1] = {length};
    // The sequence only borrows the local dim array, with length 1 and maximum 1. The loan is
    // returned before the function ends, so the sequence never tries to manage stack memory.
    DDS_UnsignedLongSeq_loan_contiguous(&dims, dim, 1, 1);
    DDS_TypeCode *tc = DDS_TypeCodeFactory_create_array_tc(factory(), &dims, &DDS_g_tc_octet, &ex);
    DDS_UnsignedLongSeq_unloan(&dims);
    return tc;
}

// Made on first use and shared from then on, so callers must pass it to member() and never to
// adopt(), which would delete it for everybody. The same holds for the other getters that return a
// const type code.
const DDS_TypeCode *DDS_ChannelTypeCode_guid() {
    static OVXOsapiOnce flag;
    static const DDS_TypeCode *tc = nullptr;
    return once(flag, tc, [] {
        return DDS_ChannelTypeCodeBuilder("DDS::GUID_t", DDS_EXTENSIBLE_EXTENSIBILITY)
            .adopt("value", 0, DDS_ChannelTypeCode_octetArray(16), DDS_TYPECODE_MEMBER_REQUIRED)
            .done(&DDS_GUID_TYPE_HASHES);
    });
}

const DDS_TypeCode *DDS_ChannelTypeCode_sequenceNumber() {
    static OVXOsapiOnce flag;
    static const DDS_TypeCode *tc = nullptr;
    return once(flag, tc, [] {
        // A signed high and an unsigned low half form one 64-bit number: high 1 and low 5 stand
        // for 4294967301. The member ids, 0 and 1, belong to the type's definition and must not be
        // changed on one side alone.
        return DDS_ChannelTypeCodeBuilder("DDS::SequenceNumber_t", DDS_EXTENSIBLE_EXTENSIBILITY)
            .member("high", 0, &DDS_g_tc_long, DDS_TYPECODE_MEMBER_REQUIRED)
            .member("low", 1, &DDS_g_tc_ulong, DDS_TYPECODE_MEMBER_REQUIRED)
            .done();
    });
}

DDS_TypeCode *DDS_ChannelTypeCode_sequenceOf(DDS_TypeCode *element) {
    // NULL is passed through, so calls can be nested and the failure surfaces in the builder that
    // adopts the result.
    if (element == nullptr) {
        return nullptr;
    }
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    DDS_TypeCode *tc = DDS_TypeCodeFactory_create_sequence_tc(factory(), DDS_TYPECODE_LENGTH_UNBOUNDED, element, &ex);
    // The element is deleted whether or not the sequence could be made, so the caller hands it
    // over in both cases. A shared type code from one of the const getters must not be passed in.
    DDS_TypeCodeFactory_delete_tc(factory(), element, &ex);
    return tc;
}

DDS_TypeCode *DDS_ChannelTypeCode_octetSeq(DDS_UnsignedLong bound) {
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    // The octet type code is a global one, so unlike in DDS_ChannelTypeCode_sequenceOf there is no
    // element to delete.
    return DDS_TypeCodeFactory_create_sequence_tc(factory(), bound, &DDS_g_tc_octet, &ex);
}

const DDS_TypeCode *DDS_ChannelTypeCode_string() {
    static OVXOsapiOnce flag;
    static const DDS_TypeCode *tc = nullptr;
    return once(flag, tc, [] {
        DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
        return static_cast<const DDS_TypeCode *>(
            DDS_TypeCodeFactory_create_string_tc(factory(), DDS_TYPECODE_LENGTH_UNBOUNDED, &ex));
    });
}

const DDS_TypeCode *DDS_ChannelTypeCode_stringSeq() {
    static OVXOsapiOnce flag;
    static const DDS_TypeCode *tc = nullptr;
    return once(flag, tc, [] {
        DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
        // The string type code is the shared one of its getter and is not deleted here. That
        // getter has its own flag, so the nested call does not wait on the one being served.
        return static_cast<const DDS_TypeCode *>(DDS_TypeCodeFactory_create_sequence_tc(
            factory(), DDS_TYPECODE_LENGTH_UNBOUNDED, DDS_ChannelTypeCode_string(), &ex));
    });
}

bool DDS_ChannelSample_initialize(const OVXXCdrInterpreterPrograms *programs, void *sample) {
    const DDS_ChannelSampleAdapter *adapter = adapterOf(programs);
    // With an adapter the sample is set up in the application's layout, otherwise from the
    // programs. Samples must be finalized through DDS_ChannelSample_finalize, which makes the same
    // choice.
    return programs != nullptr && sample != nullptr &&
           (adapter != nullptr ? adapter->initialize(sample) : OVXXCdrSample_initialize(programs, sample));
}

void DDS_ChannelSample_finalize(const OVXXCdrInterpreterPrograms *programs, void *sample) {
    const DDS_ChannelSampleAdapter *adapter = adapterOf(programs);
    if (programs == nullptr || sample == nullptr) {
        return;
    }
    if (adapter != nullptr) {
        adapter->finalize(sample);
    } else {
        OVXXCdrSample_finalize(programs, sample);
    }
}

bool DDS_ChannelSample_copy(const OVXXCdrInterpreterPrograms *programs, void *dst, const void *src) {
    const DDS_ChannelSampleAdapter *adapter = adapterOf(programs);
    // Both sides are in the same layout, so an adapted sample is copied by its adapter directly,
    // with no wire image in between.
    return programs != nullptr && dst != nullptr && src != nullptr &&
           (adapter != nullptr ? adapter->copy(dst, src) : OVXXCdrSample_copy(programs, dst, src));
}

void DDS_ChannelSample_releaseOptionals(const OVXXCdrInterpreterPrograms *programs, void *sample) {
    // The member offsets used below describe the type code's layout. An adapted sample is laid out
    // differently, so it is left alone.
    if (programs == nullptr || sample == nullptr || adapterOf(programs) != nullptr) {
        return;
    }
    const OVXXCdrLayout *layout = OVXXCdrInterpreterPrograms_getLayout(programs);
    const std::uint32_t count = OVXXCdrLayout_getMemberCount(layout);
    // Walks the top-level members only; an optional member inside a nested struct that is not
    // itself optional stays as it is.
    for (std::uint32_t i = 0; i < count; ++i) {
        const OVXXCdrLayoutMember m = OVXXCdrLayout_getMember(layout, i);
        void **slot = reinterpret_cast<void **>(static_cast<unsigned char *>(sample) + m.offset);
        // The optional flag is tested first because only such a member holds a pointer at its
        // offset; other members' bytes must not be read as one. The slot is cleared after the
        // delete so that a later finalize does not free the object again.
        if (m.optional && *slot != nullptr) {
            OVXXCdrLayout_deleteObject(m.type, *slot);
            *slot = nullptr;
        }
    }
}

bool DDS_ChannelSample_initializeWithParams(const OVXXCdrInterpreterPrograms *programs, void *sample,
                                            const DDS_TypeAllocationParams_t *params) {
    // NULL params are refused before the sample is touched.
    if (params == nullptr || !DDS_ChannelSample_initialize(programs, sample)) {
        return false;
    }
    // Optional members are created only if both flags are set. For an adapted type the flags have
    // no effect, as the offsets used below do not fit its samples.
    if (adapterOf(programs) != nullptr || !params->allocate_memory || !params->allocate_optional_members) {
        return true;
    }
    const OVXXCdrLayout *layout = OVXXCdrInterpreterPrograms_getLayout(programs);
    const std::uint32_t count = OVXXCdrLayout_getMemberCount(layout);
    for (std::uint32_t i = 0; i < count; ++i) {
        const OVXXCdrLayoutMember m = OVXXCdrLayout_getMember(layout, i);
        void **slot = reinterpret_cast<void **>(static_cast<unsigned char *>(sample) + m.offset);
        // Slots the initialization has already filled are kept. When an object cannot be made, the
        // sample stays initialized with the optionals created so far, and nothing is undone here.
        if (m.optional && *slot == nullptr && (*slot = OVXXCdrLayout_newObject(m.type)) == nullptr) {
            return false;
        }
    }
    return true;
}

// Takes over the plug-in table: it is deleted on every path, successful or not, so the caller must
// neither use nor free it afterwards.
DDS_ReturnCode_t DDS_ChannelTypeSupport_registerPlugin(DDS_DomainParticipant *participant, const char *typeName,
                                                       PRESTypePlugin *plugin) {
    if (participant == nullptr || plugin == nullptr) {
        DDS_ChannelPlugin_delete(plugin);
        return DDS_RETCODE_ERROR;
    }
    const DDS_ReturnCode_t rc = DDS_ParticipantHead_registerTypeI(participant, typeName, plugin, nullptr);
    DDS_ChannelPlugin_delete(plugin);
    return rc;
}

// Only the registration is removed. The programs stay in g_infos, so the same type can be
// registered again.
DDS_ReturnCode_t DDS_ChannelTypeSupport_unregister(DDS_DomainParticipant *participant, const char *typeName) {
    if (participant == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    return DDS_ParticipantHead_unregisterTypeI(participant, typeName);
}

// Does not look for an existing entry, so it should be called once per type code: a second call
// would add another entry, while programsOfTypeCode would go on finding the first. tc and adapter
// are kept as pointers and must outlive the process's use of the type.
const OVXXCdrInterpreterPrograms *DDS_ChannelPrograms_make(const DDS_TypeCode *tc, const char *method,
                                                           const DDS_ChannelSampleAdapter *adapter) {
    auto *info = OVXOsapiHeap_allocateStructure<ChannelTypeInfo>("DDS_ChannelTypeInfo");
    OVXXCdrInterpreterProgramsGenProperty property;
    OVXXCdrInterpreterProgramsGenProperty_setDefault(&property);
    // The allocation is tested first, so the programs are initialized only inside a structure that
    // exists. Both failures share one message.
    if (info == nullptr ||
        !OVXXCdrInterpreterPrograms_initialize(&info->programs, tc, &property, OVXXCDR_PROGRAM_ALL)) {
        DDS_ChannelLog_exception(method, OVX_LOG_ANY_FAILURE_s, "assert_programs");
        if (info != nullptr) {
            OVXOsapiHeap_freeStructure(info);
        }
        return nullptr;
    }
    // Filled in before the entry joins the list, so a lookup on another thread never meets an
    // unfinished one.
    info->typeCode = tc;
    info->adapter = adapter;
    std::lock_guard<std::mutex> lock(g_infoMutex);
    // Growing the vector may throw. The exception is turned into a NULL result, and the programs
    // are finalized before the structure that contains them is freed.
    try {
        g_infos.push_back(info);
    } catch (const std::bad_alloc &) {
        OVXXCdrInterpreterPrograms_finalize(&info->programs);
        OVXOsapiHeap_freeStructure(info);
        return nullptr;
    }
    return &info->programs;
}

// ------------------------------------------------------------- buffers

bool DDS_Channel_isXcdr2Only(const OVXXCdrInterpreterPrograms *programs) {
    if (programs == nullptr) {
        return false;
    }
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    return DDS_TypeCode_data_representation_mask(reinterpret_cast<const ChannelTypeInfo *>(programs)->typeCode, &ex) ==
           kXcdr2Mask;
}

// For an ordinary type, automatic means the first CDR version; for an XCDR2-only type it means
// XCDR2, and an explicit request for XCDR is refused. On a false result *id is left unwritten.
bool DDS_Channel_encapsulationOf(DDS_DataRepresentationId_t representation, std::uint16_t *id, bool xcdr2Only) {
    if (xcdr2Only) {
        if (representation != DDS_AUTO_DATA_REPRESENTATION && representation != DDS_XCDR2_DATA_REPRESENTATION) {
            return false;
        }
        // Replaces the automatic choice, which the general test below would otherwise map to the
        // older encapsulation.
        representation = DDS_XCDR2_DATA_REPRESENTATION;
    }
    if (representation == DDS_AUTO_DATA_REPRESENTATION || representation == DDS_XCDR_DATA_REPRESENTATION) {
        *id = OVX_CDR_ENCAPSULATION_CDR_LE;
        return true;
    }
    if (representation == DDS_XCDR2_DATA_REPRESENTATION) {
        *id = OVX_CDR_ENCAPSULATION_CDR2_LE;
        return true;
    }
    return false;
}

// length is the buffer's capacity on entry and the number of bytes written on return. With a NULL
// buffer the call only measures: the capacity passed on is 0 and *length receives the size needed.
// On failure *length keeps its old value.
bool DDS_Channel_serialize(const OVXXCdrInterpreterPrograms *programs, const void *sample,
                           DDS_DataRepresentationId_t representation, char *buffer, DDS_UnsignedLong *length) {
    std::uint16_t id = 0;
    if (programs == nullptr || sample == nullptr || length == nullptr ||
        !DDS_Channel_encapsulationOf(representation, &id, DDS_Channel_isXcdr2Only(programs))) {
        return false;
    }
    const WireView wire(programs, sample);
    // From here on sample is the wire image for an adapted type; it belongs to wire, which
    // therefore has to outlive the serialization.
    sample = wire.get();
    std::size_t written = 0;
    // The encapsulation id is adjusted to the type's programs before use. A result of 0 bytes is
    // treated as a failure as well, so callers never get an empty buffer reported as success.
    if (sample == nullptr ||
        !OVXXCdrSample_serialize(programs, sample, PRESTypePlugin_interpretedWireEncapsulation(programs, id), false,
                                 reinterpret_cast<unsigned char *>(buffer), buffer == nullptr ? 0 : *length,
                                 &written) ||
        written == 0) {
        return false;
    }
    *length = static_cast<DDS_UnsignedLong>(written);
    return true;
}

bool DDS_Channel_deserialize(const OVXXCdrInterpreterPrograms *programs, void *sample, const char *buffer,
                             DDS_UnsignedLong length) {
    if (programs == nullptr || sample == nullptr) {
        return false;
    }
    const DDS_ChannelSampleAdapter *adapter = adapterOf(programs);
    // A sample with the type code's layout is decoded in place, so after a failure it may be
    // partly overwritten. The adapted path below writes to the sample only once decoding has
    // succeeded.
    if (adapter == nullptr) {
        return OVXXCdrSample_deserialize(programs, sample, reinterpret_cast<const unsigned char *>(buffer), length,
                                         false);
    }
    WireSample wire(programs);
    return wire.get() != nullptr &&
           OVXXCdrSample_deserialize(programs, wire.get(), reinterpret_cast<const unsigned char *>(buffer), length,
                                     false) &&
           adapter->fromWire(programs, sample, wire.get());
}

// Goes by way of CDR: the sample is serialized, loaded into a dynamic data object of type tc and
// formatted from there. tc must therefore describe the same type as programs. str is not checked
// here and goes on to the formatter together with strSize.
DDS_ReturnCode_t DDS_Channel_toString(const OVXXCdrInterpreterPrograms *programs, const DDS_TypeCode *tc,
                                      const void *sample, char *str, DDS_UnsignedLong *strSize,
                                      const DDS_PrintFormatProperty *property) {
    if (sample == nullptr || strSize == nullptr || property == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_UnsignedLong length = 0;
    // The first pass has no buffer and only finds the size for the allocation below.
    if (!DDS_Channel_serialize(programs, sample, DDS_AUTO_DATA_REPRESENTATION, nullptr, &length)) {
        return DDS_RETCODE_ERROR;
    }
    char *cdr = OVXOsapiHeap_allocateArray<char>(length, "unsigned char");
    if (cdr == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    // Starts as an error, so a failed second serialization or a missing data object needs no
    // branch of its own.
    DDS_ReturnCode_t rc = DDS_RETCODE_ERROR;
    DDS_DynamicData *data = nullptr;
    // The second pass fills the buffer and sets length to the bytes really written, which is the
    // count the dynamic data then reads.
    if (DDS_Channel_serialize(programs, sample, DDS_AUTO_DATA_REPRESENTATION, cdr, &length) &&
        (data = DDS_DynamicData_new(tc, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT)) != nullptr) {
        rc = DDS_DynamicData_from_cdr_buffer(data, cdr, length);
        DDS_PrintFormat format;
        if (rc == DDS_RETCODE_OK) {
            if (DDS_PrintFormatProperty_to_print_format(property, &format) != DDS_RETCODE_OK) {
                DDS_ChannelLog_exception("DDS_PrintFormatProperty_to_print_format", DDS_LOG_INITIALIZE_FAILURE_s,
                                         "printFormat");
                rc = DDS_RETCODE_ERROR;
            } else {
                rc = DDS_DynamicDataFormatter_to_string_w_format(data, str, strSize, &format);
            }
        }
    }
    // All outcomes after the allocation meet here, so the data object and the buffer are released
    // on success and failure alike.
    if (data != nullptr) {
        DDS_DynamicData_delete(data);
    }
    OVXOsapiHeap_freeArray(cdr);
    return rc;
}

void DDS_Channel_print(const OVXXCdrInterpreterPrograms *programs, const void *sample, const char *description,
                       DDS_UnsignedLong indent) {
    // Capped one below the largest int, so that level + 1 for the members still fits: 0x7ffffffe +
    // 1 is 0x7fffffff.
    const int level = indent > 0x7ffffffe ? 0x7ffffffe : static_cast<int>(indent);
    if (description != nullptr) {
        OVXCdrType_printLine(level, "%s:", description);
    } else {
        // Without a description an empty line still takes the heading's place.
        OVXCdrType_printLine(level, "%s", "");
    }
    if (sample == nullptr || programs == nullptr) {
        OVXCdrType_printLine(level, "NULL");
        return;
    }
    const WireView wire(programs, sample);
    // An adapted sample that cannot be converted prints the same NULL line as a missing sample.
    if (wire.get() == nullptr) {
        OVXCdrType_printLine(level, "NULL");
        return;
    }
    // The members are printed directly rather than through printValue, because the line above
    // already stands as the struct's heading.
    printMembers(OVXXCdrInterpreterPrograms_getLayout(programs), wire.get(), level + 1);
}

// ------------------------------------------------------------- plug-in

PRESTypePlugin *DDS_ChannelPlugin_new(const OVXXCdrInterpreterPrograms *programs, const char *endpointTypeName,
                                      const char *) {
    auto *p = OVXOsapiHeap_allocateStructure<PRESTypePlugin>("struct PRESTypePlugin");
    if (p == nullptr) {
        return nullptr;
    }
    // programs must not be NULL, as its type code is read below. The key test is the same one
    // onEndpointAttached uses, so the key entries are set exactly for the types whose endpoints
    // have key holders.
    const bool keyed = OVXXCdrInterpreterPrograms_isKeyed(programs);
    p->onParticipantAttached = &onParticipantAttached;
    p->onParticipantDetached = &onParticipantDetached;
    p->onEndpointAttached = &onEndpointAttached;
    p->onEndpointDetached = &onEndpointDetached;
    p->copySample = &copySample;
    // Samples come from the endpoint data, which in turn calls the createSample and destroySample
    // registered in onEndpointAttached.
    p->createSample = &PRESTypePluginDefaultEndpointData_createSample;
    p->destroySample = &PRESTypePluginDefaultEndpointData_deleteSample;
    p->instanceToKeyHash = &PRESTypePlugin_interpretedInstanceToKeyHash;
    p->serializedSampleToKeyHash = &PRESTypePlugin_interpretedSerializedSampleToKeyHash;
    const bool adapted = adapterOf(programs) != nullptr;
    // The choice between direct and adapted entries is made once, here, so types without an
    // adapter pay nothing for the conversion.
    p->serialize = adapted ? &adaptedSerialize : &PRESTypePlugin_interpretedSerialize;
    p->deserialize = adapted ? &adaptedDeserialize : &PRESTypePlugin_interpretedDeserializeWithAlloc;
    p->getSample = &PRESTypePluginDefaultEndpointData_getSample;
    p->returnSample = &PRESTypePluginDefaultEndpointData_returnSample;
    p->getSerializedSampleMaxSize = &PRESTypePlugin_interpretedGetSerializedSampleMaxSize;
    p->getSerializedSampleMinSize = &PRESTypePlugin_interpretedGetSerializedSampleMinSize;
    p->getSerializedSampleSize =
        adapted ? &adaptedSerializedSampleSize : &PRESTypePlugin_interpretedGetSerializedSampleSize;
    p->getKeyKind = keyed ? &keyedKind : &unkeyedKind;
    if (keyed) {
        p->getKey = &PRESTypePluginDefaultEndpointData_getKey;
        p->returnKey = &PRESTypePluginDefaultEndpointData_returnKey;
        p->getSerializedKeyMaxSize = &PRESTypePlugin_interpretedGetSerializedKeyMaxSize;
        // One function serves both directions, since a key holder and a sample have the same
        // layout and a full copy carries the key fields either way.
        p->instanceToKey = &keyCopy;
        p->keyToInstance = &keyCopy;
        p->serializeKey = &PRESTypePlugin_interpretedSerializeKey;
        p->deserializeKey = &PRESTypePlugin_interpretedDeserializeKey;
    }
    // Borrowed from the programs, which are never freed once made, so the table need not keep a
    // copy.
    p->typeCode = programs->topLevelTypeCode;
    p->typePluginVersion.tag = PRES_TYPEPLUGIN_TAG_DEFAULT;
    p->typePluginVersion.version = 2;
    p->getBuffer = &PRESTypePluginDefaultEndpointData_getBuffer;
    p->returnBuffer = &PRESTypePluginDefaultEndpointData_returnBuffer;
    // Only the pointer is stored, so the name has to live at least as long as the table.
    p->endpointTypeName = endpointTypeName;
    return p;
}

// Frees the table alone; the type code and the programs it refers to are shared and stay. NULL is
// accepted, which DDS_ChannelTypeSupport_registerPlugin relies on.
void DDS_ChannelPlugin_delete(PRESTypePlugin *plugin) {
    if (plugin != nullptr) {
        OVXOsapiHeap_freeStructure(plugin);
    }
}
