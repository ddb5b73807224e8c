#pragma once

#include "ManualEmbedded.h"
#include "Markdown.h"

#include <vector>

namespace manualtest
{

// The blocks of the embedded manual text in one language; none when there is no such text.
inline std::vector<qarv::manual::MarkdownBlock> embeddedDocument(const juce::String& code)
{
    const auto docs = qarv::manual::embeddedDocuments();
    const auto found = docs.find(code);
    return found != docs.end() ? qarv::manual::parseMarkdown(found->second)
                               : std::vector<qarv::manual::MarkdownBlock>();
}

} // namespace manualtest
