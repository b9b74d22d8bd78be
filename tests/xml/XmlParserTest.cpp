// The DDS-level parser: documents merged under one dds root, configuration
// variables, URL lists, classes of other parts refused, the object tree,
// text-to-value helpers, and type definitions saved and read back.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "core/osapi/Heap.h"
#include "dds_c/dds_c_string.h"

#include "src/xml/XmlInternal.h"
#include "tests/xml/XmlFixture.h"

using namespace xmltest;

namespace {

// Two tests share this text. The round-trip test looks up its types by name, and
// NavigationLookupAndArguments depends on its order: the module has to stay the first child of the
// types element, and a struct has to follow the module's first child. A type added here is
// compared after saving only if its name is also added to the list in SavedTypesReadBackEqual.
const char *const kTypesDocument = R"(<dds>
  <types>
    <module name="Common" autoid="hash">
      <const name="MAX" type="long" value="4 * 4"/>
      <enum name="Color" extensibility="final">
        <enumerator name="RED" value="-2"/>
        <enumerator name="GREEN" defaultLiteral="true"/>
      </enum>
      <typedef name="Name" type="string" stringMaxLength="MAX"/>
      <typedef name="Path" type="long" sequenceMaxLength="8" arrayDimensions="2,3"/>
      <struct name="Hashed">
        <member name="a" type="long"/>
        <member name="b" type="long" hashid="other"/>
      </struct>
    </module>
    <typedef name="Small" type="unsignedShort" default="5"/>
    <bitset name="Bits" bitBound="9"><flag name="A"/><flag name="B" value="7"/></bitset>
    <struct name="Shape" extensibility="mutable" allowed_data_representation="xcdr|xml|xcdr2">
      <member name="id" type="long" key="true"/>
      <member name="name" type="nonBasic" nonBasicTypeName="Common::Name"/>
      <member name="path" type="nonBasic" nonBasicTypeName="Common::Path"/>
      <member name="color" type="nonBasic" nonBasicTypeName="Common::Color" optional="true"/>
      <member name="size" type="nonBasic" nonBasicTypeName="Small" id="40"/>
      <member name="grid" type="wstring" stringMaxLength="4" arrayDimensions="2" sequenceMaxLength="3"/>
      <member name="level" type="short" default="-3" min="-10" max="10"/>
      <member name="greeting" type="wstring" stringMaxLength="20" default="h&#233;llo &#x1F600;"/>
      <member name="ratio" type="float" default="0.1"/>
      <member name="bits" type="unsignedLong" bitField="5"/>
      <member name="flags" type="nonBasic" nonBasicTypeName="Bits" pointer="true"/>
    </struct>
    <union name="Choice" nested="true">
      <discriminator type="nonBasic" nonBasicTypeName="Common::Color"/>
      <case><caseDiscriminator value="RED"/><member name="a" type="long"/></case>
      <case><caseDiscriminator value="default"/><member name="b" type="string" stringMaxLength="3"/></case>
    </union>
    <valuetype name="Base" typeModifier="abstract"><member name="x" type="double"/></valuetype>
    <valuetype name="Derived" baseClass="Base" typeModifier="truncatable">
      <member name="y" type="float" visibility="private"/>
    </valuetype>
    <struct name="Sub" baseType="Shape"><member name="extra" type="int8"/></struct>
  </types>
</dds>)";

// The kind says which member of the value union may be read, so it is compared first and a
// difference ends the comparison. Texts are compared by content, because the two values come from
// different parsers and their pointers differ. For both string kinds the pointers must not be
// null.
bool sameValue(const DDS_AnnotationParameterValue &a, const DDS_AnnotationParameterValue &b) {
    if (a.kind != b.kind) {
        return false;
    }
    if (a.kind == DDS_TK_STRING) {
        return std::string(a.value.string_value) == b.value.string_value;
    }
    if (a.kind == DDS_TK_WSTRING) {
        const DDS_Wchar *x = a.value.wstring_value;
        const DDS_Wchar *y = b.value.wstring_value;
        // The loop stops at the first difference or at the end of x. The units it stopped on then
        // decide: if x is "ab" and y is "abc", x stands on its terminator and y on 'c', so the
        // result is false.
        for (; *x != 0 && *x == *y; ++x, ++y) {
        }
        return *x == *y;
    }
    return a.value.raw == b.value.raw;
}

// Equality of type codes leaves out default, minimum and maximum.
bool sameAnnotations(const OVXXCdrTypeCodeAnnotations &a, const OVXXCdrTypeCodeAnnotations &b) {
    return sameValue(a.default_value, b.default_value) && sameValue(a.min_value, b.min_value) &&
           sameValue(a.max_value, b.max_value);
}

// The types are parsed, saved as text and parsed again by a second parser, so whatever the writer
// drops or changes shows up as a difference between the two trees. The saved text is streamed into
// the failure messages, since a broken round trip is hard to understand without it.
TEST(XmlParser, SavedTypesReadBackEqual) {
    Parser first;
    ASSERT_TRUE(first.parse(kTypesDocument));
    const std::string saved = first.save();
    Parser second;
    ASSERT_TRUE(second.parse(saved)) << saved;
    for (const char *name : {"Common::Color", "Common::Name", "Common::Path", "Common::Hashed", "Small", "Bits",
                             "Shape", "Choice", "Base", "Derived", "Sub"}) {
        const DDS_TypeCode *before = first.type(name);
        ASSERT_NE(before, nullptr) << name;
        const DDS_TypeCode *after = second.type(name);
        EXPECT_TRUE(equal(before, after)) << name << "\n" << saved;
        // A type lost on the way has already been reported by the comparison above. Skipping it
        // here keeps the code below from dereferencing null and still lets the remaining names be
        // checked.
        if (after == nullptr) {
            continue;
        }
        EXPECT_TRUE(sameAnnotations(before->annotations, after->annotations)) << name;
        EXPECT_EQ(before->is_nested, after->is_nested) << name;
        EXPECT_EQ(before->is_hash_autoid, after->is_hash_autoid) << name;
        // Both member counts bound the index, so a type that came back with fewer or more members
        // is not read past the end of the shorter array.
        for (DDS_UnsignedLong i = 0; i < before->member_count && i < after->member_count; ++i) {
            EXPECT_TRUE(sameAnnotations(before->members[i].annotations, after->members[i].annotations))
                << name << " member " << i << "\n"
                << saved;
        }
    }
    // The loop compares before with after, which would also pass if both parses ignored the
    // attribute. These two lines pin the value itself. Hashed has no autoid of its own, so its
    // flag shows that the hash setting of the enclosing module reaches the struct.
    EXPECT_TRUE(second.type("Choice")->is_nested);
    EXPECT_TRUE(second.type("Common::Hashed")->is_hash_autoid);
    // A second save of the read-back tree is the same text.
    EXPECT_EQ(second.save(), saved);
    // These fragments fix the form of the text: an explicit negative enumerator value is written
    // out, and a member of a named type keeps a reference by qualified name.
    EXPECT_NE(saved.find("<enumerator name=\"RED\" value=\"-2\"/>"), std::string::npos) << saved;
    EXPECT_NE(saved.find("nonBasicTypeName=\"Common::Name\""), std::string::npos) << saved;
}

// Recursive types, nested and hash-autoid types are written so that they
// read back equal.
TEST(XmlParser, SavedRecursiveTypesReadBackEqual) {
    Parser first;
    // The shapes of recursion covered are a struct holding a sequence of itself, a pair where A
    // names B before B is defined and B names A back, and a valuetype pointing to itself. The
    // nested, topLevel and autoid attributes are spread over them so that each flag has a type
    // with a non-default setting.
    ASSERT_TRUE(first.parse(R"(<dds><types>
  <struct name="Node" autoid="hash">
    <member name="value" type="long"/>
    <member name="children" type="nonBasic" nonBasicTypeName="Node" sequenceMaxLength="4"/>
  </struct>
  <struct name="A" nested="true">
    <member name="bs" type="nonBasic" nonBasicTypeName="B" sequenceMaxLength="2"/>
  </struct>
  <struct name="B" topLevel="false">
    <member name="a" type="nonBasic" nonBasicTypeName="A" optional="true"/>
  </struct>
  <valuetype name="V">
    <member name="next" type="nonBasic" nonBasicTypeName="V" pointer="true"/>
  </valuetype>
</types></dds>)"));
    const std::string saved = first.save();
    Parser second;
    ASSERT_TRUE(second.parse(saved)) << saved;
    for (const char *name : {"Node", "A", "B", "V"}) {
        const DDS_TypeCode *before = first.type(name);
        const DDS_TypeCode *after = second.type(name);
        ASSERT_NE(before, nullptr) << name;
        ASSERT_NE(after, nullptr) << name << "\n" << saved;
        EXPECT_TRUE(equal(before, after)) << name << "\n" << saved;
        EXPECT_EQ(before->is_nested, after->is_nested) << name;
        EXPECT_EQ(before->is_hash_autoid, after->is_hash_autoid) << name;
        // Whether a type is top level is asked of the tree object, not of the type code, so it
        // needs a lookup in both trees. B is the type that sets topLevel to false in the document.
        EXPECT_EQ(DDS_XMLTypeCode_is_top_level(DDS_XMLObject_lookup(first.root(), name)),
                  DDS_XMLTypeCode_is_top_level(DDS_XMLObject_lookup(second.root(), name)))
            << name;
    }
    EXPECT_EQ(second.save(), saved);
}

TEST(XmlParser, DocumentsLoadedTogetherResolveAcrossEachOther) {
    Parser parser;
    ASSERT_TRUE(
        parser.parse("<dds><types><module name=\"M\"><struct name=\"A\"><member name=\"x\" type=\"long\"/>"
                     "</struct></module></types></dds>"));
    // B needs M::A from the document parsed before, and Lib::C needs B from the types element of
    // this one. F uses K1 and G ahead of their definitions, so names cannot be resolved in a
    // single pass from top to bottom.
    ASSERT_TRUE(
        parser.parse("<dds><types><struct name=\"B\"><member name=\"a\" type=\"nonBasic\" "
                     "nonBasicTypeName=\"M::A\"/></struct></types>"
                     "<type_library name=\"Lib\"><struct name=\"C\"><member name=\"b\" type=\"nonBasic\" "
                     "nonBasicTypeName=\"B\"/></struct>"
                     "<struct name=\"F\"><member name=\"g\" type=\"long\" arrayDimensions=\"K1 + 1\"/>"
                     "<member name=\"h\" type=\"nonBasic\" nonBasicTypeName=\"G\"/></struct>"
                     "<enum name=\"K\"><enumerator name=\"K0\"/><enumerator name=\"K1\"/></enum>"
                     "<struct name=\"G\"/></type_library></dds>"));
    Types t;
    DDS_TypeCode *a = t.structure("M::A", {{"x", &DDS_g_tc_long}});
    EXPECT_TRUE(equal(parser.type("B"), t.structure("B", {{"a", a}})));
    // The expected name is plain "C": a type library qualifies the name used for lookup but is not
    // part of the type's own name. A module is, as the expected "M::A" above shows.
    EXPECT_TRUE(equal(parser.type("Lib::C"), t.structure("C", {{"b", parser.type("B")}})))
        << idl(parser.type("Lib::C"));
    // Forward references and enumerators inside a type library.
    EXPECT_TRUE(equal(parser.type("Lib::F"),
                      t.structure("F", {{"g", t.array(&DDS_g_tc_long, {2})}, {"h", t.structure("G", {})}})))
        << idl(parser.type("Lib::F"));

    // A module reopened in a later document is the same scope: its names
    // resolve without qualification, and a second definition is refused.
    ASSERT_TRUE(
        parser.parse("<dds><types><module name=\"M\"><struct name=\"E\"><member name=\"a\" "
                     "type=\"nonBasic\" nonBasicTypeName=\"A\"/></struct></module></types></dds>"));
    EXPECT_TRUE(equal(parser.type("M::E"), t.structure("M::E", {{"a", a}}))) << idl(parser.type("M::E"));
    {
        LogCapture log;
        EXPECT_FALSE(parser.parse("<dds><types><module name=\"M\">\n<struct name=\"A\"/></module></types></dds>"));
        EXPECT_TRUE(log.contains("Parse error at line 2: 'A' is already defined")) << log.all();
    }

    // A failing document adds nothing, and a name defined twice fails.
    const DDS_Long children = DDS_XMLObject_get_child_count(parser.root());
    LogCapture log;
    // D is valid and stands before the duplicate B, so it would remain if objects were added as
    // they are read. The child count taken beforehand and the lookup of D both have to show that
    // it was withdrawn.
    EXPECT_FALSE(parser.parse("<dds><types><struct name=\"D\"/></types>\n<types><struct name=\"B\"/></types></dds>"));
    EXPECT_TRUE(log.contains("Parse error at line 2: 'B' is already defined")) << log.all();
    EXPECT_EQ(DDS_XMLObject_get_child_count(parser.root()), children);
    EXPECT_EQ(parser.type("D"), nullptr);
}

TEST(XmlParser, ConfigurationVariablesAreSubstituted) {
    Parser parser;
    // LEN supplies a bound inside an attribute. EMPTY has no value element and stands for an empty
    // text, not for an undefined variable, so "s$(EMPTY)" becomes the member name "s" and "$(LEN)"
    // becomes the string length 12.
    ASSERT_TRUE(parser.parse(R"XML(<dds>
  <configuration_variables>
    <element><name>LEN</name><value>12</value></element>
    <element><name>EMPTY</name></element>
  </configuration_variables>
  <types><struct name="S"><member name="s$(EMPTY)" type="string" stringMaxLength="$(LEN)"/></struct></types>
</dds>)XML"));
    Types t;
    EXPECT_TRUE(equal(parser.type("S"), t.structure("S", {{"s", t.string(12)}}))) << idl(parser.type("S"));

    // Both documents go to the parser that has already loaded the one above. In each, the faulty
    // element sits after a line break, so the expected line number is 2. An undefined variable
    // fails the parse; the reference is neither left in the text nor replaced by nothing.
    const struct {
        const char *document;
        const char *message;
    } failures[] = {
        {"<dds>\n<configuration_variables><element><name></name></element></configuration_variables></dds>",
         "Parse error at line 2: name cannot be empty"},
        {"<dds>\n<types><struct name=\"$(NOT_DEFINED_ANYWHERE)\"/></types></dds>",
         "Parse error at line 2: configuration variable 'NOT_DEFINED_ANYWHERE' is not defined"},
    };
    for (const auto &row : failures) {
        LogCapture log;
        EXPECT_FALSE(parser.parse(row.document));
        EXPECT_TRUE(log.contains(row.message)) << log.all();
    }
}

TEST(XmlParser, ApplicationLibrariesParseBesideTypesAndQos) {
    Parser parser;
    LogCapture log;
    // The test registers no extension class for these tags, yet the document has to load. The
    // captured log is printed only if it does not.
    EXPECT_TRUE(
        parser.parse("<dds>\n<domain_library name=\"L\"><domain name=\"D\"/></domain_library>\n"
                     "<domain_participant_library name=\"P\"/>\n</dds>"))
        << log.all();
}

TEST(XmlParser, VersionHintAfterAFailedParse) {
    Parser parser;
    LogCapture log;
    // The matching version comes first because one log spans both parses: once the second document
    // has logged its hint, the check that no hint appeared could no longer be made.
    EXPECT_FALSE(parser.parse("<dds version=\"7.6.0\"><bogus/></dds>"));
    EXPECT_FALSE(log.contains("is different from the version"));
    EXPECT_FALSE(parser.parse("<dds version=\"7.5.0\"><bogus/></dds>"));
    EXPECT_TRUE(log.contains("('7.5.0') is different from the version of this library ('7.6.0')")) << log.all();
    // The version attribute is remembered even though the parse that read it failed, and it
    // replaces the one from the parse before.
    EXPECT_STREQ(DDS_XMLParser_get_last_xml_version(parser.get()), "7.5.0");
}

// Entries of a list are separated by semicolons and the members of a bracketed group by bars. A
// file that cannot be read does not fail the load, while a malformed URL or an inline document
// that does not parse does.
TEST(XmlParser, UrlListsGroupsAndInlineDocuments) {
    const std::string common = dataPath("common.xml");
    const std::string missing = dataPath("missing.xml");
    {
        Parser parser;
        LogCapture log;
        // A missing single file URL loads nothing but is told.
        ASSERT_TRUE(parser.parseUrls("file://" + missing + ";;[" + missing + "|" + common + "]"));
        EXPECT_TRUE(log.contains("URL 'file://" + missing + "' names no readable file")) << log.all();
        // The same unreadable path occurs twice in the list, once as an entry of its own and once
        // inside the group. The count of 1 shows that the group passes over it without a message
        // and goes on to common.xml. The empty entry between the two semicolons causes no message
        // of this kind either.
        EXPECT_EQ(log.count("names no readable file"), 1u);
        EXPECT_NE(parser.type("Common::Color"), nullptr);
    }
    {
        Parser parser;
        // The group's first member loads, and the second is still read: S comes from the inline
        // text and Common::Color from the file. A group is therefore not a choice that ends with
        // the first success.
        ASSERT_TRUE(parser.parseUrls("[str://\"<dds><types><struct name='S'/></types></dds>\"|" + common + "]"));
        EXPECT_NE(parser.type("S"), nullptr);
        EXPECT_NE(parser.type("Common::Color"), nullptr);
    }
    // The rows are a group without its closing bracket, an inline document without its closing
    // quote, and a well-formed URL whose document has an unknown element. Each row gets a fresh
    // parser, so no row depends on what the one before left behind.
    const struct {
        const char *list;
        const char *message;
    } failures[] = {
        {"[a.xml|b.xml", "malformed url"},
        {"str://\"<dds>", "Malformed xml url"},
        {"str://\"<dds><bogus/></dds>\"", "load profile"},
    };
    for (const auto &row : failures) {
        Parser parser;
        LogCapture log;
        EXPECT_FALSE(parser.parseUrls(row.list)) << row.list;
        EXPECT_TRUE(log.contains(row.message)) << log.all();
    }
}

TEST(XmlParser, IncludedFilesAreSavedAsTheirInclude) {
    Parser parser;
    // The file is parsed directly through the library call, so the returned tree belongs to this
    // test and has to go back through free_dom with the same parser.
    DDS_XMLObject *root =
        DDS_XMLParser_parse_from_file(parser.get(), nullptr, 0, dataPath("shapes.xml").c_str(), nullptr);
    ASSERT_NE(root, nullptr);
    OVXXMLSaveContext context;
    char buffer[8192];
    OVXXMLSaveContext_initialize(&context, buffer, sizeof(buffer));
    DDS_XMLObject_save(root, &context);
    const std::string text(buffer);
    EXPECT_NE(text.find("<include file=\"common.xml\"/>"), std::string::npos) << text;
    // The include element alone is not enough, since the writer could emit it and the included
    // content as well. Finding no module in the text shows that the content of common.xml was not
    // copied in, which would define its types twice on the next load.
    EXPECT_EQ(text.find("<module"), std::string::npos) << text;
    DDS_XMLParser_free_dom(parser.get(), root);
}

TEST(XmlObjectTree, NavigationLookupAndArguments) {
    Parser parser;
    ASSERT_TRUE(parser.parse(kTypesDocument));
    // The document spells the tag in lower case, so finding it as "TYPES" shows that tags are
    // matched without regard to case.
    DDS_XMLObject *types = DDS_XMLObject_get_first_child_with_tag(parser.root(), "TYPES");
    ASSERT_NE(types, nullptr);
    DDS_XMLObject *module = DDS_XMLObject_get_first_child(types);
    EXPECT_STREQ(DDS_XMLObject_get_tag_name(module), "module");
    DDS_XMLObject *color = DDS_XMLObject_lookup(module, "Color");
    ASSERT_NE(color, nullptr);
    EXPECT_STREQ(DDS_XMLObject_get_fully_qualified_name(color), "::OVXTypes::Common::Color");
    // A name starting with "::" is resolved from the root, so the lookup can start at an enum deep
    // in the module and still reach Shape. The second lookup uses the short name from the root and
    // must give the same object.
    EXPECT_EQ(DDS_XMLObject_lookup(color, "::OVXTypes::Shape"), DDS_XMLObject_lookup(parser.root(), "Shape"));
    EXPECT_EQ(DDS_XMLObject_get_root(color), parser.root());
    EXPECT_EQ(DDS_XMLObject_get_parent(color), module);
    EXPECT_NE(DDS_XMLObject_get_next_sibling_with_tag(DDS_XMLObject_get_first_child(module), "struct"), nullptr);
    // Shape is an ordinary struct and counts as top level. Choice is excluded by its nested
    // attribute, and Small because a typedef is not a top-level type.
    EXPECT_TRUE(DDS_XMLTypeCode_is_top_level(DDS_XMLObject_lookup(parser.root(), "Shape")));
    EXPECT_FALSE(DDS_XMLTypeCode_is_top_level(DDS_XMLObject_lookup(parser.root(), "Choice")));
    EXPECT_FALSE(DDS_XMLTypeCode_is_top_level(DDS_XMLObject_lookup(parser.root(), "Small")));

    // Matching accepts the short and the long spelling of a QoS tag in either argument position as
    // well as differences in case, but it still keeps writer and reader apart.
    EXPECT_TRUE(DDS_XMLObject_is_matching_tag("Writer_QOS", "datawriter_qos"));
    EXPECT_TRUE(DDS_XMLObject_is_matching_tag("participant_qos", "domain_participant_qos"));
    EXPECT_FALSE(DDS_XMLObject_is_matching_tag("writer_qos", "reader_qos"));

    LogCapture log;
    EXPECT_EQ(DDS_XMLObject_get_child_count(nullptr), 0);
    EXPECT_EQ(DDS_XMLObject_lookup(parser.root(), nullptr), nullptr);
    EXPECT_TRUE(log.contains("Bad parameter: name"));
    // Several callbacks are null here and the start callback is the one reported. The result is
    // null, so there is no class to delete.
    EXPECT_EQ(DDS_XMLExtensionClass_new("x", nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_TRUE(log.contains("Bad parameter: on_start_tag_fcn"));
    EXPECT_FALSE(DDS_XMLParser_register_extension_class(parser.get(), nullptr));
    const char *doc[] = {"<dds/>"};
    // A null DTD array with a count of 3 contradicts itself and is refused as a bad argument, even
    // though the document itself is well formed. A null array goes with a count of 0.
    EXPECT_EQ(DDS_XMLParser_parse_from_string(parser.get(), nullptr, 3, doc, 1, nullptr), nullptr);
    EXPECT_TRUE(log.contains("Bad parameter: dtd_str"));
}

// An application's own class, registered for a tag of its own, builds its
// objects and receives the texts of its children.
TEST(XmlParser, ApplicationExtensionClassAndOwnDtd) {
    // The callbacks are passed as plain function pointers, so the lambdas cannot capture anything
    // and the results need static storage. Clearing it first keeps a repeated run in the same
    // process from seeing old entries.
    static std::vector<std::string> seen;
    seen.clear();
    auto create = [](const DDS_XMLExtensionClass *cls, DDS_XMLObject *parent, const char **attr,
                     OVXXMLContext *) -> DDS_XMLObject * {
        // The application allocates the object itself, so the block must be large enough for a
        // DDS_XMLObject. It starts zeroed and is then initialized with its class and parent. The
        // destroy callback undoes this in reverse order: finalize first, then free.
        auto *object = static_cast<DDS_XMLObject *>(std::calloc(1, 512));
        DDS_XMLObject_initialize(object, cls, parent, DDS_XMLHelper_get_attribute_value(attr, "name"), nullptr);
        return object;
    };
    auto destroy = [](DDS_XMLObject *object) {
        DDS_XMLObject_finalize(object);
        std::free(object);
    };
    auto end = [](DDS_XMLObject *, const char *tag, const char *text, OVXXMLContext *ctx) {
        seen.push_back(std::string(tag) + "=" + text + "@" +
                       std::to_string(DDS_XMLContext_get_current_line_number(ctx)));
    };
    auto start = [](DDS_XMLObject *, const char *, const char **, OVXXMLContext *) {};
    Parser parser;
    DDS_XMLExtensionClass *cls = DDS_XMLExtensionClass_new("note", nullptr, 0, 1, start, end, create, destroy, nullptr);
    ASSERT_TRUE(DDS_XMLParser_register_extension_class(parser.get(), cls));
    // Both the DTD and the document are given as arrays of pieces that are read as one text. The
    // document is cut just before its closing tag, so neither piece is well formed alone.
    const char *dtd[] = {"<!ELEMENT note (line)*><!ATTLIST note name CDATA #IMPLIED>", "<!ELEMENT line (#PCDATA)>"};
    const char *doc[] = {"<note name='n'>\n<line>  a b  </line>\n", "</note>"};
    DDS_XMLObject *root = DDS_XMLParser_parse_from_string(parser.get(), dtd, 2, doc, 2, nullptr);
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(DDS_XMLObject_get_name(root), "n");
    ASSERT_EQ(seen.size(), 2u);
    // The blanks around the text are trimmed and the one inside is kept. Lines are counted within
    // the document, so the DTD passed beside it does not shift the 2.
    EXPECT_EQ(seen[0], "line=a b@2");
    EXPECT_EQ(seen[1], "note=@1");
    // The objects were initialized with this class, so the tree goes first and the class last.
    // Unregistering hands the same pointer back, and deleting it remains the caller's job.
    DDS_XMLParser_free_dom(parser.get(), root);
    EXPECT_EQ(DDS_XMLParser_unregister_extension_class(parser.get(), "note"), cls);
    DDS_XMLExtensionClass_delete(cls);
}

TEST(XmlParser, ExternalEntitiesAreNotLoaded) {
    const std::string secret = dataPath("common.xml");
    Parser parser;
    LogCapture log;
    const std::string doc = "<!DOCTYPE dds [<!ENTITY x SYSTEM \"file://" + secret +
                            "\">]>\n<dds><types><struct name=\"S\"><member name=\"m\" type=\"long\"/></struct>"
                            "</types>&x;</dds>";
    // The result is ignored on purpose: refusing the document and loading it without the entity
    // are both acceptable here. What matters is that no type from the referenced file turns up.
    parser.parse(doc);
    EXPECT_EQ(parser.type("Common::Color"), nullptr);
}

TEST(XmlHelpers, TextToValues) {
    // The helpers are called without a running parse, so the context is set up by hand: zeroed,
    // with its parse pointer leading back to itself and a line number that the messages must
    // quote. A failure sets error and nothing clears it, so the test resets it after each expected
    // failure.
    OVXXMLContext context{};
    context.parse = &context;
    context.line = 9;
    for (const char *yes : {"YES", "True", "1", "dds_boolean_true"}) {
        DDS_Boolean value = DDS_BOOLEAN_FALSE;
        DDS_XMLHelper_str_to_boolean(&value, yes, &context);
        EXPECT_TRUE(value) << yes;
    }
    EXPECT_EQ(context.error, 0);
    {
        LogCapture log;
        DDS_Boolean value = DDS_BOOLEAN_FALSE;
        // Only the leading blank differs from the accepted "1", so this shows that the helper does
        // not trim its input.
        DDS_XMLHelper_str_to_boolean(&value, " 1", &context);
        EXPECT_EQ(context.error, 1);
        EXPECT_TRUE(log.contains("Parse error at line 9: boolean expected"));
        context.error = 0;
    }
    // Symbolic names, hexadecimal with either case of the prefix, and both sides of the 32-bit
    // range are covered. 2147483648 is one above the largest value and must fail, not wrap around
    // to a negative number. In the failing rows the 0 is a filler that is not compared.
    const struct {
        const char *text;
        DDS_Long value;
        bool ok;
    } ints[] = {{"length_unlimited", -1, true},
                {"0x1F", 31, true},
                {"0X1F", 31, true},
                {"THREAD_PRIORITY_LOW", -9999999, true},
                {"-2147483648", INT32_MIN, true},
                {"2147483648", 0, false},
                {"abc", 0, false},
                {"DEFAULT", 0, false}};
    for (const auto &row : ints) {
        LogCapture log;
        DDS_Long value = 0;
        DDS_XMLHelper_str_to_int(&value, row.text, &context);
        EXPECT_EQ(context.error == 0, row.ok) << row.text;
        if (row.ok) {
            EXPECT_EQ(value, row.value) << row.text;
        } else {
            EXPECT_TRUE(log.contains("Line 9: No valid digit found")) << row.text;
        }
        context.error = 0;
    }
    DDS_UnsignedLong u = 0;
    // The unsigned helper knows the word DEFAULT and gives 10 for it, while the signed one refuses
    // the same word in the table above. The two are therefore not interchangeable.
    DDS_XMLHelper_str_to_unsigned_int(&u, "DEFAULT", &context);
    EXPECT_EQ(u, 10u);
    DDS_Long bounded = 0;
    {
        LogCapture log;
        // The symbolic name is translated before the range is checked: LENGTH_UNLIMITED becomes
        // -1, which lies outside 1 to 10 and is refused.
        DDS_XMLHelper_str_to_int_with_interval(&bounded, "LENGTH_UNLIMITED", 1, 10, &context);
        EXPECT_TRUE(log.contains("integer in the interval [1,10] expected"));
        context.error = 0;
    }
    DDS_Double d = 0;
    DDS_XMLHelper_str_to_double(&d, "2.5e3", &context);
    EXPECT_EQ(d, 2500.0);
    EXPECT_EQ(context.error, 0);
    DDS_Long mask = 0;
    // Blanks around the bar are allowed. The two flags have the values 2 for STDIO and 1 for
    // FLOATING_POINT, which together give 3.
    EXPECT_TRUE(DDS_XMLHelper_str_to_thread_settings_kind_mask(&mask, "kind", "STDIO | FLOATING_POINT", &context));
    EXPECT_EQ(mask, 3);
    {
        LogCapture log;
        EXPECT_FALSE(DDS_XMLHelper_str_to_thread_settings_kind_mask(&mask, "kind", "STDIO||STDIO", &context));
        EXPECT_TRUE(log.contains("is malformed"));
        context.error = 0;
        EXPECT_FALSE(DDS_XMLHelper_str_to_thread_settings_kind_mask(&mask, "kind", "STDIO|NOPE", &context));
        EXPECT_TRUE(log.contains("'NOPE' is not a valid mask"));
        // The mask is written even though the call failed: STDIO was taken before NOPE was
        // refused, so the earlier 3 is now 2. A caller has to look at the return value before
        // using the mask.
        EXPECT_EQ(mask, 2);
    }
}

}  // namespace

namespace {

// A parser and a class in storage the application holds: initialized
// with the seven default QoS values, used, and finalized without a trace.
TEST(XmlParser, ParserAndClassInTheCallersStorage) {
    auto create = [](const DDS_XMLExtensionClass *cls, DDS_XMLObject *parent, const char **attr,
                     OVXXMLContext *) -> DDS_XMLObject * {
        auto *object = static_cast<DDS_XMLObject *>(std::calloc(1, 512));
        DDS_XMLObject_initialize(object, cls, parent, DDS_XMLHelper_get_attribute_value(attr, "name"), nullptr);
        return object;
    };
    auto destroy = [](DDS_XMLObject *object) {
        DDS_XMLObject_finalize(object);
        std::free(object);
    };
    auto end = [](DDS_XMLObject *, const char *, const char *, OVXXMLContext *) {};
    auto start = [](DDS_XMLObject *, const char *, const char **, OVXXMLContext *) {};

    // What the library builds once on first use comes first.
    {
        Parser warmUp;
        ASSERT_TRUE(warmUp.parse("<dds><types><struct name='S'><member name='a' type='long'/></struct></types></dds>"));
    }
    // The count is taken after the warm-up, so blocks that the library allocates once and keeps
    // belong to the baseline and do not look like a leak at the end.
    const std::size_t before = OVXOsapiHeap_getLiveBlockCount();
    {
        DDS_XMLParser parser;
        // The storage is filled with a non-zero pattern so that initialize cannot profit from
        // memory that happens to be zero. It must set the fields itself and must not take the
        // pattern for an already initialized parser.
        std::memset(&parser, 0x5A, sizeof(parser));
        ASSERT_TRUE(DDS_XMLParser_initialize(&parser));
        DDS_XMLExtensionClass *const types = parser.type_classes[0];
        ASSERT_NE(types, nullptr);
        EXPECT_STREQ(types->tag, "types");
        // A second initialize leaves it as it is.
        EXPECT_TRUE(DDS_XMLParser_initialize(&parser));
        // An unchanged pointer shows that the second call did not build the classes again, which
        // would have leaked the first set.
        EXPECT_EQ(parser.type_classes[0], types);
        // The array has one entry more than the number of built-in classes, and that last entry is
        // a null terminator.
        EXPECT_EQ(parser.type_classes[DDS_XML_TYPE_CLASS_COUNT], nullptr);
        EXPECT_EQ(parser.ignore_default_profiles, 0);

        EXPECT_TRUE(parser.default_topic_qos_initialized);
        EXPECT_TRUE(parser.default_datareader_qos_initialized);
        // The defaults hold the one representation AUTO.
        EXPECT_EQ(parser.default_topic_qos.representation.value.length, 1);
        EXPECT_EQ(parser.default_datawriter_qos.representation.value.length, 1);
        EXPECT_EQ(parser.default_datareader_qos.representation.value.length, 1);
        EXPECT_TRUE(DDS_DomainParticipantFactoryQos_equals(&parser.default_factory_qos,
                                                           &DDS_DOMAINPARTICIPANTFACTORY_QOS_DEFAULT));
        EXPECT_GT(parser.default_participant_qos.property.value.length, 0);

        DDS_XMLExtensionClass note;
        LogCapture log;
        EXPECT_FALSE(
            DDS_XMLExtensionClass_initialize(&note, "note", nullptr, 0, 1, start, end, create, nullptr, nullptr));
        EXPECT_TRUE(log.contains("Bad parameter: delete_object_fcn")) << log.all();
        EXPECT_FALSE(
            DDS_XMLExtensionClass_initialize(nullptr, "note", nullptr, 0, 1, start, end, create, destroy, nullptr));
        EXPECT_TRUE(log.contains("Bad parameter: self")) << log.all();
        // The user data can be any pointer; the parser's address merely serves as a recognizable
        // value to read back.
        ASSERT_TRUE(
            DDS_XMLExtensionClass_initialize(&note, "note", &parser, 0, 1, start, end, create, destroy, nullptr));
        EXPECT_STREQ(DDS_XMLExtensionClass_get_tag_name(&note), "note");
        EXPECT_EQ(DDS_XMLExtensionClass_get_user_data(&note), &parser);
        ASSERT_TRUE(DDS_XMLParser_register_extension_class(&parser, &note));
        const char *dtd[] = {"<!ELEMENT note EMPTY><!ATTLIST note name CDATA #IMPLIED>"};
        const char *doc[] = {"<note name='n'/>"};
        DDS_XMLObject *root = DDS_XMLParser_parse_from_string(&parser, dtd, 1, doc, 1, nullptr);
        ASSERT_NE(root, nullptr);
        EXPECT_STREQ(DDS_XMLObject_get_name(root), "n");
        DDS_XMLParser_free_dom(&parser, root);
        // The same parser now reads an ordinary document with no DTD given, which shows that the
        // DTD passed for the note document applied to that call alone.
        const char *types_doc[] = {
            "<dds><types><struct name='S'><member name='a' type='long'/></struct></types></dds>"};
        root = DDS_XMLParser_parse_from_string(&parser, nullptr, 0, types_doc, 1, nullptr);
        ASSERT_NE(root, nullptr);
        DDS_XMLParser_free_dom(&parser, root);
        // The class lives on the stack, so it is unregistered before it is finalized and before
        // the parser goes. Finalize releases what the class holds but not its storage, unlike the
        // delete call used for a class made with new.
        EXPECT_EQ(DDS_XMLParser_unregister_extension_class(&parser, "note"), &note);
        DDS_XMLExtensionClass_finalize(&note);

        DDS_XMLParser_finalize(&parser);
        EXPECT_FALSE(parser.default_topic_qos_initialized);
        // A finalized parser is left alone.
        DDS_XMLParser_finalize(&parser);
    }
    EXPECT_EQ(OVXOsapiHeap_getLiveBlockCount(), before);
}

// Files are told apart by their content; the first 32 records come from
// the pool and clearing frees only the ones allocated beyond it.
TEST(XmlFileInfoList, PoolThenAllocatedRecords) {
    // The process id in the name keeps test processes running at the same time out of each other's
    // directory.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("dds_c_xml_files_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::vector<std::string> names;
    // The count is the 32 records of the pool plus one that has to be allocated. The number in
    // each comment makes the contents differ. The stream is a temporary, so the file is written
    // and closed at the end of the statement, before the list reads it.
    for (int i = 0; i < 33; ++i) {
        names.push_back((dir / ("f" + std::to_string(i) + ".xml")).string());
        std::ofstream(names.back()) << "<types><!-- " << i << " --></types>\n";
    }
    const std::string copy = (dir / "copy.xml").string();
    std::ofstream(copy) << "<types><!-- 0 --></types>\n";

    DDS_XMLFileInfoList *list = DDS_XMLFileInfoList_new();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->initialized, DDS_XML_FILE_INFO_LIST_INITIALIZED);
    // The flag starts as true so that the false expected after the first call proves that the call
    // wrote it.
    bool listed = true;
    DDS_XMLFileInfo *first = DDS_XMLFileInfoList_assertFile(list, &listed, names[0].c_str());
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(listed);
    EXPECT_EQ(DDS_XMLFileInfoList_assertFile(list, &listed, names[0].c_str()), first);
    EXPECT_TRUE(listed);
    // Another name with the same content is the same file.
    EXPECT_EQ(DDS_XMLFileInfoList_assertFile(list, &listed, copy.c_str()), first);
    EXPECT_TRUE(listed);

    // The baseline is taken once the list and its first record exist. The loop starts at 1 because
    // f0 already holds a record, so 31 more files fill the pool exactly and the number of live
    // blocks must not move.
    const std::size_t blocks = OVXOsapiHeap_getLiveBlockCount();
    for (int i = 1; i < 32; ++i) {
        ASSERT_NE(DDS_XMLFileInfoList_assertFile(list, &listed, names[i].c_str()), nullptr);
        EXPECT_FALSE(listed);
    }
    EXPECT_EQ(OVXOsapiHeap_getLiveBlockCount(), blocks);
    EXPECT_EQ(list->poolInUse, 32);
    DDS_XMLFileInfo *extra = DDS_XMLFileInfoList_assertFile(list, &listed, names[32].c_str());
    ASSERT_NE(extra, nullptr);
    EXPECT_FALSE(extra->fromPool);
    // 33 and not 34: the copy of f0 was recognized by its content and added no record.
    EXPECT_EQ(list->count, 33);
    EXPECT_EQ(list->tail, extra);
    EXPECT_EQ(OVXOsapiHeap_getLiveBlockCount(), blocks + 1);

    DDS_XMLFileInfoList_clear(list);
    EXPECT_EQ(list->count, 0);
    EXPECT_EQ(list->poolInUse, 0);
    EXPECT_EQ(list->head, nullptr);
    EXPECT_EQ(OVXOsapiHeap_getLiveBlockCount(), blocks);
    // After clearing, a file takes the first pool record again.
    EXPECT_EQ(DDS_XMLFileInfoList_assertFile(list, &listed, names[5].c_str()), &list->pool[0]);
    // This file was listed before the clear, so false shows that clearing forgets the contents as
    // well as freeing the records.
    EXPECT_FALSE(listed);

    LogCapture log;
    // A file that cannot be read gives null, so callers must check the result before using the
    // record.
    EXPECT_EQ(DDS_XMLFileInfoList_assertFile(list, &listed, (dir / "missing.xml").string().c_str()), nullptr);
    DDS_XMLFileInfoList_delete(list);
    std::filesystem::remove_all(dir);
}

// An empty sequence means that no DTD was supplied, and the document is accepted as usual. Once
// the sequence has an element, its text governs the parse.
TEST(XmlParser, DtdFromAStringSequence) {
    Parser parser;
    const char *doc[] = {"<dds><types><struct name=\"S\"/></types></dds>"};
    DDS_StringSeq dtd = DDS_SEQUENCE_INITIALIZER;
    DDS_XMLObject *root = DDS_XMLParser_parseFromStringProfileDtdAndString(parser.get(), &dtd, doc, 1, nullptr);
    ASSERT_NE(root, nullptr);
    DDS_XMLParser_free_dom(parser.get(), root);

    // The sequence owns its strings, so the element is set to a duplicate and not to the literal.
    // The finalize call at the end then releases it.
    ASSERT_TRUE(DDS_StringSeq_ensure_length(&dtd, 1, 1));
    *DDS_StringSeq_get_reference(&dtd, 0) = DDS_String_dup("<!ELEMENT dds EMPTY>");
    LogCapture log;
    // The document is the one accepted above. It now fails because the supplied DTD declares dds
    // to be empty, which shows that the sequence's text is really used.
    EXPECT_EQ(DDS_XMLParser_parseFromStringProfileDtdAndString(parser.get(), &dtd, doc, 1, nullptr), nullptr);
    EXPECT_TRUE(log.contains("Parse error at line 1")) << log.all();
    DDS_StringSeq_finalize(&dtd);
}

}  // namespace
