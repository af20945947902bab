// Any bytes through the gate in front of the framework's XML parser and, when the gate takes
// them, through that parser the ways the program hands it text: as the WAV reader hands over a
// metadata chunk (the bytes as a String, read up to the first zero, a byte-order mark shown as
// white space) and as the settings are read (parseGatedXml). Each input must end in a document
// or a refusal, never a read past the text, a crash or a hang.
//
//     XmlTextFuzz --write-seeds <folder>
//
// writes the starting corpus (iXML and axml texts in the forms recorders and players write,
// and a settings file) and exits.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "FuzzInputFile.h"
#include "core/files/XmlTextGate.h"

namespace
{
    // Each seed in the form real metadata takes: a declaration (one after a line break and an
    // indent, one after a byte-order mark), comments, CDATA, a stylesheet instruction,
    // references, an EBUCore document, the settings as the program writes them.
    const char* const seeds[][2] = {
        { "ixml-declared.xml",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<BWFXML>\r\n  <IXML_VERSION>2.10</IXML_VERSION>\r\n  <PROJECT>Reel &amp; Co</PROJECT>\r\n"
          "  <SCENE>12A</SCENE>\r\n  <TAKE>3</TAKE>\r\n  <NOTE>Voil\xc3\xa0 &#x263A; &#233;t&#xE9; &lt;wild&gt;</NOTE>\r\n"
          "  <SPEED>\r\n    <MASTER_SPEED>24000/1001</MASTER_SPEED>\r\n    <TIMECODE_RATE>24000/1001</TIMECODE_RATE>\r\n"
          "    <TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI>0</TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI>\r\n  </SPEED>\r\n"
          "  <TRACK_LIST>\r\n    <TRACK_COUNT>2</TRACK_COUNT>\r\n    <TRACK><CHANNEL_INDEX>1</CHANNEL_INDEX><NAME>Boom</NAME></TRACK>\r\n"
          "    <TRACK><CHANNEL_INDEX>2</CHANNEL_INDEX><NAME>Lav 1</NAME></TRACK>\r\n  </TRACK_LIST>\r\n</BWFXML>\r\n" },
        { "ixml-comments-cdata.xml",
          "<?xml version='1.0' standalone='yes'?><!-- written by a field recorder <?ignored?> -->"
          "<BWFXML><IXML_VERSION>3.01</IXML_VERSION><!-- keep - out --><NOTE><![CDATA[a <b> & c <?d?> ]] ]]></NOTE>"
          "<ASWG><project>Opening</project><isDesigned>true</isDesigned></ASWG><EMPTY/><EMPTY_TOO a=\"1\" b='&quot;2&apos;'/></BWFXML>" },
        { "ixml-stylesheet.xml",
          "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<?xml-stylesheet type=\"text/xsl\" href=\"ixml.xsl\"?>\n"
          "<BWFXML><IXML_VERSION>1.61</IXML_VERSION><?recorder build=\"4.1\"?><PROJECT>X</PROJECT><?end?>\n</BWFXML>\n<!-- after -->\n" },
        { "axml-ebucore.xml",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
          "<ebucore:ebuCoreMain xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:ebucore=\"urn:ebu:metadata-schema:ebuCore_2014\" "
          "xml:lang=\"en\" version=\"1.5\">\n  <ebucore:coreMetadata>\n    <ebucore:identifier typeLabel=\"GUID\" typeDefinition=\"Globally Unique Identifier\" formatLabel=\"ISRC\">\n"
          "      <dc:identifier>ISRC:GBAYE6800011</dc:identifier>\n    </ebucore:identifier>\n"
          "    <ebucore:title><dc:title>Cue 1M1 &#8211; Main Title</dc:title></ebucore:title>\n"
          "    <ebucore:format><ebucore:audioFormat audioFormatName=\"BWF\"><ebucore:audioTrack trackId=\"1\" typeLabel=\"L\"/></ebucore:audioFormat></ebucore:format>\n"
          "  </ebucore:coreMetadata>\n</ebucore:ebuCoreMain>\n" },
        { "ixml-leading-space.xml",
          "\r\n  <?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<BWFXML>\r\n  <IXML_VERSION>3.01</IXML_VERSION>\r\n"
          "  <ASWG><project>Opening</project><isrcId>GBAYE6800011</isrcId></ASWG>\r\n</BWFXML>\r\n  " },
        { "ixml-byte-order-mark.xml",
          "\xef\xbb\xbf<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<BWFXML><IXML_VERSION>3.01</IXML_VERSION>"
          "<ASWG><project>Opening</project></ASWG></BWFXML>\n" },
        { "axml-bare.xml",
          "<ebucore:ebuCoreMain><ebucore:coreMetadata><ebucore:identifier><dc:identifier>ISRC:US-S1Z-99-00001</dc:identifier>"
          "</ebucore:identifier></ebucore:coreMetadata></ebucore:ebuCoreMain>" },
        { "settings.xml",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PROPERTIES>\r\n  <VALUE name=\"outputFolder\" val=\"/home/a/Deliveries/&#201;t&#233;\"/>\r\n"
          "  <VALUE name=\"recentProjects\" val=\"/home/a/One.bkfp&#10;/home/a/Two &amp; Three.bkfp\"/>\r\n"
          "  <VALUE name=\"uiScalePercent\" val=\"110\"/>\r\n</PROPERTIES>\r\n" },
    };

    bool writeSeeds (const juce::File& folder)
    {
        if (! folder.createDirectory())
            return false;

        for (const auto& seed : seeds)
            if (! folder.getChildFile (seed[0]).replaceWithData (seed[1], std::strlen (seed[1])))
                return false;

        return true;
    }
} // namespace

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    dunmoor::fuzz::writeSeedsIfAsked (*argc, *argv, writeSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    using namespace dunmoor;

    if (size > (size_t) std::numeric_limits<int>::max() || ! scanXmlText (data, size).ok)
        return 0;

    // The WAV reader is shown white space in place of a byte-order mark.
    std::string chunk (reinterpret_cast<const char*> (data), size);
    chunk.replace (0, byteOrderMarkLength (data, size), byteOrderMarkLength (data, size), ' ');
    (void) juce::parseXML (juce::String::fromUTF8 (chunk.data(), (int) size));

    juce::String problem;
    (void) parseGatedXml (data, size, problem);
    return 0;
}
