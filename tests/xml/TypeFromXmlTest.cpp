// Type definitions in XML files become the type codes one would build by
// hand, and documents with faults are refused with their line numbers.
#include <openssl/evp.h>

#include <cstring>
#include <functional>

#include "src/xml/XmlInternal.h"
#include "tests/xml/XmlFixture.h"

using namespace xmltest;

namespace {

// The types that data/shapes.xml (with its includes) defines.
struct Expected {
    // The codes that t hands out are never deleted in these tests, while the ones the factory
    // returns for a test to check are deleted by hand. The pointers below are therefore borrowed
    // from t and are good only as long as this struct lives.
    Types t;
    DDS_TypeCode *name, *color, *point, *later, *shape, *choice, *flags, *base, *derived;
    Expected() {
        // The order of the assignments matters: shape takes name, color, point and later as its
        // member types, choice takes color as its discriminator, and derived takes base and flags.
        // A pointer used before its own line would be uninitialised.
        name = t.alias("Common::Name", t.string(16));
        color = t.enumOf("Common::Color", {{"RED", 0}, {"GREEN", 5}, {"BLUE", 6}});
        point = t.structure("Point", {{"x", &DDS_g_tc_long}, {"y", &DDS_g_tc_long}});
        // The bounds 100 and 200 are the same two numbers that GivesTheTypesBuiltByHand passes to
        // the factory as fallback bounds, for strings first and for sequences second. Change one
        // place and the other has to follow.
        later = t.structure("Later", {{"tags", t.sequence(t.string(100), 200)}});
        shape = t.structure("Shape", {{"id", &DDS_g_tc_long, DDS_TYPECODE_MEMBER_KEY},
                                      {"name", name},
                                      {"color", color},
                                      {"corners", t.array(point, {2, 2})},
                                      {"path", t.sequence(point, 34)},
                                      {"label", t.string(32), DDS_TYPECODE_MEMBER_OPTIONAL},
                                      {"extra", later}});
        // Labels are enumerator values, so 0 stands for RED, and 5 and 6 for GREEN and BLUE, which
        // share one case. The 2 is the index of the default case, "other", and that case carries
        // 1073741825, the label the parser reserves for the default.
        choice = t.unionOf(
            "Choice", color, 2,
            {{"count", &DDS_g_tc_long, {0}}, {"text", t.string(8), {5, 6}}, {"other", &DDS_g_tc_double, {1073741825}}});
        flags = t.alias("Flags", &DDS_g_tc_ushort);
        base = t.value("Base", nullptr, 0, 0, {{"a", &DDS_g_tc_short}});
        derived = t.value("Derived", base, 3, 1,
                          {{"b", &DDS_g_tc_octet}, {"c", flags, DDS_TYPECODE_MEMBER_REQUIRED, -1, DDS_PRIVATE_MEMBER}});
    }
};

TEST(TypeCodeFromXmlFile, GivesTheTypesBuiltByHand) {
    Expected expected;
    // Each row pairs a name in the XML with a pointer to a field of Expected, not with a type
    // code. That lets the table be constant, with expected.*row.tc picking the hand-built code in
    // the loop.
    const struct {
        const char *type;
        DDS_TypeCode *Expected::*tc;
    } table[] = {
        {"Shape", &Expected::shape}, {"Choice", &Expected::choice}, {"Derived", &Expected::derived},
        {"Later", &Expected::later}, {"Point", &Expected::point},   {"Common::Color", &Expected::color},
        {"Base", &Expected::base},
    };
    const std::string file = dataPath("shapes.xml");
    for (const auto &row : table) {
        LogCapture log;
        // Starting from an error value gives the later check for NONE a meaning: it passes only if
        // the call itself wrote the success code. With NONE as the start, a call that never
        // touched ex would pass too.
        Ex ex = DDS_TC_EXCEPTION_BAD_KIND;
        DDS_TypeCode *tc =
            DDS_TypeCodeFactory_create_tc_from_xml_file(factory(), file.c_str(), row.type, nullptr, 100, 200, &ex);
        // This has to be an ASSERT, because the comparison and the printing below work on the
        // returned code. It ends the whole test, so rows after a failing one are not tried.
        ASSERT_NE(tc, nullptr) << row.type << log.all();
        EXPECT_EQ(ex, DDS_TC_EXCEPTION_NONE);
        EXPECT_TRUE(equal(tc, expected.*row.tc)) << row.type << ":\n"
                                                 << idl(tc) << "\nexpected:\n"
                                                 << idl(expected.*row.tc);
        DDS_TypeCodeFactory_delete_tc(factory(), tc, &ex);
    }
}

TEST(TypeCodeFromXmlFile, RefusesWhatIsNotAnAggregateOrMissing) {
    const std::string file = dataPath("shapes.xml");
    // "Common::Name" does exist, but as an alias, and this call does not hand out aliases. It is
    // refused in the same way as a name that is not found.
    for (const char *name : {"Common::Name", "COUNT", "Nothing"}) {
        LogCapture log;
        Ex ex = DDS_TC_EXCEPTION_NONE;
        EXPECT_EQ(DDS_TypeCodeFactory_create_tc_from_xml_file(factory(), file.c_str(), name, nullptr, 1, 1, &ex),
                  nullptr)
            << name;
        // A type that cannot be supplied gives a null pointer while ex stays at NONE. Callers must
        // therefore test the pointer and not rely on the exception code, which the null factory
        // below does set, to BAD_PARAM.
        EXPECT_EQ(ex, DDS_TC_EXCEPTION_NONE);
        EXPECT_TRUE(log.contains("not found") || log.contains("error getting XML object")) << log.all();
    }
    LogCapture log;
    Ex ex = DDS_TC_EXCEPTION_NONE;
    EXPECT_EQ(DDS_TypeCodeFactory_create_tc_from_xml_file(nullptr, file.c_str(), "Shape", nullptr, 1, 1, &ex), nullptr);
    EXPECT_EQ(ex, DDS_TC_EXCEPTION_BAD_PARAM);
}

TEST(TypeCodeFromXmlFile, SearchesIncludePathsAndReadsCyclesOnce) {
    // shapes_elsewhere.xml includes common.xml and more.xml from data/.
    DDS_StringSeq paths = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_StringSeq_ensure_length(&paths, 1, 1));
    // The sequence is given the buffer of this string, not a copy, so dir has to outlive the
    // lookup. It is also why the element is set back to null before the finalize: finalizing a
    // string sequence frees its elements, and this one belongs to the std::string.
    const std::string dir = dataPath("");
    *DDS_StringSeq_get_reference(&paths, 0) = const_cast<char *>(dir.c_str());
    Ex ex = DDS_TC_EXCEPTION_NONE;
    DDS_TypeCode *tc = DDS_TypeCodeFactory_create_tc_from_xml_file(
        factory(), dataPath("nested/uses_common.xml").c_str(), "UsesCommon", &paths, 10, 10, &ex);
    ASSERT_NE(tc, nullptr);
    Types t;
    // Only the content is compared, with the enum rebuilt by hand, so the member must carry the
    // whole of Common::Color and not just a reference to its name.
    EXPECT_TRUE(equal(
        tc, t.structure("UsesCommon", {{"c", t.enumOf("Common::Color", {{"RED", 0}, {"GREEN", 5}, {"BLUE", 6}})}})))
        << idl(tc);
    DDS_TypeCodeFactory_delete_tc(factory(), tc, &ex);
    *DDS_StringSeq_get_reference(&paths, 0) = nullptr;
    DDS_StringSeq_finalize(&paths);

    // cycle_a.xml and cycle_b.xml include each other: each is read once.
    LogCapture log;
    for (const char *name : {"A", "B"}) {
        tc = DDS_TypeCodeFactory_create_tc_from_xml_file(factory(), dataPath("cycle_a.xml").c_str(), name, nullptr, 1,
                                                         1, &ex);
        EXPECT_TRUE(equal(tc, t.structure(name, {{"x", &DDS_g_tc_long}}))) << name << log.all();
        DDS_TypeCodeFactory_delete_tc(factory(), tc, &ex);
    }
    // An empty log shows more than the right types do: meeting a file again through the cycle must
    // not be reported, neither as an error nor as a second definition of the same names.
    EXPECT_EQ(log.count(), 0u) << log.all();
}

TEST(TypeDefinitions, ForwardReferencesConstantsAndModules) {
    // Nearly every reference here points forward. LATER is 0x10, or 16, so LEN is 17 and the
    // string bound LEN * 2 is 34. The length -1 asks for no bound of its own and ends up as 100 in
    // the expected sequence.
    TypesDocument doc(R"(<types>
  <struct name="Holder">
    <member name="inner" type="nonBasic" nonBasicTypeName="M::Inner"/>
    <member name="text" type="string" stringMaxLength="M::LEN * 2"/>
    <member name="items" type="long" sequenceMaxLength="-1"/>
    <member name="bits" type="octet" bitField="3"/>
  </struct>
  <module name="M">
    <const name="LEN" type="long" value="LATER + 1"/>
    <const name="LATER" type="short" value="0x10"/>
    <struct name="Inner" extensibility="final">
      <member name="v" type="long" id="10"/>
      <member name="w" type="long"/>
    </struct>
  </module>
  <struct name="Child" baseType="M::Inner">
    <member name="z" type="long"/>
  </struct>
</types>)");
    ASSERT_NE(doc.root(), nullptr);
    Types t;
    // Only v gives an id. A member without one takes the id after the previous member, so w
    // becomes 11, and the hand-built code leaves w to the same rule.
    DDS_TypeCode *inner =
        t.structure("M::Inner", {{"v", &DDS_g_tc_long, DDS_TYPECODE_MEMBER_REQUIRED, 10}, {"w", &DDS_g_tc_long}},
                    DDS_FINAL_EXTENSIBILITY);
    EXPECT_TRUE(equal(doc.type("Holder"), t.structure("Holder", {{"inner", inner},
                                                                 {"text", t.string(34)},
                                                                 {"items", t.sequence(&DDS_g_tc_long, 100)},
                                                                 {"bits", &DDS_g_tc_octet, DDS_TYPECODE_MEMBER_REQUIRED,
                                                                  -1, DDS_PUBLIC_MEMBER, 3}})))
        << idl(doc.type("Holder"));
    Ex ex = DDS_TC_EXCEPTION_NONE;
    // A struct with a base is compared with a value type code, since that is the kind that can
    // hold a base. Child states no extensibility in the XML, yet the expected code is final, as
    // M::Inner is.
    DDS_TypeCode *child = t.keep(
        DDS_TypeCodeFactory_create_value_tc_ex(factory(), "Child", DDS_FINAL_EXTENSIBILITY, 0, inner, nullptr, &ex));
    // The id 12 continues the numbering of the base, where v has 10 and w has 11. Counting from
    // zero within Child would give 0 instead.
    ASSERT_GE(DDS_TypeCode_add_member_ex(child, "z", 12, &DDS_g_tc_long, DDS_TYPECODE_MEMBER_REQUIRED,
                                         DDS_PUBLIC_MEMBER, DDS_BOOLEAN_FALSE, DDS_TYPECODE_NOT_BITFIELD, &ex),
              0);
    EXPECT_TRUE(equal(doc.type("Child"), child)) << idl(doc.type("Child"));
    EXPECT_FALSE(DDS_TypeCode_has_unresolved_symbols(doc.type("Holder")));
}

TEST(TypeDefinitions, LateBaseRenumbersMembersAfterTheBase) {
    // Child stands before Base on purpose: when its members are read, the number of ids the base
    // uses is not known yet, so the automatic ids can be settled only once Base is resolved.
    TypesDocument doc(R"(<types>
  <struct name="Child" baseType="Base">
    <member name="a" type="long"/>
    <member name="b" type="long" id="20"/>
    <member name="c" type="long"/>
  </struct>
  <struct name="Base">
    <member name="x" type="long"/>
    <member name="y" type="long"/>
  </struct>
</types>)");
    ASSERT_NE(doc.root(), nullptr);
    const DDS_TypeCode *child = doc.type("Child");
    Ex ex = DDS_TC_EXCEPTION_NONE;
    // Base uses 0 for x and 1 for y, so a moves from 0 to 2. The explicit 20 of b stays as
    // written, and c follows it with 21. Without the renumbering a and c would not sit after the
    // base, and a would share id 0 with x.
    EXPECT_EQ(DDS_TypeCode_member_id(child, 0, &ex), 2u);
    EXPECT_EQ(DDS_TypeCode_member_id(child, 1, &ex), 20u);
    EXPECT_EQ(DDS_TypeCode_member_id(child, 2, &ex), 21u);
    EXPECT_STREQ(DDS_TypeCode_name(DDS_TypeCode_concrete_base_type(child, &ex), &ex), "Base");
}

TEST(TypeDefinitions, UnionLabelsAndEnumeratorsResolveLate) {
    TypesDocument doc(R"(<types>
  <union name="U">
    <discriminator type="long"/>
    <case><caseDiscriminator value="K"/><member name="a" type="long"/></case>
    <case><caseDiscriminator value="-3"/><member name="b" type="long"/></case>
  </union>
  <const name="K" type="long" value="7"/>
  <enum name="E">
    <enumerator name="NEG" value="-5"/>
    <enumerator name="NEXT"/>
    <enumerator name="DEF" defaultLiteral="true"/>
  </enum>
</types>)");
    ASSERT_NE(doc.root(), nullptr);
    Types t;
    // K is declared after the union, so its label 7 can be filled in only later. The index -1 says
    // that the union has no default case.
    EXPECT_TRUE(equal(doc.type("U"),
                      t.unionOf("U", &DDS_g_tc_long, -1, {{"a", &DDS_g_tc_long, {7}}, {"b", &DDS_g_tc_long, {-3}}})))
        << idl(doc.type("U"));
    Ex ex = DDS_TC_EXCEPTION_NONE;
    // An enumerator without a value takes the previous one plus one, also below zero: -5, then -4,
    // then -3. The default is stored as the value of the enumerator, so DEF reads as -3 and not as
    // its position 2.
    EXPECT_EQ(DDS_TypeCode_member_ordinal(doc.type("E"), 0, &ex), -5);
    EXPECT_EQ(DDS_TypeCode_member_ordinal(doc.type("E"), 1, &ex), -4);
    EXPECT_EQ(DDS_TypeCode_default_value(doc.type("E"), &ex)->value.enum_value, -3);
}

TEST(TypeDefinitions, UnionWithADiscriminatorDeclaredLater) {
    // The waiting goes through two steps: U needs Kind for its discriminator, and Kind needs M::E,
    // which is declared last. The label M::B can be turned into 1 only when the enum is known.
    TypesDocument doc(R"(<types>
  <union name="U">
    <discriminator type="nonBasic" nonBasicTypeName="Kind"/>
    <case><caseDiscriminator value="M::B"/><member name="a" type="nonBasic" nonBasicTypeName="Kind"/></case>
  </union>
  <typedef name="Kind" type="nonBasic" nonBasicTypeName="M::E"/>
  <module name="M">
    <enum name="E"><enumerator name="A"/><enumerator name="B"/></enum>
  </module>
</types>)");
    ASSERT_NE(doc.root(), nullptr);
    Types t;
    // The alias is expected both as discriminator and as member type. Resolving must keep Kind in
    // the type code and not replace it with the enum behind it.
    DDS_TypeCode *kind = t.alias("Kind", t.enumOf("M::E", {{"A", 0}, {"B", 1}}));
    EXPECT_TRUE(equal(doc.type("U"), t.unionOf("U", kind, -1, {{"a", kind, {1}}}))) << idl(doc.type("U"));
}

TEST(TypeDefinitions, AnnotationsAreStoredInTheMembersWidth) {
    TypesDocument doc(R"(<types>
  <typedef name="Small" type="unsignedShort" default="5" min="1" max="9"/>
  <struct name="S">
    <member name="a" type="unsignedShort" default="7"/>
    <member name="b" type="double" default="0.5" min="0" max="1"/>
    <member name="s" type="string" default="hello"/>
    <member name="t" type="nonBasic" nonBasicTypeName="Small"/>
  </struct>
</types>)");
    ASSERT_NE(doc.root(), nullptr);
    Ex ex = DDS_TC_EXCEPTION_NONE;
    const DDS_TypeCode *s = doc.type("S");
    // Annotation values sit in a union, so the field read has to match the type of the member:
    // ushort_value for unsignedShort, double_value for double. The maximum of b is written as the
    // integer 1 and must still arrive as the double 1.0.
    EXPECT_EQ(DDS_TypeCode_member_default_value(s, 0, &ex)->value.ushort_value, 7);
    EXPECT_EQ(DDS_TypeCode_member_max_value(s, 1, &ex)->value.double_value, 1.0);
    EXPECT_STREQ(DDS_TypeCode_member_default_value(s, 2, &ex)->value.string_value, "hello");
    EXPECT_EQ(DDS_TypeCode_default_value(doc.type("Small"), &ex)->value.ushort_value, 5);
}

// Documents with one fault each: the parse fails with the message (and the
// line) the fault calls for, and no tree is left.
TEST(TypeDefinitions, InvalidDocumentsAreRefusedWithTheirLine) {
    // Lines count from 1 at the types tag, so the third line of a document is the member or
    // enumerator in most rows. Some values sit just past a limit: 2147483648 is one more than a
    // 32-bit signed integer holds, and 70000 is above the 65535 of an unsignedShort.
    const struct {
        const char *what;
        const char *document;
        const char *message;
    } table[] = {
        {"element the DTD does not allow", "<types>\n<struct name=\"S\">\n<bogus/>\n</struct>\n</types>",
         "Parse error at line 3"},
        {"malformed text", "<types>\n<struct name=\"S\">\n</types>", "Parse error at line 3"},
        {"unknown member type",
         "<types>\n<struct name=\"S\">\n<member name=\"m\" type=\"nonBasic\" nonBasicTypeName=\"Nope\"/>\n</struct>\n"
         "</types>",
         "Parse error at line 3: type 'Nope' not found"},
        {"unknown primitive type",
         "<types>\n<struct name=\"S\">\n<member name=\"m\" type=\"longShort\"/>\n</struct>\n</types>",
         "Parse error at line 3: type 'longShort' is not a valid member type"},
        {"bad literal",
         "<types>\n<struct name=\"S\">\n<member name=\"m\" type=\"long\" arrayDimensions=\"0x\"/>\n</struct>\n</types>",
         "invalid number"},
        {"blank inside a number",
         "<types>\n<struct name=\"S\">\n<member name=\"m\" type=\"string\" stringMaxLength=\"1 "
         "0\"/>\n</struct>\n</types>",
         "unexpected token after the expression"},
        {"division by zero",
         "<types>\n<struct name=\"S\">\n<member name=\"m\" type=\"long\" arrayDimensions=\"4 / "
         "0\"/>\n</struct>\n</types>",
         "division by zero"},
        {"zero dimension",
         "<types>\n<struct name=\"S\">\n<member name=\"m\" type=\"long\" arrayDimensions=\"0\"/>\n</struct>\n</types>",
         "Parse error at line 3: value of 'arrayDimensions' too small"},
        {"duplicate name", "<types>\n<struct name=\"S\"/>\n<enum name=\"S\"/>\n</types>",
         "Parse error at line 3: 'S' is already defined at line 2"},
        {"types containing each other",
         "<types>\n<struct name=\"A\">\n<member name=\"b\" type=\"nonBasic\" nonBasicTypeName=\"B\"/>\n</struct>\n"
         "<struct name=\"B\">\n<member name=\"a\" type=\"nonBasic\" nonBasicTypeName=\"A\"/>\n</struct>\n</types>",
         "types 'A', 'B' cannot be resolved: they contain each other"},
        {"label equal to the default label",
         "<types>\n<union name=\"U\">\n<discriminator type=\"long\"/>\n<case>\n<caseDiscriminator "
         "value=\"1073741825\"/>\n"
         "<member name=\"m\" type=\"long\"/>\n</case>\n</union>\n</types>",
         "Parse error at line 5: case label 1073741825 is reserved for the default case"},
        {"enumerator out of range",
         "<types>\n<enum name=\"E\">\n<enumerator name=\"A\" value=\"2147483648\"/>\n</enum>\n</types>",
         "At Line: 3. Enumerator value '2147483648' outside range."},
        {"default wider than the member",
         "<types>\n<struct name=\"S\">\n<member name=\"m\" type=\"unsignedShort\" "
         "default=\"70000\"/>\n</struct>\n</types>",
         "Parse error at line 3: default value '70000' is out of the range of the member's type"},
        {"keyed optional member",
         "<types>\n<struct name=\"S\">\n<member name=\"m\" type=\"long\" key=\"true\" "
         "optional=\"true\"/>\n</struct>\n</types>",
         "Parse error at line 3: keyed members can't be optional"},
        {"const without a value", "<types>\n<const name=\"C\" type=\"long\"/>\n</types>",
         "Parse error at line 2: Attribute 'expression' is required"},
        {"const of a struct type",
         "<types>\n<struct name=\"S\"/>\n<const name=\"C\" type=\"nonBasic\" nonBasicTypeName=\"S\" "
         "value=\"1\"/>\n</types>",
         "At Line: 3. Type 'S' with tag name 'struct' is not a typedef or enum."},
        {"discriminator of a float type",
         "<types>\n<union name=\"U\">\n<discriminator type=\"double\"/>\n</union>\n</types>",
         "Parse error at line 3: discriminator type not valid"},
    };
    for (const auto &row : table) {
        // The capture must exist before the document, because the faults are reported while the
        // document is being constructed. A new one for each row keeps the message of one row from
        // satisfying the next.
        LogCapture log;
        TypesDocument doc(row.document);
        EXPECT_EQ(doc.root(), nullptr) << row.what;
        EXPECT_TRUE(log.contains(row.message)) << row.what << ":\n" << log.all();
    }
}

TEST(ExpressionEvaluation, OperatorsPrecedenceAndKinds) {
    // Several rows would give another result under other rules. In 6 ^ 3 & 2 the & binds first: 3
    // & 2 is 2 and 6 ^ 2 is 4, while left to right would give 0. Division truncates towards zero,
    // so -7 / 2 is -3 with remainder -1, and -16 >> 2 keeps the sign. 0x10 + 'A' is 16 + 65.
    const struct {
        const char *text;
        DDS_TCKind kind;
        DDS_LongLong expected;
    } table[] = {
        {"1 + 2 * 3", DDS_TK_LONGLONG, 7},
        {"(1 + 2) * 3", DDS_TK_LONGLONG, 9},
        {"1 << 4 | 1", DDS_TK_LONGLONG, 17},
        {"-(5)", DDS_TK_LONGLONG, -5},
        {"~0", DDS_TK_LONGLONG, -1},
        {"0x10 + 'A'", DDS_TK_LONGLONG, 81},
        {"TRUE + 1", DDS_TK_LONGLONG, 2},
        {"-16 >> 2", DDS_TK_LONGLONG, -4},
        {"-7 / 2", DDS_TK_LONGLONG, -3},
        {"-7 % 2", DDS_TK_LONGLONG, -1},
        {"0x100000001", DDS_TK_LONGLONG, 4294967297LL},
        {"-9223372036854775808", DDS_TK_LONGLONG, INT64_MIN},
        {"6 ^ 3 & 2", DDS_TK_LONGLONG, 4},
        {"-1", DDS_TK_ULONGLONG, -1},
    };
    for (const auto &row : table) {
        DDS_ExpressionValue v{};
        // The kind is an input: it tells the evaluator in which arithmetic to work and which field
        // of the value to fill. The expression text does not decide it.
        v.kind = row.kind;
        ASSERT_EQ(DDS_XMLObject_evaluate_expression(nullptr, &v, row.text, true, 1, nullptr), 0) << row.text;
        // The result is read as a signed number even for the unsigned row. There -1 stands for all
        // 64 bits set, which is what -1 becomes as an unsigned value.
        EXPECT_EQ(v.value.ll, row.expected) << row.text;
    }
    DDS_ExpressionValue d{};
    d.kind = DDS_TK_DOUBLE;
    ASSERT_EQ(DDS_XMLObject_evaluate_expression(nullptr, &d, "1.5e2 / 2", true, 1, nullptr), 0);
    // Exact comparison is fine here, since 1.5e2 is 150 and both 150 and 75 have exact binary
    // forms.
    EXPECT_EQ(d.value.d, 75.0);
}

TEST(ExpressionEvaluation, MalformedExpressionsAreReported) {
    // Some refusals mark the edge of what the other table accepts. 9223372036854775808 is one too
    // large on its own, though valid with a minus sign before it. One sign is allowed before a
    // number or a parenthesis, but --5 has two. A single < or : is read as the start of a
    // two-character operator. Remainder, bit flip and bitwise or have no meaning for doubles.
    const struct {
        const char *text;
        DDS_TCKind kind;
        int code;
        const char *message;
    } table[] = {
        {"", DDS_TK_LONGLONG, 2, "empty expression"},
        {"()", DDS_TK_LONGLONG, 2, "empty parenthesis expression"},
        {"1 0", DDS_TK_LONGLONG, 2, "unexpected token after the expression"},
        {"1 < 2", DDS_TK_LONGLONG, 2, "expected '<'"},
        {"a:b", DDS_TK_LONGLONG, 2, "expected '::'"},
        {"7 / 0", DDS_TK_LONGLONG, 2, "division by zero"},
        {"7 % 0", DDS_TK_ULONGLONG, 2, "remainder by zero"},
        {"5 % 2", DDS_TK_DOUBLE, 2, "invalid modulo operator"},
        {"~1", DDS_TK_DOUBLE, 2, "invalid bitflip operator"},
        {"1 | 2", DDS_TK_DOUBLE, 2, "invalid | operator"},
        {"0x1FFFFFFFFFFFFFFFF", DDS_TK_ULONGLONG, 2, "invalid number"},
        {"9223372036854775809", DDS_TK_LONGLONG, 2, "invalid number"},
        {"9223372036854775808", DDS_TK_LONGLONG, 2, "invalid number"},
        {"--5", DDS_TK_LONGLONG, 2, "expected '(' or number"},
        {"(1 + 2", DDS_TK_LONGLONG, 2, "expected ')'"},
        {"1.5", DDS_TK_LONGLONG, 2, "invalid number"},
        {"'\\q'", DDS_TK_LONGLONG, 2, "invalid escape character"},
    };
    for (const auto &row : table) {
        LogCapture log;
        DDS_ExpressionValue v{};
        v.kind = row.kind;
        EXPECT_EQ(DDS_XMLObject_evaluate_expression(nullptr, &v, row.text, true, 1, nullptr), row.code) << row.text;
        EXPECT_TRUE(log.contains(row.message)) << row.text << ":\n" << log.all();
    }
    LogCapture log;
    DDS_ExpressionValue v{};
    v.kind = DDS_TK_LONGLONG;
    // A name of 255 characters is already over the limit. It is reported with code 4, not the 2 of
    // the rows above, so a caller can tell an oversized name from bad syntax.
    const std::string longName(255, 'n');
    EXPECT_EQ(DDS_XMLObject_evaluate_expression(nullptr, &v, longName.c_str(), true, 1, nullptr), 4);
    EXPECT_TRUE(log.contains("is too long"));
}

TEST(ExpressionEvaluation, ConstantsKeepTheirPrecisionAndWidth) {
    // WIDE is 4294967297 and 0xFFFFFFFF is 4294967295, so the dimension is 2. Had the constant
    // been cut to 32 bits it would be 1, and the difference would be no usable dimension.
    TypesDocument doc(R"(<types>
  <const name="PI" type="double" value="3.14159265358979"/>
  <const name="TAU" type="double" value="PI * 2"/>
  <const name="WIDE" type="unsignedLongLong" value="0x100000001"/>
  <const name="TEXT" type="string" value="not evaluated"/>
  <struct name="S">
    <member name="m" type="long" arrayDimensions="WIDE - 0xFFFFFFFF"/>
  </struct>
</types>)");
    ASSERT_NE(doc.root(), nullptr);
    // The lookup returns a general XML object, and the cast holds only because TAU names a const
    // element. Its value is read from the double field because the constant is declared as double.
    auto *tau = reinterpret_cast<DDS_XMLConst *>(DDS_XMLObject_lookup(doc.root(), "TAU"));
    ASSERT_NE(tau, nullptr);
    // Doubling a double is exact, so this equality fails if PI loses any digits on its way into
    // TAU, for instance by passing through a float or through text.
    EXPECT_EQ(tau->value.value.d, 3.14159265358979 * 2);
    Ex ex = DDS_TC_EXCEPTION_NONE;
    EXPECT_EQ(DDS_TypeCode_array_dimension(DDS_TypeCode_member_type(doc.type("S"), 0, &ex), 0, &ex), 2u);
    auto *text = reinterpret_cast<DDS_XMLConst *>(DDS_XMLObject_lookup(doc.root(), "TEXT"));
    // The text of a string constant is not an expression and would not parse as one. It is left
    // unevaluated, and the document still loads.
    EXPECT_FALSE(text->evaluated);
}

}  // namespace

namespace {

// The expected member id is computed here independently: the first four bytes of the MD5 digest of
// the name, lowest byte first, with the top four bits cleared. Bytes 78 56 34 92 in hex give
// 0x92345678 and then 0x02345678.
DDS_UnsignedLong hashedId(const char *name) {
    unsigned char digest[16];
    unsigned int length = 0;
    EVP_Digest(name, std::strlen(name), digest, &length, EVP_md5(), nullptr);
    // The last byte is widened to unsigned before the shift. As a plain int, a byte of 0x80 or
    // more shifted by 24 would reach the sign bit.
    return (digest[0] | (digest[1] << 8) | (digest[2] << 16) | (static_cast<DDS_UnsignedLong>(digest[3]) << 24)) &
           0x0FFFFFFFu;
}

TEST(TypeDefinitions, ModulesPassTheirSettingsDown) {
    // Inner sets nothing itself, so whatever S shows of the settings of Outer has passed through
    // two levels.
    TypesDocument doc(R"(<types>
  <module name="Outer" autoid="hash" languageBinding="flat_data" transferMode="shmem_ref">
    <module name="Inner">
      <struct name="S" extensibility="mutable">
        <member name="a" type="long"/>
        <member name="b" type="long" hashid=""/>
        <member name="c" type="long" id="3"/>
      </struct>
      <enum name="E"><enumerator name="X"/></enum>
    </module>
  </module>
  <struct name="Plain" data_representation="xml"><member name="a" type="long"/></struct>
</types>)");
    ASSERT_NE(doc.root(), nullptr);
    Ex ex = DDS_TC_EXCEPTION_NONE;
    const DDS_TypeCode *s = doc.type("Outer::Inner::S");
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(DDS_TypeCode_name(s, &ex), "Outer::Inner::S");
    EXPECT_EQ(DDS_TypeCode_member_id(s, 0, &ex), hashedId("a"));
    EXPECT_EQ(DDS_TypeCode_member_id(s, 1, &ex), hashedId("b"));
    // An explicit id wins over the hash that the module asks for.
    EXPECT_EQ(DDS_TypeCode_member_id(s, 2, &ex), 3u);
    EXPECT_EQ(DDS_TypeCode_extensibility_kind(s, &ex), DDS_MUTABLE_EXTENSIBILITY);
    EXPECT_TRUE(DDS_TypeCode_is_flat_data_language_binding(s, &ex));
    // The mask has one bit for each representation, at the position of its standard number: XCDR2
    // is 2 and gives 4, XML is 1 and gives 2. S names no representation, but flat data requires
    // XCDR2.
    EXPECT_EQ(DDS_TypeCode_data_representation_mask(s, &ex), 4u);
    // Extensibility never comes from a module; the mask of an enum does.
    EXPECT_EQ(DDS_TypeCode_extensibility_kind(doc.type("Outer::Inner::E"), &ex), DDS_EXTENSIBLE_EXTENSIBILITY);
    EXPECT_EQ(DDS_TypeCode_data_representation_mask(doc.type("Plain"), &ex), 2u);
}

// The nested and hash-autoid marks reach the type codes, and copies keep
// them.
TEST(TypeDefinitions, NestedAndHashAutoidFlags) {
    TypesDocument doc(R"(<types>
  <module name="M" autoid="hash">
    <struct name="Inherited"><member name="a" type="long"/></struct>
  </module>
  <struct name="Nested" nested="true" autoid="hash"><member name="a" type="long"/></struct>
  <struct name="NotTop" topLevel="false"><member name="a" type="long"/></struct>
  <valuetype name="Value" nested="true"><member name="a" type="long"/></valuetype>
  <struct name="Plain"><member name="a" type="long"/></struct>
  <union name="Inner" topLevel="false">
    <discriminator type="long"/>
    <case><caseDiscriminator value="1"/><member name="a" type="long"/></case>
  </union>
  <union name="Outer">
    <discriminator type="long"/>
    <case><caseDiscriminator value="1"/><member name="a" type="long"/></case>
  </union>
</types>)");
    ASSERT_NE(doc.root(), nullptr);
    // topLevel="false" does not act alike everywhere: it marks the union Inner as nested but
    // leaves the struct NotTop unmarked. The hash flag may come from the element itself, as in
    // Nested, or from the module around it, as in M::Inherited.
    const struct {
        const char *name;
        bool nested;
        bool hash;
    } table[] = {
        {"M::Inherited", false, true}, {"Nested", true, true}, {"NotTop", false, false}, {"Value", true, false},
        {"Plain", false, false},       {"Inner", true, false}, {"Outer", false, false},
    };
    for (const auto &row : table) {
        const DDS_TypeCode *tc = doc.type(row.name);
        ASSERT_NE(tc, nullptr) << row.name;
        EXPECT_EQ(tc->is_nested != 0, row.nested) << row.name;
        EXPECT_EQ(tc->is_hash_autoid != 0, row.hash) << row.name;
        Ex ex = DDS_TC_EXCEPTION_NONE;
        DDS_TypeCode *copy = DDS_TypeCodeFactory_clone_tc(factory(), tc, &ex);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->is_nested, tc->is_nested) << row.name;
        EXPECT_EQ(copy->is_hash_autoid, tc->is_hash_autoid) << row.name;
        DDS_TypeCodeFactory_delete_tc(factory(), copy, &ex);
    }
    // The XML object still knows that NotTop is not top level, although the flag in its type code
    // is not set. The two answers are separate, and code that needs this one has to ask the XML
    // side.
    EXPECT_FALSE(DDS_XMLTypeCode_is_top_level(DDS_XMLObject_lookup(doc.root(), "NotTop")));
}

// A type may hold itself, or types each other, through a sequence, a
// pointer or an optional member: the type code refers back to itself as
// one built by hand with the factory does.
TEST(TypeDefinitions, RecursionThroughIndirectionsResolves) {
    TypesDocument doc(R"(<types>
  <struct name="Node">
    <member name="value" type="long"/>
    <member name="children" type="nonBasic" nonBasicTypeName="Node" sequenceMaxLength="4"/>
  </struct>
  <struct name="List">
    <member name="next" type="nonBasic" nonBasicTypeName="List" optional="true"/>
  </struct>
  <struct name="Tree">
    <member name="left" type="nonBasic" nonBasicTypeName="Tree" pointer="true"/>
  </struct>
  <struct name="A">
    <member name="bs" type="nonBasic" nonBasicTypeName="B" sequenceMaxLength="2"/>
  </struct>
  <struct name="B">
    <member name="a" type="nonBasic" nonBasicTypeName="A"/>
  </struct>
  <struct name="User">
    <member name="node" type="nonBasic" nonBasicTypeName="Node"/>
  </struct>
</types>)");
    ASSERT_NE(doc.root(), nullptr);
    Ex ex = DDS_TC_EXCEPTION_NONE;
    const DDS_TypeCode *node = doc.type("Node");
    ASSERT_NE(node, nullptr);
    EXPECT_FALSE(DDS_TypeCode_has_unresolved_symbols(node));
    // This compares addresses, not content: the element type of the sequence must be the very Node
    // that holds it. An equal copy would only move the recursion one level down.
    EXPECT_EQ(node->members[1].type->content_type, node);

    // The same type built by hand: a member whose sequence refers back.
    Types t;
    DDS_TypeCode *byHand = t.structure("Node", {{"value", &DDS_g_tc_long}});
    DDS_TypeCode *sequence = DDS_TypeCodeFactory_create_sequence_tc(factory(), 4, &DDS_g_tc_long, &ex);
    ASSERT_NE(sequence, nullptr);
    ASSERT_GE(DDS_TypeCode_add_member_ex(byHand, "children", 1, sequence, DDS_TYPECODE_MEMBER_REQUIRED,
                                         DDS_PUBLIC_MEMBER, DDS_BOOLEAN_FALSE, DDS_TYPECODE_NOT_BITFIELD, &ex),
              0);
    // Adding the member copied the sequence, so the original can go. The redirection below must
    // reach the copy inside the member; changing the original would leave Node as it was.
    DDS_TypeCodeFactory_delete_tc(factory(), sequence, &ex);
    // The element was the shared long type: nothing to release.
    byHand->members[1].type->content_type = byHand;
    EXPECT_TRUE(equal(node, byHand)) << idl(node);

    // Optional and pointer members have no wrapper type around them, so the member type is the
    // struct itself, with no content_type step as there is for a sequence.
    EXPECT_EQ(doc.type("List")->members[0].type, doc.type("List"));
    EXPECT_EQ(doc.type("Tree")->members[0].type, doc.type("Tree"));
    const DDS_TypeCode *a = doc.type("A");
    const DDS_TypeCode *b = doc.type("B");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Going round the cycle from A: the member is a sequence, its element is B, and the first
    // member of B is A again. The next line starts from B and has to close on B in the same way.
    EXPECT_EQ(a->members[0].type->content_type->members[0].type, a);
    EXPECT_EQ(b->members[0].type->members[0].type->content_type, b);
    EXPECT_TRUE(equal(doc.type("User")->members[0].type, node));

    // Copies of a recursive type refer back to themselves.
    DDS_TypeCode *copy = DDS_TypeCodeFactory_clone_tc(factory(), node, &ex);
    ASSERT_NE(copy, nullptr);
    // The copy must point to itself and not to node. Otherwise it would depend on the document it
    // came from and dangle once that is gone.
    EXPECT_EQ(copy->members[1].type->content_type, copy);
    EXPECT_TRUE(equal(copy, node));
    DDS_TypeCodeFactory_delete_tc(factory(), copy, &ex);

    // By value it stays refused, for one type and across two.
    for (const char *document :
         {"<types>\n<struct name=\"S\">\n<member name=\"s\" type=\"nonBasic\" nonBasicTypeName=\"S\" "
          "arrayDimensions=\"2\"/>\n</struct>\n</types>",
          "<types>\n<union name=\"U\">\n<discriminator type=\"long\"/>\n<case><caseDiscriminator value=\"1\"/>"
          "<member name=\"u\" type=\"nonBasic\" nonBasicTypeName=\"U\"/></case>\n</union>\n</types>",
          "<types>\n<struct name=\"A\">\n<member name=\"b\" type=\"nonBasic\" nonBasicTypeName=\"B\" "
          "sequenceMaxLength=\"2\"/>\n</struct>\n<struct name=\"B\">\n<member name=\"c\" type=\"nonBasic\" "
          "nonBasicTypeName=\"C\"/>\n</struct>\n<struct name=\"C\">\n<member name=\"b\" type=\"nonBasic\" "
          "nonBasicTypeName=\"B\"/>\n</struct>\n</types>"}) {
        LogCapture log;
        // An array holds its elements by value, so the array of two in the first document is no
        // indirection. In the third one, the sequence in A is allowed, but B and C contain each
        // other directly, and that alone makes the document fail.
        TypesDocument refused(document);
        EXPECT_EQ(refused.root(), nullptr) << document;
        EXPECT_TRUE(log.contains("cannot be resolved: they contain each other")) << log.all();
    }
}

TEST(TypeDefinitions, BitsetsEnumeratorsAndTypedefShapes) {
    TypesDocument doc(R"(<types>
  <bitset name="B8" bitBound="8"/>
  <bitset name="B9" bitBound="9"/>
  <bitset name="B64" bitBound="64"/>
  <enum name="E"><enumerator name="A"/><enumerator name="B" value="10"/><enumerator name="C"/></enum>
  <typedef name="Three" type="long" arrayDimensions="3"/>
  <typedef name="Grid" type="string" stringMaxLength="5" arrayDimensions="2,3" sequenceMaxLength="4"/>
</types>)");
    ASSERT_NE(doc.root(), nullptr);
    Types t;
    // A bitset becomes an alias of an unsigned type wide enough for its bits: 8 still fit an
    // octet, 9 need an unsigned short, and 64 fill the unsigned long long.
    EXPECT_TRUE(equal(doc.type("B8"), t.alias("B8", &DDS_g_tc_octet)));
    EXPECT_TRUE(equal(doc.type("B9"), t.alias("B9", &DDS_g_tc_ushort)));
    EXPECT_TRUE(equal(doc.type("B64"), t.alias("B64", &DDS_g_tc_ulonglong)));
    EXPECT_TRUE(equal(doc.type("E"), t.enumOf("E", {{"A", 0}, {"B", 10}, {"C", 11}})));
    EXPECT_TRUE(equal(doc.type("Three"), t.alias("Three", t.array(&DDS_g_tc_long, {3}))));
    // When a typedef has several shapes, the array is outermost, then the sequence, then the
    // element: a 2 by 3 array whose elements are sequences of up to 4 strings of up to 5
    // characters.
    EXPECT_TRUE(equal(doc.type("Grid"), t.alias("Grid", t.array(t.sequence(t.string(5), 4), {2, 3}))))
        << idl(doc.type("Grid"));
    EXPECT_FALSE(DDS_XMLTypeCode_is_top_level(DDS_XMLObject_lookup(doc.root(), "Three")));
}

TEST(TypeDefinitions, InvalidAttributesOfTypeElements) {
    // Several rows stand one step outside a range: bitBound runs from 1 to 64, and 268419072 is
    // one above the highest member id. The enumerator that uses LATER shows a limit of late
    // resolving: case labels and string bounds may use a constant declared further down,
    // enumerator values may not. The base type E is also declared later, so its kind can be judged
    // only once it is found.
    const struct {
        const char *document;
        const char *message;
    } table[] = {
        {"<types>\n<bitset name=\"B\" bitBound=\"0\"/>\n</types>", "Parse error at line 2: invalid bitBound"},
        {"<types>\n<bitset name=\"B\" bitBound=\"65\"/>\n</types>", "Parse error at line 2: invalid bitBound"},
        {"<types>\n<struct name=\"S\" extensibility=\"open\"/>\n</types>", "extensibility value not valid"},
        {"<types>\n<struct name=\"S\" languageBinding=\"flat_data\" allowed_data_representation=\"xcdr\"/>\n</types>",
         "requires allowed_data_representation set to xcdr2"},
        {"<types>\n<struct name=\"S\" allowed_data_representation=\"xcdr|json\"/>\n</types>",
         "'json' is not a valid mask"},
        {"<types>\n<module name=\"M\" autoid=\"random\"/>\n</types>", "expected values: 'sequential' or 'hash'"},
        {"<types>\n<struct name=\"S\">\n<member name=\"m\" type=\"long\" id=\"268419072\"/>\n</struct>\n</types>",
         "id attribute must be in the interval [0,268419071]"},
        {"<types>\n<struct name=\"S\">\n<member name=\"m\" type=\"boolean\" bitField=\"1\"/>\n</struct>\n</types>",
         "bit fields are not allowed with this member type"},
        {"<types>\n<struct name=\"S\">\n<member name=\"m\" type=\"long\" optional=\"true\" required=\"true\"/>\n"
         "</struct>\n</types>",
         "inconsistent values for attributes 'required' and 'optional'"},
        {"<types>\n<struct name=\"S\">\n<member name=\"m\" type=\"long\" "
         "sequenceMaxLength=\"-2\"/>\n</struct>\n</types>",
         "value of 'sequenceMaxLength' too small"},
        {"<types>\n<valuetype name=\"V\" baseClass=\"E\"/>\n<enum name=\"E\"/>\n</types>",
         "base type 'E' is not a valuetype"},
        {"<types>\n<enum name=\"E\">\n<enumerator name=\"A\" value=\"LATER\"/>\n</enum>\n<const name=\"LATER\" "
         "type=\"long\" value=\"1\"/>\n</types>",
         "At Line: 3. Enumerator value 'LATER' cannot be evaluated."},
        {"<types>\n<union name=\"U\">\n<discriminator type=\"long\"/>\n<case>\n<caseDiscriminator value=\"1\"/>\n"
         "<member name=\"m\" type=\"long\" key=\"true\"/>\n</case>\n</union>\n</types>",
         "members in unions are always optional"},
    };
    for (const auto &row : table) {
        LogCapture log;
        TypesDocument doc(row.document);
        // EXPECT is enough here, as nothing below uses the root, and a row that fails does not
        // hide the results of the others.
        EXPECT_EQ(doc.root(), nullptr) << row.document;
        EXPECT_TRUE(log.contains(row.message)) << row.document << "\n" << log.all();
    }
}

}  // namespace
