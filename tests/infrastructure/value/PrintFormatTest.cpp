/*
 * Tests the print formats for plain text, XML and JSON, each a table of function slots, strings
 * and indent settings filled in according to its kind. Whole samples are checked by building a
 * tree of Node values, which Printer walks while calling the slots of a format; Output holds the
 * save context and the buffer that receive the text. Other tests call single slots directly for
 * escaping, indentation and null names. The last ones cover how tables are filled, validated,
 * allocated and derived from a property. A format has to be initialized, directly or from a
 * property, before its slots can be called.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/osapi/Heap.h"
#include "dds_c/dds_c_print_format.h"
#include "dds_c/dds_c_xml_helper.h"
#include "support/LogCapture.h"

namespace {

// Collects what the operations write.
class Output {
public:
    // The context writes into the buffer of this same object, so an Output is used where it was
    // created and is not copied or moved.
    Output() { OVXXMLSaveContext_initialize(&context_, buffer_, sizeof(buffer_)); }
    ~Output() { OVXXMLSaveContext_finalize(&context_); }
    OVXXMLSaveContext *ctx() { return &context_; }
    // The length comes from the context and not from a terminator. The returned string is a copy
    // and outlives this object.
    std::string text() const { return std::string(buffer_, context_.length); }

private:
    char buffer_[8192] = {};
    OVXXMLSaveContext context_{};
};

// Goes through the property, which gives an indent of 1 and a top level, whereas
// DDS_PrintFormat_initialize alone gives the default kind an indent of 3 and no top level. EXPECT
// is used because ASSERT cannot appear in a function that returns a value.
DDS_PrintFormat formatFromProperty(DDS_PrintFormatKind kind, bool pretty = true) {
    DDS_PrintFormatProperty property = DDS_PRINT_FORMAT_PROPERTY_DEFAULT;
    property.kind = kind;
    property.pretty_print = pretty ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    DDS_PrintFormat format;
    EXPECT_EQ(DDS_PrintFormatProperty_to_print_format(&property, &format), DDS_RETCODE_OK);
    return format;
}

// A tiny sample model and a printer that drives a format in the pattern the
// sample printers follow, so the operations can be checked on whole samples.
struct Node {
    // The kind decides which fields count: value for Int, text for Str, children for Struct and
    // Seq, and the first child plus the discriminator fields for Union. Unset needs only its name.
    enum Kind { Int, Str, Struct, Seq, Unset, Union } kind;
    const char *name;
    // The builders below initialize by position, so moving a field from here on means changing
    // them too.
    long value = 0;
    const char *text = nullptr;
    std::vector<Node> children = {};
    long discriminator = 0;
    // Matters only when the format writes discriminators as needed; the always and never modes
    // ignore it.
    bool discriminatorNeeded = false;
};

// Elements of a sequence may be built with a null name, because items() passes the index to the
// slots and does not look at the name.
Node integer(const char *name, long v) { return Node{Node::Int, name, v}; }
Node string(const char *name, const char *s) { return Node{Node::Str, name, 0, s}; }
Node structure(const char *name, std::vector<Node> members) { return Node{Node::Struct, name, 0, nullptr, members}; }
Node sequence(const char *name, std::vector<Node> items) { return Node{Node::Seq, name, 0, nullptr, items}; }
Node unset(const char *name) { return Node{Node::Unset, name}; }
// The selected member becomes the sole child, which is where Printer expects it.
Node unionOf(const char *name, long d, bool needed, Node selected) {
    return Node{Node::Union, name, 0, nullptr, {selected}, d, needed};
}

class Printer {
public:
    // Keeps pointers to both arguments, so the format and the context must outlive the printer.
    Printer(const DDS_PrintFormat &f, OVXXMLSaveContext *c) : f_(&f), c_(c) {}

    // The wrapper around the sample uses the top-level indent and the members use the normal one.
    // With the property defaults these are 0 and 1.
    void sample(const char *typeName, const std::vector<Node> &members) {
        if (f_->includeTopLevel) {
            f_->printTopLevelBeginning(f_, c_, typeName, f_->topLevelIndent);
        }
        // The parameter hides the method of the same name, hence the explicit this.
        this->members(members, f_->indent);
        if (f_->includeTopLevel) {
            f_->printTopLevelEnding(f_, c_, typeName, f_->topLevelIndent);
        }
    }

    // Separators go between members that are set and not after each one, so the last is never
    // followed by one.
    void members(const std::vector<Node> &list, DDS_Long level) {
        bool first = true;
        for (const Node &m : list) {
            // An unset member takes no separator and leaves first untouched. In JSON it writes
            // nothing, so a separator here would leave a stray comma before the closing brace, and
            // an unset first member must not cause a leading one. The default format writes "opt:
            // NULL" through the same three calls.
            if (m.kind == Node::Unset) {
                f_->printUnsetOptionalMemberBeginning(f_, c_, m.name, level);
                OVXXMLSaveContext_freeform(c_, "%s", f_->nullRepresentation);
                f_->printUnsetOptionalMemberEnding(f_, c_, m.name, level);
                continue;
            }
            if (!first) {
                OVXXMLSaveContext_freeform(c_, "%s", f_->elementSeparator);
            }
            first = false;
            member(m, level);
        }
    }

    // Writes one named member without any separator; that is left to the caller. Nested content
    // goes one level deeper, while beginning and ending share the level of the member itself.
    void member(const Node &m, DDS_Long level) {
        switch (m.kind) {
            case Node::Int:
            case Node::Str:
                f_->printPrimitiveTypeBeginning(f_, c_, m.name, level);
                value(m);
                f_->printPrimitiveTypeEnding(f_, c_, m.name, level);
                break;
            case Node::Struct:
                f_->printComplexTypeBeginning(f_, c_, m.name, level);
                members(m.children, level + 1);
                f_->printComplexTypeEnding(f_, c_, m.name, level);
                break;
            case Node::Seq:
                f_->printArrayBeginning(f_, c_, m.name, level);
                items(m.children, level + 1);
                f_->printArrayEnding(f_, c_, m.name, level);
                break;
            case Node::Union: {
                f_->printComplexTypeBeginning(f_, c_, m.name, level);
                // The mode comes from the format and the need from the value. In JSON, which
                // writes it when needed, the union built with false shows only its member and the
                // one built with true gets "$discriminator" first.
                const bool withDiscriminator =
                    f_->unionDiscriminatorMode == DDS_PRINT_DISCRIMINATOR_ALWAYS ||
                    (f_->unionDiscriminatorMode == DDS_PRINT_DISCRIMINATOR_WHEN_NEEDED && m.discriminatorNeeded);
                if (withDiscriminator) {
                    f_->printUnionDiscriminatorBeginning(f_, c_, level + 1);
                    OVXXMLSaveContext_freeform(c_, "%ld", m.discriminator);
                    f_->printUnionDiscriminatorEnding(f_, c_, level + 1);
                    // The selected member is written by member(), which adds no separator, so the
                    // one after the discriminator is written here.
                    OVXXMLSaveContext_freeform(c_, "%s", f_->elementSeparator);
                }
                member(m.children[0], level + 1);
                f_->printComplexTypeEnding(f_, c_, m.name, level);
                break;
            }
            // Unset members are handled in members() before this point. One that arrives here,
            // such as the selected member of a union, prints nothing.
            case Node::Unset:
                break;
        }
    }

    // Elements must be Int, Str or Seq, as whatever is not a sequence is handed to value(). Slots
    // receive the zero-based index, which the default format shows as [0], [1] and XML replaces by
    // an item element.
    void items(const std::vector<Node> &list, DDS_Long level) {
        for (DDS_UnsignedLong i = 0; i < list.size(); ++i) {
            if (i > 0) {
                OVXXMLSaveContext_freeform(c_, "%s", f_->elementSeparator);
            }
            const Node &item = list[i];
            // A nested sequence uses the array item slots and recurses one level deeper, so its
            // elements are numbered from 0 again.
            if (item.kind == Node::Seq) {
                f_->printArrayItemBeginning(f_, c_, i, level);
                items(item.children, level + 1);
                f_->printArrayItemEnding(f_, c_, i, level);
            } else {
                f_->printPrimitiveItemBeginning(f_, c_, i, level);
                value(item);
                f_->printPrimitiveItemEnding(f_, c_, i, level);
            }
        }
    }

    // Anything but Int is treated as a string and needs a text. The delimiters come from the
    // format: quotes in JSON and the default format, none in XML.
    void value(const Node &v) {
        if (v.kind == Node::Int) {
            OVXXMLSaveContext_freeform(c_, "%ld", v.value);
            return;
        }
        OVXXMLSaveContext_freeform(c_, "%s", f_->stringOpeningDelimiter);
        f_->printEscapedString(f_, c_, v.text);
        OVXXMLSaveContext_freeform(c_, "%s", f_->stringClosingDelimiter);
    }

private:
    const DDS_PrintFormat *f_;
    OVXXMLSaveContext *c_;
};

// Covers a number, a string with a quote in it, a nested struct and a sequence. The unset member
// stands last, where a wrongly written separator would show in the JSON text.
std::vector<Node> shape() {
    return {integer("id", 7), string("label", "a\"b"), structure("pos", {integer("x", 1)}),
            sequence("values", {integer(nullptr, 1), integer(nullptr, 2)}), unset("opt")};
}

std::string printShape(DDS_PrintFormatKind kind, bool pretty = true) {
    DDS_PrintFormat format = formatFromProperty(kind, pretty);
    Output out;
    Printer(format, out.ctx()).sample("Shape", shape());
    return out.text();
}

// Skips the top-level wrapper but still starts at the indent of the format, so the expected texts
// begin one level in.
std::string printMembers(DDS_PrintFormatKind kind, const std::vector<Node> &members) {
    DDS_PrintFormat format = formatFromProperty(kind);
    Output out;
    Printer(format, out.ctx()).members(members, format.indent);
    return out.text();
}

TEST(PrintFormat, WorkedExampleByteForByte) {
    // The default format leaves the inner quote of the label unescaped and writes no type name,
    // even though the property asks for a top level.
    EXPECT_EQ(printShape(DDS_DEFAULT_PRINT_FORMAT),
              "   id: 7\n"
              "   label: \"a\"b\"\n"
              "   pos: \n"
              "      x: 1\n"
              "   values: \n"
              "      [0]: 1\n"
              "      [1]: 2\n"
              "   opt: NULL\n");
    EXPECT_EQ(printShape(DDS_XML_PRINT_FORMAT),
              "<Shape>\n"
              "   <id>7</id>\n"
              "   <label>a&quot;b</label>\n"
              "   <pos>\n"
              "      <x>1</x>\n"
              "   </pos>\n"
              "   <values>\n"
              "      <item>1</item>\n"
              "      <item>2</item>\n"
              "   </values>\n"
              "</Shape>\n");
    // JSON puts the line break before each member and not after it, so a comma follows the
    // previous value directly. Simple array elements stay on one line.
    EXPECT_EQ(printShape(DDS_JSON_PRINT_FORMAT),
              "{\n"
              "   \"id\":7,\n"
              "   \"label\":\"a\\\"b\",\n"
              "   \"pos\":{\n"
              "      \"x\":1\n"
              "   },\n"
              "   \"values\":[1,2]\n"
              "}\n");
    // Without pretty printing the tokens are the same and only the line breaks and indentation are
    // gone.
    EXPECT_EQ(printShape(DDS_JSON_PRINT_FORMAT, false),
              "{\"id\":7,\"label\":\"a\\\"b\",\"pos\":{\"x\":1},\"values\":[1,2]}");
}

TEST(PrintFormat, NestedArraysAndUnionsInJson) {
    const Node matrix = sequence("m", {sequence(nullptr, {integer(nullptr, 1), integer(nullptr, 2)}),
                                       sequence(nullptr, {integer(nullptr, 3), integer(nullptr, 4)})});
    // The inner brackets stand on lines of their own at level 2, six spaces in, while the numbers
    // between them stay unindented. The comma between the rows comes from items() and follows the
    // first inner bracket.
    EXPECT_EQ(printMembers(DDS_JSON_PRINT_FORMAT, {matrix}),
              "\n   \"m\":[\n      [\n1,2\n      ],\n      [\n3,4\n      ]]");

    const Node bSelected = unionOf("u", 2, false, integer("b", 5));
    const Node cSelected = unionOf("u", 3, true, integer("c", 5));
    EXPECT_EQ(printMembers(DDS_JSON_PRINT_FORMAT, {bSelected}), "\n   \"u\":{\n      \"b\":5\n   }");
    EXPECT_EQ(printMembers(DDS_JSON_PRINT_FORMAT, {cSelected}),
              "\n   \"u\":{\n      \"$discriminator\":3,\n      \"c\":5\n   }");
    // XML never writes the discriminator, even when it is needed; the default format writes it as
    // _d.
    EXPECT_EQ(printMembers(DDS_XML_PRINT_FORMAT, {cSelected}), "   <u>\n      <c>5</c>\n   </u>\n");
    EXPECT_EQ(printMembers(DDS_DEFAULT_PRINT_FORMAT, {cSelected}), "   u: \n      _d: 3\n      c: 5\n");
}

using CharFn = void (*)(const DDS_PrintFormat *, OVXXMLSaveContext *, char);
using StringFn = void (*)(const DDS_PrintFormat *, OVXXMLSaveContext *, const char *);
using WCharFn = void (*)(const DDS_PrintFormat *, OVXXMLSaveContext *, DDS_UnsignedLong);

TEST(PrintFormat, EscapedCharacters) {
    struct Case {
        DDS_PrintFormatKind kind;
        // Unsigned so that values from 0x80 up can be listed as they are. The call casts to char,
        // which may be signed, so the slot has to cope with negative arguments.
        unsigned char byte;
        const char *expected;
    };
    // Bytes from 0x80 up are not simply widened: 0x80 gives U+20AC, while 0x81 and 0xFF keep their
    // own number. Control bytes without a short escape get four hexadecimal digits, as 0x0B does.
    const Case cases[] = {
        {DDS_DEFAULT_PRINT_FORMAT, 0x08, "\\b"},     {DDS_DEFAULT_PRINT_FORMAT, 0x09, "\\t"},
        {DDS_DEFAULT_PRINT_FORMAT, 0x0A, "\\n"},     {DDS_DEFAULT_PRINT_FORMAT, 0x0C, "\\f"},
        {DDS_DEFAULT_PRINT_FORMAT, 0x0D, "\\r"},     {DDS_DEFAULT_PRINT_FORMAT, '"', "\\\""},
        {DDS_DEFAULT_PRINT_FORMAT, '\\', "\\\\"},    {DDS_DEFAULT_PRINT_FORMAT, '<', "<"},
        {DDS_DEFAULT_PRINT_FORMAT, '&', "&"},        {DDS_DEFAULT_PRINT_FORMAT, 0x7F, "\x7F"},
        {DDS_DEFAULT_PRINT_FORMAT, 0x0B, "\\u000B"}, {DDS_DEFAULT_PRINT_FORMAT, 0x00, "\\u0000"},
        {DDS_DEFAULT_PRINT_FORMAT, 0x80, "\\u20AC"}, {DDS_DEFAULT_PRINT_FORMAT, 0x81, "\\u0081"},
        {DDS_DEFAULT_PRINT_FORMAT, 0xFF, "\\u00FF"}, {DDS_JSON_PRINT_FORMAT, 0x80, "\\u20AC"},
        {DDS_JSON_PRINT_FORMAT, '"', "\\\""},        {DDS_XML_PRINT_FORMAT, '"', "&quot;"},
        {DDS_XML_PRINT_FORMAT, '&', "&amp;"},        {DDS_XML_PRINT_FORMAT, '\'', "&apos;"},
        {DDS_XML_PRINT_FORMAT, '<', "&lt;"},         {DDS_XML_PRINT_FORMAT, '>', "&gt;"},
        {DDS_XML_PRINT_FORMAT, '\\', "\\"},          {DDS_XML_PRINT_FORMAT, 0x0A, "&#x000A;"},
        {DDS_XML_PRINT_FORMAT, 0x80, "&#x20AC;"},    {DDS_XML_PRINT_FORMAT, 'z', "z"},
    };
    for (const Case &c : cases) {
        DDS_PrintFormat format;
        ASSERT_EQ(DDS_PrintFormat_initialize(&format, c.kind), DDS_RETCODE_OK);
        Output out;
        format.printEscapedChar(&format, out.ctx(), static_cast<char>(c.byte));
        EXPECT_EQ(out.text(), c.expected) << "kind " << c.kind << " byte " << static_cast<int>(c.byte);
    }
}

TEST(PrintFormat, EscapedStringsAndWideCharacters) {
    struct Case {
        DDS_PrintFormatKind kind;
        const char *input;
        const char *expected;
    };
    // JSON and XML decode the input as UTF-8: C3 A9 gives U+00E9, and each byte that fits no valid
    // sequence gives one U+FFFD. F0 9F 98 80 is U+1F600, which XML writes as one reference and
    // JSON as a pair: 0xF600 remains after taking off 0x10000, giving 0xD800 + 0x3D and 0xDC00 +
    // 0x200. The default format passes strings through unchanged. One literal is split because the
    // letter a would otherwise be read as part of the hexadecimal escape.
    const Case strings[] = {
        {DDS_JSON_PRINT_FORMAT, "\xC3\xA9", "\\u00E9"},
        {DDS_JSON_PRINT_FORMAT, "\xF0\x9F\x98\x80", "\\uD83D\\uDE00"},
        {DDS_JSON_PRINT_FORMAT,
         "\xFF"
         "a",
         "\\uFFFDa"},
        {DDS_JSON_PRINT_FORMAT, "\xC3", "\\uFFFD"},                        // cut short by the terminator
        {DDS_JSON_PRINT_FORMAT, "\xC0\xAF", "\\uFFFD\\uFFFD"},             // overlong '/'
        {DDS_JSON_PRINT_FORMAT, "\xED\xA0\x80", "\\uFFFD\\uFFFD\\uFFFD"},  // encoded surrogate
        {DDS_JSON_PRINT_FORMAT, "tab\there", "tab\\there"},
        {DDS_JSON_PRINT_FORMAT, "", ""},
        {DDS_XML_PRINT_FORMAT, "\xF0\x9F\x98\x80", "&#x1F600;"},
        {DDS_XML_PRINT_FORMAT, "\xC3\xA9", "&#x00E9;"},
        {DDS_XML_PRINT_FORMAT, "a<b", "a&lt;b"},
        {DDS_XML_PRINT_FORMAT, "\xFF", "&#xFFFD;"},
        {DDS_DEFAULT_PRINT_FORMAT, "say \"hi\"\n", "say \"hi\"\n"},
        {DDS_DEFAULT_PRINT_FORMAT, "\xFF", "\xFF"},
    };
    for (const Case &c : strings) {
        DDS_PrintFormat format;
        ASSERT_EQ(DDS_PrintFormat_initialize(&format, c.kind), DDS_RETCODE_OK);
        Output out;
        format.printEscapedString(&format, out.ctx(), c.input);
        EXPECT_EQ(out.text(), c.expected) << "kind " << c.kind << " input " << c.input;
    }

    struct WCase {
        DDS_PrintFormatKind kind;
        DDS_UnsignedLong wc;
        const char *expected;
    };
    // Only the low 16 bits count: 0x1000A is treated as 0x000A and prints as a newline escape. A
    // wide 0x80 stays U+0080, unlike the single byte 0x80, which becomes U+20AC.
    const WCase wides[] = {
        {DDS_DEFAULT_PRINT_FORMAT, 0x20AC, "\\u20AC"},  {DDS_DEFAULT_PRINT_FORMAT, 0x80, "\\u0080"},
        {DDS_DEFAULT_PRINT_FORMAT, 0x41, "A"},          {DDS_DEFAULT_PRINT_FORMAT, 0x1000A, "\\n"},
        {DDS_DEFAULT_PRINT_FORMAT, 0x120AC, "\\u20AC"}, {DDS_JSON_PRINT_FORMAT, 0xE9, "\\u00E9"},
        {DDS_XML_PRINT_FORMAT, 0x20AC, "&#x20AC;"},     {DDS_XML_PRINT_FORMAT, '<', "&lt;"},
    };
    for (const WCase &c : wides) {
        DDS_PrintFormat format;
        ASSERT_EQ(DDS_PrintFormat_initialize(&format, c.kind), DDS_RETCODE_OK);
        Output out;
        format.printEscapedWChar(&format, out.ctx(), c.wc);
        EXPECT_EQ(out.text(), c.expected) << "kind " << c.kind << " wc " << c.wc;
    }

    // Wide strings go unit by unit through the format's own slot: a pair of
    // surrogates stays two escapes, and a swapped char slot is honoured.
    DDS_PrintFormat format;
    ASSERT_EQ(DDS_PrintFormat_initialize(&format, DDS_DEFAULT_PRINT_FORMAT), DDS_RETCODE_OK);
    // The array has no terminator; the count passed with it sets the end.
    const DDS_Wchar units[] = {'a', 0xD83D, 0xDE00, '<'};
    Output plain;
    format.printEscapedWString(&format, plain.ctx(), units, 4);
    EXPECT_EQ(plain.text(), "a\\uD83D\\uDE00<");
    // Only the slot for single characters changes, so '<' becomes an XML entity while the
    // surrogates keep the backslash form.
    format.printEscapedChar = DDS_PrintFormatXML_printEscapedChar;
    Output mixed;
    format.printEscapedWString(&format, mixed.ctx(), units, 4);
    EXPECT_EQ(mixed.text(), "a\\uD83D\\uDE00&lt;");
    Output none;
    format.printEscapedWString(&format, none.ctx(), units, 0);
    EXPECT_EQ(none.text(), "");
}

TEST(PrintFormat, LookupTables) {
    const struct {
        // An int, so that a failure message shows the number and not a raw character.
        int byte;
        const char *text;
    } entries[] = {{0x00, "\\u0000"}, {0x0B, "\\u000B"}, {0x1F, "\\u001F"}, {0x80, "\\u20AC"},
                   {0x81, "\\u0081"}, {0x8A, "\\u0160"}, {0x99, "\\u2122"}, {0x9F, "\\u0178"},
                   {0xA0, "\\u00A0"}, {0xFF, "\\u00FF"}, {0x8D, "\\u008D"}, {0x9D, "\\u009D"}};
    // The tables are indexed by byte value. The samples take in control bytes, remapped ones such
    // as 0x8A to U+0160, and ones that keep their number, such as 0x8D and 0x9D.
    for (const auto &e : entries) {
        EXPECT_STREQ(DDS_PrintFormatDefault_ANSI_UTF_LOOKUP[e.byte], e.text) << e.byte;
    }
    EXPECT_STREQ(DDS_PrintFormatXML_ANSI_UTF_LOOKUP[0x00], "&#x0000;");
    EXPECT_STREQ(DDS_PrintFormatXML_ANSI_UTF_LOOKUP[0x80], "&#x20AC;");
    EXPECT_STREQ(DDS_PrintFormatXML_ANSI_UTF_LOOKUP[0xFF], "&#x00FF;");
}

TEST(PrintFormat, IndentAndNullNames) {
    DDS_PrintFormat formats[3];
    // Relies on the kinds being numbered 0 for default, 1 for XML and 2 for JSON, the order in
    // which the array is used below.
    for (int k = 0; k < 3; ++k) {
        ASSERT_EQ(DDS_PrintFormat_initialize(&formats[k], static_cast<DDS_PrintFormatKind>(k)), DDS_RETCODE_OK);
    }
    const DDS_PrintFormat &def = formats[0];
    // A count of zero or less writes nothing, so callers need not check it.
    for (DDS_Long count : {0, -1}) {
        Output out;
        def.printIndent(&def, out.ctx(), count);
        EXPECT_EQ(out.text(), "");
    }
    // One level is three spaces, so two levels make six.
    Output two;
    def.printIndent(&def, two.ctx(), 2);
    EXPECT_EQ(two.text(), "      ");

    // Without a name the default and XML formats write nothing here, while JSON still needs its
    // brackets: "[" and then a closing brace on a new line at level 2.
    const char *expected[3] = {"", "", "["};
    for (int k = 0; k < 3; ++k) {
        Output out;
        formats[k].printArrayBeginning(&formats[k], out.ctx(), nullptr, 2);
        formats[k].printComplexTypeEnding(&formats[k], out.ctx(), nullptr, 2);
        EXPECT_EQ(out.text(), std::string(expected[k]) + (k == 2 ? "\n      }" : "")) << k;
    }

    Output items;
    // The index comes before the level: 4 at level 1 gives "   [elem 4]: ". Without a name the
    // space before the index disappears too, as in "[5]: ".
    def.printComplexItemWithNameBeginning(&def, items.ctx(), "elem", 4, 1);
    def.printComplexItemWithNameBeginning(&def, items.ctx(), nullptr, 5, 0);
    EXPECT_EQ(items.text(), "   [elem 4]: \n[5]: \n");

    // Names the tables leave open are written as empty, never handed to
    // the formatter as NULL; a missing context takes nothing.
    Output unnamed;
    formats[1].printPrimitiveTypeBeginning(&formats[1], unnamed.ctx(), nullptr, 0);
    formats[1].printPrimitiveTypeEnding(&formats[1], unnamed.ctx(), nullptr, 0);
    formats[2].printComplexTypeBeginning(&formats[2], unnamed.ctx(), nullptr, 0);
    EXPECT_EQ(unnamed.text(), "<></>\n\n\"\":{");
    // There is no text to compare here; the call only has to return without touching the null
    // context.
    formats[2].printTopLevelEnding(&formats[2], nullptr, "x", 0);

    Output json;
    formats[2].printTopLevelArrayBeginning(&formats[2], json.ctx(), "list", 0);
    formats[2].printTopLevelArrayEnding(&formats[2], json.ctx(), "list", 0);
    // A null name leaves out the key and the colon and keeps the bracket.
    formats[2].printTopLevelArrayBeginning(&formats[2], json.ctx(), nullptr, 0);
    EXPECT_EQ(json.text(), "\"list\":[\n]\n[");
}

TEST(PrintFormat, KindsFillTheirTables) {
    DDS_PrintFormat xml;
    ASSERT_EQ(DDS_PrintFormat_initialize(&xml, DDS_XML_PRINT_FORMAT), DDS_RETCODE_OK);
    // XML writes an array as an ordinary element, so both slots share one function and a change to
    // it affects both.
    EXPECT_EQ(xml.printArrayBeginning, xml.printComplexTypeBeginning);
    EXPECT_EQ(xml.printIndent, &DDS_PrintFormatDefault_printIndent);
    EXPECT_EQ(xml.unionDiscriminatorMode, DDS_PRINT_DISCRIMINATOR_NEVER);
    EXPECT_TRUE(xml.includeTopLevel);
    EXPECT_STREQ(xml.hexadecimalOpeningDelimiter, "0x");

    DDS_PrintFormat def;
    ASSERT_EQ(DDS_PrintFormat_initialize(&def, DDS_DEFAULT_PRINT_FORMAT), DDS_RETCODE_OK);
    EXPECT_EQ(def.printUnsetOptionalMemberBeginning, &DDS_PrintFormatDefault_printPrimitiveTypeBeginning);
    EXPECT_EQ(def.printArrayItemEnding, &DDS_PrintFormatDefault_printComplexItemEnding);
    EXPECT_FALSE(def.includeTopLevel);
    // Counted in levels and not in spaces. Formats made from the default property start at 1
    // instead.
    EXPECT_EQ(def.indent, 3);
    EXPECT_STREQ(def.nullRepresentation, "NULL");

    DDS_PrintFormat json;
    ASSERT_EQ(DDS_PrintFormat_initialize(&json, DDS_JSON_PRINT_FORMAT), DDS_RETCODE_OK);
    // JSON borrows the character and wide string escapes of the default format, so changing those
    // functions changes JSON output as well.
    EXPECT_EQ(json.printEscapedChar, &DDS_PrintFormatDefault_printEscapedChar);
    EXPECT_EQ(json.printEscapedWString, &DDS_PrintFormatDefault_printEscapedWString);
    // The quotes belong to the text, since JSON has no number literal for infinity.
    EXPECT_STREQ(json.infRepresentation, "\"Infinity\"");
    EXPECT_STREQ(json.elementSeparator, ",");
    EXPECT_EQ(json.unionDiscriminatorMode, DDS_PRINT_DISCRIMINATOR_WHEN_NEEDED);
}

TEST(PrintFormat, LifecycleAndValidity) {
    LogCapture log;
    DDS_PrintFormat format;
    // 3 is one past the last kind. The call fails and the format is not valid, yet the general
    // settings checked below have been filled in.
    EXPECT_EQ(DDS_PrintFormat_initialize(&format, static_cast<DDS_PrintFormatKind>(3)), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("Bad parameter: formatKind"));
    EXPECT_FALSE(DDS_PrintFormat_is_valid(&format));
    EXPECT_EQ(format.indent, 3);
    EXPECT_TRUE(format.useEnumeratorNames);
    EXPECT_EQ(DDS_PrintFormat_initialize(nullptr, DDS_XML_PRINT_FORMAT), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_FALSE(DDS_PrintFormat_is_valid(nullptr));

    // Finalize takes a format whose initialization failed. It checks the kind it is given, not the
    // one used before.
    EXPECT_EQ(DDS_PrintFormat_finalize(&format, DDS_JSON_PRINT_FORMAT), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_PrintFormat_finalize(&format, static_cast<DDS_PrintFormatKind>(3)), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_PrintFormat_finalize(nullptr, DDS_JSON_PRINT_FORMAT), DDS_RETCODE_BAD_PARAMETER);

    ASSERT_EQ(DDS_PrintFormat_initialize(&format, DDS_JSON_PRINT_FORMAT), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_PrintFormat_is_valid(&format));
    format.elementSeparator = nullptr;
    EXPECT_FALSE(DDS_PrintFormat_is_valid(&format));
    // Initialized afresh so that the missing function slot is the only reason for the next
    // failure.
    ASSERT_EQ(DDS_PrintFormat_initialize(&format, DDS_JSON_PRINT_FORMAT), DDS_RETCODE_OK);
    format.printEscapedWString = nullptr;
    EXPECT_FALSE(DDS_PrintFormat_is_valid(&format));

    const std::size_t live = OVXOsapiHeap_getLiveBlockCount();
    DDS_PrintFormat *created = DDS_PrintFormat_new(DDS_XML_PRINT_FORMAT);
    ASSERT_NE(created, nullptr);
    EXPECT_TRUE(DDS_PrintFormat_is_valid(created));
    // The same message was logged earlier in this test, so without clearing, the check after the
    // delete would pass on the old entry.
    log.clear();
    // An invalid kind is reported, but the block is still freed: the live count returns to where
    // it was before the allocation.
    DDS_PrintFormat_delete(created, static_cast<DDS_PrintFormatKind>(7));
    EXPECT_TRUE(log.contains("Bad parameter: formatKind"));
    EXPECT_EQ(OVXOsapiHeap_getLiveBlockCount(), live);

    EXPECT_EQ(DDS_PrintFormat_new(static_cast<DDS_PrintFormatKind>(5)), nullptr);
    // When the kind is refused, no block may be left behind, as the caller gets only a null
    // pointer and could not free it.
    EXPECT_EQ(OVXOsapiHeap_getLiveBlockCount(), live);
    // With 1 the very first allocation fails. It must be set back to 0 before anything else needs
    // the heap.
    OVXOsapiHeap_failAfter(1);
    EXPECT_EQ(DDS_PrintFormat_new(DDS_DEFAULT_PRINT_FORMAT), nullptr);
    OVXOsapiHeap_failAfter(0);
    EXPECT_TRUE(log.contains("Out of heap"));
}

TEST(PrintFormat, PropertyConversion) {
    DDS_PrintFormat format;
    ASSERT_EQ(DDS_PrintFormatProperty_to_print_format(&DDS_PRINT_FORMAT_PROPERTY_DEFAULT, &format), DDS_RETCODE_OK);
    EXPECT_EQ(format.printTopLevelBeginning, &DDS_PrintFormatDefault_printTopLevelBeginning);
    EXPECT_EQ(format.indent, 1);
    EXPECT_EQ(format.topLevelIndent, 0);
    EXPECT_TRUE(format.includeTopLevel);
    EXPECT_TRUE(format.useEnumeratorNames);
    EXPECT_STREQ(format.newlineRepresentation, "\n");

    // In order: kind, pretty print off, enumerators as numbers, no top level. The third flag works
    // in reverse, as true turns useEnumeratorNames off.
    DDS_PrintFormatProperty flat = {DDS_XML_PRINT_FORMAT, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_FALSE};
    ASSERT_EQ(DDS_PrintFormatProperty_to_print_format(&flat, &format), DDS_RETCODE_OK);
    EXPECT_STREQ(format.newlineRepresentation, "");
    EXPECT_STREQ(format.indentRepresentation, "");
    EXPECT_EQ(format.indent, 0);
    EXPECT_FALSE(format.useEnumeratorNames);
    EXPECT_FALSE(format.includeTopLevel);
    // Flat output uses empty strings and not null ones, so the format still counts as valid.
    EXPECT_TRUE(DDS_PrintFormat_is_valid(&format));

    LogCapture log;
    DDS_PrintFormatProperty bad = DDS_PRINT_FORMAT_PROPERTY_DEFAULT;
    bad.kind = static_cast<DDS_PrintFormatKind>(9);
    // The conversion answers with the general error code for a bad kind and for a null format,
    // where DDS_PrintFormat_initialize itself returns DDS_RETCODE_BAD_PARAMETER.
    EXPECT_EQ(DDS_PrintFormatProperty_to_print_format(&bad, &format), DDS_RETCODE_ERROR);
    EXPECT_TRUE(log.contains("Failed to initialize printFormat"));
    EXPECT_EQ(DDS_PrintFormatProperty_to_print_format(&DDS_PRINT_FORMAT_PROPERTY_DEFAULT, nullptr), DDS_RETCODE_ERROR);
    EXPECT_TRUE(log.contains("Bad parameter: self"));
}

}  // namespace
