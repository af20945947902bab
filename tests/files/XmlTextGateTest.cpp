#include <gtest/gtest.h>

#include <string>

#include "core/files/XmlTextGate.h"

using namespace dunmoor;

namespace
{
    std::string nested (int levels)
    {
        std::string text;

        for (int i = 0; i < levels; ++i)
            text += "<a x=\"/>\">";

        for (int i = 0; i < levels; ++i)
            text += "</a>";

        return text;
    }

    std::string repeated (const std::string& piece, int times)
    {
        std::string text;

        for (int i = 0; i < times; ++i)
            text += piece;

        return text;
    }
} // namespace

// The gate listed forms the framework's parser could not handle, and let through a text ending
// inside a character reference, on which that parser reads past the text's memory; it also
// took an instruction inside a comment or CDATA for a real one. Now only well-formed text in
// the forms metadata and settings use goes on, each other form refused with a word.
TEST (XmlTextGate, AcceptsWellFormedMetadataAndRefusesEveryOtherText)
{
    struct Case
    {
        std::string text;
        const char* problem; // a part of the refusal; nullptr for a text that goes on to the parser
    };

    const Case cases[] = {
        // The forms recorders, players and the settings write.
        { "<a/>", nullptr },
        { "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<BWFXML><NOTE>Voil\xc3\xa0</NOTE></BWFXML>\r\n", nullptr },
        { "\xef\xbb\xbf<?xml version='1.1'?><a/>", nullptr },
        { "<?xml version=\"1.0\"?>\n<?xml-stylesheet type=\"text/xsl\" href=\"a.xsl\"?>\n<!-- c --><a/><!-- after --><?after?>\n", nullptr },
        { "<a><!-- <?b?>c --><b>3.01</b></a>", nullptr },
        { "<a><![CDATA[3.01<?b?>x <c> & ]] ]]></a>", nullptr },
        { "<a><?b?><c/><?d x?> <!-- e --> </a>", nullptr },
        { "<a>text<?b?></a>", nullptr },
        { "<a x='&quot;1&apos;' y=\"&lt;&gt;&amp;\" >&#65;&#x263A;&#x1F600;&#0000065;&#x0000041;</a >", nullptr },
        { "<ebucore:ebuCoreMain xml:lang=\"en\"><ebucore:coreMetadata><dc:identifier>ISRC:GBAYE6800011</dc:identifier>"
          "</ebucore:coreMetadata></ebucore:ebuCoreMain>", nullptr },
        { "<a>]]</a>", nullptr },
        { nested (maxXmlDepth), nullptr },

        // A character reference cut short or naming no character: the parser read past the text.
        { "<a>&#x", "byte 3: a character reference that does not end in \";\"" },
        { "<a>&#x41", "byte 3: a character reference that does not end in \";\"" },
        { "<a>&#65", "a character reference that does not end in \";\"" },
        { "<a x=\"&#x41\"/>", "a character reference that does not end in \";\"" },
        { "<a>&#;</a>", "a character reference without a number" },
        { "<a>&#X41;</a>", "a character reference without a number" },
        { "<a>&#0;</a>", "a character reference to a character that cannot be read" },
        { "<a>&#xD800;</a>", "a character reference to a character that cannot be read" },
        { "<a>&#x110000;</a>", "a character reference to a character that cannot be read" },
        // The framework's writer keeps control characters and U+FFFE as references.
        { "<a x=\"&#1;&#31;&#65534;\">&#x1;&#xFFFF;</a>", nullptr },
        { "<a>&#x000000041;</a>", "a character reference of more digits than can be read" },
        { "<a>&amp</a>", "neither one of XML's five entities" },
        { "<a>&AMP;</a>", "neither one of XML's five entities" },
        { "<a>&nbsp;</a>", "neither one of XML's five entities" },
        { "<a>a & b</a>", "neither one of XML's five entities" },

        // Text after an instruction, on which the parser loops for ever.
        { "<a><?b?>c</a>", "holds text after a processing instruction" },
        { "<a> <?b?> <!--c--> &amp;</a>", "holds text after a processing instruction" },

        // Declarations and what is not XML at all.
        { "<!DOCTYPE a [<!ENTITY e \"<b/>\">]><a>&e;</a>", "holds a document type declaration" },
        { "<a><!ENTITY e \"x\"></a>", "a declaration inside an element" },
        { "<a>Voil\xe0</a>", "is not valid UTF-8 text" },
        { "<a>\xc0\xaf</a>", "is not valid UTF-8 text" },
        { std::string ("<a>b\0</a>", 9), "byte 4: a character XML does not allow" },
        { "<a>\x01</a>", "a character XML does not allow" },
        { "", "no root element" },
        { "  \n", "no root element" },
        { "text", "no root element" },
        // White space before the declaration, as recorders write it, reads as the framework
        // reads it: the gate refused it and the track's metadata was lost.
        { " <?xml version=\"1.0\"?><a/>", nullptr },
        { "\r\n  <?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<BWFXML/>\r\n  ", nullptr },
        { "\xef\xbb\xbf\n\t<?xml version=\"1.0\"?><a/>", nullptr },
        { "<!-- c --><?xml version=\"1.0\"?><a/>", "an XML declaration that is not at the start" },
        { "\x0b<?xml version=\"1.0\"?><a/>", "a character XML does not allow" },
        { "<?xml version=\"2.0\"?><a/>", "an XML version other than 1.x" },
        { "<?xml encoding=\"UTF-8\"?><a/>", "an XML declaration without its version" },
        { "<?xml version=\"1.0\" standalone=\"maybe\"?><a/>", "a standalone value other than yes or no" },
        { "<?xml version=\"1.0", "an unfinished version in the XML declaration" },

        // Elements and attributes.
        { "<a>", "an element that does not end" },
        { "<a></b>", "byte 3: an end tag that does not match its start tag" },
        { "<a/><b/>", "more after the root element" },
        { "<a/>text", "more after the root element" },
        { "<a x=\"1\"y=\"2\"/>", "a tag it cannot read" },
        { "<a x=1/>", "an attribute value without quotes" },
        { "<a x/>", "an attribute without its value" },
        { "<a x=\"1\" x='2'/>", "an attribute given twice in one tag" },
        { "<a x=\"<\"/>", "a \"<\" inside an attribute value" },
        { "<a x=\"1/>", "an attribute value that does not end" },
        { "<1a/>", "a tag without a name" },
        { "<a>]]></a>", "\"]]>\" in text" },
        { nested (maxXmlDepth + 1), "nests more than 1000 levels deep" },

        // Comments, CDATA and instructions that do not end, or break their rules.
        { "<a><!-- b -- c --></a>", "two hyphens inside a comment" },
        { "<a><!-- b ---></a>", "two hyphens inside a comment" },
        { "<a><!-- b </a>", "a comment that does not end" },
        { "<a><![CDATA[b</a>", "a CDATA section that does not end" },
        { "<a><?b c</a>", "a processing instruction that does not end" },
        { "<a><? b?></a>", "a processing instruction without a target" },
        { "<a><?xml version=\"1.0\"?></a>", "an XML declaration that is not at the start" },

        // The parser appends an attribute value piece by piece, walking it whole each time: a
        // megabyte of references in one value took a second.
        { "<a x=\"" + repeated ("b&amp;", 200000) + "\"/>", "attribute values too dense with references" },
        { "<a x=\"" + repeated ("b&amp;", 5000) + "\">" + repeated ("b&amp;", 200000) + "</a>", nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text.substr (0, 100));
        const auto scan = scanXmlText (c.text.data(), c.text.size());
        juce::String problem;
        const auto parsed = parseGatedXml (c.text.data(), c.text.size(), problem);

        if (c.problem == nullptr)
        {
            EXPECT_TRUE (scan.ok) << scan.problem;
            EXPECT_NE (parsed, nullptr) << problem;
        }
        else
        {
            EXPECT_FALSE (scan.ok);
            EXPECT_TRUE (scan.problem.contains (c.problem)) << scan.problem;
            EXPECT_EQ (parsed, nullptr);
            EXPECT_EQ (problem, scan.problem);
        }
    }
}
