/*
 * Tests a depth check on XML text by feeding it written and generated samples and comparing each
 * answer with the expected one. What counts is how many levels are open at once, not how many tags
 * there are; quoted text, comments and CDATA must not change the count.
 */
#include <gtest/gtest.h>
#include <string>

#include "services/xmlnesting.h"

namespace {

// An empty close leaves the levels open, which gives text that only goes down.
std::string Nested(int levels, const std::string& open = "<a>", const std::string& close = "</a>") {
    std::string text;
    for (int i = 0; i < levels; ++i) {
        text += open;
    }
    for (int i = 0; i < levels; ++i) {
        text += close;
    }
    return text;
}

TEST(XmlNesting, CountsWhatTheParserWouldDescendInto) {
    std::string siblings;
    for (int i = 0; i < 1000; ++i) {
        siblings += "<a/><b x=\"1\"></b>";
    }
    // The quoted cases sit one level past the bound on purpose: if the quoted slash and bracket
    // were taken for a closing, each tag would look empty and the text would pass as flat.
    const struct {
        const char* name;
        std::string text;
        bool within;
    } cases[] = {
        {"a settings file", "<?xml version=\"1.0\"?>\n<Setting><UIConfig><Rotate value=\"1\"/></UIConfig></Setting>",
         true},
        {"at the bound", Nested(kMaxXmlNesting), true},
        {"one past the bound", Nested(kMaxXmlNesting + 1), false},
        {"unclosed levels count alike", Nested(kMaxXmlNesting + 1, "<a>", ""), false},
        {"siblings do not add up", "<r>" + siblings + "</r>", true},
        {"a quoted \"/>\" does not close the tag", Nested(kMaxXmlNesting + 1, "<a b=\"/>\">"), false},
        {"a quoted '>' does not end the tag", Nested(kMaxXmlNesting + 1, "<a b='>'>"), false},
        {"tags inside a comment are text", "<r><!--" + Nested(500) + "--></r>", true},
        {"tags inside CDATA are text", "<r><![CDATA[" + std::string(500, '<') + "]]></r>", true},
        {"a processing item ends at its first '>'", "<?x > " + Nested(kMaxXmlNesting + 1) + " ?>", false},
        {"a hundred thousand levels", Nested(100000), false},
        {"empty", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(XmlNestingWithin(c.text.data(), c.text.size()), c.within);
    }
    // A null pointer counts as within the bound, even with a length of 10.
    EXPECT_TRUE(XmlNestingWithin(nullptr, 10));
}

}  // namespace
