#pragma once

#include <juce_core/juce_core.h>

namespace dunmoor
{

/** What in a UTF-8 text would keep the framework's XML parser from ending well. */
enum class XmlTextHazard
{
    none,
    declaresEntities,     // entities that expand into further entities grow without bound
    nestsTooDeep,         // the parser descends one call per level: tens of kilobytes of tags overflow the stack
    textAfterInstruction  // the parser loops for ever on text after a processing instruction
};

/** The deepest nesting of tags handed to the framework's parser. */
constexpr int maxXmlDepth = 1000;

/** The first hazard found in the text (size bytes, valid UTF-8, up to its first zero), in the
    order of the enumeration. The work is bounded by the text's length. */
XmlTextHazard findXmlTextHazard (const unsigned char* text, int size);

} // namespace dunmoor
