/*
 * Pins down how scan_xml turns text into a flat list of nodes, above all for input that is not
 * well-formed. Each test scans a literal through the scan helper and checks names, text, parent
 * and child indexes, and byte offsets into the source. An end offset of 0 marks an element that
 * was not closed.
 */
#include <gtest/gtest.h>

#include "svg/svg_xml.h"

using namespace Tavrin::svganim;

namespace {

// The tree takes over the text before the scan, so the offsets in the returned nodes index its own
// src.
XmlTree scan(std::string text) {
    XmlTree tree;
    tree.src = std::move(text);
    scan_xml(tree);
    return tree;
}

} // namespace

TEST(SvgScan, UnquotedValueBecomesASecondAttribute) {
    const XmlTree t = scan(R"(<rect width=10 height="5"/>)");
    ASSERT_EQ(t.nodes.size(), 1u);
    const auto& attrs = t.nodes[0].attrs;
    ASSERT_EQ(attrs.size(), 3u);
    EXPECT_EQ(attrs[0].name, "width");
    EXPECT_EQ(attrs[0].value, "");
    // A range of 0 to 0 means there is no quoted value. A real value can't start at 0, since a tag
    // begins with "<".
    EXPECT_EQ(attrs[0].value_begin, 0u);
    EXPECT_EQ(attrs[0].value_end, 0u);
    EXPECT_EQ(attrs[1].name, "10");
    EXPECT_EQ(attrs[1].value_begin, 0u);
    EXPECT_EQ(attrs[2].name, "height");
    EXPECT_EQ(attrs[2].value, "5");
    EXPECT_EQ(t.src.substr(attrs[2].value_begin, attrs[2].value_end - attrs[2].value_begin), "5");
    EXPECT_EQ(t.nodes[0].end, t.src.size());
}

TEST(SvgScan, GreaterThanInsideQuotesEndsTheTag) {
    const std::string src = R"(<svg><rect a="x>y" b="2"/></svg>)";
    const XmlTree t = scan(src);
    ASSERT_EQ(t.nodes.size(), 2u);
    const XmlNode& rect = t.nodes[1];
    ASSERT_EQ(rect.attrs.size(), 1u);
    EXPECT_EQ(rect.attrs[0].value, "x");
    // The search starts at 6, inside the rect tag, to skip the ">" of svg at 4. It finds 15, right
    // after the x at 14.
    EXPECT_EQ(rect.attrs[0].value_end, src.find('>', 6));
    EXPECT_EQ(rect.text, "y\" b=\"2\"/>");
    // Not self-closing: the end tag of svg closes the rect, svg stays open.
    EXPECT_EQ(rect.end, src.size());
    EXPECT_EQ(t.nodes[0].end, 0u);
}

TEST(SvgScan, MarkupThatIsNotAnElement) {
    // The short "<!-->" is complete in itself; read as an open comment it would swallow the g.
    const XmlTree t = scan("<?xml version=\"1.0\"?><svg><!DOCTYPE svg [<!ENTITY a \"b\">]><!-- <animate/> -->"
                           "<!--><g/></svg>");
    ASSERT_EQ(t.nodes.size(), 2u);
    EXPECT_EQ(t.nodes[0].name, "svg");
    EXPECT_EQ(t.nodes[1].name, "g");
    EXPECT_EQ(t.nodes[0].text, "]>");  // the internal subset ends at its first ">"
}

TEST(SvgScan, TextAndCdataConcatenateInSourceOrder) {
    // Text outside the root is dropped, and a child's text is not added to its parent: svg gets
    // "af" only.
    const XmlTree t = scan("lead<svg>a<style>b<![CDATA[c{}]]>d<x/>e</style>f</svg>tail");
    ASSERT_EQ(t.nodes.size(), 3u);
    EXPECT_EQ(t.nodes[0].text, "af");
    EXPECT_EQ(t.nodes[1].text, "bc{}de");
    EXPECT_EQ(t.nodes[2].text, "");
}

TEST(SvgScan, StructureAndEndTags) {
    const std::string src = "<svg><g><svg:animate/></x><circle / ></svg>";
    const XmlTree t = scan(src);
    ASSERT_EQ(t.nodes.size(), 4u);
    EXPECT_EQ(t.nodes[2].name, "svg:animate");
    EXPECT_EQ(t.nodes[2].parent, 1);
    EXPECT_EQ(t.nodes[1].end, src.find("<circle"));  // a mismatched end tag still closes g
    EXPECT_EQ(t.nodes[3].parent, 0);
    EXPECT_EQ(t.nodes[3].end, src.size());  // "/ >" is an open element, closed by </svg>
    EXPECT_EQ(t.nodes[0].end, 0u);
    EXPECT_EQ(t.nodes[0].children, (std::vector<std::int32_t>{1, 3}));
    // One past the name: the "<" of g is at 5 and its name at 6.
    EXPECT_EQ(t.nodes[1].name_end, 7u);
}

TEST(SvgScan, MalformedInputEndsTheScan) {
    EXPECT_TRUE(scan("").nodes.empty());
    // A tag cut off before its ">" adds no node, while an unfinished CDATA section below keeps its
    // text.
    EXPECT_EQ(scan("<a><b").nodes.size(), 1u);
    EXPECT_EQ(scan("<a><!-- <b/>").nodes.size(), 1u);
    EXPECT_EQ(scan("<a><![CDATA[x").nodes[0].text, "x");
    EXPECT_EQ(scan("<a ='1' b='2' c='3>").nodes[0].attrs.size(), 2u);
    // End tags with nothing open are ignored, and the scan goes on to c.
    EXPECT_EQ(scan("</a></b><c>").nodes.size(), 1u);
    EXPECT_EQ(scan("<").nodes.size(), 0u);
}
