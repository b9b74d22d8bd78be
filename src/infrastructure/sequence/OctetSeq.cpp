// Printing of byte sequences and the conversions of octet sequences to and
// from the core layer.
#include "src/infrastructure/sequence/OctetSeq.h"

#include <cstdio>
#include <string>

#include "dds_c/dds_c_log.h"

namespace {

// One line: every element with its format and a colon, then a line feed.
// The line is written in one piece so that nothing can come between the
// elements.
template <typename Seq, typename Get>
void printBytesI(const Seq *self, DDS_Long (*getLength)(const Seq *), Get get, const char *format, const char *method) {
    // The callers are extern "C" functions that applications may call from C, so an exception from
    // the string must not leave this function.
    try {
        std::string line;
        // A NULL self is logged by the length accessor and counts as length 0, so the loop is
        // skipped and a bare line feed is printed.
        const DDS_Long n = getLength(self);
        // The longest piece is "-128:", five characters and the terminator, so 16 bytes are enough
        // for the formats used below.
        char piece[16];
        for (DDS_Long i = 0; i < n; ++i) {
            // The cast makes the variadic argument an int whatever the element type is, as both
            // formats need: octet 10 gives "0a:" and the signed value -1 gives "-1:".
            std::snprintf(piece, sizeof(piece), format, static_cast<int>(get(self, i)));
            line += piece;
        }
        line += "\n";
        OVXLogParamString_printWithParams(0, 0, 0, __FILE__, __LINE__, method, "%s", line.c_str());
    } catch (...) {
        // out of memory for the line: nothing is printed
    }
}

}  // namespace

extern "C" DDS_C_API void DDS_OctetSeq_print(const DDS_OctetSeq *self) {
    printBytesI(self, DDS_OctetSeq_get_length, DDS_OctetSeq_get, "%02x:", "DDS_OctetSeq_print");
}

extern "C" DDS_C_API void DDS_Int8Seq_print(const DDS_Int8Seq *self) {
    printBytesI(self, DDS_Int8Seq_get_length, DDS_Int8Seq_get, "%d:", "DDS_Int8Seq_print");
}

extern "C" DDS_C_API void DDS_UInt8Seq_print(const DDS_UInt8Seq *self) {
    printBytesI(self, DDS_UInt8Seq_get_length, DDS_UInt8Seq_get, "%d:", "DDS_UInt8Seq_print");
}

void DDS_OctetSeq_to_presentation_sequenceI(const DDS_OctetSeq *self, PRESSequenceOctet *dst) {
    if (dst == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, "DDS_OctetSeq_to_presentation_sequenceI",
                         DDS_LOG_BAD_PARAMETER_s, "dst");
        return;
    }
    // a NULL self is reported by the accessor
    dst->buffer = DDS_OctetSeq_get_contiguous_bufferI(self);
    // This branch also catches a NULL self, which must not be dereferenced for its maximum and
    // length. A sequence holding a discontiguous loan has no contiguous buffer either and gives
    // the same empty view.
    if (dst->buffer == nullptr) {
        dst->maximum = 0;
        dst->length = 0;
    } else {
        dst->maximum = self->maximum;
        dst->length = self->length;
    }
}

DDS_ReturnCode_t DDS_OctetSeq_from_presentation_sequenceI(DDS_OctetSeq *self, const PRESSequenceOctet *src) {
    static const char *const METHOD_NAME = "DDS_OctetSeq_from_presentation_sequenceI";
    if (self == nullptr || src == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : "src");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // A view made by DDS_OctetSeq_to_presentation_sequenceI from this same sequence matches in all
    // three fields, so nothing has to be resized or copied.
    if (src->buffer == DDS_OctetSeq_get_contiguous_bufferI(self) && src->maximum == self->maximum &&
        src->length == self->length) {
        return DDS_RETCODE_OK;  // already these bytes
    }
    // Length 0 is settled before the buffer is tested, so an empty source may come with a NULL
    // buffer. The capacity of self is kept.
    if (src->length == 0) {
        if (!DDS_OctetSeq_set_length(self, 0)) {
            DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, METHOD_NAME, DDS_LOG_SET_FAILURE_s, "length to 0");
            return DDS_RETCODE_ERROR;
        }
        return DDS_RETCODE_OK;
    }
    if (src->buffer == nullptr && src->length > 0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "src->buffer");
        return DDS_RETCODE_ERROR;
    }
    // This grows an owned buffer when the length exceeds its maximum; a loan that is too small
    // makes it fail before a byte is written.
    if (!DDS_OctetSeq_set_length(self, src->length)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, METHOD_NAME, DDS_LOG_SET_FAILURE_s, "length");
        return DDS_RETCODE_ERROR;
    }
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    // Going through the reference accessor instead of one block copy also fills a self whose
    // elements lie in a discontiguous loan.
    for (DDS_Long i = 0; i < src->length; ++i) {
        DDS_Octet *element = DDS_OctetSeq_get_reference(self, i);
        // A missing element does not end the loop: the remaining bytes are still stored, the
        // length stays as set, and the caller learns of the gap from the error code.
        if (element == nullptr) {
            result = DDS_RETCODE_ERROR;
            continue;
        }
        *element = src->buffer[i];
    }
    return result;
}
