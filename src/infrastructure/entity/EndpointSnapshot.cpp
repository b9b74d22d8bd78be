// Discovery snapshots of participants, writers and readers. One body
// measures, writes and takes the text of every kind, so that a caller's
// buffer and a file or the log receive the same text.
#include "src/infrastructure/entity/EndpointSnapshot.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/log/CommonTemplates.h"
#include "src/infrastructure/qos/QosPolicyId.h"

namespace {

const OVXLogMessageTemplate kToStringError = {0x020D0F01, "ERROR: Failed to convert '%s' object to string\n"};
const OVXLogMessageTemplate kSnapshotFailure = {
    0x020D0F02,
    "Failed to take %s discovery snapshot. Please try to take the snapshot later when the discovery "
    "process is more advanced.\n"};

std::string guidText(const MIGRtpsGuid &g) {
    char text[48];
    // Four words of ten characters ("0x" and eight digits) and three separators make 43
    // characters, 44 with the terminator, so the 48-byte buffer always holds the text.
    std::snprintf(text, sizeof text, "0x%08X,0x%08X,0x%08X:0x%08X", g.hostId, g.appId, g.instanceId, g.objectId);
    return text;
}

// Throws std::bad_alloc.
std::string text(const DDS_EndpointSnapshotSource &s) {
    // The parentheses matter: with braces this would be a two-character string instead of 76
    // dashes.
    const std::string rule(76, '-');
    const char *const self = s.isWriter ? "Writer" : "Reader";
    const char *const others = s.isWriter ? "Reader" : "Writer";
    std::string t = "\n" + rule + "\n" + self + " ";
    t += "guid=\"" + guidText(s.guid) + "\" ";
    t += "topic=\"" + s.topicName + "\" ";
    t += "type=\"" + s.typeName + "\" ";
    t += std::string("keyed_type=\"") + (DDS_EndpointSnapshot_isKeyedKindI(s.guid.objectId) ? "true" : "false") + "\" ";
    if (s.name != nullptr) {
        t += "name=\"" + std::string(s.name) + "\" ";
    }
    // An endpoint whose group has no partitions gets no attribute, while a single unnamed
    // partition gives an empty one, so the two cases stay distinct in the text.
    if (!s.partitions.empty()) {
        t += s.isWriter ? "publisher_partitions=\"" : "subscriber_partitions=\"";
        for (std::size_t i = 0; i < s.partitions.size(); ++i) {
            // The separator goes before each name but the first: "A", "" and "B" become "A,,B".
            t += (i > 0 ? "," : "") + s.partitions[i];
        }
        t += "\" ";
    }
    t += "\n" + rule + "\nMatched " + others + "s:\n" + rule + "\n";
    for (const MIGRtpsGuid &guid : s.matched) {
        t += std::string(others) + " guid=\"" + guidText(guid) + "\"\n";
    }
    t += "Not Matched " + std::string(others) + "s (on the Same Topic):\n" + rule + "\n";
    for (const auto &[guid, policy] : s.unmatched) {
        // The stored policy is the core's number, so it is mapped to the public policy id before
        // its name is looked up.
        t += std::string(others) + " guid=\"" + guidText(guid) + "\" incompatible_policy=\"" +
             DDS_QosPolicyId_to_string(DDS_QosPolicyId_from_presentation_idI(policy)) + "\"\n";
    }
    t += "\n";
    return t;
}

}  // namespace

void DDS_EndpointSnapshot_addPartitionsI(const DDS_StringSeq *names, std::vector<std::string> *out) {
    for (DDS_Long i = 0; i < DDS_StringSeq_get_length(names); ++i) {
        const char *name = *DDS_StringSeq_get_reference(names, i);
        // A NULL element is kept as an empty name, since a std::string must not be built from a
        // null pointer.
        out->emplace_back(name != nullptr ? name : "");
    }
}

bool DDS_EndpointSnapshot_isKeyedKindI(DDS_UnsignedLong objectId) {
    // The low six bits of the entity kind say "with key"; the two high bits
    // mark builtin (0xC0) or vendor-specific (0x40) entities of either kind.
    const DDS_UnsignedLong kind = objectId & 0x3Fu;
    // For example, object id 0x000100C2 leaves 0x02 after the mask and counts as keyed, while
    // 0x00010003 leaves 0x03 and does not.
    return kind == 0x02u || kind == 0x07u;
}

namespace {

// An endpoint and how its source is gathered, as a snapshot text's object.
struct EndpointObject {
    // Passed untyped to gather, so the pointer must be of the endpoint kind that gather expects.
    void *endpoint;
    DDS_EndpointSnapshotGather gather;
};

bool endpointText(void *object, std::string *out, const char *method) {
    const auto *o = static_cast<const EndpointObject *>(object);
    // A fresh, value-initialized source for each call: the gathering helpers append to its
    // vectors, and name stays NULL unless gather sets it.
    DDS_EndpointSnapshotSource source{};
    if (!o->gather(o->endpoint, &source, method)) {
        return false;
    }
    *out = text(source);
    return true;
}

}  // namespace

// The text is made anew on each call, whether it is measured or copied, so a size asked earlier
// can be too small by the time the buffer is filled.
DDS_ReturnCode_t DDS_Snapshot_toStringI(void *object, DDS_SnapshotTextFunction makeText, char *buffer,
                                        std::uint64_t *size, DDS_UnsignedLong submodule, const char *method) {
    std::string t;
    try {
        if (!makeText(object, &t, method)) {
            return DDS_RETCODE_ERROR;
        }
    } catch (const std::bad_alloc &) {
        // Lack of memory is reported as ERROR, which leaves OUT_OF_RESOURCES to mean only that the
        // buffer is too small; DDS_Snapshot_takeI retries on that code alone.
        DDSLog_exception(submodule, method, DDS_LOG_OUT_OF_RESOURCES_s, "string");
        return DDS_RETCODE_ERROR;
    }
    if (buffer == nullptr) {
        *size += t.size() + 1;
        return DDS_RETCODE_OK;
    }
    // The terminator counts: a text of 99 characters needs a capacity of 100. When it does not
    // fit, the buffer is left untouched.
    if (t.size() + 1 > *size) {
        return DDS_RETCODE_OUT_OF_RESOURCES;  // the lists grew since the size was asked
    }
    std::memcpy(buffer, t.c_str(), t.size() + 1);
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_EndpointSnapshot_toStringI(void *endpoint, DDS_EndpointSnapshotGather gather, char *buffer,
                                                DDS_UnsignedLong *size, DDS_UnsignedLong submodule,
                                                const char *method) {
    EndpointObject object{endpoint, gather};
    // The shared body counts in 64 bits, so the sum is formed in a wide copy and the caller's
    // 32-bit size is written only after the range check.
    std::uint64_t wide = *size;
    const DDS_ReturnCode_t result = DDS_Snapshot_toStringI(&object, endpointText, buffer, &wide, submodule, method);
    if (result == DDS_RETCODE_OK && buffer == nullptr) {
        if (wide > 0xFFFFFFFFu) {
            return DDS_RETCODE_OUT_OF_RESOURCES;
        }
        *size = static_cast<DDS_UnsignedLong>(wide);
    }
    return result;
}

DDS_ReturnCode_t DDS_Snapshot_takeI(void *object, DDS_SnapshotTextFunction makeText, const char *file_name,
                                    const char *entityName, DDS_UnsignedLong submodule, const char *method) {
    std::vector<char> t;
    DDS_ReturnCode_t result = DDS_RETCODE_OUT_OF_RESOURCES;
    // The initial OUT_OF_RESOURCES lets the loop start. Another round follows only when the text
    // outgrew its buffer; any other result ends the loop.
    for (int attempt = 0; attempt < 3 && result == DDS_RETCODE_OUT_OF_RESOURCES; ++attempt) {
        // Must restart at zero in each round, because measuring adds to the size instead of
        // setting it.
        std::uint64_t size = 0;
        result = DDS_Snapshot_toStringI(object, makeText, nullptr, &size, submodule, method);
        if (result != DDS_RETCODE_OK) {
            DDSLog_exception(submodule, method, DDS_LOG_GET_FAILURE_s, "discovery snapshot string size");
            return result;
        }
        // Room to spare for what was discovered meanwhile, but on the last try.
        const std::uint64_t room = attempt < 2 ? std::min<std::uint64_t>(2 * size, 2147483647u) : size;
        try {
            // With a measured size of 500, the first two tries offer 1000 bytes and the last one
            // 500. The extra byte stays zero, so the buffer is always terminated.
            t.assign(static_cast<std::size_t>(room) + 1, '\0');
        } catch (const std::bad_alloc &) {
            DDSLog_exception(submodule, method, DDS_LOG_OUT_OF_RESOURCES_s, "string");
            return DDS_RETCODE_OUT_OF_RESOURCES;
        }
        std::uint64_t bound = room;
        result = DDS_Snapshot_toStringI(object, makeText, t.data(), &bound, submodule, method);
    }
    // Reached when the text outgrew the buffer in all three rounds.
    if (result == DDS_RETCODE_OUT_OF_RESOURCES) {
        DDSLog_exception(submodule, method, kSnapshotFailure, entityName);
        return result;
    }
    if (result != DDS_RETCODE_OK) {
        DDSLog_exception(submodule, method, kToStringError, "discovery snapshot");
        return result;
    }
    // The buffer is usually larger than the text, so the length comes from the terminator and not
    // from the vector's size.
    const std::size_t length = std::strlen(t.data());
    if (file_name == nullptr) {
        if (OVXLogString_printWithParams(0, 0, 0, __FILE__, __LINE__, method, t.data(), length) == 0) {
            DDSLog_exception(submodule, method, OVX_LOG_ANY_FAILURE_s, "Couldn't print string to stdout");
            return DDS_RETCODE_ERROR;
        }
        return DDS_RETCODE_OK;
    }
    // Append mode keeps earlier snapshots in the file and creates the file when it does not exist.
    std::FILE *file = std::fopen(file_name, "a");
    if (file == nullptr) {
        DDSLog_exception(submodule, method, OVX_LOG_ANY_FAILURE_s, "open file");
        return DDS_RETCODE_ERROR;
    }
    // The text is passed as an argument, not as the format, because topic and partition names may
    // contain percent signs. A failed write returns a negative count, which never equals the
    // length.
    const bool written = std::fprintf(file, "%s", t.data()) == static_cast<int>(length);
    // fclose stands first so that the file is closed even after a failed write. Its own result
    // counts too, as buffered output may reach the file only then.
    if (std::fclose(file) != 0 || !written) {
        DDSLog_exception(submodule, method, OVX_LOG_ANY_FAILURE_s, "Couldn't print string to the file");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_EndpointSnapshot_takeI(void *endpoint, DDS_EndpointSnapshotGather gather, const char *file_name,
                                            const char *entityName, DDS_UnsignedLong submodule, const char *method) {
    // The pair can live on the stack because the text function uses it only during this call.
    EndpointObject object{endpoint, gather};
    return DDS_Snapshot_takeI(&object, endpointText, file_name, entityName, submodule, method);
}

std::string DDS_Snapshot_guidTextI(const MIGRtpsGuid &guid) { return guidText(guid); }
