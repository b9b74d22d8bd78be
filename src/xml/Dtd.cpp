// The builtin DTD that configuration and type-definition documents are
// checked against. Attributes whose absence an element class reports with
// its own message are left optional here.
#include "src/xml/XmlInternal.h"

namespace {

const char kDtd[] = R"DTD(
<!ENTITY % typeContent "include|const|struct|valuetype|union|typedef|module|enum|bitset">
<!ENTITY % rootAttributes "
    xmlns:xsi CDATA #IMPLIED
    xsi:noNamespaceSchemaLocation CDATA #IMPLIED">
<!ENTITY % representation "
    allowed_data_representation CDATA #IMPLIED
    data_representation CDATA #IMPLIED">
<!ENTITY % typeAnnotations "
    extensibility CDATA #IMPLIED
    transferMode CDATA #IMPLIED
    languageBinding CDATA #IMPLIED
    %representation;">
<!ENTITY % memberAttributes "
    name CDATA #IMPLIED
    type CDATA #IMPLIED
    nonBasicTypeName CDATA #IMPLIED
    stringMaxLength CDATA #IMPLIED
    sequenceMaxLength CDATA #IMPLIED
    arrayDimensions CDATA #IMPLIED
    key CDATA #IMPLIED
    optional CDATA #IMPLIED
    required CDATA #IMPLIED
    mustUnderstand CDATA #IMPLIED
    id CDATA #IMPLIED
    hashid CDATA #IMPLIED
    bitField CDATA #IMPLIED
    visibility CDATA #IMPLIED
    pointer CDATA #IMPLIED
    external CDATA #IMPLIED
    default CDATA #IMPLIED
    min CDATA #IMPLIED
    max CDATA #IMPLIED
    resolveName CDATA #IMPLIED
    range CDATA #IMPLIED
    unit CDATA #IMPLIED
    oneway CDATA #IMPLIED
    useVector CDATA #IMPLIED">

<!ELEMENT dds (configuration_variables|qos_library|types|type_library|domain_library|participant_library|domain_participant_library|application)*>
<!ATTLIST dds
    %rootAttributes;
    version CDATA "7.6.0">

<!ELEMENT configuration_variables (value|element)*>
<!ATTLIST configuration_variables name CDATA #IMPLIED>
<!ELEMENT element (name, value?)>
<!ELEMENT name (#PCDATA)>
<!ELEMENT value (#PCDATA)>

<!ELEMENT qos_library ANY>
<!ATTLIST qos_library name CDATA #REQUIRED>
<!ELEMENT domain_library ANY>
<!ATTLIST domain_library name CDATA #REQUIRED>
<!ELEMENT domain_participant_library ANY>
<!ATTLIST domain_participant_library name CDATA #REQUIRED>
<!ELEMENT participant_library ANY>
<!ATTLIST participant_library name CDATA #REQUIRED>
<!ELEMENT application ANY>
<!ATTLIST application name CDATA #REQUIRED>

<!ELEMENT types (%typeContent;)*>
<!ATTLIST types
    name CDATA #IMPLIED
    %rootAttributes;
    version CDATA #IMPLIED>
<!ELEMENT type_library (%typeContent;)*>
<!ATTLIST type_library name CDATA #REQUIRED>
<!ELEMENT module (%typeContent;)*>
<!ATTLIST module
    name CDATA #REQUIRED
    autoid CDATA #IMPLIED
    %typeAnnotations;>
<!ELEMENT include EMPTY>
<!ATTLIST include file CDATA #REQUIRED>
<!ELEMENT const EMPTY>
<!ATTLIST const
    name CDATA #REQUIRED
    type CDATA #IMPLIED
    nonBasicTypeName CDATA #IMPLIED
    value CDATA #IMPLIED>
<!ELEMENT struct (member)*>
<!ATTLIST struct
    name CDATA #REQUIRED
    baseType CDATA #IMPLIED
    topLevel CDATA #IMPLIED
    nested CDATA #IMPLIED
    autoid CDATA #IMPLIED
    %typeAnnotations;>
<!ELEMENT valuetype (member|const)*>
<!ATTLIST valuetype
    name CDATA #REQUIRED
    baseClass CDATA #IMPLIED
    baseType CDATA #IMPLIED
    typeModifier CDATA #IMPLIED
    nested CDATA #IMPLIED
    autoid CDATA #IMPLIED
    %typeAnnotations;>
<!ELEMENT union (discriminator, case*)>
<!ATTLIST union
    name CDATA #REQUIRED
    topLevel CDATA #IMPLIED
    nested CDATA #IMPLIED
    autoid CDATA #IMPLIED
    %typeAnnotations;>
<!ELEMENT discriminator EMPTY>
<!ATTLIST discriminator
    type CDATA #IMPLIED
    nonBasicTypeName CDATA #IMPLIED>
<!ELEMENT case (caseDiscriminator+, member)>
<!ELEMENT caseDiscriminator EMPTY>
<!ATTLIST caseDiscriminator value CDATA #IMPLIED>
<!ELEMENT member EMPTY>
<!ATTLIST member %memberAttributes;>
<!ELEMENT typedef EMPTY>
<!ATTLIST typedef %memberAttributes;>
<!ELEMENT enum (enumerator)*>
<!ATTLIST enum
    name CDATA #REQUIRED
    bitBound CDATA #IMPLIED
    %typeAnnotations;>
<!ELEMENT enumerator EMPTY>
<!ATTLIST enumerator
    name CDATA #IMPLIED
    value CDATA #IMPLIED
    defaultLiteral CDATA #IMPLIED>
<!ELEMENT bitset (flag)*>
<!ATTLIST bitset
    name CDATA #REQUIRED
    bitBound CDATA #IMPLIED>
<!ELEMENT flag EMPTY>
<!ATTLIST flag
    name CDATA #IMPLIED
    value CDATA #IMPLIED>
)DTD";

}  // namespace

const char *DDS_XML_DTD[] = {kDtd};
const char *DDS_XML_TYPECODE_DTD[] = {kDtd};
