// XML documents: a document is read by the DDS-level parser and by the
// type-definition parser; every type either defines becomes a sample, is
// printed, serialized and read back, and converted to a type object. A
// document that includes files is also read from a file of its own,
// doc.xml, so that it may include itself.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dds_c/dds_c_dynamicdata.h"
#include "dds_c/dds_c_typeobject.h"
#include "dds_c/dds_c_xml_application.h"
#include "fuzz/FuzzSupport.h"

namespace {

// Borrows the type and deletes only what it creates itself. A step that fails just skips what
// depends on it: without a sample, the type object part below still runs. No result is compared,
// so the calls only have to complete.
void exerciseType(const DDS_TypeCode *type) {
    DDS_DynamicData *sample = DDS_DynamicData_new(type, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
    if (sample != nullptr) {
        DDS_UnsignedLong size = 0;
        // The first call, without a buffer, obtains the size and the second fills a buffer of that
        // size. The limit is 1048576 bytes: a text of 1048575 is still printed, one of 1048576 is
        // skipped, which bounds the memory a small document can claim through a large type.
        if (DDS_DynamicDataFormatter_to_json(sample, nullptr, &size, 0) == DDS_RETCODE_OK && size < (1u << 20)) {
            std::string text(size, '\0');
            DDS_DynamicDataFormatter_to_json(sample, text.data(), &size, 0);
        }
        DDS_UnsignedLong length = 0;
        if (DDS_DynamicData_to_cdr_buffer(sample, nullptr, &length) == DDS_RETCODE_OK && length < (1u << 20)) {
            std::vector<char> buffer(length);
            if (DDS_DynamicData_to_cdr_buffer(sample, buffer.data(), &length) == DDS_RETCODE_OK) {
                // Reads into a fresh object of the same type, so nothing left in the first sample
                // can stand in for data missing from the buffer.
                DDS_DynamicData *back = DDS_DynamicData_new(type, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
                if (back != nullptr) {
                    DDS_DynamicData_from_cdr_buffer(back, buffer.data(), length);
                    DDS_DynamicData_delete(back);
                }
            }
        }
        DDS_DynamicData_delete(sample);
    }
    DDS_TypeObject *object = DDS_TypeObject_create_from_typecode(type);
    if (object != nullptr) {
        DDS_TypeCode *converted = DDS_TypeObject_convert_to_typecode(object);
        if (converted != nullptr) {
            DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
            DDS_TypeCodeFactory_delete_tc(DDS_TypeCodeFactory_get_instance(), converted, &ex);
        }
        DDS_TypeObject_delete(object);
    }
}

// A participant configuration: the walks over it and its bases, its domain
// and the types its topics name, as the factory reads them.
void exerciseParticipant(DDS_XMLParticipant *participant) {
    DDS_XMLParticipant_get_domain_id(participant);
    if (DDS_XMLDomain *domain = DDS_XMLParticipant_get_xml_domain(participant)) {
        int n = 0;
        for (DDS_XMLRegisterType *t = DDS_XMLDomain_get_first_xml_register_type(domain); t != nullptr && n < 64;
             t = DDS_XMLDomain_get_next_xml_register_type(domain, t), ++n) {
            DDS_XMLRegisterType_get_type_code(t);
        }
        // The counter is not reset between the two loops: after 10 registered types up to 118
        // topics are visited, after 64 only 64 more. Together they stay within 128 steps.
        for (DDS_XMLTopic *t = DDS_XMLDomain_get_first_xml_topic(domain); t != nullptr && n < 128;
             t = DDS_XMLDomain_get_next_xml_topic(domain, t), ++n) {
            // Each topic gives its type by name, and the lookup goes through the participant
            // rather than the domain the topic came from.
            DDS_XMLParticipant_get_xml_register_type(participant, DDS_XMLTopic_get_xml_register_type_name(t));
        }
    }
    // A separate count from the domain's, again shared by two loops: publishers stop at 64, and
    // publishers and readers together at 128.
    int n = 0;
    for (DDS_XMLPublisher *p = DDS_XMLParticipant_get_first_xml_publisher(participant); p != nullptr && n < 64;
         p = DDS_XMLParticipant_get_next_xml_publisher(participant, p), ++n) {
        DDS_PublisherQos qos;
        // The QoS is initialized before the getter fills it and finalized whatever the getter
        // returns, so a failed lookup releases it too.
        DDS_PublisherQos_initialize(&qos);
        DDS_XMLPublisher_get_publisher_qos(p, &qos);
        DDS_PublisherQos_finalize(&qos);
    }
    for (DDS_XMLDataReader *r = DDS_XMLParticipant_get_first_xml_datareader(participant); r != nullptr && n < 128;
         r = DDS_XMLParticipant_get_next_xml_datareader(participant, r), ++n) {
        DDS_DataReaderQos qos;
        DDS_DataReaderQos_initialize(&qos);
        DDS_XMLDataReader_get_datareader_qos(r, &qos);
        DDS_DataReaderQos_finalize(&qos);
    }
}

// Visits the descendants of the object, not the object itself. Called with depth 0 on the root, it
// reaches nodes up to 16 levels below it; the call with depth 16 returns at once, which bounds the
// recursion on deeply nested documents.
void exerciseTree(const DDS_XMLObject *object, int depth) {
    for (const DDS_XMLObject *child = DDS_XMLObject_get_first_child(object); child != nullptr && depth < 16;
         child = DDS_XMLObject_get_next_sibling(child)) {
        // The tag name alone decides the cast to a participant.
        if (std::string(DDS_XMLObject_get_tag_name(child)) == "domain_participant") {
            exerciseParticipant(reinterpret_cast<DDS_XMLParticipant *>(const_cast<DDS_XMLObject *>(child)));
        }
        // Asked of every child whatever its tag; null means there is no type to exercise. A type
        // with unresolved symbols is passed over, but its children are still walked below.
        if (const DDS_TypeCode *type = DDS_XMLTypeCode_get_dds_typecode(child);
            type != nullptr && !DDS_TypeCode_has_unresolved_symbols(type)) {
            exerciseType(type);
        }
        exerciseTree(child, depth + 1);
    }
}

// The directory of doc.xml, removed when the process ends (its name is
// kept in static storage, which outlives the handler).
const char *scratchDirectory() {
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    static char dir[] = "/tmp/dds_c_fuzz_xml_XXXXXX";
    // Runs once per process and remembers the outcome: after a failure every later call returns
    // null without trying again.
    static const bool made = [] {
        if (mkdtemp(dir) == nullptr) {
            return false;
        }
        // Registered only once the directory exists, so the unfilled template name is never passed
        // to remove_all.
        std::atexit([] { std::filesystem::remove_all(dir); });
        return true;
    }();
    return made ? dir : nullptr;
}

void parseAsFile(const std::string &text) {
    if (scratchDirectory() == nullptr) {
        return;
    }
    const std::string path = std::string(scratchDirectory()) + "/doc.xml";
    // The stream is a temporary, destroyed at the end of this statement, so the text is flushed
    // and closed before the parser opens the path. Truncation keeps the tail of a longer earlier
    // document out of this one.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    DDS_XMLParser *parser = DDS_XMLParser_new();
    if (parser != nullptr) {
        DDS_XMLObject *root = DDS_XMLParser_parse_from_file(parser, nullptr, 0, path.c_str(), nullptr);
        if (root != nullptr) {
            exerciseTree(root, 0);
            // The tree is released through the parser that built it, hence before that parser is
            // deleted.
            DDS_XMLParser_free_dom(parser, root);
        }
        DDS_XMLParser_delete(parser);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzzsupport::quiet();
    // The copy keeps all the input bytes and adds the terminator that c_str() relies on. The first
    // parser gets no length, so its text ends at the first NUL byte, while the type parser below
    // is also given the full size.
    const std::string text(reinterpret_cast<const char *>(data), size);
    DDS_XMLParser *parser = DDS_XMLParser_new();
    if (parser != nullptr) {
        const char *fragments[] = {text.c_str()};
        DDS_XMLObject *root = DDS_XMLParser_parse_from_string(parser, nullptr, 0, fragments, 1, nullptr);
        if (root != nullptr) {
            exerciseTree(root, 0);
            DDS_XMLParser_free_dom(parser, root);
        }
        DDS_XMLParser_delete(parser);
    }
    DDS_XMLTypeCodeParser *types = DDS_XMLTypeCodeParser_new(255, 100, nullptr, nullptr);
    if (types != nullptr) {
        DDS_XMLObject *root = DDS_XMLTypeCodeParser_parse_from_string(types, nullptr, 0, text.c_str(),
                                                                      static_cast<DDS_Long>(text.size()));
        if (root != nullptr) {
            exerciseTree(root, 0);
            DDS_XMLTypeCodeParser_free_dom(types, root);
        }
        DDS_XMLTypeCodeParser_delete(types);
    }
    // A plain substring test, so the word counts anywhere, even in a comment or a name. Inputs
    // without it cause no file to be written.
    if (text.find("include") != std::string::npos) {
        parseAsFile(text);
    }
    return 0;
}
