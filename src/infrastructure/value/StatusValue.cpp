// The field-table engine behind the status values.
#include "src/infrastructure/value/StatusValue.h"

#include <cstring>

#include "dds_c/dds_c_guid.h"

namespace {

// Initialises, compares and converts status structs from a table of their fields instead of code
// written per struct. eachField walks the table and hands each field's offset, kind and core word
// to a lambda; the DDS_StatusFields functions differ in what that lambda does. Two of them carry
// values between a struct and the core's array of 64-bit words. Structs arrive as void pointers,
// so the table passed must describe the actual struct. The argument check and the checked policy
// copy at the end work without a table.
template <typename T>
T load(const void *status, std::size_t offset) {
    T value;
    // Copying bytes avoids reading through a cast pointer, so neither alignment nor aliasing rules
    // matter; T must be trivially copyable.
    std::memcpy(&value, static_cast<const char *>(status) + offset, sizeof value);
    return value;
}

template <typename T>
void store(void *status, std::size_t offset, const T &value) {
    std::memcpy(static_cast<char *>(status) + offset, &value, sizeof value);
}

// Packs high into the upper 32 bits and low into the lower: high 1, low 2 gives 0x100000002.
// sequenceOf is the inverse.
std::uint64_t sequenceWord(const DDS_SequenceNumber_t &sn) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(sn.high)) << 32) | sn.low;
}

DDS_SequenceNumber_t sequenceOf(std::uint64_t word) {
    return {static_cast<DDS_Long>(static_cast<std::uint32_t>(word >> 32)), static_cast<DDS_UnsignedLong>(word)};
}

// A GUID of two core words (its four 32-bit words, two per core word) as
// a handle: its words big-endian as the key hash; valid when not all zero.
DDS_InstanceHandle_t handleOf(const std::uint64_t *words) {
    // Starting from nil leaves the members not assigned below at the nil constant's values.
    DDS_InstanceHandle_t handle = DDS_HANDLE_NIL;
    bool any = false;
    for (int i = 0; i < 16; ++i) {
        const std::uint64_t word = words[i / 8];
        // The shift runs from 56 down to 0 within each word, so 0x0102030405060708 yields the
        // octets 1 to 8 in that order on any host byte order.
        const auto octet = static_cast<DDS_Octet>(word >> (8 * (7 - i % 8)));
        handle.key_hash.value[i] = octet;
        any = any || octet != 0;
    }
    handle.kind = any ? 1 : 0;
    return handle;
}

// A handle the status marks absent (nil) goes to the core as zeros.
void guidWordsOf(const DDS_InstanceHandle_t &handle, std::uint64_t *words) {
    // Cleared first because the loop below only ORs octets in, and because a nil handle returns
    // with just these zeros.
    words[0] = words[1] = 0;
    if (handle.kind == 0) {
        return;
    }
    for (int i = 0; i < 16; ++i) {
        words[i / 8] |= static_cast<std::uint64_t>(handle.key_hash.value[i]) << (8 * (7 - i % 8));
    }
}

bool sameHandle(const DDS_InstanceHandle_t &l, const DDS_InstanceHandle_t &r) {
    return DDS_InstanceHandle_equals(&l, &r) != DDS_BOOLEAN_FALSE;
}

// Compares position by position, so the same policies in a different order count as different.
bool samePolicies(const DDS_QosPolicyCountSeq &l, const DDS_QosPolicyCountSeq &r) {
    const DDS_Long length = DDS_QosPolicyCountSeq_get_length(&l);
    if (length != DDS_QosPolicyCountSeq_get_length(&r)) {
        return false;
    }
    for (DDS_Long i = 0; i < length; ++i) {
        const DDS_QosPolicyCount *a = DDS_QosPolicyCountSeq_get_reference(&l, i);
        const DDS_QosPolicyCount *b = DDS_QosPolicyCountSeq_get_reference(&r, i);
        // Two missing elements match; one missing element against a present one does not.
        if (a == nullptr || b == nullptr) {
            if (a != b) {
                return false;
            }
            continue;
        }
        if (a->policy_id != b->policy_id || a->count != b->count) {
            return false;
        }
    }
    return true;
}

void initializeOne(void *status, std::size_t offset, DDS_StatusFieldKind kind) {
    switch (kind) {
        case DDS_StatusFieldKind::Long:
            store<DDS_Long>(status, offset, 0);
            break;
        case DDS_StatusFieldKind::LongLong:
            store<DDS_LongLong>(status, offset, 0);
            break;
        case DDS_StatusFieldKind::Sequence:
            // The starting value is the "unknown" constant, unlike the counters, which start at
            // zero.
            store(status, offset, DDS_SEQUENCE_NUMBER_UNKNOWN);
            break;
        case DDS_StatusFieldKind::Handle:
            store(status, offset, DDS_HANDLE_NIL);
            break;
        case DDS_StatusFieldKind::Policies:
            DDS_QosPolicyCountSeq_initialize(
                reinterpret_cast<DDS_QosPolicyCountSeq *>(static_cast<char *>(status) + offset));
            break;
    }
}

// Calls f(offset of the field, kind, its core word or 0, readZero) for every
// field of the table.
template <typename F>
void eachField(DDS_StatusFields fields, F f) {
    // One table entry describes a run of count fields of the same kind, spaced stride bytes apart.
    for (const DDS_StatusField &run : fields) {
        const std::size_t stride = DDS_StatusField_strideI(run.kind);
        // A handle takes two core words.
        const unsigned step = run.kind == DDS_StatusFieldKind::Handle ? 2 : 1;
        for (unsigned i = 0; i < run.count; ++i) {
            // Core words are numbered from 1, leaving 0 to mean that the field has none. A Handle
            // run with word 5 and count 2 gets words 5 and 7, each handle covering two.
            if (!f(run.offset + i * stride, run.kind, run.word == 0 ? 0u : run.word + i * step, run.readZero)) {
                // Leaves both loops, so a callback returning false ends the whole walk and not
                // just the current run.
                return;
            }
        }
    }
}

}  // namespace

// Ignores core words and readZero: each field in the table gets its starting value.
void DDS_StatusFields_initializeI(void *status, DDS_StatusFields fields) {
    eachField(fields, [&](std::size_t offset, DDS_StatusFieldKind kind, unsigned, bool) {
        initializeOne(status, offset, kind);
        return true;
    });
}

bool DDS_StatusFields_equalI(const void *left, const void *right, DDS_StatusFields fields) {
    // Stays true for an empty table, so two statuses without fields are equal.
    bool same = true;
    eachField(fields, [&](std::size_t offset, DDS_StatusFieldKind kind, unsigned, bool) {
        switch (kind) {
            case DDS_StatusFieldKind::Long:
                same = load<DDS_Long>(left, offset) == load<DDS_Long>(right, offset);
                break;
            case DDS_StatusFieldKind::LongLong:
                same = load<DDS_LongLong>(left, offset) == load<DDS_LongLong>(right, offset);
                break;
            case DDS_StatusFieldKind::Sequence:
                same = sequenceWord(load<DDS_SequenceNumber_t>(left, offset)) ==
                       sequenceWord(load<DDS_SequenceNumber_t>(right, offset));
                break;
            case DDS_StatusFieldKind::Handle:
                same = sameHandle(load<DDS_InstanceHandle_t>(left, offset), load<DDS_InstanceHandle_t>(right, offset));
                break;
            case DDS_StatusFieldKind::Policies:
                same = samePolicies(
                    *reinterpret_cast<const DDS_QosPolicyCountSeq *>(static_cast<const char *>(left) + offset),
                    *reinterpret_cast<const DDS_QosPolicyCountSeq *>(static_cast<const char *>(right) + offset));
                break;
        }
        // Stopping at the first difference is essential: same is overwritten for each field, so a
        // later match would otherwise hide an earlier mismatch.
        return same;
    });
    return same;
}

void DDS_StatusFields_fromWordsI(void *status, const std::uint64_t *words, DDS_StatusFields fields) {
    eachField(fields, [&](std::size_t offset, DDS_StatusFieldKind kind, unsigned word, bool readZero) {
        // Fields without a core word, and those marked readZero, take their starting value; for
        // the latter the core's word is ignored.
        if (word == 0 || readZero) {
            initializeOne(status, offset, kind);
            return true;
        }
        // Shifts the 1-based word number to an array index: word 1 is words[0].
        const std::uint64_t *w = words + (word - 1);
        switch (kind) {
            case DDS_StatusFieldKind::Long:
                // Keeps only the low 32 bits, so a word of all ones becomes -1 and 0x100000005
                // becomes 5.
                store(status, offset, static_cast<DDS_Long>(static_cast<std::int64_t>(*w)));
                break;
            case DDS_StatusFieldKind::LongLong:
                store(status, offset, static_cast<DDS_LongLong>(*w));
                break;
            case DDS_StatusFieldKind::Sequence:
                store(status, offset, sequenceOf(*w));
                break;
            case DDS_StatusFieldKind::Handle:
                store(status, offset, handleOf(w));
                break;
            // A policy list has no word form. With word 0 it was initialised above; given a word,
            // it would be left untouched.
            case DDS_StatusFieldKind::Policies:
                break;
        }
        return true;
    });
}

void DDS_StatusFields_toWordsI(const void *status, std::uint64_t *words, DDS_StatusFields fields) {
    eachField(fields, [&](std::size_t offset, DDS_StatusFieldKind kind, unsigned word, bool) {
        // Nothing is written for a field without a core word, so array slots that no field names
        // keep what the caller put there. Unlike the reading direction, readZero is not consulted
        // here, and such fields are still written.
        if (word == 0) {
            return true;
        }
        std::uint64_t *w = words + (word - 1);
        switch (kind) {
            // Widening through the signed type extends the sign, so -1 fills all 64 bits and reads
            // back as -1.
            case DDS_StatusFieldKind::Long:
                *w = static_cast<std::uint64_t>(static_cast<std::int64_t>(load<DDS_Long>(status, offset)));
                break;
            case DDS_StatusFieldKind::LongLong:
                *w = static_cast<std::uint64_t>(load<DDS_LongLong>(status, offset));
                break;
            case DDS_StatusFieldKind::Sequence:
                *w = sequenceWord(load<DDS_SequenceNumber_t>(status, offset));
                break;
            case DDS_StatusFieldKind::Handle:
                // Writes w[0] and w[1], so the array must have room for both words of the last
                // handle.
                guidWordsOf(load<DDS_InstanceHandle_t>(status, offset), w);
                break;
            case DDS_StatusFieldKind::Policies:
                break;
        }
        return true;
    });
}

// Logs the argument's name under the calling method and returns false on null. The return code is
// left to the caller.
bool ddsstatusvalue::given(const void *argument, const char *name, const char *method, DDS_UnsignedLong submodule) {
    if (argument == nullptr) {
        DDSLog_exception(submodule, method, DDS_LOG_BAD_PARAMETER_s, name);
        return false;
    }
    return true;
}

DDS_ReturnCode_t DDS_QosPolicyCountSeq_copy_checkedI(DDS_QosPolicyCountSeq *self, const DDS_QosPolicyCountSeq *source,
                                                     const char *method, DDS_UnsignedLong submodule) {
    // A null result signals a failed copy; it is logged and reported as
    // DDS_RETCODE_OUT_OF_RESOURCES whatever the cause.
    if (DDS_QosPolicyCountSeq_copy(self, source) == nullptr) {
        DDSLog_exception(submodule, method, DDS_LOG_COPY_FAILURE_s, "policies");
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    return DDS_RETCODE_OK;
}
