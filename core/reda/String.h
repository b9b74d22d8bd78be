// String tokens and the three-way string comparison of the core layer.
#pragma once

#include <cstddef>

// The number of tokens in text: every delimiter ends one token (an empty
// token between two delimiters or before a leading delimiter counts), and
// the text after the last delimiter is one more token only when it is not
// empty. 0 for an empty or NULL text.
std::size_t REDAString_getTokenCount(const char *text, char delimiter);

// Writes into *length the number of characters of the first token of text
// (up to the first delimiter or the end) and returns the text after that
// delimiter, or NULL when the token runs to the end of text. Reading from
// the start gives as many tokens as REDAString_getTokenCount counts.
const char *REDAString_getToken(std::size_t *length, const char *text, char delimiter);

// Three-way comparison (negative, 0, positive) of the bytes as unsigned
// values; NULL orders before every string and equals NULL.
int REDAString_strcmp(const char *left, const char *right);

// Appends to text the names of the entries of table (records with a value
// bit and a name) whose bit is set in mask, in table order, separated by
// separator.
template <typename Text, typename Table>
void REDAString_appendBitNames(Text &text, unsigned long mask, const Table &table, const char *separator) {
    bool first = true;
    for (const auto &entry : table) {
        if ((mask & static_cast<unsigned long>(static_cast<unsigned int>(entry.value))) != 0) {
            if (!first) {
                text.append(separator);
            }
            text.append(entry.name);
            first = false;
        }
    }
}
