// A save context over a buffer big enough for any test, started at a given
// level, and the text it holds.
#pragma once

#include <string>

#include "core/xml/SaveContext.h"

class XmlText {
public:
    explicit XmlText(int depth = 0) {
        OVXXMLSaveContext_initialize(&ctx, buffer_, sizeof(buffer_));
        ctx.depth = depth;
    }
    ~XmlText() { OVXXMLSaveContext_finalize(&ctx); }
    std::string text() const { return std::string(OVXXMLSaveContext_getText(&ctx)); }

    OVXXMLSaveContext ctx{};

private:
    char buffer_[8192];
};

// The indentation of level k.
inline std::string I(int k) {
    return std::string(static_cast<std::size_t>(k) * OVX_XML_SAVE_CONTEXT_INDENT_WIDTH, ' ');
}
