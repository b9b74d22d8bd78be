// The type-lookup service: a participant answers the getTypes requests
// that reach its request channel from the types registered with it. The
// delivery of every channel sample that reaches a participant: requests
// are answered, and samples are fed to the readers the application made on
// the channel topics.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/log/CommonTemplates.h"
#include "core/osapi/Guid.h"
#include "core/pres/channel/BuiltinChannel.h"
#include "core/pres/topic/TypeRegistry.h"
#include "dds_c/dds_c_typeobject.h"
#include "src/builtin/ChannelFamily.h"
#include "src/builtinchannel/ChannelReaders.h"
#include "src/builtinchannel/ServiceRequestChannel.h"
#include "src/builtinchannel/TypeLookupResolver.h"
#include "src/domain/ParticipantAccess.h"
#include "src/typeobject/TypeInformation.h"

namespace {

// The last four octets of the writer GUID that DDS_RequestHeader_from_participant_guid writes; the
// first twelve come from the participant's own GUID.
constexpr DDS_Octet kRequestWriterEntity[4] = {0x00, 0x03, 0x00, 0xc3};

// A null participant gives the all-zero GUID, not an error. DDS_BuiltinChannel_deliverI counts on
// this, as the sender is null for a sample from another process.
DDS_GUID_t guidOf(const DDS_DomainParticipant *participant) {
    DDS_GUID_t guid{};
    if (participant != nullptr) {
        OVXOsapiGuid_toOctets(&DDS_ParticipantHead_of(participant)->guid, guid.value);
    }
    return guid;
}

// Compares the hash octets only, not the kind in _d, so each caller tests the kind as well.
bool sameHash(const DDS_XTypes_TypeIdentifier &a, const DDS_XTypes_TypeIdentifier &b) {
    return std::memcmp(a._u.equivalence_hash, b._u.equivalence_hash, sizeof a._u.equivalence_hash) == 0;
}

// equivalence_hash is one member of a union, and it holds a hash only for these two kinds.
// Identifiers in a request come from a peer and may be of other kinds, so this is tested before
// the hash is read.
bool namesHash(const DDS_XTypes_TypeIdentifier &id) {
    return id._d == DDS_XTypes_EK_COMPLETE || id._d == DDS_XTypes_EK_MINIMAL;
}

// The type codes of the types registered with the participant; false
// when the heap runs out.
bool registeredTypeCodes(DDS_DomainParticipant *participant, std::vector<const DDS_TypeCode *> *out) {
    std::vector<PRESRegisteredType *> types;
    try {
        // A type registered in between is not listed; one unregistered in
        // between is not found below.
        PRESTypeRegistry *registry = DDS_ParticipantHead_of(participant)->type_registry;
        // Two passes: the first, without a buffer, gives the count, the second fills the vector.
        // Types can come and go between the two, so the second count is taken anew.
        const std::int32_t count = PRESTypeRegistry_getRegisteredTypes(registry, nullptr, 0);
        types.resize(static_cast<std::size_t>(std::max<std::int32_t>(count, 0)));
        const std::int32_t listed = PRESTypeRegistry_getRegisteredTypes(registry, types.data(), count);
        // Cuts the vector to what was really filled, since the loop below dereferences each entry.
        // With room for 5, a second count of 3 leaves 3 entries, and one of 7 still leaves 5.
        types.resize(static_cast<std::size_t>(std::clamp<std::int32_t>(listed, 0, count)));
        for (PRESRegisteredType *type : types) {
            const PRESTypePlugin *plugin =
                PRESTypeRegistry_lookupTypePlugin(DDS_ParticipantHead_of(participant)->type_registry, type->typeName);
            // A type without a plugin or a type code cannot be described, so it is passed over and
            // does not make the call fail.
            if (plugin != nullptr && plugin->typeCode != nullptr) {
                // The pointer still belongs to the plugin: nothing is copied here, and the callers
                // must not free it.
                out->push_back(plugin->typeCode);
            }
        }
        return true;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

// Describes the registered types, which keeps their objects and those of
// their dependencies by identifier; the (complete, minimal) identifier
// pairs of the registered types go to pairs when not NULL. False when the
// heap runs out.
bool describeRegistered(DDS_DomainParticipant *participant,
                        std::vector<std::pair<DDS_TypeIdentifierWithSizeI, DDS_TypeIdentifierWithSizeI>> *pairs) {
    std::vector<const DDS_TypeCode *> types;
    if (!registeredTypeCodes(participant, &types)) {
        return false;
    }
    try {
        for (const DDS_TypeCode *typeCode : types) {
            // Called even when pairs is NULL, because the lookups by identifier in the two answer
            // functions depend on what it records. It runs anew for each request, so a type
            // registered since the last one is covered.
            const std::vector<DDS_Octet> information = DDS_TypeInformation_fromTypeCodeI(typeCode);
            DDS_TypeInformationI parsed;
            // Information that is empty or does not parse adds no pair and is no failure; false is
            // kept for a lack of memory.
            if (pairs != nullptr && !information.empty() &&
                DDS_TypeInformation_parseI(information.data(), information.size(), &parsed)) {
                pairs->emplace_back(parsed.complete.type, parsed.minimal.type);
            }
        }
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

// Drops the serialized size, which a plain identifier does not carry. The rest of the union is
// zeroed first.
DDS_XTypes_TypeIdentifier identifierOf(const DDS_TypeIdentifierWithSizeI &id) {
    DDS_XTypes_TypeIdentifier out{};
    out._d = id.kind;
    std::memcpy(out._u.equivalence_hash, id.hash.data(), id.hash.size());
    return out;
}

// Adds the objects of the known types that the request names, minimal or
// complete as named, and the minimal identifier of each complete one of a
// registered type; false when the heap runs out. A pair's type_object is
// the standard XCDR2 TypeObject less its DHEADER: the octet sequence's
// length takes the DHEADER's place, so that the pair travels as the
// standard one.
bool answerGetTypes(DDS_DomainParticipant *participant, const DDS_XTypes_TypeIdentifierSeq *wanted,
                    DDS_XTypes_TypeLookup_getTypes_Out *out) {
    // Must come before the lookups below, which find objects only once they are recorded. The
    // pairs serve the complete-to-minimal list.
    std::vector<std::pair<DDS_TypeIdentifierWithSizeI, DDS_TypeIdentifierWithSizeI>> pairs;
    if (!describeRegistered(participant, &pairs)) {
        return false;
    }
    const DDS_Long nWanted = DDS_XTypes_TypeIdentifierSeq_get_length(wanted);
    std::vector<DDS_Octet> object;
    for (DDS_Long i = 0; i < nWanted; ++i) {
        const DDS_XTypes_TypeIdentifier *w = DDS_XTypes_TypeIdentifierSeq_get_reference(wanted, i);
        try {
            // An identifier that cannot be answered is left out and the rest go on: of three asked
            // with one unknown, two pairs are sent. The lookup takes no participant, so it is not
            // limited to types registered with this one. Objects under 4 octets are skipped
            // because size() - 4 is unsigned and would wrap around.
            if (!namesHash(*w) || !DDS_TypeInformation_findObjectI(w->_d, w->_u.equivalence_hash, &object) ||
                object.size() < 4) {
                continue;
            }
        } catch (const std::bad_alloc &) {
            return false;
        }
        const DDS_Long n = DDS_XTypes_TypeIdentifierTypeObjectPairSeq_get_length(&out->types);
        // The first 4 octets of the stored object are its DHEADER, so an object of 100 octets
        // travels as a body of 96. DDS_TypeLookup_onReplyI puts the four length octets back in
        // front before it learns the object.
        const auto body = static_cast<DDS_Long>(object.size() - 4);
        if (!DDS_XTypes_TypeIdentifierTypeObjectPairSeq_ensure_length(&out->types, n + 1, n + 1)) {
            return false;
        }
        // Fetched after the sequence has grown, as growing may move the elements. Index n is the
        // new last one.
        DDS_XTypes_TypeIdentifierTypeObjectPair *pair =
            DDS_XTypes_TypeIdentifierTypeObjectPairSeq_get_reference(&out->types, n);
        pair->type_identifier = *w;
        if (!DDS_OctetSeq_ensure_length(&pair->type_object, body, body)) {
            // Takes the new pair off again. The reply is still serialized after a failure here,
            // and it should not hold an identifier without its object.
            DDS_XTypes_TypeIdentifierTypeObjectPairSeq_set_length(&out->types, n);
            return false;
        }
        std::memcpy(DDS_OctetSeq_get_contiguous_bufferI(&pair->type_object), object.data() + 4, object.size() - 4);
        for (const auto &[complete, minimal] : pairs) {
            // Only a request for a complete identifier gets a mapping. One that names the minimal
            // type, or a complete type not registered with this participant, gets its object
            // alone.
            if (w->_d != DDS_XTypes_EK_COMPLETE || !sameHash(*w, identifierOf(complete))) {
                continue;
            }
            const DDS_Long m = DDS_XTypes_TypeIdentifierPairSeq_get_length(&out->complete_to_minimal);
            if (!DDS_XTypes_TypeIdentifierPairSeq_ensure_length(&out->complete_to_minimal, m + 1, m + 1)) {
                return false;
            }
            DDS_XTypes_TypeIdentifierPair *p =
                DDS_XTypes_TypeIdentifierPairSeq_get_reference(&out->complete_to_minimal, m);
            p->type_identifier1 = *w;
            p->type_identifier2 = identifierOf(minimal);
            // One mapping is enough for each identifier asked, even when several registered types
            // share the same complete hash.
            break;
        }
    }
    return true;
}

// Adds the identifiers of the types that the named registered types
// depend on, minimal or complete as named, each once; false when the heap
// runs out.
bool answerGetDependencies(DDS_DomainParticipant *participant, const DDS_XTypes_TypeIdentifierSeq *wanted,
                           DDS_XTypes_TypeLookup_getTypeDependencies_Out *out) {
    // No pairs are wanted, but the call is still needed: DDS_TypeInformation_findDependenciesI
    // looks up what describing the types leaves behind.
    if (!describeRegistered(participant, nullptr)) {
        return false;
    }
    // All the types asked for share this one list, and the reply does not tell which type a
    // dependency belongs to. The resolver therefore asks about one type per request.
    DDS_XTypes_TypeIdentifierWithSizeSeq *found = &out->dependent_typeids;
    const DDS_Long nWanted = DDS_XTypes_TypeIdentifierSeq_get_length(wanted);
    try {
        for (DDS_Long i = 0; i < nWanted; ++i) {
            const DDS_XTypes_TypeIdentifier *w = DDS_XTypes_TypeIdentifierSeq_get_reference(wanted, i);
            std::vector<DDS_TypeIdentifierWithSizeI> dependencies;
            // Types that are unknown or not named by hash add nothing and do not fail the request,
            // so the answer can be an empty list.
            if (!namesHash(*w) ||
                !DDS_TypeInformation_findDependenciesI(w->_d, w->_u.equivalence_hash, &dependencies)) {
                continue;
            }
            for (const DDS_TypeIdentifierWithSizeI &d : dependencies) {
                DDS_XTypes_TypeIdentifierWithSize entry{};
                entry.type_id._d = d.kind;
                std::memcpy(entry.type_id._u.equivalence_hash, d.hash.data(), d.hash.size());
                entry.typeobject_serialized_size = d.serializedSize;
                // Read again for each dependency, so that the scan below also sees entries added a
                // moment ago. If A depends on C and D, and B on D and E, asking for both gives C,
                // D, E.
                const DDS_Long n = DDS_XTypes_TypeIdentifierWithSizeSeq_get_length(found);
                bool listed = false;
                for (DDS_Long j = 0; j < n && !listed; ++j) {
                    const DDS_XTypes_TypeIdentifierWithSize *e =
                        DDS_XTypes_TypeIdentifierWithSizeSeq_get_reference(found, j);
                    // The kind counts too, so the minimal and the complete identifier of one type
                    // stay two entries. The size is not compared: the first one found is kept.
                    listed = e->type_id._d == entry.type_id._d && sameHash(e->type_id, entry.type_id);
                }
                if (listed) {
                    continue;
                }
                if (!DDS_XTypes_TypeIdentifierWithSizeSeq_ensure_length(found, n + 1, n + 1)) {
                    return false;
                }
                *DDS_XTypes_TypeIdentifierWithSizeSeq_get_reference(found, n) = entry;
            }
        }
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

// Calls serializeFn twice: without a buffer to learn the size, then into a vector of that size.
// When it gives false, the content of bytes is not to be used.
template <class Sample, class Serialize>
bool serialize(const Sample *sample, Serialize serializeFn, std::vector<unsigned char> *bytes) {
    DDS_UnsignedLong size = 0;
    if (!serializeFn(nullptr, &size, sample)) {
        return false;
    }
    try {
        bytes->resize(size);
    } catch (const std::bad_alloc &) {
        return false;
    }
    return serializeFn(reinterpret_cast<char *>(bytes->data()), &size, sample);
}

void answerRequest(DDS_DomainParticipant *receiver, const DDS_XTypes_TypeLookup_Request *request, REDAWorker *worker) {
    static const char *const METHOD_NAME = "DDS_TypeLookupService_answer";
    DDS_XTypes_TypeLookup_Reply *reply = DDS_XTypes_TypeLookup_ReplyPluginSupport_create_data();
    std::vector<unsigned char> bytes;
    // The order matters: the reply must exist before it is filled, and be filled before it is
    // serialized. A failure here sends nothing and is only logged. A lack of memory while
    // collecting types is different: DDS_XTypes_TypeLookup_answer still returns DDS_RETCODE_OK,
    // and the peer gets a reply with the error in its header.
    if (reply == nullptr || DDS_XTypes_TypeLookup_answer(receiver, request, reply) != DDS_RETCODE_OK ||
        !serialize(reply, DDS_XTypes_TypeLookup_ReplyPlugin_serialize_to_cdr_buffer, &bytes)) {
        DDS_ChannelLog_exception(METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "answer type lookup request");
    } else {
        // A participant without the reply channel sends no reply.
        (void)PRESParticipant_writeBuiltinChannelSample(DDS_ParticipantHead_of(receiver)->core,
                                                        DDS_TYPE_LOOKUP_SERVICE_REPLY_TOPIC_NAME, bytes.data(),
                                                        static_cast<std::uint32_t>(bytes.size()), nullptr, worker);
    }
    // Reached on both paths. The channel write works from bytes, so reply is not needed any more.
    DDS_XTypes_TypeLookup_ReplyPluginSupport_destroy_data(reply);
}

// Reads cdr into a new sample of the family; NULL (logged) when it cannot.
template <class Sample>
Sample *readSample(Sample *(*create)(), void (*destroy)(Sample *),
                   DDS_Boolean (*deserialize)(Sample *, const char *, DDS_UnsignedLong), const unsigned char *cdr,
                   std::uint32_t length, const char *what) {
    // On success the sample is the caller's to destroy or hand on; on failure it is destroyed
    // here. All three functions name the same Sample type, so mixing those of two families does
    // not compile.
    Sample *sample = create();
    if (sample != nullptr && deserialize(sample, reinterpret_cast<const char *>(cdr), length)) {
        return sample;
    }
    DDS_ChannelLog_exception("DDS_BuiltinChannel_deliver", OVX_LOG_ANY_FAILURE_s, what);
    destroy(sample);
    return nullptr;
}

}  // namespace

// Sorts one received sample by topic name to its handler; other topic names are ignored. A null
// senderOwner stands for a sender in another process. The cdr buffer is only read, and each typed
// handler works on a sample decoded from it.
void DDS_BuiltinChannel_deliverI(void *, void *receiverOwner, void *senderOwner, const MIGRtpsGuid *writer,
                                 const char *topicName, PRESPsChangeKind kind, const unsigned char *cdr,
                                 std::uint32_t length, REDAWorker *worker) {
    auto *receiver = static_cast<DDS_DomainParticipant *>(receiverOwner);
    auto *sender = static_cast<DDS_DomainParticipant *>(senderOwner);
    // Only service requests are ever withdrawn.
    const bool request = topicName != nullptr && std::strcmp(topicName, DDS_SERVICE_REQUEST_TOPIC_NAME) == 0;
    // For the other topics a dispose or unregister is dropped here, so the branches below can take
    // every sample as a write.
    if (receiver == nullptr || topicName == nullptr || (kind != PRES_PS_CHANGE_WRITE && !request)) {
        return;
    }
    const DDS_GUID_t senderGuid = guidOf(sender);
    // The writer the sample came from, when the channel names it.
    DDS_GUID_t from{};
    if (writer != nullptr) {
        OVXOsapiGuid_toOctets(writer, from.value);
    }
    if (request) {
        // Without a writer from the channel, its GUID is worked out from the sending
        // participant's, so that the request is still filed under a writer.
        if (writer == nullptr) {
            from = DDS_ServiceRequestChannel_writerGuidOfI(senderGuid);
        }
        if (DDS_ServiceRequest *r =
                readSample(DDS_ServiceRequestPluginSupport_create_data, DDS_ServiceRequestPluginSupport_destroy_data,
                           DDS_ServiceRequestPlugin_deserialize_from_cdr_buffer, cdr, length, "read service request")) {
            // The request is only lent to the call, so it is destroyed right after. The
            // type-lookup branches differ: they hand their sample on.
            DDS_ServiceRequestChannel_receiveI(receiver, &from, r, kind, worker);
            DDS_ServiceRequestPluginSupport_destroy_data(r);
        }
    } else if (std::strcmp(topicName, DDS_INSTANCE_STATE_TOPIC_NAME) == 0) {
        // Passes NULL for an unnamed writer, not the zero GUID, so that the two can be told apart.
        // The bytes go on undecoded.
        DDS_InstanceStateService_onResponseI(receiver, writer != nullptr ? &from : nullptr, cdr, length, worker);
    } else if (std::strcmp(topicName, DDS_TYPE_LOOKUP_SERVICE_REQUEST_TOPIC_NAME) == 0) {
        // A participant's own requests are for the others.
        if (receiver == sender) {
            return;
        }
        DDS_XTypes_TypeLookup_Request *r = readSample(DDS_XTypes_TypeLookup_RequestPluginSupport_create_data,
                                                      DDS_XTypes_TypeLookup_RequestPluginSupport_destroy_data,
                                                      DDS_XTypes_TypeLookup_RequestPlugin_deserialize_from_cdr_buffer,
                                                      cdr, length, "read type lookup request");
        if (r != nullptr) {
            // Answer first, then feed: r is handed over to the application's reader in the next
            // call and is not destroyed here, so it must not be used after that.
            answerRequest(receiver, r, worker);
            (void)DDS_Builtin_feedChannelReaderI(receiver, topicName, &senderGuid, r, worker);
        }
    } else if (std::strcmp(topicName, DDS_TYPE_LOOKUP_SERVICE_REPLY_TOPIC_NAME) == 0) {
        DDS_XTypes_TypeLookup_Reply *r = readSample(
            DDS_XTypes_TypeLookup_ReplyPluginSupport_create_data, DDS_XTypes_TypeLookup_ReplyPluginSupport_destroy_data,
            DDS_XTypes_TypeLookup_ReplyPlugin_deserialize_from_cdr_buffer, cdr, length, "read type lookup reply");
        if (r == nullptr) {
            return;
        }
        // Replies are for the participant whose request they answer. One
        // from another process reached this participant's own reply reader,
        // whatever its header holds (peers differ in what they put there).
        const DDS_GUID_t own = guidOf(receiver);
        const bool remote = sender == nullptr && writer != nullptr;
        // Within one process the first 12 octets decide. DDS_RequestHeader_from_participant_guid
        // copied them from the asking participant's GUID, and the answer returned them in
        // relatedRequestId. The last 4 are left out because they name the request writer there and
        // the participant in own, so all 16 would not match.
        if (remote || std::memcmp(r->header.relatedRequestId.writer_guid.value, own.value, 12) == 0) {
            // The resolver only reads the reply, so it goes first; the feed after it takes r over,
            // as with requests.
            DDS_TypeLookup_onReplyI(receiver, r, worker);
            (void)DDS_Builtin_feedChannelReaderI(receiver, topicName, &senderGuid, r, worker);
        } else {
            // A reply meant for another participant of this process is fed to no reader, so it is
            // freed here.
            DDS_XTypes_TypeLookup_ReplyPluginSupport_destroy_data(r);
        }
    }
}

extern "C" {

DDS_C_API DDS_Boolean DDS_XTypes_TypeIdentifier_from_typecode(DDS_XTypes_TypeIdentifier *id, const DDS_TypeCode *type) {
    if (id == nullptr || type == nullptr) {
        DDS_ChannelLog_exception("DDS_XTypes_TypeIdentifier_from_typecode", DDS_LOG_BAD_PARAMETER_s,
                                 id == nullptr ? "id" : "type");
        return DDS_BOOLEAN_FALSE;
    }
    DDS_TypeObject *object = DDS_TypeObject_create_from_typecode(type);
    *id = DDS_XTypes_TypeIdentifier{};
    // Either step can fail: no type object can be made, or it cannot be hashed. Both end in the
    // same false result.
    const bool ok = object != nullptr && DDS_TypeObject_get_equivalence_hash(object, id->_u.equivalence_hash);
    DDS_TypeObject_delete(object);
    // Set last, so that id names a hash only when there is one. After a failure the kind is 0,
    // which namesHash does not accept.
    id->_d = ok ? DDS_XTypes_EK_COMPLETE : 0;
    return ok ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_C_API DDS_Boolean DDS_RequestHeader_from_participant_guid(DDS_RequestHeader *header,
                                                              const DDS_GUID_t *participant) {
    if (header == nullptr || participant == nullptr) {
        DDS_ChannelLog_exception("DDS_RequestHeader_from_participant_guid", DDS_LOG_BAD_PARAMETER_s,
                                 header == nullptr ? "header" : "participant");
        return DDS_BOOLEAN_FALSE;
    }
    // Only the 12-octet prefix of the GUID is used, so any GUID of the same participant gives the
    // same header. Octets 12 to 15 come from the constant.
    std::memcpy(header->requestId.writer_guid.value, participant->value, 12);
    std::memcpy(header->requestId.writer_guid.value + 12, kRequestWriterEntity, 4);
    // Each header gets this same value, so it does not tell one request from another. Joined the
    // way the resolver's onDependencies joins the two halves, it reads as -1.
    header->requestId.sequence_number = DDS_SequenceNumber_t{-1, 0xffffffffu};
    const DDS_Octet *v = participant->value;
    char name[64];
    // The name is the fixed text, the three prefix words and the participant entity id, each word
    // as 8 hex digits: octets 01 02 03 0a become 0102030a. That is 16 + 32 characters and the
    // terminator, 49 in all, within the 64 of the buffer.
    std::snprintf(name, sizeof name, "dds.builtin.TOS.%08x%08x%08x%08x",
                  static_cast<unsigned>(OVXOsapiGuid_readWordBigEndian(v)),
                  static_cast<unsigned>(OVXOsapiGuid_readWordBigEndian(v + 4)),
                  static_cast<unsigned>(OVXOsapiGuid_readWordBigEndian(v + 8)),
                  static_cast<unsigned>(MIG_RTPS_ENTITYID_PARTICIPANT));
    // Replaces the string the header already holds, so the header must be initialized, as one from
    // create_data is. If this fails, requestId has already been written.
    return DDS_String_replace(&header->instanceName, name) != nullptr ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_C_API DDS_ReturnCode_t DDS_XTypes_TypeLookup_answer(DDS_DomainParticipant *participant,
                                                        const DDS_XTypes_TypeLookup_Request *request,
                                                        DDS_XTypes_TypeLookup_Reply *reply) {
    static const char *const METHOD_NAME = "DDS_XTypes_TypeLookup_answer";
    // Names the first null parameter in the order of the signature, for the log.
    const char *bad = participant == nullptr ? "participant"
                      : request == nullptr   ? "request"
                      : reply == nullptr     ? "reply"
                                             : nullptr;
    if (bad != nullptr) {
        DDS_ChannelLog_exception(METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, bad);
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Copied whole, so that the asker can match the reply to its request by GUID prefix and
    // sequence number.
    reply->header.relatedRequestId = request->header.requestId;
    reply->header.remoteEx = REMOTE_EX_OK;
    // Repeats the operation asked for, which tells the reader of the reply which member of the
    // union holds the result. It is set even for an operation not known here.
    reply->_return._d = request->data._d;
    switch (request->data._d) {
        case DDS_XTypes_TypeLookup_getTypes_HashId:
            reply->_return._u.getType._d = DDS_RETCODE_OK;
            if (!answerGetTypes(participant, &request->data._u.getTypes.type_ids,
                                &reply->_return._u.getType._u.result)) {
                // The result may be partly filled and its own code still reads OK; the header
                // carries the failure. DDS_TypeLookup_onReplyI looks at remoteEx first and ignores
                // such a reply as a whole.
                reply->header.remoteEx = REMOTE_EX_OUT_OF_RESOURCES;
            }
            break;
        case DDS_XTypes_TypeLookup_getDependencies_HashId:
            // Everything fits one reply: no continuation point.
            reply->_return._u.getTypeDependencies._d = DDS_RETCODE_OK;
            if (!answerGetDependencies(participant, &request->data._u.getTypeDependencies.type_ids,
                                       &reply->_return._u.getTypeDependencies._u.result)) {
                reply->header.remoteEx = REMOTE_EX_OUT_OF_RESOURCES;
            }
            break;
        default:
            reply->header.remoteEx = REMOTE_EX_UNKNOWN_OPERATION;
            break;
    }
    // The return code speaks of the parameters only. A lack of memory or an unknown operation is
    // told in reply->header.remoteEx, which callers must check as well.
    return DDS_RETCODE_OK;
}

}  // extern "C"
