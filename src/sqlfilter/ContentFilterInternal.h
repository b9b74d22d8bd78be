// A registered filter class as the participant's content-filter registry
// keeps it, and the registry's core table. The builtin filters read their
// own words back from it (the generator QoS of the SQL filter).
#pragma once

#include "core/pres/topic/ContentFilterType.h"
#include "dds_c/dds_c_topic.h"
#include "src/infrastructure/entity/ParticipantHead.h"

// The registry's copy of a filter class; the three last words are filled
// only by the library's own registrations.
struct DDS_ContentFilterInternal {
    DDS_ContentFilterCompileFunction compile;
    DDS_ContentFilterWriterCompileFunction writer_compile;
    DDS_ContentFilterEvaluateFunction evaluate;
    DDS_ContentFilterWriterEvaluateFunction writer_evaluate;
    DDS_ContentFilterFinalizeFunction finalize;
    DDS_ContentFilterWriterFinalizeFunction writer_finalize;
    DDS_ContentFilterWriterAttachFunction writer_attach;
    DDS_ContentFilterWriterDetachFunction writer_detach;
    DDS_ContentFilterWriterReturnLoanFunction writer_return_loan;
    void *filter_data;
    DDS_ContentFilterEvaluateFunction evaluate_on_serialized;
    DDS_ContentFilterWriterEvaluateFunction writer_evaluate_on_serialized;
    DDS_ContentFilterQueryFunction query;
};

// The core registry of a participant (NULL before creation made it).
inline PRESContentFilterTypeTable *DDS_DomainParticipant_get_contentfilter_typesI(DDS_DomainParticipant *self) {
    return self != nullptr ? DDS_ParticipantHead_of(self)->content_filter_types : nullptr;
}
