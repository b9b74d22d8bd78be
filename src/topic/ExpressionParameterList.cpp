// A parameter of a content-filtered topic that holds a comma-separated
// list, perhaps quoted ('a,b,c'): one item added at its end, or the first
// whole item equal to a value taken out.
#include <string>

#include "src/topic/TopicImpl.h"

namespace {

bool isQuote(char c) { return c == '\'' || c == '"'; }

bool isSeparator(char c) { return c == ',' || isQuote(c); }

}  // namespace

std::string DDS_ContentFilteredTopic_append_to_listI(const std::string &list, const std::string &value) {
    std::string result;
    char quote = '\0';
    if (!list.empty()) {
        result = list;
        if (isQuote(result.back())) {
            quote = result.back();
            result.pop_back();
        }
        // Two quotes are an empty list: the item needs no comma.
        if (!(list.size() == 2 && isQuote(list.front()))) {
            result += ',';
        }
    }
    result += !value.empty() && isQuote(value.front()) ? value.substr(1) : value;
    if (!result.empty() && isQuote(result.back())) {
        result.pop_back();
    }
    if (quote != '\0') {
        result += quote;
    }
    return result;
}

bool DDS_ContentFilteredTopic_remove_from_listI(const std::string &list, const std::string &value,
                                                std::string *result) {
    std::string item = value;
    if (!item.empty() && isQuote(item.front())) {
        item.erase(0, 1);
        if (!item.empty() && isQuote(item.back())) {
            item.pop_back();
        }
    }
    if (item.empty()) {
        return false;
    }
    for (std::size_t at = list.find(item); at != std::string::npos; at = list.find(item, at + 1)) {
        const std::size_t end = at + item.size();
        const bool startsItem = at == 0 || isSeparator(list[at - 1]);
        const bool endsItem = end == list.size() || isSeparator(list[end]);
        if (!startsItem || !endsItem) {
            continue;  // inside another item
        }
        *result = list;
        if (at > 0 && list[at - 1] == ',') {
            result->erase(at - 1, item.size() + 1);
        } else if (end < list.size() && list[end] == ',') {
            result->erase(at, item.size() + 1);
        } else {
            result->erase(at, item.size());
        }
        return true;
    }
    return false;
}
