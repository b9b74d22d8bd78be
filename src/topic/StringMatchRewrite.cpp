// The string-match filter takes its pattern as one parameter: the pattern
// of the expression and the application's parameter become one quoted,
// comma-separated list.
#include <cstring>

#include "core/log/CommonTemplates.h"
#include "src/topic/TopicImpl.h"

namespace {

constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_TOPIC;
constexpr const char *kMatch = " MATCH ";

bool isQuote(char c) { return c == '\'' || c == '"'; }

// The text of a pattern or parameter without its quotes: empty for an
// empty text or two quotes; a text that begins with a quote loses its first
// and last characters (a lone quote gives empty).
std::string unquoted(const std::string &text) {
    if (text.empty() || text == "\"\"" || text == "''") {
        return std::string();
    }
    if (isQuote(text.front())) {
        return text.size() >= 2 ? text.substr(1, text.size() - 2) : std::string();
    }
    return text;
}

DDS_ReturnCode_t refuse(const char *what) {
    DDSLog_exception(kSubmodule, "DDS_ContentFilteredTopic_rewrite_string_matchI", DDS_LOG_BAD_PARAMETER_s, what);
    return DDS_RETCODE_BAD_PARAMETER;
}

}  // namespace

DDS_ReturnCode_t DDS_ContentFilteredTopic_rewrite_string_matchI(const char *expression, const DDS_StringSeq *parameters,
                                                                std::string *newExpression, std::string *newParameter) {
    const DDS_Long count = parameters != nullptr ? DDS_StringSeq_get_length(parameters) : 0;
    if (count >= 2) {
        return refuse("too many filter_parameters");
    }
    const char *match = expression != nullptr ? std::strstr(expression, kMatch) : nullptr;
    if (match == nullptr) {
        return refuse("filter_expression");
    }
    const char *pattern = match + std::strlen(kMatch);
    *newExpression = std::string(expression, pattern) + "%0";
    while (*pattern == ' ') {
        ++pattern;
    }
    if (*pattern == '%') {
        if (pattern[1] != '0') {
            return refuse("parameter index out of range");
        }
        pattern += 2;
    }
    const std::string literal = unquoted(pattern);
    const char *given = count == 1 ? DDS_StringSeq_get(parameters, 0) : nullptr;
    const std::string value = given != nullptr ? unquoted(given) : std::string();
    *newParameter = "'" + literal + (!literal.empty() && !value.empty() ? "," : "") + value + "'";
    return DDS_RETCODE_OK;
}
