// The valid property names: the prefixes under which an entity's property
// names are checked, the valid full names, the plug-in kinds with their
// property suffixes, and the mutability of the properties that have one.
// Every list of names ends with an empty string; every attribute list and
// the rows of PROPERTY_PLUGIN_VALUE_ATTRIBUTES are sorted in strcmp order
// (they are searched by binary search).
#pragma once

#include "dds_c/dds_c_types.h"

// A property name (or suffix) and when it may change: 0 any time, 1 only
// before the entity is enabled, 2 never once the entity exists.
struct PROPERTYAttribute {
    const char *name;
    DDS_Long mutability;
};

// One kind of plug-in: the kind word stored in the prefix map, the name
// fragment that recognises it, its create function, and its private and
// public property suffixes with their counts (closing "" not counted).
struct PROPERTYPluginRow {
    const char *kind;
    const char *fragment;
    const char *createFunction;
    const char *const *privateSuffixes;
    DDS_Long privateCount;
    const char *const *publicSuffixes;
    DDS_Long publicCount;
};

// The mutability of a plug-in instance's properties: the instance prefix,
// a reserved word, the plug-in's create function and the suffix attributes.
struct PROPERTYPluginValueAttributes {
    const char *prefix;
    DDS_Long reserved;
    const char *createFunction;
    const PROPERTYAttribute *attributes;
    DDS_Long attributeCount;
};

constexpr int PROPERTY_PLUGIN_KIND_COUNT = 13;
constexpr int PROPERTY_LOAD_PLUGINS_COUNT = 4;
constexpr int PROPERTY_PLUGIN_VALUE_ATTRIBUTES_COUNT = 3;
constexpr int PROPERTY_NO_PLUGIN_VALUE_ATTRIBUTES_COUNT = 60;

extern const char *const PROPERTY_VALID_PROPERTY_PREFIXES_DOMAINPARTICIPANT[];
extern const char *const PROPERTY_VALID_PROPERTY_PREFIXES_DATAWRITER[];
extern const char *const PROPERTY_VALID_PROPERTY_PREFIXES_DATAREADER[];
extern const char *const PROPERTY_VALID_PUBLIC_PROPERTIES_DOMAINPARTICIPANT[];
extern const char *const PROPERTY_VALID_PUBLIC_PROPERTIES_DATAWRITER[];
extern const char *const PROPERTY_VALID_PUBLIC_PROPERTIES_DATAREADER[];
extern const char *const PROPERTY_VALID_PRIVATE_PROPERTIES_DOMAINPARTICIPANT[];
extern const char *const PROPERTY_VALID_PRIVATE_PROPERTIES_DATAWRITER[];
extern const char *const PROPERTY_VALID_PRIVATE_PROPERTIES_DATAREADER[];
extern const PROPERTYPluginRow PROPERTY_VALID_PLUGIN_PROPERTIES[PROPERTY_PLUGIN_KIND_COUNT];
extern const char *const PROPERTY_LOAD_PLUGINS_ARRAY[PROPERTY_LOAD_PLUGINS_COUNT];
extern const PROPERTYPluginValueAttributes PROPERTY_PLUGIN_VALUE_ATTRIBUTES[PROPERTY_PLUGIN_VALUE_ATTRIBUTES_COUNT];
extern const PROPERTYAttribute PROPERTY_NO_PLUGIN_VALUE_ATTRIBUTES[PROPERTY_NO_PLUGIN_VALUE_ATTRIBUTES_COUNT];
