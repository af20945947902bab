#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace dunmoor
{

/** The deepest nesting of arrays and objects a stored document may have. Preset and project
    files need about a dozen levels; the framework's parser recurses once per level, so a
    hostile or damaged file with thousands of "[" would otherwise exhaust the stack. */
constexpr int maxJsonNestingDepth = 256;

/** True when no array or object in the text nests deeper than maxDepth, counting brackets
    outside string literals only (both quote styles the parser accepts). Works on unparsed
    text, so it is safe on any input. */
bool isJsonNestingWithin (const juce::String& text, int maxDepth = maxJsonNestingDepth);

/** Joins UTF-16 surrogate pairs (written by the framework's JSON printer as two \\u escapes
    and read back by its parser as two separate code points) into the one character they
    stand for, in every string of the value tree, in place. A lone surrogate is kept. */
void joinJsonSurrogatePairs (juce::var& value);

/** The same for one text. */
juce::String joinSurrogatePairs (const juce::String& text);

/** Parses a stored JSON document: refuses text that is not well-formed UTF-8 and over-deep
    nesting before the parser sees it, parses (the root must be an object or an array), then
    joins surrogate pairs. On failure the result carries a short reason and the value is left
    void. */
[[nodiscard]] juce::Result parseJsonDocument (const juce::String& text, juce::var& result);

/**
    Parses a document this program wrote, straight from its bytes, with simdjson: JSON as its
    standard has it (the framework's parser also takes single quotes, a comma before a closing
    bracket and text after the root, which no writer of ours makes), valid UTF-8 throughout, at
    most maxJsonNestingDepth levels deep. Values come as parseJsonDocument gives them (an integer
    of a 31-bit magnitude as an int, a larger one as an int64, one past 64 bits as a double),
    strings with their surrogate pairs joined; a string holding a NUL is refused, as a String
    could not hold it.

    Given the keys a reader asks for, every object keeps only those: the value of any other key is
    checked as strictly as the rest but never built, so a long field the reader does not know costs
    one scan. On failure the result carries a short reason and the value is left void.
*/
[[nodiscard]] juce::Result parseJsonBytes (const char* bytes, size_t numBytes, juce::var& result,
                                           const std::vector<juce::Identifier>* keptKeys = nullptr);

/** True for a JSON object only (the framework's var::isObject is also true for arrays). */
inline bool isJsonObject (const juce::var& value) { return value.getDynamicObject() != nullptr; }

/** Prints a document the way every stored file is printed: multi-line with LF line ends, at most
    15 decimals. */
juce::String printJsonDocument (const juce::var& document);

} // namespace dunmoor
