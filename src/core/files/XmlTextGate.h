#pragma once

#include <memory>

#include <juce_core/juce_core.h>

namespace dunmoor
{

/** The deepest nesting of elements handed to the framework's parser: it descends one call per
    level, so tens of kilobytes of nested tags would overflow the stack. */
constexpr int maxXmlDepth = 1000;

/** True for a character an XML 1.0 document may hold (literally or as a character reference). */
bool isXmlCharacter (juce::uint32 c) noexcept;

/** What scanXmlText found. */
struct XmlTextScan
{
    bool ok = false;

    /** Why the text was refused, worded to follow the text's name: "is not valid UTF-8 text",
        "is not well-formed XML (byte 5: a character reference that does not end in \";\")". */
    juce::String problem;
};

/**
    The one gate in front of the framework's XML parser. That parser reads past the end of a
    text that stops inside a character reference, loops for ever on text after a processing
    instruction, expands entities a document declares and recurses once per level, and it
    counts characters by decoding them but steps over them by their lead bytes, so text that
    is not UTF-8 makes it read past its memory. Rather than list such forms, only text read
    whole and found well-formed here goes on to it.

    Accepted: valid UTF-8 of XML characters only; an optional byte-order mark; an optional XML
    declaration at the start, after white space at most (as the framework's parser takes it,
    though XML allows none there); comments, processing instructions and white space around the
    one root element; elements with attributes (each name once per element, end tags
    matching), nested at most maxXmlDepth levels; character data; CDATA sections; processing
    instructions between elements, never followed by text before the next tag; references to
    the five predefined entities (amp, lt, gt, quot, apos) and character references that end in
    ";" and name a character XML allows. Everything else is refused: a document type
    declaration, any other entity, a reference without its ";", a text that stops part-way,
    attribute values so dense with references that the parser would take long to build them.
    The bodies of comments, CDATA sections and processing instructions are stepped over
    unread. The work is linear in the size.
*/
[[nodiscard]] XmlTextScan scanXmlText (const void* bytes, size_t size);

/** 3 when the bytes start with UTF-8's byte-order mark, else 0. The framework's parser takes a
    mark for text before the root element and finds no document, so text that the gate accepts
    reaches it only without its mark. */
size_t byteOrderMarkLength (const void* bytes, size_t size) noexcept;

/** The document element of the bytes when scanXmlText accepts them, parsed by the framework's
    parser (a byte-order mark passed over); null with the reason in problem otherwise. */
std::unique_ptr<juce::XmlElement> parseGatedXml (const void* bytes, size_t size, juce::String& problem);

} // namespace dunmoor
