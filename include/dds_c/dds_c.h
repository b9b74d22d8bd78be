/* Umbrella header of the C interface. */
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
#include "dds_c/dds_c_dynamicdata.h"

#include "dds_c/dds_c_qos_discovery.h"
#include "dds_c/dds_c_qos_property.h"
#include "dds_c/dds_c_kluv_config.h"
#include "dds_c/dds_c_builtin.h"
#include "dds_c/dds_c_subscription.h"
#include "dds_c/dds_c_sample_processor.h"
#include "dds_c/dds_c_builtin_types.h"

#endif
