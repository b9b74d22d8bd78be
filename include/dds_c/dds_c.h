/* Umbrella header of the C interface: include this one. Where to look:
 *
 *   participant factory, its QoS and threads   dds_c_domain.h
 *   participants: create, find, QoS, discovery dds_c_domain_qos.h
 *   what a participant holds, by name;
 *     entities and defaults from profiles      dds_c_domain_contents.h
 *   participant listener / statuses            dds_c_domain_listener.h, dds_c_domain_status.h
 *   topics, content-filtered topics, filters   dds_c_topic.h
 *   publishers, data writers                   dds_c_publication.h
 *   subscribers, data readers, read conditions dds_c_subscription.h
 *   extra writer and reader statuses           dds_c_endpoint_status.h
 *   sample info                                dds_c_sample_info.h
 *   entities, conditions, wait-sets            dds_c_entity.h, dds_c_condition.h, dds_c_waitset.h,
 *                                              dds_c_async_waitset.h
 *   statuses (masks)                           dds_c_status.h
 *   QoS policies                               dds_c_qos.h, dds_c_qos_*.h (by family)
 *   XML profiles through the factory           dds_c_domain_profiles.h
 *   applications from XML                      dds_c_factory_plugin.h
 *   builtin data types (strings, octets)       dds_c_builtin_types.h
 *   builtin topics (who is in the domain)      dds_c_builtin.h, dds_c_builtin_topic_data.h,
 *                                              dds_c_builtin_discovery.h
 *   type codes, dynamic data, JSON/XML text    dds_c_typecode.h, dds_c_dynamicdata.h,
 *                                              dds_c_print_format.h
 *   topic queries                              dds_c_topic_query.h, dds_c_subscription_topic_query.h
 *   logging and process configuration          dds_c_kluv_config.h
 *   time, GUIDs, handles, strings, sequences   dds_c_time.h, dds_c_guid.h, dds_c_string.h,
 *                                              dds_c_sequence.h (generic/: the templates)
 *   transports, network capture, utilities     dds_c_transport.h, dds_c_utility.h
 *   records of plug-ins (discovery, security,
 *     monitoring) and of the XML parser        dds_c_discovery_plugin.h, dds_c_security.h,
 *                                              dds_c_monitoring.h, dds_c_xml*.h
 *
 * Every header is reached from this one, except the template bodies in
 * generic/ (the files ending in _impl.h), which a program includes where it
 * instantiates a sequence or a typed writer or reader of its own. */
#ifndef dds_c_h
#define dds_c_h

#include "dds_c/dds_c_dll.h"
#include "dds_c/dds_c_types.h"
#include "dds_c/dds_c_log.h"
#include "dds_c/dds_c_heap.h"

#include "dds_c/dds_c_string.h"
#include "dds_c/dds_c_xml_helper.h"
#include "dds_c/dds_c_time.h"
#include "dds_c/dds_c_guid.h"
#include "dds_c/dds_c_qos.h"
#include "dds_c/dds_c_sequence.h"
#include "dds_c/dds_c_infrastructure.h"
#include "dds_c/dds_c_print_format.h"
#include "dds_c/dds_c_status.h"
#include "dds_c/dds_c_condition.h"
#include "dds_c/dds_c_entity.h"
#include "dds_c/dds_c_waitset.h"
#include "dds_c/dds_c_async_waitset.h"
#include "dds_c/dds_c_domain.h"
#include "dds_c/dds_c_domain_status.h"
#include "dds_c/dds_c_topic.h"
#include "dds_c/dds_c_publication.h"
#include "dds_c/dds_c_typecode.h"
#include "dds_c/dds_c_typeobject_seq.h"
#include "dds_c/dds_c_interpreter.h"
#include "dds_c/dds_c_typeobject.h"
#include "dds_c/dds_c_sqlfilter.h"
#include "dds_c/dds_c_xml.h"
#include "dds_c/dds_c_xml_qos.h"
#include "dds_c/dds_c_dynamicdata.h"

#include "dds_c/dds_c_qos_discovery.h"
#include "dds_c/dds_c_qos_property.h"
#include "dds_c/dds_c_kluv_config.h"
#include "dds_c/dds_c_builtin.h"
#include "dds_c/dds_c_builtin_topic_data.h"
#include "dds_c/dds_c_subscription.h"
#include "dds_c/dds_c_endpoint_status.h"
#include "dds_c/dds_c_sample_processor.h"
#include "dds_c/dds_c_domain_contents.h"
#include "dds_c/dds_c_domain_profiles.h"
#include "dds_c/dds_c_factory_plugin.h"
#include "dds_c/dds_c_domain_services.h"
#include "dds_c/dds_c_builtin_types.h"
#include "dds_c/dds_c_domain_listener.h"
#include "dds_c/dds_c_discovery_plugin.h"
#include "dds_c/dds_c_builtin_discovery.h"
#include "dds_c/dds_c_builtin_channel.h"
#include "dds_c/dds_c_topic_query.h"
#include "dds_c/dds_c_transport.h"
#include "dds_c/dds_c_discovery_info.h"
#include "dds_c/dds_c_utility.h"
#include "dds_c/dds_c_monitoring.h"

#endif
