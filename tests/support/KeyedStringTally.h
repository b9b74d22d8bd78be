// What tests take from readers of keyed strings: the samples with data,
// their keys, and how many are replies to one topic query.
#ifndef tests_support_KeyedStringTally_h
#define tests_support_KeyedStringTally_h

#include <cstring>
#include <map>
#include <string>

#include "dds_c/dds_c.h"
#include "dds_c/dds_c_topic_query.h"

struct KeyedStringTally {
    int total = 0;
    int flagged = 0;         // replies to the query
    bool allFlagged = true;  // every sample counted was one
    std::map<std::string, int> perKey;

    // Takes everything reader holds and adds it up; query NULL: none is a
    // reply. False when the loan could not be given back.
    bool take(DDS_DataReader *reader, const DDS_GUID_t *query) {
        DDS_KeyedStringDataReader *r = DDS_KeyedStringDataReader_narrow(reader);
        DDS_KeyedStringSeq data = DDS_SEQUENCE_INITIALIZER;
        DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
        bool ok = true;
        if (DDS_KeyedStringDataReader_take(r, &data, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                           DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE) == DDS_RETCODE_OK) {
            for (DDS_Long i = 0; i < DDS_KeyedStringSeq_get_length(&data); ++i) {
                const DDS_SampleInfo *info = DDS_SampleInfoSeq_get_reference(&infos, i);
                if (!info->valid_data) {
                    continue;
                }
                ++total;
                ++perKey[DDS_KeyedStringSeq_get_reference(&data, i)->key];
                const bool reply = query != nullptr && (info->flag & DDS_TOPIC_QUERY_REPLY_SAMPLE_FLAG) != 0 &&
                                   std::memcmp(info->auxiliary_guid.value, query->value, 16) == 0;
                flagged += reply ? 1 : 0;
                allFlagged = allFlagged && reply;
            }
            ok = DDS_KeyedStringDataReader_return_loan(r, &data, &infos) == DDS_RETCODE_OK;
        }
        DDS_KeyedStringSeq_finalize(&data);
        DDS_SampleInfoSeq_finalize(&infos);
        return ok;
    }
};

#endif
