// What the fuzz targets share: a quiet logger, and a family of types read
// once from an XML type document, which stay for the life of the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dds_c/dds_c_kluv_config.h"
#include "dds_c/dds_c_typecode.h"
#include "dds_c/dds_c_xml.h"

namespace fuzzsupport {

// Failures are the expected answer to most inputs: their log lines would
// only slow the run.
inline void quiet() {
    static const bool done = [] {
        KLUV_Config_Logger_set_verbosity(KLUV_Config_Logger_get_instance(), KLUV_CONFIG_LOG_VERBOSITY_SILENT);
        return true;
    }();
    (void)done;
}

// One type of every shape a sample can take.
inline const char *const kTypeDocument = R"(<types>
  <enum name="Color"><enumerator name="RED"/><enumerator name="GREEN"/><enumerator name="BLUE" value="7"/></enum>
  <struct name="Inner" extensibility="final">
    <member name="x" type="long"/>
    <member name="label" type="string" stringMaxLength="8"/>
  </struct>
  <union name="Choice">
    <discriminator type="long"/>
    <case><caseDiscriminator value="1"/><member name="num" type="long"/></case>
    <case><caseDiscriminator value="2"/><caseDiscriminator value="3"/><member name="text" type="string"/></case>
    <case><caseDiscriminator value="default"/><member name="inner" type="nonBasic" nonBasicTypeName="Inner"/></case>
  </union>
  <union name="Flag">
    <discriminator type="boolean"/>
    <case><caseDiscriminator value="1"/><member name="yes" type="double"/></case>
    <case><caseDiscriminator value="0"/><member name="no" type="char"/></case>
  </union>
  <union name="Pick">
    <discriminator type="nonBasic" nonBasicTypeName="Color"/>
    <case><caseDiscriminator value="RED"/><member name="r" type="octet"/></case>
    <case><caseDiscriminator value="BLUE"/><member name="b" type="wstring"/></case>
  </union>
  <struct name="Sample">
    <member name="id" type="long" key="true"/>
    <member name="flag" type="boolean"/>
    <member name="ch" type="char"/>
    <member name="wc" type="wchar"/>
    <member name="oct" type="octet"/>
    <member name="i8" type="int8"/>
    <member name="u8" type="uint8"/>
    <member name="s" type="short"/>
    <member name="us" type="unsignedShort"/>
    <member name="ul" type="unsignedLong"/>
    <member name="ll" type="longLong"/>
    <member name="ull" type="unsignedLongLong"/>
    <member name="f" type="float"/>
    <member name="d" type="double"/>
    <member name="ld" type="longDouble"/>
    <member name="name" type="string"/>
    <member name="wname" type="wstring"/>
    <member name="color" type="nonBasic" nonBasicTypeName="Color"/>
    <member name="inner" type="nonBasic" nonBasicTypeName="Inner"/>
    <member name="arr" type="long" arrayDimensions="3"/>
    <member name="grid" type="short" arrayDimensions="2,3"/>
    <member name="shorts" type="short" sequenceMaxLength="4"/>
    <member name="inners" type="nonBasic" nonBasicTypeName="Inner" sequenceMaxLength="-1"/>
    <member name="choice" type="nonBasic" nonBasicTypeName="Choice"/>
    <member name="flagged" type="nonBasic" nonBasicTypeName="Flag"/>
    <member name="pick" type="nonBasic" nonBasicTypeName="Pick"/>
    <member name="maybe" type="double" optional="true"/>
    <member name="maybeInner" type="nonBasic" nonBasicTypeName="Inner" optional="true"/>
  </struct>
  <valuetype name="Base"><member name="a" type="short"/></valuetype>
  <valuetype name="Derived" baseClass="Base"><member name="b" type="string" stringMaxLength="4"/></valuetype>
</types>)";

// The tree holds the type codes: parser and tree stay to the end (in
// variables the leak checker sees).
inline DDS_XMLTypeCodeParser *g_typeParser = nullptr;
inline DDS_XMLObject *g_typeTree = nullptr;

// The types of kTypeDocument that samples are made of, in a fixed order.
inline const std::vector<const DDS_TypeCode *> &types() {
    static const std::vector<const DDS_TypeCode *> all = [] {
        quiet();
        std::vector<const DDS_TypeCode *> result;
        g_typeParser = DDS_XMLTypeCodeParser_new(255, 100, nullptr, nullptr);
        const std::string text = kTypeDocument;
        g_typeTree = DDS_XMLTypeCodeParser_parse_from_string(g_typeParser, nullptr, 0, text.c_str(),
                                                             static_cast<DDS_Long>(text.size()));
        DDS_XMLObject *root = g_typeTree;
        for (const char *name : {"Sample", "Choice", "Flag", "Pick", "Inner", "Derived"}) {
            DDS_XMLObject *object = root != nullptr ? DDS_XMLObject_lookup(root, name) : nullptr;
            if (object != nullptr) {
                result.push_back(DDS_XMLTypeCode_get_dds_typecode(object));
            }
        }
        if (result.size() != 6) {
            __builtin_trap();  // the fixture itself is broken
        }
        return result;
    }();
    return all;
}

// The first input byte chooses a type, the rest is the payload.
inline const DDS_TypeCode *chooseType(const std::uint8_t *&data, std::size_t &size) {
    const auto &all = types();
    if (size == 0) {
        return all[0];
    }
    const DDS_TypeCode *type = all[data[0] % all.size()];
    ++data;
    --size;
    return type;
}

}  // namespace fuzzsupport
