// Helpers of the XML tests: type codes built by hand with the factory, and
// documents parsed with the two parsers.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/xml/SaveContext.h"
#include "dds_c/dds_c_typecode.h"
#include "dds_c/dds_c_xml.h"
#include "tests/support/LogCapture.h"

namespace xmltest {

using Ex = DDS_TypeCodeExceptionCode;

inline DDS_TypeCodeFactory *factory() { return DDS_TypeCodeFactory_get_instance(); }

// The path starts at a directory fixed at compile time, so tests find their data whatever the
// working directory is.
inline std::string dataPath(const char *name) {
    return (std::filesystem::path(DDS_C_TEST_SOURCE_DIR) / "xml" / "data" / name).string();
}

// Owns the type codes a test builds.
class Types {
public:
    // Deletion runs backwards, so a type goes before the earlier ones it was built from.
    ~Types() {
        for (auto it = owned_.rbegin(); it != owned_.rend(); ++it) {
            Ex ex = DDS_TC_EXCEPTION_NONE;
            DDS_TypeCodeFactory_delete_tc(factory(), *it, &ex);
        }
    }
    // The returned pointer stays owned here: a test must not delete it or use it after this object
    // is gone. A null is reported without ending the test.
    DDS_TypeCode *keep(DDS_TypeCode *tc) {
        EXPECT_NE(tc, nullptr);
        owned_.push_back(tc);
        return tc;
    }

    struct Member {
        const char *name;
        const DDS_TypeCode *type;
        // The defaults let a test write just {"x", type} for a required, public member that is not
        // a bit field.
        DDS_Octet flag = DDS_TYPECODE_MEMBER_REQUIRED;
        DDS_Long id = -1;  // -1: the next id
        DDS_Short visibility = DDS_PUBLIC_MEMBER;
        DDS_Short bits = DDS_TYPECODE_NOT_BITFIELD;
    };

    DDS_TypeCode *structure(const char *name, std::initializer_list<Member> members,
                            DDS_ExtensibilityKind ext = DDS_EXTENSIBLE_EXTENSIBILITY) {
        Ex ex = DDS_TC_EXCEPTION_NONE;
        DDS_TypeCode *tc = keep(DDS_TypeCodeFactory_create_struct_tc_ex(factory(), name, ext, nullptr, &ex));
        // With -1 as the last id, the first member without an id of its own gets 0.
        add(tc, members, -1);
        return tc;
    }

    DDS_TypeCode *value(const char *name, const DDS_TypeCode *base, DDS_Short modifier, DDS_Long firstId,
                        std::initializer_list<Member> members) {
        Ex ex = DDS_TC_EXCEPTION_NONE;
        DDS_TypeCode *tc = keep(DDS_TypeCodeFactory_create_value_tc_ex(factory(), name, DDS_EXTENSIBLE_EXTENSIBILITY,
                                                                       modifier, base, nullptr, &ex));
        // add hands out the last id plus one, so passing firstId - 1 makes the first member get
        // firstId: with 3, the members become 3, 4 and so on. The caller picks a start that suits
        // the base's ids.
        add(tc, members, firstId - 1);
        return tc;
    }

    struct Case {
        const char *name;
        const DDS_TypeCode *type;
        // Several labels may select the same member.
        std::vector<DDS_Long> labels;
    };

    // The union is created with a default index of -1 and gets the wanted one only after its
    // members are in. Member ids run from 1 in the order of the cases, unlike those of structure,
    // which start at 0.
    DDS_TypeCode *unionOf(const char *name, const DDS_TypeCode *disc, DDS_Long defaultIndex,
                          std::initializer_list<Case> cases) {
        Ex ex = DDS_TC_EXCEPTION_NONE;
        DDS_TypeCode *tc = keep(DDS_TypeCodeFactory_create_union_tc_ex(factory(), name, DDS_EXTENSIBLE_EXTENSIBILITY,
                                                                       disc, -1, nullptr, &ex));
        DDS_UnsignedLong id = 1;
        for (const Case &c : cases) {
            // The sequence is built and finalized per case, so no label carries over to the next
            // member.
            DDS_LongSeq labels = DDS_SEQUENCE_INITIALIZER;
            EXPECT_TRUE(DDS_LongSeq_from_array(&labels, c.labels.data(), static_cast<DDS_Long>(c.labels.size())));
            EXPECT_GE(DDS_TypeCode_add_member_to_union(tc, c.name, id++, &labels, c.type, DDS_BOOLEAN_FALSE, &ex), 0);
            DDS_LongSeq_finalize(&labels);
        }
        // The index is written straight into the type code; nothing here compares it with the
        // number of cases.
        tc->default_index = defaultIndex;
        return tc;
    }

    // The caller gives each enumerator's value, so gaps and unusual orders can be built.
    DDS_TypeCode *enumOf(const char *name, std::initializer_list<std::pair<const char *, DDS_Long>> items) {
        Ex ex = DDS_TC_EXCEPTION_NONE;
        DDS_TypeCode *tc =
            keep(DDS_TypeCodeFactory_create_enum_tc_ex(factory(), name, DDS_EXTENSIBLE_EXTENSIBILITY, nullptr, &ex));
        for (const auto &item : items) {
            EXPECT_GE(DDS_TypeCode_add_member_to_enum(tc, item.first, item.second, &ex), 0);
        }
        return tc;
    }

    DDS_TypeCode *alias(const char *name, const DDS_TypeCode *type) {
        Ex ex = DDS_TC_EXCEPTION_NONE;
        return keep(DDS_TypeCodeFactory_create_alias_tc(factory(), name, type, DDS_BOOLEAN_FALSE, &ex));
    }
    DDS_TypeCode *string(DDS_UnsignedLong bound) {
        Ex ex = DDS_TC_EXCEPTION_NONE;
        return keep(DDS_TypeCodeFactory_create_string_tc(factory(), bound, &ex));
    }
    DDS_TypeCode *sequence(const DDS_TypeCode *element, DDS_UnsignedLong bound) {
        Ex ex = DDS_TC_EXCEPTION_NONE;
        return keep(DDS_TypeCodeFactory_create_sequence_tc(factory(), bound, element, &ex));
    }
    DDS_TypeCode *array(const DDS_TypeCode *element, std::vector<DDS_UnsignedLong> dims) {
        Ex ex = DDS_TC_EXCEPTION_NONE;
        // The sequence only carries the dimensions into the call. keep reports a null without
        // returning early, so the sequence is finalized in that case too.
        DDS_UnsignedLongSeq seq = DDS_SEQUENCE_INITIALIZER;
        EXPECT_TRUE(DDS_UnsignedLongSeq_from_array(&seq, dims.data(), static_cast<DDS_Long>(dims.size())));
        DDS_TypeCode *tc = keep(DDS_TypeCodeFactory_create_array_tc(factory(), &seq, element, &ex));
        DDS_UnsignedLongSeq_finalize(&seq);
        return tc;
    }

private:
    void add(DDS_TypeCode *tc, std::initializer_list<Member> members, DDS_Long lastId) {
        for (const Member &m : members) {
            Ex ex = DDS_TC_EXCEPTION_NONE;
            // An explicit id also moves the counter: ids given as -1, 10, -1 after a last id of -1
            // become 0, 10, 11. Any negative id counts as not given.
            const DDS_Long id = m.id >= 0 ? m.id : lastId + 1;
            lastId = id;
            EXPECT_GE(DDS_TypeCode_add_member_ex(tc, m.name, static_cast<DDS_UnsignedLong>(id), m.type, m.flag,
                                                 m.visibility, DDS_BOOLEAN_FALSE, m.bits, &ex),
                      0)
                << m.name;
        }
    }
    std::vector<DDS_TypeCode *> owned_;
};

// A null on either side gives false, even when both are null, so two failed builds never pass as
// equal. An exception code set during the comparison also gives false.
inline bool equal(const DDS_TypeCode *a, const DDS_TypeCode *b) {
    Ex ex = DDS_TC_EXCEPTION_NONE;
    return a != nullptr && b != nullptr && DDS_TypeCode_equal(a, b, &ex) && ex == DDS_TC_EXCEPTION_NONE;
}

inline std::string idl(const DDS_TypeCode *tc) {
    char buffer[4096];
    // The size goes in as the buffer's capacity.
    DDS_UnsignedLong size = sizeof(buffer);
    Ex ex = DDS_TC_EXCEPTION_NONE;
    if (tc == nullptr || !DDS_TypeCode_to_string(tc, buffer, &size, &ex)) {
        return "<none>";
    }
    return buffer;
}

// A types-only parse of a document given as text; the tree goes with it.
class TypesDocument {
public:
    // The constructor checks nothing itself: a refused document leaves root_ null, which is what
    // the tests of refusals look for. The two numbers go to the parser for strings and sequences
    // without a bound.
    explicit TypesDocument(const std::string &text, DDS_Long unboundedString = 255, DDS_Long unboundedSequence = 100) {
        parser_ = DDS_XMLTypeCodeParser_new(unboundedString, unboundedSequence, nullptr, nullptr);
        root_ = DDS_XMLTypeCodeParser_parse_from_string(parser_, nullptr, 0, text.c_str(),
                                                        static_cast<DDS_Long>(text.size()));
    }
    // The tree goes first because freeing it needs the parser.
    ~TypesDocument() {
        if (root_ != nullptr) {
            DDS_XMLTypeCodeParser_free_dom(parser_, root_);
        }
        DDS_XMLTypeCodeParser_delete(parser_);
    }
    DDS_XMLObject *root() const { return root_; }
    // Null stands for a failed parse as well as for an unknown name. Use the result only while
    // this object lives, since the tree is freed with it.
    const DDS_TypeCode *type(const char *name) const {
        DDS_XMLObject *object = root_ != nullptr ? DDS_XMLObject_lookup(root_, name) : nullptr;
        return object != nullptr ? DDS_XMLTypeCode_get_dds_typecode(object) : nullptr;
    }

private:
    DDS_XMLTypeCodeParser *parser_ = nullptr;
    DDS_XMLObject *root_ = nullptr;
};

// A parser and the tree its documents build, freed together.
class Parser {
public:
    Parser() : parser_(DDS_XMLParser_new()) {}
    // As in TypesDocument, the parser has to outlive the tree.
    ~Parser() {
        if (root_ != nullptr) {
            DDS_XMLParser_free_dom(parser_, root_);
        }
        DDS_XMLParser_delete(parser_);
    }
    // Parses into the tree; false when the document fails.
    bool parse(const std::string &text) {
        const char *fragments[] = {text.c_str()};
        // The first call passes a null root_ and gets a new tree; later calls pass the tree they
        // have, so documents add to it.
        DDS_XMLObject *result = DDS_XMLParser_parse_from_string(parser_, nullptr, 0, fragments, 1, root_);
        // On failure root_ keeps the earlier tree, which is still owned here: setting it to null
        // would leak that tree and lose what was parsed before.
        if (result != nullptr) {
            root_ = result;
        }
        return result != nullptr;
    }
    // Works as parse does, with a URL list as the source: a failing list leaves root_ as it was,
    // with whatever its earlier groups merged in.
    bool parseUrls(const std::string &list) {
        DDS_XMLObject *result = DDS_XMLParser_parse_from_url_list(parser_, nullptr, 0, list.c_str(), root_);
        if (result != nullptr) {
            root_ = result;
        }
        return result != nullptr;
    }
    DDS_XMLParser *get() const { return parser_; }
    DDS_XMLParser *parser() const { return parser_; }
    DDS_XMLObject *find(const char *name) const {
        return root_ != nullptr ? DDS_XMLObject_lookup(root_, name) : nullptr;
    }
    DDS_XMLObject *root() const { return root_; }
    const DDS_TypeCode *type(const char *name) const {
        DDS_XMLObject *object = find(name);
        return object != nullptr ? DDS_XMLTypeCode_get_dds_typecode(object) : nullptr;
    }
    // Saves twice: a pass without a buffer only counts the length, then a second one writes into a
    // buffer of that size. The tree must not change in between, and one has to be parsed first,
    // since root_ is passed on untested.
    std::string save() const {
        OVXXMLSaveContext counting;
        OVXXMLSaveContext_initialize(&counting, nullptr, 0);
        DDS_XMLObject_save(root_, &counting);
        // The extra byte is room for a terminator: a length of 120 gives a buffer of 121, cut back
        // to 120 at the end.
        std::string text(counting.length + 1, '\0');
        OVXXMLSaveContext context;
        OVXXMLSaveContext_initialize(&context, text.data(), text.size());
        DDS_XMLObject_save(root_, &context);
        // An error here would mean that the second pass did not fit what the first one counted.
        EXPECT_EQ(context.error, 0u);
        text.resize(context.length);
        return text;
    }

private:
    DDS_XMLParser *parser_;
    DDS_XMLObject *root_ = nullptr;
};

}  // namespace xmltest
